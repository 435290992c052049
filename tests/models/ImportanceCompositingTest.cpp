/*
 * Checks how the importance compositing model turns one ray's footprint list into a table of
 * levels, and how the modulator then uses that table on samples. The path is
 * setFootprintArrayList, doCompositing, then either getLevelsOfSparseness or modifyRaySample, so a
 * new list has no tested effect until doCompositing runs. The object with the highest importance
 * gets level 1 and the other listed ones 0. The last tests cover parameters, cloning, the refusal
 * of a null modulator, and the model that the volume installs by default.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "math/Error.h"
#include "models/PramoColAndOpModulatorSW.h"
#include "models/PramoMImPCompositingModelSW.h"
#include "volume/VolumeData.h"

namespace {

using Pramo::Interfaces::FootprintArrayList;
using Pramo::Interfaces::LevelsOfSparseness;
using Pramo::Volume::DataStructures::VolumeData;
using Pramo::VolumeRenderer::RenderPrimitives::FootprintElement;
using Pramo::VolumeRenderer::RenderPrimitives::RaySample;
using Pramo::VolumeRenderer::SWVolumeRenderer::PramoCompositingModels::PramoMImPCompositingModelSW;
using Pramo::VolumeRenderer::SWVolumeRenderer::PramoModulationModels::PramoColAndOpModulatorSW;

// Each call creates its own modulator, so no two tests share one. The two numeric parameters are
// left to their defaults, which are 1.0 each.
PramoMImPCompositingModelSW defaultModel() {
  return PramoMImPCompositingModelSW(std::make_shared<PramoColAndOpModulatorSW>());
}

struct LevelCase {
  std::string description;
  FootprintArrayList list;
  std::vector<std::pair<uint16_t, float>> expected;  // every listed ID with its level
};

class LevelsOfSparsenessTable : public ::testing::TestWithParam<LevelCase> {};

// Compares the levels exactly, since they are plain 0 or 1 and carry no rounding.
TEST_P(LevelsOfSparsenessTable, MostImportantObjectGetsOneOthersZero) {
  const LevelCase& c = GetParam();
  auto model = defaultModel();
  model.setFootprintArrayList(&c.list);
  model.doCompositing();
  const LevelsOfSparseness& levels = model.getLevelsOfSparseness();
  for (const auto& [id, level] : c.expected) {
    EXPECT_TRUE(levels.contains(id)) << "object " << id;
    EXPECT_EQ(levels.level(id), level) << "object " << id;
  }
  // Walks the whole ID range, so a stray entry for an object that was not on the ray fails too.
  // The counter has 16 bits: a CAPACITY above 65535 would make it wrap and the loop never end.
  for (uint16_t id = 0; id < LevelsOfSparseness::CAPACITY; ++id) {
    bool listed = false;
    for (const auto& e : c.expected) listed = listed || e.first == id;
    if (!listed) {
      EXPECT_FALSE(levels.contains(id)) << "object " << id;
    }
  }
}

// In the tie case objects 3 and 1 both have importance 7, and 3 wins because it is listed first,
// not because of its ID. The empty list expects nothing, so there the test only proves that all
// IDs are absent.
INSTANTIATE_TEST_SUITE_P(Cases, LevelsOfSparsenessTable,
                         ::testing::Values(LevelCase{"three_objects",
                                                     {{0, 0, 50.0}, {1, 5, 40.0}, {2, 10, 30.0}},
                                                     {{2, 1.0f}, {0, 0.0f}, {1, 0.0f}}},
                                           LevelCase{"tie_first_listed_wins",
                                                     {{3, 7, 50.0}, {1, 7, 40.0}, {0, 0, 30.0}},
                                                     {{3, 1.0f}, {1, 0.0f}, {0, 0.0f}}},
                                           LevelCase{"single_object", {{4, 0, 10.0}}, {{4, 1.0f}}},
                                           LevelCase{"empty_list", {}, {}}),
                         [](const auto& info) { return info.param.description; });

TEST(PramoMImPCompositingModelSW, AbsentListGivesAnEmptyTableAndDropsThePreviousRay) {
  auto model = defaultModel();
  const FootprintArrayList list{{1, 3, 20.0}};
  model.setFootprintArrayList(&list);
  model.doCompositing();
  // Without this check the test could pass on a model that never fills its table at all.
  ASSERT_FALSE(model.getLevelsOfSparseness().empty());
  model.setFootprintArrayList(nullptr);
  // The null list has to go through doCompositing like a real one; this run is what must clear the
  // previous ray's entry for object 1.
  model.doCompositing();
  EXPECT_TRUE(model.getLevelsOfSparseness().empty());
}

TEST(PramoMImPCompositingModelSW, ModulatesSamplesThroughItsModulator) {
  // Objects 0 (importance 0), 1 (5), 2 (10) on one ray.
  auto model = defaultModel();
  const FootprintArrayList list{{0, 0, 50.0}, {1, 5, 40.0}, {2, 10, 30.0}};
  model.setFootprintArrayList(&list);
  model.doCompositing();
  struct Case {
    std::string description;
    uint16_t objectID;
    float expectedOpacity;
  };
  // Object 1 is listed but has level 0, object 5 is not listed at all, and both end at opacity 0.
  // Object 2 has level 1, and 0.6 times 1 is exactly 0.6.
  for (const Case& c : {Case{"less_important_vanishes", 1, 0.0f}, Case{"most_important_keeps", 2, 0.6f},
                        Case{"unlisted_object_vanishes", 5, 0.0f}}) {
    SCOPED_TRACE(c.description);
    RaySample s({0.1f, 0.2f, 0.3f}, 0.6f, c.objectID);
    s.Density(77);
    RaySample& out = model.modifyRaySample(s);
    // The sample is changed in place and handed back by reference, so callers may use either name
    // for it.
    EXPECT_EQ(&out, &s);
    EXPECT_EQ(s.Opacity(), c.expectedOpacity);
    EXPECT_EQ(s.Color(), (std::array<float, 3>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(s.Density(), 77);
  }
}

// A level between 0 and 1 scales the opacity: 0.8 times 0.25 gives 0.2. An ID without an entry,
// here 4, counts as level 0.
TEST(PramoColAndOpModulatorSW, MultipliesOpacityByTheLevel) {
  LevelsOfSparseness levels;
  levels.set(3, 0.25f);
  PramoColAndOpModulatorSW modulator;
  RaySample s({1, 1, 1}, 0.8f, 3);
  modulator.doModulation(s, levels);
  EXPECT_EQ(s.Opacity(), 0.8f * 0.25f);
  RaySample missing({1, 1, 1}, 0.8f, 4);
  modulator.doModulation(missing, levels);
  EXPECT_EQ(missing.Opacity(), 0.0f);
}

TEST(PramoMImPCompositingModelSW, ParametersAccessorsAndErrors) {
  auto model = defaultModel();
  EXPECT_EQ(model.getCountersinkSlope(), 1.0);
  EXPECT_EQ(model.getGradientScaleFactor(), 1.0);
  // Two different values show that the slope comes before the scale factor and that neither lands
  // in the other's place.
  PramoMImPCompositingModelSW custom(std::make_shared<PramoColAndOpModulatorSW>(), 2.5, 0.5);
  EXPECT_EQ(custom.getCountersinkSlope(), 2.5);
  EXPECT_EQ(custom.getGradientScaleFactor(), 0.5);
  custom.setCountersinkSlope(0.3);
  custom.setGradientScaleFactor(0.7);
  EXPECT_EQ(custom.getCountersinkSlope(), 0.3);
  EXPECT_EQ(custom.getGradientScaleFactor(), 0.7);

  auto modulator = std::make_shared<PramoColAndOpModulatorSW>();
  custom.setIPramoModulatonModel(modulator);
  EXPECT_EQ(custom.getIPramoModulationModel(), modulator);
  EXPECT_THROW(custom.setIPramoModulatonModel(nullptr), Pramo::Error);
  EXPECT_EQ(custom.getIPramoModulationModel(), modulator);  // previous state kept
  EXPECT_THROW(PramoMImPCompositingModelSW(nullptr), Pramo::Error);

  auto clone = custom.clone();
  EXPECT_EQ(clone->getCountersinkSlope(), 0.3);
  EXPECT_EQ(clone->getGradientScaleFactor(), 0.7);
  // The clone must own a separate modulator; sharing one would tie the two models together.
  EXPECT_NE(dynamic_cast<PramoMImPCompositingModelSW&>(*clone).getIPramoModulationModel(), modulator);
}

TEST(VolumeDataPramoObjects, CreateGeneralPramoObjectsInstallsTheDefaultModel) {
  VolumeData data({2, 2, 2}, 4096);
  data.createGeneralPramoObjects();
  auto first = data.getIPramoCompositingModel();
  ASSERT_NE(first, nullptr);
  auto* typed = dynamic_cast<PramoMImPCompositingModelSW*>(first.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->getCountersinkSlope(), 1.0);
  EXPECT_EQ(typed->getGradientScaleFactor(), 1.0);
  EXPECT_NE(dynamic_cast<PramoColAndOpModulatorSW*>(typed->getIPramoModulationModel().get()), nullptr);
  data.createGeneralPramoObjects();
  EXPECT_NE(data.getIPramoCompositingModel(), first);  // a new one each time
}

}  // namespace
