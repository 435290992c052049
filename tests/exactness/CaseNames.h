#pragma once

// Test names from the cases' descriptions.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace Pramo::Testing {

/// The case's `what` with every character that is not a letter or digit as '_'.
template <class Case>
std::string caseName(const testing::TestParamInfo<Case>& n_Info) {
  std::string name;
  for (const char c : std::string(n_Info.param.what))
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

}  // namespace Pramo::Testing
