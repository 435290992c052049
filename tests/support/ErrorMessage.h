#pragma once

#include <string>

#include "math/Error.h"

namespace Pramo::Testing {

/// The message of the Pramo::Error that n_Action throws, or "<no error>".
template <typename Action>
std::string errorMessage(Action&& n_Action) {
  try {
    n_Action();
  } catch (const Pramo::Error& e) {
    return e.what();
  }
  return "<no error>";
}

}  // namespace Pramo::Testing
