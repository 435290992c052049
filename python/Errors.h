#pragma once

#include <pybind11/pybind11.h>

#include <exception>
#include <new>
#include <string>
#include <vector>

namespace Pramo::Python {

namespace py = pybind11;

/// What a failure of the layers below becomes in Python: ValueError for a bad value, OSError for a
/// file (FileNotFoundError where the file does not exist), with the message the command line prints
/// (every nested cause joined).
enum class Failure { Value, File };

/// Sets the Python exception for n_Error and throws py::error_already_set. n_Paths: the files the
/// call reads, for FileNotFoundError.
[[noreturn]] void raiseFailure(Failure n_Kind, const std::exception& n_Error,
                               const std::vector<std::string>& n_Paths = {});
/// Raises a Python exception of n_Type with n_Message.
[[noreturn]] void raise(PyObject* n_Type, const std::string& n_Message);
/// For work that came back without its result although Python raised nothing: KeyboardInterrupt.
[[noreturn]] void raiseCancelled();

/// Calls n_Call and turns what it throws into the Python exception of n_Kind; Python's own
/// exceptions (KeyboardInterrupt, those of a callback) and MemoryError pass as they are.
template <typename F>
decltype(auto) guarded(Failure n_Kind, const std::vector<std::string>& n_Paths, F&& n_Call) {
  try {
    return n_Call();
  } catch (const py::error_already_set&) {
    throw;
  } catch (const py::builtin_exception&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    raiseFailure(n_Kind, e, n_Paths);
  }
}

template <typename F>
decltype(auto) guarded(Failure n_Kind, F&& n_Call) {
  return guarded(n_Kind, {}, std::forward<F>(n_Call));
}

}  // namespace Pramo::Python
