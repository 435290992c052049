// The Python module `pramo`: volumes from files or numpy arrays, scenes, and pictures as numpy
// arrays, over the scene layer. Every rule stays below; the module converts.

#include <pybind11/pybind11.h>

#include <exception>

#include "python/PythonScene.h"
#include "python/PythonVolume.h"

namespace py = pybind11;

PYBIND11_MODULE(pramo, n_Module) {
  n_Module.doc() = R"doc(
Pramo: a volume renderer for segmented scalar volumes, as a Python module.

    import pramo
    volume = pramo.Volume.from_file("ch2.nii.gz", label_map="aal.nii.gz", pick=[37, 38])
    scene = pramo.Scene(volume, mode="two-level", resolution=256)
    scene.objects[1].pipeline.tf = pramo.preset("mr-t1-brain")
    scene.camera.rotate("y", -35)
    frame = scene.render()              # numpy (256, 256, 3) uint8, pramo-cli render --raw's bytes

Arrays of volumes are indexed [z, y, x]; lengths are in voxels, angles in degrees, colours
(r, g, b) with 0..255.)doc";
  using namespace Pramo::Python;
  // A value of another type where a number, a sequence or a class was asked for.
  py::register_exception_translator([](std::exception_ptr n_Error) {
    try {
      if (n_Error) std::rethrow_exception(n_Error);
    } catch (const py::cast_error& e) {
      PyErr_SetString(PyExc_TypeError, e.what());
    }
  });
  bindTransferFunction(n_Module);
  bindVolume(n_Module);
  bindAnimation(n_Module);
  bindScene(n_Module);
  n_Module.attr("__version__") = PRAMO_VERSION;
}
