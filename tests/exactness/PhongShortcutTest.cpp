// Phong's shortcuts against its definition written out: the depth-cue divisor k1 + k2·d as a
// per-frame constant where k2 is 0, and the gradient's magnitude taken once.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "engine/FastInterpolationSW.h"
#include "engine/RaySample.h"
#include "math/Gradient.h"
#include "math/Vector3.h"
#include "models/Light.h"
#include "models/PhongShadingModelSW.h"
#include "volume/Transferfunction.h"

namespace Pramo::Testing {
namespace {

using Tools::Vector3;
using Volume::DataStructures::Transferfunction;
using VolumeRenderer::RenderPrimitives::Light;
using VolumeRenderer::RenderPrimitives::RaySample;
using VolumeRenderer::SWVolumeRenderer::RenderCalculations::FastInterpolationSW;
using VolumeRenderer::SWVolumeRenderer::ShadingModels::PhongShadingModelSW;

/// The colour doShading gives, written out as the definition has it (the divisor per sample).
std::array<float, 3> definition(const PhongShadingModelSW& n_Phong, const RaySample& n_Sample) {
  const Vector3& V = *n_Phong.ViewingDirection();
  // For a unit viewing direction this is the distance of the sample from the image plane's point,
  // measured along the view.
  const double d = V.dotProd(n_Sample.Coords()) - V.dotProd(n_Phong.ImagePlanePoint());
  const auto C = n_Phong.TransferFunc()->getColor(n_Sample.Density());
  const Vector3& N = n_Sample.Gradient().GradientVector();
  const auto& c_p = n_Phong.LightColorArray();
  // The narrowing to float comes before the sign test and the product, here and below. The result
  // is compared bit by bit, so each cast and each order of operations counts.
  const auto nl = static_cast<float>(N.dotProd(n_Phong.LightDirection()));
  std::array<float, 3> out{};
  // The ambient part is not divided by the depth cue and is all that a sample facing away from the
  // light receives.
  for (int c = 0; c < 3; ++c) out[c] = static_cast<float>(n_Phong.Ambient() * c_p[c]) * C[c];
  if (nl > 0.0f) {
    const auto diffuse = static_cast<float>(n_Phong.Diffuse() * nl);
    const auto specular = static_cast<float>(
        n_Phong.Specular() * std::pow(N.dotProd(n_Phong.HalfwayVector()), n_Phong.SpExponent()));
    const float s = diffuse + specular;
    const double divisor = n_Phong.DepthK1() + n_Phong.DepthK2() * d;
    // The light colour is divided first and multiplied by s afterwards; (c_p / divisor) * s can
    // differ in its last bits from c_p * s / divisor.
    for (int c = 0; c < 3; ++c) out[c] = static_cast<float>(out[c] + (c_p[c] / divisor) * s);
  }
  // The form of the comparisons matters for odd values: a NaN fails both and becomes 0, while -0.0
  // passes the second and keeps its sign.
  for (float& channel : out) channel = channel > 1.0f ? 1.0f : (channel >= 0.0f ? channel : 0.0f);
  return out;
}

TEST(PhongShortcuts, TheConstantDivisorGivesTheDefinitionsColours) {
  auto tf = Transferfunction::CreateGeneralTransfer(4096);
  tf->ColorSamples({{0, static_cast<int32_t>(0xFF2040A0)}, {4095, static_cast<int32_t>(0xFFE0C010)}});
  tf->calculateColorFrequency(4096);
  Light light(static_cast<int32_t>(0xFFC8B4FF), Vector3(0.3, -0.2, 1.0));
  // The light must have its direction before it is handed to the shading model below.
  light.calculateLightDirection();
  std::mt19937 random(3);
  std::uniform_real_distribution<double> unit(-1.0, 1.0), position(-300.0, 300.0);
  std::uniform_int_distribution<int> density(0, 4095);
  int lit = 0;
  // With k2 at 0.0 the divisor is k1 for every sample. 0.37 and 0.1 have no exact binary form, so
  // a shortcut that rounds differently would show, which a divisor of 1 would hide.
  for (const double k1 : {1.0, 0.37, 0.1}) {
    PhongShadingModelSW phong(0.5, 0.8, 0.5, 10.0, k1, 0.0, tf);
    auto view = std::make_shared<Vector3>(0.2, 0.1, 1.0);
    view->normalize();
    phong.setViewLightParameters(view, Vector3(-20.0, 40.0, -90.0), light);
    for (int k = 0; k < 20000; ++k) {
      RaySample sample(Vector3(position(random), position(random), position(random)));
      sample.Density(static_cast<uint16_t>(density(random)));
      // The values in braces are drawn from left to right, so the sequence is fixed. The added 0.5
      // tilts the gradients towards +z instead of spreading them evenly.
      const double sums[3] = {unit(random), unit(random), unit(random) + 0.5};
      sample.Gradient(FastInterpolationSW::gradientOf(sums, 3547.0));
      const auto expected = definition(phong, sample);
      lit += sample.Gradient().GradientVector().dotProd(phong.LightDirection()) > 0.0;
      const auto got = phong.doShading(sample).Color();
      ASSERT_EQ(0, std::memcmp(got.data(), expected.data(), sizeof expected))
          << "k1 " << k1 << ", sample " << k;
    }
  }
  // There are 3 times 20000 samples, so at least a third of them must take the lit branch for the
  // depth divisor to have been tested.
  EXPECT_GT(lit, 20000) << "most samples take the diffuse and specular terms";
}

TEST(PhongShortcuts, TheGradientsMagnitudeOnceIsTheNormalisedGradient) {
  std::mt19937 random(9);
  std::uniform_real_distribution<double> component(-3000.0, 3000.0);
  for (int k = 0; k < 100000; ++k) {
    // Every seventh gradient has a y component of exactly 0, a case that random numbers would
    // hardly produce.
    const double sums[3] = {component(random), k % 7 == 0 ? 0.0 : component(random), component(random)};
    // The reference takes the separate steps in this order: build from the sums, normalise, then
    // scale the length. gradientOf has to reach the same vector and both lengths exactly, without
    // a tolerance.
    Tools::Gradient expected(sums[0], sums[1], sums[2], 43544.70008068191);
    Tools::Gradient::CreateNormalizedGradient(expected);
    expected.scale_Length();
    const Tools::Gradient got = FastInterpolationSW::gradientOf(sums, 43544.70008068191);
    ASSERT_TRUE(got.GradientVector() == expected.GradientVector()) << got << " vs " << expected;
    ASSERT_EQ(got.Length(), expected.Length());
    ASSERT_EQ(got.ScaledLength(), expected.ScaledLength());
  }
  // A zero gradient has no direction; dividing by its magnitude would give NaN, so the vector has
  // to stay zero.
  const double zero[3] = {0.0, 0.0, 0.0};
  EXPECT_EQ(FastInterpolationSW::gradientOf(zero, 1.0).GradientVector(), Vector3(0.0, 0.0, 0.0));
}

}  // namespace
}  // namespace Pramo::Testing
