/*
 * Checks two models that turn the samples of one ray into a colour and an opacity. Samples enter
 * one at a time through doCompositing, front to back, and doCompositingBackground closes the ray.
 * The DVR model blends and keeps three running values: intensity, opacity and background weight.
 * The local MIP model keeps a single sample, the largest by mean colour or by density, and raises
 * a flag that stops it once values fall after a maximum above its threshold. Calling resetValues
 * between rays clears these running values but not the MIP flag, which needs a call of its own.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "models/DvrCompositingModelSW.h"
#include "models/LMipCompositingModelSW.h"

namespace {

using Pramo::VolumeRenderer::RenderPrimitives::RaySample;
using Pramo::VolumeRenderer::SWVolumeRenderer::CompositingModels::DvrCompositingModelSW;
using Pramo::VolumeRenderer::SWVolumeRenderer::CompositingModels::LMipCompositingModelSW;
using Color3 = std::array<float, 3>;

// The density goes in through its setter, after construction. The DVR tests leave it at 0; among
// the MIP tests it decides the result only in density projection.
RaySample sample(const Color3& n_Color, float n_Opacity, uint16_t n_Density = 0) {
  RaySample s(n_Color, n_Opacity, 0);
  s.Density(n_Density);
  return s;
}

// EXPECT_FLOAT_EQ accepts a difference of 4 ULPs per channel, enough for decimal colours that went
// through arithmetic. Where bit equality matters, the tests use EXPECT_EQ instead.
void expectColor(const Color3& actual, const Color3& expected) {
  for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(actual[c], expected[c]) << "channel " << c;
}

// ---- DVR ----

TEST(DvrCompositingModelSW, StartsAndResetsEmpty) {
  DvrCompositingModelSW model;
  EXPECT_EQ(model.Opacity(), 0.0f);
  expectColor(model.Intensity(), {0, 0, 0});
  // An untouched ray lets the whole background through, so this weight starts at 1 while the
  // opacity starts at 0.
  EXPECT_EQ(model.BackgroundOpacity(), 1.0f);

  // Move all three values away from their start first; otherwise the checks below would pass even
  // if resetValues did nothing.
  model.doCompositing(sample({1, 1, 1}, 0.5f));
  model.resetValues();
  EXPECT_EQ(model.Opacity(), 0.0f);
  expectColor(model.Intensity(), {0, 0, 0});
  EXPECT_EQ(model.BackgroundOpacity(), 1.0f);
}

TEST(DvrCompositingModelSW, RayWithoutSamplesShowsTheBackground) {
  DvrCompositingModelSW model;
  // With opacity 0 and background weight 1 the colour arrives unweakened: I = 0 + 1 × C, and A = 0
  // + 1.
  model.doCompositingBackground({0.2f, 0.4f, 0.6f});
  expectColor(model.Intensity(), {0.2f, 0.4f, 0.6f});
  EXPECT_EQ(model.Opacity(), 1.0f);
}

TEST(DvrCompositingModelSW, TwoHalfOpaqueWhiteSamplesThenWhiteBackground) {
  DvrCompositingModelSW model;
  struct Step {
    float intensity, opacity, background;
  };
  // Second step: I = 0.5 + (1 − 0.5) × 1 × 0.5 = 0.75, A grows the same way, and the weight
  // becomes 0.5 × (1 − 0.75) = 0.125, using the opacity that already includes this sample. These
  // fractions are exact in binary, so EXPECT_EQ is allowed.
  const std::vector<Step> expected = {{0.5f, 0.5f, 0.5f}, {0.75f, 0.75f, 0.125f}};
  for (const Step& step : expected) {
    model.doCompositing(sample({1, 1, 1}, 0.5f));
    expectColor(model.Intensity(), {step.intensity, step.intensity, step.intensity});
    EXPECT_EQ(model.Opacity(), step.opacity);
    EXPECT_EQ(model.BackgroundOpacity(), step.background);
  }
  // The weight 0.125 is added to the opacity as well as to the colour: 0.75 + 0.125 = 0.875 for
  // both.
  model.doCompositingBackground({1, 1, 1});
  expectColor(model.Intensity(), {0.875f, 0.875f, 0.875f});
  EXPECT_EQ(model.Opacity(), 0.875f);
}

TEST(DvrCompositingModelSW, OpaqueSampleHidesEverythingBehind) {
  DvrCompositingModelSW model;
  model.doCompositing(sample({0.25f, 0.5f, 0.75f}, 1.0f));
  EXPECT_EQ(model.Opacity(), 1.0f);
  EXPECT_EQ(model.BackgroundOpacity(), 0.0f);
  // With A = 1 the factor 1 − A is 0, so this sample adds nothing, and the weight of 0 shuts out
  // the background too.
  model.doCompositing(sample({1, 1, 1}, 0.7f));
  model.doCompositingBackground({1, 1, 1});
  expectColor(model.Intensity(), {0.25f, 0.5f, 0.75f});
  EXPECT_EQ(model.Opacity(), 1.0f);
}

TEST(DvrCompositingModelSW, IntensityIsClampedAfterEveryStepButOpacityIsNot) {
  DvrCompositingModelSW model;
  for (int k = 0; k < 4; ++k) {
    // Unclamped, red would reach 5.0 × 0.6 = 3.0 and blue 1.8 in the very first step, so the limit
    // is tested from the start; green begins at 0.06 and stays far below it.
    model.doCompositing(sample({5.0f, 0.1f, 3.0f}, 0.6f));
    for (float channel : model.Intensity()) EXPECT_LE(channel, 1.0f);
  }
  model.doCompositingBackground({1, 1, 1});
  for (float channel : model.Intensity()) EXPECT_LE(channel, 1.0f);
}

TEST(DvrCompositingModelSW, BackgroundWeightIsTheProductNotOneMinusOpacity) {
  // After 0.1 and 0.1: A = 0.19, B = 0.9 × 0.81 = 0.729, so the background adds 0.729, not 0.81.
  DvrCompositingModelSW model;
  // Black samples add opacity but no colour, so the final intensity is the background's share
  // alone.
  model.doCompositing(sample({0, 0, 0}, 0.1f));
  model.doCompositing(sample({0, 0, 0}, 0.1f));
  EXPECT_FLOAT_EQ(model.BackgroundOpacity(), 0.729f);
  model.doCompositingBackground({1, 1, 1});
  expectColor(model.Intensity(), {0.729f, 0.729f, 0.729f});
  // 0.19 from the two samples plus the weight 0.729. The sum stays below 1 because the weight is
  // smaller than 1 − A.
  EXPECT_FLOAT_EQ(model.Opacity(), 0.919f);
}

TEST(DvrCompositingModelSW, SingleRoundingOrderInFloat) {
  // I = I + ((1 − A) × C) × α in float, one rounding per operation.
  DvrCompositingModelSW model;
  const Color3 c{0.3f, 0.7f, 0.11f};
  const float a1 = 0.37f, a2 = 0.61f;
  model.doCompositing(sample(c, a1));
  model.doCompositing(sample(c, a2));
  float I[3] = {0, 0, 0};
  float A = 0.0f;
  for (float a : {a1, a2}) {
    for (int k = 0; k < 3; ++k) {
      // volatile stores every intermediate as a float, so the compiler can't fuse a multiply with
      // an add or keep extra precision. Either could change the last bit, and the comparisons at
      // the end are exact.
      volatile float w = 1.0f - A;
      volatile float wc = w * c[k];
      volatile float add = wc * a;
      I[k] = I[k] + add;
    }
    // A may grow only after all three channels have used its old value; otherwise the sample would
    // be dimmed by its own opacity.
    volatile float rest = 1.0f - A;
    volatile float grow = rest * a;
    A = A + grow;
  }
  for (int k = 0; k < 3; ++k) EXPECT_EQ(model.Intensity()[k], I[k]);
  EXPECT_EQ(model.Opacity(), A);
}

TEST(DvrCompositingModelSW, PropertiesAndCloneAreIndependent) {
  DvrCompositingModelSW model;
  model.Intensity({0.1f, 0.2f, 0.3f});
  model.Opacity(0.4f);
  auto copy = model.clone();
  // Resetting the original after cloning shows that the copy holds its own values and shares no
  // state.
  model.resetValues();
  expectColor(copy->Intensity(), {0.1f, 0.2f, 0.3f});
  EXPECT_EQ(copy->Opacity(), 0.4f);
}

// ---- local MIP ----

struct MipCase {
  std::string description;
  uint8_t mode;
  // Measured against the mean of the colour channels in intensity mode and against the density in
  // density mode, hence 0.1 or 0.5 in some cases and 100 or 300 in others.
  float threshold;
  std::vector<std::pair<float, uint16_t>> samples;  // (grey value, density)
  // Serves as the expected opacity too, because each sample is fed its grey value as opacity.
  float expectedGrey;
  bool expectedFlag;
};

// Holds no state. The test body builds a new model for each case, so a flag raised in one can't
// reach the next.
class LMipSequence : public ::testing::TestWithParam<MipCase> {};

TEST_P(LMipSequence, KeepsTheMaximumAndStopsAtALocalMaximumAboveTheThreshold) {
  const MipCase& c = GetParam();
  LMipCompositingModelSW model(c.threshold, c.mode);
  // The loop goes on after the flag is up, so it is the model itself that has to ignore the later
  // samples.
  for (const auto& [grey, density] : c.samples)
    model.doCompositing(sample({grey, grey, grey}, grey, density));
  expectColor(model.Intensity(), {c.expectedGrey, c.expectedGrey, c.expectedGrey});
  EXPECT_EQ(model.Opacity(), c.expectedGrey);
  EXPECT_EQ(model.LocalMaximumFound(), c.expectedFlag);
}

// The cases pin down the stop rule: the flag rises when a value drops below the stored maximum and
// that maximum, not the new value, lies strictly above the threshold. Densities 300 then 100 stop
// at threshold 100 but not at 300; 80 then 40 at threshold 100 is passed over, so 200 can still
// win. Mode 2 matches neither projection and stores nothing. The descriptions become test names,
// so they must be unique and contain no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, LMipSequence,
    ::testing::Values(MipCase{"intensity_rising",
                              LMipCompositingModelSW::INTENSITY_PROJECTION,
                              0.1f,
                              {{0.2f, 0}, {0.4f, 0}, {0.6f, 0}},
                              0.6f,
                              false},
                      MipCase{"intensity_fall_below_threshold_ignored",
                              LMipCompositingModelSW::INTENSITY_PROJECTION,
                              0.5f,
                              {{0.3f, 0}, {0.1f, 0}, {0.8f, 0}},
                              0.8f,
                              false},
                      MipCase{"intensity_fall_above_threshold_stops",
                              LMipCompositingModelSW::INTENSITY_PROJECTION,
                              0.5f,
                              {{0.6f, 0}, {0.2f, 0}, {0.9f, 0}},
                              0.6f,
                              true},
                      MipCase{"intensity_equal_values_last_wins",
                              LMipCompositingModelSW::INTENSITY_PROJECTION,
                              0.1f,
                              {{0.5f, 0}, {0.5f, 0}},
                              0.5f,
                              false},
                      MipCase{"density_rising",
                              LMipCompositingModelSW::DENSITY_PROJECTION,
                              100.0f,
                              {{0.1f, 10}, {0.2f, 50}, {0.3f, 90}},
                              0.3f,
                              false},
                      MipCase{"density_fall_below_threshold_ignored",
                              LMipCompositingModelSW::DENSITY_PROJECTION,
                              100.0f,
                              {{0.1f, 80}, {0.2f, 40}, {0.3f, 200}},
                              0.3f,
                              false},
                      MipCase{"density_fall_above_threshold_stops",
                              LMipCompositingModelSW::DENSITY_PROJECTION,
                              100.0f,
                              {{0.4f, 300}, {0.2f, 100}, {0.9f, 4000}},
                              0.4f,
                              true},
                      MipCase{"density_threshold_equal_is_not_above",
                              LMipCompositingModelSW::DENSITY_PROJECTION,
                              300.0f,
                              {{0.4f, 300}, {0.2f, 100}},
                              0.4f,
                              false},
                      MipCase{"other_mode_takes_nothing", 2, 0.0f, {{0.4f, 300}}, 0.0f, false}),
    [](const auto& info) { return info.param.description; });

TEST(LMipCompositingModelSW, EqualValuesReplaceTheStoredSample) {
  LMipCompositingModelSW model(0.1f, LMipCompositingModelSW::INTENSITY_PROJECTION);
  // The mean 0.2 lies above the threshold 0.1, so if a tie counted as a fall, the flag would rise
  // here and the first colour would stay.
  model.doCompositing(sample({0.6f, 0.0f, 0.0f}, 0.3f));
  model.doCompositing(sample({0.0f, 0.0f, 0.6f}, 0.9f));  // the same mean
  expectColor(model.Intensity(), {0.0f, 0.0f, 0.6f});
  EXPECT_EQ(model.Opacity(), 0.9f);

  LMipCompositingModelSW density(1000.0f, LMipCompositingModelSW::DENSITY_PROJECTION);
  density.doCompositing(sample({0.1f, 0.1f, 0.1f}, 0.1f, 500));
  density.doCompositing(sample({0.2f, 0.2f, 0.2f}, 0.2f, 500));
  EXPECT_EQ(density.Opacity(), 0.2f);
  EXPECT_EQ(density.Density(), 500);
}

TEST(LMipCompositingModelSW, BackgroundOnlyWithoutOpaqueSample) {
  const Color3 back{0.1f, 0.2f, 0.3f};
  LMipCompositingModelSW empty(0.5f, LMipCompositingModelSW::INTENSITY_PROJECTION);
  empty.doCompositingBackground(back);
  expectColor(empty.Intensity(), back);
  // Unlike the DVR model, this one takes over the background colour without adding opacity.
  EXPECT_EQ(empty.Opacity(), 0.0f);

  LMipCompositingModelSW transparent(0.5f, LMipCompositingModelSW::INTENSITY_PROJECTION);
  // A grey of 0.4 with opacity 0 counts as no hit, so the background replaces it outright.
  transparent.doCompositing(sample({0.4f, 0.4f, 0.4f}, 0.0f));
  transparent.doCompositingBackground(back);
  expectColor(transparent.Intensity(), back);

  LMipCompositingModelSW hit(0.5f, LMipCompositingModelSW::INTENSITY_PROJECTION);
  hit.doCompositing(sample({0.4f, 0.4f, 0.4f}, 0.4f));
  // An opacity of 0.4 already keeps the background out completely; nothing is blended in.
  hit.doCompositingBackground(back);
  expectColor(hit.Intensity(), {0.4f, 0.4f, 0.4f});
}

TEST(LMipCompositingModelSW, ResetKeepsTheFlagUntilTheCasterClearsIt) {
  LMipCompositingModelSW model(200.0f, LMipCompositingModelSW::DENSITY_PROJECTION);
  model.doCompositing(sample({0.5f, 0.5f, 0.5f}, 0.5f, 400));
  model.doCompositing(sample({0.1f, 0.1f, 0.1f}, 0.1f, 100));
  ASSERT_TRUE(model.LocalMaximumFound());

  // Colour, opacity and density are cleared but the flag stays up. Code that reuses a model for
  // the next ray must lower the flag as well, or that ray's samples are all dropped.
  model.resetValues();
  EXPECT_EQ(model.Opacity(), 0.0f);
  EXPECT_EQ(model.Density(), 0);
  expectColor(model.Intensity(), {0, 0, 0});
  model.doCompositing(sample({0.9f, 0.9f, 0.9f}, 0.9f, 900));
  EXPECT_TRUE(model.LocalMaximumFound());
  EXPECT_EQ(model.Opacity(), 0.0f);  // ignored while the flag is set

  model.LocalMaximumFound(false);
  model.doCompositing(sample({0.9f, 0.9f, 0.9f}, 0.9f, 900));
  EXPECT_EQ(model.Opacity(), 0.9f);
  // Threshold and projection mode are settings, not ray state, so they survive both the reset and
  // the lowered flag.
  EXPECT_EQ(model.Threshold(), 200.0f);
  EXPECT_EQ(model.ProjectionMode(), LMipCompositingModelSW::DENSITY_PROJECTION);
}

TEST(LMipCompositingModelSW, CloneCarriesTheRayStateAndThenGoesItsOwnWay) {
  LMipCompositingModelSW model(0.2f, LMipCompositingModelSW::INTENSITY_PROJECTION);
  model.doCompositing(sample({0.5f, 0.5f, 0.5f}, 0.5f));
  auto copy = model.clone();
  // The fall from 0.5 to 0.1, with 0.5 above the threshold 0.2, raises the flag in the original
  // only, since the copy was taken before.
  model.doCompositing(sample({0.1f, 0.1f, 0.1f}, 0.1f));
  EXPECT_TRUE(model.LocalMaximumFound());
  // The cast to a reference throws std::bad_cast if clone produced another type, which fails the
  // test.
  auto& typed = dynamic_cast<LMipCompositingModelSW&>(*copy);
  EXPECT_FALSE(typed.LocalMaximumFound());
  EXPECT_EQ(typed.Threshold(), 0.2f);
  EXPECT_EQ(typed.Opacity(), 0.5f);
}

}  // namespace
