// The first look of a data set: the preset of a scan by its density rule and histogram, the label
// objects' colours over their own densities, the veil of the general object, and a scene after
// loading that takes all of it.
#include <gtest/gtest.h>

#include <set>

#include "scene/FirstLook.h"
#include "scene/SceneSetup.h"
#include "volume/DataLoader.h"

namespace Pramo::Testing {
namespace {

using Scenes::FirstLook;
using Scenes::Scene;
using Volume::DataStructures::Histogram;
using Volume::DataStructures::VolumeData;

constexpr int32_t SCOPE = 4096;

/// Counts of n_Count voxels spread evenly over [n_From, n_To].
std::vector<uint64_t> band(int32_t n_From, int32_t n_To, uint64_t n_Count,
                           std::vector<uint64_t> n_Into = {}) {
  n_Into.resize(SCOPE, 0);
  const auto width = static_cast<uint64_t>(n_To - n_From + 1);
  for (int32_t d = n_From; d <= n_To; ++d) n_Into[static_cast<size_t>(d)] += n_Count / width;
  return n_Into;
}

std::vector<int32_t> asHistogram(const std::vector<uint64_t>& n_Counts) {
  return std::vector<int32_t>(n_Counts.begin(), n_Counts.end());
}

TEST(FirstLook, ThePresetOfAScanByItsRuleAndHistogram) {
  const auto minMax = Import::DensityRule::minMax();
  const auto ct = Import::DensityRule::ct();
  // A head: air at 0, dark tissue from 300, bright tissue to 3000.
  const auto head = band(300, 3000, 1'000'000, band(0, 0, 2'000'000));
  // Skull-stripped: 0 around a brain whose darkest tenth is bright.
  const auto brain = band(2000, 3600, 1'000'000, band(0, 0, 3'000'000));
  // CT in HU + 1024: air, soft tissue around 1060, bone above 1324.
  const auto withBone = band(1324, 2500, 50'000, band(1000, 1100, 1'000'000, band(0, 50, 500'000)));
  const auto softOnly = band(1000, 1100, 1'000'000, band(0, 50, 500'000));
  const struct {
    const char* what;
    Import::DensityRule rule;
    bool imported;
    std::vector<uint64_t> histogram;
    const char* preset;
  } cases[] = {
      {"a .dat file", minMax, false, head, nullptr},
      {"--as-is", Import::DensityRule::asIs(), true, head, nullptr},
      {"an MR head", minMax, true, head, "mr-t1-skin"},
      {"a skull-stripped MR brain", minMax, true, brain, "mr-t1-brain"},
      {"a CT with bone", ct, true, withBone, "ct-bone"},
      {"a CT with little bone", ct, true, softOnly, "ct-soft-tissue"},
      {"an empty scan", minMax, true, band(0, 0, 1000), "mr-t1-skin"},
  };
  for (const auto& c : cases) {
    const auto choice = FirstLook::presetFor(c.rule, c.imported, c.histogram);
    if (c.preset == nullptr) {
      EXPECT_FALSE(choice.has_value()) << c.what;
      continue;
    }
    ASSERT_TRUE(choice.has_value()) << c.what;
    EXPECT_EQ(choice->Id, c.preset) << c.what;
    EXPECT_EQ(choice->reportLine().rfind(
                  "transfer function: the preset \"" + choice->Title + "\" (" + c.preset + "), ", 0),
              0u)
        << choice->reportLine();
    // Every choice is a preset that comes with the program.
    const auto function = FirstLook::presetFunction(*choice);
    ASSERT_TRUE(function.has_value()) << c.what;
    EXPECT_EQ(function->FunctionLength, SCOPE);
  }
}

/// A data set whose objects have the densities given.
VolumeData dataSet(const std::vector<std::vector<uint64_t>>& n_Histograms) {
  VolumeData data({4, 4, 4}, SCOPE);
  data.addGeneralObject("Allgemein", 0, nullptr);
  for (size_t i = 1; i < n_Histograms.size(); ++i) data.addObject("object " + std::to_string(i), 0, nullptr);
  for (size_t i = 0; i < n_Histograms.size(); ++i)
    data.getObjectMember(static_cast<uint16_t>(i))
        ->DensityHistogram(Histogram(asHistogram(n_Histograms[i]), SCOPE));
  return data;
}

TEST(FirstLook, ALabelObjectsColourOverItsOwnDensities) {
  // Densities 1000 … 1999: the 5th percentile at 1049, the median at 1499.
  const VolumeData data = dataSet({band(0, 4095, 4096), band(1000, 1999, 1000)});
  const auto function = FirstLook::labelFunction(data, 1, std::nullopt);
  EXPECT_EQ(function.BackColor, FirstLook::paletteColor(1));
  EXPECT_TRUE(function.ColorSamples.empty());
  const auto table = function.create();
  EXPECT_EQ(table->getOpacity(1000), 0.0f);
  EXPECT_EQ(table->getOpacity(1049), 0.0f);
  EXPECT_GT(table->getOpacity(1300), 0.0f);
  EXPECT_LT(table->getOpacity(1300), FirstLook::LABELOPACITY);
  EXPECT_FLOAT_EQ(table->getOpacity(1499), FirstLook::LABELOPACITY);
  EXPECT_FLOAT_EQ(table->getOpacity(4095), FirstLook::LABELOPACITY);
  // The table's colour where it has one; every density that colour.
  const Tools::Color red(200, 10, 20);
  const auto colored = FirstLook::labelFunction(data, 1, red).create();
  EXPECT_EQ(colored->BackColor(), red);
  const auto rgb = colored->getColor(1500);
  EXPECT_FLOAT_EQ(rgb[0], 200.0f / 255.0f);
  // An object without voxels still shows a ramp.
  const VolumeData empty = dataSet({band(0, 4095, 4096), std::vector<uint64_t>(SCOPE, 0)});
  EXPECT_FLOAT_EQ(FirstLook::labelFunction(empty, 1, std::nullopt).create()->getOpacity(4095),
                  FirstLook::LABELOPACITY);
}

TEST(FirstLook, FifteenDistinctColoursAndAVeil) {
  std::set<std::tuple<int, int, int>> colours;
  for (size_t key = 1; key <= 15; ++key) {
    const Tools::Color c = FirstLook::paletteColor(key);
    colours.insert({c.R, c.G, c.B});
  }
  EXPECT_EQ(colours.size(), 15u);
  const auto general = Scenes::TransferFunctionState::general(SCOPE);
  const auto veil = FirstLook::veil(general);
  EXPECT_EQ(veil.BackColor, general.BackColor);
  for (const auto& [position, opacity] : general.OpacitySamples)
    EXPECT_EQ(veil.OpacitySamples.at(position), opacity * FirstLook::VEIL);
}

TEST(FirstLook, ASceneAfterLoadingTakesIt) {
  const VolumeData data =
      dataSet({band(0, 4095, 4096), band(1000, 1999, 1000), band(500, 600, 100), band(2000, 2100, 100)});
  std::vector<Scene::Object> objects(4);
  objects[0].Name = "Allgemein";
  objects[1].SourceKind = Scene::Object::Kind::Label;
  objects[1].Label = 17;
  objects[2].SourceKind = Scene::Object::Kind::Mask;
  objects[3].SourceKind = Scene::Object::Kind::Label;
  objects[3].Label = 53;
  Scene scene = Scenes::sceneAfterLoading({}, {4, 4, 4}, objects, 64, -1);
  const auto general = *scene.Objects[0].TransferFunction;
  const Tools::Color table(220, 216, 20);
  FirstLook::apply(scene, data, FirstLook::PresetChoice{"mr-t1-skin", "MR T1 skin", "for a test"},
                   {std::nullopt, table, std::nullopt, std::nullopt});
  // The preset, veiled beside the label objects.
  const auto preset = FirstLook::presetFunction({"mr-t1-skin", "MR T1 skin", ""});
  ASSERT_TRUE(preset.has_value());
  EXPECT_EQ(*scene.Objects[0].TransferFunction, FirstLook::veil(*preset));
  EXPECT_EQ(*scene.Objects[1].TransferFunction, FirstLook::labelFunction(data, 1, table));
  EXPECT_EQ(*scene.Objects[2].TransferFunction, general) << "a mask object keeps the default";
  EXPECT_EQ(*scene.Objects[3].TransferFunction, FirstLook::labelFunction(data, 3, std::nullopt));
  EXPECT_EQ(scene.Objects[3].TransferFunction->BackColor, FirstLook::paletteColor(3));
  // Without a preset and without label objects nothing changes.
  Scene plain = Scenes::sceneAfterLoading({}, {4, 4, 4}, {objects[0], objects[2]}, 64, -1);
  const Scene before = plain;
  FirstLook::apply(plain, dataSet({band(0, 4095, 4096), band(500, 600, 100)}), std::nullopt, {});
  EXPECT_EQ(plain, before);
}

}  // namespace
}  // namespace Pramo::Testing
