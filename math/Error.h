#pragma once

#include <stdexcept>
#include <string>

namespace Pramo {

/// The one error type of the system: a message for the user, and (through std::throw_with_nested)
/// the cause a lower layer wrapped.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& n_Message) : std::runtime_error(n_Message) {}
};

/// Rethrows the exception being handled wrapped in an Error with the same message, keeping the
/// cause. Call only inside a catch block.
[[noreturn]] inline void rethrowAsError() {
  try {
    throw;
  } catch (const std::exception& e) {
    std::throw_with_nested(Error(e.what()));
  }
}

/// The message of an exception and of every nested cause, joined by ": " where they differ.
inline std::string fullMessage(const std::exception& e) {
  std::string message = e.what();
  try {
    std::rethrow_if_nested(e);
  } catch (const std::exception& inner) {
    std::string rest = fullMessage(inner);
    if (rest != message) message += ": " + rest;
  } catch (...) {
  }
  return message;
}

}  // namespace Pramo
