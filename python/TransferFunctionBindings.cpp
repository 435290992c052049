// pramo.TransferFunction and the presets: transfer functions as values (Scenes::TransferFunctionState).

#include <pybind11/numpy.h>
#include <pybind11/operators.h>
#include <pybind11/stl.h>

#include "import/TransferFunctionPresets.h"
#include "python/ArrayImage.h"
#include "python/Errors.h"
#include "python/PythonScene.h"
#include "scene/SceneSetup.h"
#include "settings/XMLParser.h"
#include "volume/DataLoader.h"
#include "volume/Transferfunction.h"

namespace Pramo::Python {

namespace {

using Scenes::TransferFunctionState;

// The range test is written as a negation so that NaN, for which both comparisons are false, is
// rejected together with values outside the range. It runs on the double as given, before the
// narrowing to float.
float positionOf(const py::handle& n_Value, const char* n_What) {
  const double position = n_Value.cast<double>();
  if (!(position >= 0.0 && position <= 1.0))
    raise(PyExc_ValueError, std::string("The ") + n_What + " position " +
                                py::repr(n_Value).cast<std::string>() +
                                " is not within 0..1 (density / (density scope - 1)).");
  return static_cast<float>(position);
}

// Starts from the general function so that whatever the caller leaves out keeps its value there.
// None for the opacity keeps the ramp, while an empty sequence clears it and puts nothing in its
// place.
TransferFunctionState pointsFunction(const py::object& n_Opacity, const py::object& n_Colors,
                                     const py::handle& n_Back, double n_Interpolation) {
  TransferFunctionState state = TransferFunctionState::general(Volume::DataLoader::DensityScope);
  if (!n_Opacity.is_none()) {
    state.OpacitySamples.clear();
    for (const py::handle point : n_Opacity) {
      const auto pair = point.cast<py::sequence>();
      if (py::len(pair) != 2) raise(PyExc_ValueError, "An opacity point is (position, opacity).");
      const float position = positionOf(pair[0], "opacity point's");
      // Duplicates are found on the float key, not on the Python number: 0.5 and 0.5 + 1e-12
      // narrow to the same float, so the second one is refused although the two numbers differ.
      if (!state.OpacitySamples.emplace(position, pair[1].cast<float>()).second)
        raise(PyExc_ValueError,
              "Two opacity points lie at the position " + py::repr(pair[0]).cast<std::string>() + ".");
    }
  }
  if (!n_Colors.is_none()) {
    for (const py::handle point : n_Colors) {
      const auto pair = point.cast<py::sequence>();
      if (py::len(pair) != 2) raise(PyExc_ValueError, "A colour point is (position, (r, g, b)).");
      const float position = positionOf(pair[0], "colour point's");
      // The colour is stored as one packed ARGB integer; color_points unpacks it again with
      // FromArgb.
      if (!state.ColorSamples.emplace(position, colorOf(pair[1], "colour point").ToArgb()).second)
        raise(PyExc_ValueError,
              "Two colour points lie at the position " + py::repr(pair[0]).cast<std::string>() + ".");
    }
  }
  state.BackColor = colorOf(n_Back, "back colour");
  state.InterpolationFactor = static_cast<float>(n_Interpolation);
  // Whatever general() put into these two belongs to its own curve and not to the points set
  // above, so both are emptied before the state is checked and returned.
  state.Opacities.clear();
  state.Colors = {};
  // Positions were tested one by one, but the opacity values and the interpolation factor have
  // passed no range test so far. This check of the finished state is the one place here that can
  // refuse them, so it has to come after the last assignment.
  guarded(Failure::Value, [&] { Scenes::checkTransferFunction("transfer function", state); });
  return state;
}

}  // namespace

// Registers the class before preset(), so that pybind11 already knows the Python type when it
// writes that function's signature. The properties have no setters, and the tables of opacities()
// and colors() are built anew by create() on every call.
void bindTransferFunction(py::module_& n_Module) {
  py::class_<TransferFunctionState> tf(n_Module, "TransferFunction", R"doc(
A transfer function: opacity and colour for every density, from a few points. Positions are
density / (density scope - 1), 0..1 (4095 densities: position 0.5 is density 2047.5, which rounds to
2048); opacities 0..1; colours (r, g, b) with 0..255. A value: a pipeline takes a copy.)doc");
  // The defaults are ordinary Python values and take the same way through pointsFunction as given
  // ones; the back colour tuple is parsed by colorOf too.
  tf.def(py::init(&pointsFunction), py::arg("opacity") = py::none(), py::arg("colors") = py::none(),
         py::arg("back_color") = py::make_tuple(0, 0, 255), py::arg("interpolation") = 0.5, R"doc(
A function of points: opacity, a list of (position, opacity) (default [(0, 0), (1, 1)], the ramp of
the general function), between which the opacity is linear; colors, a list of (position, (r, g, b)),
faded from and to back_color at the ends (none: back_color everywhere); interpolation 0..1 shapes
the colour transitions (0.5 linear).)doc")
      .def_static(
          "load",
          [](const py::object& n_Path) {
            // The path becomes a C++ string before guarded starts, so an error of pathOf itself is
            // not handled as a failure to read the file.
            const std::string path = ArrayImage::pathOf(n_Path);
            return guarded(Failure::File, {path}, [&] { return TransferFunctionState::fromFile(path); });
          },
          py::arg("path"),
          "Reads a transfer-function file (.xml) as the window loads one; a scene names it by reference.")
      .def_static(
          "general", [] { return TransferFunctionState::general(Volume::DataLoader::DensityScope); },
          "The general function every new object gets: the opacity ramp 0..1, in the back colour (blue).")
      .def(
          "save",
          [](const TransferFunctionState& n_Function, const py::object& n_Path) {
            const std::string path = ArrayImage::pathOf(n_Path);
            // create() turns the points into the function object that the writer takes. It runs
            // inside the guarded call, so an exception while building the function is treated as a
            // file failure as well.
            guarded(Failure::File,
                    [&] { Tools::XMLParser(path).save_Transferfunction(*n_Function.create()); });
          },
          py::arg("path"), "Writes the function's points as a transfer-function file (.xml).")
      .def_property_readonly(
          "opacity_points",
          [](const TransferFunctionState& n_Function) {
            // The float keys and values widen to double, so a position given as 0.1 reads back as
            // about 0.1000000015. The list is a new one; changing it in Python does not change the
            // function.
            std::vector<std::pair<double, double>> points;
            for (const auto& [key, value] : n_Function.OpacitySamples) points.emplace_back(key, value);
            return points;
          },
          "The opacity points (position, opacity), by position.")
      .def_property_readonly(
          "color_points",
          [](const TransferFunctionState& n_Function) {
            py::list points;
            for (const auto& [key, value] : n_Function.ColorSamples)
              points.append(
                  py::make_tuple(static_cast<double>(key), colorTuple(Tools::Color::FromArgb(value))));
            return points;
          },
          "The colour points (position, (r, g, b)), by position.")
      .def_property_readonly(
          "back_color",
          [](const TransferFunctionState& n_Function) { return colorTuple(n_Function.BackColor); },
          "The colour at both ends of the density range, (r, g, b).")
      .def_property_readonly(
          "interpolation",
          [](const TransferFunctionState& n_Function) { return n_Function.InterpolationFactor; },
          "The shape of the colour transitions, 0..1 (0.5 linear).")
      .def_property_readonly(
          "length", [](const TransferFunctionState& n_Function) { return n_Function.FunctionLength; },
          "The number of densities it covers (the density scope, 4096).")
      .def_property_readonly(
          "file",
          [](const TransferFunctionState& n_Function) -> py::object {
            // Both branches are wrapped in py::object because the conditional operator needs one
            // common type, and str and none do not convert to each other.
            return n_Function.File ? py::object(py::str(*n_Function.File)) : py::object(py::none());
          },
          "The file it was read from (a scene file names it so), or None.")
      .def(
          "opacities",
          [](const TransferFunctionState& n_Function) {
            // The table belongs to the created function, so the function is held in a local until
            // the array exists. An array_t built from a pointer without a base object copies the
            // data, so the result outlives the function.
            const auto function = n_Function.create();
            const auto& table = function->OpacityFrequency();
            return py::array_t<float>(static_cast<py::ssize_t>(table.size()), table.data());
          },
          "The opacity of every density, a new float32 array of `length` values 0..1.")
      .def(
          "colors",
          [](const TransferFunctionState& n_Function) {
            const auto function = n_Function.create();
            const auto& table = function->ColorFrequency();
            // The length of the first channel stands for all three; the loop below relies on the
            // other two being no shorter.
            const auto n = static_cast<py::ssize_t>(table[0].size());
            py::array_t<float> colors({n, py::ssize_t{3}});
            // The unchecked accessor tests the number of dimensions once and then skips the bounds
            // test for each element, so the loop limits must match the shape given above.
            auto out = colors.mutable_unchecked<2>();
            for (py::ssize_t d = 0; d < n; ++d)
              for (py::ssize_t c = 0; c < 3; ++c)
                out(d, c) = table[static_cast<size_t>(c)][static_cast<size_t>(d)];
            return colors;
          },
          "The colour of every density, a new float32 array (length, 3) of red, green, blue 0..1.")
      .def(py::self == py::self)
      .def("__repr__", [](const TransferFunctionState& n_Function) {
        // The general function with two opacity points and no colour points reads
        // "<pramo.TransferFunction of 2 opacity and 0 colour points>"; a function read from a file
        // names its path before the closing bracket.
        std::string text = "<pramo.TransferFunction of " + std::to_string(n_Function.OpacitySamples.size()) +
                           " opacity and " + std::to_string(n_Function.ColorSamples.size()) +
                           " colour points";
        if (n_Function.File) text += " from \"" + *n_Function.File + "\"";
        return text + ">";
      });

  n_Module.def(
      "preset",
      [](const std::string& n_Id) {
        // The loop goes on after a match because it also collects the IDs for the error message.
        std::string known;
        bool listed = false;
        for (const auto& preset : Import::transferFunctionPresets()) {
          known += std::string(known.empty() ? "" : ", ") + preset.id;
          listed = listed || n_Id == preset.id;
        }
        if (!listed)
          raise(PyExc_ValueError,
                "Unknown transfer-function preset \"" + n_Id + "\"; the presets are " + known + ".");
        // Looked up only once the ID is known to be listed, so a misspelt ID gives a ValueError
        // and a listed preset without a file gives a FileNotFoundError with the folders searched.
        const auto file = Import::presetFile(n_Id);
        if (!file) {
          std::string folders;
          for (const std::string& folder : Import::presetFolders()) folders += "\n  " + folder;
          raise(PyExc_FileNotFoundError,
                "The preset " + n_Id + " is not installed; it was looked for in:" + folders);
        }
        return guarded(Failure::File, {*file}, [&] { return TransferFunctionState::fromFile(*file); });
      },
      py::arg("id"), R"doc(
A transfer-function preset that comes with Pramo (pramo-cli's tf=preset:ID): "ct-bone",
"ct-soft-tissue", "ct-lung" (densities of Hounsfield units + 1024, window="ct"), "mr-t1-brain",
"mr-t1-skin" (a T1 scan mapped by its range), "greyscale".)doc");
  n_Module.def(
      "presets",
      [] {
        // Comes from the same table that preset() checks its argument against, so each ID given
        // here is a known one. Its file may still be absent, in which case preset() raises.
        py::list presets;
        for (const auto& preset : Import::transferFunctionPresets())
          presets.append(py::make_tuple(preset.id, preset.title, preset.purpose));
        return presets;
      },
      "The presets as (id, title, what they show).");
}

}  // namespace Pramo::Python
