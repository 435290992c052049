/*
 * Turns C++ failures into Python exceptions by setting the interpreter's error and throwing
 * error_already_set, so callers must hold the GIL.
 */
#include "python/Errors.h"

#include <filesystem>

#include "math/Error.h"

namespace Pramo::Python {

void raise(PyObject* n_Type, const std::string& n_Message) {
  PyErr_SetString(n_Type, n_Message.c_str());
  throw py::error_already_set();
}

void raiseCancelled() { raise(PyExc_KeyboardInterrupt, "The work was cancelled."); }

void raiseFailure(Failure n_Kind, const std::exception& n_Error, const std::vector<std::string>& n_Paths) {
  const std::string message = fullMessage(n_Error);
  if (n_Kind == Failure::Value) raise(PyExc_ValueError, message);
  // Looks for the files after the failure; one missing path is enough, and a dangling link counts
  // as existing.
  for (const std::string& path : n_Paths) {
    std::error_code ec;
    if (!path.empty() && !std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
      raise(PyExc_FileNotFoundError, message);
  }
  raise(PyExc_OSError, message);
}

}  // namespace Pramo::Python
