#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "import/Importer.h"
#include "math/Error.h"
#include "ports/Ports.h"
#include "scene/Scene.h"
#include "volume/DataLoader.h"

namespace Pramo::Scenes {

/// A file that a check refuses: the message names the file, reason() is the refusal alone (what
/// the window shows under a caption that names the kind of file).
class FileRefused : public Error {
 public:
  FileRefused(const std::string& n_File, const std::string& n_Reason)
      : Error(n_File + ": " + n_Reason), m_Reason(n_Reason) {}
  const std::string& reason() const { return m_Reason; }

 private:
  std::string m_Reason;
};

/// The loaded data set and where each of its parts came from: the volume and, in key order, every
/// object with its mask file or label. It admits masks and label-map objects with the one copy of
/// every check (object limit, grid, name rules) that the window, the object-name dialog and the
/// command line share. The paths are carried here, not read back from the loader.
///
/// Reading runs on the caller's thread, with the progress window given (may be null); a read
/// that the user cancels by closing it returns false / std::nullopt and leaves the session as it
/// was before (a cancelled volume load leaves no data set).
class Session {
 public:
  /// The general object and at most 15 mask objects: object IDs have 4 bits.
  static constexpr size_t MAXOBJECTS = 16;

  //! @{ \name the checks (each throws Pramo::Error with the message the user sees)
  /// The path names a regular file whose name ends in ".dat" (any case).
  static void checkVolumeFile(const std::string& n_FileName);
  /// Room for one more object.
  static void checkRoomForObject(const Volume::DataStructures::VolumeData& n_Data);
  /// A name ending in ".mask", a regular file, and the size of a mask of the volume's grid.
  static void checkMaskFile(const Volume::DataStructures::VolumeData& n_Data, const std::string& n_FileName);
  /// A name that is not empty and that no object has yet.
  static void checkObjectName(const Volume::DataStructures::VolumeData& n_Data, const std::string& n_Name);
  /// All checks of a mask before it is read.
  static void checkMask(const Volume::DataStructures::VolumeData& n_Data, const std::string& n_FileName,
                        const std::string& n_Name);
  /// The checks of adding the objects n_Indices of a label map's objects at once, before any is
  /// read: every name free (in the data set and among them) and room for all of them. n_Names:
  /// the names they get, parallel to n_Indices (empty: their own).
  static void checkLabelObjects(const Volume::DataStructures::VolumeData& n_Data,
                                const Import::LabelObjects& n_Objects, const std::vector<size_t>& n_Indices,
                                const std::vector<std::string>& n_Names = {});
  //! @}

  /// Refuses what checkVolumeFile refuses, then reads the volume (gradients precomputed when the
  /// memory estimate allows). False when cancelled.
  bool loadVolume(const std::string& n_FileName, uint8_t n_GradientEstimationMode,
                  std::shared_ptr<Interfaces::IProgressWin> n_Progress);
  /// The volume of a scene's source: a .dat file directly, another format through the importer;
  /// the label map's objects (of the source's picks) are returned for addLabelObject, not added.
  /// n_Report receives each line of what the import did. False when cancelled.
  bool loadSource(const Scene::Source& n_Source, uint8_t n_GradientEstimationMode,
                  std::shared_ptr<Interfaces::IProgressWin> n_Progress,
                  const std::function<void(const std::string&)>& n_Report,
                  std::optional<Import::LabelObjects>& n_Labels);
  /// An imported volume (read by the importer from n_Source's volume, or from memory: an array of
  /// another program) staged as a .dat file and loaded, so that the data set is the one a file
  /// gives; the session's source is then n_Source. A source that names no volume (memory) names the
  /// staged file, which lives as long as the session holds the volume, and no geometry places its
  /// voxels (a label map is checked by its dimensions). False when cancelled.
  bool loadImported(const Scene::Source& n_Source, Import::ImportedVolume n_Volume,
                    uint8_t n_GradientEstimationMode, std::shared_ptr<Interfaces::IProgressWin> n_Progress);
  /// The whole data set of a scene: its source, then every object in key order, each with the
  /// scene's name. False when cancelled.
  bool loadScene(const Scene& n_Scene, std::shared_ptr<Interfaces::IProgressWin> n_Progress,
                 const std::function<void(const std::string&)>& n_Report);

  /// checkMask, then reads the mask into a new object; its key, or none when cancelled.
  std::optional<uint16_t> addMask(const std::string& n_FileName, const std::string& n_Name,
                                  std::shared_ptr<Interfaces::IProgressWin> n_Progress);
  /// Object n_Index of a label map's objects, named n_Name (its own name when empty), with the
  /// same checks; its key, or none when cancelled.
  std::optional<uint16_t> addLabelObject(const Import::LabelObjects& n_Objects, size_t n_Index,
                                         const std::string& n_Name,
                                         std::shared_ptr<Interfaces::IProgressWin> n_Progress);

  /// A mask that no file holds (one made in memory): the bytes of a mask file, staged in the
  /// session's folder and read as addMask reads a file; the object names the staged file. Its key,
  /// or none when cancelled.
  std::optional<uint16_t> addMaskBytes(const std::string& n_MaskFileBytes, const std::string& n_Name,
                                       std::shared_ptr<Interfaces::IProgressWin> n_Progress);
  /// The labels of a label-map file as objects of the loaded volume, read on its grid: those of
  /// n_Pick in that order (none: every label, or the 15 largest), each named n_Names[label] where
  /// given, else from the label table (n_LabelNames, or the one beside the map). The source then
  /// names the map (takeLabelsFrom): the label objects of one volume come from one map with one
  /// table. Nothing is added when any object would be refused (room, names). The new keys, or none
  /// when cancelled.
  std::optional<std::vector<uint16_t>> addLabelMap(const std::string& n_LabelMap,
                                                   const std::optional<std::string>& n_LabelNames,
                                                   const std::vector<int64_t>& n_Pick,
                                                   const std::map<int64_t, std::string>& n_Names,
                                                   std::shared_ptr<Interfaces::IProgressWin> n_Progress,
                                                   const std::function<void(const std::string&)>& n_Report);
  /// Label objects that no file holds (a label image in memory, Importer::labelObjectsOf): each a
  /// mask made in memory (addMaskBytes), named as addLabelMap names them. Nothing is added when any
  /// would be refused. The new keys.
  std::vector<uint16_t> addLabelMasks(const Import::LabelObjects& n_Objects,
                                      const std::map<int64_t, std::string>& n_Names);
  /// Whether the session made the file itself (a volume or mask from memory, staged): it lives only
  /// as long as the session holds the data set, so no scene file can name it.
  bool isStaged(const std::string& n_Path) const;
  /// Removes object n_Key (not the general object) from the data set; the later keys move down.
  void removeObject(uint16_t n_Key);
  /// The label map (and its table of names) that the label objects added from here on come from;
  /// without a call, the source's own.
  void takeLabelsFrom(const std::string& n_LabelMap, const std::optional<std::string>& n_LabelNames);
  /// The source as a scene names it: the label map its label objects come from (none without
  /// label objects), no picks (the objects are the picks). Throws Pramo::Error when the label
  /// objects come from two label maps, which one scene cannot name.
  Scene::Source sceneSource() const;
  /// The grid of the loaded volume, with the geometry of an imported one (a label map is checked
  /// against it).
  const Import::GridOrigin& grid() const { return m_Grid; }

  /// The objects in key order as a scene names them (kind, file or label, name), the general
  /// object first; the pipeline fields hold their defaults.
  const std::vector<Scene::Object>& objects() const { return m_Objects; }
  /// The scene's source of the loaded volume.
  const Scene::Source& source() const { return m_Source; }

  Volume::DataLoader& loader() { return m_Loader; }
  const std::shared_ptr<Volume::DataStructures::VolumeData>& dataset() const { return m_Loader.getDataset(); }

 private:
  Volume::DataLoader m_Loader;
  /// The names the objects of a label map get (n_Names, else their own), checked as a whole
  /// before any is added.
  std::vector<std::string> labelObjectNames(const Import::LabelObjects& n_Objects,
                                            const std::map<int64_t, std::string>& n_Names) const;

  /// An imported volume's staged .dat file, which the loader may read again (a part's masks).
  std::unique_ptr<Import::StagingFolder> m_Staging;
  /// The staged .dat file of a volume from memory (empty otherwise).
  std::string m_StagedVolume;
  /// The masks made in memory, staged.
  std::unique_ptr<Import::StagingFolder> m_MaskStaging;
  std::vector<std::string> m_StagedMasks;
  Scene::Source m_Source;
  std::vector<Scene::Object> m_Objects;
  Import::GridOrigin m_Grid;
  /// A label map and its table of names.
  struct LabelMapFile {
    std::optional<std::string> map;
    std::optional<std::string> names;
    friend bool operator==(const LabelMapFile&, const LabelMapFile&) = default;
  };
  /// Where the next label objects come from, and where each object came from (parallel to
  /// m_Objects; empty for the other kinds).
  LabelMapFile m_NextLabels;
  std::vector<LabelMapFile> m_LabelMapOf;
};

}  // namespace Pramo::Scenes
