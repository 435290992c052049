// The bricks of estimated gradients: every corner the per-voxel estimate's bits, within the byte
// budget, letting go of what the last pass did not use once it ran out of room, and shared by
// threads that read and fill them at once.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/EstimatedGradientBricks.h"
#include "support/Volumes.h"
#include "volume/GradientEstimationSW.h"
#include "volume/VolumeData.h"

namespace Pramo::Testing {
namespace {

using Volume::DataStructures::VolumeData;
using VolumeRenderer::SWVolumeRenderer::RenderCalculations::EstimatedGradientBricks;
using VolumeRenderer::SWVolumeRenderer::RenderCalculations::GradientEstimationSW;

// Three bricks along x (the last one short), two along y and z: borders and brick seams.
constexpr uint16_t X = 37, Y = 20, Z = 18;

VolumeData noisy() {
  return generalDataSetOf({X, Y, Z}, [](int x, int y, int z) {
    return static_cast<uint16_t>((x * 977 + y * 131 + z * 2741 + x * y * z * 7) % 4096);
  });
}

/// The corner gradients of cell (x, y, z) as the bricks give them, against the estimator's.
void expectCell(const EstimatedGradientBricks& n_Bricks, const VolumeData& n_Data, int8_t n_Method, int x,
                int y, int z) {
  const GradientEstimationSW estimator;
  const float* corners = n_Bricks.corners(x, y, z);
  ASSERT_NE(corners, nullptr) << x << ' ' << y << ' ' << z;
  for (int k = 0; k < 8; ++k) {
    const int cx = x + (k & 1), cy = y + ((k >> 1) & 1), cz = z + ((k >> 2) & 1);
    const auto u = [](int v) { return static_cast<uint16_t>(v); };
    const std::array<float, 3> expected =
        n_Method == GradientEstimationSW::BY_DIFFERENCES
            ? estimator.calculate_NormalEstimation(u(cx), u(cy), u(cz), n_Data)
            : estimator.calculate_4DLinerRegressionEstimation(u(cx), u(cy), u(cz), n_Data);
    const float* got = corners + 3 * ((k & 1) + ((k & 2) ? EstimatedGradientBricks::ROW : 0) +
                                      ((k & 4) ? EstimatedGradientBricks::SLICE : 0));
    ASSERT_EQ(0, std::memcmp(got, expected.data(), sizeof expected))
        << "method " << int{n_Method} << ", cell " << x << ' ' << y << ' ' << z << ", corner " << k;
  }
}

TEST(EstimatedGradientBricks, EveryCornerHasThePerVoxelEstimatesBits) {
  const VolumeData data = noisy();
  for (const int8_t method : {GradientEstimationSW::BY_DIFFERENCES, GradientEstimationSW::BY_4DREGRESSION}) {
    const EstimatedGradientBricks bricks(data.VoxelDataset(), method, 100 * EstimatedGradientBricks::BYTES);
    const EstimatedGradientBricks::Pass pass(bricks);
    for (int z = 0; z + 1 < Z; ++z)
      for (int y = 0; y + 1 < Y; ++y)
        for (int x = 0; x + 1 < X; ++x) expectCell(bricks, data, method, x, y, z);
    EXPECT_EQ(bricks.heldBricks(), 12u);
  }
}

TEST(EstimatedGradientBricks, KeepWithinTheBudgetAndLetGoOfWhatThePassBeforeDidNotUse) {
  const VolumeData data = noisy();
  const EstimatedGradientBricks bricks(data.VoxelDataset(), 0, 2 * EstimatedGradientBricks::BYTES);
  {
    const EstimatedGradientBricks::Pass pass(bricks);
    EXPECT_NE(bricks.corners(0, 0, 0), nullptr);
    EXPECT_NE(bricks.corners(16, 0, 0), nullptr);
    EXPECT_EQ(bricks.corners(32, 0, 0), nullptr) << "no room for a third";
    EXPECT_EQ(bricks.heldBytes(), 2 * EstimatedGradientBricks::BYTES);
  }
  {
    // The pass before used both: both stay, and there is still no room.
    const EstimatedGradientBricks::Pass pass(bricks);
    EXPECT_EQ(bricks.heldBricks(), 2u);
    EXPECT_NE(bricks.corners(16, 3, 0), nullptr);
    EXPECT_EQ(bricks.corners(32, 0, 0), nullptr);
  }
  {
    // The pass before ran out of room: the brick it did not use goes, and the one it wanted fits.
    const EstimatedGradientBricks::Pass pass(bricks);
    EXPECT_EQ(bricks.heldBricks(), 1u) << "brick (0, 0, 0) went, unused by the pass before";
    EXPECT_NE(bricks.corners(32, 0, 0), nullptr);
    expectCell(bricks, data, 0, 35, 15, 15);
    expectCell(bricks, data, 0, 31, 2, 3);
    EXPECT_EQ(bricks.heldBricks(), 2u);
  }
  {
    // Nothing was refused: nothing goes.
    const EstimatedGradientBricks::Pass pass(bricks);
    EXPECT_EQ(bricks.heldBricks(), 2u);
  }
  const EstimatedGradientBricks none(data.VoxelDataset(), 0, EstimatedGradientBricks::BYTES - 1);
  const EstimatedGradientBricks::Pass pass(none);
  EXPECT_EQ(none.corners(1, 1, 1), nullptr) << "a budget below one brick keeps none";
}

TEST(EstimatedGradientBricks, AreSharedByThreadsThatFillThemAtOnce) {
  const VolumeData data = noisy();
  const EstimatedGradientBricks bricks(data.VoxelDataset(), 1, 100 * EstimatedGradientBricks::BYTES);
  const GradientEstimationSW estimator;
  std::atomic<int> wrong{0}, got{0};
  {
    const EstimatedGradientBricks::Pass pass(bricks);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        for (int round = 0; round < 3; ++round)
          for (int z = 0; z + 1 < Z; z += 2)
            for (int y = t % 2; y + 1 < Y; y += 2)
              for (int x = 0; x + 1 < X; ++x) {
                const float* corners = bricks.corners(x, y, z);
                // A brick another thread is computing is not waited for.
                if (corners == nullptr) continue;
                ++got;
                const auto expected = estimator.calculate_4DLinerRegressionEstimation(
                    static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z), data);
                if (std::memcmp(corners, expected.data(), sizeof expected) != 0) ++wrong;
              }
      });
    for (auto& thread : threads) thread.join();
  }
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(got.load(), 0);
  EXPECT_EQ(bricks.heldBricks(), 12u);
}

}  // namespace
}  // namespace Pramo::Testing
