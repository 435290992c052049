// The presets that come with the program are transfer-function files the reader loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "ImportFixtures.h"
#include "import/TransferFunctionPresets.h"
#include "settings/XMLParser.h"
#include "volume/DataLoader.h"

namespace {

using namespace Pramo;
namespace fs = std::filesystem;

TEST(TransferFunctionPresets, EveryPresetIsAFileTheReaderLoads) {
  const auto& presets = Import::transferFunctionPresets();
  // Without the count, an empty list would pass the loop below unchecked.
  ASSERT_EQ(presets.size(), 6u);
  for (const auto& preset : presets) {
    const auto file = Import::presetFile(preset.id);
    ASSERT_TRUE(file) << preset.id;
    auto tf = Tools::XMLParser(*file).load_Transferfunction();
    // Both tables are computed from the loaded points before the opacity is read.
    tf->calculateOpacityFrequency(Volume::DataLoader::DensityScope);
    tf->calculateColorFrequency(Volume::DataLoader::DensityScope);
    const auto& opacity = tf->OpacityFrequency();
    // One density with some opacity is enough.
    EXPECT_GT(*std::max_element(opacity.begin(), opacity.end()), 0.0f) << preset.id << " shows nothing";
    EXPECT_EQ(tf->InterpolationFactor(), 0.5f) << preset.id;
  }
}

// Compared as sets of names without their ending, so both a file without a preset and a preset
// without a file fail.
TEST(TransferFunctionPresets, TheFolderHoldsExactlyThePresets) {
  std::set<std::string> files, ids;
  for (const auto& entry : fs::directory_iterator(PRAMO_SOURCE_DIR "/examples/presets"))
    files.insert(entry.path().stem().string());
  for (const auto& preset : Import::transferFunctionPresets()) ids.insert(preset.id);
  EXPECT_EQ(files, ids);
}

TEST(TransferFunctionPresets, AreLookedForInTheGivenFolderFirst) {
  Testing::TempDir dir;
  // Only paths are compared below, so another preset's contents will do under this name.
  Testing::writeFile(dir.file("ct-bone.xml"),
                     Testing::readFile(PRAMO_SOURCE_DIR "/examples/presets/greyscale.xml"));
  // Set for the whole process, hence removed again below. The expectations in between don't end
  // the test when they fail, so the removal is still reached.
  setenv("PRAMO_PRESET_DIR", dir.path().c_str(), 1);
  EXPECT_EQ(Import::presetFile("ct-bone"), dir.file("ct-bone.xml"));
  // Not in that folder: found in the next.
  EXPECT_EQ(Import::presetFile("ct-lung"), std::string(PRAMO_SOURCE_DIR "/examples/presets/ct-lung.xml"));
  unsetenv("PRAMO_PRESET_DIR");
  EXPECT_FALSE(Import::presetFile("no-such-preset"));
}

}  // namespace
