/*
 * Loads a voxel volume from a file or a numpy array, adds mask and label objects to it, and hands
 * its voxels, histograms and properties to Python. Loading and adding follow one path: the Python
 * arguments are checked and converted, the work runs through runInterruptibly while holding the
 * volume's lock, and its last step copies the session's state into a View. The calling thread then
 * installs that View, or raises the cancel error when none was made. Properties and repr read only
 * the installed View and take no lock; the array getters and histogram lock the volume because
 * they go to the session's data set.
 */
#include "python/PythonVolume.h"

#include <pybind11/stl.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <utility>

#include "import/Importer.h"
#include "math/Error.h"
#include "python/ArrayImage.h"
#include "python/Errors.h"
#include "python/WaitProgress.h"
#include "scene/FirstLook.h"
#include "scene/SceneSetup.h"
#include "volume/DataLoader.h"

namespace Pramo::Python {

namespace {

using Scenes::Scene;

// None becomes nullopt, so later code can tell an option that was not given from a path.
std::optional<std::string> optionalPath(const py::object& n_Path) {
  if (n_Path.is_none()) return std::nullopt;
  return ArrayImage::pathOf(n_Path);
}

// Gives the label values in the order they were passed, with duplicates kept. None and an empty
// iterable both give an empty list, which fromFile treats as no pick at all.
std::vector<int64_t> pickOf(const py::object& n_Pick) {
  std::vector<int64_t> values;
  if (n_Pick.is_none()) return values;
  for (const py::handle item : n_Pick) {
    // Python's bool is a subclass of int, so True would pass the int test and pick label 1; the
    // second test refuses it.
    if (!py::isinstance<py::int_>(item) || py::isinstance<py::bool_>(item))
      raise(PyExc_ValueError,
            "pick= takes whole label values, not " + py::repr(item).cast<std::string>() + ".");
    values.push_back(item.cast<int64_t>());
  }
  return values;
}

/// names=: a label table's path (the first), or a dict of label value to object name (the second).
std::pair<std::optional<std::string>, std::map<int64_t, std::string>> namesOf(const py::object& n_Names) {
  // No names at all: neither a table nor a map entry. In the other two cases at most one half of
  // the pair is filled, so a caller can pass both on without asking which form was given.
  if (n_Names.is_none()) return {};
  if (ArrayImage::isPath(n_Names)) return {ArrayImage::pathOf(n_Names), {}};
  if (!py::isinstance<py::dict>(n_Names))
    raise(PyExc_ValueError, "names= is a label table's path or a dict of label value to name, not " +
                                py::repr(n_Names).cast<std::string>() + ".");
  std::map<int64_t, std::string> names;
  for (const auto& [key, value] : n_Names.cast<py::dict>()) {
    if (!py::isinstance<py::int_>(key) || !py::isinstance<py::str>(value))
      raise(PyExc_ValueError, "names= maps whole label values to names (str), not " +
                                  py::repr(key).cast<std::string>() + " to " +
                                  py::repr(value).cast<std::string>() + ".");
    names[key.cast<int64_t>()] = value.cast<std::string>();
  }
  return {std::nullopt, names};
}

// Checks the range while the value is still an int. After the cast to uint16_t a negative number
// would have wrapped, -1 to 65535, and the message could not show what the caller passed.
uint16_t importanceOf(int n_Importance) {
  if (n_Importance < 0 || n_Importance > 20)
    raise(PyExc_ValueError, "The importance " + std::to_string(n_Importance) + " is not 0 to 20.");
  return static_cast<uint16_t>(n_Importance);
}

// Makes a new numpy array in the volume's shape and lets n_Fill write it from the voxel words.
// n_Fill runs without the GIL, so it must work on the raw pointers alone and touch no Python
// object.
template <typename Call>
py::array voxelArray(PythonVolume& n_Volume, const py::dtype& n_Type, const Call& n_Fill) {
  const auto& dims = n_Volume.view().Dimensions;
  // The dimensions are (x, y, z) and the shape is their reverse, so x runs fastest in memory. For
  // 4 x 3 x 2 voxels the shape is (2, 3, 4) and element [1, 2, 3] is word 3 + 4 * (2 + 3 * 1) =
  // 23, which lets n_Fill copy by one flat index.
  py::array out(n_Type, std::vector<py::ssize_t>{dims[2], dims[1], dims[0]});
  void* target = out.mutable_data();
  {
    // The GIL is given up before waiting for the lock: a thread that held the lock and needed the
    // GIL could otherwise never go on. The guard is declared second and so destroyed first, which
    // means the lock is also free again before this thread waits to get the GIL back.
    py::gil_scoped_release release;
    std::lock_guard lock(n_Volume.lock);
    const auto& voxels = std::as_const(*n_Volume.session.dataset()).VoxelDataset();
    n_Fill(voxels.wordData(), static_cast<size_t>(voxels.VoxelCountOverall()), target);
  }
  return out;
}

}  // namespace

// Picks one of four density rules: as_is, the "ct" window, an explicit (low, high), or the data's
// own range when neither option is given. Giving both options is an error even if they would
// agree, so neither silently wins.
Import::DensityRule densityRuleOf(const py::object& n_Window, bool n_AsIs) {
  if (n_AsIs && !n_Window.is_none())
    raise(PyExc_ValueError, "Give one density rule: window= or as_is=, not both.");
  if (n_AsIs) return Import::DensityRule::asIs();
  if (n_Window.is_none()) return Import::DensityRule::minMax();
  // The string test has to come before the sequence test, because a Python str is a sequence too:
  // "ab" has length 2 and would be taken for a pair. A string other than "ct" falls through to the
  // error at the end.
  if (py::isinstance<py::str>(n_Window)) {
    if (n_Window.cast<std::string>() == "ct") return Import::DensityRule::ct();
  } else if (py::isinstance<py::sequence>(n_Window) && py::len(n_Window) == 2) {
    const auto pair = n_Window.cast<py::sequence>();
    // The bounds are read and the rule is built inside guarded, so that a pair the rule refuses is
    // reported to Python as a ValueError.
    return guarded(Failure::Value, [&] {
      return Import::DensityRule::window(pair[0].cast<double>(), pair[1].cast<double>());
    });
  }
  raise(PyExc_ValueError,
        "The window " + py::repr(n_Window).cast<std::string>() + " is not (low, high) or \"ct\".");
}

// Maps the Python name to the number that is stored in GradientMethod and passed to the session:
// "cd" is 0 and "4d" is 1. The match is exact, so "4D" is refused. gradientMethodName is the
// inverse, and the two must change together.
uint8_t gradientMethodOf(const std::string& n_Name) {
  if (n_Name == "cd") return 0;
  if (n_Name == "4d") return 1;
  raise(PyExc_ValueError,
        "The gradient method must be \"cd\" (central differences) or \"4d\" (4D linear regression), not \"" +
            n_Name + "\".");
}

// Every number other than 0 reads as "4d"; a third method would need a case of its own here.
const char* gradientMethodName(uint8_t n_Method) { return n_Method == 0 ? "cd" : "4d"; }

// Copies what Python may ask about into a View that stands apart from the session. It reads the
// session, the importances and the report, so the caller must hold the lock, as the loading and
// adding methods here do.
PythonVolume::View PythonVolume::takeView() const {
  View view;
  view.Source = session.sceneSource();
  view.Objects = session.objects();
  view.Importances = importances;
  // Objects that came without an importance, such as those of a label map, get 0 here, so
  // Importances has one entry per object and can be indexed by key.
  view.Importances.resize(view.Objects.size(), 0);
  // Without a data set the dimensions, the spacing and the first-look objects keep their initial
  // values.
  if (const auto& data = session.dataset()) {
    view.Dimensions = data->VolumeDimension();
    // A spacing set in the source wins over the data set's own; fromArray sets it from the
    // caller's spacing= argument.
    view.Spacing = view.Source.Spacing ? *view.Source.Spacing : data->VoxelSpacing();
    // This scene is only a means to an end: FirstLook fills in its objects from the data, the
    // preset and the label colours, the objects are moved into the view, and the rest of the scene
    // is dropped.
    Scene first = Scenes::sceneAfterLoading(view.Source, view.Dimensions, view.Objects, 1, 0);
    Scenes::FirstLook::apply(first, *data, session.preset(), session.labelColors());
    view.FirstLookObjects = std::move(first.Objects);
  }
  if (session.isStaged(view.Source.Volume)) view.Staged.insert(view.Source.Volume);
  for (const Scene::Object& object : view.Objects)
    if (session.isStaged(object.MaskFile)) view.Staged.insert(object.MaskFile);
  // Objects only ever come, and the source's label map with them: a longer list is a later view.
  view.Version = view.Objects.size();
  view.Report = report;
  return view;
}

// Views are taken under the lock but installed after it is released, so two adding threads may
// arrive here in the wrong order. If one took a view of 3 objects and the other a view of 4 that
// was installed first, the older one fails 3 >= 4 and is dropped, so no object vanishes from
// Python's sight. An equal version replaces the present view.
void PythonVolume::install(View n_View) {
  if (n_View.Version >= m_View.Version) m_View = std::move(n_View);
}

// Turns each Python option into a plain value in source before the work starts, so bad options
// raise before any volume data is loaded. The volume is returned only when the load and all its
// label objects are complete.
std::shared_ptr<PythonVolume> PythonVolume::fromFile(const py::object& n_Path, const LoadOptions& n_Options) {
  const std::string path = ArrayImage::pathOf(n_Path);
  auto volume = std::make_shared<PythonVolume>();
  Scene::Source source;
  source.Volume = path;
  source.Import.density = densityRuleOf(n_Options.Window, n_Options.AsIs);
  if (!n_Options.Series.is_none()) source.Import.series = n_Options.Series.cast<std::string>();
  source.Import.allowGaps = n_Options.AllowGaps;
  source.Import.labelMap = optionalPath(n_Options.LabelMap);
  source.Import.labelNames = optionalPath(n_Options.LabelNames);
  source.Import.pick = pickOf(n_Options.Pick);
  // Both options only say how to read a label map, so without one they are refused rather than
  // ignored. An empty pick counts as not given and passes.
  if (!source.Import.labelMap && (source.Import.labelNames || !source.Import.pick.empty()))
    raise(PyExc_ValueError, "label_names= and pick= need a label_map=.");
  std::string lower = path;
  // Lowering the case lets "SCAN.DAT" count as a .dat file. The cast to unsigned char is needed
  // because tolower is undefined for negative values, which the bytes of a non-ASCII path can be
  // where char is signed.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A .dat file, or a path the importer does not take, has no import step for these options to act
  // on. They are refused so that the caller does not believe, for instance, that a window was
  // applied.
  if ((lower.ends_with(".dat") || !Import::Importer::isImportable(path)) &&
      (!n_Options.Window.is_none() || n_Options.AsIs || source.Import.series || n_Options.AllowGaps)) {
    raise(PyExc_ValueError,
          "window=, as_is=, series= and allow_gaps= apply to imported volumes (NIfTI, NRRD, "
          "MetaImage, DICOM), not to " +
              path + ".");
  }
  volume->GradientMethod = gradientMethodOf(n_Options.GradientMethod);
  std::vector<std::string> files = {path};
  if (source.Import.labelMap) files.push_back(*source.Import.labelMap);
  if (source.Import.labelNames) files.push_back(*source.Import.labelNames);
  // Stays empty unless the work below reaches its last line; that is how the calling thread learns
  // of a cancelled load.
  std::optional<View> view;
  guarded(Failure::File, files, [&] {
    runInterruptibly(
        [&](const std::shared_ptr<WaitProgress>& n_Window) {
          // The lock is taken inside the work and not by the calling thread, and it is held until
          // the view has been taken, so the view matches the state the load left behind.
          std::lock_guard lock(volume->lock);
          std::optional<Import::LabelObjects> labels;
          const auto report = [&](const std::string& n_Line) { volume->report.push_back(n_Line); };
          // A false result leaves the work early with view still empty, which ends in the cancel
          // error below. Failures come as exceptions instead and go through guarded.
          if (!volume->session.loadSource(source, volume->GradientMethod, n_Window, report, labels)) return;
          // labels is filled by loadSource when the source names a label map. Its objects are
          // added one by one in their own order, and stopping at any of them gives up the whole
          // volume, not just the remaining labels.
          if (labels)
            for (size_t i = 0; i < labels->objects().size(); ++i)
              if (!volume->session.addLabelObject(*labels, i, "", nullptr)) return;
          view = volume->takeView();
        },
        n_Options.Progress);
  });
  // Raising here drops the only reference to the volume, so a partly loaded one never reaches
  // Python.
  if (!view) raiseCancelled();
  volume->install(std::move(*view));
  return volume;
}

// Follows the same path as fromFile, but with the caller's array as the image and the caller's
// spacing as the voxel size. Of n_Options it reads only the window, as_is, the gradient method and
// the progress callable.
std::shared_ptr<PythonVolume> PythonVolume::fromArray(const py::handle& n_Array, const py::handle& n_Spacing,
                                                      const LoadOptions& n_Options) {
  std::array<double, 3> spacing{};
  if (!py::isinstance<py::sequence>(n_Spacing) || py::len(n_Spacing) != 3)
    raise(PyExc_ValueError,
          "spacing= is (x, y, z): three lengths, not " + py::repr(n_Spacing).cast<std::string>() + ".");
  const auto values = n_Spacing.cast<py::sequence>();
  for (size_t a = 0; a < 3; ++a) {
    spacing[a] = values[a].cast<double>();
    // Written as a negated comparison so that NaN is refused too: NaN > 0.0 is false, whereas NaN
    // <= 0.0 would be false as well and let it through. isfinite then stops infinity.
    if (!(spacing[a] > 0.0) || !std::isfinite(spacing[a]))
      raise(PyExc_ValueError,
            "The voxel spacing " + py::repr(n_Spacing).cast<std::string>() + " is not positive.");
  }
  Import::ImportOptions options;
  options.density = densityRuleOf(n_Options.Window, n_Options.AsIs);
  auto volume = std::make_shared<PythonVolume>();
  volume->FromArray = true;
  volume->GradientMethod = gradientMethodOf(n_Options.GradientMethod);
  // The values are read from the caller's array and not from a copy, so this object has to live
  // until the import is over; as a local declared ahead of the work it does.
  const ArrayImage array(n_Array, "volume", spacing);
  Scene::Source source;
  source.Import = options;
  // The spacing travels in the source, from where takeView reads it back in preference to the data
  // set's.
  source.Spacing = spacing;
  std::optional<View> view;
  guarded(Failure::Value, [&] {
    runInterruptibly(
        [&](const std::shared_ptr<WaitProgress>& n_Window) {
          std::lock_guard lock(volume->lock);
          auto imported = Import::Importer(options).importImage(array.image(), "array", "the array",
                                                                "The array", n_Window.get());
          if (!imported) return;
          // The report has to be copied before the next call, which moves imported away.
          volume->report = imported->report;
          if (!volume->session.loadImported(source, std::move(*imported), volume->GradientMethod, n_Window))
            return;
          view = volume->takeView();
        },
        n_Options.Progress);
  });
  if (!view) raiseCancelled();
  volume->install(std::move(*view));
  return volume;
}

// A voxel word holds both the density and the object ID. Only the density is copied out, so the
// result does not show which object a voxel belongs to; objectIds gives that half.
py::array PythonVolume::toArray() {
  return voxelArray(*this, py::dtype::of<uint16_t>(),
                    [](const uint16_t* n_Words, size_t n_Count, void* n_Out) {
                      auto* out = static_cast<uint16_t*>(n_Out);
                      for (size_t i = 0; i < n_Count; ++i)
                        out[i] = Volume::DataStructures::VoxelData::getVoxelDensity(n_Words[i]);
                    });
}

// The IDs run from 0 to 15, so narrowing them to uint8 loses nothing.
py::array PythonVolume::objectIds() {
  return voxelArray(
      *this, py::dtype::of<uint8_t>(), [](const uint16_t* n_Words, size_t n_Count, void* n_Out) {
        auto* out = static_cast<uint8_t*>(n_Out);
        for (size_t i = 0; i < n_Count; ++i)
          out[i] = static_cast<uint8_t>(Volume::DataStructures::VoxelData::getVoxelObjectID(n_Words[i]));
      });
}

// Compares each voxel's ID with the key. A voxel has just one ID, so the masks of two objects
// never overlap, and the mask of object 0 is what no mask object holds at present.
py::array PythonVolume::mask(int n_Key) {
  // The key is checked against the installed view, so a bad one raises at once without waiting for
  // an add that holds the lock.
  if (n_Key < 0 || static_cast<size_t>(n_Key) >= m_View.Objects.size())
    raise(PyExc_IndexError, "The volume has no object " + std::to_string(n_Key) + ".");
  const auto key = static_cast<uint16_t>(n_Key);
  return voxelArray(*this, py::dtype::of<bool>(),
                    [key](const uint16_t* n_Words, size_t n_Count, void* n_Out) {
                      auto* out = static_cast<bool*>(n_Out);
                      for (size_t i = 0; i < n_Count; ++i)
                        out[i] = Volume::DataStructures::VoxelData::getVoxelObjectID(n_Words[i]) == key;
                    });
}

// Wraps the counts stored in the data set as a numpy array without copying them. n_Self is the
// Python object of this same volume and is needed to tie the array's lifetime to it.
py::array PythonVolume::histogram(const py::object& n_Self, int n_Key) {
  if (n_Key < 0 || static_cast<size_t>(n_Key) >= m_View.Objects.size())
    raise(PyExc_IndexError, "The volume has no object " + std::to_string(n_Key) + ".");
  const std::vector<int32_t>* counts = nullptr;
  {
    py::gil_scoped_release release;
    // The guard has the same name as the member, so this-> is required: a plain lock in the
    // initialiser would mean the guard itself.
    std::lock_guard lock(this->lock);
    // An object's counts are made when it is added and never change after: a view will do.
    counts = &std::as_const(*session.dataset())
                  .getObjectMember(static_cast<uint16_t>(n_Key))
                  ->DensityHistogram()
                  .HistogramValues();
  }
  // Passing n_Self as the base makes numpy refer to the given memory instead of copying it, and
  // keeps the volume alive as long as the array is, even after the caller has let go of the
  // volume.
  py::array view(py::dtype::of<int32_t>(), {static_cast<py::ssize_t>(counts->size())}, {sizeof(int32_t)},
                 counts->data(), n_Self);
  // The array shares the volume's own counts, so a write from Python would change the histogram
  // itself; clearing the flag makes numpy refuse it.
  view.attr("setflags")(py::arg("write") = false);
  return view;
}

// Takes the mask from a file or from an array; both ways end in finish under the lock, then in
// install. The return value is the key the session gave the object.
int PythonVolume::addObject(const py::handle& n_Mask, const std::optional<std::string>& n_Name,
                            int n_Importance, const py::object& n_Progress) {
  const uint16_t importance = importanceOf(n_Importance);
  std::optional<View> view;
  std::optional<uint16_t> key;
  const auto finish = [&] {
    // The session already counts the new object here, so size() - 1 is its index. With objects 0
    // to 2 present and none given an importance, the new object makes the size 4: the list is
    // padded to three zeros and the push lands at index 3, the object's key.
    importances.resize(session.objects().size() - 1, 0);
    importances.push_back(importance);
    view = takeView();
  };
  if (ArrayImage::isPath(n_Mask)) {
    const std::string file = ArrayImage::pathOf(n_Mask);
    // The default name is the file name without folder and last ending: "masks/liver.mask" gives
    // "liver".
    const std::string name = n_Name.value_or(std::filesystem::path(file).stem().string());
    guarded(Failure::File, {file}, [&] {
      runInterruptibly(
          [&](const std::shared_ptr<WaitProgress>& n_Window) {
            std::lock_guard lock(this->lock);
            key = session.addMask(file, name, n_Window);
            if (key) finish();
          },
          n_Progress);
    });
  } else {
    // The shape is checked against the volume before the work starts, so a mask that does not fit
    // raises without taking the lock.
    const py::array mask = ArrayImage::checkedMask(n_Mask, m_View.Dimensions);
    // The object count includes the general object, so the number follows on from the keys: a
    // volume without masks has 1 object, and its first mask is called "object 1".
    const std::string name = n_Name.value_or("object " + std::to_string(m_View.Objects.size()));
    guarded(Failure::Value, [&] {
      runInterruptibly(
          [&](const std::shared_ptr<WaitProgress>& n_Window) {
            std::lock_guard lock(this->lock);
            // The array is turned into the bytes a mask file would hold, so both kinds of input
            // enter the session in the same form.
            key = session.addMaskBytes(ArrayImage::maskFileBytes(mask), name, n_Window);
            if (key) finish();
          },
          n_Progress);
    });
  }
  if (!key || !view) raiseCancelled();
  install(std::move(*view));
  return *key;
}

// Adds several objects in one go, from a file through the session or from an array through the
// importer, and returns their keys. No importance is taken for them, so takeView fills in 0.
std::vector<int> PythonVolume::addLabelMap(const py::handle& n_Map, const py::object& n_Names,
                                           const py::object& n_Pick, const py::object& n_Progress) {
  const auto [table, names] = namesOf(n_Names);
  const std::vector<int64_t> pick = pickOf(n_Pick);
  std::optional<std::vector<uint16_t>> keys;
  std::optional<View> view;
  const auto finish = [&] { view = takeView(); };
  // Appends to the volume's report, which takeView copies. It is called only from within the work,
  // where the lock is held.
  const auto reportLine = [&](const std::string& n_Line) { report.push_back(n_Line); };
  if (ArrayImage::isPath(n_Map)) {
    const std::string file = ArrayImage::pathOf(n_Map);
    std::vector<std::string> files = {file};
    if (table) files.push_back(*table);
    guarded(Failure::File, files, [&] {
      runInterruptibly(
          [&](const std::shared_ptr<WaitProgress>& n_Window) {
            std::lock_guard lock(this->lock);
            keys = session.addLabelMap(file, table, pick, names, n_Window, reportLine);
            if (keys) finish();
          },
          n_Progress);
    });
  } else {
    const ArrayImage map(n_Map, "label map");
    Import::ImportOptions options;
    options.labelNames = table;
    options.pick = pick;
    // The labels are matched to the volume by its dimensions, taken from the installed view; these
    // do not change when objects are added.
    const Import::GridOrigin grid{m_View.Dimensions, std::nullopt, ""};
    guarded(Failure::Value, [&] {
      runInterruptibly(
          [&](const std::shared_ptr<WaitProgress>& n_Window) {
            std::lock_guard lock(this->lock);
            const auto labels = Import::Importer(options).labelObjectsOf(map.image(), grid, "the label array",
                                                                         "The label array", n_Window.get());
            // No labels means the work was stopped: keys and view both stay empty, and the calling
            // thread raises the cancel error.
            if (!labels) return;
            // The lines must go in before finish, or the view would be taken without them and
            // Python's report would lack this label map until a later add.
            for (const std::string& line : labels->report()) reportLine(line);
            keys = session.addLabelMasks(*labels, names);
            finish();
          },
          n_Progress);
    });
  }
  if (!keys || !view) raiseCancelled();
  install(std::move(*view));
  return std::vector<int>(keys->begin(), keys->end());
}

std::string PythonVolume::repr() const {
  const auto& d = m_View.Dimensions;
  std::string from = FromArray ? std::string("an array") : "\"" + m_View.Source.Volume + "\"";
  // The general object is not counted as a mask. The test for an empty list is needed because
  // size() is unsigned and 0 - 1 would wrap to a huge number.
  const size_t masks = m_View.Objects.empty() ? 0 : m_View.Objects.size() - 1;
  return "<pramo.Volume of " + std::to_string(d[0]) + " x " + std::to_string(d[1]) + " x " +
         std::to_string(d[2]) + " voxels (x, y, z) from " + from + ", " + std::to_string(masks) +
         (masks == 1 ? " mask object>" : " mask objects>");
}

}  // namespace Pramo::Python

namespace Pramo::Python {

// Registers the Python class Volume. Its holder is shared_ptr, matching what fromFile and
// fromArray return, so scenes and Python can share one volume. Arguments after kw_only() must be
// named, which allows new options to be inserted without breaking callers.
void bindVolume(py::module_& n_Module) {
  using Options = PythonVolume::LoadOptions;
  py::class_<PythonVolume, std::shared_ptr<PythonVolume>> volume(n_Module, "Volume", R"doc(
A loaded volume: a grid of 12-bit densities (0 to 4095) with its objects, the general object 0 and
up to 15 mask objects. Made by Volume.from_file() or Volume.from_array(); objects come with
add_object() and add_label_map(). Arrays are indexed [z, y, x]: index [z, y, x] is the voxel at grid
position (x, y, z). Lengths are in voxels.)doc");
  volume
      .def_static(
          "from_file",
          [](const py::object& n_Path, const py::object& n_Window, bool n_AsIs, const py::object& n_Series,
             bool n_AllowGaps, const py::object& n_LabelMap, const py::object& n_LabelNames,
             const py::object& n_Pick, const std::string& n_Method, const py::object& n_Progress) {
            // The braces fill LoadOptions by position, so this list has to keep the order of the
            // struct's fields. Several neighbours have the same type, and a swap of, say, the
            // label map and the label names would still compile.
            return PythonVolume::fromFile(n_Path, Options{n_Window, n_AsIs, n_Series, n_AllowGaps, n_LabelMap,
                                                          n_LabelNames, n_Pick, n_Method, n_Progress});
          },
          py::arg("path"), py::kw_only(), py::arg("window") = py::none(), py::arg("as_is") = false,
          py::arg("series") = py::none(), py::arg("allow_gaps") = false, py::arg("label_map") = py::none(),
          py::arg("label_names") = py::none(), py::arg("pick") = py::none(),
          py::arg("gradient_method") = "4d", py::arg("progress") = py::none(), R"doc(
Loads a volume file as pramo-cli does: a .dat file, or a NIfTI, NRRD or MetaImage file or a DICOM
folder, imported (oriented so that x grows towards the patient's left, y towards inferior, z towards
posterior; densities mapped onto 0..4095).

window: (low, high) maps that range of the file's values onto 0..4095 (values outside are clamped);
    "ct" is (-1024, 3071), Hounsfield units + 1024. Default: the data's minimum..maximum.
as_is: keep whole values that lie within 0..4095 as they are.
series: the DICOM series UID of a folder that holds several.
allow_gaps: read a DICOM series with missing slices, each filled with its nearest slice.
label_map, label_names, pick: a label map on the volume's grid whose labels become objects (as
    add_label_map()).
gradient_method: "4d" (4D linear regression) or "cd" (central differences), for the gradients
    computed at load.
progress: None, or a callable(fraction, step) called on this thread as the load goes on.

Ctrl-C cancels (KeyboardInterrupt). Raises OSError (FileNotFoundError) for a file that cannot be
read, ValueError for bad options.)doc")
      .def_static(
          "from_array",
          [](const py::handle& n_Array, const py::handle& n_Spacing, const py::object& n_Window, bool n_AsIs,
             const std::string& n_Method, const py::object& n_Progress) {
            // Set field by field because an array takes fewer options than a file; series, gaps
            // and label options keep their defaults and fromArray does not read them.
            Options options;
            options.Window = n_Window;
            options.AsIs = n_AsIs;
            options.GradientMethod = n_Method;
            options.Progress = n_Progress;
            return PythonVolume::fromArray(n_Array, n_Spacing, options);
          },
          py::arg("array"), py::arg("spacing") = py::make_tuple(1.0, 1.0, 1.0), py::kw_only(),
          py::arg("window") = py::none(), py::arg("as_is") = false, py::arg("gradient_method") = "4d",
          py::arg("progress") = py::none(), R"doc(
A volume from a 3-D numpy array indexed [z, y, x] in the grid's own order, of any integer or float
type (read where it lies, without a copy), its values mapped onto the densities 0..4095 by the
import's rules (window=, as_is= as for from_file()). The data set equals what a file of these values
gives.

spacing: the physical size of a voxel along x, y, z (the reverse of the array's axes). Pictures are
    rendered in its proportions (Scene(..., voxel_units=True): one voxel per unit).)doc")
      .def("to_array", &PythonVolume::toArray, R"doc(
The densities as a new uint16 array indexed [z, y, x] (values 0..4095):
Volume.from_array(v.to_array(), as_is=True) renders exactly as v.)doc")
      .def("object_ids", &PythonVolume::objectIds,
           "The object of each voxel (0 the general object, 1..15 the mask objects) as a new uint8 array [z, "
           "y, x].")
      .def("mask", &PythonVolume::mask, py::arg("key"),
           "A new boolean array [z, y, x], true where the voxel belongs to object `key`.")
      .def(
          "histogram",
          [](const py::object& n_Self, int n_Key) {
            // Bound through a lambda because histogram needs the Python object as well as the C++
            // one; a plain member binding would pass only the latter.
            return n_Self.cast<PythonVolume&>().histogram(n_Self, n_Key);
          },
          py::arg("key") = 0,
          "The density histogram of object `key` (counts of the densities 0..4095, read-only, no copy): the "
          "general object's counts every voxel, a mask object's the voxels it claimed when it was added.")
      .def("add_object", &PythonVolume::addObject, py::arg("mask"), py::arg("name") = py::none(),
           py::arg("importance") = 0, py::arg("progress") = py::none(), R"doc(
Adds a mask object and returns its key (1..15): `mask` is a boolean array of the volume's shape
[z, y, x] or the path of a .mask file. name: the object's name (default the file's name without its
ending, or "object N"); importance: 0..20, for importance-driven rendering (new scenes take it).
Raises ValueError (a full volume, a name in use, the wrong shape) or OSError.)doc")
      .def("add_label_map", &PythonVolume::addLabelMap, py::arg("label_map"), py::arg("names") = py::none(),
           py::arg("pick") = py::none(), py::arg("progress") = py::none(), R"doc(
Adds the labels of a label map on the volume's grid as objects and returns their keys. `label_map`
is an integer array of the volume's shape [z, y, x] or a label-map file (oriented and checked
against the volume's grid as pramo-cli import does; one map per volume). pick: the label values to
take, in key order (default every label other than 0, or the 15 largest). names: a label table's
path, or a dict {value: name}; without it a file's table is looked for beside it, else the objects
are "label N".)doc")
      .def_property_readonly(
          "shape",
          [](const PythonVolume& v) {
            // Reversed to match numpy's [z, y, x] indexing: a volume of 512 x 256 x 100 voxels
            // along x, y, z has the shape (100, 256, 512). The dimensions property gives the same
            // numbers in x, y, z order.
            const auto& d = v.view().Dimensions;
            return py::make_tuple(d[2], d[1], d[0]);
          },
          "The array shape (z, y, x) in voxels.")
      .def_property_readonly(
          "dimensions",
          [](const PythonVolume& v) {
            const auto& d = v.view().Dimensions;
            return py::make_tuple(d[0], d[1], d[2]);
          },
          "The voxels along x, y, z.")
      .def_property_readonly(
          "spacing",
          [](const PythonVolume& v) {
            const auto& s = v.view().Spacing;
            return py::make_tuple(s[0], s[1], s[2]);
          },
          "The physical size of a voxel along x, y, z (the header's for an imported file, 1 x 1 x 1 for a "
          ".dat file); scenes render in its proportions.")
      .def_property_readonly(
          "object_names",
          [](const PythonVolume& v) {
            // Builds a new list at each call, so changing it in Python renames nothing in the
            // volume.
            std::vector<std::string> names;
            for (const auto& object : v.view().Objects) names.push_back(object.Name);
            return names;
          },
          "The objects' names by key (0 is the general object, \"Allgemein\").")
      .def_property_readonly(
          "importances", [](const PythonVolume& v) { return v.view().Importances; },
          "The importance given with each object (by key), 0..20.")
      .def_property_readonly(
          "source",
          [](const PythonVolume& v) -> py::object {
            // A volume from an array has no file path in its source, so None is returned instead
            // of the Volume field.
            if (v.FromArray) return py::none();
            return py::str(v.view().Source.Volume);
          },
          "The volume's file (None for an array).")
      .def_property_readonly(
          "label_map",
          [](const PythonVolume& v) -> py::object {
            const auto& map = v.view().Source.Import.labelMap;
            return map ? py::object(py::str(*map)) : py::object(py::none());
          },
          "The label-map file whose labels are objects, or None.")
      .def_property_readonly(
          "report", [](const PythonVolume& v) { return v.view().Report; },
          "What the imports read and did (format, orientation, density rule, labels), a line each.")
      .def_property_readonly(
          "gradient_method", [](const PythonVolume& v) { return gradientMethodName(v.GradientMethod); },
          "How the gradients were computed at load: \"4d\" or \"cd\".")
      .def("__repr__", &PythonVolume::repr);
}

}  // namespace Pramo::Python
