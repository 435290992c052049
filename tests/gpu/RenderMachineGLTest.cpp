/*
 * Tests the hardware renderer mostly by rendering one scene several ways and comparing the frames.
 * The software caster serves as the reference for the picture, within tolerances, while the
 * renderer's own plain loops or a fresh machine serve where the bytes must be equal. Scenes and
 * comparisons come from the shared helpers, and a test sets modes on the scene before any machine
 * is configured from it. Uploads, progress, cancellation and the report of a missing OpenGL
 * version are checked on the machine's own state.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

#include "HardwareScenes.h"
#include "gpu/OffscreenContextGL.h"
#include "gpu/RenderMachineGL.h"
#include "math/Error.h"
#include "scene/RenderSetup.h"
#include "support/FakeProgress.h"
#include "support/Scenes.h"

namespace Pramo::Testing {
namespace {

using VolumeRenderer::GLVolumeRenderer::OffscreenContextGL;
using VolumeRenderer::GLVolumeRenderer::RenderMachineGL;
using VolumeRenderer::SWVolumeRenderer::RenderSetup;

// One tolerance for each mode, so that loosening one leaves the others as strict as they were.
constexpr Tolerance NORMAL = NORMALTOLERANCE;
constexpr Tolerance TWOLEVEL = TWOLEVELTOLERANCE;
constexpr Tolerance IMPORTANCE = IMPORTANCETOLERANCE;

// The table below fills these fields by position, so a new field belongs at the end with a
// default. In that table importance always comes together with twoLevel.
struct Case {
  const char* name;
  std::vector<int8_t> codes;
  bool twoLevel;
  bool importance;
  Tolerance tolerance;
  // Runs after the scene is built and its modes are set, so it can override either; an empty
  // function is skipped.
  std::function<void(HardwareScene&)> adjust = {};
  bool storedGradients = true;
};

std::vector<Case> cases() {
  auto nearestForAll = [](HardwareScene& s) {
    s.settings.DensityInterpolationMode = 0;
    s.settings.GradientInterpolationMode = 0;
    s.settings.VoxelIDInterpolationMode = 0;
  };
  auto trilinearIDs = [](HardwareScene& s) { s.settings.VoxelIDInterpolationMode = 1; };
  auto earlyEnd = [](HardwareScene& s) { s.settings.OpacityThreshold = 0.6; };
  // The coloured background makes a ray that misses the volume distinguishable from a black
  // sample; two zoom steps change how much of the frame the head fills.
  auto backgroundAndMisses = [](HardwareScene& s) {
    s.background = Tools::Color(20, 60, 200);
    RenderSetup::zoomStep(*s.plane, false);
    RenderSetup::zoomStep(*s.plane, false);
  };
  auto importanceModel = [](double n_Slope, double n_Scale) {
    // The inner function captures by value because it is called long after this helper has
    // returned; the other helpers that return functions do the same.
    return [=](HardwareScene& s) {
      s.data->setIPramoCompositingModel(RenderSetup::createImportanceModel(n_Slope, n_Scale));
    };
  };
  // Voxels of uneven sides: the camera in the volume's proportions.
  auto spaced = [](const std::array<double, 3>& n_Spacing, std::function<void(HardwareScene&)> n_Then = {}) {
    return [=](HardwareScene& s) {
      // The order matters: the spacing goes in first because renderDimensions is read for the new
      // plane, and the light follows because it is set for that plane. The 64 must stay the
      // resolution that the comparison test uses for its scenes and pictures.
      s.data->VoxelSpacing(n_Spacing);
      s.plane = turnedView(s.data->renderDimensions(), 64, 0.5, 0.3);
      lightScene(*s.data, *s.plane);
      // Last, so that a combined adjustment finds the finished view.
      if (n_Then) n_Then(s);
    };
  };
  // A box and planes across the head, oblique to the rays; the lesion (3) or the brain (2) whole.
  auto clipped = [](uint16_t n_KeepWhole, bool n_Box) {
    return [=](HardwareScene& s) {
      auto& clip = s.settings.Clipping;
      if (n_Box)
        clip.CropBox = VolumeRenderer::SWVolumeRenderer::ClipRegion::Box{{3.0, 5.5, 2.0}, {36.0, 31.0, 37.0}};
      clip.Planes = {{{1.0, 0.2, -0.3}, 14.0, true}, {{0.0, -1.0, 0.0}, -50.0, false}};
      clip.KeepWhole = n_KeepWhole;
    };
  };
  // The names become test names, so they have to be unique and hold only letters, digits and
  // underscores. Cases with estimated gradients but no adjustment write {} to reach the last
  // field.
  return {
      {"normal_thick_slices", {0}, false, false, NORMAL, spaced({1.0, 1.0, 3.0})},
      {"normal_uneven_estimated", {4}, false, false, NORMAL, spaced({1.5, 1.0, 2.0}), false},
      {"twolevel_thick_slices", {0, 2, 4, 6}, true, false, TWOLEVEL, spaced({1.0, 1.0, 3.0})},
      {"importance_thick_slices",
       {0},
       true,
       true,
       IMPORTANCE,
       spaced({3.0, 1.0, 1.0}, importanceModel(2.0, 1.0))},
      {"importance_thick_slices_clipped",
       {2, 0, 4, 1},
       true,
       true,
       IMPORTANCE,
       spaced({1.0, 1.0, 3.0}, clipped(1u << 3, true))},
      {"normal_clipped", {0}, false, false, NORMAL, clipped(0, true)},
      {"normal_clipped_lesion_whole", {0}, false, false, NORMAL, clipped(1u << 3, false)},
      {"normal_clipped_early_end",
       {0},
       false,
       false,
       NORMAL,
       [=](HardwareScene& s) {
         // Reuses the clipping and adds the early end, so a ray can stop at the opacity threshold
         // inside a clipped range.
         clipped(0, true)(s);
         s.settings.OpacityThreshold = 0.6;
       }},
      {"twolevel_clipped_brain_whole", {0, 2, 4, 6}, true, false, TWOLEVEL, clipped(1u << 2, true)},
      {"importance_clipped_through_countersink", {0}, true, true, IMPORTANCE, clipped(0, false)},
      {"importance_clipped_lesion_whole", {2, 0, 4, 1}, true, true, IMPORTANCE, clipped(1u << 3, true)},
      {"normal_TF_PHONG_DVR", {0}, false, false, NORMAL},
      {"normal_LIN_MIP_LMIP", {1}, false, false, NORMAL},
      {"normal_TF_CONTOUR_DVR", {2}, false, false, NORMAL},
      {"normal_LIN_CONTOUR_LMIP", {3}, false, false, NORMAL},
      {"normal_TF_TONE_DVR", {4}, false, false, NORMAL},
      {"normal_LIN_TONE_LMIP", {5}, false, false, NORMAL},
      {"normal_TF_MIP_LMIP", {6}, false, false, NORMAL},
      {"normal_nearest_for_all", {0}, false, false, NORMAL, nearestForAll},
      {"normal_early_end", {0}, false, false, NORMAL, earlyEnd},
      {"normal_background_and_misses", {0}, false, false, NORMAL, backgroundAndMisses},
      {"normal_estimated_gradients", {0}, false, false, NORMAL, {}, false},
      {"twolevel_dvr_codes", {0, 2, 4, 6}, true, false, TWOLEVEL},
      {"twolevel_lmip_codes", {1, 3, 5, 0}, true, false, TWOLEVEL},
      {"twolevel_trilinear_ids", {0, 2, 4, 6}, true, false, TWOLEVEL, trilinearIDs},
      {"twolevel_early_end", {0, 2, 0, 4}, true, false, TWOLEVEL, earlyEnd},
      {"twolevel_estimated_gradients", {0, 4, 2, 0}, true, false, TWOLEVEL, {}, false},
      {"importance_phong", {0}, true, true, IMPORTANCE, importanceModel(2.0, 1.0)},
      {"importance_mixed_codes", {2, 0, 4, 1}, true, true, IMPORTANCE, importanceModel(1.0, 0.5)},
      {"importance_regression_gradients",
       {0, 4, 0, 0},
       true,
       true,
       IMPORTANCE,
       [](HardwareScene& s) {
         // Replaces the mode 0 that hardwareScene sets, the only case here to do so.
         s.settings.GradientEstimationMode = 1;
         s.data->setIPramoCompositingModel(RenderSetup::createImportanceModel(3.0, 1.0));
       }},
  };
}

class HardwareVsSoftware : public ::testing::TestWithParam<Case> {};

// Every code and mode against the software caster, within the mode's tolerance; a failure leaves
// both pictures and their difference in the output folder.
TEST_P(HardwareVsSoftware, WithinTolerance) {
  const Case& c = GetParam();
  auto scene = hardwareScene(40, 64, c.codes, c.storedGradients);
  scene.settings.TwoLevelRendering = c.twoLevel;
  scene.settings.ImportanceDrivenRendering = c.importance;
  // After the two modes and before both renderings, so the software and the hardware frame get the
  // same adjusted scene.
  if (c.adjust) c.adjust(scene);
  const auto software = softwareFrame(scene);
  const auto hardware = hardwareFrame(scene);
  const FrameDifference d = compareFrames(software, hardware);
  const bool within = c.tolerance.admits(d);
  // Printed for passing cases too, which shows how much of the tolerance is used up.
  std::cout << c.name << ": " << d << "\n";
  std::string folder;
  // Pictures are written only on failure; otherwise the folder stays empty and is not shown.
  if (!within) folder = writeComparison(c.name, software, hardware, 64);
  EXPECT_TRUE(within) << c.name << ": " << d << "; pictures in " << folder;
}

INSTANTIATE_TEST_SUITE_P(EveryCodeAndMode, HardwareVsSoftware, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& n_Info) {
                           return std::string(n_Info.param.name);
                         });

/// The share of pixels in which two frames differ.
double differingShare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t differing = 0;
  for (size_t k = 0; k < a.size(); k += 3)
    if (a[k] != b[k] || a[k + 1] != b[k + 1] || a[k + 2] != b[k + 2]) ++differing;
  return double(differing) / double(a.size() / 3);
}

// A mode that fell back to another would match that other mode's frame: the hardware frames of
// two modes (or codes) must differ wherever the software frames differ clearly, and importance-
// driven casting must show the countersink where the software one cuts.
TEST(HardwareModes, NoSilentFallback) {
  // Returns the software frame first and the hardware frame second. The importance model is set in
  // every mode, so the mode flags and codes are the only things that differ between two calls.
  auto frames = [](const std::vector<int8_t>& n_Codes, bool n_TwoLevel, bool n_Importance) {
    auto scene = hardwareScene(40, 64, n_Codes);
    scene.settings.TwoLevelRendering = n_TwoLevel;
    scene.settings.ImportanceDrivenRendering = n_Importance;
    scene.data->setIPramoCompositingModel(RenderSetup::createImportanceModel(2.0, 1.0));
    return std::make_pair(softwareFrame(scene), hardwareFrame(scene));
  };
  // The countersink: pixels where the software's importance frame differs from its two-level one.
  const auto twoLevel = frames({0}, true, false);
  const auto importance = frames({0}, true, true);
  size_t cut = 0, shown = 0;
  for (size_t k = 0; k < twoLevel.first.size(); k += 3) {
    int software = 0, hardware = 0;
    for (size_t c = 0; c < 3; ++c) {
      // Each renderer is compared with itself across the two modes, so a small constant offset
      // between hardware and software does not count as a cut.
      software = std::max(software, std::abs(int(twoLevel.first[k + c]) - int(importance.first[k + c])));
      hardware = std::max(hardware, std::abs(int(twoLevel.second[k + c]) - int(importance.second[k + c])));
    }
    // Only pixels in which the software changes by more than 16 are asked about; a hardware change
    // elsewhere is not judged here.
    if (software <= 16) continue;
    ++cut;
    if (hardware > 16) ++shown;
  }
  // Without enough cut pixels the share below would say little, and with none it would hold for 0
  // of 0. 100 pixels are about 2.4 % of the frame.
  ASSERT_GT(cut, 100u) << "the scene must cut a countersink";
  // Of 500 cut pixels at least 490 must also change in the hardware frame.
  EXPECT_GE(double(shown), 0.98 * double(cut))
      << shown << " of " << cut << " cut pixels differ from two-level";

  // Every code against every other in normal casting, and two-level against normal.
  std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> byCode;
  // Indices 0 to 6 are the codes themselves, and index 7 is the two-level frame added next; the
  // failure message reports these indices.
  for (int8_t code = 0; code <= 6; ++code) byCode.push_back(frames({code}, false, false));
  byCode.push_back(frames({0, 2, 4, 6}, true, false));
  int pairs = 0;
  for (size_t a = 0; a < byCode.size(); ++a) {
    for (size_t b = a + 1; b < byCode.size(); ++b) {
      const double software = differingShare(byCode[a].first, byCode[b].first);
      const double hardware = differingShare(byCode[a].second, byCode[b].second);
      // Some codes look alike on this scene (the general function's ramp is the linear one).
      if (software < 0.05) continue;
      ++pairs;
      // The hardware must separate the pair nearly as widely as the software does: where 40 % of
      // the software pixels differ, more than 36 % of the hardware pixels must.
      EXPECT_GT(hardware, 0.9 * software) << "hardware frames " << a << " and " << b << " differ in "
                                          << 100 * hardware << " % of pixels, software in " << 100 * software;
    }
  }
  // Eight frames make 28 pairs, so at most four may be skipped as alike. This keeps the loop from
  // passing because it compared almost nothing.
  EXPECT_GE(pairs, 24) << "pairs of codes whose software frames differ";
}

// The shortcuts (empty bricks, settled pixels, bands) give the bytes of the plain loops.
TEST(HardwareShortcuts, GiveThePlainBytes) {
  struct Mode {
    std::vector<int8_t> codes;
    bool twoLevel, importance;
  };
  for (const Mode& mode : {Mode{{0}, false, false}, Mode{{6}, false, false}, Mode{{0, 2, 4, 1}, true, false},
                           Mode{{0, 0, 4, 0}, true, true}}) {
    auto scene = hardwareScene(40, 64, mode.codes);
    scene.settings.TwoLevelRendering = mode.twoLevel;
    scene.settings.ImportanceDrivenRendering = mode.importance;
    // Outlives the inner loop, because the first pass fills it and the second compares with it;
    // the plain pass therefore has to come first.
    std::vector<uint8_t> plain;
    for (const bool shortcuts : {false, true}) {
      // A new machine for each pass, so the second cannot reuse anything that the first one left
      // behind.
      RenderMachineGL machine(scene.data, scene.plane, scene.background, nullptr);
      configure(machine, scene.settings);
      RenderMachineGL::OptionsGL options;
      options.emptyBricks = options.settledPixels = shortcuts;
      // The plain pass takes all 64 rows in one band. Bands of 7 do not divide 64, which leaves a
      // last band of a single row and so covers the uneven end as well.
      options.bandRows = shortcuts ? 7 : 64;
      machine.setOptions(options);
      machine.start_Raycasting();
      ASSERT_TRUE(machine.getFrameBuffer());
      if (!shortcuts) {
        plain = *machine.getFrameBuffer();
      } else {
        EXPECT_EQ(plain, *machine.getFrameBuffer()) << "codes " << int(mode.codes[0]) << ", two-level "
                                                    << mode.twoLevel << ", importance " << mode.importance;
      }
    }
  }
}

// One machine kept for several frames: the grid goes up once, the tables only when a pipeline
// changes, and a frame after a change matches a fresh machine's.
TEST(HardwareUploads, OncePerDataSetAndPipelineChange) {
  auto scene = hardwareScene(40, 48, {0});
  RenderMachineGL machine(scene.data, scene.plane, scene.background, nullptr);
  configure(machine, scene.settings);
  machine.start_Raycasting();
  EXPECT_GT(machine.uploadMilliseconds(), 0.0);
  machine.start_Raycasting();
  // Exactly zero, not merely small: the second casting changed nothing and must not upload at all.
  EXPECT_EQ(machine.uploadMilliseconds(), 0.0);
  assignPipelines(*scene.data, {4});
  // Lit again after the pipelines, in the order hardwareScene uses, so the kept machine and the
  // fresh one below render the same state.
  lightScene(*scene.data, *scene.plane);
  machine.start_Raycasting();
  EXPECT_GT(machine.uploadMilliseconds(), 0.0);
  // Catches tables that were uploaded only in part or kept from before the change: any such
  // remainder would show against the fresh machine's bytes.
  EXPECT_EQ(*machine.getFrameBuffer(), hardwareFrame(scene));
}

// Progress like the software machine's, and a cancelled casting leaves no frame and draws nothing.
TEST(HardwareProgress, StepsAndCancellation) {
  auto scene = hardwareScene(40, 64, {0});
  RenderMachineGL machine(scene.data, scene.plane, scene.background, nullptr);
  configure(machine, scene.settings);
  auto progress = std::make_shared<FakeProgress>();
  machine.setProgressWin(progress);
  machine.start_Raycasting();
  EXPECT_TRUE(machine.getFrameBuffer());
  EXPECT_EQ(progress->calls.back(), "close");
  EXPECT_GT(progress->steps, 0);

  int asked = 0;
  // The window is taken away so that the cancel check alone can stop the second casting.
  machine.setProgressWin(nullptr);
  RenderMachineGL::OptionsGL options;
  // Small bands split the 64 rows into eight, which leaves work to be stopped between them.
  options.bandRows = 8;
  machine.setOptions(options);
  // The first question is answered with no and the second with yes, so the casting has begun when
  // it is cancelled.
  machine.setCancelCheck([&] { return ++asked > 1; });
  machine.start_Raycasting();
  // The same machine held a finished frame from the casting above, so this also proves that a
  // cancelled casting does not leave the old one in place.
  EXPECT_FALSE(machine.getFrameBuffer());
}

// Unavailability is reported with a reason, never a crash: a version beyond the driver's here,
// and a driver that offers only OpenGL 3.0 in a process of its own.
TEST(HardwareAvailability, ReportedWithAReason) {
  const auto here = RenderMachineGL::availability();
  // This branch runs in the child process that the end of this test starts; the variable tells the
  // two apart.
  if (std::getenv("PRAMO_EXPECT_NO_GL") != nullptr) {
    EXPECT_FALSE(here.Available);
    EXPECT_NE(here.Reason.find("OpenGL 3.3 core is not available"), std::string::npos) << here.Reason;
    auto scene = hardwareScene(20, 16, {0});
    try {
      hardwareFrame(scene);
      ADD_FAILURE() << "a machine without a context rendered";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("The hardware renderer is not available"), std::string::npos);
    }
    // Ends the child here; going on would start another child from within it.
    return;
  }
  ASSERT_TRUE(here.Available) << here.Reason;
  EXPECT_NE(here.Description.find("OpenGL"), std::string::npos);
  std::string reason;
  // No driver offers version 9.9, so this takes the refusal path even where the renderer works,
  // and the reason must name the version asked for.
  EXPECT_EQ(OffscreenContextGL::create(reason, 9, 9), nullptr);
  EXPECT_NE(reason.find("OpenGL 9.9 core is not available"), std::string::npos) << reason;

  const std::string self = std::string(PRAMO_BINARY_DIR) + "/tests/test_gpu";
  // The override is read when Mesa sets up its context, so it needs a process of its own. The
  // filter keeps the child to this one test, and its output is dropped because only the exit
  // status counts.
  const std::string command = "MESA_GL_VERSION_OVERRIDE=3.0 PRAMO_EXPECT_NO_GL=1 " + self +
                              " --gtest_filter=HardwareAvailability.ReportedWithAReason > /dev/null 2>&1";
  // A test program exits with 0 only if its tests passed, so a failed expectation in the child
  // fails here.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
}  // namespace Pramo::Testing

namespace Pramo::Testing {
namespace {

// The filtered reads take the texture units' weights (8 bits of fraction on many cards), so they
// come near the software picture, not to its bytes.
TEST(HardwareFilteredReads, NearTheSoftwarePicture) {
  for (const bool twoLevel : {false, true}) {
    auto scene = hardwareScene(40, 64, {0, 4, 0, 2});
    scene.settings.TwoLevelRendering = twoLevel;
    const auto software = softwareFrame(scene);
    RenderMachineGL machine(scene.data, scene.plane, scene.background, nullptr);
    configure(machine, scene.settings);
    RenderMachineGL::OptionsGL options;
    // The other options keep their defaults, so this is the only one changed from a normal
    // rendering.
    options.filteredReads = true;
    machine.setOptions(options);
    machine.start_Raycasting();
    const FrameDifference d = compareFrames(software, *machine.getFrameBuffer());
    std::cout << "filtered, two-level " << twoLevel << ": " << d << "\n";
    // Fixed limits instead of the mode tolerances: 30 dB allows a mean square error of about 65,
    // roughly 8 steps per channel.
    EXPECT_GE(d.psnr, 30.0) << d;
    // Of the 4096 pixels at most 204 may have a channel more than 8 apart.
    EXPECT_LE(d.farShare, 0.05) << d;
  }
}

}  // namespace
}  // namespace Pramo::Testing
