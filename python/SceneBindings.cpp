// pramo.Scene with its objects, pipelines, camera and light.

#include <pybind11/operators.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>

#include "display/DrawModelGLSW.h"
#include "display/PictureWriter.h"
#include "math/Error.h"
#include "math/Numbers.h"
#include "python/ArrayImage.h"
#include "python/PythonAnimation.h"
#include "python/PythonScene.h"
#include "scene/CameraSteps.h"
#include "scene/PipelineItems.h"
#include "scene/SceneFile.h"
#include "volume/DataLoader.h"

namespace Pramo::Python {

namespace {

using Scenes::CameraSteps;
using Scenes::PipelineItems;
using Scenes::Scene;
using Scenes::TransferFunctionState;
using Tools::OpenGLTools::DrawModelGLSW;
using Tools::OpenGLTools::PictureWriter;

/// A keyword of the command line's name: "contour-ktf" is contour_ktf.
std::string keywordOf(const char* n_Name) {
  // A Python keyword cannot hold a hyphen, so each one becomes an underscore. definePipeline
  // registers its properties under this spelling, and newPipeline finds its keyword arguments by
  // looking for the same properties, so both depend on this one conversion.
  std::string keyword = n_Name;
  std::replace(keyword.begin(), keyword.end(), '-', '_');
  return keyword;
}

// Accepts a number or a name and gives the number. Python's bool is a subclass of int, so without
// the extra test True would pass as code 1. A number out of range, an unknown name and any other
// type all fall through to the one error at the end.
int8_t codeOf(const py::handle& n_Code) {
  if (py::isinstance<py::int_>(n_Code) && !py::isinstance<py::bool_>(n_Code)) {
    const int code = n_Code.cast<int>();
    if (code >= 0 && code <= 6) return static_cast<int8_t>(code);
  } else if (py::isinstance<py::str>(n_Code)) {
    const std::string name = n_Code.cast<std::string>();
    const auto& names = PipelineItems::MODENAMES;
    const auto it = std::find(names.begin(), names.end(), name);
    // The position in MODENAMES is the code, so the order of that table must match the numbering:
    // the third name gives 2. The reverse lookups in this file, MODENAMES.at(code), rest on the
    // same order.
    if (it != names.end()) return static_cast<int8_t>(it - names.begin());
  }
  // The list of names is built from the table, so the message follows it when a mode is added. The
  // separator is left out while the string is still empty, which keeps a comma from leading the
  // list.
  std::string known;
  for (const char* name : PipelineItems::MODENAMES) known += std::string(known.empty() ? "" : ", ") + name;
  raise(PyExc_ValueError, "The render mode " + py::repr(n_Code).cast<std::string>() +
                              " is not 0 to 6 nor one of " + known + ".");
}

// Compares the whole string before taking its first character, so "xy" or an empty string is
// refused rather than cut to one letter. Callers can rely on getting one of exactly three
// characters.
char axisOf(const std::string& n_Axis) {
  if (n_Axis == "x" || n_Axis == "y" || n_Axis == "z") return n_Axis[0];
  raise(PyExc_ValueError, "The axis \"" + n_Axis + "\" is not \"x\", \"y\" or \"z\".");
}

/// A render-mode code's pipeline takes a transfer function; a new one gets the general function.
void setCode(Scene::Object& n_Object, int8_t n_Code) {
  // Code and transfer function have to change together, so both the code property and newPipeline
  // go through here. A caller that wrote RenderMode directly could leave a function on a code that
  // takes none, or a classifying code without one.
  n_Object.RenderMode = n_Code;
  // Both the object's own function and its link to another object's are dropped. The loss is
  // lasting: going from code 0 to 1 and back to 0 ends with the general function, not with the one
  // the object had before.
  if (!Scenes::usesTransferFunction(n_Code)) {
    n_Object.TransferFunction.reset();
    n_Object.SharesTransferFunctionOf.reset();
  } else if (!n_Object.TransferFunction && !n_Object.SharesTransferFunctionOf) {
    // Reached only when the object neither owns nor shares a function. Changing between two
    // classifying codes, such as 0 to 2, therefore keeps the function or the link it already has.
    n_Object.TransferFunction = TransferFunctionState::general(Volume::DataLoader::DensityScope);
  }
}

/// A pipeline: the render-mode code, its arguments and transfer function, either of an object of a
/// scene (bound: reading and writing go to the scene) or on its own.
class Pipeline {
 public:
  // Without a scene the pipeline works on m_Own; m_Scene being null is what selects that branch in
  // resolved(), object() and change().
  Pipeline() = default;
  // A bound pipeline stores the scene and a position, not a copy of the object, so each read sees
  // the scene's present values. The shared pointer keeps the scene alive for as long as Python
  // holds the pipeline, even if the scene variable itself is gone.
  Pipeline(std::shared_ptr<PythonScene> n_Scene, size_t n_Index)
      : m_Scene(std::move(n_Scene)), m_Index(n_Index) {}

  /// The object's pipeline fields, with a shared transfer function resolved to its own copy.
  Scene::Object resolved() const {
    // Works on a copy, so resolving the link changes nothing in the scene. An unbound pipeline is
    // returned as it is, since a link is an index into a scene's objects and has no meaning
    // without one.
    Scene::Object object = m_Scene ? m_Scene->scene.Objects.at(m_Index) : m_Own;
    if (m_Scene && object.SharesTransferFunctionOf) {
      size_t owner = *object.SharesTransferFunctionOf;
      // Links may form a chain, so the walk goes on to the object that shares no further. If
      // object 3 shares from 2 and 2 from 0, the function comes from 0. The walk ends only because
      // the links hold no cycle, which whoever sets them must keep true.
      while (m_Scene->scene.Objects.at(owner).SharesTransferFunctionOf)
        owner = *m_Scene->scene.Objects.at(owner).SharesTransferFunctionOf;
      object.TransferFunction = m_Scene->scene.Objects.at(owner).TransferFunction;
      // The copy now carries the function itself. Keeping the index would be wrong as soon as the
      // copy is put into another scene, where the same number names a different object.
      object.SharesTransferFunctionOf.reset();
    }
    return object;
  }
  // Gives a reference without following a shared transfer function, which is enough for the code
  // and the arguments, as those belong to each object. Use resolved() where the function matters,
  // and do not keep the reference across a change to the scene's objects.
  const Scene::Object& object() const { return m_Scene ? m_Scene->scene.Objects.at(m_Index) : m_Own; }

  // The one way this class modifies pipeline fields. The callback gets the object to edit, either
  // inside the scene's own change() or as a trial copy of m_Own, so setters need not know which
  // kind of pipeline they serve.
  template <typename F>
  void change(F&& n_Change) {
    if (m_Scene) {
      m_Scene->change([&](Scene& n_Scene) { n_Change(n_Scene.Objects.at(m_Index)); });
      return;
    }
    // The edit and the check run on a copy that replaces m_Own only when both succeed. If either
    // throws, the pipeline keeps its former values.
    Scene::Object copy = m_Own;
    guarded(Failure::Value, [&] {
      n_Change(copy);
      // Runs after the edit, so it judges the finished combination of code, arguments and function
      // and not a half-made one.
      Scenes::checkPipeline("pipeline", copy);
    });
    m_Own = std::move(copy);
  }

  /// Takes another pipeline's code, arguments and transfer function (its own copy of it).
  void assign(const Pipeline& n_Other) {
    // The source is resolved into a copy before the target is touched. That makes it harmless to
    // assign a pipeline of the same scene, or even the object's own pipeline to itself.
    const Scene::Object source = n_Other.resolved();
    change([&](Scene::Object& n_Object) {
      // Only the pipeline fields are taken over; the target keeps its name, importance, kind and
      // label.
      n_Object.RenderMode = source.RenderMode;
      n_Object.Parameters = source.Parameters;
      n_Object.TransferFunction = source.TransferFunction;
      // Without this reset an object that used to share would still be read through its old link,
      // and resolved() would put the other object's function over the one just assigned.
      n_Object.SharesTransferFunctionOf.reset();
    });
  }

  std::string repr() const {
    // Uses the resolved copy, so an object that borrows its transfer function is still shown as
    // having one.
    const Scene::Object object = resolved();
    std::string text =
        std::string("<pramo.Pipeline ") + PipelineItems::MODENAMES.at(static_cast<size_t>(object.RenderMode));
    if (object.TransferFunction)
      text += object.TransferFunction->File
                  ? " with the transfer function \"" + *object.TransferFunction->File + "\""
                  : std::string(" with its transfer function");
    return text + ">";
  }

 private:
  std::shared_ptr<PythonScene> m_Scene;
  size_t m_Index = 0;
  Scene::Object m_Own;
};

// Builds the pipeline in two stages: code and transfer function in one change(), then the
// remaining keywords through the Python properties. That way the keywords get the same conversions
// and checks as later assignments such as p.ambient = 0.9.
Pipeline newPipeline(const py::handle& n_Code, const py::object& n_Function, const py::kwargs& n_Items) {
  Pipeline pipeline;
  pipeline.change([&](Scene::Object& n_Object) {
    // The defaults go in first because change() checks the whole object once the callback has run,
    // so every argument needs its value by then.
    n_Object.Parameters = Scenes::RenderSetup::PipelineParameters::fromDefaults();
    setCode(n_Object, codeOf(n_Code));
    // With None the object keeps what setCode gave it: the general function for a classifying
    // code, nothing for the others. A function passed with a code that takes none is refused
    // rather than dropped silently.
    if (!n_Function.is_none()) {
      if (!Scenes::usesTransferFunction(n_Object.RenderMode))
        raise(PyExc_ValueError,
              "The render mode " +
                  std::string(PipelineItems::MODENAMES.at(static_cast<size_t>(n_Object.RenderMode))) +
                  " classifies by no transfer function.");
      n_Object.TransferFunction = n_Function.cast<TransferFunctionState>();
    }
  });
  // py::cast copies an lvalue, so the Python object holds a pipeline of its own. The setters below
  // change that copy and not the local variable, which is why the result is read back from self at
  // the end.
  const py::object self = py::cast(pipeline);
  // Keywords are applied one at a time, each with its own check. The first one that fails ends the
  // construction, and the caller gets no half-set pipeline.
  for (const auto& [key, value] : n_Items) {
    const std::string name = key.cast<std::string>();
    // code and tf exist as properties, so the attribute test alone would let them through; they
    // belong to the named parameters and are refused here. A misspelt keyword gets the same
    // TypeError that Python itself gives for an unknown argument.
    if (!py::hasattr(self, name.c_str()) || name == "code" || name == "tf")
      raise(PyExc_TypeError, "Pipeline() got an unexpected keyword argument '" + name + "'");
    self.attr(name.c_str()) = value;
  }
  return self.cast<Pipeline>();
}

/// One object of a scene: key, name, importance and pipeline.
struct SceneObject {
  // Holds the scene and a position instead of the object's data. Every getter therefore reads the
  // present state, and two handles on the same index see each other's changes.
  std::shared_ptr<PythonScene> scene;
  size_t index = 0;
  // The checked at() turns a stale index into std::out_of_range, which pybind11 hands to Python as
  // an IndexError.
  const Scene::Object& object() const { return scene->scene.Objects.at(index); }
};

/// The objects of a scene, in key order.
struct SceneObjects {
  std::shared_ptr<PythonScene> scene;
  size_t size() const {
    // Runs before the count is read. Length, indexing, slicing and iteration all go through
    // size(), so they work on the object list as sync() leaves it.
    scene->sync();
    return scene->scene.Objects.size();
  }
  // Follows Python's rule for negative indices. With 3 objects, -1 becomes 2 and gives the last
  // one, while -4 becomes -1 and 3 stays 3, and both raise IndexError naming the index the caller
  // wrote.
  SceneObject at(py::ssize_t n_Index) const {
    // The count is made signed before it meets the index. In unsigned arithmetic a negative index
    // would turn into a huge number and the test for values below zero could not work.
    const auto count = static_cast<py::ssize_t>(size());
    const py::ssize_t index = n_Index < 0 ? n_Index + count : n_Index;
    if (index < 0 || index >= count)
      throw py::index_error("The scene has no object " + std::to_string(n_Index) + ".");
    return {scene, static_cast<size_t>(index)};
  }
};

// A handle on the scene without camera data of its own. Copies of it lead to the same scene, which
// is what lets the step methods return one by value and still be chained.
struct Camera {
  std::shared_ptr<PythonScene> scene;
};
struct Light {
  std::shared_ptr<PythonScene> scene;
};

py::tuple vectorTuple(const Tools::Vector3& n_Vector) {
  return py::make_tuple(n_Vector.X(), n_Vector.Y(), n_Vector.Z());
}

// Translates the Python names to the stored numbers, 0 for "nn" and 1 for "tl"; interpolationName
// is the way back and must be changed along with it.
uint8_t interpolationOf(const std::string& n_Name) {
  if (n_Name == "nn") return 0;
  if (n_Name == "tl") return 1;
  raise(
      PyExc_ValueError,
      "The interpolation must be \"nn\" (nearest neighbour) or \"tl\" (trilinear), not \"" + n_Name + "\".");
}
const char* interpolationName(uint8_t n_Mode) { return n_Mode == 0 ? "nn" : "tl"; }

// Serves both the mode property and the constructor of Scene, so both refuse the same
// combinations. Name and object count are tested before change(), and a refused mode leaves the
// two flags as they were.
void setMode(PythonScene& n_Scene, const std::string& n_Mode) {
  if (n_Mode != "normal" && n_Mode != "two-level" && n_Mode != "importance")
    raise(PyExc_ValueError,
          "The mode must be \"normal\", \"two-level\" or \"importance\", not \"" + n_Mode + "\".");
  n_Scene.sync();
  // Key 0 is the general object, so at least two objects means at least one besides it. The count
  // is taken after sync() so that it is not judged on an outdated list.
  if (n_Mode == "importance" && n_Scene.scene.Objects.size() < 2)
    raise(PyExc_ValueError,
          "The importance mode needs at least one mask object: it weighs mask objects against each other.");
  n_Scene.change([&](Scene& n_Value) {
    // Importance without two-level cannot be chosen in the window: importance means both flags.
    n_Value.Settings.TwoLevelRendering = n_Mode != "normal";
    // The three names map to the two flags (two-level, importance) as normal = (off, off),
    // two-level = (on, off) and importance = (on, on). Both are written on every call, so no flag
    // survives from the mode before.
    n_Value.Settings.ImportanceDrivenRendering = n_Mode == "importance";
  });
}

/// The importance model's field, made with its start values where the scene has none yet.
void setImportanceModel(PythonScene& n_Scene, double Scene::ImportanceSettings::*n_Field, double n_Value) {
  // The field comes as a pointer to member, so the slope and the scale share this one path.
  // Setting either on a scene without a model also creates the model, and from then on the other
  // property gives its start value instead of None.
  n_Scene.sync();
  n_Scene.change([&](Scene& n_Changed) {
    if (!n_Changed.ImportanceModel) n_Changed.ImportanceModel = Scene::ImportanceSettings{};
    (*n_Changed.ImportanceModel).*n_Field = n_Value;
  });
}

// Binds one machine setting as a read and write property. The member pointer's type fixes T, so
// pybind11 converts the Python value to exactly that type before the setter runs.
template <typename T>
void defineSetting(py::class_<PythonScene, std::shared_ptr<PythonScene>>& n_Class, const char* n_Name,
                   T Scenes::RenderSetup::MachineSettings::*n_Member, const char* n_Doc) {
  // The lambdas capture the member pointer by value because they outlive this call: Python runs
  // them whenever the property is used.
  n_Class.def_property(
      n_Name, [n_Member](const PythonScene& s) { return s.scene.Settings.*n_Member; },
      [n_Member](PythonScene& s, T n_Value) {
        // Writes through PythonScene::change() and not directly into scene.Settings, like the
        // other setters of the class. A new setting should keep to this path.
        s.change([&](Scene& n_Scene) { n_Scene.Settings.*n_Member = n_Value; });
      },
      n_Doc);
}

// Kept apart from defineSetting because the stored value is a small number while Python reads and
// writes a name.
void defineInterpolation(py::class_<PythonScene, std::shared_ptr<PythonScene>>& n_Class, const char* n_Name,
                         uint8_t Scenes::RenderSetup::MachineSettings::*n_Member, const char* n_Doc) {
  n_Class.def_property(
      n_Name, [n_Member](const PythonScene& s) { return interpolationName(s.scene.Settings.*n_Member); },
      [n_Member](PythonScene& s, const std::string& n_Value) {
        // Translated before change() starts, so an unknown name raises its ValueError while the
        // scene is still untouched.
        const uint8_t mode = interpolationOf(n_Value);
        s.change([&](Scene& n_Scene) { n_Scene.Settings.*n_Member = mode; });
      },
      n_Doc);
}

// Registers the fixed properties code and tf by hand and the model arguments from the
// PipelineItems tables. An argument added to one of those tables becomes a property and a
// constructor keyword without further work here.
void definePipeline(py::module_& n_Module) {
  py::class_<Pipeline> pipeline(n_Module, "Pipeline", R"doc(
An object's render pipeline: its render-mode code and the arguments of its models, as the window's
renderer tabs and pramo-cli's --pipeline KEY=CODE,name=value set them. The codes: TF_PHONG_DVR (0),
LIN_MIP_LMIP (1), TF_CONTOUR_DVR (2), LIN_CONTOUR_LMIP (3), TF_TONE_DVR (4), LIN_TONE_LMIP (5),
TF_MIP_LMIP (6); those named TF_ classify by a transfer function (`tf`). scene.objects[i].pipeline is
the object's own: changing it changes the scene. Fractions are 0..1, colours (r, g, b) 0..255,
thresholds of the MIP densities 0..4095.)doc");
  pipeline
      .def(py::init(&newPipeline), py::arg("code") = "TF_PHONG_DVR", py::arg("tf") = py::none(), R"doc(
A pipeline of its own, to assign to objects: the code, its transfer function (None: the general
one), and any argument by its keyword (ambient=0.9, contour_ktf=0.3, ...); the others keep the
configuration's defaults.)doc")
      .def_property(
          "code",
          [](const Pipeline& p) {
            return PipelineItems::MODENAMES.at(static_cast<size_t>(p.object().RenderMode));
          },
          [](Pipeline& p, const py::handle& n_Code) {
            // The code is parsed outside change(), so its ValueError comes straight from codeOf
            // and the pipeline has not been touched at that point.
            const int8_t code = codeOf(n_Code);
            p.change([&](Scene::Object& n_Object) { setCode(n_Object, code); });
          },
          "The render-mode code's name (set by name or by number 0..6).")
      .def_property(
          "tf",
          [](const Pipeline& p) -> py::object {
            // Needs resolved(): for an object that shares its function, object() would show only
            // the link, and Python would wrongly get None. The value handed out is a copy, so
            // editing it has no effect until it is assigned back.
            const Scene::Object object = p.resolved();
            return object.TransferFunction ? py::cast(*object.TransferFunction) : py::object(py::none());
          },
          [](Pipeline& p, const TransferFunctionState& n_Function) {
            p.change([&](Scene::Object& n_Object) {
              // Tested against the code the object has now, so order counts for the caller. To
              // give a LIN_MIP_LMIP object a function, set p.code = "TF_MIP_LMIP" first and p.tf
              // after it; the other way round is refused.
              if (!Scenes::usesTransferFunction(n_Object.RenderMode))
                throw Error(std::string("The render mode ") +
                            PipelineItems::MODENAMES.at(static_cast<size_t>(n_Object.RenderMode)) +
                            " classifies by no transfer function.");
              // Objects that share from this one get the new function as well, because resolved()
              // looks it up through the link on each read.
              n_Object.TransferFunction = n_Function;
              // Ends this object's own sharing. With the link left in place, the next read would
              // return the lender's function and the assignment would seem to have done nothing.
              n_Object.SharesTransferFunctionOf.reset();
            });
          },
          "The transfer function (a copy), or None for codes that take none.")
      .def("__repr__", &Pipeline::repr);
  // The three tables are walked separately because their member pointers differ in type (double,
  // float, colour) and each needs a setter with the matching parameter. The pointer is copied into
  // a local so that the lambdas do not refer to the loop variable.
  for (const auto& item : PipelineItems::DOUBLEITEMS) {
    const auto member = item.member;
    pipeline.def_property(
        keywordOf(item.name).c_str(), [member](const Pipeline& p) { return p.object().Parameters.*member; },
        [member](Pipeline& p, double n_Value) {
          p.change([&](Scene::Object& o) { o.Parameters.*member = n_Value; });
        });
  }
  for (const auto& item : PipelineItems::FLOATITEMS) {
    const auto member = item.member;
    pipeline.def_property(
        keywordOf(item.name).c_str(), [member](const Pipeline& p) { return p.object().Parameters.*member; },
        [member](Pipeline& p, float n_Value) {
          p.change([&](Scene::Object& o) { o.Parameters.*member = n_Value; });
        });
  }
  for (const auto& item : PipelineItems::COLORITEMS) {
    const auto member = item.member;
    // Kept as a named string because it is used twice: as the property's name, and captured by the
    // setter so that colorOf can name the argument in its error.
    const std::string keyword = keywordOf(item.name);
    pipeline.def_property(
        keyword.c_str(), [member](const Pipeline& p) { return colorTuple(p.object().Parameters.*member); },
        [member, keyword](Pipeline& p, const py::handle& n_Color) {
          // Converted before change(), so a value that is no colour fails before the pipeline is
          // edited.
          const Tools::Color color = colorOf(n_Color, keyword);
          p.change([&](Scene::Object& o) { o.Parameters.*member = color; });
        });
  }
}

void defineObjects(py::module_& n_Module) {
  py::class_<SceneObject>(n_Module, "SceneObject",
                          "One object of a scene: its key, name, importance and pipeline.")
      .def_property_readonly(
          "key", [](const SceneObject& o) { return o.index; }, "The object's key: 0 general, 1..15 masks.")
      .def_property_readonly(
          "name", [](const SceneObject& o) { return o.object().Name; }, "The object's name.")
      .def_property_readonly(
          "kind",
          [](const SceneObject& o) {
            // General and Mask are named and all else counts as a label. A new kind added to the
            // enum would read as "label" until it gets a case of its own here.
            switch (o.object().SourceKind) {
              case Scene::Object::Kind::General:
                return "general";
              case Scene::Object::Kind::Mask:
                return "mask";
              default:
                return "label";
            }
          },
          "\"general\", \"mask\" (from a mask) or \"label\" (a label of the volume's label map).")
      .def_property_readonly(
          "label",
          [](const SceneObject& o) -> py::object {
            // The Label field has a meaning only for label objects, so the other kinds give None
            // instead of a number that could be taken for a real label.
            return o.object().SourceKind == Scene::Object::Kind::Label
                       ? py::object(py::int_(o.object().Label))
                       : py::object(py::none());
          },
          "The label value of a label object, else None.")
      .def_property(
          "importance", [](const SceneObject& o) { return o.object().Importance; },
          [](SceneObject& o, int n_Importance) {
            // The parameter is a plain int so that -1 or 21 reaches this test and gets a clear
            // message. Testing before the cast matters too, since -1 cast to uint16_t would be
            // stored as 65535.
            if (n_Importance < 0 || n_Importance > 20)
              raise(PyExc_ValueError, "The importance " + std::to_string(n_Importance) + " is not 0 to 20.");
            o.scene->change(
                [&](Scene& s) { s.Objects.at(o.index).Importance = static_cast<uint16_t>(n_Importance); });
          },
          "The importance 0..20 in importance-driven rendering.")
      .def_property(
          "keep_whole", [](const SceneObject& o) { return o.object().KeepWhole; },
          [](SceneObject& o, bool n_Keep) {
            o.scene->change([&](Scene& s) { s.Objects.at(o.index).KeepWhole = n_Keep; });
          },
          "Whether the object stays whole outside the crop box and the clip planes.")
      .def_property(
          "pipeline", [](const SceneObject& o) { return Pipeline(o.scene, o.index); },
          [](SceneObject& o, const Pipeline& n_Pipeline) { Pipeline(o.scene, o.index).assign(n_Pipeline); },
          "The object's pipeline; assigning a Pipeline copies it in.")
      .def("__repr__", [](const SceneObject& o) {
        return "<pramo.SceneObject " + std::to_string(o.index) + " \"" + o.object().Name + "\", " +
               PipelineItems::MODENAMES.at(static_cast<size_t>(o.object().RenderMode)) + ", importance " +
               std::to_string(o.object().Importance) + ">";
      });
  py::class_<SceneObjects>(n_Module, "SceneObjects", "The objects of a scene in key order (a sequence).")
      .def("__len__", &SceneObjects::size)
      .def("__getitem__", &SceneObjects::at)
      .def("__getitem__",
           [](const SceneObjects& s, const py::slice& n_Slice) {
             // compute() fills these from the slice and the length, clipping the bounds, so each
             // start used in the loop is a valid index. It returns false with a Python error
             // already set, for instance for a step of 0, and that error is passed on.
             size_t start = 0, stop = 0, step = 0, count = 0;
             if (!n_Slice.compute(s.size(), &start, &stop, &step, &count)) throw py::error_already_set();
             py::list objects;
             // A negative step arrives as a very large unsigned number, and the addition wraps
             // around to the wanted result. For objects[::-1] with 3 objects, start runs 2, 1, 0.
             // The loop is bounded by count and not by stop, so the wrapped value after the last
             // round is never used.
             for (size_t i = 0; i < count; ++i, start += step)
               objects.append(py::cast(SceneObject{s.scene, start}));
             return objects;
           })
      .def("__iter__", [](const SceneObjects& s) {
        // The handles are collected before the iteration begins, so a for loop sees the objects
        // present at its start. Each handle still reads live values, and changes made inside the
        // loop reach the scene.
        py::list objects;
        for (size_t i = 0; i < s.size(); ++i) objects.append(py::cast(SceneObject{s.scene, i}));
        return py::iter(objects);
      });
}

void defineCameraAndLight(py::module_& n_Module) {
  py::class_<Camera>(n_Module, "Camera", R"doc(
The scene's camera: a square image plane of rays cast in parallel. Steps take effect in order, as
the window's tool bar and pramo-cli's --rotate, --zoom and --view make them; each returns the camera.)doc")
      .def(
          "rotate",
          [](Camera& c, const std::string& n_Axis, double n_Degrees) {
            // Checked before change(), so an unknown axis raises without a step being made.
            const char axis = axisOf(n_Axis);
            c.scene->change([&](Scene& s) { CameraSteps::rotateView(s, axis, n_Degrees); });
            // Returns a copy of the handle on the same scene, so c.rotate("x", 30).zoom(2) turns
            // and then zooms one and the same camera.
            return c;
          },
          py::arg("axis"), py::arg("degrees"),
          "Turns the view point about the main axis \"x\", \"y\" or \"z\" by `degrees` (the light turns with "
          "it).")
      .def(
          "zoom",
          [](Camera& c, int64_t n_Steps) {
            c.scene->change([&](Scene& s) { CameraSteps::zoom(s, n_Steps); });
            return c;
          },
          py::arg("steps"),
          "Zoom steps about the image plane's centre: in by 0.9 for steps > 0, out by 1/0.9 for steps < 0.")
      .def(
          "view",
          [](Camera& c, const std::string& n_Name) {
            // Standard names are looked up first, then the saved views. save_view() refuses
            // standard names for this reason, as a view saved under one could never be reached.
            if (const auto view = CameraSteps::viewNamed(n_Name)) {
              c.scene->change([&](Scene& s) { CameraSteps::standardView(s, *view); });
            } else if (const Scenes::ViewBookmark* bookmark = c.scene->scene.view(n_Name)) {
              // The pointer leads into the scene's own list of views. Copying the entry first
              // means the callback does not depend on that list staying in place during the
              // change.
              const Scenes::ViewBookmark saved = *bookmark;
              c.scene->change([&](Scene& s) {
                s.Camera = saved.Camera;
                s.Light = saved.Light;
              });
            } else {
              // Each saved name is added with a leading comma because the text follows the list of
              // standard names. With no saved views it stays empty and the sentence still reads
              // correctly.
              std::string views;
              for (const auto& saved : c.scene->scene.Views) views += ", " + saved.Name;
              raise(PyExc_ValueError,
                    "The view \"" + n_Name + "\" is none of " + CameraSteps::viewNames() + views + ".");
            }
            return c;
          },
          py::arg("name"), R"doc(
Puts the camera on a standard view, as the window's view list does: "x", "y", "z" look along the
axis, "-x", "-y", "-z" from the other side; "front" (z), "back" (-z), "left" (-x), "right" (x), "top"
(y) and "bottom" (-y) say which side of an imported scan they show. Or a view saved with
Scene.save_view(), camera and light.)doc")
      .def_property(
          "resolution", [](const Camera& c) { return c.scene->scene.resolution(); },
          [](Camera& c, int n_Rays) {
            c.scene->change([&](Scene& s) { CameraSteps::resolution(s, n_Rays); });
          },
          "Rays per side, 1..4096: the rendered frame is resolution x resolution pixels.")
      .def_property_readonly(
          "view_direction", [](const Camera& c) { return vectorTuple(c.scene->scene.Camera.ViewDirection); },
          "The direction in which the rays run, in voxel coordinates (x, y, z).")
      .def("__repr__", [](const Camera& c) {
        const auto& d = c.scene->scene.Camera.ViewDirection;
        return "<pramo.Camera " + std::to_string(c.scene->scene.resolution()) +
               " rays per side, looking along (" + Tools::formatShortest(d.X()) + ", " +
               Tools::formatShortest(d.Y()) + ", " + Tools::formatShortest(d.Z()) + ")>";
      });
  py::class_<Light>(n_Module, "Light", "The scene's light: one directional light with its colour.")
      .def(
          "rotate",
          [](Light& l, const std::string& n_Axis, double n_Degrees) {
            const char axis = axisOf(n_Axis);
            l.scene->change([&](Scene& s) { CameraSteps::rotateLight(s, axis, n_Degrees); });
            return l;
          },
          py::arg("axis"), py::arg("degrees"),
          "Turns the light about the main axis \"x\", \"y\" or \"z\" by `degrees` (pramo-cli's "
          "--light-rotate).")
      .def_property(
          "color",
          [](const Light& l) { return colorTuple(Tools::Color::FromArgb(l.scene->scene.Light.LightColor)); },
          [](Light& l, const py::handle& n_Color) {
            const Tools::Color color = colorOf(n_Color, "light colour");
            // The scene stores the colour packed into one ARGB number, while Python sees a tuple.
            // The getter and __repr__ unpack it with FromArgb, so both directions have to use the
            // same packing.
            l.scene->change([&](Scene& s) { s.Light.LightColor = color.ToArgb(); });
          },
          "The light's colour (r, g, b), 0..255.")
      .def("__repr__", [](const Light& l) {
        const auto c = Tools::Color::FromArgb(l.scene->scene.Light.LightColor);
        return "<pramo.Light colour (" + std::to_string(c.R) + ", " + std::to_string(c.G) + ", " +
               std::to_string(c.B) + ")>";
      });
}

}  // namespace

// Registers the helper classes before Scene. pybind11 writes a method's signature into its
// docstring at the moment it is defined, and it can name only classes it already knows.
void bindScene(py::module_& n_Module) {
  definePipeline(n_Module);
  defineObjects(n_Module);
  defineCameraAndLight(n_Module);

  // The shared_ptr holder is required: the objects, camera and light properties take the scene as
  // a shared pointer and store it in their handles, so a handle stays valid after the scene
  // variable is gone.
  py::class_<PythonScene, std::shared_ptr<PythonScene>> scene(n_Module, "Scene", R"doc(
Everything a picture depends on: the volume and its objects with their pipelines, transfer
functions and importances, the casting mode, the machine settings, camera, light, background and
canvas. Rendered pictures are byte for byte pramo-cli's for the same scene; scene files (.pramo) are
the window's and pramo-cli's.)doc");
  scene
      .def(py::init([](std::shared_ptr<PythonVolume> n_Volume, const py::object& n_Mode,
                       const py::object& n_Resolution, const py::handle& n_Background,
                       const py::handle& n_LightColor, bool n_VoxelUnits) {
             // None gives the loader's canvas size, and any other value must convert to an int.
             // The volume pointer is moved into the scene two lines further on, so n_Volume must
             // not be used after that.
             const int rays =
                 n_Resolution.is_none() ? Volume::DataLoader::CanvasSize : n_Resolution.cast<int>();
             auto made = PythonScene::of(std::move(n_Volume), rays, colorOf(n_LightColor, "light colour"),
                                         n_VoxelUnits);
             const Tools::Color background = colorOf(n_Background, "background");
             made->change([&](Scene& s) { s.Background = background; });
             // As the window enters two-level rendering when a label map gives objects.
             const auto& objects = made->scene.Objects;
             // Looks at the objects the new scene really has, so the default mode follows from the
             // result of loading and not from the arguments of this call.
             const bool labels =
                 std::any_of(objects.begin(), objects.end(), [](const Scene::Object& n_Object) {
                   return n_Object.SourceKind == Scene::Object::Kind::Label;
                 });
             // Comes last because its default depends on the objects made above. An explicit mode
             // takes the same route, so mode="importance" on a volume without masks raises here
             // and no scene is returned.
             setMode(*made, n_Mode.is_none() ? std::string(labels ? "two-level" : "normal")
                                             : n_Mode.cast<std::string>());
             return made;
           }),
           py::arg("volume"), py::arg("mode") = py::none(), py::kw_only(), py::arg("resolution") = py::none(),
           py::arg("background") = py::make_tuple(0, 0, 0),
           py::arg("light_color") = py::make_tuple(255, 255, 255), py::arg("voxel_units") = false,
           R"doc(
The scene of a volume as the window has it right after loading (pramo-cli render without options):
every object with the default Phong pipeline and the general transfer function (for an imported scan
the first look: its preset, label objects in their colours), the standard view
along +z with `resolution` rays per side (default 512), the light of `light_color`, in the volume's
proportions (voxel_units=True: one voxel per unit, as pramo-cli render --voxel-units).
mode: "normal" (the general object's pipeline for the whole volume), "two-level" (every object by
its own pipeline) or "importance" (importance-driven; needs mask objects); by default two-level where
a label map gave objects, else normal.)doc")
      .def_static("load", &PythonScene::load, py::arg("path"), py::arg("progress") = py::none(),
                  "Reads a scene file (.pramo) and loads its volume and objects.")
      .def("save", &PythonScene::save, py::arg("path"),
           "Writes the scene file (.pramo, atomically); the files it names are written relative to its "
           "folder.")
      .def(
          "copy", [](const PythonScene& s) { return std::make_shared<PythonScene>(s); },
          "A scene of its own with the same values, on the same volume.")
      .def(
          "render",
          [](PythonScene& s, const py::object& n_Resolution, const py::object& n_Threads,
             const py::object& n_Progress) {
            // toRender() yields a scene value for this picture alone, with the given resolution in
            // place of the camera's. Everything after it has to use that value and not s.
            const Scene toRender = s.toRender(
                n_Resolution.is_none() ? std::nullopt : std::optional<int>(n_Resolution.cast<int>()));
            const int threads = threadsOf(n_Threads);
            // The array's side comes from toRender and not from the scene. With a camera at 512
            // and resolution=256 the buffer holds 256 x 256 pixels, and shaping it by the camera's
            // value would not fit.
            return frameArray(s.renderFrame(toRender, threads, n_Progress), toRender.resolution());
          },
          py::arg("resolution") = py::none(), py::arg("threads") = py::none(),
          py::arg("progress") = py::none(), R"doc(
Renders the scene and returns the frame buffer as a numpy array (R, R, 3) of uint8 red, green,
blue, R the rays per side, the top row first: byte for byte pramo-cli render --raw of the same
scene. resolution: rays per side for this picture (default the camera's); threads: worker threads
(None: every core; the picture does not depend on it); progress: None or a callable(fraction, step).
The GIL is released while the rays are cast; Ctrl-C (KeyboardInterrupt) stops within a row.)doc")
      .def(
          "save_picture",
          [](PythonScene& s, const py::object& n_Path, const py::object& n_Resolution,
             const py::object& n_Threads, const py::object& n_Progress) {
            const std::string path = ArrayImage::pathOf(n_Path);
            // The format is chosen from the path before any ray is cast, so an unusable ending is
            // reported at once and not after a long rendering.
            const auto format = guarded(Failure::Value, [&] { return PictureWriter::chooseFormat(path); });
            const Scene toRender = s.toRender(
                n_Resolution.is_none() ? std::nullopt : std::optional<int>(n_Resolution.cast<int>()));
            const auto frame = s.renderFrame(toRender, threadsOf(n_Threads), n_Progress);
            const int32_t rays = toRender.resolution();
            // The canvas side is the size of the written picture and rays the size of the rendered
            // frame. With 256 rays and a canvas of 1024, GetBitmap turns the 256 frame into a 1024
            // picture; without a canvas the picture has one pixel per ray.
            const auto side = static_cast<int32_t>(toRender.Canvas.value_or(rays));
            // Guarded as a file failure while the choice of format above counts as a value
            // failure, which keeps a bad argument apart from a problem while writing.
            guarded(Failure::File, [&] {
              PictureWriter::save(DrawModelGLSW::GetBitmap(*frame, side, side, rays), path, format);
            });
          },
          py::arg("path"), py::arg("resolution") = py::none(), py::arg("threads") = py::none(),
          py::arg("progress") = py::none(),
          "Renders the scene and writes the picture at the canvas size (.png, .jpg, .tiff, .bmp or .gif), as "
          "pramo-cli render -o.")
      .def_property(
          "mode", [](const PythonScene& s) { return modeName(s.scene); }, &setMode,
          "The casting mode: \"normal\", \"two-level\" or \"importance\".")
      .def_property_readonly(
          "volume", [](const PythonScene& s) { return s.volume; }, "The volume the scene is rendered on.")
      .def_property_readonly(
          "objects", [](const std::shared_ptr<PythonScene>& s) { return SceneObjects{s}; },
          "The objects in key order: scene.objects[i].pipeline, .importance, .name.")
      .def_property_readonly(
          "camera", [](const std::shared_ptr<PythonScene>& s) { return Camera{s}; }, "The camera.")
      .def_property_readonly(
          "light", [](const std::shared_ptr<PythonScene>& s) { return Light{s}; }, "The light.")
      .def_property(
          "resolution", [](const PythonScene& s) { return s.scene.resolution(); },
          [](PythonScene& s, int n_Rays) { s.change([&](Scene& v) { CameraSteps::resolution(v, n_Rays); }); },
          "Rays per side, 1..4096 (the camera's).")
      .def_property(
          "canvas",
          [](const PythonScene& s) -> py::object {
            return s.scene.Canvas ? py::object(py::int_(*s.scene.Canvas)) : py::object(py::none());
          },
          [](PythonScene& s, const py::object& n_Side) {
            // None clears the canvas, after which saved pictures follow the resolution again. The
            // value is read as a 64-bit integer, the type the scene keeps.
            const std::optional<int64_t> side =
                n_Side.is_none() ? std::nullopt : std::optional<int64_t>(n_Side.cast<int64_t>());
            s.change([&](Scene& v) { v.Canvas = side; });
          },
          "The side of saved pictures in pixels, 1..4096 (None: the resolution).")
      .def_property(
          "background", [](const PythonScene& s) { return colorTuple(s.scene.Background); },
          [](PythonScene& s, const py::handle& n_Color) {
            const Tools::Color color = colorOf(n_Color, "background");
            s.change([&](Scene& v) { v.Background = color; });
          },
          "The colour of rays that miss the volume, (r, g, b) 0..255.")
      .def_property(
          "machine",
          [](const PythonScene& s) {
            return s.scene.MachineKind == Scene::Machine::Software ? "software" : "hardware";
          },
          [](PythonScene& s, const std::string& n_Kind) {
            // This test has to stay ahead of the change: the callback maps everything that is not
            // "software" to Hardware, so a misspelt name would otherwise select the hardware
            // machine silently.
            if (n_Kind != "software" && n_Kind != "hardware")
              raise(PyExc_ValueError, "The machine is \"software\" or \"hardware\", not \"" + n_Kind + "\".");
            s.change([&](Scene& v) {
              v.MachineKind = n_Kind == "software" ? Scene::Machine::Software : Scene::Machine::Hardware;
            });
          },
          "Which machine renders the scene: \"software\" (the ray caster) or \"hardware\".")
      .def_property_readonly(
          "voxel_units", [](const PythonScene& s) { return s.scene.VolumeSource.VoxelUnits; },
          "Whether the scene renders one voxel per unit rather than in the volume's proportions.")
      .def_property_readonly(
          "gradient_method",
          [](const PythonScene& s) { return gradientMethodName(s.scene.Settings.GradientEstimationMode); },
          "How the volume's gradients were computed (\"4d\" or \"cd\"), chosen when the volume is loaded.")
      .def_property(
          "countersink_slope",
          [](const PythonScene& s) -> py::object {
            return s.scene.ImportanceModel ? py::object(py::float_(s.scene.ImportanceModel->CountersinkSlope))
                                           : py::object(py::none());
          },
          [](PythonScene& s, double n_Value) {
            setImportanceModel(s, &Scene::ImportanceSettings::CountersinkSlope, n_Value);
          },
          "The slope of the countersink cut around the most important object, 0.1..100 (None without mask "
          "objects).")
      .def_property(
          "gradient_scale",
          [](const PythonScene& s) -> py::object {
            return s.scene.ImportanceModel ? py::object(py::float_(s.scene.ImportanceModel->GradientScale))
                                           : py::object(py::none());
          },
          [](PythonScene& s, double n_Value) {
            setImportanceModel(s, &Scene::ImportanceSettings::GradientScale, n_Value);
          },
          "The importance model's gradient scale, 0.1..100 (None without mask objects).")
      .def_property(
          "crop_box",
          [](const PythonScene& s) -> py::object {
            const auto& box = s.scene.Settings.Clipping.CropBox;
            if (!box) return py::none();
            // The scene keeps the box as two corners, Python sees a pair for each axis. Corners
            // (1, 2, 3) and (10, 20, 30) read as ((1, 10), (2, 20), (3, 30)); the setter turns the
            // pairs back the same way.
            return py::make_tuple(py::make_tuple(box->Lower[0], box->Upper[0]),
                                  py::make_tuple(box->Lower[1], box->Upper[1]),
                                  py::make_tuple(box->Lower[2], box->Upper[2]));
          },
          [](PythonScene& s, const py::object& n_Box) {
            // The box is completed here before the scene is changed. With None it stays empty, and
            // assigning the empty value removes an existing box.
            std::optional<Scene::CropBox> box;
            if (!n_Box.is_none()) {
              const auto axes = n_Box.cast<std::vector<std::pair<double, double>>>();
              // The cast accepts any number of pairs, so the count needs its own test. The loop
              // below reads three entries without checking and relies on it.
              if (axes.size() != 3)
                raise(PyExc_ValueError, "The crop box is ((x0, x1), (y0, y1), (z0, z1)).");
              box.emplace();
              for (size_t a = 0; a < 3; ++a) {
                box->Lower[a] = axes[a].first;
                box->Upper[a] = axes[a].second;
              }
            }
            s.change([&](Scene& v) { v.Settings.Clipping.CropBox = box; });
          },
          "The box whose positions are kept, ((x0, x1), (y0, y1), (z0, z1)) in voxel units, bounds included "
          "(None: no box).")
      .def_property(
          "clip_planes",
          [](const PythonScene& s) {
            // Builds a new list on every read. Calling scene.clip_planes.append(...) alters only
            // that list; to change the scene, assign the whole list back.
            py::list planes;
            for (const Scene::ClipPlane& plane : s.scene.Settings.Clipping.Planes)
              planes.append(py::make_tuple(py::make_tuple(plane.Normal[0], plane.Normal[1], plane.Normal[2]),
                                           plane.Offset, plane.Enabled));
            return planes;
          },
          [](PythonScene& s, const py::sequence& n_Planes) {
            // All planes are read before the scene is touched, so one malformed entry leaves the
            // present planes in place. The new list replaces the old one entirely, and an empty
            // list removes every plane.
            std::vector<Scene::ClipPlane> planes;
            for (const py::handle item : n_Planes) {
              const auto parts = item.cast<py::sequence>();
              if (py::len(parts) != 2 && py::len(parts) != 3)
                raise(PyExc_ValueError,
                      "A clip plane is ((nx, ny, nz), offset) or ((nx, ny, nz), offset, enabled).");
              Scene::ClipPlane plane;
              const auto normal = parts[0].cast<std::vector<double>>();
              // Must come before the copy: the vector can have any length, and std::copy would
              // write past the three components of plane.Normal if it were longer.
              if (normal.size() != 3) raise(PyExc_ValueError, "A clip plane's normal is (nx, ny, nz).");
              std::copy(normal.begin(), normal.end(), plane.Normal.begin());
              plane.Offset = parts[1].cast<double>();
              // A plane given in two parts keeps the Enabled value that a new ClipPlane starts
              // with.
              if (py::len(parts) == 3) plane.Enabled = parts[2].cast<bool>();
              planes.push_back(plane);
            }
            s.change([&](Scene& v) { v.Settings.Clipping.Planes = planes; });
          },
          "The clip planes, at most six, each ((nx, ny, nz), offset, enabled): the positions p with nx p.x + "
          "ny p.y + "
          "nz p.z >= offset (voxel units) are kept.")
      .def_property_readonly(
          "views",
          [](const PythonScene& s) {
            std::vector<std::string> names;
            for (const auto& view : s.scene.Views) names.push_back(view.Name);
            return names;
          },
          "The names of the views saved with save_view().")
      .def(
          "save_view",
          [](PythonScene& s, const std::string& n_Name) {
            // An empty name is refused along with the standard ones. camera.view() tries the
            // standard names first, so a view saved as "front" could not be called up again.
            if (n_Name.empty() || CameraSteps::viewNamed(n_Name))
              raise(PyExc_ValueError, "The view name \"" + n_Name + "\" is empty or a standard view's.");
            s.change([&](Scene& v) {
              // Camera and light are read from the scene inside the change and stored together,
              // matching camera.view(), which restores both.
              const Scenes::ViewBookmark view{n_Name, v.Camera, v.Light};
              // Saving under an existing name overwrites that entry where it stands, so names stay
              // unique and views keeps the order of first saving.
              auto it = std::find_if(v.Views.begin(), v.Views.end(),
                                     [&](const auto& saved) { return saved.Name == n_Name; });
              if (it == v.Views.end())
                v.Views.push_back(view);
              else
                *it = view;
            });
          },
          py::arg("name"),
          "Keeps the camera and the light under `name`, for camera.view(name) (pramo-cli's --save-view).")
      .def(
          "animate",
          [](const std::shared_ptr<PythonScene>& s, const std::string& n_Axis, double n_Angle, int n_Scope,
             int n_Fps, bool n_Negative, bool n_ObjectSystem, bool n_LightFixed, const py::object& n_Frames,
             int n_PreSteps, const py::object& n_Resolution, const py::object& n_Threads,
             const py::object& n_Progress) {
            using Stepper = PythonAnimation::Stepper;
            Stepper::Settings settings;
            const char axis = axisOf(n_Axis);
            // axisOf returns only x, y or z, so the last branch can stand for z without a test.
            settings.RotationAxis = axis == 'x'   ? Stepper::Axis::X
                                    : axis == 'y' ? Stepper::Axis::Y
                                                  : Stepper::Axis::Z;
            // The angle is counted in whole hundredths of a degree. The product is rounded because
            // decimals are rarely exact in binary: 1.15 * 100 comes out slightly below 115 and
            // would be cut to 114 by a plain cast.
            const double hundredths = std::nearbyint(n_Angle * 100.0);
            // The finiteness test is needed in its own right: for NaN or infinity the difference
            // is NaN, and the comparison after it would be false and let the value pass. The
            // tolerance forgives rounding noise but not real decimals: 1.125 gives 112.5, which is
            // half a unit from a whole number and is refused.
            if (!std::isfinite(n_Angle) ||
                std::fabs(n_Angle * 100.0 - hundredths) > 1e-6 * std::max(1.0, std::fabs(hundredths)))
              raise(PyExc_ValueError,
                    "The angle " + py::repr(py::float_(n_Angle)).cast<std::string>() +
                        " has more than 2 decimals; the animation takes hundredths of a degree.");
            // Compares in hundredths, the unit of the two limits, so one degree counts as 100.
            // Because the range is settled here, the cast to int32_t below works on a small whole
            // number.
            if (!(hundredths >= Stepper::MIN_ANGLE && hundredths <= Stepper::MAX_ANGLE))
              raise(PyExc_ValueError, "The angle " + py::repr(py::float_(n_Angle)).cast<std::string>() +
                                          " lies outside 1 to 360.");
            settings.AngleHundredths = static_cast<int32_t>(hundredths);
            settings.AnimationScope = n_Scope;
            settings.FramesPerSecond = n_Fps;
            settings.NegativeRotation = n_Negative;
            settings.ObjectSystem = n_ObjectSystem;
            settings.LightPosFixed = n_LightFixed;
            // Left empty when frames is None, which stands for the whole animation. Otherwise the
            // pair is (first, last), and anything that does not convert to two integers fails in
            // the cast.
            std::optional<Stepper::FrameRange> range;
            if (!n_Frames.is_none()) {
              const auto pair = n_Frames.cast<std::pair<int32_t, int32_t>>();
              range = Stepper::FrameRange{pair.first, pair.second};
            }
            // The scene value to animate is taken once, when animate() is called, with the
            // resolution override applied. The animation receives this value along with the shared
            // pointer to the scene.
            const Scene value = s->toRender(
                n_Resolution.is_none() ? std::nullopt : std::optional<int>(n_Resolution.cast<int>()));
            // pybind11 takes ownership from the unique_ptr, so the animation lives as long as
            // Python refers to it.
            return std::make_unique<PythonAnimation>(s, value, settings, n_PreSteps, range,
                                                     threadsOf(n_Threads), n_Progress);
          },
          py::arg("axis") = "x", py::arg("angle") = 1.0, py::arg("scope") = 360, py::arg("fps") = 24,
          py::kw_only(), py::arg("negative") = false, py::arg("object_system") = false,
          py::arg("light_fixed") = false, py::arg("frames") = py::none(), py::arg("pre_steps") = 0,
          py::arg("resolution") = py::none(), py::arg("threads") = py::none(),
          py::arg("progress") = py::none(), R"doc(
The animation editor's rotation sequence as pramo-cli animate renders it: every frame turns the
camera (and the light, unless light_fixed) by one step about the main axis and is rendered; frame 1
already shows the first step. angle: degrees per second, 1..360 with at most 2 decimals; scope: the
whole turn in degrees, 1..9999; fps: frames per second, 1..35. The animation lasts scope / angle
seconds rounded to whole seconds (halves to even) and has that times fps frames, each a turn of
angle / fps degrees. negative: turn the other way; object_system: about the object's axis, not the
world's; frames: (first, last), only those (their own numbers, the steps before still turn);
pre_steps: turns before frame 1. Returns an Animation, an iterator of (R, R, 3) uint8 frames that
renders each as it is asked for; the scene itself does not move.)doc")
      .def(
          "__eq__", [](const PythonScene& a, const PythonScene& b) { return a.scene == b.scene; },
          py::is_operator())
      .def("__repr__", &PythonScene::repr)
      .def("__str__", [](const PythonScene& s) { return Scenes::SceneFile::summary(s.scene); });
  // The helpers add to the class object built above, so these become ordinary properties of Scene.
  // Each assignment makes its own change().
  defineSetting(scene, "sampling", &Scenes::RenderSetup::MachineSettings::SamplingDistance,
                "The distance between the samples along a ray, in voxel units (> 0).");
  defineSetting(scene, "opacity_threshold", &Scenes::RenderSetup::MachineSettings::OpacityThreshold,
                "A ray stops once its opacity exceeds it, 0..1 (1: never).");
  defineSetting(scene, "gradient_threshold", &Scenes::RenderSetup::MachineSettings::GradientThreshold,
                "Samples with a shorter scaled gradient contribute nothing to shaded pipelines, 0..1.");
  defineInterpolation(
      scene, "density_interpolation", &Scenes::RenderSetup::MachineSettings::DensityInterpolationMode,
      "How densities are read between voxels: \"tl\" (trilinear) or \"nn\" (nearest neighbour).");
  defineInterpolation(scene, "gradient_interpolation",
                      &Scenes::RenderSetup::MachineSettings::GradientInterpolationMode,
                      "How gradients are read between voxels: \"tl\" or \"nn\".");
  defineInterpolation(scene, "id_interpolation",
                      &Scenes::RenderSetup::MachineSettings::VoxelIDInterpolationMode,
                      "How object IDs are read between voxels: \"nn\" or \"tl\".");

  n_Module.def(
      "save_picture",
      [](const py::array& n_Frame, const py::object& n_Path, const py::object& n_Canvas) {
        const std::string path = ArrayImage::pathOf(n_Path);
        // As in Scene.save_picture, the format is settled first, so an unusable ending is reported
        // before the frame is looked at.
        const auto format = guarded(Failure::Value, [&] { return PictureWriter::chooseFormat(path); });
        // Type and shape are tested, not converted: a float array with values 0 to 1 would become
        // almost black if it were forced to bytes. The number of dimensions is tested before
        // shape(2), because asking a two-dimensional array for its third extent throws.
        if (n_Frame.dtype().kind() != 'u' || n_Frame.itemsize() != 1 || n_Frame.ndim() != 3 ||
            n_Frame.shape(2) != 3 || n_Frame.shape(0) != n_Frame.shape(1) || n_Frame.shape(0) < 1)
          raise(PyExc_ValueError, "The frame is a (R, R, 3) uint8 array, as Scene.render() gives it.");
        const auto rays = static_cast<int32_t>(n_Frame.shape(0));
        // Held in 64 bits until the range is tested, so a large number cannot wrap into a valid
        // size when it is narrowed later. The default goes through the same test: a frame of 5000
        // x 5000 needs an explicit canvas.
        const int64_t side = n_Canvas.is_none() ? rays : n_Canvas.cast<int64_t>();
        if (side < 1 || side > 4096)
          raise(PyExc_ValueError, "The canvas " + std::to_string(side) + " is not 1 to 4096 pixels.");
        // A view such as frame[::-1] or a slice of a larger array has its bytes spread out or in
        // reverse order, and the plain pointer copy below would read the wrong ones. numpy copies
        // only when the layout calls for it.
        const py::array contiguous =
            py::module_::import("numpy").attr("ascontiguousarray")(n_Frame).cast<py::array>();
        const auto* bytes = static_cast<const uint8_t*>(contiguous.data());
        // size() counts elements, which equals bytes because the item size was tested to be 1; a
        // 512 x 512 frame gives 786432. The bytes are copied into a buffer of their own, the type
        // GetBitmap is given.
        const Interfaces::FrameBuffer frame(bytes, bytes + contiguous.size());
        guarded(Failure::File, [&] {
          PictureWriter::save(
              DrawModelGLSW::GetBitmap(frame, static_cast<int32_t>(side), static_cast<int32_t>(side), rays),
              path, format);
        });
      },
      py::arg("frame"), py::arg("path"), py::arg("canvas") = py::none(), R"doc(
Writes a frame (from Scene.render() or Scene.animate()) as a picture of canvas x canvas pixels (default
its own size) in the format of the name's ending, as pramo-cli writes its pictures and frames.)doc");
}

}  // namespace Pramo::Python
