#include <gtest/gtest.h>

#include <cmath>

#include "volume/Histogram.h"
#include "volume/TransferFuncDrawing.h"
#include "volume/Transferfunction.h"

namespace Pramo::Testing {
namespace {

using Tools::Color;
using Volume::DataStructures::Histogram;
using Volume::DataStructures::TransferFuncDrawing;
using Volume::DataStructures::Transferfunction;

const Color BLUE(0, 0, 255);
const Color RED(255, 0, 0);

uint8_t mixed(double c1, double c2, double t) {
  return static_cast<uint8_t>(std::nearbyint((1.0 - t) * c1 + t * c2));
}

TEST(TransferFuncDrawing, SortedIndices) {
  EXPECT_TRUE(TransferFuncDrawing::SortOpacityIndices({}).empty());
  EXPECT_EQ(TransferFuncDrawing::SortOpacityIndices({{512, 0}, {0, 264}, {100, 7}}),
            (std::vector<int32_t>{0, 100, 512}));
  EXPECT_FALSE(TransferFuncDrawing::SortColorIndices({}).has_value());
  EXPECT_EQ(TransferFuncDrawing::SortColorIndices({{40, -1}, {3, 5}}).value(), (std::vector<int32_t>{3, 40}));
}

TEST(TransferFuncDrawing, LinearColorBarOfOneSample) {
  // Red at column 100, back colour blue, factor 0.5: blue → red over [0, 100), red → blue over [100, 512).
  const auto bar = TransferFuncDrawing::calculateColorBar({{100, RED.ToArgb()}}, BLUE, 0.5, 512);
  ASSERT_EQ(bar.size(), 512u);
  EXPECT_EQ(bar[0], BLUE);
  EXPECT_EQ(bar[100], RED);
  for (int x : {1, 37, 50, 99}) {
    const double t = x / 100.0;
    EXPECT_EQ(bar[x], Color(mixed(0, 255, t), 0, mixed(255, 0, t))) << x;
  }
  for (int x : {101, 306, 511}) {
    const double t = (x - 100) / 412.0;
    EXPECT_EQ(bar[x], Color(mixed(255, 0, t), 0, mixed(0, 255, t))) << x;
  }
  EXPECT_EQ(bar[50], Color(128, 0, 128));  // 127.5 rounds to the even 128
  EXPECT_EQ(bar[511], Color(1, 0, 254)) << "nearly blue towards the end";
}

TEST(TransferFuncDrawing, FactorExtremesAndSqueezedTransitions) {
  const Transferfunction::DrawColorSampleTable samples{{100, RED.ToArgb()}, {300, BLUE.ToArgb()}};
  const Color green(0, 255, 0);
  // Factor 0 (track 0): every range takes its right-hand colour from its first column.
  const auto right = TransferFuncDrawing::calculateColorBar(samples, green, 0.0, 512);
  EXPECT_EQ(right[0], RED);
  EXPECT_EQ(right[99], RED);
  EXPECT_EQ(right[100], BLUE);
  EXPECT_EQ(right[299], BLUE);
  EXPECT_EQ(right[300], green);
  EXPECT_EQ(right[511], green);
  // Factor 1 (track 40): every range keeps its left-hand colour to its last column.
  const auto left = TransferFuncDrawing::calculateColorBar(samples, green, 1.0, 512);
  EXPECT_EQ(left[0], green);
  EXPECT_EQ(left[99], green);
  EXPECT_EQ(left[100], RED);
  EXPECT_EQ(left[299], RED);
  EXPECT_EQ(left[300], BLUE);
  EXPECT_EQ(left[511], BLUE);
  // Factor 0.25: the transition over [100, 300) ends at E = 100 + 200 · 0.5 = 200.
  const auto front = TransferFuncDrawing::calculateColorBar(samples, green, 0.25, 512);
  EXPECT_EQ(front[150], Color(mixed(255, 0, 0.5), 0, mixed(0, 255, 0.5)));
  EXPECT_EQ(front[200], BLUE);
  // Factor 0.75: it starts at S = 100 + 200 · 0.5 = 200 (with L = |x2 − x1|, not |x2 − x1 − 1|).
  const auto back = TransferFuncDrawing::calculateColorBar(samples, green, 0.75, 512);
  EXPECT_EQ(back[199], RED);
  EXPECT_EQ(back[250], Color(mixed(255, 0, 0.5), 0, mixed(0, 255, 0.5)));
}

TEST(TransferFuncDrawing, WithoutSamplesTheBackColourEverywhere) {
  const auto bar = TransferFuncDrawing::calculateColorBar({}, Color(9, 8, 7), 0.3, 64);
  ASSERT_EQ(bar.size(), 64u);
  for (const Color& c : bar) EXPECT_EQ(c, Color(9, 8, 7));
  auto general = Transferfunction::CreateGeneralTransfer(4096);
  const auto preview = TransferFuncDrawing::DoInterpolation(*general, 100);
  ASSERT_EQ(preview.size(), 100u);
  for (const Color& c : preview) EXPECT_EQ(c, BLUE);
}

TEST(TransferFuncDrawing, DoInterpolationConvertsForTheWidth) {
  Transferfunction tf(4096);
  tf.ColorSamples({{0.5f, RED.ToArgb()}});
  tf.BackColor(BLUE);
  tf.InterpolationFactor(0.5f);
  // Width 200: the sample lands on column 100, the same bar as the editor's for that width.
  EXPECT_EQ(TransferFuncDrawing::DoInterpolation(tf, 200),
            TransferFuncDrawing::calculateColorBar({{100, RED.ToArgb()}}, BLUE, 0.5, 200));
  tf.InterpolationFactor(0.3f);
  const auto squeezed = TransferFuncDrawing::DoInterpolation(tf, 200);
  // k = 2 · 0.3f in single precision: E = 100 · k ≈ 60.
  const double k = static_cast<double>(2.0f * 0.3f);
  EXPECT_EQ(squeezed[30], Color(mixed(0, 255, 30.0 / (100.0 * k)), 0, mixed(255, 0, 30.0 / (100.0 * k))));
  EXPECT_EQ(squeezed[61], RED);
}

TEST(TransferFuncDrawing, InterpolateColorScopeFillsOnlyItsRange) {
  TransferFuncDrawing::ColorBar bar(10, Color(1, 1, 1));
  auto& result = TransferFuncDrawing::InterpolateColorScope(2, 6, RED, BLUE, bar, 0.5f);
  EXPECT_EQ(&result, &bar);
  EXPECT_EQ(bar[1], Color(1, 1, 1));
  EXPECT_EQ(bar[2], RED);
  EXPECT_EQ(bar[4], Color(128, 0, 128));
  EXPECT_EQ(bar[6], Color(1, 1, 1));
  // A range beyond the array writes nothing outside it.
  TransferFuncDrawing::InterpolateColorScope(8, 14, RED, BLUE, bar, 0.5f);
  EXPECT_EQ(bar.size(), 10u);
  EXPECT_EQ(bar[9], Color(mixed(255, 0, 1.0 / 6.0), 0, mixed(0, 255, 1.0 / 6.0)));
}

TEST(TransferFuncDrawing, HistogramBarsAndCurveRows) {
  Histogram buckets(512);
  buckets.addNewValue(3, 518);  // the largest: H − 5 = 259 pixels for H = 264
  buckets.addNewValue(4, 259);
  buckets.addNewValue(5, 1);
  buckets.addNewValue(511, 518);  // the last bucket has no column (x runs to W − 2)
  const auto heights = TransferFuncDrawing::histogramBarHeights(buckets, 512, 264);
  ASSERT_EQ(heights.size(), 511u);
  EXPECT_EQ(heights[3], 259);
  EXPECT_EQ(heights[4], 130);  // 129.5 to the even 130
  EXPECT_EQ(heights[5], 0);    // 0.5 to the even 0
  EXPECT_EQ(heights[0], 0);
  const auto empty = TransferFuncDrawing::histogramBarHeights(Histogram(512), 512, 264);
  for (int32_t h : empty) EXPECT_EQ(h, 0);

  EXPECT_EQ(TransferFuncDrawing::curveRow(0, 264, 512, 0, 256), 132);
  EXPECT_EQ(TransferFuncDrawing::curveRow(0, 264, 512, 0, 1), 263);  // 263.48…
  EXPECT_EQ(TransferFuncDrawing::curveRow(10, 5, 10, 90, 10), 5);    // no slope for equal columns
  EXPECT_EQ(TransferFuncDrawing::curveRow(0, 0, 4, 2, 1), 0);        // 0.5 to the even 0
  EXPECT_EQ(TransferFuncDrawing::curveRow(0, 0, 4, 2, 3), 2);        // 1.5 to the even 2
}

}  // namespace
}  // namespace Pramo::Testing
