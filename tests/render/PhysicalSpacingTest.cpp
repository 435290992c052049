// Scans with uneven voxels render in their proportions. A real head scan made into thick slices
// (every third slice kept: spacing 1 x 1 x 3) looks like the thin scan rendered at the same
// sampling, in every casting mode, while the same thick scan in voxel units (squashed to a third)
// does not; a ball of anisotropic voxels renders round, turned in an animation too; the footprint
// records its depths in the same units.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/ImagePlane.h"
#include "engine/RendererSW.h"
#include "import/Importer.h"
#include "models/Footprint.h"
#include "render/RenderMachineSW.h"
#include "scene/AnimationStepper.h"
#include "scene/RenderSetup.h"
#include "scene/SceneSetup.h"
#include "settings/XMLParser.h"
#include "support/Scenes.h"
#include "support/StoredGradients.h"
#include "support/Volumes.h"

namespace Pramo::Testing {
namespace {

using namespace VolumeRenderer::SWVolumeRenderer;
using Tools::Color;
using Tools::Vector3;
using View = RenderSetup::StandardView;
using VolumeRenderer::RenderPrimitives::ImagePlane;
using VolumeRenderer::SWVolumeRenderer::AnimationStepper;

constexpr int16_t RESOLUTION = 64;
constexpr double SAMPLING = 0.5;

enum class Mode { Normal, TwoLevel, Importance };

/// ch2 (1 mm) with six atlas regions as objects, every second voxel along each axis kept (2 mm,
/// for a quick test; 91 x 91 x 108 voxels), and the same scan with every third slice of that
/// (6 mm slices, spacing 1 x 1 x 3 relative: 91 x 91 x 36), each with its stored gradients.
struct HeadScans {
  std::shared_ptr<VolumeData> thin, thick;
};

std::shared_ptr<VolumeData> subsampled(const Import::ImportedVolume& n_Volume, int n_StepZ) {
  const auto& d = n_Volume.dimensions;
  const Dimensions dims{static_cast<uint16_t>((d[0] + 1) / 2), static_cast<uint16_t>((d[1] + 1) / 2),
                        static_cast<uint16_t>(108 / n_StepZ)};
  std::vector<SceneObject> objects{{"Allgemein", 0, nullptr}};
  for (const auto& object : n_Volume.labels->objects()) objects.push_back({object.name, 0, nullptr});
  const auto& objectOf = n_Volume.labels->objectOfVoxel();
  auto data = segmentedDataSet(dims, objects, [&](int x, int y, int z) {
    const uint64_t index = (uint64_t{2} * n_StepZ * z * d[1] + 2 * y) * d[0] + 2 * x;
    return std::pair<uint16_t, uint16_t>{n_Volume.density(index), objectOf[index]};
  });
  storeGradients(*data);
  return data;
}

const HeadScans& headScans() {
  static const HeadScans scans = [] {
    const std::string templates = "/usr/share/mricron/templates";
    if (!std::filesystem::exists(templates + "/ch2.nii.gz")) return HeadScans{};
    Import::ImportOptions options;
    options.labelMap = templates + "/aal.nii.gz";
    // Hippocampi, caudate nuclei and thalami.
    options.pick = {37, 38, 71, 72, 77, 78};
    const auto volume = Import::Importer(options).importVolume(templates + "/ch2.nii.gz", nullptr);
    HeadScans s{subsampled(*volume, 1), subsampled(*volume, 3)};
    s.thick->VoxelSpacing({2.0, 2.0, 6.0});
    s.thin->VoxelSpacing({2.0, 2.0, 2.0});
    return s;
  }();
  return scans;
}

std::shared_ptr<Volume::DataStructures::Transferfunction> skinFunction() {
  auto tf = Tools::XMLParser(std::string(PRAMO_SOURCE_DIR) + "/examples/presets/mr-t1-skin.xml")
                .load_Transferfunction();
  tf->calculateOpacityFrequency(4096);
  tf->calculateColorFrequency(4096);
  return tf;
}

/// The standard view of n_Data's proportions, turned about y and then x.
std::shared_ptr<ImagePlane> viewOf(const VolumeData& n_Data, View n_View, double n_AngleY, double n_AngleX) {
  auto plane = RenderSetup::createStandardView(n_View, n_Data.renderDimensions(), RESOLUTION);
  plane->modifyRotMatrix(Tools::Matrix4::CreateRotYMatrix(n_AngleY));
  plane->modifyRotMatrix(Tools::Matrix4::CreateRotXMatrix(n_AngleX));
  plane->transformImagePlane();
  return plane;
}

std::vector<uint8_t> render(const std::shared_ptr<VolumeData>& n_Data,
                            const std::shared_ptr<ImagePlane>& n_Plane, Mode n_Mode) {
  lightScene(*n_Data, *n_Plane);
  RenderMachineSW machine(n_Data, n_Plane, Color(0, 0, 0), nullptr);
  machine.TwoLevelRendering(n_Mode != Mode::Normal);
  machine.ImportanceDrivenRendering(n_Mode == Mode::Importance);
  machine.SampingDistance(SAMPLING);
  machine.start_Raycasting();
  return *machine.getFrameBuffer();
}

/// How far two pictures lie apart: the mean of the channels' absolute differences (0 … 255).
double meanDifference(const std::vector<uint8_t>& n_A, const std::vector<uint8_t>& n_B) {
  double sum = 0.0;
  for (size_t k = 0; k < n_A.size(); ++k) sum += std::abs(int{n_A[k]} - int{n_B[k]});
  return sum / static_cast<double>(n_A.size());
}

/// The pixels that are not the background (black) in both pictures over those in either.
double overlap(const std::vector<uint8_t>& n_A, const std::vector<uint8_t>& n_B) {
  size_t both = 0, either = 0;
  for (size_t k = 0; k + 2 < n_A.size(); k += 3) {
    const bool a = (n_A[k] | n_A[k + 1] | n_A[k + 2]) != 0, b = (n_B[k] | n_B[k + 1] | n_B[k + 2]) != 0;
    both += a && b;
    either += a || b;
  }
  return either == 0 ? 1.0 : static_cast<double>(both) / static_cast<double>(either);
}

/// The share of pixels that are not the background (black).
double coverage(const std::vector<uint8_t>& n_Frame) {
  size_t lit = 0;
  for (size_t k = 0; k + 2 < n_Frame.size(); k += 3)
    lit += (n_Frame[k] | n_Frame[k + 1] | n_Frame[k + 2]) != 0;
  return static_cast<double>(lit) / static_cast<double>(n_Frame.size() / 3);
}

struct ThickCase {
  const char* what;
  Mode mode;
  View view;
  double angleY, angleX;
};

std::ostream& operator<<(std::ostream& os, const ThickCase& n_Case) { return os << n_Case.what; }

// The tolerance. A 6 mm slice stands for three 2 mm ones: trilinear reads between the kept slices
// turn the skin's curve along z into flat pieces, whose normals step at every kept slice (bands of
// light), and the regions' borders move by up to half a thick slice. So the colours differ where
// the normals do: the five cases measure mean channel differences of 7 to 12.6 (of 255), against
// 54 to 102 for the squashed picture of voxel units; the outlines agree to 0.96 to 0.99 (the box
// leaves out one thick slice, 3 units, at each end instead of 1), against 0.37 to 0.58.
constexpr double COLOURTOLERANCE = 16.0;
constexpr double OUTLINETOLERANCE = 0.95;

class ThickSlices : public testing::TestWithParam<ThickCase> {};

TEST_P(ThickSlices, LookLikeTheThinScanAndNotLikeVoxelUnits) {
  const ThickCase& c = GetParam();
  const HeadScans& scans = headScans();
  ASSERT_TRUE(scans.thin) << "scripts/setup.sh installs mricron-data (ch2.nii.gz, aal.nii.gz)";
  const auto tf = skinFunction();
  // Normal casting: the skin. Object casting: the skin, and the six regions in their own colours.
  for (const auto& data : {scans.thin, scans.thick}) {
    assignPipelines(*data, {0}, castingTestParameters(), tf);
    if (c.mode != Mode::Normal)
      for (uint16_t key = 1; key < data->ObjectCount(); ++key) {
        auto parameters = castingTestParameters();
        parameters.MipColor = Color(255, 200 - 30 * key, 40 * key);
        data->getObjectMember(key)->RenderModel(
            RenderSetup::createPipeline(RendererSW::LIN_MIP_LMIP, parameters, nullptr));
        data->getObjectMember(key)->Importance(static_cast<uint16_t>(4 + key));
      }
    data->createGeneralPramoObjects();
  }
  const auto plane = viewOf(*scans.thin, c.view, c.angleY, c.angleX);
  ASSERT_EQ(scans.thin->renderDimensions(), scans.thick->renderDimensions());
  const auto thin = render(scans.thin, std::make_shared<ImagePlane>(*plane), c.mode);
  const auto thick = render(scans.thick, std::make_shared<ImagePlane>(*plane), c.mode);
  ASSERT_GT(coverage(thin), 0.2) << "the head fills the picture";
  EXPECT_LT(meanDifference(thin, thick), COLOURTOLERANCE);
  EXPECT_GT(overlap(thin, thick), OUTLINETOLERANCE);
  // Today's picture: the thick scan in voxel units, its standard view of its own voxel grid.
  scans.thick->VoxelUnits(true);
  const auto squashed = render(scans.thick, viewOf(*scans.thick, c.view, c.angleY, c.angleX), c.mode);
  scans.thick->VoxelUnits(false);
  EXPECT_GT(meanDifference(thin, squashed), 2.5 * COLOURTOLERANCE);
  EXPECT_LT(overlap(thin, squashed), 0.7);
}

INSTANTIATE_TEST_SUITE_P(
    Rendering, ThickSlices,
    testing::Values(ThickCase{"normal_side", Mode::Normal, View::AlongX, 0.0, 0.0},
                    ThickCase{"normal_top_turned", Mode::Normal, View::AlongY, 0.4, 0.3},
                    ThickCase{"twolevel_side_turned", Mode::TwoLevel, View::AlongX, -0.3, 0.2},
                    ThickCase{"importance_side", Mode::Importance, View::AlongX, 0.0, 0.0},
                    ThickCase{"importance_turned", Mode::Importance, View::AlongY, 0.5, -0.4}),
    [](const testing::TestParamInfo<ThickCase>& n_Info) { return std::string(n_Info.param.what); });

/// A ball of radius 12 render units about (15.5, 15.5, 15) on a grid of voxels n_Scale apart (the
/// relative spacing): densities falling off linearly with the distance from the centre, shown from
/// 1500 (the radius 12) on; object 1 (importance 5) out to the radius 13, in an empty general
/// object.
std::shared_ptr<VolumeData> ball(const std::array<double, 3>& n_Scale) {
  const Dimensions dims{static_cast<uint16_t>(std::ceil(32.0 / n_Scale[0])),
                        static_cast<uint16_t>(std::ceil(32.0 / n_Scale[1])),
                        static_cast<uint16_t>(std::ceil(32.0 / n_Scale[2]))};
  auto data =
      segmentedDataSet(dims, {{"Allgemein", 0, nullptr}, {"ball", 5, nullptr}}, [&](int x, int y, int z) {
        const double dx = x * n_Scale[0] - 15.5, dy = y * n_Scale[1] - 15.5, dz = z * n_Scale[2] - 15.0;
        const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
        const auto density = static_cast<uint16_t>(std::clamp(2000.0 + 500.0 * (11.0 - r), 0.0, 4000.0));
        return std::pair<uint16_t, uint16_t>{density, r < 13.0 ? 1 : 0};
      });
  data->VoxelSpacing(n_Scale);
  storeGradients(*data);
  auto tf = Volume::DataStructures::Transferfunction::CreateGeneralTransfer(4096);
  tf->OpacitySamples({{0.0f, 0.0f}, {1500.0f / 4095.0f, 0.0f}, {2500.0f / 4095.0f, 1.0f}, {1.0f, 1.0f}});
  tf->calculateOpacityFrequency(4096);
  assignPipelines(*data, {0}, castingTestParameters(), tf);
  data->createGeneralPramoObjects();
  return data;
}

/// Columns and rows of the lit pixels' bounding box.
std::pair<int, int> extent(const std::vector<uint8_t>& n_Frame) {
  int left = RESOLUTION, right = -1, bottom = RESOLUTION, top = -1;
  for (int j = 0; j < RESOLUTION; ++j)
    for (int i = 0; i < RESOLUTION; ++i) {
      const size_t k = 3 * static_cast<size_t>(j * RESOLUTION + i);
      if ((n_Frame[k] | n_Frame[k + 1] | n_Frame[k + 2]) == 0) continue;
      left = std::min(left, i), right = std::max(right, i);
      bottom = std::min(bottom, j), top = std::max(top, j);
    }
  return {right - left + 1, top - bottom + 1};
}

TEST(PhysicalSpacing, ABallOfThickSlicesRendersRoundInEveryViewAndMode) {
  const auto thick = ball({1.0, 1.0, 3.0});
  const auto even = ball({1.0, 1.0, 1.0});
  ASSERT_EQ(thick->renderDimensions(), (Dimensions{32, 32, 33}));
  for (const View view : {View::AlongX, View::AlongY, View::AlongZ})
    for (const Mode mode : {Mode::Normal, Mode::TwoLevel, Mode::Importance}) {
      SCOPED_TRACE(testing::Message()
                   << "view " << static_cast<int>(view) << ", mode " << static_cast<int>(mode));
      const auto plane = viewOf(*thick, view, 0.3, 0.2);
      const auto frame = render(thick, std::make_shared<ImagePlane>(*plane), mode);
      const auto [width, height] = extent(frame);
      EXPECT_GT(width, 40);
      EXPECT_NEAR(width, height, 2);
      // The same ball of even voxels covers the same pixels, but for its smoother rim.
      EXPECT_GT(overlap(frame, render(even, std::make_shared<ImagePlane>(*plane), mode)), 0.93);
    }
  // In voxel units the ball is a disc a third as thick.
  thick->VoxelUnits(true);
  const auto [width, height] = extent(render(thick, viewOf(*thick, View::AlongX, 0.0, 0.0), Mode::Normal));
  EXPECT_GT(height, 2 * width);
}

/// Keeps the frames of an animation.
class FrameKeeper : public AnimationStepper::Driver {
 public:
  bool cancelRequested() const override { return false; }
  void frameStarted(int32_t, int32_t) override {}
  void writeFrame(int32_t, const AnimationStepper::FramePicture& n_Picture) override {
    frames.push_back(*n_Picture.FrameBuffer);
  }
  void frameWritten(int32_t, int32_t) override {}
  std::vector<Interfaces::FrameBuffer> frames;
};

TEST(PhysicalSpacing, TheAnimationTurnsTheBallInItsProportions) {
  const auto thick = ball({1.0, 1.0, 3.0});
  auto plane = RenderSetup::createStandardView(View::AlongZ, thick->renderDimensions(), RESOLUTION);
  const auto light = RenderSetup::createReadyLight(-1);
  for (const bool importance : {false, true}) {
    auto settings = RenderSetup::MachineSettings::fromDefaults();
    settings.TwoLevelRendering = settings.ImportanceDrivenRendering = importance;
    auto preparation = AnimationStepper::prepare(thick, *plane, RESOLUTION, Color(0, 0, 0), settings, *light);
    AnimationStepper stepper(preparation.Machine, preparation.AnimationLight, RESOLUTION, RESOLUTION);
    // Three turns of 30 degrees about x and about y: the thick axis comes into the picture.
    for (const auto axis : {AnimationStepper::Axis::X, AnimationStepper::Axis::Y}) {
      AnimationStepper::Settings s;
      s.RotationAxis = axis;
      s.AngleHundredths = 3000;
      s.AnimationScope = 90;
      s.FramesPerSecond = 1;
      FrameKeeper keeper;
      stepper.run(s, 0, std::nullopt, keeper);
      ASSERT_EQ(keeper.frames.size(), 3u);
      for (const auto& frame : keeper.frames) {
        const auto [width, height] = extent(frame);
        EXPECT_GT(width, 40);
        EXPECT_NEAR(width, height, 2) << "importance " << importance;
      }
    }
  }
}

TEST(PhysicalSpacing, TheFootprintRecordsDepthsInRenderUnits) {
  // Along z through the thick axis: the ball's rearmost sample lies at z = 15 + 11 in render units,
  // the plane at z = −33.
  const auto thick = ball({1.0, 1.0, 3.0});
  auto plane = RenderSetup::createStandardView(View::AlongZ, thick->renderDimensions(), RESOLUTION);
  lightScene(*thick, *plane);
  RenderMachineSW machine(thick, plane, Color(0, 0, 0), nullptr);
  machine.TwoLevelRendering(true);
  machine.ImportanceDrivenRendering(true);
  machine.SampingDistance(SAMPLING);
  const auto footprint = machine.generateFootprint();
  ASSERT_TRUE(footprint);
  ASSERT_EQ(footprint->getObjectIDWithMaxImportance(), 1);
  // The ray through the ball's centre: (15.5, 15.5) on a plane of 32 units and 64 rays.
  const double depth = footprint->calculateDepthOfObjectWithMaxImpAlongFootprintAL(30, 30);
  // Within half a thick voxel (nearest object IDs) and a step.
  EXPECT_NEAR(depth, 33.0 + 26.0, 1.5 + SAMPLING);
}

}  // namespace
}  // namespace Pramo::Testing
