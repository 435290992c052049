// The gradient pass in vectors of neighbouring voxels gives every voxel the bits of the per-voxel
// estimation, with each instruction set the program carries, for both methods.

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "exactness/CaseNames.h"
#include "support/Volumes.h"
#include "volume/GradientEstimationSW.h"

namespace Pramo::Testing {
namespace {

using VolumeRenderer::SWVolumeRenderer::RenderCalculations::GradientEstimationSW;

/// Runs n_Body once with each instruction set that is both compiled in and supported here.
template <class F>
void forEachTarget(const F& n_Body) {
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    // Highway's dispatch is narrowed to this one target until the next call. An ASSERT failing
    // inside n_Body leaves just the lambda, so the loop goes on and the reset after it still runs.
    hwy::SetSupportedTargetsForTest(target);
    SCOPED_TRACE(hwy::TargetName(target));
    n_Body();
  }
  // Zero lifts the restriction. Without it the tests that run later in this process would stay on
  // the last target of the loop.
  hwy::SetSupportedTargetsForTest(0);
}

struct Case {
  const char* what;
  Dimensions dims;
};

class GradientPass : public testing::TestWithParam<Case> {};

TEST_P(GradientPass, GivesTheBitsOfThePerVoxelEstimation) {
  const Case& c = GetParam();
  std::mt19937 random(7);
  std::uniform_int_distribution<int> word(0, 0xFFFF);
  std::vector<uint16_t> words(size_t{c.dims[0]} * c.dims[1] * c.dims[2]);
  // Each word packs an object ID in its upper 4 bits and a density in its lower 12; the two
  // lambdas given to gridOf split them. Every fifth word is then overwritten: word 0 becomes
  // density 4095 with ID 0, word 5 becomes density 0 with ID 15.
  for (auto& w : words) w = static_cast<uint16_t>(word(random));
  // Extremes next to each other, and object IDs above the densities that must not leak into them.
  for (size_t i = 0; i < words.size(); i += 5) words[i] = (i / 5) % 2 ? 0xF000 : 0x0FFF;
  const auto index = [&](int x, int y, int z) {
    return (static_cast<size_t>(z) * c.dims[1] + static_cast<size_t>(y)) * c.dims[0] + static_cast<size_t>(x);
  };
  const VolumeData data = gridOf(
      c.dims, [&](int x, int y, int z) { return static_cast<uint16_t>(words[index(x, y, z)] & 0x0FFF); },
      [&](int x, int y, int z) { return static_cast<uint16_t>(words[index(x, y, z)] >> 12); });
  const GradientEstimationSW estimation;
  const size_t slice = size_t{c.dims[0]} * c.dims[1];
  for (const int8_t method : {GradientEstimationSW::BY_DIFFERENCES, GradientEstimationSW::BY_4DREGRESSION}) {
    SCOPED_TRACE(method == 0 ? "central differences" : "4D regression");
    // Holds one slice, three floats per voxel with x running fastest, and is refilled for each z
    // before the slice pass is compared with it.
    std::vector<float> expected(3 * slice);
    forEachTarget([&] {
      for (uint16_t z = 0; z < c.dims[2]; ++z) {
        for (uint16_t y = 0; y < c.dims[1]; ++y)
          for (uint16_t x = 0; x < c.dims[0]; ++x) {
            const auto g = method == 0 ? estimation.calculate_NormalEstimation(x, y, z, data)
                                       : estimation.calculate_4DLinerRegressionEstimation(x, y, z, data);
            std::memcpy(&expected[3 * (size_t{y} * c.dims[0] + x)], g.data(), sizeof g);
          }
        for (const bool vectors : {false, true}) {
          // The fill of -1 makes a component that the pass leaves unwritten show up as a
          // difference.
          std::vector<float> got(3 * slice, -1.0f);
          estimation.calculate_SliceGradients(method, data, z, got.data(), vectors);
          // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 count as different,
          // and a NaN matches when its bits do.
          ASSERT_EQ(0, std::memcmp(got.data(), expected.data(), got.size() * sizeof(float)))
              << "slice " << z << (vectors ? " in vectors" : " voxel by voxel");
        }
      }
    });
  }
}

// The widths leave remainders for vectors: 37 is two vectors of 16 floats and 5 over, 70 is four
// and 6 over, while widths 1 to 3 do not fill even a vector of 4.
INSTANTIATE_TEST_SUITE_P(Gradients, GradientPass,
                         testing::Values(Case{"one voxel", {1, 1, 1}}, Case{"thin", {2, 3, 4}},
                                         Case{"rows of three", {3, 4, 3}}, Case{"odd rows", {37, 6, 5}},
                                         Case{"rows of several vectors", {70, 5, 4}}),
                         caseName<Case>);

}  // namespace
}  // namespace Pramo::Testing
