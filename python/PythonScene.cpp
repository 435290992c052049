/*
 * Makes scenes over a shared volume, renders and stores them, and converts colours, thread counts
 * and frames between Python and C++. A scene comes from of() or load() and keeps its own object
 * list, which falls behind when the volume gains objects; toRender() and save() catch up through
 * sync(), and renderFrame() does so once more on its copy, under the volume's lock. Loading and
 * rendering run inside runInterruptibly() and pass their result out through a captured variable;
 * one that is still empty afterwards is raised as a cancel.
 */
#include "python/PythonScene.h"

#include <filesystem>
#include <utility>

#include "python/ArrayImage.h"
#include "python/WaitProgress.h"
#include "scene/CameraSteps.h"
#include "scene/MachineFactory.h"
#include "scene/SceneFile.h"
#include "volume/DataLoader.h"
#include "volume/VoxelSpacing.h"

namespace Pramo::Python {

using Scenes::Scene;

// Importance-driven rendering is asked first, so it names the mode even when the two-level flag is
// set as well.
std::string modeName(const Scene& n_Scene) {
  if (n_Scene.Settings.ImportanceDrivenRendering) return "importance";
  return n_Scene.Settings.TwoLevelRendering ? "two-level" : "normal";
}

// Text that is no colour and sequences that do not fit fall through to the one error at the end,
// which quotes the value given.
Tools::Color colorOf(const py::handle& n_Color, const std::string& n_What) {
  if (py::isinstance<py::str>(n_Color)) {
    std::string text = n_Color.cast<std::string>();
    if (!text.empty() && text[0] == '#') text.erase(0, 1);
    // The digits are tested first because std::stoul would also accept a sign or a 0x prefix, as
    // in "0x1234".
    if (text.size() == 6 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
      const auto v = static_cast<uint32_t>(std::stoul(text, nullptr, 16));
      // Each cast keeps the lowest byte: "FF8000" gives 0xFF = 255, then 0xFF80 cut to 0x80 = 128,
      // then 0.
      return Tools::Color(static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v));
    }
  } else if (py::isinstance<py::sequence>(n_Color) && py::len(n_Color) == 3) {
    const auto channels = n_Color.cast<py::sequence>();
    std::array<uint8_t, 3> rgb{};
    bool fits = true;
    for (size_t c = 0; c < 3; ++c) {
      const py::handle channel = channels[c];
      // The range is tested before the narrowing, which would turn 256 into 0. Python's True
      // passes as 1, being an int; a float such as 1.0 does not.
      if (!py::isinstance<py::int_>(channel) || channel.cast<long long>() < 0 ||
          channel.cast<long long>() > 255) {
        fits = false;
        break;
      }
      rgb[c] = static_cast<uint8_t>(channel.cast<int>());
    }
    if (fits) return Tools::Color(rgb[0], rgb[1], rgb[2]);
  }
  raise(PyExc_ValueError, "The " + n_What + " " + py::repr(n_Color).cast<std::string>() +
                              " is not (r, g, b) with whole numbers 0..255 nor \"RRGGBB\".");
}

py::tuple colorTuple(Tools::Color n_Color) { return py::make_tuple(n_Color.R, n_Color.G, n_Color.B); }

// None becomes 0, the value for every core; a 0 given by the caller is refused.
int threadsOf(const py::object& n_Threads) {
  if (n_Threads.is_none()) return 0;
  const int threads = n_Threads.cast<int>();
  if (threads < 1 || threads > 1024) raise(PyExc_ValueError, "threads= is None (every core) or 1 to 1024.");
  return threads;
}

// The array looks straight into the frame buffer, which has to hold 3 · R · R bytes. The capsule
// owns a shared_ptr on the heap and deletes it once no array refers to the capsule any more.
py::array frameArray(std::shared_ptr<Interfaces::FrameBuffer> n_Frame, int32_t n_Resolution) {
  auto* owner = new std::shared_ptr<Interfaces::FrameBuffer>(std::move(n_Frame));
  const py::capsule keep(
      owner, [](void* n_Owner) { delete static_cast<std::shared_ptr<Interfaces::FrameBuffer>*>(n_Owner); });
  const py::ssize_t r = n_Resolution;
  // For R = 256 the strides are 768 bytes a row, 3 a pixel and 1 a channel. Without keep as its
  // base, pybind11 would copy the data.
  return py::array(py::dtype::of<uint8_t>(), {r, r, py::ssize_t{3}}, {3 * r, py::ssize_t{3}, py::ssize_t{1}},
                   (*owner)->data(), keep);
}

std::shared_ptr<PythonScene> PythonScene::of(std::shared_ptr<PythonVolume> n_Volume, int n_Resolution,
                                             Tools::Color n_LightColor, bool n_VoxelUnits) {
  // This range also lets the resolution fit the int16_t it is cast to below.
  if (n_Resolution < 1 || n_Resolution > 4096)
    raise(PyExc_ValueError,
          "The resolution " + std::to_string(n_Resolution) + " is not 1 to 4096 rays per side.");
  auto scene = std::make_shared<PythonScene>();
  const PythonVolume::View& view = n_Volume->view();
  // A copy, so that the choice of voxel units stays with this scene and leaves the volume's view
  // as it is.
  Scene::Source source = view.Source;
  source.VoxelUnits = n_VoxelUnits;
  const auto extent = Volume::renderDimensions(
      view.Dimensions, n_VoxelUnits ? Volume::UNITSPACING : Volume::relativeSpacing(view.Spacing));
  scene->scene = Scenes::sceneAfterLoading(source, extent, view.Objects, static_cast<int16_t>(n_Resolution),
                                           n_LightColor.ToArgb());
  // The first-look objects replace the scene's only when their number matches.
  if (view.FirstLookObjects.size() == scene->scene.Objects.size())
    scene->scene.Objects = view.FirstLookObjects;
  // Comes after the replacement above, which would otherwise overwrite the importances.
  for (size_t key = 0; key < scene->scene.Objects.size(); ++key)
    scene->scene.Objects[key].Importance = view.Importances.at(key);
  scene->scene.Settings.GradientEstimationMode = n_Volume->GradientMethod;
  // Moved last, since the lines above still reach the volume through n_Volume.
  scene->volume = std::move(n_Volume);
  return scene;
}

std::shared_ptr<PythonScene> PythonScene::load(const py::object& n_Path, const py::object& n_Progress) {
  const std::string path = ArrayImage::pathOf(n_Path);
  Scene stored = guarded(Failure::File, {path}, [&] { return Scenes::SceneFile::load(path); });
  // The scene's pipelines were built for its density scope, and so are the volume's histograms.
  Volume::DataLoader::DensityScope = stored.DensityScope;
  auto volume = std::make_shared<PythonVolume>();
  volume->GradientMethod = stored.Settings.GradientEstimationMode;
  std::optional<PythonVolume::View> view;
  // Every file the load may touch, so that raiseFailure() can tell a missing one from other file
  // errors.
  std::vector<std::string> files = {path, stored.VolumeSource.Volume};
  for (const Scene::Object& object : stored.Objects)
    if (!object.MaskFile.empty()) files.push_back(object.MaskFile);
  guarded(Failure::File, files, [&] {
    runInterruptibly(
        [&](const std::shared_ptr<WaitProgress>& n_Window) {
          std::lock_guard lock(volume->lock);
          const auto report = [&](const std::string& n_Line) { volume->report.push_back(n_Line); };
          // Returning here leaves view empty, which is raised as a cancel after the call.
          if (!volume->session.loadScene(stored, n_Window, report)) return;
          for (const Scene::Object& object : stored.Objects) volume->importances.push_back(object.Importance);
          view = volume->takeView();
        },
        n_Progress);
  });
  if (!view) raiseCancelled();
  volume->install(std::move(*view));
  auto scene = std::make_shared<PythonScene>();
  scene->volume = std::move(volume);
  // The load refers to stored until it has returned, so it is moved only now.
  scene->scene = std::move(stored);
  return scene;
}

// Matches objects by position: a scene with 3 objects and a volume with 5 gets those at keys 3 and
// 4. The first three keep the scene's own settings, and a repeated call adds nothing.
void PythonScene::appendNewObjects(Scene& n_Scene, const std::vector<Scene::Object>& n_Objects,
                                   const Scene::Source& n_Source,
                                   const std::vector<uint16_t>& n_Importances) {
  // Taken over before the early return, so the label map and its names are updated even when no
  // object is new.
  n_Scene.VolumeSource.Import.labelMap = n_Source.Import.labelMap;
  n_Scene.VolumeSource.Import.labelNames = n_Source.Import.labelNames;
  if (n_Objects.size() <= n_Scene.Objects.size()) return;
  // As a new object is loaded in the window, and as the command line adds --mask objects to a scene.
  const Scene fresh = Scenes::sceneAfterLoading(n_Source, n_Scene.Camera.VolumeDimension, n_Objects, 1,
                                                n_Scene.Light.LightColor);
  // Only the objects and the importance model of fresh are used, so the resolution of 1 it was
  // built with has no effect.
  for (size_t key = n_Scene.Objects.size(); key < fresh.Objects.size(); ++key) {
    n_Scene.Objects.push_back(fresh.Objects[key]);
    // An object without an entry in the list gets the importance 0.
    n_Scene.Objects.back().Importance = key < n_Importances.size() ? n_Importances[key] : 0;
  }
  // Fills a gap only; a model the scene already has is kept.
  if (!n_Scene.ImportanceModel && fresh.ImportanceModel) n_Scene.ImportanceModel = fresh.ImportanceModel;
}

// Compares with the volume's view; renderFrame() asks the session itself.
void PythonScene::sync() {
  const PythonVolume::View& view = volume->view();
  appendNewObjects(scene, view.Objects, view.Source, view.Importances);
}

// Syncs before copying, so the new objects stay in the scene, while the resolution given changes
// the copy alone.
Scene PythonScene::toRender(const std::optional<int>& n_Resolution) {
  sync();
  Scene copy = scene;
  if (n_Resolution) guarded(Failure::Value, [&] { Scenes::CameraSteps::resolution(copy, *n_Resolution); });
  return copy;
}

std::shared_ptr<Interfaces::FrameBuffer> PythonScene::renderFrame(const Scene& n_Scene, int n_Threads,
                                                                  const py::object& n_Progress) {
  // Objects appended below belong to this rendering only and do not reach the caller's scene.
  Scene toRender = n_Scene;
  std::shared_ptr<Interfaces::FrameBuffer> frame;
  guarded(Failure::Value, [&] {
    runInterruptibly(
        [&](const std::shared_ptr<WaitProgress>& n_Window) {
          // Held from the look at the object list to the end of the rendering, so no object can be
          // added in between by a thread that takes this lock.
          std::lock_guard lock(volume->lock);
          // Objects another thread added since Python last looked.
          appendNewObjects(toRender, volume->session.objects(), volume->session.sceneSource(),
                           volume->importances);
          // The progress window's texts, as every face opens it.
          n_Window->resetGUIItems("Rendering Process Control", toRender.Settings.ImportanceDrivenRendering
                                                                   ? "The footprint is being generated now"
                                                                   : "The data is being rendered now");
          frame = Scenes::renderScene(
              toRender, volume->session.dataset(), nullptr, n_Window,
              [n_Window] { return n_Window->cancelled(); }, n_Threads);
        },
        n_Progress);
  });
  // Nothing was thrown, yet there is no picture: the rendering was cancelled.
  if (!frame) raiseCancelled();
  return frame;
}

// Both refusals come before the file is written, so a scene that cannot be stored leaves an
// existing file at that path untouched.
void PythonScene::save(const py::object& n_Path) {
  const std::string path = ArrayImage::pathOf(n_Path);
  sync();
  const PythonVolume::View& view = volume->view();
  if (view.Staged.count(scene.VolumeSource.Volume) != 0) {
    raise(
        PyExc_ValueError,
        "The volume was made from an array and has no file, but a scene file names its volume's file: write "
        "the volume into a file (a NIfTI file, for example) and load it with Volume.from_file().");
  }
  // One object made from an array is enough to refuse the whole scene; the message names the first
  // one found.
  for (const Scene::Object& object : scene.Objects)
    if (view.Staged.count(object.MaskFile) != 0)
      raise(PyExc_ValueError,
            "The object \"" + object.Name +
                "\" was made from an array and has no mask file, but a scene file names every "
                "object's file: add it from a .mask file or a label-map file.");
  guarded(Failure::File, [&] { Scenes::SceneFile::save(scene, path); });
}

// Does not sync, so objects added to the volume since the last sync are not counted.
std::string PythonScene::repr() const {
  const auto& d = volume->view().Dimensions;
  return "<pramo.Scene " + modeName(scene) + " of " + std::to_string(d[0]) + " x " + std::to_string(d[1]) +
         " x " + std::to_string(d[2]) + " voxels, " + std::to_string(scene.Objects.size()) + " objects, " +
         std::to_string(scene.resolution()) + " rays per side>";
}

}  // namespace Pramo::Python
