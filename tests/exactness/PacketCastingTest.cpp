// Normal casting in packets against sample-by-sample casting, on noisy data like a real scan (where
// most positions are read and few are dropped by the skipping), with every instruction set the
// program carries: the same frame buffer in every scene, with Phong, contour and tone shading.

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/CastingOptions.h"
#include "engine/ImagePlane.h"
#include "exactness/CaseNames.h"
#include "render/RenderMachineSW.h"
#include "scene/RenderSetup.h"
#include "support/FrameBufferDifference.h"
#include "support/Scenes.h"
#include "support/StoredGradients.h"
#include "support/Volumes.h"
#include "volume/Transferfunction.h"

namespace Pramo::Testing {
namespace {

using namespace VolumeRenderer::SWVolumeRenderer;
using Volume::DataStructures::Transferfunction;

// Checks packet casting on a volume with a single general object, so one pipeline serves the whole
// picture. Each scene makes its volume, gives it a pipeline, renders a reference sample by sample
// and then renders again in packets under each instruction set the library reports. The scenes
// vary what the packet code has to reproduce exactly: view, sampling distance, thresholds, shading
// exponent, depth cue, gradient source and voxel spacing. Volume and pipeline are shared by the
// renders of one scene, while camera and machine are new each time.
constexpr int N = 34;
constexpr int16_t RESOLUTION = 40;

/// A blob of noisy tissue: smooth falls, noise of a few hundred densities, empty corners.
std::shared_ptr<VolumeData> noisyScan(Estimate n_Estimate, bool n_Stored) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> noise(-300, 300);
  std::vector<int> values(N * N * N);
  for (int& v : values) v = noise(random);
  auto data = std::make_shared<VolumeData>(generalDataSetOf({N, N, N}, [&](int x, int y, int z) {
    const double r = std::sqrt((x - 16.5) * (x - 16.5) + (y - 15.0) * (y - 15.0) + (z - 17.2) * (z - 17.2));
    // The base is 3200 at the centre and 800 at r = 15, then drops to 0. Noise is added outside
    // the ball too, where the clamp turns its negative half into 0 and leaves densities of up to
    // 300.
    const int base = r > 15.0 ? 0 : static_cast<int>(3200.0 - 160.0 * r);
    return static_cast<uint16_t>(std::clamp(base + values[(z * N + y) * N + x], 0, 4095));
  }));
  // The estimate must be the one render() selects through GradientEstimationMode, which holds
  // because both come from the scene's estimate field.
  if (n_Stored) storeGradients(*data, n_Estimate);
  return data;
}

/// Opacity 0 below 900, then rising: the table has zeros and non-zeros next to each other.
std::shared_ptr<Transferfunction> bandFunction() {
  auto tf = Transferfunction::CreateGeneralTransfer(4096);
  // Sample positions are densities divided by 4095, the last index of a table of 4096 entries, so
  // 900 lies at about 0.22 and 2600 at about 0.635. The noise outside the ball, at most 300,
  // therefore stays invisible.
  tf->OpacitySamples({{0.0f, 0.0f}, {900.0f / 4095.0f, 0.0f}, {2600.0f / 4095.0f, 0.7f}, {1.0f, 0.9f}});
  tf->calculateOpacityFrequency(4096);
  return tf;
}

// The scenes below fill these fields by position, so a new field belongs at the end with a
// default, or each scene in the list has to change.
struct Scene {
  const char* what;
  Estimate estimate;
  bool band;
  double angleY, angleX;
  double sampling;
  double threshold;
  double exponent;
  double depthK2;
  double gradientThreshold;
  /// Gradients stored, or estimated while casting (kept per brick, else one by one).
  bool stored = true;
  /// The render-mode code of the general object's pipeline.
  int8_t code = 0;
  /// The voxel spacing.
  std::array<double, 3> spacing{1.0, 1.0, 1.0};
};

std::ostream& operator<<(std::ostream& os, const Scene& s) { return os << s.what; }

std::vector<uint8_t> render(const std::shared_ptr<VolumeData>& n_Data, const Scene& n_Scene, bool n_Packets) {
  n_Data->VoxelSpacing(n_Scene.spacing);
  // The view is built from renderDimensions(), so the spacing has to be set before it.
  auto plane = turnedView(n_Data->renderDimensions(), RESOLUTION, n_Scene.angleY, n_Scene.angleX);
  lightScene(*n_Data, *plane);
  RenderMachineSW machine(n_Data, plane, Tools::Color(10, 40, 90), nullptr);
  machine.SampingDistance(n_Scene.sampling);
  machine.OpacityThreshold(n_Scene.threshold);
  // A sample whose gradient is shorter than this is left out of the picture; 0 keeps them all, as
  // one scene asks.
  machine.GradientThreshold(n_Scene.gradientThreshold);
  // Central differences are mode 0 and linear regression is mode 1.
  machine.GradientEstimationMode(n_Scene.estimate == Estimate::CentralDifferences ? 0 : 1);
  machine.setThreadCount(2);
  CastingOptions options;
  options.packets = options.shadingPackets = n_Packets;
  machine.setCastingOptions(options);
  machine.start_Raycasting();
  return *machine.getFrameBuffer();
}

class Packets : public testing::TestWithParam<Scene> {};

TEST_P(Packets, GiveTheBytesOfSampleBySampleCasting) {
  const Scene& scene = GetParam();
  auto data = noisyScan(scene.estimate, scene.stored);
  auto parameters = castingTestParameters();
  parameters.SpExponent = scene.exponent;
  parameters.DepthK2 = scene.depthK2;
  parameters.ContourGradient = 0.05;
  parameters.ToneGradient = 0.05;
  // Scenes without the band pass no function and take the one assignPipelines falls back to.
  assignPipelines(*data, {scene.code}, parameters, scene.band ? bandFunction() : nullptr);
  const std::vector<uint8_t> expected = render(data, scene, false);
  std::set<std::vector<uint8_t>> pixels;
  // The buffer holds three bytes per pixel, and k + 2 keeps the last triple inside it. The set
  // then counts distinct colours, so that a blank or nearly flat picture cannot pass as agreement.
  for (size_t k = 0; k + 2 < expected.size(); k += 3)
    pixels.insert({expected.begin() + k, expected.begin() + k + 3});
  ASSERT_GT(pixels.size(), 200u) << "the scene shows a varied picture";
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    // The message renders the packet picture a second time, but googletest evaluates it only when
    // the comparison fails, and the forced target is still in place then.
    EXPECT_EQ(expected, render(data, scene, true))
        << hwy::TargetName(target) << ": " << firstDifference(render(data, scene, true), expected);
  }
  // The loop uses EXPECT and not ASSERT, so a failed comparison does not skip this reset of the
  // process-wide target.
  hwy::SetSupportedTargetsForTest(0);
}

// Some scenes differ from another in one respect, which helps to place a failure: "ramp turned,
// estimated" has the values of "ramp turned" but no stored gradients. Spacings are named by their
// ratios: 0.4, 0.5, 1.2 divided by 0.4 gives 1 x 1.25 x 3.
INSTANTIATE_TEST_SUITE_P(
    Casting, Packets,
    testing::Values(
        Scene{"ramp", Estimate::CentralDifferences, false, 0.0, 0.0, 0.5, 1.0, 10.0, 0.0, 0.01},
        Scene{"ramp turned", Estimate::CentralDifferences, false, 0.52, -0.31, 0.5, 1.0, 10.0, 0.0, 0.01},
        Scene{"ramp turned, threshold 0.95", Estimate::CentralDifferences, false, -0.4, 0.7, 0.37, 0.95, 10.0,
              0.0, 0.01},
        Scene{"band, regression", Estimate::LinearRegression, true, 0.3, 0.2, 0.5, 1.0, 10.0, 0.0, 0.02},
        Scene{"band, exponent 64, depth cue", Estimate::CentralDifferences, true, 0.9, 0.1, 0.6, 1.0, 64.0,
              0.01, 0.01},
        Scene{"ramp, exponent 7.5, no gradient threshold", Estimate::CentralDifferences, false, 0.2, 0.25,
              0.8, 1.0, 7.5, 0.0, 0.0},
        Scene{"ramp, exponent 1, depth cue", Estimate::LinearRegression, false, -1.1, 0.4, 0.45, 1.0, 1.0,
              0.02, 0.05},
        Scene{"ramp turned, estimated", Estimate::CentralDifferences, false, 0.52, -0.31, 0.5, 1.0, 10.0, 0.0,
              0.01, false},
        Scene{"band, estimated by regression", Estimate::LinearRegression, true, 0.3, 0.2, 0.5, 1.0, 10.0,
              0.0, 0.02, false},
        Scene{"contour",
              Estimate::CentralDifferences,
              false,
              0.52,
              -0.31,
              0.5,
              1.0,
              10.0,
              0.0,
              0.01,
              true,
              {2}},
        Scene{"band, contour, estimated",
              Estimate::LinearRegression,
              true,
              -0.2,
              0.6,
              0.6,
              0.98,
              10.0,
              0.0,
              0.02,
              false,
              {2}},
        Scene{"tone", Estimate::CentralDifferences, false, 0.3, 0.2, 0.5, 1.0, 10.0, 0.0, 0.01, true, 4},
        Scene{"band, depth cue, spacing 1 x 1.25 x 3",
              Estimate::CentralDifferences,
              true,
              0.9,
              0.1,
              0.6,
              1.0,
              10.0,
              0.01,
              0.01,
              true,
              0,
              {0.4, 0.5, 1.2}},
        Scene{"ramp turned, estimated, spacing 2 x 1 x 1",
              Estimate::CentralDifferences,
              false,
              0.52,
              -0.31,
              0.5,
              1.0,
              10.0,
              0.0,
              0.01,
              false,
              0,
              {2.0, 1.0, 1.0}},
        Scene{"contour, spacing 1 x 1 x 2.5",
              Estimate::CentralDifferences,
              false,
              0.4,
              -0.2,
              0.5,
              1.0,
              10.0,
              0.0,
              0.01,
              true,
              2,
              {1.0, 1.0, 2.5}}),
    caseName<Scene>);

}  // namespace
}  // namespace Pramo::Testing
