// Bricks whose every gradient falls below the gradient threshold are skipped for pipelines that
// need gradients; no byte of any picture changes: every casting mode, every render-mode code, both
// gradient interpolation modes, stored and estimated gradients, several thresholds, 1 and many
// threads.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <sstream>

#include "engine/EmptySpaceMap.h"
#include "engine/ImagePlane.h"
#include "math/Matrix4.h"
#include "render/RenderMachineSW.h"
#include "scene/RenderSetup.h"
#include "support/FrameBufferDifference.h"
#include "support/Scenes.h"
#include "support/StoredGradients.h"

namespace Pramo::Testing {
using Pramo::Testing::firstDifference;

namespace {

using namespace VolumeRenderer::SWVolumeRenderer;
using RenderCalculations::EmptySpaceMap;
using RenderCalculations::ShortGradientCells;
using Tools::Color;
using Tools::Vector3;
using Volume::DataStructures::Dimensions;
using Volume::DataStructures::VolumeData;

// Not a multiple of the brick edge of 8: 26 is three bricks and 2 voxels, so the bricks at the
// upper ends are partial ones.
constexpr uint16_t N = 26;

/// Three layers of bricks with gradients of different strength: a gentle ramp (scaled length
/// about 0.0005, object 1), a steep ramp (about 0.025, objects 2 and 0), and a sharp sphere
/// (object 3, edges up to about 0.55) in a faint ramp of object 0.
std::shared_ptr<VolumeData> layered(bool n_StoredGradients) {
  auto data = std::make_shared<VolumeData>(Dimensions{N, N, N}, uint16_t{4096});
  data->addGeneralObject("Allgemein", 0, nullptr);
  data->addObject("gentle", 2, nullptr);
  data->addObject("steep", 4, nullptr);
  data->addObject("sphere", 9, nullptr);
  for (uint16_t z = 0; z < N; ++z)
    for (uint16_t y = 0; y < N; ++y)
      for (uint16_t x = 0; x < N; ++x) {
        uint16_t density = 0, id = 0;
        // The layers end at 9 and 17 rather than at 8 and 16, so the voxels of brick layer 0
        // together with the slice above them, which its last cells read, hold densities of one
        // ramp. The same goes for brick layer 1, apart from its first slice.
        if (z < 9) {
          density = static_cast<uint16_t>(1000 + 2 * x + 3 * y), id = 1;
        } else if (z < 17) {
          // The steep ramp runs from 600 to 2850, inside the 4096 densities. The object changes at
          // x = 13, in the middle of a brick, so that one brick holds two objects with possibly
          // different pipelines.
          density = static_cast<uint16_t>(600 + 90 * x), id = x < 13 ? 2 : 0;
        } else {
          // The sphere around (12.5, 13, 21) with radius 4 lies wholly within this layer, reaching
          // from slice 18 to 24.
          const double r =
              std::sqrt((x - 12.5) * (x - 12.5) + (y - 13.0) * (y - 13.0) + (z - 21.0) * (z - 21.0));
          if (r < 4.0) {
            density = 3900, id = 3;
          } else {
            density = static_cast<uint16_t>(200 + 5 * y);
          }
        }
        data->addVoxel(x, y, z, density, id);
      }
  // Without this step the data carries no gradients and the machine has to estimate them, which is
  // the second way to be tested.
  if (n_StoredGradients) {
    storeGradients(*data);
  }
  data->createGeneralPramoObjects();
  data->setIPramoCompositingModel(RenderSetup::createImportanceModel(1.5, 0.8));
  return data;
}

// The default threshold of 0.01 lies between the gentle ramp's scaled length of about 0.0005 and
// the steep ramp's 0.025, so one layer falls away and the other stays visible.
struct Settings {
  bool twoLevel = false, importance = false;
  int8_t gradientMode = 1, estimationMode = 0;
  double gradientThreshold = 0.01;
};

// Importance is asked first because the importance runs set twoLevel as well; the other order
// would label them as two-level.
std::string describe(const Settings& s) {
  std::ostringstream out;
  out << (s.importance ? "importance"
          : s.twoLevel ? "two-level"
                       : "normal")
      << ", gradient interpolation " << int(s.gradientMode) << ", estimation " << int(s.estimationMode)
      << ", gradient threshold " << s.gradientThreshold;
  return out.str();
}

std::vector<uint8_t> render(const std::shared_ptr<VolumeData>& data, const Settings& s, int threads,
                            bool skipping) {
  // Plane and machine are made anew for each picture, so nothing they keep carries over from one
  // run to the next. The turned view sends the rays through the bricks at a slant instead of along
  // their edges.
  auto plane = turnedView({N, N, N}, 18, 0.43, -0.29);
  lightScene(*data, *plane);
  RenderMachineSW machine(data, plane, Color(20, 30, 200), nullptr);
  machine.setThreadCount(threads);
  machine.setEmptySpaceSkipping(skipping);
  machine.TwoLevelRendering(s.twoLevel);
  machine.ImportanceDrivenRendering(s.importance);
  machine.GradientInterpolationMode(s.gradientMode);
  machine.GradientEstimationMode(s.estimationMode);
  machine.GradientThreshold(s.gradientThreshold);
  machine.start_Raycasting();
  return *machine.getFrameBuffer();
}

void assign(VolumeData& n_Data, const std::vector<int8_t>& n_Codes) { assignPipelines(n_Data, n_Codes); }

/// The reference is one thread without skipping.
void expectSameEverywhere(const std::shared_ptr<VolumeData>& data, const Settings& s) {
  SCOPED_TRACE(describe(s));
  // The reference is rendered once per setting; the three variants below are each compared with
  // it.
  const auto reference = render(data, s, 1, false);
  std::set<uint32_t> colours;
  // Three bytes become one 24-bit key: the background (20, 30, 200) gives 0x141EC8.
  for (size_t k = 0; k + 2 < reference.size(); k += 3)
    colours.insert(uint32_t{reference[k]} << 16 | uint32_t{reference[k + 1]} << 8 | reference[k + 2]);
  // High thresholds or the regression's larger scale may leave only the background.
  if (s.gradientThreshold <= 0.01 && s.estimationMode == 0) {
    EXPECT_GT(colours.size(), 1u) << "a picture worth comparing";
  }
  // The last variant runs without skipping: if it fails too, the thread count is to blame, and if
  // just the first two fail, the skipping is.
  const struct {
    int threads;
    bool skipping;
  } variants[] = {{1, true}, {0, true}, {0, false}};
  for (const auto& v : variants)
    EXPECT_EQ(firstDifference(render(data, s, v.threads, v.skipping), reference), "")
        << "threads " << v.threads << ", skipping " << v.skipping;
}

// A length is dropped when it is below the threshold, so 0.0 drops nothing. 0.01 separates the
// gentle ramp from the steep one, 0.1 leaves the edges of the sphere, and 0.5 comes close to its
// strongest edges of about 0.55.
const double THRESHOLDS[] = {0.0, 0.01, 0.1, 0.5};

TEST(GradientSkipping, NormalCastingIsExactForEveryCode) {
  for (bool stored : {true, false}) {
    const auto data = layered(stored);
    for (int8_t code = 0; code <= 6; ++code) {
      // The pipelines are replaced in the same data set for each code, so anything derived from
      // the former pipelines must not survive into the next pictures.
      assign(*data, {code});
      for (int8_t gradientMode : {0, 1}) {
        for (double threshold : THRESHOLDS) {
          Settings s;
          s.gradientMode = gradientMode;
          s.gradientThreshold = threshold;
          // Threshold 0.01 stays with estimation 0, so that the check for a varied picture applies
          // to every code. At the other thresholds odd codes take the regression: code 3 uses it
          // at 0.0, 0.1 and 0.5.
          s.estimationMode = threshold == 0.01 ? int8_t{0} : static_cast<int8_t>(code % 2);
          SCOPED_TRACE(testing::Message() << "code " << int(code) << (stored ? ", stored" : ", estimated"));
          expectSameEverywhere(data, s);
        }
      }
    }
  }
}

TEST(GradientSkipping, TwoLevelAndImportanceAreExactWhereTheObjectDecides) {
  // Mixed pipelines: a brick is skipped only when each of its objects sees nothing there or needs
  // gradients that are all too short; shifted rays of importance casting skip only what is unseen.
  const std::vector<std::vector<int8_t>> pipelines = {{0, 2, 1, 3}, {4, 5, 6, 0}};
  for (bool stored : {true, false}) {
    const auto data = layered(stored);
    for (const auto& codes : pipelines) {
      assign(*data, codes);
      for (bool importance : {false, true}) {
        for (int8_t gradientMode : {0, 1}) {
          for (double threshold : THRESHOLDS) {
            Settings s;
            // Importance casting is tested as an addition to two-level casting, so twoLevel stays
            // on in both rounds of the loop.
            s.twoLevel = true;
            s.importance = importance;
            s.gradientMode = gradientMode;
            s.gradientThreshold = threshold;
            // The regression runs when gradientMode is 1 and the threshold is not 0.01; this
            // covers both estimations without another loop.
            s.estimationMode = threshold == 0.01 ? int8_t{0} : gradientMode;
            SCOPED_TRACE(testing::Message()
                         << "codes from " << int(codes[0]) << (stored ? ", stored" : ", estimated"));
            expectSameEverywhere(data, s);
          }
        }
      }
    }
  }
}

TEST(EmptySpaceMap, GradientBoundIsTheLongestStoredGradientWithTheUpperApron) {
  // With bricks of 8 voxels this makes 3 by 2 by 3 bricks, and the last one along each axis is
  // partial: along x it covers just 16 to 19.
  const Dimensions dims{20, 9, 17};
  auto data = std::make_shared<VolumeData>(dims, uint16_t{4096});
  auto& voxels = data->VoxelDataset();
  // Its length is 5. A cell that starts at x = 7 reads x = 8 as its upper corner, so brick (0, 0,
  // 0) has to count this gradient although the voxel belongs to its neighbour.
  voxels.setVoxelGradient(8, 3, 3, {3.0f, 4.0f, 0.0f});  // first voxel of brick (1, 0, 0): apron of (0, 0, 0)
  // Its length is 13, which outweighs the 5 in the same brick. At x = 9 it is beyond the apron of
  // brick (0, 0, 0), whose bound must therefore stay near 5.
  voxels.setVoxelGradient(9, 2, 2, {0.0f, -12.0f, 5.0f});  // inside brick (1, 0, 0) only
  voxels.setVoxelGradient(19, 8, 16, {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f});
  struct Case {
    int bx, by, bz;
    double bound;
  } cases[] = {
      {0, 0, 0, 5.0},
      {1, 0, 0, 13.0},
      {2, 0, 0, 0.0},
      {2, 1, 2, std::numeric_limits<double>::infinity()},  // a NaN bounds nothing
  };
  for (int threads : {1, 3}) {
    EmptySpaceMap map;
    // The same map is built twice, first without and then with gradient bounds, so a rebuild has
    // to bring the bounds that the first build left out.
    map.build(voxels, threads, false);
    EXPECT_FALSE(map.hasGradientBounds());
    map.build(voxels, threads, true);
    ASSERT_TRUE(map.hasGradientBounds());
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << "brick " << c.bx << "," << c.by << "," << c.bz << " threads " << threads);
      // At least the longest gradient, with a margin for rounding of at most a few millionths.
      const double bound = map.maxGradient(map.brickIndex(c.bx, c.by, c.bz));
      // The bound may be too large but not too small, since a brick is skipped on the strength of
      // it. For the infinite case this check demands infinity itself.
      EXPECT_GE(bound, c.bound);
      // The absolute 1e-12 leaves room where the expected bound is 0 and a relative margin would
      // be 0 too.
      EXPECT_LE(bound, c.bound * (1.0 + 1e-5) + 1e-12);
    }
    // The grid has 3060 voxels, which makes the limit 2142 bytes.
    EXPECT_LE(map.memoryBytes(), static_cast<size_t>(0.05 * 14.0 * 20 * 9 * 17));
  }
}

TEST(ShortGradientCells, ACellIsShortWhenEachOfItsEightCornersIs) {
  const Dimensions dims{20, 8, 7};  // rows and slices that do not fill whole 64-bit words
  auto data = std::make_shared<VolumeData>(dims, uint16_t{4096});
  auto& voxels = data->VoxelDataset();
  for (uint16_t z = 0; z < dims[2]; ++z)
    for (uint16_t y = 0; y < dims[1]; ++y)
      for (uint16_t x = 0; x < dims[0]; ++x) {
        // The vector (0.6, 0, -0.8) has length 1, so the gradient is as long as length says, up to
        // rounding. Voxel x = 9, z = 6 gives (1 + 1) % 3 = 2 and thus 1.4, and x = 16, z = 5 wraps
        // round to 0.
        const float length = static_cast<float>((x / 8 + z / 5) % 3) * 0.7f;  // regions of 0, 0.7, 1.4
        voxels.setVoxelGradient(x, y, z, {0.6f * length, 0.0f, -0.8f * length});
      }
  voxels.setVoxelGradient(12, 5, 5, {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f});
  // Far from each of the lengths 0, 0.7 and 1.4, so rounding cannot move a cell from one side to
  // the other.
  const double limit = 1.0;
  // The definition written out: the three bits of k choose the corner, so k = 5 reads (x + 1, y, z
  // + 1). Callers must keep x, y and z below the last voxel of their axis.
  const auto longest = [&](uint16_t x, uint16_t y, uint16_t z) {
    double most = 0.0;
    for (int k = 0; k < 8; ++k) {
      const auto g = voxels.getVoxelGradient(x + (k & 1), y + ((k >> 1) & 1), z + ((k >> 2) & 1));
      const double length = std::sqrt(double{g[0]} * g[0] + double{g[1]} * g[1] + double{g[2]} * g[2]);
      // std::max(most, NaN) would return most and lose the NaN, so it is turned into infinity and
      // makes the cell long.
      most = std::isnan(length) ? std::numeric_limits<double>::infinity() : std::max(most, length);
    }
    return most;
  };
  for (int threads : {1, 4}) {
    const auto cells = ShortGradientCells::of(voxels, limit, threads);
    int shortCells = 0, longCells = 0;
    // The loops end one voxel early along each axis because a cell needs its upper neighbours.
    for (uint16_t z = 0; z + 1 < dims[2]; ++z)
      for (uint16_t y = 0; y + 1 < dims[1]; ++y)
        for (uint16_t x = 0; x + 1 < dims[0]; ++x) {
          SCOPED_TRACE(testing::Message() << "cell " << x << "," << y << "," << z);
          const bool isShort = cells->isShort(voxels.linearIndex(x, y, z));
          // The slightly lowered limit allows for a margin in the tested class, which may call a
          // cell long when its longest gradient is just under the limit.
          EXPECT_EQ(isShort, longest(x, y, z) < limit * (1.0 - 1e-5));
          // Counting both kinds proves that the comparison above has seen short cells as well as
          // long ones.
          ++(isShort ? shortCells : longCells);
        }
    EXPECT_GT(shortCells, 0);
    EXPECT_GT(longCells, 0);
    // A block counts when each of its cells lies inside the grid and is short.
    constexpr int B = ShortGradientCells::BLOCK;
    int shortBlocks = 0;
    // Blocks that stick out of the grid are visited too; they must not count as short.
    for (int bz = 0; bz * B < dims[2]; ++bz)
      for (int by = 0; by * B < dims[1]; ++by)
        for (int bx = 0; bx * B < dims[0]; ++bx) {
          // The bounds are tested before isShort in the && chain, so no index outside the grid is
          // formed: at x = 19 the test 20 < 20 fails and the chain stops.
          bool all = true;
          for (int z = bz * B; z < (bz + 1) * B; ++z)
            for (int y = by * B; y < (by + 1) * B; ++y)
              for (int x = bx * B; x < (bx + 1) * B; ++x)
                all = all && x + 1 < dims[0] && y + 1 < dims[1] && z + 1 < dims[2] &&
                      cells->isShort(voxels.linearIndex(static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                                                        static_cast<uint16_t>(z)));
          // The block is asked for through a position inside it, not through its corner, so the
          // answer must be the same for other voxels of the block.
          EXPECT_EQ(cells->isShortBlock(bx * B + 1, by * B + 2, bz * B), all)
              << "block " << bx << "," << by << "," << bz;
          shortBlocks += all;
        }
    EXPECT_GT(shortBlocks, 0);
    // For 1120 voxels the share comes to 313 bytes; the fixed 64 is allowed on top.
    EXPECT_LE(cells->memoryBytes(), static_cast<size_t>(0.02 * 14.0 * dims[0] * dims[1] * dims[2]) + 64);
  }
  // A new limit or a changed grid is seen at once.
  EXPECT_FALSE(ShortGradientCells::of(voxels, 0.1, 1)->isShort(voxels.linearIndex(9, 1, 1)));
  // Cell (9, 1, 1) lies in a region of length 0.7, which is long for the limit 0.1 and short for
  // 100. This result is still held when the grid changes below.
  const auto before = ShortGradientCells::of(voxels, 100.0, 1);
  EXPECT_TRUE(before->isShort(voxels.linearIndex(9, 1, 1)));
  // Voxel (10, 2, 2) is the corner of cell (9, 1, 1) diagonally opposite its origin. The next call
  // repeats the limit of 100, so the changed voxel alone can turn the answer.
  voxels.setVoxelGradient(10, 2, 2, {500.0f, 0.0f, 0.0f});
  EXPECT_FALSE(ShortGradientCells::of(voxels, 100.0, 1)->isShort(voxels.linearIndex(9, 1, 1)));
}

}  // namespace
}  // namespace Pramo::Testing
