#include <gtest/gtest.h>

#include "settings/ConfigurationSettings.h"
#include "volume/DataLoader.h"

namespace {

using Pramo::Volume::ConfigurationDefaults;
using Pramo::Volume::CONFIGURATIONSETTINGS;

// The loader's class-level values start with their built-in values, which its source writes out
// and the table gives again: the two must agree. (CTest runs every case in a process of its own, so
// nothing has changed the values before this case.)
TEST(ConfigurationSettings, TheLoaderStartsWithTheTablesBuiltInValues) {
  const ConfigurationDefaults atStart = ConfigurationDefaults::save();
  ConfigurationDefaults::reset();
  const ConfigurationDefaults builtIn = ConfigurationDefaults::save();
  ASSERT_EQ(atStart.Values.size(), CONFIGURATIONSETTINGS.size());
  for (size_t i = 0; i < CONFIGURATIONSETTINGS.size(); ++i)
    EXPECT_EQ(atStart.Values[i], builtIn.Values[i]) << CONFIGURATIONSETTINGS[i].keys[0];
}

}  // namespace
