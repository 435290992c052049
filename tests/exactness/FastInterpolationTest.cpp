// The direct array reads of the casting loops against the interpolator classes, bit for bit, and
// the brick summary that the empty-space skipping relies on.

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "engine/EmptySpaceMap.h"
#include "engine/FastInterpolationSW.h"
#include "engine/GradientInterpolationWithoutPreCalcSW.h"
#include "engine/InterpolationSW.h"
#include "volume/VolumeData.h"

namespace Pramo::Testing {
namespace {

using namespace VolumeRenderer::SWVolumeRenderer::RenderCalculations;
using Tools::Vector3;
using Volume::DataStructures::Dimensions;
using Volume::DataStructures::VolumeData;
using VolumeRenderer::RenderPrimitives::RaySample;

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

/// Random densities, IDs and gradients (some of them large and of mixed sign).
std::shared_ptr<VolumeData> randomVolume(const Dimensions& n_Dims, unsigned n_Seed) {
  std::mt19937 random(n_Seed);
  auto data = std::make_shared<VolumeData>(n_Dims, uint16_t{4096});
  for (uint16_t z = 0; z < n_Dims[2]; ++z)
    for (uint16_t y = 0; y < n_Dims[1]; ++y)
      for (uint16_t x = 0; x < n_Dims[0]; ++x) {
        data->VoxelDataset().setVoxelValues(x, y, z, static_cast<uint16_t>(random() % 4096),
                                            static_cast<uint16_t>(random() % 16));
        std::uniform_real_distribution<float> g(-3000.0f, 3000.0f);
        data->VoxelDataset().setVoxelGradient(x, y, z, {g(random), g(random), g(random)});
      }
  data->GradientsPreCalculated(true);
  return data;
}

void bounds(double v, double& d, double& u) {
  d = std::floor(v);
  u = std::ceil(v);
  if (d == u) u = d + 1.0;
}

TEST(FastInterpolation, GivesTheInterpolatorsBitsInsideTheGrid) {
  const Dimensions dims{9, 7, 11};
  const auto data = randomVolume(dims, 7);
  const FastInterpolationSW fast(data->VoxelDataset());
  const InterpolationSW interpolation;
  const GradientInterpolationWithoutPreCalcSW gradients;
  std::mt19937 random(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int compared = 0;
  for (int t = 0; t < 4000; ++t) {
    // Random positions, whole-number and half-way coordinates among them.
    Vector3 p(u(random) * 8.0, u(random) * 6.0, u(random) * 10.0);
    if (t % 7 == 0) p = Vector3(std::floor(p.X()), p.Y(), std::floor(p.Z()) + 0.5);
    if (t % 11 == 0) p = Vector3(std::floor(p.X()), std::floor(p.Y()), std::floor(p.Z()));
    double xd, xu, yd, yu, zd, zu;
    bounds(p.X(), xd, xu);
    bounds(p.Y(), yd, yu);
    bounds(p.Z(), zd, zu);
    FastInterpolationSW::Cell cell;
    if (!fast.prepare(p, xd, xu, yd, yu, zd, zu, cell)) continue;
    cell.weigh();
    ++compared;
    const RaySample s(p);
    SCOPED_TRACE(testing::Message() << "position " << p);
    EXPECT_EQ(fast.trilinearDensity(cell),
              interpolation.interpolate_Density(1, s, *data, xd, xu, yd, yu, zd, zu));
    EXPECT_EQ(fast.trilinearObjectID(cell),
              interpolation.interpolate_ObjectID(1, s, *data, xd, xu, yd, yu, zd, zu));
    for (uint8_t grMode : {0, 1}) {
      const auto expected = gradients.interpolateGradient(1, grMode, s, *data, xd, xu, yd, yu, zd, zu);
      ASSERT_TRUE(expected);
      const double scale =
          grMode == 0 ? gradients.scaleFactorDifferences() : gradients.scaleFactorRegression();
      const auto g = fast.trilinearStoredGradient(cell, scale);
      EXPECT_TRUE(sameBits(g.GradientVector().X(), expected->GradientVector().X()));
      EXPECT_TRUE(sameBits(g.GradientVector().Y(), expected->GradientVector().Y()));
      EXPECT_TRUE(sameBits(g.GradientVector().Z(), expected->GradientVector().Z()));
      EXPECT_TRUE(sameBits(g.Length(), expected->Length()));
      EXPECT_TRUE(sameBits(g.ScaledLength(), expected->ScaledLength()));
    }
  }
  EXPECT_GT(compared, 3000);
}

TEST(FastInterpolation, RoundsLikeNearbyint) {
  const double cases[] = {
      0.0, 0.5, 1.5, 2.5, 2.4999999999999996, 125.0, 4094.5, 4095.4999, 3.0000000000000004, -0.0};
  for (double v : cases) EXPECT_EQ(FastInterpolationSW::roundToEven(v), std::nearbyint(v)) << v;
}

TEST(FastInterpolation, RefusesCellsThatLeaveTheGrid) {
  const Dimensions dims{4, 4, 4};
  const auto data = randomVolume(dims, 3);
  const FastInterpolationSW fast(data->VoxelDataset());
  struct Case {
    const char* what;
    Vector3 p;
    bool inside;
  } cases[] = {
      {"inner cell", {1.5, 1.5, 1.5}, true},
      {"last inner cell", {2.9, 2.9, 2.9}, true},
      {"upper corner on the last voxel", {3.0, 1.0, 1.0}, false},
      {"below the grid", {-0.5, 1.0, 1.0}, false},
      {"beyond in z", {1.0, 1.0, 3.5}, false},
  };
  for (const Case& c : cases) {
    double xd, xu, yd, yu, zd, zu;
    bounds(c.p.X(), xd, xu);
    bounds(c.p.Y(), yd, yu);
    bounds(c.p.Z(), zd, zu);
    FastInterpolationSW::Cell cell;
    EXPECT_EQ(fast.prepare(c.p, xd, xu, yd, yu, zd, zu, cell), c.inside) << c.what;
    EXPECT_EQ(fast.locate(c.p, cell), c.inside) << c.what;
  }
}

/// locate() is prepare() with the bounds the casters compute, for every position it accepts, and
/// refuses every position prepare() refuses.
TEST(FastInterpolation, LocateIsPrepareWithTheCastersBounds) {
  const Dimensions dims{7, 5, 9};
  const auto data = randomVolume(dims, 5);
  const FastInterpolationSW fast(data->VoxelDataset());
  std::mt19937 random(11);
  std::uniform_real_distribution<double> spread(-1.5, 10.5);
  std::vector<Vector3> positions{
      {0.0, 0.0, 0.0},     {-0.0, 2.0, 3.0},         {5.999999999, 3.9999999, 7.99999999},
      {6.0, 1.0, 1.0},     {1.0, 4.0, 1.0},          {1.0, 1.0, 8.0},
      {-1e-300, 1.0, 1.0}, {std::nan(""), 1.0, 1.0}, {1.0, 1.0, 1e300}};
  for (int k = 0; k < 5000; ++k) positions.emplace_back(spread(random), spread(random), spread(random));
  int inside = 0;
  for (const Vector3& p : positions) {
    SCOPED_TRACE(testing::Message() << p);
    double xd, xu, yd, yu, zd, zu;
    bounds(p.X(), xd, xu);
    bounds(p.Y(), yd, yu);
    bounds(p.Z(), zd, zu);
    FastInterpolationSW::Cell expected, cell;
    const bool accepted = fast.prepare(p, xd, xu, yd, yu, zd, zu, expected);
    ASSERT_EQ(fast.locate(p, cell), accepted);
    if (!accepted) continue;
    ++inside;
    cell.weighAt(p);
    expected.weigh();
    for (int k = 0; k < 8; ++k) EXPECT_EQ(cell.w[k], expected.w[k]);
    EXPECT_EQ(cell.base, expected.base);
    EXPECT_EQ(cell.xd, expected.xd);
    EXPECT_EQ(cell.yd, expected.yd);
    EXPECT_EQ(cell.zd, expected.zd);
    // Equal values; only the sign of a zero may differ (a lower bound of +0 for −0), which no
    // weighted sum starting from +0 can show.
    for (int e = 0; e < 2; ++e) {
      EXPECT_EQ(cell.wx[e], expected.wx[e]);
      EXPECT_EQ(cell.wy[e], expected.wy[e]);
      EXPECT_EQ(cell.wz[e], expected.wz[e]);
      if (p.X() != 0.0) {
        EXPECT_TRUE(sameBits(cell.wx[e], expected.wx[e]));
      }
    }
    double bx[6];
    cell.bounds(bx[0], bx[1], bx[2], bx[3], bx[4], bx[5]);
    const double want[6] = {xd, xu, yd, yu, zd, zu};
    for (int b = 0; b < 6; ++b) EXPECT_EQ(bx[b], want[b]);
  }
  EXPECT_GT(inside, 500);
}

TEST(FastInterpolation, NearestCornerIsTheCornerSearchs) {
  const Dimensions dims{9, 7, 11};
  const auto data = randomVolume(dims, 5);
  const FastInterpolationSW fast(data->VoxelDataset());
  const InterpolationSW interpolation;
  std::mt19937 random(3);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double nearTies[] = {0.5, 0.5 - 1e-17, 0.5 + 1e-16, 0.5 - 2e-6, 0.5 + 2e-6, 0.4999999, 0.0, 1e-300};
  for (int t = 0; t < 4000; ++t) {
    // Random positions, with halfway and nearly halfway fractions on some axes.
    double c[3] = {u(random) * 7.0, u(random) * 5.0, u(random) * 9.0};
    for (int a = 0; a < 3; ++a)
      if ((t >> a) % 3 == 0) c[a] = std::floor(c[a]) + nearTies[(t / 3 + a) % 8];
    const Vector3 p(c[0], c[1], c[2]);
    double xd, xu, yd, yu, zd, zu;
    bounds(p.X(), xd, xu);
    bounds(p.Y(), yd, yu);
    bounds(p.Z(), zd, zu);
    FastInterpolationSW::Cell cell;
    ASSERT_TRUE(fast.prepare(p, xd, xu, yd, yu, zd, zu, cell));
    const int k = FastInterpolationSW::nearestCorner(p, cell, xd, xu, yd, yu, zd, zu);
    EXPECT_EQ(k, InterpolationSW::Cell(p, xd, xu, yd, yu, zd, zu).nearestCorner()) << p;
    const uint16_t word = fast.word(fast.corner(cell, k));
    const RaySample sample(p);
    EXPECT_EQ(word & 0x0FFF, interpolation.interpolate_Density(0, sample, *data, xd, xu, yd, yu, zd, zu))
        << p;
    EXPECT_EQ(word >> 12, interpolation.interpolate_ObjectID(0, sample, *data, xd, xu, yd, yu, zd, zu)) << p;
  }
}

TEST(EmptySpaceMap, BricksCoverTheirCellsWithTheUpperApron) {
  // 20 × 9 × 17: bricks of 8 with partial bricks at the upper ends.
  const Dimensions dims{20, 9, 17};
  auto data = std::make_shared<VolumeData>(dims, uint16_t{4096});
  // One voxel on the first voxel of brick (1, 0, 0): the cells of brick (0, 0, 0) with x = 7 read it.
  data->VoxelDataset().setVoxelValues(8, 3, 3, 1234, 5);
  // One in the last voxel of the grid.
  data->VoxelDataset().setVoxelValues(19, 8, 16, 77, 2);
  for (int threads : {1, 3}) {
    EmptySpaceMap map;
    map.build(data->VoxelDataset(), threads);
    ASSERT_EQ(map.bricksX(), 3);
    ASSERT_EQ(map.bricksY(), 2);
    ASSERT_EQ(map.bricksZ(), 3);
    struct Case {
      int bx, by, bz;
      uint16_t lo, hi, mask;
    } cases[] = {
        {0, 0, 0, 0, 1234, (1u << 0) | (1u << 5)},  // apron reaches x = 8
        {1, 0, 0, 0, 1234, (1u << 0) | (1u << 5)},  // the voxel itself
        {2, 0, 0, 0, 0, 1u << 0},
        {2, 1, 2, 0, 77, (1u << 0) | (1u << 2)},  // the last brick, clamped to the grid
        {1, 1, 2, 0, 0, 1u << 0},
    };
    for (const Case& c : cases) {
      const auto& b = map.brick(map.brickIndex(c.bx, c.by, c.bz));
      SCOPED_TRACE(testing::Message()
                   << "brick " << c.bx << "," << c.by << "," << c.bz << " threads " << threads);
      EXPECT_EQ(b.minDensity, c.lo);
      EXPECT_EQ(b.maxDensity, c.hi);
      EXPECT_EQ(b.objectMask, c.mask);
    }
    // A small fraction of the 14 bytes per voxel of the data set.
    EXPECT_LE(map.memoryBytes(), static_cast<size_t>(0.05 * 14.0 * 20 * 9 * 17));
  }
}

}  // namespace
}  // namespace Pramo::Testing
