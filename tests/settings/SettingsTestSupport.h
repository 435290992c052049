#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <variant>

#include "settings/ConfigurationSettings.h"
#include "support/ErrorMessage.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "volume/DataLoader.h"

namespace Pramo::Testing {

/// Every class-level value a configuration file can change, as text, so that a test can compare
/// the whole set before and after a read.
inline std::string defaultsSnapshot() {
  std::ostringstream s;
  for (const auto& setting : Volume::CONFIGURATIONSETTINGS) {
    s << setting.keys[0] << '=';
    std::visit([&](const auto* n_Value) { s << *n_Value; }, setting.member);
    s << ' ';
  }
  return s.str();
}

/// Resets the class-level defaults around every test.
class DefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override { Volume::ConfigurationDefaults::reset(); }
  void TearDown() override { Volume::ConfigurationDefaults::reset(); }
  TempDir dir;
};

}  // namespace Pramo::Testing
