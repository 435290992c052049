#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "engine/LinearClassificationModelSW.h"
#include "models/DvrCompositingModelSW.h"
#include "models/Footprint.h"
#include "models/MipShadingModelSW.h"
#include "render/RenderMachineFixtures.h"
#include "render/RenderMachineSW.h"
#include "render/RenderPass.h"
#include "scene/RenderSetup.h"
#include "support/FakeProgress.h"
#include "support/Scenes.h"
#include "volume/GradientEstimationSW.h"

namespace Pramo::Testing {
namespace {

using Tools::Color;
using VolumeRenderer::SWVolumeRenderer::RenderMachineSW;
using VolumeRenderer::SWVolumeRenderer::RenderSetup;
using VolumeRenderer::SWVolumeRenderer::ClassificationModels::LinearClassificationModelSW;
using VolumeRenderer::SWVolumeRenderer::CompositingModels::DvrCompositingModelSW;
using VolumeRenderer::SWVolumeRenderer::ShadingModels::MipShadingModelSW;

// 12³: object 1 (importance 1) in a front layer z = 2 … 5 and a back layer z = 9, 10 over the
// whole cross-section; object 2 (importance 5) a block x, y ∈ {5, 6}, z ∈ {7, 8}; elsewhere the
// general object. Rays along +z from z = −12 at x, y = i + 0.5; columns 0, 10 and 11 miss.
const Dimensions DIMS{12, 12, 12};

std::pair<uint16_t, uint16_t> phantomVoxel(int x, int y, int z, bool n_WithFront, uint16_t n_General) {
  if (z >= 7 && z <= 8 && x >= 5 && x <= 6 && y >= 5 && y <= 6) return {3000, 2};
  if ((n_WithFront && z >= 2 && z <= 5) || (z >= 9 && z <= 10)) return {600, 1};
  return {n_General, 0};
}

std::shared_ptr<Interfaces::IRenderer> mip() {
  return makeRenderer(6, std::make_shared<LinearClassificationModelSW>(4096),
                      std::make_shared<MipShadingModelSW>(4096, Color(255, 255, 255)),
                      std::make_shared<DvrCompositingModelSW>());
}

std::shared_ptr<VolumeData> phantom(bool n_WithFront,
                                    std::shared_ptr<Interfaces::IRenderer> n_General = mip(),
                                    uint16_t n_GeneralDensity = 0) {
  auto data = makeVolume(
      DIMS, [=](int x, int y, int z) { return phantomVoxel(x, y, z, n_WithFront, n_GeneralDensity); },
      {std::move(n_General), mip(), mip()}, {0, 1, 5});
  return data;
}

std::shared_ptr<Interfaces::FrameBuffer> render(std::shared_ptr<VolumeData> n_Data, bool n_Importance,
                                                double n_Slope, Color n_Back = Color(),
                                                uint8_t n_Estimation = 0, double n_GradientThreshold = 0.01) {
  n_Data->setIPramoCompositingModel(RenderSetup::createImportanceModel(n_Slope, 1.0));
  RenderMachineSW machine(n_Data, planeAlongZ(0, 0, 12, 12, -12, 12, DIMS), n_Back, nullptr);
  machine.DensityInterpolationMode(0);
  machine.GradientEstimationMode(static_cast<int8_t>(n_Estimation));
  machine.GradientThreshold(n_GradientThreshold);
  machine.TwoLevelRendering(true);
  machine.ImportanceDrivenRendering(n_Importance);
  machine.start_Raycasting();
  return machine.getFrameBuffer();
}

std::vector<uint8_t> pixel(const Interfaces::FrameBuffer& fb, int i, int j) {
  const size_t at = 3 * (static_cast<size_t>(j) * 12 + i);
  return {fb[at], fb[at + 1], fb[at + 2]};
}

TEST(RenderMachineSWImportance, ModulationAndCountersink) {
  const auto withFront = render(phantom(true), false, 1.0);
  const auto withoutFront = render(phantom(false), false, 1.0);
  const auto importanceSlope1 = render(phantom(true), true, 1.0);
  const auto importanceSlope10 = render(phantom(true), true, 10.0);
  ASSERT_TRUE(withFront && withoutFront && importanceSlope1 && importanceSlope10);

  struct Case {
    const char* what;
    const Interfaces::FrameBuffer* image;
    int i, j;
    const Interfaces::FrameBuffer* expected;
  };
  const Case cases[] = {
      // The important object's own pixels are not shifted; the front layer in front of it is
      // modulated away, the back layer behind it is not.
      {"projection, slope 1", importanceSlope1.get(), 5, 5, withoutFront.get()},
      {"projection, slope 10", importanceSlope10.get(), 6, 6, withoutFront.get()},
      // Beside the projection the ray starts one slope unit above the object's deepest point
      // (z = 7): the front layer is cut away, the back layer remains.
      {"beside, slope 1", importanceSlope1.get(), 4, 5, withoutFront.get()},
      {"beside on the other side, slope 1", importanceSlope1.get(), 7, 6, withoutFront.get()},
      // With slope 10 that start lies before the entry: no shift; object 1 is the most important
      // object of the ray, so nothing is modulated.
      {"beside, slope 10", importanceSlope10.get(), 4, 5, withFront.get()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pixel(*c.image, c.i, c.j), pixel(*c.expected, c.i, c.j));
  }
  // The two references differ where it matters.
  EXPECT_NE(pixel(*withFront, 5, 5), pixel(*withoutFront, 5, 5));
  EXPECT_NE(pixel(*withFront, 4, 5), pixel(*withoutFront, 4, 5));
}

TEST(RenderMachineSWImportance, MissingRaysGiveTheBackground) {
  const Color back(9, 99, 199);
  const auto image = render(phantom(true), true, 1.0, back);
  for (int j = 0; j < 12; ++j)
    for (int i : {0, 10, 11}) EXPECT_EQ(pixel(*image, i, j), (std::vector<uint8_t>{9, 99, 199}));
}

TEST(RenderMachineSWImportance, ShiftedRayStartsWithTheCountersinkNormal) {
  using VolumeRenderer::SWVolumeRenderer::RenderCalculations::GradientEstimationSW;
  const GradientEstimationSW estimator;
  struct Case {
    uint8_t estimation;
    double scale;
  };
  const Case cases[] = {{0, estimator.scaleFactorDifferences()}, {1, estimator.scaleFactorRegression()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.estimation));
    auto log = std::make_shared<ShadingLog>();
    // The general object needs gradients; its region is homogeneous (density 100).
    auto general = makeRenderer(0, std::make_shared<ConstClassification>(0.01f),
                                std::make_shared<TestShading>(Color3{1, 1, 1}, log),
                                std::make_shared<DvrCompositingModelSW>());
    // A gradient threshold no estimated gradient reaches.
    render(phantom(true, general, 100), true, 1.0, Color(), c.estimation, 0.5);
    std::vector<ShadedSample> beside, centre;
    for (const auto& s : log->samples) {
      if (s.coords.X() == 4.5 && s.coords.Y() == 5.5) beside.push_back(s);
      if (s.coords.X() == 5.5 && s.coords.Y() == 5.5) centre.push_back(s);
    }
    // Shifted ray: starts at z = 7; no general sample (z = 7, 8) is dropped for its small gradient.
    ASSERT_EQ(beside.size(), 2u);
    EXPECT_EQ(beside[0].coords.Z(), 7.0);
    EXPECT_DOUBLE_EQ(beside[0].scaledLength, 1.0 / c.scale);
    EXPECT_EQ(beside[1].coords.Z(), 8.0);
    // Unshifted ray through the projection: every general sample fails the threshold.
    EXPECT_TRUE(centre.empty());
  }
}

TEST(RenderMachineSWImportance, ProgressRestartsForTheSecondPass) {
  auto data = phantom(true);
  data->setIPramoCompositingModel(RenderSetup::createImportanceModel(1.0, 1.0));
  auto progress = std::make_shared<FakeProgress>();
  auto canvas = std::make_shared<RecordingCanvas>();
  RenderMachineSW machine(data, planeAlongZ(0, 0, 12, 12, -12, 12, DIMS), Color(), canvas);
  machine.TwoLevelRendering(true);
  machine.ImportanceDrivenRendering(true);
  machine.setProgressWin(progress);
  machine.start_Raycasting();
  // 12 rows: p = 8.333333, step 8, a step after every row, in each pass.
  std::vector<std::string> expected{"range 8"};
  for (int r = 0; r < 12; ++r) expected.push_back("step");
  expected.push_back("maximum");
  expected.push_back("range 8");
  expected.push_back("reset Rendering Process Control | The data is being rendered now");
  for (int r = 0; r < 12; ++r) expected.push_back("step");
  expected.push_back("maximum");
  expected.push_back("close");
  EXPECT_EQ(progress->calls, expected);
  EXPECT_EQ(canvas->draws, 1);
  EXPECT_GT(machine.samplesVisited(), 0u);
}

/// A footprint's lists as (pixel, ID, importance, depth) rows, to compare.
std::vector<std::tuple<size_t, int, int, double>> rowsOf(
    const VolumeRenderer::RenderPrimitives::Footprint::FootprintGrid& n_Grid) {
  std::vector<std::tuple<size_t, int, int, double>> rows;
  for (size_t k = 0; k < n_Grid.size(); ++k)
    if (n_Grid[k])
      for (const auto& e : *n_Grid[k])
        rows.emplace_back(k, e.getObjectID(), e.getImportance(), e.getDistance());
  return rows;
}

// The machine's footprint caster, with every shortcut and with none, records what the footprint's
// own plain walk records for every ray.
TEST(RenderMachineSWImportance, TheFootprintCasterRecordsWhatThePlainWalkRecords) {
  auto data = ellipsoidHead(20, false);
  assignPipelines(*data, {0, 1}, castingTestParameters(), nullptr);
  data->setIPramoCompositingModel(RenderSetup::createImportanceModel(1.0, 1.0));
  const auto plane = turnedView(data->VolumeDimension(), 24, 0.4, -0.3);
  const auto footprintOf = [&](const VolumeRenderer::SWVolumeRenderer::CastingOptions& n_Options) {
    RenderMachineSW machine(data, std::make_shared<RenderMachineSW::ImagePlaneType>(*plane), Color(),
                            nullptr);
    machine.SampingDistance(0.6);
    machine.TwoLevelRendering(true);
    machine.ImportanceDrivenRendering(true);
    machine.setCastingOptions(n_Options);
    return rowsOf(machine.generateFootprint()->getFootprint());
  };
  const auto fast = footprintOf({});
  // With every shortcut the rays are cast in parallel, and the plane's vector is not normalised
  // ray by ray as it is with none: the depths must not depend on it.
  EXPECT_EQ(fast, footprintOf(VolumeRenderer::SWVolumeRenderer::CastingOptions::plain()));

  auto walked = std::make_shared<RenderMachineSW::ImagePlaneType>(*plane);
  VolumeRenderer::RenderPrimitives::Footprint plain(24, 24, walked, 0.6, data);
  VolumeRenderer::SWVolumeRenderer::RenderPass pass;
  RenderMachineSW::describeRayGrid(*walked, 24, data->VolumeDimension(), 0.6, pass);
  size_t met = 0;
  for (int32_t j = 0; j < pass.rows; ++j) {
    for (int32_t i = 0; i < pass.columns; ++i) {
      Tools::Vector3& d = *walked->ViewDirection();
      d.normalize();
      Tools::Vector3 entry, exit;
      if (!pass.intersect(pass.origin(i, j), d, entry, exit)) continue;
      plain.createFootprint(i, j, exit, pass.sampleCount(entry, exit), 0, d);
      ++met;
    }
  }
  ASSERT_GT(met, 100u);
  EXPECT_EQ(fast, rowsOf(plain.getFootprint()));
}

}  // namespace
}  // namespace Pramo::Testing
