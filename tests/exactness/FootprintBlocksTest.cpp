// The footprint pass through whole blocks of bricks that hold the general object only, on a grid
// large enough to have such blocks: importance-driven casting gives the plain caster's bytes, and
// those of a footprint that passes its bricks one at a time.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "engine/CastingOptions.h"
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

constexpr int N = 90;
constexpr int16_t RESOLUTION = 30;

/// Soft tissue (the general object) filling a ball, with two small important objects near its rim
/// on opposite sides and a third in the middle: most bricks hold the general object only.
std::shared_ptr<VolumeData> sparseObjects() {
  const auto near = [](int x, int y, int z, double cx, double cy, double cz, double r) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz) <= r * r;
  };
  auto data = segmentedDataSet(
      {N, N, N},
      {{"Allgemein", 0, nullptr}, {"left", 9, nullptr}, {"right", 6, nullptr}, {"middle", 3, nullptr}},
      [&](int x, int y, int z) -> std::pair<uint16_t, uint16_t> {
        if (!near(x, y, z, 44.5, 44.5, 44.5, 43.0)) return {0, 0};
        const uint16_t density = static_cast<uint16_t>(900 + 17 * ((x + 2 * y + z) % 23));
        if (near(x, y, z, 12.0, 40.0, 50.0, 4.5)) return {2600, 1};
        if (near(x, y, z, 78.0, 52.0, 36.0, 5.5)) return {2400, 2};
        if (near(x, y, z, 46.0, 46.0, 44.0, 3.5)) return {3000, 3};
        return {density, 0};
      });
  storeGradients(*data);
  data->createGeneralPramoObjects();
  data->setIPramoCompositingModel(RenderSetup::createImportanceModel(1.5, 0.8));
  assignPipelines(*data, {0, 0, 2, 4});
  return data;
}

std::vector<uint8_t> render(const std::shared_ptr<VolumeData>& n_Data, double n_AngleY, double n_AngleX,
                            const CastingOptions& n_Options) {
  auto plane = turnedView(n_Data->renderDimensions(), RESOLUTION, n_AngleY, n_AngleX);
  lightScene(*n_Data, *plane);
  RenderMachineSW machine(n_Data, plane, Tools::Color(10, 40, 90), nullptr);
  machine.TwoLevelRendering(true);
  machine.ImportanceDrivenRendering(true);
  machine.SampingDistance(0.8);
  machine.setThreadCount(2);
  machine.setCastingOptions(n_Options);
  machine.start_Raycasting();
  return *machine.getFrameBuffer();
}

TEST(FootprintBlocks, GiveThePlainCastersBytes) {
  const auto data = sparseObjects();
  CastingOptions oneByOne;
  oneByOne.brickReach = false;
  for (const auto& [angleY, angleX] : {std::pair{0.0, 0.0}, {0.6, -0.3}, {-1.2, 0.5}, {2.5, 0.2}}) {
    SCOPED_TRACE(testing::Message() << "turned " << angleY << ", " << angleX);
    const std::vector<uint8_t> plain = render(data, angleY, angleX, CastingOptions::plain());
    std::set<std::vector<uint8_t>> pixels;
    for (size_t k = 0; k + 2 < plain.size(); k += 3)
      pixels.insert({plain.begin() + k, plain.begin() + k + 3});
    ASSERT_GT(pixels.size(), 30u) << "the scene shows a varied picture";
    const std::vector<uint8_t> blocks = render(data, angleY, angleX, CastingOptions());
    EXPECT_EQ(plain, blocks) << firstDifference(blocks, plain);
    const std::vector<uint8_t> bricks = render(data, angleY, angleX, oneByOne);
    EXPECT_EQ(plain, bricks) << firstDifference(bricks, plain);
  }
}

}  // namespace
}  // namespace Pramo::Testing
