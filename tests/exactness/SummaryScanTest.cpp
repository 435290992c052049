// The skipping structures' scans in vectors against the definitions voxel by voxel, with every
// instruction set the program carries: brick ranges, object sets and gradient bounds, and the
// short-gradient cells.

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "engine/EmptySpaceMap.h"
#include "exactness/CaseNames.h"
#include "volume/VoxelData.h"

namespace Pramo::Testing {
namespace {

using Volume::DataStructures::Dimensions;
using Volume::DataStructures::VoxelData;
using VolumeRenderer::SWVolumeRenderer::RenderCalculations::EmptySpaceMap;
using VolumeRenderer::SWVolumeRenderer::RenderCalculations::ShortGradientCells;

// One grid shape for both tests; the suite takes its cases' names from this struct through
// caseName.
struct Case {
  const char* what;
  Dimensions dims;
  int objects;  // object IDs in use: 1 (only the general one) or more
};

/// A grid of random words (densities, IDs) and random gradients, some long, some short, one NaN.
VoxelData randomGrid(const Case& n_Case) {
  VoxelData grid(n_Case.dims);
  // The fixed seed gives a case the same grid in both tests, so a failing voxel can be found
  // again.
  std::mt19937 random(5);
  // Densities stay within 12 bits, which the brick test relies on when it starts its minimum at
  // 0x0FFF. IDs run from 0 to objects - 1, so one object means that every voxel carries ID 0.
  std::uniform_int_distribution<int> density(0, 4095), id(0, n_Case.objects - 1);
  std::uniform_real_distribution<float> component(-40.0f, 40.0f);
  const auto& d = n_Case.dims;
  for (uint16_t z = 0; z < d[2]; ++z)
    for (uint16_t y = 0; y < d[1]; ++y)
      for (uint16_t x = 0; x < d[0]; ++x) {
        grid.setVoxelValues(x, y, z, static_cast<uint16_t>(density(random)),
                            static_cast<uint16_t>(id(random)));
        // Voxels whose coordinate sum is divisible by 3 get components of at most 0.4, a length
        // below 0.7 and so well under the limit of 20 used further down. The others can reach
        // about 69.
        const float scale = (x + y + z) % 3 == 0 ? 0.01f : 1.0f;
        grid.setVoxelGradient(
            x, y, z, {component(random) * scale, component(random) * scale, component(random) * scale});
      }
  // The NaN sits in the middle voxel, (4, 4, 4) in the 9x9x9 grid. The grid of one voxel stays
  // without it, so its gradient bound is finite.
  if (d[0] * d[1] * d[2] > 20) grid.setVoxelGradient(d[0] / 2, d[1] / 2, d[2] / 2, {NAN, 0.0f, 1.0f});
  return grid;
}

class SummaryScan : public testing::TestWithParam<Case> {};

// Recomputes each brick's summary from the grid's getters and demands exact equality, the gradient
// bound included, for each instruction set in turn.
TEST_P(SummaryScan, BricksHoldWhatTheirVoxelsHold) {
  const Case& c = GetParam();
  const VoxelData grid = randomGrid(c);
  const auto& d = c.dims;
  const int B = EmptySpaceMap::BRICK;
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    // Limits the dispatch to one target, so the build below runs that target's code; the map is
    // made anew inside the loop so that nothing carries over from the previous target.
    hwy::SetSupportedTargetsForTest(target);
    SCOPED_TRACE(hwy::TargetName(target));
    EmptySpaceMap map;
    map.build(grid, 2, true);
    for (int bz = 0; bz < map.bricksZ(); ++bz)
      for (int by = 0; by < map.bricksY(); ++by)
        for (int bx = 0; bx < map.bricksX(); ++bx) {
          // The extremes start at the opposite ends of the density range, so the first voxel
          // visited replaces both or equals them.
          uint16_t lo = 0x0FFF, hi = 0, mask = 0;
          float longest = 0.0f;
          bool unbounded = false;
          // The upper end is inclusive: a brick reads B + 1 layers and shares the last one with
          // its neighbour. Brick 0 ends at voxel B, where brick 1 begins, so a sample interpolated
          // between two voxels finds both in one brick. At the grid's edge the range is cut to the
          // last voxel.
          for (int z = bz * B; z <= std::min(d[2] - 1, bz * B + B); ++z)
            for (int y = by * B; y <= std::min(d[1] - 1, by * B + B); ++y)
              for (int x = bx * B; x <= std::min(d[0] - 1, bx * B + B); ++x) {
                const auto u = [](int v) { return static_cast<uint16_t>(v); };
                lo = std::min(lo, grid.getVoxelDensity(u(x), u(y), u(z)));
                hi = std::max(hi, grid.getVoxelDensity(u(x), u(y), u(z)));
                // Bit n stands for object ID n: a brick holding IDs 0 and 3 has the mask 9. The
                // cases use at most four IDs, so the shift stays inside 16 bits.
                mask = static_cast<uint16_t>(mask | (1u << grid.getVoxelObjectID(u(x), u(y), u(z))));
                const auto g = grid.getVoxelGradient(u(x), u(y), u(z));
                // The sum is formed in float and widened only for the root, because the bound is
                // compared exactly and double arithmetic here would round differently.
                const float squared = g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
                // Only NaN differs from itself. It has to be noted separately, since the
                // comparison on the next line is false for NaN and would leave no trace of it.
                unbounded |= squared != squared;
                longest = squared > longest ? squared : longest;
              }
          const size_t b = map.brickIndex(bx, by, bz);
          EXPECT_EQ(map.brick(b).minDensity, lo) << bx << ' ' << by << ' ' << bz;
          EXPECT_EQ(map.brick(b).maxDensity, hi) << bx << ' ' << by << ' ' << bz;
          EXPECT_EQ(map.brick(b).objectMask, mask) << bx << ' ' << by << ' ' << bz;
          // One NaN makes the bound infinite. Otherwise the longest length is raised by a
          // millionth plus 1e-18: length 10 gives 10.00001, and a brick of zero gradients still
          // gets a bound above zero.
          const double bound = unbounded ? std::numeric_limits<double>::infinity()
                                         : std::sqrt(static_cast<double>(longest)) * (1.0 + 1e-6) + 1e-18;
          EXPECT_EQ(map.maxGradient(b), bound) << bx << ' ' << by << ' ' << bz;
        }
  }
  // Zero lifts the restriction, so later tests run with the detected targets again.
  hwy::SetSupportedTargetsForTest(0);
}

TEST_P(SummaryScan, ShortCellsAreThoseWhoseEightCornersAreShort) {
  const Case& c = GetParam();
  const VoxelData grid = randomGrid(c);
  const auto& d = c.dims;
  constexpr double LIMIT = 20.0;
  const auto isShort = [&](int x, int y, int z) {
    const auto g =
        grid.getVoxelGradient(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z));
    const float squared = g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
    // The raised length is compared, so a gradient of 19.99999 already counts as long (about
    // 20.00001). NaN fails the comparison and is long too.
    return std::sqrt(static_cast<double>(squared)) * (1.0 + 1e-6) + 1e-18 < LIMIT;
  };
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    SCOPED_TRACE(hwy::TargetName(target));
    const auto cells = ShortGradientCells::build(grid, LIMIT, 2);
    ASSERT_NE(cells, nullptr);
    // A cell needs a next voxel along each axis, so the last layer, row and column start none. The
    // grid of one voxel has no cell, and there only the null check above applies.
    for (int z = 0; z + 1 < d[2]; ++z)
      for (int y = 0; y + 1 < d[1]; ++y)
        for (int x = 0; x + 1 < d[0]; ++x) {
          bool all = true;
          // The bits of k pick the corner: bit 0 steps in x, bit 1 in y, bit 2 in z. For k = 5
          // that is (x + 1, y, z + 1).
          for (int k = 0; k < 8; ++k) all = all && isShort(x + (k & 1), y + ((k >> 1) & 1), z + (k >> 2));
          // A cell is looked up by the linear index of its lowest corner.
          EXPECT_EQ(cells->isShort(grid.linearIndex(static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                                                    static_cast<uint16_t>(z))),
                    all)
              << x << ' ' << y << ' ' << z;
        }
  }
  hwy::SetSupportedTargetsForTest(0);
}

INSTANTIATE_TEST_SUITE_P(Skipping, SummaryScan,
                         testing::Values(Case{"one voxel", {1, 1, 1}, 1}, Case{"one brick", {9, 9, 9}, 1},
                                         Case{"odd sizes, several objects", {23, 17, 12}, 4},
                                         Case{"long rows", {70, 5, 10}, 2}, Case{"thin", {3, 40, 2}, 1}),
                         caseName<Case>);

}  // namespace
}  // namespace Pramo::Testing
