#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "import/Importer.h"
#include "scene/Scene.h"
#include "scene/Session.h"

namespace Pramo::Python {

namespace py = pybind11;

/// A loaded volume as Python holds it: the session (the data set and where each of its objects came
/// from) and a view of it for Python's thread.
///
/// The session is read and changed only by work that holds `lock` (one rendering, one mask read at a
/// time on the data set); that work runs without the GIL. What Python reads between those runs is
/// `view`, a copy taken under the lock and handed over under the GIL.
class PythonVolume {
 public:
  /// What Python sees of the session.
  struct View {
    /// Grows with every change, so that a later view never gives way to an earlier one.
    uint64_t Version = 0;
    Scenes::Scene::Source Source;
    std::vector<Scenes::Scene::Object> Objects;
    /// The importance given with each object (key order), which new scenes take.
    std::vector<uint16_t> Importances;
    Volume::DataStructures::Dimensions Dimensions{0, 0, 0};
    /// The voxel spacing the volume renders in (the source's, else the header's; 1 x 1 x 1 for a
    /// .dat file).
    std::array<double, 3> Spacing{1.0, 1.0, 1.0};
    /// The objects of a scene made right after loading, with the first look the window and pramo-cli
    /// give them (an imported scan's preset, label objects in their colours over a veil).
    std::vector<Scenes::Scene::Object> FirstLookObjects;
    /// Files the session made itself (a volume or masks from arrays), which no scene file can name.
    std::set<std::string> Staged;
    /// What the imports read and did, a line each.
    std::vector<std::string> Report;
  };

  /// 0 central differences, 1 4D linear regression: how the gradients were computed at load.
  uint8_t GradientMethod = 1;
  /// Whether the volume came from an array.
  bool FromArray = false;

  std::mutex lock;
  Scenes::Session session;
  /// The importance given with each object (key order), under `lock`.
  std::vector<uint16_t> importances;
  /// What the imports read and did, a line each, under `lock`.
  std::vector<std::string> report;

  const View& view() const { return m_View; }
  /// A new view of the session; call with `lock` held.
  View takeView() const;
  /// Installs a view taken under the lock; call with the GIL held.
  void install(View n_View);

  /// The keywords of from_file() and from_array().
  struct LoadOptions {
    py::object Window = py::none();
    bool AsIs = false;
    py::object Series = py::none();
    bool AllowGaps = false;
    py::object LabelMap = py::none();
    py::object LabelNames = py::none();
    py::object Pick = py::none();
    std::string GradientMethod = "4d";
    py::object Progress = py::none();
  };

  //! @{ \name Python's operations (with the GIL held)
  static std::shared_ptr<PythonVolume> fromFile(const py::object& n_Path, const LoadOptions& n_Options);
  static std::shared_ptr<PythonVolume> fromArray(const py::handle& n_Array, const py::handle& n_Spacing,
                                                 const LoadOptions& n_Options);
  py::array toArray();
  py::array objectIds();
  py::array mask(int n_Key);
  py::array histogram(const py::object& n_Self, int n_Key);
  int addObject(const py::handle& n_Mask, const std::optional<std::string>& n_Name, int n_Importance,
                const py::object& n_Progress);
  std::vector<int> addLabelMap(const py::handle& n_Map, const py::object& n_Names, const py::object& n_Pick,
                               const py::object& n_Progress);
  std::string repr() const;
  //! @}

 private:
  View m_View;
};

/// The density rule of the keywords window= and as_is=; throws ValueError (Python).
Import::DensityRule densityRuleOf(const py::object& n_Window, bool n_AsIs);
/// "cd" → 0, "4d" → 1; throws ValueError (Python).
uint8_t gradientMethodOf(const std::string& n_Name);
const char* gradientMethodName(uint8_t n_Method);

void bindVolume(py::module_& n_Module);

}  // namespace Pramo::Python
