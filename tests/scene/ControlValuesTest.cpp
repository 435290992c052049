/*
 * Checks the way a value takes between the built-in defaults, the positions of the controls, the
 * pipelines and the configuration list. Defaults become control values, these become parameters
 * and a pipeline, and the read-back functions turn a pipeline into control values again, with the
 * defaults standing in for what it does not hold. The conversions for track bars, text boxes and
 * presets are called directly with fixed numbers. The defaults are static and writable, so a test
 * that changes them has to do so before it calls fromDefaults().
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/ImagePlane.h"
#include "engine/RendererSW.h"
#include "models/Light.h"
#include "scene/ControlValues.h"
#include "scene/RenderSetup.h"
#include "settings/ConfigurationSettings.h"
#include "volume/DataLoader.h"
#include "volume/Transferfunction.h"

namespace Pramo::Testing {
namespace {

using namespace VolumeRenderer::SWVolumeRenderer;
using Tools::Color;
using Volume::ConfigurationDefaults;
using Volume::DataLoader;
using Volume::DataStructures::Transferfunction;
using Tracks = ControlValues::BasicsTracks;

/// Every test starts and ends with the built-in defaults.
class ControlValuesTest : public ::testing::Test {
 protected:
  void SetUp() override { ConfigurationDefaults::reset(); }
  // A changed default would outlive its test, so the second reset also protects tests of the same
  // process that read the defaults without this fixture.
  void TearDown() override { ConfigurationDefaults::reset(); }
};

TEST_F(ControlValuesTest, StartValuesAreTheBuiltInDefaults) {
  // Receives the names of the defaults that had to be clamped; empty means that each one fits its
  // control.
  std::vector<std::string> adjusted;
  const ControlValues v = ControlValues::fromDefaults(&adjusted);
  EXPECT_TRUE(adjusted.empty());
  EXPECT_EQ(v.Optimation.SamplingTrack, 7);
  EXPECT_EQ(v.Optimation.OpacityThreshold, 1.0);
  // The comparison is exact: a float 0.01 merely widened to double would be about 0.0099999998 and
  // fail.
  EXPECT_EQ(v.Optimation.GradientThreshold, 0.01);
  EXPECT_EQ(v.Dvr.Ambient, 0.5);
  EXPECT_EQ(v.Dvr.Diffuse, 0.8);
  EXPECT_EQ(v.Dvr.SpExponent, 10.0);
  EXPECT_EQ(v.Dvr.DepthK1, 1.0);
  EXPECT_EQ(v.Mip.ThresholdTrack, 255);
  EXPECT_FALSE(v.Mip.TFClassification);
  // This track counts hundredths, so 100 stands for the threshold 1.0, whereas the MIP track above
  // holds the density 255 itself.
  EXPECT_EQ(v.Contour.ThresholdTrack, 100);
  EXPECT_EQ(v.Contour.Exponent, 4.0);
  EXPECT_EQ(v.Contour.Gradient, 0.4);
  EXPECT_EQ(v.Tone.ThresholdTrack, 100);
  EXPECT_EQ(v.Tone.Gradient, 0.2);
  EXPECT_EQ(v.Tone.Warm, Color(255, 255, 0));
  EXPECT_EQ(v.Tone.Cold, Color(0, 0, 255));
}

TEST_F(ControlValuesTest, ValuesTheControlsCannotHoldAreClampedAndNamed) {
  // Each value lies outside its control: K1 below 0.1, the exponent above 20, and the distance
  // 0.04 at track 0.4, below the first position 1.
  DataLoader::Default_K1DepthCueing = 0.05f;
  DataLoader::Default_ContourExponent = 25;
  DataLoader::Default_SamplingDistance = 0.04f;
  std::vector<std::string> adjusted;
  const ControlValues v = ControlValues::fromDefaults(&adjusted);
  EXPECT_EQ(v.Dvr.DepthK1, 0.1);
  EXPECT_EQ(v.Contour.Exponent, 20.0);
  EXPECT_EQ(v.Optimation.SamplingTrack, 1);
  // The vectors are compared in order, and the sampling distance comes first although K1 was
  // changed first above.
  EXPECT_EQ(adjusted, (std::vector<std::string>{"samplingDistance", "K1", "contourExponent"}));

  // The lower end of the exponent; the list is optional, and the value is clamped without it too.
  DataLoader::Default_ContourExponent = 0;
  EXPECT_EQ(ControlValues::fromDefaults().Contour.Exponent, 1.0);
}

// The factor sets the ratio of image to canvas: 4:1 or 2:1 for supersampling, 1:1 normally, 1:2 or
// 1:4 for subsampling. The moved bar leads and the other follows in whole steps, so image 10 at
// 4:1 gives canvas 2. A position beyond its limit is only set back to it while the other bar
// stays: {3, 5} becomes {4, 5}. When a factor is chosen and the image does not fit, a fitting
// canvas leads, as in {20, 12} to {3, 12}; if neither fits, a fixed pair is taken.
TEST_F(ControlValuesTest, SamplingFactorCouplesTheTrackBars) {
  using CV = ControlValues;
  struct Case {
    const char* what;
    int factor;
    int moved;  // 0 image, 1 canvas, 2 factor chosen
    // Image first, then canvas; before already holds the new position of the moved bar, so the
    // functions never see the old one.
    Tracks before, after;
  } cases[] = {
      {"super 4, image to 3 snaps back", CV::SUPERSAMPLING4, 0, {3, 5}, {4, 5}},
      {"super 4, image to 10", CV::SUPERSAMPLING4, 0, {10, 5}, {10, 2}},
      {"super 4, canvas over 8", CV::SUPERSAMPLING4, 1, {16, 9}, {16, 8}},
      {"super 4, canvas 3", CV::SUPERSAMPLING4, 1, {16, 3}, {12, 3}},
      {"super 4 chosen, small image, big canvas", CV::SUPERSAMPLING4, 2, {2, 20}, {16, 4}},
      {"super 2 chosen", CV::SUPERSAMPLING2, 2, {16, 16}, {16, 8}},
      {"super 2 chosen, image 1, canvas 17", CV::SUPERSAMPLING2, 2, {1, 17}, {16, 8}},
      {"normal, image moved", CV::NORMALSAMPLING, 0, {20, 3}, {20, 20}},
      {"normal, canvas moved", CV::NORMALSAMPLING, 1, {20, 3}, {3, 3}},
      {"sub 2 chosen with I 20 and C 1", CV::SUBSAMPLING2, 2, {20, 1}, {8, 16}},
      {"sub 2, image over 16", CV::SUBSAMPLING2, 0, {17, 4}, {16, 4}},
      {"sub 2, canvas 1", CV::SUBSAMPLING2, 1, {8, 1}, {8, 2}},
      {"sub 4, image 8", CV::SUBSAMPLING4, 0, {8, 1}, {8, 32}},
      {"sub 4 chosen, image 20, canvas 3", CV::SUBSAMPLING4, 2, {20, 3}, {4, 16}},
      {"sub 4 chosen, image 20, canvas 12", CV::SUBSAMPLING4, 2, {20, 12}, {3, 12}},
  };
  for (const Case& c : cases) {
    const Tracks got = c.moved == 0   ? CV::imageTrackMoved(c.factor, c.before)
                       : c.moved == 1 ? CV::canvasTrackMoved(c.factor, c.before)
                                      : CV::factorChosen(c.factor, c.before);
    EXPECT_EQ(got.Image, c.after.Image) << c.what;
    EXPECT_EQ(got.Canvas, c.after.Canvas) << c.what;
  }
}

// The whole text has to be one finite number with the given separator. Spaces around it are
// allowed, but a point is refused where a comma is expected, and an overflow such as 1e999 gives
// no number instead of infinity.
TEST_F(ControlValuesTest, NumbersAreReadInTheGivenFormat) {
  struct Case {
    const char* text;
    const char* separator;
    std::optional<double> number;
  } cases[] = {
      {"0,7", ",", 0.7},
      {"0.7", ".", 0.7},
      {" 1,5 ", ",", 1.5},
      {"5", ",", 5.0},
      {"-3", ".", -3.0},
      {",5", ",", 0.5},
      {"1e-1", ".", 0.1},
      {"0.7", ",", std::nullopt},
      {"abc", ".", std::nullopt},
      {"", ".", std::nullopt},
      {"1,2,3", ",", std::nullopt},
      {"inf", ".", std::nullopt},
      {"nan", ".", std::nullopt},
      {"1e999", ".", std::nullopt},
      {"1e", ".", std::nullopt},
      {"+", ".", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ControlValues::parseNumber(c.text, c.separator), c.number) << c.text;
  EXPECT_EQ(ControlValues::parseInteger("5000"), 5000);
  EXPECT_EQ(ControlValues::parseInteger(" -3 "), -3);
  EXPECT_EQ(ControlValues::parseInteger("1.5"), std::nullopt);
  // Too large for 64 bits: the result is no number, not a clamped one.
  EXPECT_EQ(ControlValues::parseInteger("99999999999999999999"), std::nullopt);
  // The shortest decimal is written, not the 0.699999988 that the float really holds; a whole
  // number such as 2 gets no decimals.
  EXPECT_EQ(ControlValues::formatNumber(0.7f, ","), "0,7");
  EXPECT_EQ(ControlValues::formatNumber(ControlValues::samplingOfTrack(7), "."), "0.7");
  EXPECT_EQ(ControlValues::formatNumber(ControlValues::lmipOfTrack(25), "."), "0.25");
  EXPECT_EQ(ControlValues::formatNumber(ControlValues::samplingOfTrack(20), "."), "2");
}

TEST_F(ControlValuesTest, TextBoxesClampAndFallBack) {
  using CV = ControlValues;
  // Distances map to tenths and end at track 20. Too large a number is clamped, but 0.05 and a
  // missing number both fall back to the default 7, not to the lowest position.
  EXPECT_EQ(CV::samplingTrackOfText(5.0), 20);
  EXPECT_EQ(CV::samplingTrackOfText(0.05), 7);
  EXPECT_EQ(CV::samplingTrackOfText(std::nullopt), 7);
  EXPECT_EQ(CV::samplingTrackOfText(0.75), 8);  // 7.5 to even
  // Rounding halves away from zero would give 7 here.
  EXPECT_EQ(CV::samplingTrackOfText(0.65), 6);  // 6.5 to even
  EXPECT_EQ(CV::mipTrackOfText(5000), 4095);
  EXPECT_EQ(CV::mipTrackOfText(-3), 0);
  // Without a number this box takes its maximum, not the default threshold of 255.
  EXPECT_EQ(CV::mipTrackOfText(std::nullopt), 4095);
  EXPECT_EQ(CV::lmipTrackOfText(0.25), 25);
  EXPECT_EQ(CV::lmipTrackOfText(2.0), 100);
  EXPECT_EQ(CV::lmipTrackOfText(-1.0), 0);
  EXPECT_EQ(CV::lmipTrackOfText(std::nullopt), 100);
}

TEST_F(ControlValuesTest, PresetsAndInterpolationChecks) {
  // Index 0 is the finest preset and 2 the coarsest: tracks 5 and 15 are sampling distances of 0.5
  // and 1.5.
  const auto high = ControlValues::qualityPreset(0);
  EXPECT_EQ(high.Factor, ControlValues::SUPERSAMPLING2);
  EXPECT_EQ(high.SamplingTrack, 5);
  EXPECT_EQ(high.Gradient, ControlValues::GradientAction::Regression);
  const auto low = ControlValues::qualityPreset(2);
  EXPECT_EQ(low.SamplingTrack, 15);
  EXPECT_EQ(low.OpacityThreshold, 0.9);
  EXPECT_EQ(low.GradientThreshold, 0.1);
  EXPECT_EQ(low.Gradient, ControlValues::GradientAction::CentralDifferences);
  EXPECT_EQ(ControlValues::qualityPreset(1).VoxelIDInterpolation, 0);

  // Mode 0 is nearest neighbour and 1 trilinear. The array follows the order of the arguments, and
  // a check for all is set only if the three modes agree.
  const auto start = ControlValues::interpolationChecks(1, 1, 0);
  EXPECT_FALSE(start.NearestNeighbourForAll);
  EXPECT_FALSE(start.TriLinearForAll);
  EXPECT_EQ(start.NearestNeighbour, (std::array<bool, 3>{false, false, true}));
  EXPECT_TRUE(ControlValues::interpolationChecks(0, 0, 0).NearestNeighbourForAll);
  EXPECT_TRUE(ControlValues::interpolationChecks(1, 1, 1).TriLinearForAll);
}

TEST_F(ControlValuesTest, ReadBackFollowsTheCode) {
  const ControlValues defaults = ControlValues::fromDefaults();
  // The changed values differ from the defaults, so a field that wrongly fell back to its default
  // would show.
  ControlValues set = defaults;
  set.Mip.ThresholdTrack = 1000;
  set.Mip.Col = Color(10, 20, 30);
  set.Mip.TFClassification = true;
  set.Contour.ThresholdTrack = 25;
  set.Contour.Exponent = 7;
  set.Tone.ThresholdTrack = 40;
  set.Tone.KW = 0.3;
  const auto p = set.pipelineParameters({0, 0, 1});
  // A function with entries is used as it is; an empty one would be replaced by a general one, and
  // the pointer comparisons below would fail.
  auto input = Transferfunction::CreateGeneralTransfer(4096);

  // Code 6: the MIP tab, its transfer function shared, threshold and colour back.
  auto mip = RenderSetup::assignPipeline(set.assignCode(ControlValues::MIPTAB), p, input);
  EXPECT_EQ(ControlValues::tabOfCode(mip->getRenderMode()), ControlValues::MIPTAB);
  const auto mipBack = ControlValues::readBackMip(mip.get(), defaults.Mip);
  EXPECT_TRUE(mipBack.Values.TFClassification);
  EXPECT_EQ(mipBack.Values.ThresholdTrack, 1000);
  EXPECT_EQ(mipBack.Values.Col, Color(10, 20, 30));
  EXPECT_EQ(mipBack.Input, input);

  // Code 3: threshold × 100 back, KTF from the defaults, an empty input.
  auto contour = RenderSetup::assignPipeline(set.assignCode(ControlValues::CONTOURTAB), p, input);
  const auto contourBack = ControlValues::readBackContour(contour.get(), defaults.Contour);
  EXPECT_EQ(contourBack.Values.ThresholdTrack, 25);
  EXPECT_EQ(contourBack.Values.Exponent, 7.0);
  // This pipeline has no transfer function, yet the read-back returns an empty object and not a
  // null pointer, so it can be dereferenced.
  EXPECT_EQ(contourBack.Input->FunctionLength(), 0);

  // A code-0 pipeline on the tone tab: every tone field from the defaults, the input empty.
  auto dvr = RenderSetup::assignPipeline(0, p, input);
  const auto toneBack = ControlValues::readBackTone(dvr.get(), defaults.Tone);
  // The parameters held KW 0.3, but a code-0 pipeline has no tone shader to keep it.
  EXPECT_EQ(toneBack.Values.KW, defaults.Tone.KW);
  EXPECT_EQ(toneBack.Values.ThresholdTrack, 100);
  EXPECT_EQ(toneBack.Input->FunctionLength(), 0);
  const auto dvrBack = ControlValues::readBackDvr(dvr.get(), defaults.Dvr);
  EXPECT_EQ(dvrBack.Input, input);
  EXPECT_EQ(dvrBack.Values.Ambient, 0.5);

  // Code 5: its tone values back.
  auto tone = RenderSetup::assignPipeline(set.assignCode(ControlValues::TONETAB), p, input);
  const auto toneBack5 = ControlValues::readBackTone(tone.get(), defaults.Tone);
  EXPECT_EQ(toneBack5.Values.ThresholdTrack, 40);
  EXPECT_EQ(toneBack5.Values.KW, 0.3);

  // No pipeline: the defaults.
  EXPECT_EQ(ControlValues::readBackMip(nullptr, defaults.Mip).Values.ThresholdTrack, 255);
  // Only the pipeline with code 0 yields values here; the MIP pipeline gives an empty result.
  EXPECT_FALSE(ControlValues::resetDvr(mip.get()).has_value());
  EXPECT_TRUE(ControlValues::resetDvr(dvr.get()).has_value());
}

TEST_F(ControlValuesTest, ConfigurationValuesOfTheStartValuesCanBeLoadedAgain) {
  const auto values = ControlValues::fromDefaults().configValues();
  // Stops the test before the fixed indices below could run past a shorter list.
  ASSERT_EQ(values.size(), 37u);
  EXPECT_EQ(ControlValues::refusedConfigValue(values), std::nullopt);
  // std::get throws if the entry holds another type, so these lines check the position, the type
  // and the value together.
  EXPECT_EQ(std::get<float>(values[10]), 0.7f);
  EXPECT_EQ(std::get<int64_t>(values[15]), 255);
  EXPECT_EQ(std::get<float>(values[19]), 1.0f);
}

TEST_F(ControlValuesTest, AValueTheReaderWouldRefuseIsNamed) {
  ControlValues v = ControlValues::fromDefaults();
  // The control allows distances up to 2.0, the configuration reader only up to 1, so a valid
  // preset can still be refused.
  v.Optimation.SamplingTrack = ControlValues::qualityPreset(2).SamplingTrack;  // 1.5
  const auto refused = ControlValues::refusedConfigValue(v.configValues());
  ASSERT_TRUE(refused.has_value());
  EXPECT_NE(refused->find("samplingDistance"), std::string::npos) << *refused;
  EXPECT_NE(refused->find("1.5"), std::string::npos) << *refused;
  EXPECT_NE(refused->find("0 to 1"), std::string::npos) << *refused;
  // Track 10 is exactly 1.0: the upper limit itself is accepted.
  v.Optimation.SamplingTrack = 10;
  EXPECT_EQ(ControlValues::refusedConfigValue(v.configValues()), std::nullopt);
}

TEST_F(ControlValuesTest, ProxyRatios) {
  // Each edge is divided by the longest one. The quotients are powers of two, which float holds
  // exactly, so exact comparison works.
  EXPECT_EQ(ControlValues::proxyRatios({256, 256, 128}), (std::array<float, 3>{1.0f, 1.0f, 0.5f}));
  EXPECT_EQ(ControlValues::proxyRatios({100, 200, 50}), (std::array<float, 3>{0.5f, 1.0f, 0.25f}));
  EXPECT_EQ(ControlValues::proxyRatios({100, 100, 400}), (std::array<float, 3>{0.25f, 0.25f, 1.0f}));
}

TEST_F(ControlValuesTest, ZoomStopsBeforeThePlaneVanishes) {
  auto plane = RenderSetup::createStandardView(RenderSetup::StandardView::AlongZ, {8, 8, 8}, 32);
  // The bound keeps a zoom that never refuses from hanging the test. With steps of 0.9 a side of 8
  // stays at or above 1 for 19 steps: 8 × 0.9^19 is about 1.08, one more gives 0.97.
  int steps = 0;
  while (RenderSetup::tryZoomStep(*plane, true) && steps < 1000) ++steps;
  EXPECT_LT(steps, 1000);
  EXPECT_GE(plane->Width(), 1.0);
  EXPECT_GE(plane->Heigth(), 1.0);
  // The refused step left the plane as it was; zooming out works again.
  EXPECT_TRUE(RenderSetup::tryZoomStep(*plane, false));
}

TEST_F(ControlValuesTest, TheSceneIsPreparedAsTheWindowDoes) {
  Volume::DataStructures::VolumeData data({4, 4, 4}, 4096);
  data.addGeneralObject("Allgemein", 0, nullptr);
  const auto p = RenderSetup::PipelineParameters::fromDefaults();
  RenderSetup::prepareScene(data, p);
  EXPECT_EQ(data.getGeneralDataObject().RenderModel()->getRenderMode(), RendererSW::TF_PHONG_DVR);
  // One object alone gets no importance compositing; the model appears once a second object exists
  // and the scene is prepared again.
  EXPECT_EQ(data.getIPramoCompositingModel(), nullptr);
  data.addObject("mask", 0, nullptr);
  RenderSetup::prepareScene(data, p);
  EXPECT_NE(data.getObjectMember(1)->RenderModel(), nullptr);
  EXPECT_NE(data.getIPramoCompositingModel(), nullptr);
}

}  // namespace
}  // namespace Pramo::Testing
