#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "math/Color.h"
#include "ports/Ports.h"
#include "python/Errors.h"
#include "python/PythonVolume.h"
#include "scene/Scene.h"
#include "scene/SceneSetup.h"

namespace Pramo::Python {

namespace py = pybind11;

/// A scene as Python holds it: the scene value and the volume it is rendered on. Python changes it
/// through `change`, which keeps the scene only when the scene layer's checks accept it.
class PythonScene {
 public:
  std::shared_ptr<PythonVolume> volume;
  Scenes::Scene scene;

  /// The scene of a volume as the command line builds it before its options: the window's state
  /// right after loading (every object with the default pipeline and the importance given with it,
  /// the standard view along +Z with n_Resolution rays per side, the ready light of n_LightColor),
  /// with the volume's gradient method; in the volume's proportions, or with n_VoxelUnits one voxel
  /// per unit (as pramo-cli render --voxel-units).
  static std::shared_ptr<PythonScene> of(std::shared_ptr<PythonVolume> n_Volume, int n_Resolution,
                                         Tools::Color n_LightColor, bool n_VoxelUnits = false);
  /// Reads a scene file and loads its volume and objects.
  static std::shared_ptr<PythonScene> load(const py::object& n_Path, const py::object& n_Progress);

  /// Takes the objects the volume gained since the scene was made, each with the pipeline a new
  /// object gets (and the default importance model with the first mask object).
  static void appendNewObjects(Scenes::Scene& n_Scene, const std::vector<Scenes::Scene::Object>& n_Objects,
                               const Scenes::Scene::Source& n_Source,
                               const std::vector<uint16_t>& n_Importances);
  void sync();

  /// Applies n_Change to a copy of the scene and keeps the copy when checkScene accepts it; raises
  /// ValueError with the check's message (the scene unchanged) otherwise.
  template <typename F>
  void change(F&& n_Change);

  /// The scene to render: synchronised, with n_Resolution rays per side where given.
  Scenes::Scene toRender(const std::optional<int>& n_Resolution);
  /// Renders n_Scene on the volume on a thread of its own (see runInterruptibly). The frame.
  std::shared_ptr<Interfaces::FrameBuffer> renderFrame(const Scenes::Scene& n_Scene, int n_Threads,
                                                       const py::object& n_Progress);
  void save(const py::object& n_Path);
  std::string repr() const;
};

/// "normal", "two-level", "importance".
std::string modeName(const Scenes::Scene& n_Scene);

/// A colour from (r, g, b) with 0..255 each, or "RRGGBB" (also "#RRGGBB"); ValueError otherwise.
Tools::Color colorOf(const py::handle& n_Color, const std::string& n_What);
py::tuple colorTuple(Tools::Color n_Color);

/// Threads from None (all cores) or 1..1024.
int threadsOf(const py::object& n_Threads);

/// The frame buffer as a (R, R, 3) uint8 array over its own bytes (no copy).
py::array frameArray(std::shared_ptr<Interfaces::FrameBuffer> n_Frame, int32_t n_Resolution);

void bindScene(py::module_& n_Module);
void bindTransferFunction(py::module_& n_Module);
void bindAnimation(py::module_& n_Module);

template <typename F>
void PythonScene::change(F&& n_Change) {
  Scenes::Scene copy = scene;
  guarded(Failure::Value, [&] {
    n_Change(copy);
    Scenes::checkScene(copy);
  });
  scene = std::move(copy);
}

}  // namespace Pramo::Python
