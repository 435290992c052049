/*
 * Loads a volume, its masks and its label maps into one data set and remembers where each object
 * came from, so that the state can be written as a scene again. Loading a volume empties these
 * records and starts them with the general object. Objects added later all pass through addMask:
 * labels and masks from memory are first written to a staging folder as mask files. Loads report a
 * cancelled read by false or an empty optional and failures by exceptions. The record of an object
 * stands at the index of its key, and label objects also remember the label map they were read
 * from, because a scene can name just one.
 */
#include "scene/Session.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "math/Error.h"
#include "math/RegularFile.h"
#include "scene/SceneSetup.h"

namespace Pramo::Scenes {

namespace fs = std::filesystem;
using Volume::DataStructures::VolumeData;

namespace {

// Folds the letters A to Z of the text but not those of n_End, which must therefore be given in
// lower case. "SCAN.DAT" ends with ".dat" by this test.
bool endsWithLower(const std::string& n_Text, const std::string& n_End) {
  // Without this test the subtraction below would wrap around for a text shorter than the ending.
  if (n_Text.size() < n_End.size()) return false;
  for (size_t i = 0; i < n_End.size(); ++i) {
    // Compares from the start of the ending: for "a.dat" and ".dat" the first index is 5 - 4 = 1.
    char c = n_Text[n_Text.size() - n_End.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != n_End[i]) return false;
  }
  return true;
}

/// A path that names no file, or a directory, FIFO or device: the window's message for a missing
/// file, or one that says what the path is.
void requireRegularFile(const std::string& n_FileName) {
  std::error_code ec;
  // The overload with an error code does not throw for a path it cannot examine; such a path gets
  // the message of a missing file. Links are followed, so a link to a regular file passes.
  const fs::file_status status = fs::status(n_FileName, ec);
  if (ec || status.type() == fs::file_type::not_found)
    throw FileRefused(n_FileName, "The choosen file does not exist.");
  if (status.type() != fs::file_type::regular)
    throw FileRefused(n_FileName, "It is " + Tools::fileTypeText(status.type()) + ", not a regular file.");
}

/// The caller's progress window as the loader and the importer see it: it notes whether the
/// window said it was no longer open before the program closed it (the user's request to cancel),
/// and, holding open, keeps the window open across the steps of a load (the loader closes its
/// window after every read) until close().
class WatchedProgress final : public Interfaces::IProgressWin {
 public:
  WatchedProgress(std::shared_ptr<Interfaces::IProgressWin> n_Window, bool n_HoldOpen)
      : m_Window(std::move(n_Window)), m_HoldOpen(n_HoldOpen) {}
  /// Null for no window.
  static std::shared_ptr<WatchedProgress> of(std::shared_ptr<Interfaces::IProgressWin> n_Window,
                                             bool n_HoldOpen) {
    // No window gives no wrapper, so callers test one pointer. The forwarding methods below use
    // the window without a test and rely on this.
    return n_Window ? std::make_shared<WatchedProgress>(std::move(n_Window), n_HoldOpen) : nullptr;
  }
  bool cancelSeen() const { return m_CancelSeen; }
  /// Closes the window where a step asked for it while it was held open.
  void close() {
    // Does nothing unless a step asked for closing, and forgets the request afterwards, so a
    // second call does not close the window twice.
    if (m_CloseAsked) m_Window->Close();
    m_CloseAsked = false;
  }

  void setProgressbarStepRange(int n_Step) override { m_Window->setProgressbarStepRange(n_Step); }
  void setProgressbarStep() override { m_Window->setProgressbarStep(); }
  void setProgressbarToMaximum() override { m_Window->setProgressbarToMaximum(); }
  bool isWindowActive() const override {
    // A window closed by Close() would report itself inactive, which would look just like a cancel
    // by the user.
    if (m_Closed) return true;  // closed by the program: nothing left to cancel
    const bool active = m_Window->isWindowActive();
    // Stays set once seen, so that addMask can still ask for it after the read has thrown.
    if (!active) m_CancelSeen = true;
    return active;
  }
  void resetGUIItems(const std::string& n_Title, const std::string& n_Description) override {
    // The window is in use again from here, so an inactive window counts as a cancel once more.
    // Show() does the same.
    m_Closed = false;
    m_Window->resetGUIItems(n_Title, n_Description);
  }
  void Show() override {
    m_Closed = false;
    m_Window->Show();
  }
  void Hide() override { m_Window->Hide(); }
  void Refresh() override { m_Window->Refresh(); }
  void Close() override {
    // Leaves m_Closed false while the window is held open, so a cancel between two steps of a load
    // is still noticed.
    if (m_HoldOpen) {
      m_CloseAsked = true;
      return;
    }
    m_Closed = true;
    m_Window->Close();
  }

 private:
  std::shared_ptr<Interfaces::IProgressWin> m_Window;
  bool m_HoldOpen;
  // Mutable because the cancel is noticed inside isWindowActive(), which the interface declares
  // const.
  mutable bool m_CancelSeen = false;
  bool m_Closed = false;
  bool m_CloseAsked = false;
};

/// Closes a held-open window when a load ends, however it ends.
struct CloseAtEnd {
  std::shared_ptr<WatchedProgress> window;
  // Runs on every way out of the scope, including an early return after a cancel and an exception.
  ~CloseAtEnd() {
    if (window) window->close();
  }
};

}  // namespace

// ---- checks ----

void Session::checkVolumeFile(const std::string& n_FileName) {
  // The file is examined before its ending, so a missing file is reported as missing whatever its
  // name is. checkMaskFile asks in the opposite order.
  requireRegularFile(n_FileName);
  if (!endsWithLower(n_FileName, ".dat"))
    throw FileRefused(n_FileName, "The choosen file is apparently not a .dat file.");
}

void Session::checkRoomForObject(const VolumeData& n_Data) {
  // MAXOBJECTS counts the general object too, which is why the message speaks of one fewer.
  if (n_Data.ObjectCount() >= MAXOBJECTS) {
    throw Error(
        "The volume holds 15 mask objects, the most it can tell apart. Delete an object before you add "
        "another one.");
  }
}

void Session::checkMaskFile(const VolumeData& n_Data, const std::string& n_FileName) {
  if (!endsWithLower(n_FileName, ".mask"))
    throw FileRefused(n_FileName, "The choosen file is apparently not a .mask file.");
  requireRegularFile(n_FileName);
  std::error_code ec;
  // The size follows from the volume's dimensions, so a mask made for a volume of another size can
  // be refused without reading its contents.
  const auto size = fs::file_size(n_FileName, ec);
  if (ec) throw FileRefused(n_FileName, "The choosen file does not exist.");
  if (size != Volume::DataLoader::expectedMaskFileSize(n_Data.VolumeDimension())) {
    throw FileRefused(n_FileName,
                      "The choosen file' size is appearenty not equal to the base volume dataset. Please "
                      "check whether a correct mask file is chosen.");
  }
}

void Session::checkObjectName(const VolumeData& n_Data, const std::string& n_Name) {
  if (n_Name.empty()) throw Error("The object's name is empty.");
  for (const uint16_t key : n_Data.getObjectIDs()) {
    const auto* object = n_Data.getObjectMember(key);
    // The comparison is exact, so names that differ in upper and lower case count as different.
    if (object != nullptr && object->ObjectDescription() == n_Name)
      throw Error("The given object name is already used. Please choose a different name for this object.");
  }
}

void Session::checkMask(const VolumeData& n_Data, const std::string& n_FileName, const std::string& n_Name) {
  // Stands outside the try block because it already throws FileRefused itself. The name and room
  // checks throw a plain Error, which is wrapped below so that the caller learns which file was
  // refused.
  checkMaskFile(n_Data, n_FileName);
  try {
    checkObjectName(n_Data, n_Name);
    checkRoomForObject(n_Data);
  } catch (const Error& e) {
    throw FileRefused(n_FileName, e.what());
  }
}

// Checks a whole batch before any object is added, so that a clash at the last label does not
// leave the first ones in the data set. n_Names runs parallel to n_Indices; an empty n_Names means
// that each label keeps its own name.
void Session::checkLabelObjects(const VolumeData& n_Data, const Import::LabelObjects& n_Objects,
                                const std::vector<size_t>& n_Indices,
                                const std::vector<std::string>& n_Names) {
  std::vector<std::string> names;
  for (size_t i = 0; i < n_Indices.size(); ++i) {
    const Import::LabelInfo& label = n_Objects.objects().at(n_Indices[i]);
    const std::string& name = n_Names.empty() ? label.name : n_Names.at(i);
    if (name.empty()) checkObjectName(n_Data, name);  // the message of an empty name
    // Looks for the name among the earlier ones of this batch, which the data set does not know
    // yet. Two labels both called "Bone" are caught here.
    bool taken = std::find(names.begin(), names.end(), name) != names.end();
    try {
      checkObjectName(n_Data, name);
    } catch (const Error&) {
      // The plain message is dropped in favour of the one below, which also tells the label's
      // value.
      taken = true;
    }
    if (taken) {
      throw Error("The object name \"" + name + "\" of the label " + std::to_string(label.value) +
                  " is already used. Delete that object first, or check other labels.");
    }
    names.push_back(name);
  }
  // Compares the total after adding with the limit. With 14 objects present, two more reach 16 and
  // pass, while three give 17 and are refused.
  if (n_Data.ObjectCount() + n_Indices.size() > MAXOBJECTS) {
    throw Error("The volume cannot take " + std::to_string(n_Indices.size()) +
                " more objects: it tells at most " + std::to_string(MAXOBJECTS - 1) + " mask objects apart.");
  }
}

// ---- loading ----

bool Session::loadVolume(const std::string& n_FileName, uint8_t n_GradientEstimationMode,
                         std::shared_ptr<Interfaces::IProgressWin> n_Progress) {
  // Must come before anything is cleared: a refused file leaves the records of the current volume
  // as they are.
  checkVolumeFile(n_FileName);
  // From here on the old volume's records are gone, even if the read fails or is cancelled.
  m_Objects.clear();
  m_LabelColors.clear();
  m_Preset.reset();
  m_StagedVolume.clear();
  m_MaskStaging.reset();
  m_StagedMasks.clear();
  m_LabelMapOf.clear();
  if (n_Progress) {
    n_Progress->resetGUIItems("Loading Process Control",
                              "The data is being loaded into the datastructure now.");
    n_Progress->Show();
  }
  m_Loader.FileName(n_FileName);
  m_Loader.GradientEstimationMode(n_GradientEstimationMode);
  m_Loader.setProgressbarHandler(std::move(n_Progress));
  try {
    m_Loader.readDataFile();
  } catch (...) {
    // The records are already empty, so the data set is dropped as well to match them. The
    // original exception stays nested in the one thrown next.
    m_Loader.clearDataSet();
    std::throw_with_nested(Error("Error by reading the .DAT-File " + n_FileName));
  }
  // A read the user cancelled leaves no data set.
  if (!m_Loader.getDataset()) return false;
  // Reached after a complete read only. The source holds just the path for now; loadSource and
  // loadImported replace it with the full one afterwards.
  m_Source = Scene::Source{};
  m_Source.Volume = n_FileName;
  m_NextLabels = LabelMapFile{};
  // A .dat file gives the grid's dimensions but no geometry, hence the nullopt.
  m_Grid = Import::GridOrigin{m_Loader.getDataset()->VolumeDimension(), std::nullopt, n_FileName};
  // Gives the general object its entry at index 0, so that the objects added later get indices
  // equal to their keys.
  Scene::Object general;
  general.Name = m_Loader.getDataset()->getGeneralDataObject().ObjectDescription();
  m_Objects.push_back(general);
  m_LabelColors.emplace_back();
  m_LabelMapOf.emplace_back();
  return true;
}

bool Session::loadSource(const Scene::Source& n_Source, uint8_t n_GradientEstimationMode,
                         std::shared_ptr<Interfaces::IProgressWin> n_Progress,
                         const std::function<void(const std::string&)>& n_Report,
                         std::optional<Import::LabelObjects>& n_Labels) {
  const Import::Importer importer(n_Source.Import);
  n_Labels.reset();
  const auto window = WatchedProgress::of(std::move(n_Progress), true);
  // Declared after the window and kept to the end of the function, so that it closes on every
  // return below.
  const CloseAtEnd closing{window};
  // A file that is neither .dat nor importable also takes this branch, so that loadVolume refuses
  // it with its usual messages.
  if (endsWithLower(n_Source.Volume, ".dat") || !Import::Importer::isImportable(n_Source.Volume)) {
    if (!loadVolume(n_Source.Volume, n_GradientEstimationMode, window)) return false;
    if (n_Source.Import.labelMap) {
      // The grid has no geometry here, so nothing but the dimensions is given to place the label
      // map against the volume.
      const Import::GridOrigin grid{dataset()->VolumeDimension(), std::nullopt, n_Source.Volume};
      n_Labels = importer.importLabelMap(*n_Source.Import.labelMap, grid, window.get());
      if (!n_Labels) return false;
      for (const std::string& line : n_Labels->report()) n_Report(line);
    }
  } else {
    auto volume = importer.importVolume(n_Source.Volume, window.get());
    if (!volume) return false;
    for (const std::string& line : volume->report) n_Report(line);
    // Report and labels have to be taken out before the next line, which moves the rest of the
    // volume into loadImported.
    n_Labels = std::move(volume->labels);
    if (!loadImported(n_Source, std::move(*volume), n_GradientEstimationMode, window)) return false;
  }
  applySpacing(*dataset(), n_Source);
  // Replaces the source that loadVolume set, which held the path alone, so that the spacing and
  // the import options are kept as well.
  m_Source = n_Source;
  m_NextLabels = LabelMapFile{n_Source.Import.labelMap, n_Source.Import.labelNames};
  return true;
}

bool Session::loadImported(const Scene::Source& n_Source, Import::ImportedVolume n_Volume,
                           uint8_t n_GradientEstimationMode,
                           std::shared_ptr<Interfaces::IProgressWin> n_Progress) {
  // Stays a local until the load has succeeded; a failed or cancelled one leaves m_Staging as it
  // was.
  auto staging = std::make_unique<Import::StagingFolder>();
  const std::string file =
      staging->write(Import::objectName(n_Volume.name, 0) + ".dat", n_Volume.volumeFileBytes());
  // The grid and the spacing are taken out first, because n_Volume is emptied two steps further on
  // to release its memory before the loader reads the file.
  Import::GridOrigin grid = std::move(n_Volume.grid);
  const Volume::Spacing header = n_Volume.spacing;
  // The loader holds the volume from here on; the imported bytes are not kept beside it.
  n_Volume = Import::ImportedVolume{};
  // Clears the source, the grid, the preset and the staged path, so everything below that sets
  // them has to follow this call.
  if (!loadVolume(file, n_GradientEstimationMode, std::move(n_Progress))) return false;
  // The data set renders in the header's proportions, or in those the source gives.
  dataset()->VoxelSpacing(header);
  // Comes after the header's spacing, which is the data set's own; a spacing named by the source
  // takes its place.
  applySpacing(*dataset(), n_Source);
  m_Staging = std::move(staging);
  grid.dimensions = dataset()->VolumeDimension();
  m_Grid = std::move(grid);
  m_Source = n_Source;
  m_NextLabels = LabelMapFile{n_Source.Import.labelMap, n_Source.Import.labelNames};
  if (n_Source.Volume.empty()) {
    // From memory: no file places its voxels, so a label map is checked by its dimensions only.
    m_Source.Volume = file;
    // Marks the path as a staged one, so that isStaged() can tell it from a file the user chose.
    m_StagedVolume = file;
    m_Grid.geometry.reset();
  }
  // A scan from a file, before any object is added: the densities of the whole volume.
  if (!n_Source.Volume.empty())
    m_Preset = FirstLook::presetFor(n_Source.Import.density, true, FirstLook::volumeHistogram(*dataset()));
  return true;
}

// Loads the volume and then the objects in scene order, so that an object's index in the scene
// becomes its key. False means that the user cancelled; objects added up to then stay in the data
// set.
bool Session::loadScene(const Scene& n_Scene, std::shared_ptr<Interfaces::IProgressWin> n_Progress,
                        const std::function<void(const std::string&)>& n_Report) {
  Scene::Source source = n_Scene.VolumeSource;
  // The picks are rebuilt from the scene's objects, so the importer is asked for exactly the
  // labels that the scene uses.
  source.Import.pick.clear();
  for (const Scene::Object& object : n_Scene.Objects)
    if (object.SourceKind == Scene::Object::Kind::Label) source.Import.pick.push_back(object.Label);
  std::optional<Import::LabelObjects> labels;
  // loadSource wraps this wrapper once more. When it finishes, its Close arrives here and is only
  // noted, so the window stays open for the masks that follow.
  const auto window = WatchedProgress::of(std::move(n_Progress), true);
  const CloseAtEnd closing{window};
  if (!loadSource(source, n_Scene.Settings.GradientEstimationMode, window, n_Report, labels)) return false;
  // loadSource stored the source with the rebuilt picks; the scene's own source is put back.
  m_Source = n_Scene.VolumeSource;
  std::map<int64_t, size_t> labelIndex;
  // Maps a label's value to its position in the list, which is what addLabelObject expects. Labels
  // with the values 3 and 7 give 3 to 0 and 7 to 1.
  if (labels)
    for (size_t i = 0; i < labels->objects().size(); ++i) labelIndex[labels->objects()[i].value] = i;
  // Starts at 1 because the general object came with the volume.
  for (size_t i = 1; i < n_Scene.Objects.size(); ++i) {
    const Scene::Object& object = n_Scene.Objects[i];
    std::optional<uint16_t> key;
    if (object.SourceKind == Scene::Object::Kind::Mask) {
      key = addMask(object.MaskFile, object.Name, window);
    } else {
      const auto it = labelIndex.find(object.Label);
      if (it == labelIndex.end())
        throw Error("The label map " + source.Import.labelMap.value_or("") + " has no label " +
                    std::to_string(object.Label) + ".");
      // The labels exist at this point: without them the map is empty, and the lookup above has
      // already thrown.
      key = addLabelObject(*labels, it->second, object.Name, window);
    }
    if (!key) return false;
  }
  return true;
}

std::optional<uint16_t> Session::addMask(const std::string& n_FileName, const std::string& n_Name,
                                         std::shared_ptr<Interfaces::IProgressWin> n_Progress) {
  const auto& data = dataset();
  if (!data) throw Error("No volume is loaded.");
  // Everything that can be refused is refused before the loader is given the new file name.
  checkMask(*data, n_FileName, n_Name);
  if (n_Progress) {
    n_Progress->resetGUIItems("Loading Process Control",
                              "The mask data is being loaded into the datastructure now");
    n_Progress->Show();
  }
  // Not held open, since this is a single read; the wrapper is here so that a cancel can be told
  // from a failure below.
  const auto window = WatchedProgress::of(std::move(n_Progress), false);
  m_Loader.FileName(n_FileName);
  m_Loader.setProgressbarHandler(window);
  uint16_t key = 0;
  try {
    key = m_Loader.readMaskFile(n_Name);
  } catch (...) {
    // The loader refuses a read the user cancelled as a failure; it took back what it had read.
    if (window && window->cancelSeen()) return std::nullopt;
    std::throw_with_nested(Error("Error by reading the .MASK File " + n_FileName));
  }
  Scene::Object object;
  object.SourceKind = Scene::Object::Kind::Mask;
  object.MaskFile = n_FileName;
  object.Name = n_Name;
  // The entries are added after the read has succeeded, so a failed or cancelled mask leaves no
  // record behind.
  m_Objects.push_back(object);
  m_LabelColors.emplace_back();
  m_LabelMapOf.emplace_back();
  return key;
}

std::optional<uint16_t> Session::addLabelObject(const Import::LabelObjects& n_Objects, size_t n_Index,
                                                const std::string& n_Name,
                                                std::shared_ptr<Interfaces::IProgressWin> n_Progress) {
  const auto& data = dataset();
  if (!data) throw Error("No volume is loaded.");
  const Import::LabelInfo& label = n_Objects.objects().at(n_Index);
  const std::string name = n_Name.empty() ? label.name : n_Name;
  // A local folder is enough here, because the object is recorded by its label and not by this
  // file. addMaskBytes has to keep its files.
  Import::StagingFolder staging;
  // A name given by the caller may hold characters that no file name can.
  const std::string file =
      staging.write(Import::objectName(name, label.value) + ".mask", n_Objects.maskFileBytes(n_Index));
  // The same checks run again inside addMask, but there the message would name the staged file
  // instead of the label.
  try {
    checkObjectName(*data, name);
    checkRoomForObject(*data);
  } catch (const Error& e) {
    throw Error("The object \"" + name + "\" of the label " + std::to_string(label.value) + ": " + e.what());
  }
  const std::string volumeFile = m_Loader.FileName();
  const auto key = addMask(file, name, std::move(n_Progress));
  // addMask set the loader's file name to the staged mask, so the volume's name is put back.
  m_Loader.FileName(volumeFile);
  if (!key) return std::nullopt;
  // addMask recorded the object as a mask read from the staged file. The entry is rewritten to its
  // real origin, and the path is cleared because it is not a source that a scene could name.
  m_Objects.back().SourceKind = Scene::Object::Kind::Label;
  m_Objects.back().MaskFile.clear();
  m_Objects.back().Label = label.value;
  if (label.color)
    m_LabelColors.back() = Tools::Color((*label.color)[0], (*label.color)[1], (*label.color)[2]);
  // Takes the label map that was set last, so a caller that adds labels from another map has to
  // call takeLabelsFrom() first, as addLabelMap does.
  m_LabelMapOf.back() = m_NextLabels;
  return key;
}

std::optional<uint16_t> Session::addMaskBytes(const std::string& n_MaskFileBytes, const std::string& n_Name,
                                              std::shared_ptr<Interfaces::IProgressWin> n_Progress) {
  const auto& data = dataset();
  if (!data) throw Error("No volume is loaded.");
  // Checked before the mask is staged, so that no message names the staged file.
  checkObjectName(*data, n_Name);
  checkRoomForObject(*data);
  if (n_MaskFileBytes.size() != Volume::DataLoader::expectedMaskFileSize(data->VolumeDimension()))
    throw Error("The mask of the object \"" + n_Name + "\" is not the size of the volume's grid.");
  // One folder serves all such masks and belongs to the session, because the object's record goes
  // on naming the file. It is made at the first use and dropped when another volume is loaded.
  if (!m_MaskStaging) m_MaskStaging = std::make_unique<Import::StagingFolder>();
  const uint16_t next = data->ObjectCount();
  const std::string file = m_MaskStaging->write(
      std::to_string(next) + "-" + Import::objectName(n_Name, next) + ".mask", n_MaskFileBytes);
  const std::string volumeFile = m_Loader.FileName();
  std::optional<uint16_t> key;
  try {
    key = addMask(file, n_Name, std::move(n_Progress));
  } catch (...) {
    // A failure and a cancel clean up alike: the loader gets the volume's name back and the staged
    // file is removed, since no object refers to it.
    m_Loader.FileName(volumeFile);
    m_MaskStaging->remove(file);
    throw;
  }
  m_Loader.FileName(volumeFile);
  if (!key) {
    m_MaskStaging->remove(file);
    return std::nullopt;
  }
  m_StagedMasks.push_back(file);
  return key;
}

// Pairs every label with its final name, the one given for its value or else its own, and checks
// the whole batch before returning. For labels 3 "a" and 7 "b" with a given name "Liver" for 7,
// the result is "a", "Liver".
std::vector<std::string> Session::labelObjectNames(const Import::LabelObjects& n_Objects,
                                                   const std::map<int64_t, std::string>& n_Names) const {
  const auto& data = dataset();
  if (!data) throw Error("No volume is loaded.");
  std::vector<size_t> indices;
  std::vector<std::string> names;
  for (const Import::LabelInfo& label : n_Objects.objects()) {
    const auto given = n_Names.find(label.value);
    // Appending the current size yields 0, 1, 2 and so on, which selects every label in order.
    indices.push_back(indices.size());
    names.push_back(given != n_Names.end() ? given->second : label.name);
  }
  checkLabelObjects(*data, n_Objects, indices, names);
  return names;
}

// Adds the picked labels of a map as label objects. The map is compared with the existing objects,
// imported, and its names are checked before the first object is added.
std::optional<std::vector<uint16_t>> Session::addLabelMap(
    const std::string& n_LabelMap, const std::optional<std::string>& n_LabelNames,
    const std::vector<int64_t>& n_Pick, const std::map<int64_t, std::string>& n_Names,
    std::shared_ptr<Interfaces::IProgressWin> n_Progress,
    const std::function<void(const std::string&)>& n_Report) {
  if (!dataset()) throw Error("No volume is loaded.");
  const LabelMapFile map{n_LabelMap, n_LabelNames};
  for (size_t i = 0; i < m_Objects.size(); ++i) {
    // Objects that are not labels do not matter, nor do labels of the same map read with the same
    // label table. Anything else would need a scene with two label maps, which sceneSource()
    // refuses.
    if (m_Objects[i].SourceKind != Scene::Object::Kind::Label || m_LabelMapOf.at(i) == map) continue;
    const LabelMapFile& other = m_LabelMapOf.at(i);
    throw Error(other.map == map.map
                    ? "The label map " + n_LabelMap + " was read with another label table before."
                    : "The volume's label objects come from the label map " + other.map.value_or("") +
                          "; a scene names one label map, so " + n_LabelMap + " cannot add others.");
  }
  // Starts from the options the volume was imported with, so that the settings not replaced below
  // stay the same for the label map.
  Import::ImportOptions options = m_Source.Import;
  options.labelMap = n_LabelMap;
  options.labelNames = n_LabelNames;
  options.pick = n_Pick;
  const auto window = WatchedProgress::of(std::move(n_Progress), true);
  const CloseAtEnd closing{window};
  const auto labels = Import::Importer(options).importLabelMap(n_LabelMap, m_Grid, window.get());
  if (!labels) return std::nullopt;
  for (const std::string& line : labels->report()) n_Report(line);
  const auto names = labelObjectNames(*labels, n_Names);
  // Stands between the checks and the adding: a refused name leaves the current label map in
  // place, and addLabelObject records the map that is set here.
  takeLabelsFrom(n_LabelMap, n_LabelNames);
  std::vector<uint16_t> keys;
  // Without a progress window nothing cancels a read, so no object is left half added.
  for (size_t i = 0; i < names.size(); ++i) keys.push_back(*addLabelObject(*labels, i, names[i], nullptr));
  return keys;
}

// Adds the labels as masks from memory, so they are recorded with a staged mask file and not with
// a label. The rule of one label map per scene does not apply to them.
std::vector<uint16_t> Session::addLabelMasks(const Import::LabelObjects& n_Objects,
                                             const std::map<int64_t, std::string>& n_Names) {
  const auto names = labelObjectNames(n_Objects, n_Names);
  std::vector<uint16_t> keys;
  // Without a progress window nothing cancels a read, so no object is left half added.
  for (size_t i = 0; i < names.size(); ++i)
    keys.push_back(*addMaskBytes(n_Objects.maskFileBytes(i), names[i], nullptr));
  return keys;
}

bool Session::isStaged(const std::string& n_Path) const {
  // m_StagedVolume is empty when the volume came from a file, so an empty path would otherwise
  // match it.
  if (n_Path.empty()) return false;
  return n_Path == m_StagedVolume ||
         std::find(m_StagedMasks.begin(), m_StagedMasks.end(), n_Path) != m_StagedMasks.end();
}

void Session::removeObject(uint16_t n_Key) {
  const auto& data = dataset();
  if (!data) throw Error("No volume is loaded.");
  data->removeObject(n_Key);
  if (n_Key < m_Objects.size()) {
    m_Objects.erase(m_Objects.begin() + n_Key);
    m_LabelMapOf.erase(m_LabelMapOf.begin() + n_Key);
  }
}

// Applies to label objects added from now on; those already present keep the map recorded with
// them.
void Session::takeLabelsFrom(const std::string& n_LabelMap, const std::optional<std::string>& n_LabelNames) {
  m_NextLabels = LabelMapFile{n_LabelMap, n_LabelNames};
}

// Gives the source with the label map that the present objects really use, which can differ from
// the one named when the volume was loaded.
Scene::Source Session::sceneSource() const {
  Scene::Source source = m_Source;
  // The label objects name their labels themselves, and loadScene rebuilds the picks from them.
  source.Import.pick.clear();
  std::optional<LabelMapFile> used;
  for (size_t i = 0; i < m_Objects.size(); ++i) {
    if (m_Objects[i].SourceKind != Scene::Object::Kind::Label) continue;
    const LabelMapFile& map = m_LabelMapOf.at(i);
    // The map and its label table both count, so one map read with two tables is refused as well.
    if (used && !(*used == map)) {
      throw Error("The objects come from the label maps " + used->map.value_or("") + " and " +
                  map.map.value_or("") +
                  "; a scene takes its labels from one label map. Delete the objects of one of them "
                  "first.");
    }
    used = map;
  }
  // Without any label object both fields become empty, even if the volume was loaded together with
  // a label map.
  source.Import.labelMap = used ? used->map : std::nullopt;
  source.Import.labelNames = used ? used->names : std::nullopt;
  return source;
}

}  // namespace Pramo::Scenes
