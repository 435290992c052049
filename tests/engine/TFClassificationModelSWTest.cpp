/*
 * Checks that the model replaces a sample's opacity by the transfer function's entry at the
 * sample's density, and by 0 where the function is missing, empty or too short. The model holds
 * the function through a shared pointer, so later edits, the property and a clone all refer to one
 * object. Samples expected to end at 0 are first given another opacity in several places, so that
 * a model that wrote nothing would fail.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/TFClassificationModelSW.h"

using Pramo::Volume::DataStructures::Transferfunction;
using Pramo::VolumeRenderer::RenderPrimitives::RaySample;
using Pramo::VolumeRenderer::SWVolumeRenderer::ClassificationModels::TFClassificationModelSW;

namespace {
RaySample withDensity(uint16_t n_Density) {
  RaySample s;
  s.Density(n_Density);
  return s;
}
}  // namespace

TEST(TFClassificationModelSWTest, OpacityIsTheFunctionsEntry) {
  auto tf = std::make_shared<Transferfunction>(4096);
  tf->addNewOpacityValue(100, 0.25f);
  tf->addNewOpacityValue(4095, 1.0f);
  const TFClassificationModelSW model(tf);
  // Density 101 lies next to the entry at 100 and still gives 0: nothing is interpolated between
  // entries.
  const struct {
    uint16_t density;
    float opacity;
  } cases[] = {{100, 0.25f}, {4095, 1.0f}, {0, 0.0f}, {101, 0.0f}};
  for (const auto& c : cases) {
    RaySample s = withDensity(c.density);
    s.Opacity(0.9f);  // overwritten, not blended
    // The result is the argument itself, changed in place, not a copy.
    EXPECT_EQ(&model.doClassification(s), &s);
    EXPECT_EQ(s.Opacity(), c.opacity) << "density " << c.density;
  }
  // The function is shared: a later edit is seen at once.
  tf->addNewOpacityValue(101, 0.75f);
  RaySample s = withDensity(101);
  EXPECT_EQ(model.doClassification(s).Opacity(), 0.75f);
}

TEST(TFClassificationModelSWTest, MissingOrShortFunctionGivesTransparentSamples) {
  TFClassificationModelSW none;
  RaySample s = withDensity(10);
  s.Opacity(0.5f);
  EXPECT_EQ(none.doClassification(s).Opacity(), 0.0f);

  const TFClassificationModelSW empty(std::make_shared<Transferfunction>());
  s.Opacity(0.5f);
  EXPECT_EQ(empty.doClassification(s).Opacity(), 0.0f);

  // Length 8 means entries 0 to 7, so density 7 reads the last one and 8 is the first beyond the
  // end.
  auto shortFunction = std::make_shared<Transferfunction>(8);
  shortFunction->addNewOpacityValue(7, 1.0f);
  const TFClassificationModelSW model(shortFunction);
  RaySample inside = withDensity(7);
  RaySample beyond = withDensity(8);
  EXPECT_EQ(model.doClassification(inside).Opacity(), 1.0f);
  EXPECT_EQ(model.doClassification(beyond).Opacity(), 0.0f);
}

TEST(TFClassificationModelSWTest, PropertyAndCloneShareTheFunction) {
  auto a = std::make_shared<Transferfunction>(16);
  auto b = std::make_shared<Transferfunction>(16);
  TFClassificationModelSW model(a);
  EXPECT_EQ(model.TransferFunc(), a);
  model.TransferFunc(b);
  EXPECT_EQ(model.TransferFunc(), b);
  const auto copy = model.clone();
  const auto* tfCopy = dynamic_cast<const TFClassificationModelSW*>(copy.get());
  ASSERT_NE(tfCopy, nullptr);
  // Comparing shared pointers compares addresses: a clone with its own copy of the function would
  // fail even with equal entries.
  EXPECT_EQ(tfCopy->TransferFunc(), b);
}
