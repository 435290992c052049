// Contour shading's power by repeated squaring where the float it gives is certain, against its
// definition written out with std::pow (the powers near a float's rounding boundary: ScaledPowerTest).

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "engine/FastInterpolationSW.h"
#include "engine/RaySample.h"
#include "math/Color.h"
#include "math/Vector3.h"
#include "models/ContourShadingModelSW.h"

namespace Pramo::Testing {
namespace {

using Tools::Vector3;
using VolumeRenderer::RenderPrimitives::RaySample;
using VolumeRenderer::SWVolumeRenderer::RenderCalculations::FastInterpolationSW;
using VolumeRenderer::SWVolumeRenderer::ShadingModels::ContourShadingModelSW;

TEST(ContourShortcuts, ThePowerGivesTheDefinitionsColourAndOpacity) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const Tools::Color colour(230, 200, 90);
  const std::array<float, 3> base{230.0f / 255.0f, 200.0f / 255.0f, 90.0f / 255.0f};
  for (const double exponent : {1.0, 2.0, 3.0, 4.0, 5.0, 7.0, 10.0, 16.0, 64.0, 4.5, 0.5}) {
    ContourShadingModelSW contour(4096, 0.0, exponent, colour);
    auto view = std::make_shared<Vector3>(0.3, -0.2, 1.0);
    view->normalize();
    contour.ViewDirection(view);
    for (int k = 0; k < 20000; ++k) {
      // Now and then a normal exactly edge-on or along the view.
      double sums[3] = {unit(random), unit(random), unit(random)};
      if (k % 97 == 0) sums[0] = view->X(), sums[1] = view->Y(), sums[2] = view->Z();
      if (k % 89 == 0) sums[0] = view->Y(), sums[1] = -view->X(), sums[2] = 0.0;
      RaySample sample(Vector3(1.0, 2.0, 3.0));
      sample.Gradient(FastInterpolationSW::gradientOf(sums, 3547.0));
      const double nv = sample.Gradient().GradientVector().dotProd(*view);
      const auto w = static_cast<float>(std::pow(1.0 - std::fabs(nv), exponent));
      const std::array<float, 3> expected{w * base[0], w * base[1], w * base[2]};
      contour.doShading(sample);
      ASSERT_EQ(0, std::memcmp(sample.Color().data(), expected.data(), sizeof expected))
          << "exponent " << exponent << ", sample " << k;
      const float opacity = sample.Opacity();
      ASSERT_EQ(0, std::memcmp(&opacity, &w, sizeof w)) << "exponent " << exponent << ", sample " << k;
    }
  }
}

}  // namespace
}  // namespace Pramo::Testing
