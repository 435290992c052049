/*
 * Tests gradients estimated from densities at render time and interpolated within one voxel cell.
 * Each test fills a small grid from a density function and passes a position through estimateAt,
 * which derives the surrounding cell and calls the interpolator. Constant and ramp fields have
 * known answers; for an irregular field, the result must equal that of the class that reads
 * gradients stored beforehand. Both interpolation modes are combined with both estimation modes,
 * and an unknown code must give an empty result.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/GradientInterpolationWithPreCalcSW.h"
#include "engine/GradientInterpolationWithoutPreCalcSW.h"
#include "support/StoredGradients.h"
#include "support/Volumes.h"
#include "volume/GradientEstimationSW.h"

using Pramo::Testing::Estimate;
using Pramo::Testing::storeGradients;
using Pramo::Tools::Gradient;
using Pramo::Tools::Vector3;
using Pramo::Volume::DataStructures::VolumeData;
using Pramo::VolumeRenderer::RenderPrimitives::RaySample;
using Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations::GradientEstimationSW;
using Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations::GradientInterpolationWithoutPreCalcSW;
using Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations::GradientInterpolationWithPreCalcSW;

namespace {

constexpr uint8_t NN = GradientInterpolationWithPreCalcSW::BY_NEARESTNEIGHBOUR;
constexpr uint8_t TRI = GradientInterpolationWithPreCalcSW::BY_TRILINIEAR;
// Six voxels per axis keep the cell [2, 3] and the direct neighbours of its corners, 1 to 4,
// inside the grid, so positions between 2 and 3 are free of edge effects.
constexpr int N = 6;

VolumeData withDensities(const Pramo::Testing::DensityOf& n_Density) {
  return Pramo::Testing::gridOf({N, N, N}, n_Density);
}

// The cell runs from floor(p) to floor(p) + 1 on each axis. A position on a voxel is no exception:
// 2 gives the cell [2, 3], with p at its lower corner.
std::optional<Gradient> estimateAt(uint8_t intMode, uint8_t grMode, const VolumeData& data,
                                   const Vector3& p) {
  return GradientInterpolationWithPreCalcSW().interpolateGradient(
      intMode, grMode, RaySample(p), data, std::floor(p.X()), std::floor(p.X()) + 1, std::floor(p.Y()),
      std::floor(p.Y()) + 1, std::floor(p.Z()), std::floor(p.Z()) + 1);
}

}  // namespace

TEST(GradientInterpolationWithPreCalcSWTest, HomogeneousRegionGivesZeroGradient) {
  const VolumeData data = withDensities([](int, int, int) -> uint16_t { return 800; });
  for (uint8_t intMode : {NN, TRI}) {
    const auto g = estimateAt(intMode, GradientEstimationSW::BY_DIFFERENCES, data, Vector3(2.4, 2.5, 2.6));
    ASSERT_TRUE(g.has_value());
    // Differences of equal densities are exactly zero, so this can be compared without a
    // tolerance. It also shows that a zero vector is not divided by its length, which would give
    // NaN.
    EXPECT_EQ(g->GradientVector(), Vector3(0, 0, 0)) << int(intMode);
    EXPECT_EQ(g->Length(), 0.0);
    EXPECT_EQ(g->ScaledLength(), 0.0);
    // The regression sums its 18 single-precision terms in a fixed order, which leaves a rounding
    // residue of a few ulps: zero for every practical gradient threshold.
    const auto r = estimateAt(intMode, GradientEstimationSW::BY_4DREGRESSION, data, Vector3(2.4, 2.5, 2.6));
    ASSERT_TRUE(r.has_value());
    EXPECT_LT(r->Length(), 1e-3) << int(intMode);
    EXPECT_LT(r->ScaledLength(), 1e-8) << int(intMode);
  }
}

TEST(GradientInterpolationWithPreCalcSWTest, RampGivesAnAxisAlignedGradient) {
  const VolumeData data =
      withDensities([](int x, int, int) -> uint16_t { return static_cast<uint16_t>(100 * x); });
  const GradientEstimationSW estimator;
  for (uint8_t grMode : {uint8_t{0}, uint8_t{1}})
    for (uint8_t intMode : {NN, TRI}) {
      const auto g = estimateAt(intMode, grMode, data, Vector3(2.3, 2.5, 2.7));
      ASSERT_TRUE(g.has_value());
      // The magnitude is tested because the direction convention, towards higher or lower density,
      // is left open here.
      EXPECT_NEAR(std::fabs(g->GradientVector().X()), 1.0, 1e-12) << int(intMode) << "/" << int(grMode);
      EXPECT_NEAR(g->GradientVector().Y(), 0.0, 1e-6);
      EXPECT_NEAR(g->GradientVector().Z(), 0.0, 1e-6);
      EXPECT_GT(g->Length(), 0.0);
      // Code 0 goes with the scale for differences and code 1 with that for regression; swapping
      // them would leave the vector and length right and only the scaled length wrong.
      const double scale =
          grMode == 0 ? estimator.scaleFactorDifferences() : estimator.scaleFactorRegression();
      EXPECT_EQ(g->ScaledLength(), g->Length() / scale);
    }
}

TEST(GradientInterpolationWithPreCalcSWTest, SameResultAsInterpolatingStoredEstimates) {
  // Estimating at the corners while rendering must equal reading the same estimates stored.
  const auto field = [](int x, int y, int z) -> uint16_t {
    // The squared and mixed terms make the gradient change from corner to corner, so a wrong
    // corner or weight shows. Voxel (1, 2, 3) gets 37 + 44 + 15 = 96. The largest value in this
    // grid is 585, so the modulus does not cut in.
    return static_cast<uint16_t>((x * 37 + y * y * 11 + z * 5 * x) % 4096);
  };
  // The set includes a position exactly on a voxel and cells touching both ends of the grid.
  // There, central differences need neighbours at -1 or 6, so both routes must treat the outside
  // alike.
  const Vector3 positions[] = {Vector3(1.5, 2.25, 3.75), Vector3(2, 2, 2), Vector3(0.1, 4.9, 3.3),
                               Vector3(4.5, 0.5, 4.5)};
  for (uint8_t grMode : {uint8_t{0}, uint8_t{1}}) {
    VolumeData stored = withDensities(field);
    // Gradients are stored with the method that grMode selects for the live route; a mismatch
    // would compare two different estimators.
    storeGradients(stored, grMode == 0 ? Estimate::CentralDifferences : Estimate::LinearRegression);
    const VolumeData live = withDensities(field);
    for (const Vector3& p : positions)
      for (uint8_t intMode : {NN, TRI}) {
        const auto a = estimateAt(intMode, grMode, live, p);
        const auto b = GradientInterpolationWithoutPreCalcSW().interpolateGradient(
            intMode, grMode, RaySample(p), stored, std::floor(p.X()), std::floor(p.X()) + 1,
            std::floor(p.Y()), std::floor(p.Y()) + 1, std::floor(p.Z()), std::floor(p.Z()) + 1);
        ASSERT_TRUE(a && b);
        // Exact equality requires both classes to add the weighted corners with the same precision
        // and in the same order, so a change to the arithmetic of one must be made in the other.
        EXPECT_EQ(a->GradientVector(), b->GradientVector()) << p << " " << int(intMode) << "/" << int(grMode);
        EXPECT_EQ(a->Length(), b->Length()) << p;
        EXPECT_EQ(a->ScaledLength(), b->ScaledLength()) << p;
      }
  }
}

TEST(GradientInterpolationWithPreCalcSWTest, UnknownCodesGiveNoGradient) {
  const VolumeData data = withDensities([](int x, int, int) -> uint16_t { return static_cast<uint16_t>(x); });
  // An unknown code gives no value at all, unlike a homogeneous region, which gives a gradient of
  // length zero. The first call has a wrong interpolation code, the second a wrong estimation
  // code.
  EXPECT_FALSE(estimateAt(2, 0, data, Vector3(2.5, 2.5, 2.5)).has_value());
  EXPECT_FALSE(estimateAt(TRI, 3, data, Vector3(2.5, 2.5, 2.5)).has_value());
}
