/*
 * Checks how a Transferfunction turns sparse samples at positions from 0 to 1 into one opacity and
 * one colour per density, and how such tables are resampled or converted to and from editor
 * pixels. The tests of computed tables set samples, back colour and factor first and then call a
 * calculate method, which fills the arrays that getOpacity and getColor read. Expected colours
 * come from rgbOf and mix, which work in single precision so that results can be compared exactly.
 * Each test builds its own objects, so the tests may run in any order.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "math/Color.h"
#include "volume/DataLoader.h"
#include "volume/Transferfunction.h"

namespace {

using Pramo::Tools::Color;
using Pramo::Volume::DataLoader;
using Pramo::Volume::DataStructures::Transferfunction;
using RGB = std::array<float, 3>;

// Densities run from 0 to 4095, so a position p lands on p times 4095, rounded, and not on p times
// 4096.
constexpr int32_t N = 4096;
const Color RED{255, 0, 0};
const Color GREEN{0, 255, 0};
const Color BLUE{0, 0, 255};

RGB rgbOf(const Color& c) {
  return {static_cast<float>(c.R) / 255.0f, static_cast<float>(c.G) / 255.0f,
          static_cast<float>(c.B) / 255.0f};
}

/// ((1 − t)·c1 + t·c2) / 255 per channel, in single precision.
RGB mix(const Color& c1, const Color& c2, float t) {
  // The sum is formed before the division by 255. Another order could change the last bit, and the
  // tests compare with ==.
  const auto channel = [t](uint8_t a, uint8_t b) {
    return ((1.0f - t) * static_cast<float>(a) + t * static_cast<float>(b)) / 255.0f;
  };
  return {channel(c1.R, c2.R), channel(c1.G, c2.G), channel(c1.B, c2.B)};
}

TEST(Transferfunction, ConstructorsStartWithFactorHalfAndTheDvrBackColor) {
  const Transferfunction empty;
  EXPECT_EQ(empty.FunctionLength(), 0);
  EXPECT_TRUE(empty.OpacityFrequency().empty());
  EXPECT_TRUE(empty.ColorFrequency()[0].empty());
  EXPECT_EQ(empty.InterpolationFactor(), 0.5f);
  EXPECT_EQ(empty.BackColor(), DataLoader::Default_DvrColor);

  const Transferfunction sized(16);
  EXPECT_EQ(sized.FunctionLength(), 16);
  EXPECT_EQ(sized.OpacityFrequency(), std::vector<float>(16, 0.0f));
  for (const auto& channel : sized.ColorFrequency()) EXPECT_EQ(channel, std::vector<float>(16, 0.0f));
  EXPECT_TRUE(sized.OpacitySamples().empty());
  EXPECT_TRUE(sized.ColorSamples().empty());

  // The colour samples come before the opacity samples in this constructor. Colours are stored
  // channel by channel, so density 1 collects the second entry of each channel: 2, 4 and 6.
  const Transferfunction given({0.25f, 0.5f}, {{{1, 2}, {3, 4}, {5, 6}}}, 2, {{0.5f, -1}}, {{0.0f, 1.0f}});
  EXPECT_EQ(given.FunctionLength(), 2);
  EXPECT_EQ(given.getOpacity(1), 0.5f);
  EXPECT_EQ(given.getColor(1), (RGB{2, 4, 6}));
  EXPECT_EQ(given.ColorSamples().at(0.5f), -1);
  EXPECT_EQ(given.OpacitySamples().at(0.0f), 1.0f);
}

// The neighbouring entries are read as well, so a write that spills over shows.
TEST(Transferfunction, DirectWritesChangeOneEntry) {
  Transferfunction tf(8);
  tf.addNewOpacityValue(3, 0.75f);
  tf.addNewColorValue(5, {0.1f, 0.2f, 0.3f});
  EXPECT_EQ(tf.getOpacity(3), 0.75f);
  EXPECT_EQ(tf.getOpacity(4), 0.0f);
  EXPECT_EQ(tf.getColor(5), (RGB{0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(tf.getColor(4), (RGB{0, 0, 0}));
}

TEST(Transferfunction, GeneralTransferIsAnOpacityRampInTheBackColor) {
  const auto tf = Transferfunction::CreateGeneralTransfer(N);
  ASSERT_NE(tf, nullptr);
  EXPECT_EQ(tf->FunctionLength(), N);
  EXPECT_EQ(tf->InterpolationFactor(), 0.5f);
  EXPECT_EQ(tf->BackColor(), BLUE);
  EXPECT_EQ(tf->OpacitySamples(), (Transferfunction::OpacitySampleTable{{0.0f, 0.0f}, {1.0f, 1.0f}}));
  EXPECT_TRUE(tf->ColorSamples().empty());

  const float slope = 1.0f / 4095.0f;
  // The expected value multiplies by a rounded slope instead of dividing by 4095, since the two
  // can differ in the last bit. ASSERT stops at the first wrong density instead of reporting
  // thousands.
  for (int32_t d = 0; d < N; ++d) {
    ASSERT_EQ(tf->getOpacity(d), static_cast<float>(d) * slope) << "density " << d;
    ASSERT_EQ(tf->getColor(d), (RGB{0, 0, 1})) << "density " << d;
  }
  EXPECT_EQ(tf->getOpacity(0), 0.0f);
  EXPECT_NEAR(tf->getOpacity(2048), 0.50012f, 1e-5f);
  // The product 4095 x slope need not be exactly 1 in single precision, hence the tolerance.
  EXPECT_NEAR(tf->getOpacity(4095), 1.0f, 1e-6f);
}

TEST(Transferfunction, OpacityRampBetweenTwoInnerSamples) {
  Transferfunction tf(N);
  tf.OpacitySamples({{0.25f, 0.0f}, {0.75f, 1.0f}});
  tf.calculateOpacityFrequency(N);
  // round(1023.75) = 1024, round(3071.25) = 3071.
  const float slope = 1.0f / 2047.0f;
  for (int32_t d = 0; d < N; ++d) {
    // Both end densities belong to the ramp, and outside it the opacity stays 0 instead of
    // continuing the nearest sample. Density 2048, for example, gets 1024 / 2047, about 0.50024.
    const float expected = d < 1024 || d > 3071 ? 0.0f : static_cast<float>(d - 1024) * slope;
    ASSERT_EQ(tf.getOpacity(d), expected) << "density " << d;
  }
  EXPECT_NEAR(tf.getOpacity(3071), 1.0f, 1e-6f);
}

TEST(Transferfunction, OpacitySpecialSampleSets) {
  struct Case {
    const char* description;
    Transferfunction::OpacitySampleTable samples;
    std::vector<std::pair<int32_t, float>> expected;
  };
  // Opacity is written pair by pair in order of position. In the third set the pair ending at 2048
  // is followed by one starting there, which sets the value to exactly 1. In the fourth, 0.50001 x
  // 4095 is about 2047.54, so both samples land on 2048 and the first opacity, 0.3, stays.
  const std::vector<Case> cases = {
      {"a position of 0.5 lands on 2048 (2047.5 rounds to even)",
       {{0.5f, 1.0f}, {1.0f, 1.0f}},
       {{2047, 0.0f}, {2048, 1.0f}, {4095, 1.0f}}},
      {"a single sample makes no pair", {{0.5f, 1.0f}}, {{0, 0.0f}, {2048, 0.0f}, {4095, 0.0f}}},
      {"the next pair's start wins on a shared density",
       {{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.25f}},
       {{2048, 1.0f}, {4095, 0.25f}}},
      {"two positions on one density give slope 0",
       {{0.5f, 0.3f}, {0.50001f, 0.9f}},
       {{2047, 0.0f}, {2048, 0.3f}, {2049, 0.0f}}},
      {"positions outside [0, 1] stay inside the array",
       {{-0.5f, 1.0f}, {1.5f, 1.0f}},
       {{0, 1.0f}, {4095, 1.0f}}},
  };
  for (const auto& c : cases) {
    // A fresh object per case, so that no opacity from an earlier case can remain in the array.
    Transferfunction tf(N);
    tf.OpacitySamples(c.samples);
    tf.calculateOpacityFrequency(N);
    ASSERT_EQ(tf.OpacityFrequency().size(), static_cast<size_t>(N)) << c.description;
    for (const auto& [density, opacity] : c.expected) {
      EXPECT_EQ(tf.getOpacity(density), opacity) << c.description << ", density " << density;
    }
  }
}

TEST(Transferfunction, PositionsRoundHalvesToEven) {
  // n = 6: 0.5 · 5 = 2.5 rounds to 2, 0.7 · 5 = 3.5 to 4.
  Transferfunction tf(6);
  tf.OpacitySamples({{0.5f, 1.0f}, {0.7f, 1.0f}});
  tf.calculateOpacityFrequency(6);
  // The ones at 2, 3 and 4 show both roundings: halves rounded up would start the run at 3.
  EXPECT_EQ(tf.OpacityFrequency(), (std::vector<float>{0, 0, 1, 1, 1, 0}));

  tf.BackColor(BLUE);
  // Factor 0 turns each range into one flat colour, which makes the border visible: density 1
  // still has the red of the first range's right end, density 2 already the back colour.
  tf.InterpolationFactor(0.0f);
  tf.ColorSamples({{0.5f, RED.ToArgb()}});
  tf.calculateColorFrequency(6);
  EXPECT_EQ(tf.getColor(1), rgbOf(RED));
  EXPECT_EQ(tf.getColor(2), rgbOf(BLUE)) << "the last range starts at density 2";
}

TEST(Transferfunction, WithoutColorSamplesEveryDensityHasTheBackColor) {
  Transferfunction tf(64);
  tf.BackColor(Color(255, 128, 0));
  tf.calculateColorFrequency(64);
  for (int32_t d = 0; d < 64; ++d) ASSERT_EQ(tf.getColor(d), rgbOf(Color(255, 128, 0))) << d;
}

// The factor keeps its initial 0.5, so both ranges are linear. They are [0, 2048) and [2048,
// 4096), each 2048 long; the last density therefore stops one step short of the back colour, at
// 2047 / 2048.
TEST(Transferfunction, OneColorSampleFadesFromAndToTheBackColor) {
  Transferfunction tf(N);
  tf.BackColor(BLUE);
  tf.ColorSamples({{0.5f, RED.ToArgb()}});
  tf.calculateColorFrequency(N);
  EXPECT_EQ(tf.getColor(0), rgbOf(BLUE));
  EXPECT_EQ(tf.getColor(1024), mix(BLUE, RED, 1024.0f / 2048.0f));
  EXPECT_EQ(tf.getColor(2047), mix(BLUE, RED, 2047.0f / 2048.0f));
  EXPECT_EQ(tf.getColor(2048), rgbOf(RED));
  EXPECT_EQ(tf.getColor(4095), mix(RED, BLUE, 2047.0f / 2048.0f));
  EXPECT_NEAR(tf.getColor(4095)[2], 1.0f, 1e-3f);
}

// Two samples make three ranges: [0, 1024), [1024, 3071) and [3071, 4096). The right end is left
// out, which is why the cases probe the densities on either side of each border.
TEST(Transferfunction, InterpolationFactorShapesEveryRange) {
  // Red at 0.25 (density 1024), green at 0.75 (3071), back colour blue.
  struct Case {
    float factor;
    int32_t density;
    RGB expected;
  };
  const std::vector<Case> cases = {
      // Factor 0: the colour of the right end from the first density on.
      {0.0f, 0, rgbOf(RED)},
      {0.0f, 1023, rgbOf(RED)},
      {0.0f, 1024, rgbOf(GREEN)},
      {0.0f, 3070, rgbOf(GREEN)},
      {0.0f, 3071, rgbOf(BLUE)},
      {0.0f, 4095, rgbOf(BLUE)},
      // Factor 1: the colour of the left end up to and including the last density.
      {1.0f, 0, rgbOf(BLUE)},
      {1.0f, 1023, rgbOf(BLUE)},
      {1.0f, 1024, rgbOf(RED)},
      {1.0f, 3070, rgbOf(RED)},
      {1.0f, 3071, rgbOf(GREEN)},
      {1.0f, 4095, rgbOf(GREEN)},
      // Factor 0.5: linear across the range.
      {0.5f, 2047, mix(RED, GREEN, 1023.0f / 2047.0f)},
  };
  for (const auto& c : cases) {
    Transferfunction tf(N);
    tf.BackColor(BLUE);
    tf.ColorSamples({{0.25f, RED.ToArgb()}, {0.75f, GREEN.ToArgb()}});
    tf.InterpolationFactor(c.factor);
    tf.calculateColorFrequency(N);
    EXPECT_EQ(tf.getColor(c.density), c.expected) << "factor " << c.factor << ", density " << c.density;
  }
}

// Below 0.5 the fade is squeezed into the start of the range: with factor 0.25 it ends at density
// 5, so density 2 is 2/5 of the way. Above 0.5 it is pushed to the end: with 0.75 red holds up to
// 4.5 and the rest fades over 5.5, so density 5 is 0.5/5.5 of the way. The sample at density 0
// leaves no room for a range before it.
TEST(Transferfunction, SqueezedAndPushedTransitionsOnASmallScope) {
  // n = 11: red at 0 (density 0), blue at 1 (density 10); back colour green.
  struct Case {
    float factor;
    int32_t density;
    RGB expected;
  };
  const std::vector<Case> cases = {
      // f = 0.25: k = 0.5, L = 10, E = 5.
      {0.25f, 0, rgbOf(RED)},
      {0.25f, 2, mix(RED, BLUE, 2.0f / 5.0f)},
      {0.25f, 4, mix(RED, BLUE, 4.0f / 5.0f)},
      {0.25f, 5, rgbOf(BLUE)},
      {0.25f, 9, rgbOf(BLUE)},
      {0.25f, 10, rgbOf(BLUE)},  // last range [10, 11) from blue to green starts at t = 0
      // f = 0.75: k = 0.5, L = |10 − 0 − 1| = 9, S = 4.5.
      {0.75f, 4, rgbOf(RED)},
      {0.75f, 5, mix(RED, BLUE, 0.5f / 5.5f)},
      {0.75f, 9, mix(RED, BLUE, 4.5f / 5.5f)},
  };
  for (const auto& c : cases) {
    Transferfunction tf(11);
    tf.BackColor(GREEN);
    tf.ColorSamples({{0.0f, RED.ToArgb()}, {1.0f, BLUE.ToArgb()}});
    // The factor has to be set before the calculation, which bakes it into the colour array.
    tf.InterpolationFactor(c.factor);
    tf.calculateColorFrequency(11);
    EXPECT_EQ(tf.getColor(c.density), c.expected) << "factor " << c.factor << ", density " << c.density;
  }
}

TEST(Transferfunction, DrawModeConversionsRoundTrip) {
  constexpr int32_t W = 512;
  constexpr int32_t H = 264;
  const Transferfunction::OpacitySampleTable opacity = {{0.0f, 0.0f}, {0.5f, 0.25f}, {1.0f, 1.0f}};
  // Pixel rows count downwards, so opacity 1 is row 0 and opacity 0 is row 264: 0.25 gives 0.75 x
  // 264 = 198. Columns are the position times 512.
  const auto draw = Transferfunction::convertOpacitySamplesToDrawMode(opacity, W, H);
  EXPECT_EQ(draw, (Transferfunction::DrawOpacitySampleTable{{0, 264}, {256, 198}, {512, 0}}));
  // The round trip is exact because these samples fall on whole pixels; others would come back
  // rounded.
  EXPECT_EQ(Transferfunction::convertOpacitySamplesToSaveMode(draw, W, H), opacity);

  // The editor's handles (0, 264), (256, 0), (512, 264).
  EXPECT_EQ(Transferfunction::convertOpacitySamplesToSaveMode({{0, 264}, {256, 0}, {512, 264}}, W, H),
            (Transferfunction::OpacitySampleTable{{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}}));

  // A later sample on the same column replaces an earlier one; halves round to even.
  EXPECT_EQ(Transferfunction::convertOpacitySamplesToDrawMode({{0.5f, 0.0f}, {0.5009f, 1.0f}}, W, H),
            (Transferfunction::DrawOpacitySampleTable{{256, 0}}));
  EXPECT_EQ(Transferfunction::convertOpacitySamplesToDrawMode({{1.0f / 1024.0f, 0.5f}}, W, H),
            (Transferfunction::DrawOpacitySampleTable{{0, 132}}));

  const Transferfunction::ColorSampleTable colors = {{0.25f, RED.ToArgb()}, {1.0f, BLUE.ToArgb()}};
  // Colour samples have a column but no row, so the width is enough and the colour value passes
  // through unchanged.
  const auto drawColors = Transferfunction::convertColorSamplesToDrawMode(colors, W);
  EXPECT_EQ(drawColors, (Transferfunction::DrawColorSampleTable{{128, RED.ToArgb()}, {512, BLUE.ToArgb()}}));
  EXPECT_EQ(Transferfunction::convertColorSamplesToSaveMode(drawColors, W), colors);
}

TEST(Transferfunction, Resampling) {
  const std::vector<float> ramp = {0, 1, 2, 3, 4};
  // Keeps every second entry and as many as fit whole: 5 / 2 = 2 entries, from indices 0 and 2, so
  // the 4 is dropped.
  EXPECT_EQ(Transferfunction::getDownSampledOpacity(2, ramp), (std::vector<float>{0, 2}));
  EXPECT_EQ(Transferfunction::getDownSampledOpacity(1, ramp), ramp);
  // A factor above the length leaves 5 / 6 = 0 entries, which gives an empty array.
  EXPECT_EQ(Transferfunction::getDownSampledOpacity(6, ramp), std::vector<float>{});

  // m = 3, factor 2: a step, an equal pair, the last entry repeated, entries from 6 on stay 0.
  EXPECT_EQ(Transferfunction::getUpSampledOpacity(8, 2, {0.0f, 1.0f, 1.0f}),
            (std::vector<float>{0, 0.5f, 1, 1, 1, 1, 0, 0}));
  // Two entries times factor 3 fill all six places. The steps are i x 0.9 / 3, multiplied before
  // dividing to match to the last bit, and the last entry is repeated since it has no right
  // neighbour.
  EXPECT_EQ(Transferfunction::getUpSampledOpacity(6, 3, {0.0f, 0.9f}),
            (std::vector<float>{0, 1.0f * 0.9f / 3.0f, 2.0f * 0.9f / 3.0f, 0.9f, 0.9f, 0.9f}));

  const Transferfunction::ColorArray colors = {{{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}}};
  const auto down = Transferfunction::getDownSampledColors(2, colors);
  EXPECT_EQ(down[0], (std::vector<float>{0, 2}));
  EXPECT_EQ(down[2], (std::vector<float>{8, 10}));
  // Going down and up again does not restore the input: the dropped 3 comes back as a repeated 2.
  const auto up = Transferfunction::getUpSampledColors(4, 2, down);
  EXPECT_EQ(up[0], (std::vector<float>{0, 1, 2, 2}));
  EXPECT_EQ(up[1], (std::vector<float>{4, 5, 6, 6}));
}

// Samples are present although there is no density for them to land on, so both calculations must
// finish without writing an entry.
TEST(Transferfunction, EmptyScopeComputesEmptyArrays) {
  Transferfunction tf;
  tf.OpacitySamples({{0.0f, 0.0f}, {1.0f, 1.0f}});
  tf.ColorSamples({{0.5f, RED.ToArgb()}});
  tf.calculateOpacityFrequency(0);
  tf.calculateColorFrequency(0);
  EXPECT_TRUE(tf.OpacityFrequency().empty());
  EXPECT_TRUE(tf.ColorFrequency()[1].empty());
}

}  // namespace
