/*
 * Checks three shading models that write a sample's colour: one weights a base colour by opacity,
 * one blends a warm and a cold colour by the angle to the light, and one draws contours where the
 * normal stands across the view. The tone and contour models first compare the scaled gradient
 * length with a threshold and then mix in the transfer function's colour if they have one. Contour
 * also sets the opacity, while tone leaves it alone. The contour model needs its view vector
 * before doShading.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "math/Color.h"
#include "math/Vector3.h"
#include "models/ContourShadingModelSW.h"
#include "models/MipShadingModelSW.h"
#include "models/ToneShadingModelSW.h"
#include "volume/DataLoader.h"
#include "volume/Transferfunction.h"

namespace {

using Pramo::Tools::Color;
using Pramo::Tools::Gradient;
using Pramo::Tools::Vector3;
using Pramo::Volume::DataStructures::Transferfunction;
using Pramo::VolumeRenderer::RenderPrimitives::RaySample;
using Pramo::VolumeRenderer::SWVolumeRenderer::ShadingModels::ContourShadingModelSW;
using Pramo::VolumeRenderer::SWVolumeRenderer::ShadingModels::MipShadingModelSW;
using Pramo::VolumeRenderer::SWVolumeRenderer::ShadingModels::ToneShadingModelSW;
using Color3 = std::array<float, 3>;

const Color YELLOW{255, 255, 0};
const Color BLUE{0, 0, 255};
const Color WHITE{255, 255, 255};
constexpr uint16_t DENSITY = 7;
const Color3 TF_COLOR{0.2f, 0.6f, 1.0f};
constexpr float TF_OPACITY = 0.3f;

// All 16 densities share one colour, so DENSITY = 7 finds it without further setup. The three
// channels differ, which makes swapped channels visible.
std::shared_ptr<Transferfunction> flatTF() {
  auto tf = std::make_shared<Transferfunction>(16);
  for (int32_t d = 0; d < 16; ++d) {
    tf->addNewColorValue(d, TF_COLOR);
    tf->addNewOpacityValue(d, TF_OPACITY);
  }
  return tf;
}

// A unit normal with the given scaled length (scale factor 1).
RaySample sampleWithNormal(const Vector3& n_Normal, double n_ScaledLength = 1.0, float n_Opacity = 0.8f) {
  RaySample s(Vector3(1, 2, 3));
  s.Density(DENSITY);
  s.Opacity(n_Opacity);
  // The vector is built with the wanted length, the length is scaled, and only then is the vector
  // normalised. The order matters: the threshold cases need a length such as 0.1 together with a
  // unit normal.
  Gradient g(n_Normal.multSkalar(n_ScaledLength), 1.0);
  g.scale_Length();
  Gradient::CreateNormalizedGradient(g);
  s.Gradient(g);
  return s;
}

void expectColor(const Color3& actual, const Color3& expected) {
  for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(actual[c], expected[c]) << "channel " << c;
}

// ---- MIP colouring ----

TEST(MipShadingModelSW, OpacityWeightsTheBaseColour) {
  // At opacity 0.25 a channel of 255 becomes 0.25 and one of 128 about 0.125. Opacity and density
  // must come out unchanged.
  MipShadingModelSW model(4096, Color(10, 128, 255));
  const Color3 base{10 / 255.0f, 128 / 255.0f, 1.0f};
  for (float alpha : {0.0f, 0.25f, 1.0f}) {
    RaySample s = sampleWithNormal(Vector3(0, 0, 1), 1.0, alpha);
    model.doShading(s);
    EXPECT_EQ(s.Color(), (Color3{alpha * base[0], alpha * base[1], alpha * base[2]}));
    EXPECT_EQ(s.Opacity(), alpha);
    EXPECT_EQ(s.Density(), DENSITY);
  }
}

TEST(MipShadingModelSW, ColRoundTripsAndDefaults) {
  // Values next to the ends of the range, such as 1 and 254, would reveal a conversion that loses
  // a step on the way to float and back.
  for (const Color& c : {Color(10, 128, 255), Color(0, 1, 254), Color(255, 255, 255)}) {
    SCOPED_TRACE(::testing::PrintToString(c));
    EXPECT_EQ(MipShadingModelSW(4096, c).Col(), c);
  }
  // DensityScope is static and shared by the whole process. It is put back right after the model
  // is built, so other tests are not affected, and the 1024 read below must be the model's own
  // value.
  const uint16_t saved = Pramo::Volume::DataLoader::DensityScope;
  Pramo::Volume::DataLoader::DensityScope = 1024;
  MipShadingModelSW plain;
  Pramo::Volume::DataLoader::DensityScope = saved;
  EXPECT_EQ(plain.DensityScope(), 1024);
  EXPECT_EQ(plain.Col(), Color(0, 0, 0));
  EXPECT_EQ(plain.Col().A, 255);
}

// ---- tone ----

ToneShadingModelSW toneModel(float n_KTF, bool n_WithTF, double n_Threshold = 0.2) {
  // Without a transfer function n_KTF is not used, and the model reports a factor of 0.
  if (!n_WithTF) return ToneShadingModelSW(4096, n_Threshold, 0.5, YELLOW, 0.5, BLUE, Vector3(0, 0, 1));
  return ToneShadingModelSW(4096, n_Threshold, 0.5, YELLOW, 0.5, BLUE, Vector3(0, 0, 1), n_KTF, flatTF());
}

struct ToneCase {
  std::string description;
  Vector3 normal;
  double scaledLength;
  float ktf;
  bool withTF;
  Color3 expected;
};

class ToneShading : public ::testing::TestWithParam<ToneCase> {};

TEST_P(ToneShading, Colour) {
  const ToneCase& c = GetParam();
  ToneShadingModelSW model = toneModel(c.ktf, c.withTF);
  RaySample s = sampleWithNormal(c.normal, c.scaledLength);
  model.doShading(s);
  expectColor(s.Color(), c.expected);
  EXPECT_EQ(s.Opacity(), 0.8f);  // tone leaves the opacity alone
}

// The warm share is (1 + N·L) / 2, so N·L = 0.5 gives 0.75. With both factors at 0.5, red and
// green become 0.375 and blue becomes 0.125.
const float HALF_T = (1.0f + 0.5f) / 2.0f;  // nl = 0.5
// Black applies from N·L = 0 downwards, not the half-and-half blend the formula alone would give.
// A length of 0.1 is under the threshold 0.2, while exactly 0.2 is still shaded. The transfer
// function is mixed in last, as (1 - ktf) * tone + ktf * colour, so it also lightens black
// samples; in half_mix red is 0.25 + 0.5 * 0.2 = 0.35.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToneShading,
    ::testing::Values(
        ToneCase{"facing_light_is_warm", Vector3(0, 0, 1), 1.0, 0.0f, false, {0.5f, 0.5f, 0.0f}},
        ToneCase{"half_facing_mixes_cold",
                 Vector3(0, std::sqrt(0.75), 0.5),
                 1.0,
                 0.0f,
                 false,
                 {HALF_T * 0.5f, HALF_T * 0.5f, (1.0f - HALF_T) * 0.5f}},
        ToneCase{"perpendicular_is_black", Vector3(1, 0, 0), 1.0, 0.0f, false, {0, 0, 0}},
        ToneCase{"away_is_black", Vector3(0, 0, -1), 1.0, 0.0f, false, {0, 0, 0}},
        ToneCase{"weak_gradient_is_black", Vector3(0, 0, 1), 0.1, 0.0f, false, {0, 0, 0}},
        ToneCase{"threshold_itself_is_shaded", Vector3(0, 0, 1), 0.2, 0.0f, false, {0.5f, 0.5f, 0.0f}},
        ToneCase{"black_becomes_half_tf",
                 Vector3(0, 0, -1),
                 1.0,
                 0.5f,
                 true,
                 {0.5f * TF_COLOR[0], 0.5f * TF_COLOR[1], 0.5f * TF_COLOR[2]}},
        ToneCase{"ktf_one_is_tf", Vector3(0, 0, 1), 1.0, 1.0f, true, TF_COLOR},
        ToneCase{"ktf_zero_is_tone", Vector3(0, 0, 1), 1.0, 0.0f, true, {0.5f, 0.5f, 0.0f}},
        ToneCase{"half_mix",
                 Vector3(0, 0, 1),
                 1.0,
                 0.5f,
                 true,
                 {0.25f + 0.5f * TF_COLOR[0], 0.25f + 0.5f * TF_COLOR[1], 0.5f * TF_COLOR[2]}}),
    [](const auto& info) { return info.param.description; });

TEST(ToneShadingModelSW, PropertiesAndLightDirectionCopy) {
  ToneShadingModelSW model(4096, 0.2, 0.3, Color(255, 128, 0), 0.7, Color(0, 64, 255), Vector3(0, 0, 1), 0.4f,
                           flatTF());
  EXPECT_EQ(model.ToneGradientMagnitudeThreshold(), 0.2);
  EXPECT_EQ(model.ToneKWarm(), 0.3);
  EXPECT_EQ(model.ToneKCold(), 0.7);
  EXPECT_EQ(model.ToneWarmColor(), Color(255, 128, 0));
  EXPECT_EQ(model.ToneColdColor(), Color(0, 64, 255));
  EXPECT_EQ(model.ToneKTF(), 0.4f);
  EXPECT_EQ(toneModel(0.5f, false).ToneKTF(), 0.0f);
  EXPECT_EQ(toneModel(0.5f, false).TransferFunc(), nullptr);

  Vector3 light(1, 0, 0);
  model.LightDirection(light);
  // The model holds a copy of the light direction, unlike the view vector of the contour model,
  // which is shared.
  light.X(-1);
  EXPECT_EQ(model.LightDirection(), Vector3(1, 0, 0));
  RaySample s = sampleWithNormal(Vector3(1, 0, 0));
  auto clone = model.clone();
  RaySample t = s;
  model.doShading(s);
  clone->doShading(t);
  EXPECT_EQ(s.Color(), t.Color());
  EXPECT_GT(s.Color()[0], 0.0f);
}

// ---- contour ----

struct ContourCase {
  std::string description;
  Vector3 normal;
  double scaledLength;
  float expectedWeight;
};

class ContourShading : public ::testing::TestWithParam<ContourCase> {};

// Without a transfer function the weight scales both colour and opacity, so weight 0 leaves a
// sample that is black and fully transparent.
TEST_P(ContourShading, WeightWithoutTransferFunction) {
  const ContourCase& c = GetParam();
  ContourShadingModelSW model(4096, 0.4, 4, Color(255, 128, 0));
  model.ViewDirection(std::make_shared<Vector3>(0, 0, 1));
  RaySample s = sampleWithNormal(c.normal, c.scaledLength);
  model.doShading(s);
  const float w = c.expectedWeight;
  expectColor(s.Color(), {w, w * (128 / 255.0f), 0.0f});
  EXPECT_FLOAT_EQ(s.Opacity(), w);
}

// The weight is (1 - |N·V|) to the power of the exponent: for N·V = 0.5 or -0.5 that is 0.5 to the
// fourth, 0.0625. The length 0.3 is below the threshold 0.4, so even an edge-on normal gets
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContourShading,
    ::testing::Values(ContourCase{"edge_on_is_full", Vector3(1, 0, 0), 1.0, 1.0f},
                      ContourCase{"facing_is_none", Vector3(0, 0, 1), 1.0, 0.0f},
                      ContourCase{"facing_away_is_none", Vector3(0, 0, -1), 1.0, 0.0f},
                      ContourCase{"half_with_exponent_4", Vector3(0, std::sqrt(0.75), 0.5), 1.0, 0.0625f},
                      ContourCase{"negative_half_with_exponent_4", Vector3(0, std::sqrt(0.75), -0.5), 1.0,
                                  0.0625f},
                      ContourCase{"weak_gradient_is_transparent_black", Vector3(1, 0, 0), 0.3, 0.0f}),
    [](const auto& info) { return info.param.description; });

// With a transfer function the opacity is 0.3 whatever the weight is, and the contour only affects
// the colour. Edge on, red is 0.5 * 1 + 0.5 * 0.2 = 0.6; facing or weak samples keep 0.1.
TEST(ContourShadingModelSW, TransferFunctionDecidesTheOpacity) {
  ContourShadingModelSW model(4096, 0.4, 4, WHITE, 0.5f, flatTF());
  model.ViewDirection(std::make_shared<Vector3>(0, 0, 1));
  struct Case {
    std::string description;
    Vector3 normal;
    double scaledLength;
    float weight;
  };
  for (const Case& c :
       {Case{"edge_on", Vector3(1, 0, 0), 1.0, 1.0f}, Case{"facing", Vector3(0, 0, 1), 1.0, 0.0f},
        Case{"weak", Vector3(1, 0, 0), 0.1, 0.0f}}) {
    SCOPED_TRACE(c.description);
    RaySample s = sampleWithNormal(c.normal, c.scaledLength);
    model.doShading(s);
    EXPECT_EQ(s.Opacity(), TF_OPACITY);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(s.Color()[k], 0.5f * c.weight + 0.5f * TF_COLOR[k]);
  }
}

TEST(ContourShadingModelSW, HoldsThePlaneVectorAndProperties) {
  ContourShadingModelSW model(4096, 0.4, 4, Color(10, 128, 255), 0.25f, flatTF());
  auto view = std::make_shared<Vector3>(0, 0, 1);
  model.ViewDirection(view);
  EXPECT_EQ(model.ContourGradientMagnitudeThreshold(), 0.4);
  EXPECT_EQ(model.Exponent(), 4);
  EXPECT_EQ(model.Col(), Color(10, 128, 255));
  EXPECT_EQ(model.ContourKTF(), 0.25f);
  EXPECT_EQ(model.DensityScope(), 4096);
  EXPECT_EQ(ContourShadingModelSW(4096, 0.4, 4, WHITE).ContourKTF(), 0.0f);

  // The model sees changes of the plane's vector: it holds it, not a copy.
  view->Z(0);
  view->X(1);
  ContourShadingModelSW plain(4096, 0.4, 4, WHITE);
  plain.ViewDirection(view);
  RaySample s = sampleWithNormal(Vector3(1, 0, 0));
  plain.doShading(s);
  // The view now lies along the normal, so |N·V| is 1 and the weight 0. This model has no transfer
  // function, and the opacity follows the weight.
  EXPECT_EQ(s.Opacity(), 0.0f);

  auto clone = plain.clone();
  auto own = std::make_shared<Vector3>(*view);
  // The clone moves to a vector of its own, and the source must go on holding the old one.
  clone->rebindViewDirection(view, own);
  EXPECT_EQ(dynamic_cast<ContourShadingModelSW&>(*clone).ViewDirection(), own);
  EXPECT_EQ(plain.ViewDirection(), view);
}

}  // namespace
