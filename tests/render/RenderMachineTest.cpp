/*
 * Casts small hand-made volumes with the software ray caster and compares single rays, pixel
 * bytes, progress calls and cancelling with values worked out by hand. The usual path is a voxel
 * function turned into a data set, a plane looking along +z, a machine built from both, its
 * settings, then one casting whose result is read from the frame buffer. Where the position or
 * number of samples matters, a shading log shared by all clones of the shader records them. Rays
 * hit a box that runs from 1 to size − 2 on each axis, so most expected numbers follow from the
 * chosen dimensions. Settings and callbacks must be in place before the casting starts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "engine/EmptySpaceMap.h"
#include "engine/GradientInterpolationWithoutPreCalcSW.h"
#include "engine/LinearClassificationModelSW.h"
#include "math/Error.h"
#include "models/DvrCompositingModelSW.h"
#include "models/LMipCompositingModelSW.h"
#include "models/MipShadingModelSW.h"
#include "render/RenderMachineFixtures.h"
#include "render/RenderMachineSW.h"
#include "support/FakeProgress.h"
#include "support/Scenes.h"
#include "volume/GradientEstimationSW.h"

namespace Pramo::Testing {
namespace {

using Tools::Color;
using Tools::Vector3;
using VolumeRenderer::SWVolumeRenderer::RenderMachineSW;
using VolumeRenderer::SWVolumeRenderer::ClassificationModels::LinearClassificationModelSW;
using VolumeRenderer::SWVolumeRenderer::CompositingModels::DvrCompositingModelSW;
using VolumeRenderer::SWVolumeRenderer::CompositingModels::LMipCompositingModelSW;
using VolumeRenderer::SWVolumeRenderer::ShadingModels::MipShadingModelSW;

// Constant opacity and colour make the composited result depend on the number of samples alone:
// white at opacity 0.5 gives 0.5, 0.75, 0.875 and so on. Without a log the shader records nothing.
std::shared_ptr<Interfaces::IRenderer> constRenderer(float n_Opacity, Color3 n_Color, int8_t n_Code = 6,
                                                     std::shared_ptr<ShadingLog> n_Log = nullptr) {
  return makeRenderer(n_Code, std::make_shared<ConstClassification>(n_Opacity),
                      std::make_shared<TestShading>(n_Color, std::move(n_Log)),
                      std::make_shared<DvrCompositingModelSW>());
}

// The lambda captures by value, so it stays valid after this function's parameters are gone.
auto uniform(uint16_t n_Density, uint16_t n_ID = 0) {
  return [=](int, int, int) { return std::pair<uint16_t, uint16_t>{n_Density, n_ID}; };
}

// Builds the expected buffer in the frame buffer's own layout, three bytes R, G, B per pixel
// without padding, so that whole buffers can be compared at once.
std::vector<uint8_t> repeatColor(Color c, size_t n_Pixels) {
  std::vector<uint8_t> bytes;
  for (size_t k = 0; k < n_Pixels; ++k) bytes.insert(bytes.end(), {c.R, c.G, c.B});
  return bytes;
}

TEST(RenderMachineSW, ConstructorAllocatesTheFrameBuffer) {
  const Dimensions dims{8, 8, 8};
  auto data = makeVolume(dims, uniform(0), {constRenderer(0.5f, {1, 1, 1})});
  auto plane = planeAlongZ(0, 0, 8, 8, -8, 4, dims);
  RenderMachineSW machine(data, plane, Color(1, 2, 3), nullptr);
  ASSERT_TRUE(machine.getFrameBuffer());
  // Resolution 4 means 4 × 4 pixels of three bytes each, 48 in all, and they exist before any
  // casting.
  EXPECT_EQ(machine.getFrameBuffer()->size(), 3u * 4 * 4);
  EXPECT_FALSE(RenderMachineSW().getFrameBuffer());
}

TEST(RenderMachineSW, IntersectionAlongZAndStartInside) {
  const Dimensions dims{8, 8, 10};
  auto data = makeVolume(dims, uniform(0), {constRenderer(0.5f, {1, 1, 1})});
  auto plane = planeAlongZ(0, 0, 8, 8, -8, 4, dims);
  RenderMachineSW machine(data, plane, Color(), nullptr);
  struct Case {
    const char* what;
    Vector3 origin;
    bool hit;
    Vector3 entry, exit;
  };
  // With dimensions 8 × 8 × 10 the box spans 1 … 6 in x and y and 1 … 8 in z. Both bounds belong
  // to it, as the ray at x = 1, y = 6 shows. A ray whose origin is already inside has no entry
  // point and counts as a miss, like one that starts behind the box.
  const Case cases[] = {
      {"through the box", {3.5, 2.5, -8}, true, {3.5, 2.5, 1}, {3.5, 2.5, 8}},
      {"on the box's x bound", {1, 6, -8}, true, {1, 6, 1}, {1, 6, 8}},
      {"beside the box", {0.5, 2.5, -8}, false, {}, {}},
      {"starting inside", {3.5, 2.5, 4}, false, {}, {}},
      {"behind the box", {3.5, 2.5, 9}, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto points = machine.calculate_IntersectionPoints(c.origin);
    // Both points are present or both are empty. These checks must abort on a mismatch, because
    // dereferencing an empty optional below would be undefined behaviour.
    ASSERT_EQ(points[RenderMachineSW::ENTRYPOINT].has_value(), c.hit);
    ASSERT_EQ(points[RenderMachineSW::EXITPOINT].has_value(), c.hit);
    if (c.hit) {
      EXPECT_EQ(*points[RenderMachineSW::ENTRYPOINT], c.entry);
      EXPECT_EQ(*points[RenderMachineSW::EXITPOINT], c.exit);
    }
  }
}

// The unit vector is written back into the vector that the plane hands out: (0, 0, 4) becomes (0,
// 0, 1), and each holder of that pointer sees the change.
TEST(RenderMachineSW, ViewDirectionIsNormalisedInPlaceByEveryCall) {
  const Dimensions dims{8, 8, 10};
  auto data = makeVolume(dims, uniform(0), {constRenderer(0.5f, {1, 1, 1})});
  auto plane = planeAlongZ(0, 0, 8, 8, -8, 4, dims);
  plane->ViewDirection()->Z(4.0);  // the shared vector, not a copy
  const auto shared = plane->ViewDirection();
  RenderMachineSW machine(data, plane, Color(), nullptr);
  machine.calculate_IntersectionPoints({100, 100, -8});  // a miss normalises too
  EXPECT_EQ(*shared, Vector3(0, 0, 1));
}

TEST(RenderMachineSW, AllMissesAndRaysStartingInsideGiveTheBackground) {
  const Dimensions dims{8, 8, 8};
  // Visible material at opacity 0.5 fills the volume, so a ray that was cast by mistake would mix
  // white into the background colour.
  auto data = makeVolume(dims, uniform(2000), {constRenderer(0.5f, {1, 1, 1})});
  const Color back(12, 200, 7);
  struct Case {
    const char* what;
    std::shared_ptr<ImagePlane> plane;
  };
  // The first plane's rays lie at x and y from 101 to 107, far outside the box. The second plane
  // sits at z = 4, between the box bounds 1 and 6, so its rays start inside or pass beside the
  // box.
  const Case cases[] = {{"plane beside the volume", planeAlongZ(100, 100, 108, 108, -8, 4, dims)},
                        {"plane inside the volume", planeAlongZ(0, 0, 8, 8, 4, 4, dims)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RenderMachineSW machine(data, c.plane, back, nullptr);
    machine.start_Raycasting();
    ASSERT_TRUE(machine.getFrameBuffer());
    EXPECT_EQ(*machine.getFrameBuffer(), repeatColor(back, 16));
    EXPECT_EQ(machine.samplesVisited(), 0u);
  }
}

TEST(RenderMachineSW, SamplesStartAtTheEntryAndStopBeforeTheExit) {
  // Along +z the box runs from z = 1 to z = 6: length 5.
  const Dimensions dims{4, 4, 8};
  struct Case {
    double samplingDistance;
    std::vector<double> z;
  };
  // The number of samples is the number of whole steps that fit into the length 5. Distance 1.25
  // fits four times, and a fifth sample would fall on the exit at 6. Distance 1.7 fits 2.94 times
  // and gives two samples, although z = 4.4 would still lie in the box. Distance 6 fits not even
  // once, so nothing is sampled.
  const Case cases[] = {{1.0, {1, 2, 3, 4, 5}}, {1.25, {1, 2.25, 3.5, 4.75}}, {1.7, {1, 2.7}}, {6.0, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.samplingDistance);
    auto log = std::make_shared<ShadingLog>();
    // Opacity 0.01 keeps the ray nearly transparent, about 0.05 after five samples, so early
    // termination does not shorten the list.
    auto data = makeVolume(dims, uniform(100), {constRenderer(0.01f, {1, 1, 1}, 6, log)});
    RenderMachineSW machine(data, planeAlongZ(1, 1, 2, 2, -8, 1, dims), Color(), nullptr);
    machine.set_SampingDistance(c.samplingDistance);
    machine.start_Raycasting();
    ASSERT_EQ(log->samples.size(), c.z.size());
    // The expected depth is summed up in the same way as the ray's position, so both collect the
    // same rounding error and can be compared exactly even for 1.7. Computing 1 + k · distance
    // could differ in the last bits.
    double expected = 1.0;
    for (size_t k = 0; k < c.z.size(); ++k) {
      EXPECT_EQ(log->samples[k].coords.X(), 1.5);
      EXPECT_EQ(log->samples[k].coords.Y(), 1.5);
      EXPECT_EQ(log->samples[k].coords.Z(), expected);  // accumulated step by step
      EXPECT_NEAR(log->samples[k].coords.Z(), c.z[k], 1e-12);
      expected = expected + c.samplingDistance;
    }
    EXPECT_EQ(machine.samplesVisited(), c.z.size());
  }
}

TEST(RenderMachineSW, PixelBytesRoundToNearestEven) {
  const Dimensions dims{4, 4, 8};
  struct Case {
    float channel;
    uint8_t byte;
  };
  // 0.5 · 255 = 127.5 goes to the even 128 and 0.1 · 255 = 25.5 to the even 26. Channels outside 0
  // … 1 end at the limits: 1.5 gives 255 and −0.2 gives 0.
  const Case cases[] = {{0.5f, 128}, {0.1f, 26}, {1.0f, 255}, {0.0f, 0}, {1.5f, 255}, {-0.2f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    // One opaque sample: the intensity is the sample colour (the local-MIP model passes it on).
    auto renderer = makeRenderer(
        6, std::make_shared<ConstClassification>(1.0f),
        std::make_shared<TestShading>(Color3{c.channel, c.channel, c.channel}),
        std::make_shared<LMipCompositingModelSW>(1e9f, LMipCompositingModelSW::INTENSITY_PROJECTION));
    auto data = makeVolume(dims, uniform(100), {renderer});
    RenderMachineSW machine(data, planeAlongZ(1, 1, 2, 2, -8, 1, dims), Color(), nullptr);
    machine.start_Raycasting();
    EXPECT_EQ(*machine.getFrameBuffer(), std::vector<uint8_t>(3, c.byte));
  }
}

TEST(RenderMachineSW, PixelPositionsInTheFrameBuffer) {
  // 4 × 4 rays over x, y ∈ [0, 16]; each pixel's colour encodes its ray's position.
  const Dimensions dims{16, 16, 8};
  // Opacity 1 lets the first sample decide the pixel, so the colour bytes tell directly which ray
  // was written there.
  auto renderer =
      makeRenderer(6, std::make_shared<ConstClassification>(1.0f),
                   std::make_shared<TestShading>(std::function<Color3(const Vector3&)>([](const Vector3& p) {
                     return Color3{static_cast<float>(p.X() / 16), static_cast<float>(p.Y() / 16), 0.0f};
                   })),
                   std::make_shared<DvrCompositingModelSW>());
  auto data = makeVolume(dims, uniform(100), {renderer});
  // Four rays over a width of 16 run through the cell centres 2, 6, 10 and 14, all of them within
  // the box bounds 1 … 14.
  RenderMachineSW machine(data, planeAlongZ(0, 0, 16, 16, -8, 4, dims), Color(), nullptr);
  machine.start_Raycasting();
  // Pixel (i, j) starts at byte 3 · (4j + i), so (2, 0) is at 6 and (0, 1) at 12. Row 0 is the one
  // with the lowest y.
  const auto& fb = *machine.getFrameBuffer();
  // (2, 0): ray at x = 10, y = 2; (0, 1): ray at x = 2, y = 6.
  EXPECT_EQ(std::vector<uint8_t>(fb.begin() + 6, fb.begin() + 9), (std::vector<uint8_t>{159, 32, 0}));
  // 2 / 16 · 255 = 31.875 rounds to 32 and 6 / 16 · 255 = 95.625 rounds to 96. Swapped axes or a
  // flipped row order would change these bytes.
  EXPECT_EQ(std::vector<uint8_t>(fb.begin() + 12, fb.begin() + 15), (std::vector<uint8_t>{32, 96, 0}));
}

TEST(RenderMachineSW, EarlyRayTerminationAndBackground) {
  // Samples of opacity 0.5, white: accumulated opacity 0.5, 0.75, 0.875, 0.9375, …
  const Color back(255, 0, 0);
  struct Case {
    const char* what;
    bool twoLevel;
    double threshold;
    uint16_t depth;  // the box is 1 … depth − 2 along z
    std::vector<uint8_t> pixel;
  };
  // Normal casting stops only when the opacity is above the threshold, while the second level
  // stops when it is reached. At 0.5 that is the difference between two samples (0.75 · 255 =
  // 191.25) and one (127.5, rounded to 128). Depth 12 has room for nine samples, so there the
  // threshold ends the ray. Depth 5 has room for two, and the red channel becomes 191.25 + 0.125 ·
  // 255 = 223.125.
  const Case cases[] = {
      // Stops after the fourth sample (0.9375 > 0.9): 0.9375 · 255 = 239.06, no background.
      {"normal, 0.9", false, 0.9, 12, {239, 239, 239}},
      // Opacity 0.75 is not above 0.5: two samples, then stop.
      {"normal, 0.5", false, 0.5, 12, {191, 191, 191}},
      // The second level stops once 0.5 is reached.
      {"two-level, 0.5", true, 0.5, 12, {128, 128, 128}},
      // Two samples, no termination: background weight 0.5 · 0.25 added in red.
      {"normal, 1.0", false, 1.0, 5, {223, 191, 191}},
      {"two-level, 1.0", true, 1.0, 5, {223, 191, 191}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Dimensions dims{6, 6, c.depth};
    auto data = makeVolume(dims, uniform(100), {constRenderer(0.5f, {1, 1, 1})});
    // The four rays lie at x, y = 1 and 3, inside the box bounds 1 … 4, so none of them falls back
    // to the plain background.
    RenderMachineSW machine(data, planeAlongZ(0, 0, 4, 4, -8, 2, dims), back, nullptr);
    machine.TwoLevelRendering(c.twoLevel);
    machine.OpacityThreshold(c.threshold);
    machine.start_Raycasting();
    // Every ray hits and is treated afresh.
    std::vector<uint8_t> expected;
    for (int k = 0; k < 4; ++k) expected.insert(expected.end(), c.pixel.begin(), c.pixel.end());
    EXPECT_EQ(*machine.getFrameBuffer(), expected);
  }
}

TEST(RenderMachineSW, GradientThresholdSkipsOnlyRenderersThatNeedGradients) {
  // Stored gradients of scaled length 0.005 everywhere.
  const Dimensions dims{4, 4, 8};
  // The machine compares scaled lengths, so the stored vectors are made longer by this factor to
  // come out at 0.005, between the two thresholds 0.004 and 0.01.
  const double scale =
      VolumeRenderer::SWVolumeRenderer::RenderCalculations::GradientEstimationSW().scaleFactorDifferences();
  const Color back(10, 20, 30);
  struct Case {
    const char* what;
    int8_t code;
    double threshold;
    bool composited;
  };
  const Case cases[] = {{"Phong-like code 0, threshold 0.01", 0, 0.01, false},
                        {"MIP code 1, threshold 0.01", 1, 0.01, true},
                        {"code 0, threshold 0.004", 0, 0.004, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With opacity 1 a single composited sample hides the background completely, so the pixel is
    // either pure white or exactly the background colour.
    auto data = makeVolume(dims, uniform(100), {constRenderer(1.0f, {1, 1, 1}, c.code)});
    for (int z = 0; z < 8; ++z)
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
          data->VoxelDataset().setVoxelGradient(x, y, z, {static_cast<float>(0.005 * scale), 0.0f, 0.0f});
    // The flag must be set for the stored vectors to count. Gradients estimated from this uniform
    // density would be zero and would fail the threshold of 0.004 as well.
    data->GradientsPreCalculated(true);
    RenderMachineSW machine(data, planeAlongZ(1, 1, 2, 2, -8, 1, dims), back, nullptr);
    machine.GradientThreshold(c.threshold);
    machine.start_Raycasting();
    const std::vector<uint8_t> expected =
        c.composited ? std::vector<uint8_t>{255, 255, 255} : repeatColor(back, 1);
    EXPECT_EQ(*machine.getFrameBuffer(), expected);
  }
}

TEST(RenderMachineSW, ProgressStepsFollowTheExactAccumulator) {
  // One unit is 10⁻¹², so 1.0 becomes 1'000'000'000'000. Integers let the row shares be added up
  // without floating-point drift.
  EXPECT_EQ(RenderMachineSW::toDecimalUnits(1.5625f), 1'562'500'000'000);
  EXPECT_EQ(RenderMachineSW::toDecimalUnits(0.390625f), 390'625'000'000);
  // 1/3 as a float is 0.3333333432674408; as a decimal of 7 digits 0.3333333.
  EXPECT_EQ(RenderMachineSW::toDecimalUnits(1.0f / 3.0f), 333'333'300'000);

  struct Case {
    int16_t resolution;
    std::vector<int> stepRows;  // 1-based rows after which a step is shown (first few)
    bool range;
  };
  // A row's share is 100 / resolution. For 64 it is 1.5625, so the sum passes 1 after every row.
  // For 256 it is 0.390625: three rows give 1.171875, a step that leaves 0.171875. Three more rows
  // reach 1.34375, two more 1.125 and three more 1.296875, hence rows 3, 6, 8 and 11.
  const Case cases[] = {{64, {1, 2, 3, 4}, true}, {256, {3, 6, 8, 11}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resolution);
    // Each ray shades exactly one sample, so the number of shaded samples tells the rows done.
    const Dimensions dims{8, 8, 4};
    auto log = std::make_shared<ShadingLog>();
    auto data = makeVolume(dims, uniform(100), {constRenderer(0.5f, {1, 1, 1}, 6, log)});
    // The plane covers exactly the box's cross-section 1 … 6. A ray that missed would shade
    // nothing, and the row numbers derived from the log would be too low.
    auto plane = planeAlongZ(1, 1, 6, 6, -8, c.resolution, dims);
    struct RowProgress final : FakeProgress {
      std::shared_ptr<ShadingLog> log;
      int resolution = 0;
      std::vector<int> rows;
      void setProgressbarStep() override {
        {
          // The shader appends to the log under this same mutex, so it must be held while the size
          // is read. The inner block releases it before the base class is called.
          std::lock_guard lock(log->mutex);
          rows.push_back(static_cast<int>(log->samples.size()) / resolution);
        }
        FakeProgress::setProgressbarStep();
      }
    };
    auto progress = std::make_shared<RowProgress>();
    progress->log = log;
    progress->resolution = c.resolution;
    auto canvas = std::make_shared<RecordingCanvas>();
    RenderMachineSW machine(data, plane, Color(), canvas);
    // With one thread no other row is partly shaded when a step is reported, so the sample count
    // divides evenly by the resolution.
    machine.setThreadCount(1);
    machine.setProgressWin(progress);
    machine.start_Raycasting();
    ASSERT_GE(progress->rows.size(), c.stepRows.size());
    EXPECT_EQ(std::vector<int>(progress->rows.begin(), progress->rows.begin() + c.stepRows.size()),
              c.stepRows);
    // A share above 1 is announced as a range before the first step, here 1.5625 as 2. A share
    // below 1 goes straight to stepping.
    EXPECT_EQ(progress->calls.front(), c.range ? "range 2" : "step");
    // The same count of steps as the decimal accumulator gives, then maximum and close.
    int64_t acc = 0, steps = 0;
    const int64_t p = RenderMachineSW::toDecimalUnits(
        static_cast<float>(c.resolution) / static_cast<float>(c.resolution * c.resolution) * 100.0f);
    for (int r = 0; r < c.resolution; ++r) {
      acc += p;
      // The comparison is strict, so a sum of exactly 1 waits for the next row. The remainder is
      // carried on, and a sum such as 2.125 counts as one step and leaves 0.125.
      if (acc > 1'000'000'000'000) {
        ++steps;
        acc %= 1'000'000'000'000;
      }
    }
    EXPECT_EQ(progress->steps, steps);
    ASSERT_GE(progress->calls.size(), 2u);
    EXPECT_EQ(progress->calls[progress->calls.size() - 2], "maximum");
    EXPECT_EQ(progress->calls.back(), "close");
    EXPECT_EQ(canvas->draws, 1);
    // The canvas receives the machine's own buffer by shared pointer, not a copy of it.
    EXPECT_EQ(canvas->last, machine.getFrameBuffer());
  }
}

TEST(RenderMachineSW, CancellingLeavesNoBufferAndDrawsNothing) {
  const Dimensions dims{8, 8, 6};
  auto data = makeVolume(dims, uniform(100), {constRenderer(0.5f, {1, 1, 1})});
  for (int threads : {1, 4}) {
    // Mode 0 is normal casting, 1 is two-level and 2 is two-level with importance.
    for (int mode = 0; mode < 3; ++mode) {
      SCOPED_TRACE(testing::Message() << "threads " << threads << " mode " << mode);
      // The data set is shared by all iterations, so what this call sets up remains for the later
      // runs with four threads.
      if (mode == 2) data->createGeneralPramoObjects();
      // The window is expected to cancel at its third step. With 64 rows each row gives a step, so
      // the casting ends early in the image, and even four threads must not report a fourth step.
      auto progress = std::make_shared<FakeProgress>(3);
      auto canvas = std::make_shared<RecordingCanvas>();
      bool handlerStarted = false;
      RenderMachineSW machine(data, planeAlongZ(0, 0, 8, 8, -8, 64, dims), Color(), canvas);
      machine.setThreadCount(threads);
      machine.TwoLevelRendering(mode >= 1);
      machine.ImportanceDrivenRendering(mode == 2);
      machine.setProgressWin(progress);
      machine.setGUIHandler([&] { handlerStarted = true; });
      machine.start_Raycasting();
      // A cancelled casting drops its buffer instead of leaving a partly filled image, yet the GUI
      // handler still runs.
      EXPECT_FALSE(machine.getFrameBuffer());
      EXPECT_EQ(canvas->draws, 0);
      EXPECT_TRUE(handlerStarted);
      EXPECT_EQ(progress->steps, 3);
      for (const auto& call : progress->calls) {
        EXPECT_NE(call, "maximum");
        EXPECT_NE(call, "close");
        EXPECT_EQ(call.rfind("reset", 0), std::string::npos);  // cancelled in the first pass
      }
    }
  }
}

/// A cancel request without a progress window stops the casting before the next row: no buffer, no
/// more rows asked for, in every mode; a request that never comes changes nothing.
TEST(RenderMachineSW, ACancelCheckStopsBeforeTheNextRow) {
  const Dimensions dims{8, 8, 6};
  auto data = makeVolume(dims, uniform(100), {constRenderer(0.5f, {1, 1, 1})});
  data->createGeneralPramoObjects();
  for (int mode = 0; mode < 3; ++mode) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    const auto cast = [&](int n_CancelAfter, std::atomic<int>& n_Asked) {
      RenderMachineSW machine(data, planeAlongZ(0, 0, 8, 8, -8, 16, dims), Color(), nullptr);
      // The exact counts below need a single thread, since several threads could each ask before
      // one of them learns of the cancelling.
      machine.setThreadCount(1);
      machine.TwoLevelRendering(mode >= 1);
      machine.ImportanceDrivenRendering(mode == 2);
      // The counter is raised before it is compared: with 5 the check answers no five times and
      // yes at the sixth question.
      machine.setCancelCheck([&] { return ++n_Asked > n_CancelAfter; });
      machine.start_Raycasting();
      return machine.getFrameBuffer();
    };
    std::atomic<int> asked{0};
    EXPECT_FALSE(cast(5, asked));
    EXPECT_EQ(asked, 6) << "asked once per row, and not after it said yes";
    std::atomic<int> never{0};
    EXPECT_TRUE(cast(1000, never));
    // Importance rendering goes over the 16 rows twice, which makes 32 questions. The other modes
    // go over them once.
    EXPECT_EQ(never, mode == 2 ? 32 : 16) << "the footprint pass asks too";
  }
}

TEST(RenderMachineSW, WithoutProgressWindowNothingIsHandedOver) {
  const Dimensions dims{8, 8, 6};
  auto data = makeVolume(dims, uniform(100), {constRenderer(0.5f, {1, 1, 1})});
  auto canvas = std::make_shared<RecordingCanvas>();
  int handlerRuns = 0;
  RenderMachineSW machine(data, planeAlongZ(0, 0, 8, 8, -8, 4, dims), Color(), canvas);
  machine.setGUIHandler([&] { ++handlerRuns; });
  machine.start_Raycasting();
  EXPECT_TRUE(machine.getFrameBuffer());
  // The canvas gets the image only when a progress window is set, whereas the GUI handler runs in
  // either case.
  EXPECT_EQ(canvas->draws, 0);
  EXPECT_EQ(handlerRuns, 1);

  // Importance without two-level casts nothing: the buffer keeps its content.
  std::fill(machine.getFrameBuffer()->begin(), machine.getFrameBuffer()->end(), uint8_t{77});
  // Two-level rendering was not switched on here, so this combination selects no casting at all.
  // The 48 marker bytes would reveal even a clearing of the buffer.
  machine.ImportanceDrivenRendering(true);
  machine.start_Raycasting();
  EXPECT_EQ(*machine.getFrameBuffer(), std::vector<uint8_t>(48, 77));
}

TEST(RenderMachineSW, CanvasErrorsAreIgnored) {
  struct FailingCanvas final : Interfaces::IOpenGLCanvas {
    void drawImage(std::shared_ptr<Interfaces::FrameBuffer>) override { throw Error("no context"); }
  };
  const Dimensions dims{8, 8, 6};
  auto data = makeVolume(dims, uniform(100), {constRenderer(0.5f, {1, 1, 1})});
  RenderMachineSW machine(data, planeAlongZ(0, 0, 8, 8, -8, 4, dims), Color(),
                          std::make_shared<FailingCanvas>());
  // Without a progress window the image would not be handed to the canvas, and its exception would
  // never be thrown.
  machine.setProgressWin(std::make_shared<FakeProgress>());
  bool handlerStarted = false;
  machine.setGUIHandler([&] { handlerStarted = true; });
  EXPECT_NO_THROW(machine.start_Raycasting());
  EXPECT_TRUE(handlerStarted);
}

TEST(RenderMachineSW, MissingPipelineOrDataIsAnError) {
  const Dimensions dims{8, 8, 6};
  // Object 0 exists but has no pipeline. Some rays do hit the box, so the casting comes to need
  // the missing renderer.
  auto data = makeVolume(dims, uniform(100), {nullptr});
  RenderMachineSW machine(data, planeAlongZ(0, 0, 8, 8, -8, 4, dims), Color(), nullptr);
  EXPECT_THROW(machine.do_NormalRayCasting(), Error);
  // A default-constructed machine has neither a data set nor a plane.
  EXPECT_THROW(RenderMachineSW().start_Raycasting(), Error);
}

// ---- two-level casting ----

std::shared_ptr<Interfaces::IRenderer> mipRenderer(int8_t n_Code,
                                                   std::shared_ptr<Interfaces::ICompositingModel> m) {
  // Opacity and grey value both come to density / 4096, so 1000 gives about 0.244. The two-level
  // test recomputes its expected pixel from this relation.
  return makeRenderer(n_Code, std::make_shared<LinearClassificationModelSW>(4096),
                      std::make_shared<MipShadingModelSW>(4096, Color(255, 255, 255)), std::move(m));
}

TEST(RenderMachineSW, TwoLevelLocalMipStopsOnlyItsOwnObject) {
  // One ray along +z through x = y = 1.5, nearest-neighbour reads voxel (1, 1, z), z = 1 … 11.
  const Dimensions dims{4, 4, 14};
  struct Layer {
    uint16_t density, id;
  };
  // The index is z. Object 2 fills z = 3 … 7 between two runs of object 1, so its local-maximum
  // stop happens with other material still behind it.
  const Layer column[14] = {{0, 0},   {1000, 1}, {1000, 1}, {200, 2},  {300, 2},  {250, 2}, {400, 2},
                            {500, 2}, {1000, 1}, {1000, 1}, {1000, 1}, {1000, 1}, {0, 0},   {0, 0}};
  auto voxel = [&](int, int, int z) {
    return std::pair<uint16_t, uint16_t>{column[z].density, column[z].id};
  };
  // Object 2 rises from 200 to 300 and falls to 250, which ends its part, so 400 and 500 are left
  // out. The four samples of object 1 behind it must still count, because the stop belongs to one
  // object and not to the ray.
  auto data = makeVolume(dims, voxel,
                         {mipRenderer(6, std::make_shared<DvrCompositingModelSW>()),
                          mipRenderer(6, std::make_shared<DvrCompositingModelSW>()),
                          mipRenderer(1, std::make_shared<LMipCompositingModelSW>(100.0f, 1))});
  RenderMachineSW machine(data, planeAlongZ(1, 1, 2, 2, -14, 1, dims), Color(), nullptr);
  machine.DensityInterpolationMode(0);
  machine.TwoLevelRendering(true);
  machine.start_Raycasting();

  // Expected: object 2's samples up to its first fall (200, 300, 250) and every object-1 sample.
  auto pixelOf = [](std::initializer_list<uint16_t> densities) {
    // The model accumulates over its samples, so each call needs a fresh one.
    DvrCompositingModelSW dvr;
    for (uint16_t d : densities) {
      const float a = static_cast<float>(d) / 4096.0f;
      dvr.doCompositing(RenderPrimitives_RaySample(Color3{a, a, a}, a, 0));
    }
    dvr.doCompositingBackground({0, 0, 0});
    const float v = dvr.Intensity()[0] * 255.0f;
    // In the default rounding mode nearbyint takes halves to the even number, as the machine does
    // for its pixel bytes.
    return static_cast<uint8_t>(std::nearbyint(v));
  };
  const uint8_t expected = pixelOf({1000, 1000, 200, 300, 250, 1000, 1000, 1000, 1000});
  // Makes sure that the byte can tell the two outcomes apart. If 400 and 500 did not change it,
  // the final comparison would prove nothing.
  ASSERT_NE(expected, pixelOf({1000, 1000, 200, 300, 250, 400, 500, 1000, 1000, 1000, 1000}));
  EXPECT_EQ(*machine.getFrameBuffer(), std::vector<uint8_t>(3, expected));
}

TEST(RenderMachineSW, TwoLevelSamplesOfZeroOpacityGiveTheBackground) {
  const Dimensions dims{6, 6, 6};
  const Color back(40, 50, 60);
  auto data = makeVolume(dims, uniform(0, 0), {mipRenderer(6, std::make_shared<DvrCompositingModelSW>())});
  // The rays lie at 1, 3 and 5 and the box ends at 4, so four rays cross transparent voxels and
  // five miss. Both kinds must give the same background.
  RenderMachineSW machine(data, planeAlongZ(0, 0, 6, 6, -6, 3, dims), back, nullptr);
  machine.TwoLevelRendering(true);
  machine.start_Raycasting();
  EXPECT_EQ(*machine.getFrameBuffer(), repeatColor(back, 9));
}

/// What prepareSkipping builds is what the casting with those settings then finds kept with the
/// grid: the same summary and the same short-gradient cells, and the same picture.
TEST(RenderMachineSW, PreparedSkippingIsWhatTheCastingUses) {
  auto data = ellipsoidHead(24, true);
  assignPipelines(*data, {0});
  const auto& voxels = data->VoxelDataset();
  // The values 0.01, 1 and 0 return below as the machine's gradient threshold, interpolation mode
  // and estimation mode. They have to agree, or the casting would look for other cells than those
  // prepared here.
  RenderMachineSW::prepareSkipping(*data, 0.01, 1, 0, 1);
  const auto map = VolumeRenderer::SWVolumeRenderer::RenderCalculations::EmptySpaceMap::of(voxels, 1);
  const VolumeRenderer::SWVolumeRenderer::RenderCalculations::GradientInterpolationWithoutPreCalcSW stored;
  // The cells are looked up by a threshold in the units of the stored gradients, so 0.01 is
  // multiplied by the scale factor. The lookup after the casting must use the same product.
  const auto cells = VolumeRenderer::SWVolumeRenderer::RenderCalculations::ShortGradientCells::of(
      voxels, 0.01 * stored.scaleFactorDifferences(), 1);
  ASSERT_TRUE(map && cells);
  auto plane = turnedView({24, 24, 24}, 12, 0.3, 0.2);
  lightScene(*data, *plane);
  RenderMachineSW machine(data, plane, Color(), nullptr);
  machine.GradientThreshold(0.01);
  machine.GradientInterpolationMode(1);
  machine.GradientEstimationMode(0);
  machine.start_Raycasting();
  EXPECT_EQ(VolumeRenderer::SWVolumeRenderer::RenderCalculations::EmptySpaceMap::of(voxels, 1), map);
  EXPECT_EQ(VolumeRenderer::SWVolumeRenderer::RenderCalculations::ShortGradientCells::of(
                voxels, 0.01 * stored.scaleFactorDifferences(), 1),
            cells);
  // This copies the bytes, because the second casting may write into the same buffer.
  const auto prepared = *machine.getFrameBuffer();
  // Throws away what is kept with the grid, so the next casting starts without the prepared
  // structures. Equal bytes then show that preparing does not alter the picture.
  voxels.derived().clear();
  machine.start_Raycasting();
  EXPECT_EQ(*machine.getFrameBuffer(), prepared);
}

}  // namespace
}  // namespace Pramo::Testing
