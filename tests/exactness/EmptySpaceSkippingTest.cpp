// Empty-space skipping and the thread count change no byte of any picture: every casting mode,
// every render-mode code, both interpolation modes, transfer functions that leave most of the
// volume transparent, a rotated camera.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>

#include "engine/ImagePlane.h"
#include "math/Matrix4.h"
#include "render/RenderMachineSW.h"
#include "scene/RenderSetup.h"
#include "support/FrameBufferDifference.h"
#include "support/Scenes.h"
#include "support/StoredGradients.h"
#include "volume/Transferfunction.h"

namespace Pramo::Testing {
using Pramo::Testing::firstDifference;

namespace {

using namespace VolumeRenderer::SWVolumeRenderer;
using Tools::Color;
using Tools::Vector3;
using Volume::DataStructures::Dimensions;
using Volume::DataStructures::Transferfunction;
using Volume::DataStructures::VolumeData;
using VolumeRenderer::RenderPrimitives::ImagePlane;

constexpr uint16_t N = 26;

/// A segmented volume made by hand: a dense slab (object 1), a sphere (object 2) inside a soft
/// shell (object 0), a small cube of object 3, and single voxels on brick borders (x = 8, 16) whose
/// only trace in the lower brick is its upper apron.
std::shared_ptr<VolumeData> handMade() {
  auto data = std::make_shared<VolumeData>(Dimensions{N, N, N}, uint16_t{4096});
  data->addGeneralObject("Allgemein", 0, nullptr);
  data->addObject("slab", 2, nullptr);
  data->addObject("sphere", 5, nullptr);
  data->addObject("cube", 9, nullptr);
  const double c = (N - 1) / 2.0;
  for (uint16_t z = 0; z < N; ++z)
    for (uint16_t y = 0; y < N; ++y)
      for (uint16_t x = 0; x < N; ++x) {
        const double r = std::sqrt((x - c) * (x - c) + (y - c) * (y - c) + (z - c) * (z - c));
        uint16_t density = 0, id = 0;
        if (r < 5.0) {
          density = static_cast<uint16_t>(2000 + 100 * (x % 5)), id = 2;
        } else if (r < 9.0) {
          density = static_cast<uint16_t>(900 + 40 * ((x + y + z) % 7)), id = 0;
        } else if (z >= 3 && z <= 5 && x >= 2 && x <= 20) {
          density = 2700, id = 1;
        } else if (x >= 18 && x <= 21 && y >= 17 && y <= 20 && z >= 15 && z <= 19) {
          density = 3300, id = 3;
        }
        data->addVoxel(x, y, z, density, id);
      }
  data->addVoxel(8, 6, 20, 2400, 3);
  data->addVoxel(16, 20, 8, 3900, 1);
  data->addVoxel(16, 7, 17, 2000, 0);
  storeGradients(*data);
  data->createGeneralPramoObjects();
  return data;
}

std::shared_ptr<Transferfunction> function(float n_Lo, float n_Hi, float n_Max) {
  auto tf = Transferfunction::CreateGeneralTransfer(4096);
  tf->OpacitySamples({{0.0f, 0.0f}, {n_Lo / 4095.0f, 0.0f}, {n_Hi / 4095.0f, n_Max}, {1.0f, n_Max}});
  tf->calculateOpacityFrequency(4096);
  return tf;
}

/// Only densities 2000, 2700 and 3300 are visible: the prefix count's edges matter.
std::shared_ptr<Transferfunction> singleEntry() {
  auto tf = function(4095.0f, 4095.0f, 0.0f);
  for (auto& o : tf->OpacityFrequency()) o = 0.0f;
  for (int d : {2000, 2700, 3300}) tf->OpacityFrequency()[static_cast<size_t>(d)] = 0.7f;
  return tf;
}

struct Settings {
  bool twoLevel = false, importance = false;
  int8_t densityMode = 1, gradientMode = 1, idMode = 0;
  double threshold = 1.0;
  bool rotated = false;
};

std::string describe(const Settings& s) {
  std::ostringstream out;
  out << (s.importance ? "importance"
          : s.twoLevel ? "two-level"
                       : "normal")
      << ", density " << int(s.densityMode) << ", gradient " << int(s.gradientMode) << ", id "
      << int(s.idMode) << ", threshold " << s.threshold << (s.rotated ? ", rotated" : ", along +z");
  return out.str();
}

std::vector<uint8_t> render(const std::shared_ptr<VolumeData>& data, const Settings& s, int threads,
                            bool skipping) {
  auto plane = turnedView({N, N, N}, 20, s.rotated ? 0.61 : 0.0, s.rotated ? -0.37 : 0.0);
  lightScene(*data, *plane);
  RenderMachineSW machine(data, plane, Color(20, 30, 200), nullptr);
  machine.setThreadCount(threads);
  machine.setEmptySpaceSkipping(skipping);
  machine.TwoLevelRendering(s.twoLevel);
  machine.ImportanceDrivenRendering(s.importance);
  machine.DensityInterpolationMode(s.densityMode);
  machine.GradientInterpolationMode(s.gradientMode);
  machine.VoxelIDInterpolationMode(s.idMode);
  machine.OpacityThreshold(s.threshold);
  machine.start_Raycasting();
  return *machine.getFrameBuffer();
}

void assign(VolumeData& n_Data, const std::vector<int8_t>& n_Codes,
            const std::shared_ptr<Transferfunction>& n_TF) {
  assignPipelines(n_Data, n_Codes, castingTestParameters(), n_TF);
}

/// The reference is one thread without skipping; every other combination must give its bytes.
void expectSameEverywhere(const std::shared_ptr<VolumeData>& data, const Settings& s) {
  SCOPED_TRACE(describe(s));
  const auto reference = render(data, s, 1, false);
  std::set<uint32_t> colours;
  for (size_t k = 0; k + 2 < reference.size(); k += 3)
    colours.insert(uint32_t{reference[k]} << 16 | uint32_t{reference[k + 1]} << 8 | reference[k + 2]);
  EXPECT_GT(colours.size(), 1u) << "a picture worth comparing";
  for (int threads : {1, 3, 0}) {
    for (bool skipping : {true, false}) {
      if (threads == 1 && !skipping) continue;
      EXPECT_EQ(firstDifference(render(data, s, threads, skipping), reference), "")
          << "threads " << threads << ", skipping " << skipping;
    }
  }
}

TEST(EmptySpaceSkipping, NormalCastingIsExactForEveryCodeAndFunction) {
  auto data = handMade();
  const std::shared_ptr<Transferfunction> functions[] = {RenderSetup::chooseTransferFunction(nullptr),
                                                         function(1900.0f, 2600.0f, 0.6f), singleEntry()};
  for (const auto& tf : functions) {
    for (int8_t code = 0; code <= 6; ++code) {
      assign(*data, {code}, tf);
      for (bool rotated : {false, true}) {
        Settings s;
        s.rotated = rotated;
        s.threshold = code == 0 ? 0.9 : 1.0;
        SCOPED_TRACE(testing::Message() << "code " << int(code));
        expectSameEverywhere(data, s);
      }
    }
  }
}

TEST(EmptySpaceSkipping, NearestNeighbourReadsStayInsideTheBrick) {
  auto data = handMade();
  assign(*data, {0}, function(1900.0f, 2600.0f, 0.6f));
  for (bool rotated : {false, true}) {
    Settings s;
    s.rotated = rotated;
    s.densityMode = 0;
    s.gradientMode = 0;
    expectSameEverywhere(data, s);
    s.twoLevel = true;
    s.idMode = 1;
    expectSameEverywhere(data, s);
  }
}

TEST(EmptySpaceSkipping, TwoLevelAndImportanceAreExactWhereTheObjectDecides) {
  auto data = handMade();
  data->setIPramoCompositingModel(RenderSetup::createImportanceModel(1.5, 0.8));
  // Object 0 sees nothing with the band function while the others use the ramp: a brick is
  // skipped only where none of its objects can see anything.
  const auto band = function(1900.0f, 2600.0f, 0.6f);
  const auto ramp = RenderSetup::chooseTransferFunction(nullptr);
  const std::vector<std::vector<int8_t>> pipelines = {{0, 2, 1, 4}, {3, 5, 6, 0}, {0}};
  for (const auto& codes : pipelines) {
    assign(*data, codes, ramp);
    auto p = RenderSetup::PipelineParameters::fromDefaults();
    data->getObjectMember(0)->RenderModel(RenderSetup::createPipeline(0, p, band));
    for (bool importance : {false, true}) {
      for (int8_t idMode : {0, 1}) {
        for (double threshold : {1.0, 0.6}) {
          Settings s;
          s.twoLevel = true;
          s.importance = importance;
          s.idMode = idMode;
          s.threshold = threshold;
          s.rotated = idMode == 1;
          SCOPED_TRACE(testing::Message() << "codes from " << int(codes[0]));
          expectSameEverywhere(data, s);
        }
      }
    }
  }
}

TEST(EmptySpaceSkipping, ReportsEveryPositionAsVisited) {
  auto data = handMade();
  assign(*data, {0}, function(1900.0f, 2600.0f, 0.6f));
  uint64_t counted[2] = {0, 0};
  for (bool skipping : {false, true}) {
    auto plane = RenderSetup::createStandardView(RenderSetup::StandardView::AlongZ, {N, N, N}, 16);
    RenderMachineSW machine(data, plane, Color(0, 0, 0), nullptr);
    machine.setEmptySpaceSkipping(skipping);
    machine.start_Raycasting();
    counted[skipping] = machine.samplesVisited();
  }
  EXPECT_GT(counted[0], 0u);
  EXPECT_EQ(counted[0], counted[1]);
}

/// The brick summary is kept from one casting to the next only while the grid stays as it was.
TEST(EmptySpaceSkipping, TheSummaryFollowsChangesOfTheGrid) {
  auto data = handMade();
  assign(*data, {0}, function(1900.0f, 2600.0f, 0.6f));
  const Settings s;
  EXPECT_EQ(firstDifference(render(data, s, 0, true), render(data, s, 1, false)), "");
  // A visible block where every brick was empty before, written in every way a grid can be.
  auto& grid = data->VoxelDataset();
  for (uint16_t z = 10; z < 14; ++z)
    for (uint16_t y = 2; y < 6; ++y) grid.setVoxelValues(y, y, z, 2500, 0);
  grid.wordData()[grid.linearIndex(3, 4, 12)] = 2600;
  grid.setVoxelDensity(4, 3, 11, 2450);
  const auto changed = render(data, s, 1, false);
  EXPECT_EQ(firstDifference(render(data, s, 0, true), changed), "");
  // Gradients alone decide what a Phong sample looks like.
  for (uint16_t z = 10; z < 14; ++z)
    for (uint16_t y = 2; y < 6; ++y) grid.setVoxelGradient(y, y, z, {0.0f, 0.0f, 300.0f});
  const auto shaded = render(data, s, 1, false);
  EXPECT_NE(firstDifference(shaded, changed), "");
  EXPECT_EQ(firstDifference(render(data, s, 0, true), shaded), "");
}

/// Dense, uneven material under the opacity ramp: rays become nearly opaque after a few dozen
/// samples and end there once nothing left can change a byte of their pixel.
TEST(EmptySpaceSkipping, SettledRaysEndWithoutChangingAByte) {
  constexpr uint16_t M = 40;
  auto data = std::make_shared<VolumeData>(Dimensions{M, M, M}, uint16_t{4096});
  data->addGeneralObject("Allgemein", 0, nullptr);
  for (uint16_t z = 0; z < M; ++z)
    for (uint16_t y = 0; y < M; ++y)
      for (uint16_t x = 0; x < M; ++x) {
        const uint32_t hash = (x * 73856093u) ^ (y * 19349663u) ^ (z * 83492791u);
        data->addVoxel(x, y, z, static_cast<uint16_t>(z < 4 ? 0 : 60 + hash % 1400), 0);
      }
  storeGradients(*data);
  data->createGeneralPramoObjects();
  assign(*data, {0}, Transferfunction::CreateGeneralTransfer(4096));
  std::vector<uint8_t> pictures[2];
  uint64_t counted[2] = {0, 0};
  for (bool skipping : {false, true}) {
    auto plane = RenderSetup::createStandardView(RenderSetup::StandardView::AlongZ, {M, M, M}, 96);
    lightScene(*data, *plane);
    RenderMachineSW machine(data, plane, Color(250, 240, 230), nullptr);
    machine.setEmptySpaceSkipping(skipping);
    machine.SampingDistance(0.25);
    machine.start_Raycasting();
    pictures[skipping] = *machine.getFrameBuffer();
    counted[skipping] = machine.samplesVisited();
  }
  EXPECT_EQ(firstDifference(pictures[1], pictures[0]), "");
  EXPECT_LT(counted[1], counted[0] / 2) << "most rays end once settled";
}

}  // namespace
}  // namespace Pramo::Testing
