// What the clipping means, against renderings without it: a cut ray ends as a ray that leaves the
// volume there, a plane along the rays keeps one side and shows the background on the other, and
// objects kept whole are not cut. (EveryCombination shows every shortcut against the plain caster.)

#include <gtest/gtest.h>

#include <vector>

#include "engine/ClipRegion.h"
#include "engine/ImagePlane.h"
#include "render/RenderMachineSW.h"
#include "scene/RenderSetup.h"
#include "support/FrameBufferDifference.h"
#include "support/Scenes.h"
#include "support/StoredGradients.h"
#include "support/Volumes.h"

namespace Pramo::Testing {
namespace {

using namespace VolumeRenderer::SWVolumeRenderer;
using Tools::Color;
using Volume::DataStructures::VolumeData;

constexpr int16_t RESOLUTION = 9;
const Color BACKGROUND(20, 30, 200);

enum class Mode { Normal, TwoLevel, Importance };

std::vector<uint8_t> render(const std::shared_ptr<VolumeData>& n_Data, Mode n_Mode, const ClipRegion& n_Clip,
                            double n_Threshold = 1.0, double n_Sampling = 0.7,
                            const CastingOptions& n_Options = {}) {
  const auto& dims = n_Data->VolumeDimension();
  auto plane = turnedView({dims[0], dims[1], dims[2]}, RESOLUTION, 0.0, 0.0);
  lightScene(*n_Data, *plane);
  RenderMachineSW machine(n_Data, plane, BACKGROUND, nullptr);
  machine.TwoLevelRendering(n_Mode != Mode::Normal);
  machine.ImportanceDrivenRendering(n_Mode == Mode::Importance);
  machine.SampingDistance(n_Sampling);
  machine.OpacityThreshold(n_Threshold);
  machine.Clipping(n_Clip);
  machine.setCastingOptions(n_Options);
  machine.start_Raycasting();
  return *machine.getFrameBuffer();
}

ClipRegion planes(std::vector<ClipRegion::Plane> n_Planes, uint16_t n_KeepWhole = 0) {
  ClipRegion r;
  r.Planes = std::move(n_Planes);
  r.KeepWhole = n_KeepWhole;
  return r;
}

std::shared_ptr<VolumeData> head(const std::vector<int8_t>& n_Codes) {
  auto data = ellipsoidHead(26, true);
  data->setIPramoCompositingModel(RenderSetup::createImportanceModel(1.5, 0.8));
  assignPipelines(*data, n_Codes);
  return data;
}

TEST(Clipping, ACutRayEndsAsARayThatLeavesTheVolumeThere) {
  // A faint slab ending in a dense layer at the front of a deep volume, cut at z ≤ 8.3, against the
  // same slab in a volume whose rays leave it after z = 8: the same positions are taken, the
  // opacity threshold ends no ray after the last one, and the background shows through.
  const auto slab = [](uint16_t n_Depth) {
    auto data =
        segmentedDataSet({12, 12, n_Depth}, {{"Allgemein", 0, nullptr}, {"front", 1, nullptr}},
                         [](int x, int, int z) -> std::pair<uint16_t, uint16_t> {
                           // Faint in front (opacity below 0.3), the last position kept (z = 8) takes it
                           // above 0.3, and dense behind.
                           if (z > 8) return {3000, 0};
                           if (z == 8) return {1600, 0};
                           return {static_cast<uint16_t>(40 + 30 * z + x), z < 4 ? uint16_t{1} : uint16_t{0}};
                         });
    storeGradients(*data);
    data->createGeneralPramoObjects();
    assignPipelines(*data, {0});
    return data;
  };
  const auto deep = slab(40), shallow = slab(11);
  const ClipRegion cut = planes({{{0.0, 0.0, -1.0}, -8.3}});
  for (const Mode mode : {Mode::Normal, Mode::TwoLevel}) {
    for (const double threshold : {0.3, 1.0}) {
      SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << ", threshold " << threshold);
      const auto expected = render(shallow, mode, {}, threshold, 1.0);
      for (const CastingOptions& options : {CastingOptions{}, CastingOptions::plain()}) {
        const auto cutBytes = render(deep, mode, cut, threshold, 1.0, options);
        EXPECT_EQ(cutBytes, expected) << firstDifference(cutBytes, expected);
      }
      // Unclipped, the ray goes on: at 1.0 through more, at 0.3 it ends before the next position.
      EXPECT_NE(render(deep, mode, {}, threshold, 1.0), expected) << "the cut is seen";
    }
  }
}

TEST(Clipping, APlaneAlongTheRaysKeepsOneSideAndShowsTheBackgroundOnTheOther) {
  // Along +z the rays keep their x: those left of x = 12.5 lose every position.
  const ClipRegion right = planes({{{2.0, 0.0, 0.0}, 25.0}});
  for (const Mode mode : {Mode::Normal, Mode::TwoLevel, Mode::Importance}) {
    SCOPED_TRACE(static_cast<int>(mode));
    auto data = head({0, 2, 4, 0});
    const auto whole = render(data, mode, {});
    const auto cut = render(data, mode, right);
    int kept = 0, removed = 0;
    for (int j = 0; j < RESOLUTION; ++j) {
      for (int i = 0; i < RESOLUTION; ++i) {
        const size_t at = 3 * static_cast<size_t>(j * RESOLUTION + i);
        const double x = (i + 0.5) * 26.0 / RESOLUTION;
        const std::vector<uint8_t> pixel(cut.begin() + static_cast<long>(at),
                                         cut.begin() + static_cast<long>(at) + 3);
        if (x < 12.5) {
          ++removed;
          EXPECT_EQ(pixel, (std::vector<uint8_t>{BACKGROUND.R, BACKGROUND.G, BACKGROUND.B})) << i << "," << j;
        } else if (mode != Mode::Importance) {
          // (The importance footprint sees the cut objects too, so its countersink moves.)
          ++kept;
          EXPECT_TRUE(std::equal(pixel.begin(), pixel.end(), whole.begin() + static_cast<long>(at)))
              << i << "," << j;
        }
      }
    }
    EXPECT_GT(removed, 0);
    EXPECT_NE(cut, whole);
  }
}

TEST(Clipping, ObjectsKeptWholeAreNotCut) {
  ClipRegion region = planes({{{0.3, 0.1, 1.0}, 14.0}, {{-1.0, 0.0, 0.0}, -15.0}});
  region.CropBox = ClipRegion::Box{{2.0, 3.0, 1.0}, {20.0, 22.0, 24.0}};
  for (const Mode mode : {Mode::Normal, Mode::TwoLevel, Mode::Importance}) {
    SCOPED_TRACE(static_cast<int>(mode));
    auto data = head({0, 2, 4, 0});
    const auto whole = render(data, mode, {});
    EXPECT_NE(render(data, mode, region), whole);
    ClipRegion everything = region;
    everything.KeepWhole = 0xF;
    for (const CastingOptions& options : {CastingOptions{}, CastingOptions::plain()}) {
      const auto kept = render(data, mode, everything, 1.0, 0.7, options);
      EXPECT_EQ(kept, whole) << firstDifference(kept, whole);
    }
    // Keeping the lesion whole shows more than cutting it with the rest.
    ClipRegion lesion = region;
    lesion.KeepWhole = 1u << 3;
    EXPECT_NE(render(data, mode, lesion), render(data, mode, region));
  }
}

}  // namespace
}  // namespace Pramo::Testing
