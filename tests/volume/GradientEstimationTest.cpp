/*
 * Checks the two gradient estimates, central differences and 4D regression, first voxel by voxel
 * on small synthetic volumes and then as a pass over a whole loaded grid. The single-voxel tests
 * compare with values worked out by hand. The pass tests take a random volume through a DataLoader
 * and require the same bytes and the same progress calls for one thread and for several. They also
 * check what a cancelled pass leaves behind.
 */
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>
#include <cstring>
#include <random>

#include "math/Error.h"
#include "support/FakeProgress.h"
#include "support/LoaderDefaults.h"
#include "support/TempDir.h"
#include "support/VolumeFiles.h"
#include "support/Volumes.h"
#include "volume/DataLoader.h"
#include "volume/GradientEstimationSW.h"
#include "volume/VolumeData.h"

using Pramo::Testing::DefaultsGuard;
using Pramo::Testing::FakeProgress;
using Pramo::Testing::fileWordsOf;
using Pramo::Testing::generalDataSetOf;
using Pramo::Testing::TempDir;
using Pramo::Testing::writeVolumeFile;
using Pramo::Volume::DataLoader;
using Pramo::Volume::DataStructures::Dimensions;
using Pramo::Volume::DataStructures::VolumeData;
using Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations::GradientEstimationSW;
using G = std::array<float, 3>;

namespace {

// Both helpers return the estimate for one voxel without scaling, so the tests can compare it
// directly with sums of densities.
G differences(const VolumeData& d, uint16_t x, uint16_t y, uint16_t z) {
  return GradientEstimationSW().calculate_NormalEstimation(x, y, z, d);
}
G regression(const VolumeData& d, uint16_t x, uint16_t y, uint16_t z) {
  return GradientEstimationSW().calculate_4DLinerRegressionEstimation(x, y, z, d);
}

// Copies three floats a voxel, so the result outlives a reset or another pass over the same grid.
std::vector<float> gradientsOf(const VolumeData& n_Data) {
  const float* g = n_Data.VoxelDataset().gradientData();
  return std::vector<float>(g, g + 3 * size_t{n_Data.VoxelCountOverall()});
}

}  // namespace

TEST(GradientEstimationSW, CentralDifferencesReadZeroBeyondTheFaces) {
  constexpr uint16_t X = 5;
  const VolumeData first = generalDataSetOf({X, 3, 3}, [](int x, int, int) { return x == 1 ? 100 : 0; });
  // At x = 0 the left neighbour is missing and counts as 0: (100 − 0) / 2 = 50. At the opposite
  // face the right one is missing, which gives (0 − 100) / 2 = −50.
  EXPECT_EQ(differences(first, 0, 1, 1), (G{50, 0, 0}));
  const VolumeData last = generalDataSetOf({X, 3, 3}, [](int x, int, int) { return x == X - 2 ? 100 : 0; });
  EXPECT_EQ(differences(last, X - 1, 1, 1), (G{-50, 0, 0}));
}

TEST(GradientEstimationSW, ConstantVolumeHasGradientsOnlyOnItsFaces) {
  constexpr float C = 300;
  const VolumeData data = generalDataSetOf({4, 5, 6}, [](int, int, int) { return 300; });
  for (uint16_t z = 0; z < 6; ++z)
    for (uint16_t y = 0; y < 5; ++y)
      for (uint16_t x = 0; x < 4; ++x) {
        // At the low face the difference is (300 − 0) / 2 = 150, at the high face (0 − 300) / 2 =
        // −150, and inside the neighbours cancel. Edges and corners combine this for two or three
        // axes.
        const auto face = [](uint16_t c, uint16_t n) {
          return c == 0 ? C / 2 : (c == n - 1 ? -C / 2 : 0.0f);
        };
        const G expected{face(x, 4), face(y, 5), face(z, 6)};
        EXPECT_EQ(differences(data, x, y, z), expected) << x << "," << y << "," << z;
      }
}

TEST(GradientEstimationSW, RegressionOfARamp) {
  const VolumeData data = generalDataSetOf({11, 3, 3}, [](int x, int, int) { return 10 * x; });
  const G g = regression(data, 5, 1, 1);
  // The weight of a neighbour is the inverse of its distance. It is rounded to float before it is
  // widened.
  const double w2 = 1.0f / static_cast<float>(std::sqrt(2.0));
  const double w3 = 1.0f / static_cast<float>(std::sqrt(3.0));
  // On either side along x lie one face neighbour, four edge neighbours and four corner
  // neighbours. Each pair differs by 60 − 40 = 20. The weighted sum is not normalised, so the
  // result is about 122.76 and not the slope 10.
  EXPECT_NEAR(g[0], 20 * (1 + 4 * w2 + 4 * w3), 1e-4);
  EXPECT_NEAR(g[0], 122.7566, 1e-4);
  // The fixed order of the sums leaves rounding residue where the exact value is 0.
  EXPECT_NEAR(g[1], 0.0f, 1e-4);
  EXPECT_NEAR(g[2], 0.0f, 1e-4);
  // Central differences of the same ramp: exactly the slope.
  EXPECT_EQ(differences(data, 5, 1, 1), (G{10, 0, 0}));
}

TEST(GradientEstimationSW, RegressionAtACornerCountsMissingNeighboursAsZero) {
  // Only the voxel (1, 1, 1) is set: from the corner voxel it is a corner neighbour on the
  // positive side of every axis.
  const VolumeData data =
      generalDataSetOf({2, 2, 2}, [](int x, int y, int z) { return x + y + z == 3 ? 1000 : 0; });
  const float corner = 1000.0f * (1.0f / static_cast<float>(std::sqrt(3.0)));
  EXPECT_EQ(regression(data, 0, 0, 0), (G{corner, corner, corner}));
  // The voxel's own density has no part in its estimate, and all its neighbours are 0.
  EXPECT_EQ(regression(data, 1, 1, 1), (G{0, 0, 0}));
}

TEST(GradientEstimationSW, SingleVoxelVolumeHasNoGradient) {
  const VolumeData data = generalDataSetOf({1, 1, 1}, [](int, int, int) { return 4095; });
  // With no neighbour on either side both terms are 0, however dense the voxel itself is.
  EXPECT_EQ(differences(data, 0, 0, 0), (G{0, 0, 0}));
  EXPECT_EQ(regression(data, 0, 0, 0), (G{0, 0, 0}));
}

TEST(GradientEstimationSW, InnerAndFaceVoxelsGiveTheSameBytes) {
  // A face voxel of one volume has the same neighbourhood as an inner voxel of the same volume
  // shifted by one with a zero plane in front: the two reading paths must agree exactly.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> density(0, 4095);
  std::vector<int> values(4 * 5 * 5);
  for (int& v : values) v = density(random);
  // x runs fastest, then y, then z, in a block of 4 × 5 × 5 values.
  const auto at = [&](int x, int y, int z) { return values[(z * 5 + y) * 4 + x]; };
  const VolumeData face = generalDataSetOf({4, 5, 5}, at);
  // The block moves to x = 1 to 4 between two planes of zeros. Its faces x = 0 and x = 3 thus
  // become the inner columns 1 and 4 with unchanged neighbourhoods.
  const VolumeData inner = generalDataSetOf(
      {6, 5, 5}, [&](int x, int y, int z) { return x == 0 || x == 5 ? 0 : at(x - 1, y, z); });
  // y and z stay off their own faces, so only the x faces differ between the two volumes.
  for (uint16_t z = 1; z < 4; ++z)
    for (uint16_t y = 1; y < 4; ++y) {
      EXPECT_EQ(differences(face, 0, y, z), differences(inner, 1, y, z)) << y << "," << z;
      EXPECT_EQ(regression(face, 0, y, z), regression(inner, 1, y, z)) << y << "," << z;
      EXPECT_EQ(regression(face, 3, y, z), regression(inner, 4, y, z)) << y << "," << z;
    }
}

TEST(GradientEstimationSW, ScaleFactorsFollowTheDensityScope) {
  DefaultsGuard defaults;
  DataLoader::DensityScope = 4096;
  const GradientEstimationSW standard;
  // This is √3 · 2048, half the density scope times √3. Both factors grow in proportion to the
  // scope, so a scope of 256 gives a sixteenth of them.
  EXPECT_DOUBLE_EQ(standard.scaleFactorDifferences(), 3547.2400539010605);
  EXPECT_DOUBLE_EQ(standard.scaleFactorRegression(), 43544.70008068191);
  DataLoader::DensityScope = 256;
  const GradientEstimationSW small;
  EXPECT_DOUBLE_EQ(small.scaleFactorDifferences(), std::sqrt(3.0) * 128);
  EXPECT_DOUBLE_EQ(small.scaleFactorRegression(), 43544.70008068191 / 16);
  EXPECT_EQ(GradientEstimationSW::BY_DIFFERENCES, 0);
  EXPECT_EQ(GradientEstimationSW::BY_4DREGRESSION, 1);
}

// ---------------------------------------------------------------------------------------------
// The pass over the whole grid

class GradientPassTest : public ::testing::Test {
 protected:
  // Loads 17 × 13 × 7 random voxels with a fixed seed, so a failure can be repeated. The
  // dimensions differ, which exposes mixed-up axes. The volume is small enough for the load to
  // calculate gradients already, so tests that want a clean start reset them.
  void SetUp() override {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> density(0, 4095);
    std::vector<uint16_t> words(17 * 13 * 7);
    for (uint16_t& w : words) w = static_cast<uint16_t>(density(random));
    const std::string f = dir.file("random.dat");
    writeVolumeFile(f, 17, 13, 7, words);
    loader.FileName(f);
    loader.readDataFile();
    ASSERT_NE(loader.getDataset(), nullptr);
  }
  VolumeData& data() { return *loader.getDataset(); }

  DefaultsGuard defaults;
  TempDir dir;
  DataLoader loader;
};

TEST_F(GradientPassTest, ParallelPassEqualsOneThreadAndThePerVoxelEstimate) {
  for (uint8_t mode : {uint8_t{0}, uint8_t{1}}) {
    loader.GradientEstimationMode(mode);
    // Clears the results of the earlier pass, which could otherwise pass for those of the next.
    data().VoxelDataset().resetVoxelGradients();
    std::vector<float> one;
    {
      // The limit holds only while this object lives, so the block ends it before the parallel
      // run.
      tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
      ASSERT_TRUE(loader.calculateGradients());
      one = gradientsOf(data());
    }
    data().VoxelDataset().resetVoxelGradients();
    ASSERT_TRUE(loader.calculateGradients());
    const std::vector<float> all = gradientsOf(data());
    ASSERT_EQ(one.size(), all.size());
    // Comparing bytes is stricter than comparing floats, as it also tells 0 from −0.
    EXPECT_EQ(std::memcmp(one.data(), all.data(), one.size() * sizeof(float)), 0) << int(mode);

    const Dimensions& d = data().VolumeDimension();
    for (uint16_t z = 0; z < d[2]; ++z)
      for (uint16_t y = 0; y < d[1]; ++y)
        for (uint16_t x = 0; x < d[0]; ++x) {
          const G expected = mode == 0 ? differences(data(), x, y, z) : regression(data(), x, y, z);
          ASSERT_EQ(data().VoxelDataset().getVoxelGradient(x, y, z), expected)
              << int(mode) << " " << x << "," << y << "," << z;
        }
  }
}

TEST_F(GradientPassTest, ProgressCallsDoNotDependOnTheThreadCount) {
  const auto run = [&](int n_Threads) {
    // Lives until the lambda returns, so the limit of one run does not reach into the next.
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, n_Threads);
    auto progress = std::make_shared<FakeProgress>();
    loader.setProgressbarHandler(progress);
    EXPECT_TRUE(loader.calculateGradients());
    return progress->calls;
  };
  const auto sequential = run(1);
  const auto parallel = run(8);
  // Slices may finish in any order, but the calls must come in one fixed sequence.
  EXPECT_EQ(sequential, parallel);
  ASSERT_GE(sequential.size(), 3u);
  EXPECT_EQ(
      sequential[0],
      "reset Gradient Calculation Process | Gradient values are being calculated by Central Differences.");
  EXPECT_EQ(sequential[1], "show");
  EXPECT_EQ(sequential[2], "refresh");
  // Seven slices of 14.285714 % add up to the full 100 steps, because the fractions are carried
  // on.
  EXPECT_EQ(std::count(sequential.begin(), sequential.end(), std::string("step")), 100);
  EXPECT_EQ(sequential[sequential.size() - 2], "maximum");
  EXPECT_EQ(sequential.back(), "close");
}

TEST_F(GradientPassTest, CancellingAfterTheFirstSliceLeavesZeroGradients) {
  for (int threads : {1, 8}) {
    tbb::global_control control(tbb::global_control::max_allowed_parallelism, threads);
    // Fills the gradients first, so the zeros below prove that the cancelled pass cleared them. In
    // the second round this succeeds only because the loader has forgotten the closed window of
    // the first.
    ASSERT_TRUE(loader.calculateGradients());
    // Set by hand so that the cancelled pass has a flag to take back.
    data().GradientsPreCalculated(true);
    auto progress = std::make_shared<FakeProgress>(1);
    loader.setProgressbarHandler(progress);
    EXPECT_FALSE(loader.calculateGradients()) << threads;
    EXPECT_FALSE(data().GradientsPreCalculated());
    for (float g : gradientsOf(data())) ASSERT_EQ(g, 0.0f) << threads;
    // 7 slices of 14.285714 %: the first slice shows 14 steps, the second sees the closed window.
    EXPECT_EQ(std::count(progress->calls.begin(), progress->calls.end(), std::string("step")), 14) << threads;
    EXPECT_EQ(progress->calls.back(), "close");
    EXPECT_EQ(std::count(progress->calls.begin(), progress->calls.end(), std::string("maximum")), 0);
  }
}

TEST_F(GradientPassTest, CancellingTheGradientsOfALoadKeepsTheVolume) {
  // The step count goes on across both passes. The window survives the read and closes during the
  // first gradient slice, and the next question ends the pass.
  auto progress = std::make_shared<FakeProgress>(101);  // the read shows 100 steps
  int ready = 0, noData = 0;
  loader.setProgressbarHandler(progress);
  loader.setGUIHandler1([&] { ++ready; });
  loader.setGUIHandler2([&] { ++noData; });
  loader.readDataFile();
  ASSERT_NE(loader.getDataset(), nullptr);
  EXPECT_FALSE(data().GradientsPreCalculated());
  // A cancel in the gradient pass does not undo the load: the ready handler is called, and the
  // volume remains without gradients.
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(noData, 0);
  for (float g : gradientsOf(data())) ASSERT_EQ(g, 0.0f);
}

TEST_F(GradientPassTest, Refusals) {
  // The setter accepts the unknown mode; the refusal comes when the pass starts.
  loader.GradientEstimationMode(2);
  EXPECT_THROW(loader.calculateGradients(), Pramo::Error);
  DataLoader none;
  // Without a data set there is nothing to calculate, which is an error and not a false result.
  EXPECT_THROW(none.calculateGradients(), Pramo::Error);
}
