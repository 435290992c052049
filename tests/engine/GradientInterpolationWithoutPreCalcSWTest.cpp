/*
 * Tests interpolation of gradients already stored in the voxels, within one cell of a 4 x 4 x 4
 * grid. A function supplies the stored vector of each voxel, the interpolator picks or blends the
 * corner vectors, and the tests check the unit vector, the length and the scaled length. The
 * estimation mode plays no part in the vector: it selects the factor that divides the length, and
 * the expected factors come from GradientEstimationSW. Corners outside the grid and unknown mode
 * codes are covered too.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "engine/GradientInterpolationWithoutPreCalcSW.h"
#include "support/Volumes.h"
#include "volume/GradientEstimationSW.h"

using Pramo::Tools::Gradient;
using Pramo::Tools::Vector3;
using Pramo::Volume::DataStructures::VolumeData;
using Pramo::VolumeRenderer::RenderPrimitives::RaySample;
using Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations::GradientEstimationSW;
using Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations::GradientInterpolationWithoutPreCalcSW;

namespace {

using Triple = std::array<float, 3>;
constexpr uint8_t NN = GradientInterpolationWithoutPreCalcSW::BY_NEARESTNEIGHBOUR;
constexpr uint8_t TRI = GradientInterpolationWithoutPreCalcSW::BY_TRILINIEAR;

/// A 4³ volume with the stored gradient the function gives per voxel.
VolumeData withStoredGradients(const Pramo::Testing::GradientOf& n_Gradient) {
  return Pramo::Testing::gradientGridOf({4, 4, 4}, n_Gradient);
}

/// The cell [1, 2]³ around the position.
std::optional<Gradient> interpolate(uint8_t intMode, uint8_t grMode, const VolumeData& data,
                                    const Vector3& p) {
  // The cell is fixed and not derived from p, so p must lie within [1, 2] on each axis. Tests of
  // other cells call the interpolator directly.
  return GradientInterpolationWithoutPreCalcSW().interpolateGradient(intMode, grMode, RaySample(p), data, 1,
                                                                     2, 1, 2, 1, 2);
}

}  // namespace

TEST(GradientInterpolationWithoutPreCalcSWTest, ScaleFactorsComeFromTheEstimator) {
  const GradientInterpolationWithoutPreCalcSW interpolator;
  const GradientEstimationSW estimator;
  EXPECT_EQ(interpolator.scaleFactorDifferences(), estimator.scaleFactorDifferences());
  EXPECT_EQ(interpolator.scaleFactorRegression(), estimator.scaleFactorRegression());
  // If the two factors were equal, the tests could not tell which one had been applied.
  EXPECT_NE(estimator.scaleFactorDifferences(), estimator.scaleFactorRegression());
}

TEST(GradientInterpolationWithoutPreCalcSWTest, TrilinearCases) {
  const double sd = GradientEstimationSW().scaleFactorDifferences();
  // Halfway along x both sides weigh 0.5, so 1 and 3 blend to 2. Opposite vectors cancel to length
  // 0, although each has length 1: the length is taken from the blended vector, not averaged from
  // the corners. The uniform (0, 3, 4) has length 5 and the direction (0, 0.6, 0.8).
  const struct {
    const char* what;
    std::function<Triple(int, int, int)> field;
    Vector3 expectedVector;
    double expectedLength;
  } cases[] = {
      {"1 and 3 along x",
       [](int x, int, int) {
         return x <= 1 ? Triple{1, 0, 0} : Triple{3, 0, 0};
       },
       Vector3(1, 0, 0), 2},
      {"opposite directions cancel",
       [](int x, int, int) {
         return x <= 1 ? Triple{1, 0, 0} : Triple{-1, 0, 0};
       },
       Vector3(0, 0, 0), 0},
      {"uniform field",
       [](int, int, int) {
         return Triple{0, 3, 4};
       },
       Vector3(0, 0.6, 0.8), 5},
  };
  for (const auto& c : cases) {
    const VolumeData data = withStoredGradients(c.field);
    // The fields vary with x at most, so the unequal y and z weights must add up to 1 and drop out
    // of the result.
    const auto g = interpolate(TRI, GradientEstimationSW::BY_DIFFERENCES, data, Vector3(1.5, 1.25, 1.75));
    ASSERT_TRUE(g.has_value()) << c.what;
    EXPECT_NEAR(g->GradientVector().X(), c.expectedVector.X(), 1e-12) << c.what;
    EXPECT_NEAR(g->GradientVector().Y(), c.expectedVector.Y(), 1e-12) << c.what;
    EXPECT_NEAR(g->GradientVector().Z(), c.expectedVector.Z(), 1e-12) << c.what;
    EXPECT_NEAR(g->Length(), c.expectedLength, 1e-12) << c.what;
    EXPECT_NEAR(g->ScaledLength(), c.expectedLength / sd, 1e-15) << c.what;
  }
}

TEST(GradientInterpolationWithoutPreCalcSWTest, TrilinearSumFollowsTheCornerWeights) {
  // Distinct gradients per corner: G = Σ w_k g_k, exact for small integers and dyadic weights.
  const VolumeData data = withStoredGradients([](int x, int y, int z) {
    return Triple{static_cast<float>(x), static_cast<float>(2 * y), static_cast<float>(4 * z)};
  });
  const auto g = interpolate(TRI, 0, data, Vector3(1.25, 1.5, 1.75));
  ASSERT_TRUE(g.has_value());
  // The field is linear, so blending reproduces it at the position: x = 0.75 * 1 + 0.25 * 2 =
  // 1.25, y = 2 * 1.5 = 3 and z = 4 * 1.75 = 7. The different factors per axis expose swapped
  // axes.
  const Vector3 raw(1.25, 3.0, 7.0);
  EXPECT_EQ(g->Length(), raw.magnitude());
  Vector3 unit = raw;
  unit.normalize();
  // The vector is the blend normalized afterwards; normalizing the corners first would give
  // another direction, since their lengths differ.
  EXPECT_EQ(g->GradientVector(), unit);
}

TEST(GradientInterpolationWithoutPreCalcSWTest, NearestNeighbourTakesOneCorner) {
  // Corner 5 is (x up, y down, z up) = (2, 1, 2).
  const VolumeData data = withStoredGradients([](int x, int y, int z) {
    return (x == 2 && y == 1 && z == 2) ? Triple{0, 3, 4} : Triple{9, 9, 9};
  });
  // Each coordinate lies nearer to one side: 1.9 to 2, 1.2 to 1 and 1.8 to 2. Any other corner, or
  // a blend, would bring in the 9s and miss the length of 5.
  const auto g = interpolate(NN, 0, data, Vector3(1.9, 1.2, 1.8));
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->GradientVector(), Vector3(0, 0.6, 0.8));
  EXPECT_EQ(g->Length(), 5.0);
  EXPECT_EQ(g->ScaledLength(), 5.0 / GradientEstimationSW().scaleFactorDifferences());
}

TEST(GradientInterpolationWithoutPreCalcSWTest, EstimationModeChangesOnlyTheScaledLength) {
  const VolumeData data = withStoredGradients([](int x, int, int) {
    // The constant 1 in y keeps the length above zero. A zero gradient would have a scaled length
    // of 0 in both modes, and the last check could not hold.
    return Triple{static_cast<float>(x), 1, 0};
  });
  const GradientEstimationSW estimator;
  for (uint8_t intMode : {NN, TRI}) {
    const auto a = interpolate(intMode, GradientEstimationSW::BY_DIFFERENCES, data, Vector3(1.3, 1.6, 1.2));
    const auto b = interpolate(intMode, GradientEstimationSW::BY_4DREGRESSION, data, Vector3(1.3, 1.6, 1.2));
    ASSERT_TRUE(a && b);
    // The same stored vectors are read in both modes, so the vector and length must match exactly.
    EXPECT_EQ(a->GradientVector(), b->GradientVector());
    EXPECT_EQ(a->Length(), b->Length());
    EXPECT_EQ(a->ScaledLength(), a->Length() / estimator.scaleFactorDifferences());
    EXPECT_EQ(b->ScaledLength(), b->Length() / estimator.scaleFactorRegression());
    EXPECT_NE(a->ScaledLength(), b->ScaledLength());
  }
}

TEST(GradientInterpolationWithoutPreCalcSWTest, CornersOutsideTheGridAreZero) {
  const VolumeData data = withStoredGradients([](int, int, int) { return Triple{2, 0, 0}; });
  // Cell [3, 4] in x: the upper corners lie outside the 4-voxel grid.
  const auto g = GradientInterpolationWithoutPreCalcSW().interpolateGradient(
      TRI, 0, RaySample(Vector3(3.5, 1, 1)), data, 3, 4, 1, 2, 1, 2);
  // A corner outside the grid counts as a zero vector and keeps its weight. At x = 3.5 the blend
  // is 0.5 * 2 + 0.5 * 0 = 1; leaving the outer corners out and rescaling the weights would give
  // 2.
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->Length(), 1.0);
  const auto outside = GradientInterpolationWithoutPreCalcSW().interpolateGradient(
      NN, 0, RaySample(Vector3(3.75, 1, 1)), data, 3, 4, 1, 2, 1, 2);
  // At x = 3.75 the nearest corner is 4, outside the grid. The result is still present but zero,
  // which differs from the empty result for an unknown code.
  ASSERT_TRUE(outside.has_value());
  EXPECT_EQ(outside->GradientVector(), Vector3(0, 0, 0));
  EXPECT_EQ(outside->Length(), 0.0);
  EXPECT_EQ(outside->ScaledLength(), 0.0);
}

TEST(GradientInterpolationWithoutPreCalcSWTest, UnknownCodesGiveNoGradient) {
  const VolumeData data = withStoredGradients([](int, int, int) { return Triple{1, 0, 0}; });
  // The estimation code is checked in both interpolation modes, although it affects nothing but
  // the scale: without a known factor there is no result, even where the stored vector is valid.
  EXPECT_FALSE(interpolate(2, 0, data, Vector3(1.5, 1.5, 1.5)).has_value());
  EXPECT_FALSE(interpolate(TRI, 2, data, Vector3(1.5, 1.5, 1.5)).has_value());
  EXPECT_FALSE(interpolate(NN, 7, data, Vector3(1.5, 1.5, 1.5)).has_value());
}
