// Two-level casting in packets against sample-by-sample casting, on noisy
// segmented data (several objects in most packets, packable pipelines beside ones that go one by
// one), with every instruction set the program carries: the same frame buffer in every scene.

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <vector>

#include "engine/CastingOptions.h"
#include "engine/ClipRegion.h"
#include "engine/ImagePlane.h"
#include "exactness/CaseNames.h"
#include "render/RenderMachineSW.h"
#include "scene/RenderSetup.h"
#include "support/FrameBufferDifference.h"
#include "support/Scenes.h"
#include "support/StoredGradients.h"
#include "support/Volumes.h"

namespace Pramo::Testing {
namespace {

using namespace VolumeRenderer::SWVolumeRenderer;

// Builds one noisy segmented volume per scene, renders it once with packets switched off and takes
// that picture as the reference. It then renders the same volume with packets on, once for each
// instruction set the library reports, and asks for identical bytes. Both kinds of picture come
// from render(), where only the packet switches differ between them, so a mismatch points at the
// packet path. The instruction set is forced through a process-wide setting that has to be put
// back at the end.
constexpr int N = 30;
constexpr int16_t RESOLUTION = 36;

/// Nested noisy shells of objects 0 to 3 with a fifth object scattered through the middle, so that
/// neighbouring positions often belong to different objects.
std::shared_ptr<VolumeData> noisyObjects(bool n_Stored) {
  // The seed is fixed and the noise is drawn up front, so a voxel's noise depends on its position
  // (x fastest, then y, then z) and not on the order in which the lambda below is called.
  std::mt19937 random(5);
  std::uniform_int_distribution<int> noise(-250, 250);
  std::vector<int> values(N * N * N);
  for (int& v : values) v = noise(random);
  auto data = segmentedDataSet(
      {N, N, N},
      {{"Allgemein", 0, nullptr},
       {"shell", 2, nullptr},
       {"core", 4, nullptr},
       {"spot", 9, nullptr},
       {"speckle", 1, nullptr}},
      [&](int x, int y, int z) -> std::pair<uint16_t, uint16_t> {
        const double r =
            std::sqrt((x - 14.5) * (x - 14.5) + (y - 13.8) * (y - 13.8) + (z - 15.2) * (z - 15.2));
        if (r > 13.5) return {0, 0};
        // The smooth part falls from 3000 at the centre to 975 at r = 13.5; with up to 250 of
        // noise either way the densities in the ball lie between 725 and 3250.
        const uint16_t density = static_cast<uint16_t>(
            std::clamp(static_cast<int>(3000.0 - 150.0 * r) + values[(z * N + y) * N + x], 0, 4095));
        if (r < 4.0) return {density, 3};
        // Object 4 takes the voxels whose coordinates sum to a multiple of 5: a sum of 40 gives 4,
        // sums of 41 to 44 give 2.
        if (r < 8.0) return {density, (x + y + z) % 5 == 0 ? uint16_t{4} : uint16_t{2}};
        if (r < 11.0) return {density, 1};
        return {density, 0};
      });
  if (n_Stored) storeGradients(*data);
  data->createGeneralPramoObjects();
  return data;
}

struct Scene {
  const char* what;
  std::vector<int8_t> codes;
  double angleY, angleX;
  double sampling;
  double threshold;
  bool stored = true;
  std::array<double, 3> spacing{1.0, 1.0, 1.0};
  std::optional<ClipRegion> clip = std::nullopt;
  /// Object IDs read trilinearly (else by the nearest neighbour).
  int8_t idMode = 0;
};

std::ostream& operator<<(std::ostream& os, const Scene& s) { return os << s.what; }

// n_KeepWhole is a bit mask by object ID: 1u << 2 sets bit 2, which stands for object 2, the core.
ClipRegion cut(uint16_t n_KeepWhole) {
  ClipRegion r;
  r.Planes.push_back({{0.3, -0.2, 1.0}, 13.0, true});
  r.KeepWhole = n_KeepWhole;
  return r;
}

std::vector<uint8_t> render(const std::shared_ptr<VolumeData>& n_Data, const Scene& n_Scene, bool n_Packets) {
  // The spacing is set before the view is built from renderDimensions(), and again on each call,
  // because the calls share one volume.
  n_Data->VoxelSpacing(n_Scene.spacing);
  auto plane = turnedView(n_Data->renderDimensions(), RESOLUTION, n_Scene.angleY, n_Scene.angleX);
  lightScene(*n_Data, *plane);
  RenderMachineSW machine(n_Data, plane, Tools::Color(10, 40, 90), nullptr);
  machine.TwoLevelRendering(true);
  machine.SampingDistance(n_Scene.sampling);
  machine.OpacityThreshold(n_Scene.threshold);
  machine.VoxelIDInterpolationMode(n_Scene.idMode);
  if (n_Scene.clip) machine.Clipping(*n_Scene.clip);
  machine.setThreadCount(2);
  CastingOptions options;
  // Both switches move together, so the reference picture is made with neither.
  options.packets = options.shadingPackets = n_Packets;
  machine.setCastingOptions(options);
  machine.start_Raycasting();
  return *machine.getFrameBuffer();
}

class ObjectPackets : public testing::TestWithParam<Scene> {};

TEST_P(ObjectPackets, GiveTheBytesOfSampleBySampleCasting) {
  const Scene& scene = GetParam();
  auto data = noisyObjects(scene.stored);
  auto parameters = castingTestParameters();
  parameters.ContourGradient = 0.05;
  parameters.ToneGradient = 0.05;
  assignPipelines(*data, scene.codes, parameters);
  const std::vector<uint8_t> expected = render(data, scene, false);
  std::set<std::vector<uint8_t>> pixels;
  for (size_t k = 0; k + 2 < expected.size(); k += 3)
    pixels.insert({expected.begin() + k, expected.begin() + k + 3});
  // Two blank pictures would also be equal, so the scene has to show more than 100 colours among
  // its 36 x 36 pixels before the comparison means anything.
  ASSERT_GT(pixels.size(), 100u) << "the scene shows a varied picture";
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    const std::vector<uint8_t> packed = render(data, scene, true);
    EXPECT_EQ(expected, packed) << hwy::TargetName(target) << ": " << firstDifference(packed, expected);
  }
  // Zero lifts the forced target; otherwise later tests in this process would stay on the last
  // one.
  hwy::SetSupportedTargetsForTest(0);
}

INSTANTIATE_TEST_SUITE_P(
    Casting, ObjectPackets,
    testing::Values(
        Scene{"Phong", {0}, 0.52, -0.31, 0.5, 1.0},
        Scene{"Phong contour MIP tone", {0, 2, 1, 4}, 0.3, 0.2, 0.6, 1.0},
        Scene{"local MIP beside Phong at 0.9", {3, 0, 5, 0, 2}, -0.4, 0.7, 0.45, 0.9},
        Scene{"estimated", {2, 0, 4, 0}, 0.43, 0.37, 0.7, 1.0, false},
        Scene{"trilinear IDs", {0, 2, 0, 4}, 0.2, -0.5, 0.5, 1.0, true, {1.0, 1.0, 1.0}, std::nullopt, 1},
        Scene{"spacing 1 x 1.25 x 2", {0, 2, 1, 4}, 0.9, 0.1, 0.6, 1.0, true, {0.8, 1.0, 1.6}},
        Scene{"clipped, the core kept whole",
              {0, 2, 0, 4},
              0.3,
              0.2,
              0.5,
              1.0,
              true,
              {1.0, 1.0, 1.0},
              cut(1u << 2)}),
    caseName<Scene>);

}  // namespace
}  // namespace Pramo::Testing
