// Every combination of the casting's shortcuts against the plain caster (every shortcut off): the
// same frame buffer and the same final view direction, in every casting mode and render-mode code.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/CastingOptions.h"
#include "engine/EstimatedGradientBricks.h"
#include "engine/ImagePlane.h"
#include "engine/RendererSW.h"
#include "exactness/CaseNames.h"
#include "render/RenderMachineSW.h"
#include "scene/RenderSetup.h"
#include "support/FrameBufferDifference.h"
#include "support/Scenes.h"

namespace Pramo::Testing {
namespace {

using namespace VolumeRenderer::SWVolumeRenderer;
using RenderCalculations::EstimatedGradientBricks;
using Tools::Color;
using Tools::Vector3;
using Volume::DataStructures::VolumeData;
using VolumeRenderer::RenderPrimitives::ImagePlane;

// With 26 voxels an axis has 25 cells. Bricks start at multiples of 16, so there are two per axis
// and eight in all, the number that the scene with room for two bricks relies on. Scenes also give
// clip boxes, planes and angles for this size, so a change here means going through them again.
constexpr int N = 26;
// Rays per side, 81 per frame. The cost of a frame counts, because a scene is cast up to 2^COUNT
// times, once per combination of switches.
constexpr int16_t RESOLUTION = 9;

// Builds a new volume per call, so a test can set pipelines and spacing on it without touching
// another test's data. The importance model is attached whatever the mode is; whether it is used
// is decided by the flags that render sets on the machine.
std::shared_ptr<VolumeData> head(bool n_StoredGradients) {
  auto data = ellipsoidHead(N, n_StoredGradients);
  data->setIPramoCompositingModel(RenderSetup::createImportanceModel(1.5, 0.8));
  return data;
}

// Translated by render into two flags of the machine: Normal sets neither, TwoLevel sets the
// first, and Importance sets both, as it needs two-level rendering as well.
enum class Mode { Normal, TwoLevel, Importance };

// One parameter of the test. It is an aggregate filled partly by position and partly by designated
// initialisers, and both depend on the order of the fields: a new field belongs at the end with a
// default value, or the positional lists below shift or stop compiling.
struct Scene {
  // Becomes the test's name through caseName, which turns characters other than letters and digits
  // into '_'. GoogleTest needs the names to be unique after that, so two descriptions that differ
  // in punctuation alone would clash.
  const char* what;
  Mode mode;
  // A single code serves for all objects: {0} under Importance is the scene called codes 0 0 0 0.
  // In normal casting the first code is the one that counts.
  std::vector<int8_t> codes;  // per object, repeated
  // When false, the volume is made without stored gradients and the caster has to estimate them,
  // which is where estimation and gradientMemory come into play.
  bool storedGradients;
  double angleY, angleX;  // camera turns (0: the standard view along +z, exact steps)
  double sampling;
  double threshold;
  /// Interpolation codes of densities and gradients (1 trilinear, 0 nearest neighbour).
  int8_t densityMode = 1, gradientMode = 1;
  /// Phong's specular exponent and depth-cue term k2 (the defaults: 10 and 0).
  double exponent = 10.0, depthK2 = 0.0;
  /// The gradient-estimation code (0 central differences, 1 regression).
  int8_t estimation = 0;
  /// Bytes that estimated gradients may take (empty: the memory limit).
  std::optional<size_t> gradientMemory = std::nullopt;
  /// The voxel spacing (anisotropic: every ray mapped into voxel positions, gradients rescaled).
  std::array<double, 3> spacing{1.0, 1.0, 1.0};
  /// The crop box, clip planes and kept-whole objects (empty: nothing clipped).
  std::optional<ClipRegion> clip = std::nullopt;
  /// The object-ID interpolation code.
  int8_t idMode = 0;
  /// The clipping keeps every position: the bytes are also those of the unclipped plain caster.
  bool keepsEverything = false;
};

/// n_Scene with the voxel spacing n_Spacing.
Scene spaced(Scene n_Scene, const char* n_What, const std::array<double, 3>& n_Spacing) {
  // The scene arrives by value with an empty description, which is filled in here; without it the
  // spaced scenes would all have the same empty name. The text is kept as a pointer, so it has to
  // be a literal or otherwise outlive the scene.
  n_Scene.what = n_What;
  n_Scene.spacing = n_Spacing;
  return n_Scene;
}

// GoogleTest prints a parameter through this operator when a test fails; without it, it would fall
// back on dumping the object's bytes. It has to stay in the namespace of Scene to be found.
std::ostream& operator<<(std::ostream& os, const Scene& s) { return os << s.what; }

// KeepWhole is a bit mask over object numbers: 1u << 2 is 4 and keeps object 2, the brain; 1u << 3
// is 8 and keeps object 3, the lesion. The default 0 keeps none whole. Either a missing box or an
// empty list of planes leaves that part of the clipping out.
ClipRegion region(std::optional<ClipRegion::Box> n_Box, std::vector<ClipRegion::Plane> n_Planes,
                  uint16_t n_KeepWhole = 0) {
  ClipRegion r;
  r.CropBox = n_Box;
  r.Planes = std::move(n_Planes);
  r.KeepWhole = n_KeepWhole;
  return r;
}
/// The volume's bounds, voxels 0 … N − 1.
ClipRegion wholeBox() { return region(ClipRegion::Box{{0.0, 0.0, 0.0}, {N - 1.0, N - 1.0, N - 1.0}}, {}); }

// What one casting leaves behind, held by value so that it can be compared after the machine and
// the image plane are gone.
struct Frame {
  std::vector<uint8_t> bytes;
  Vector3 directionAfter;
};

// Renders one frame with a new image plane and a new machine, so nothing carries over from one
// combination of switches to the next except the volume. The volume is changed, though: its
// spacing is set and its lights are placed again on each call. The settings all have to be made
// before start_Raycasting.
Frame render(const std::shared_ptr<VolumeData>& n_Data, const Scene& n_Scene,
             const CastingOptions& n_Options) {
  // The spacing comes first because the view is built from renderDimensions(); set later, it would
  // leave the camera placed for the proportions of the call before.
  n_Data->VoxelSpacing(n_Scene.spacing);
  auto plane = turnedView(n_Data->renderDimensions(), RESOLUTION, n_Scene.angleY, n_Scene.angleX);
  // The light is set up from the plane, so this needs the turned view and has to follow it.
  lightScene(*n_Data, *plane);
  RenderMachineSW machine(n_Data, plane, Color(20, 30, 200), nullptr);
  // True for Importance as well, as that mode builds on two-level rendering.
  machine.TwoLevelRendering(n_Scene.mode != Mode::Normal);
  machine.ImportanceDrivenRendering(n_Scene.mode == Mode::Importance);
  machine.SampingDistance(n_Scene.sampling);
  machine.OpacityThreshold(n_Scene.threshold);
  machine.DensityInterpolationMode(n_Scene.densityMode);
  machine.GradientInterpolationMode(n_Scene.gradientMode);
  machine.GradientEstimationMode(n_Scene.estimation);
  machine.setGradientMemoryBytes(n_Scene.gradientMemory);
  machine.VoxelIDInterpolationMode(n_Scene.idMode);
  // Left alone without a region, so an unclipped scene runs with the machine's own default and not
  // with an empty region set explicitly.
  if (n_Scene.clip) machine.Clipping(*n_Scene.clip);
  // With two threads the comparison also covers what threads share during the casting, such as the
  // bricks of estimated gradients.
  machine.setThreadCount(2);
  machine.setCastingOptions(n_Options);
  machine.start_Raycasting();
  // Both are copied out before the machine and the plane are destroyed at the end of the function.
  // The view direction is read after the casting, since the shortcuts have to leave the same final
  // value as the plain caster.
  return {*machine.getFrameBuffer(), *plane->ViewDirection()};
}

// Counts the different colours in a buffer of three bytes per pixel, packing each pixel into one
// number: (20, 30, 200) becomes 20 * 65536 + 30 * 256 + 200 = 1318600. Writing the bound as k + 2
// < size, and not k < size - 2, keeps an empty buffer from wrapping around to a huge limit; it
// gives 0.
size_t distinctPixels(const std::vector<uint8_t>& n_Bytes) {
  std::set<uint32_t> seen;
  for (size_t k = 0; k + 2 < n_Bytes.size(); k += 3)
    seen.insert(uint32_t{n_Bytes[k]} << 16 | uint32_t{n_Bytes[k + 1]} << 8 | n_Bytes[k + 2]);
  return seen.size();
}

/// Whether one of the switches on in n_Options is one that casting n_Scene never reads: the packets
/// of normal and two-level casting (which take Phong, and with shadingPackets contour and tone DVR
/// pipelines: the general object's in normal casting, any object's in two-level casting), the
/// estimated gradients' bricks where the gradients are stored, the clipping's intervals where
/// nothing is clipped.
bool unread(const Scene& n_Scene, const CastingOptions& n_Options) {
  // Importance is neither of the two, which makes packing false below: any combination with
  // packets or shadingPackets counts as unread there.
  const bool normal = n_Scene.mode == Mode::Normal, twoLevel = n_Scene.mode == Mode::TwoLevel;
  // Normal casting uses the general object's pipeline alone, so the codes of further objects must
  // not make a switch look as if it were read.
  const std::vector<int8_t> codes = normal ? std::vector<int8_t>{n_Scene.codes.front()} : n_Scene.codes;
  const auto any = [&](auto n_Test) { return std::any_of(codes.begin(), codes.end(), n_Test); };
  const bool phong = any([](int8_t c) { return c == 0; });
  const bool shadedToo = any([](int8_t c) { return c == 2 || c == 4; });
  const bool packing = normal || twoLevel;
  // Phong is packed whenever the mode allows packets, contour and tone just together with
  // shadingPackets. A normal scene with code 2 therefore reads packets when both switches are on,
  // but not when packets is on by itself.
  const bool packed = packing && (phong || (shadedToo && n_Options.shadingPackets));
  // One unread switch is enough to drop the combination. For a normal scene with code 0, stored
  // gradients and no clipping, shadingPackets, gradientBricks and clipIntervals are all unread, so
  // combinations with any of the three on are left out, apart from the default that the caller
  // lets through. A new switch that some scenes do not read needs its own term here, or it doubles
  // the castings of those scenes for nothing.
  return (n_Options.packets && !packed) || (n_Options.shadingPackets && !(packing && shadedToo)) ||
         (n_Options.gradientBricks && n_Scene.storedGradients) || (n_Options.clipIntervals && !n_Scene.clip);
}

class EveryCombination : public testing::TestWithParam<Scene> {};

// Casts the scene once with the plain options as the reference and then with the combinations of
// switches, which must match it byte for byte. Equality is exact on purpose: a shortcut may skip
// work but may not change a rounding that reaches the frame buffer.
TEST_P(EveryCombination, GivesThePlainCastersBytes) {
  const Scene& scene = GetParam();
  // One volume serves all castings of the test, and its pipelines are assigned once, before the
  // reference frame. Assigning them again between frames would compare different scenes.
  auto data = head(scene.storedGradients);
  auto parameters = castingTestParameters();
  parameters.ContourGradient = 0.05;
  parameters.ToneGradient = 0.05;
  parameters.SpExponent = scene.exponent;
  parameters.DepthK2 = scene.depthK2;
  assignPipelines(*data, scene.codes, parameters);
  const Frame plain = render(data, scene, CastingOptions::plain());
  // Two empty pictures would agree under any switch, so a scene that shows nothing would pass
  // without testing anything. At least seven colours are required, and ASSERT ends the test here
  // otherwise.
  ASSERT_GT(distinctPixels(plain.bytes), 6u) << "the scene shows something";
  // The loop below compares clipped frames with clipped frames and would miss an error that they
  // share. For a region that cuts nothing, the unclipped picture gives an independent reference.
  if (scene.keepsEverything) {
    Scene unclipped = scene;
    unclipped.clip.reset();
    const Frame whole = render(data, unclipped, CastingOptions::plain());
    EXPECT_EQ(plain.bytes, whole.bytes) << firstDifference(plain.bytes, whole.bytes);
  }
  int differing = 0;
  // Counts through the combinations as a bit pattern, with bit s standing for switch s: 5 is
  // binary 101 and turns on switches 0 and 2. The value 0 turns all off and so casts the plain
  // options a second time, which also shows that a frame can be repeated.
  for (uint32_t bits = 0; bits < (1u << CastingOptions::COUNT); ++bits) {
    CastingOptions options;
    // Goes through pointers to members, so a switch added to SWITCHES and COUNT takes part without
    // a change here.
    for (int s = 0; s < CastingOptions::COUNT; ++s)
      options.*CastingOptions::SWITCHES[s] = ((bits >> s) & 1u) != 0;
    // A switch the scene's casting never reads is taken off only (and on with every other switch
    // on, the default): half of the combinations would repeat the other half, and double the time
    // under the thread sanitizer.
    if (unread(scene, options) && !(options == CastingOptions())) continue;
    const Frame f = render(data, scene, options);
    // The view direction is compared as well, because a shortcut could leave the picture right and
    // still end with another direction, which the bytes would not show.
    if (f.bytes != plain.bytes || !(f.directionAfter == plain.directionAfter)) {
      // Does not end the test, so the report lists several failing combinations, and the switches
      // they have in common point to the one at fault.
      ADD_FAILURE() << options << ": " << firstDifference(f.bytes, plain.bytes);
      // Stops at the fifth difference: one faulty switch can fail in half of the combinations, and
      // the rest would add time and output but no information.
      if (++differing == 5) return;
    }
  }
}

// The codes: 0 Phong DVR, 1 linear MIP/LMIP, 2 contour DVR, 3 linear contour LMIP, 4 tone DVR,
// 5 linear tone LMIP, 6 MIP LMIP.
INSTANTIATE_TEST_SUITE_P(
    Casting, EveryCombination,
    testing::Values(
        Scene{"normal code 0", Mode::Normal, {0}, true, 0.0, 0.0, 0.5, 1.0},
        Scene{"normal code 0 turned, estimated gradients", Mode::Normal, {0}, false, 0.43, 0.37, 1.0, 1.0},
        Scene{"normal code 0 turned, estimated by regression, threshold 0.95",
              Mode::Normal,
              {0},
              false,
              -0.5,
              0.3,
              0.6,
              0.95,
              1,
              1,
              10.0,
              0.0,
              1},
        // Room for two of the eight bricks: the others' samples estimate their gradients one by one.
        Scene{"normal code 0, estimated, room for two bricks",
              Mode::Normal,
              {0},
              false,
              0.2,
              -0.6,
              0.5,
              1.0,
              1,
              1,
              10.0,
              0.0,
              0,
              2 * EstimatedGradientBricks::BYTES},
        Scene{"normal code 2 turned, estimated", Mode::Normal, {2}, false, 0.43, 0.37, 0.7, 1.0},
        Scene{"normal code 4, estimated by regression",
              Mode::Normal,
              {4},
              false,
              0.0,
              0.0,
              1.0,
              1.0,
              1,
              1,
              10.0,
              0.0,
              1},
        Scene{"normal code 0 turned, threshold 0.9", Mode::Normal, {0}, true, 0.43, 0.37, 0.7, 0.9},
        Scene{"normal code 0, nearest densities", Mode::Normal, {0}, true, 0.43, 0.37, 0.7, 1.0, 0, 1},
        Scene{"normal code 0, nearest gradients", Mode::Normal, {0}, true, 0.43, 0.37, 0.7, 1.0, 1, 0},
        Scene{"normal code 0 turned, exponent 7.5, depth cue",
              Mode::Normal,
              {0},
              true,
              0.31,
              -0.52,
              0.6,
              1.0,
              1,
              1,
              7.5,
              0.004},
        Scene{"normal code 0 turned, exponent 3", Mode::Normal, {0}, true, -0.6, 0.2, 0.45, 0.95, 1, 1, 3.0},
        Scene{"normal code 1", Mode::Normal, {1}, true, 0.43, 0.37, 1.0, 1.0},
        Scene{"normal code 2", Mode::Normal, {2}, true, 0.0, 0.0, 1.0, 1.0},
        Scene{"normal code 3", Mode::Normal, {3}, true, 0.43, 0.37, 1.0, 1.0},
        Scene{"normal code 4", Mode::Normal, {4}, true, 0.43, 0.37, 0.5, 1.0},
        Scene{"normal code 5", Mode::Normal, {5}, true, 0.0, 0.0, 1.0, 1.0},
        Scene{"normal code 6", Mode::Normal, {6}, true, 0.43, 0.37, 1.0, 1.0},
        Scene{"two-level codes 0 2 1 4", Mode::TwoLevel, {0, 2, 1, 4}, true, 0.43, 0.37, 1.0, 1.0},
        Scene{"two-level codes 3 5 6 0 at 0.6", Mode::TwoLevel, {3, 5, 6, 0}, true, 0.0, 0.0, 0.5, 0.6},
        Scene{
            "two-level codes 2 0 4 0, estimated", Mode::TwoLevel, {2, 0, 4, 0}, false, 0.43, 0.37, 0.7, 1.0},
        // Contour with a transfer function and Phong only: the second level's pixel can settle.
        Scene{"two-level codes 2 0 2 0", Mode::TwoLevel, {2, 0, 2, 0}, true, 0.43, 0.37, 0.5, 1.0},
        Scene{"two-level codes 0 2 0 0 at 0.95, exponent 3",
              Mode::TwoLevel,
              {0, 2, 0, 0},
              true,
              -0.3,
              0.6,
              0.6,
              0.95,
              1,
              1,
              3.0},
        Scene{"importance codes 0 0 0 0", Mode::Importance, {0}, true, 0.0, 0.0, 1.0, 1.0},
        Scene{"importance codes 0 2 6 4, estimated",
              Mode::Importance,
              {0, 2, 6, 4},
              false,
              0.43,
              0.37,
              1.0,
              1.0},
        Scene{"importance codes 4 3 0 5", Mode::Importance, {4, 3, 0, 5}, true, 0.43, 0.37, 0.7, 1.0},
        Scene{"importance codes 2 0 0 2, estimated",
              Mode::Importance,
              {2, 0, 0, 2},
              false,
              0.43,
              0.37,
              0.5,
              1.0},
        // Thick slices and uneven axes.
        spaced({"", Mode::Normal, {0}, true, 0.43, 0.37, 0.7, 1.0, 1, 1, 7.5, 0.004},
               "normal code 0 turned, depth cue, spacing 1 x 1 x 2.5", {0.8, 0.8, 2.0}),
        spaced({"", Mode::Normal, {0}, false, -0.5, 0.3, 0.6, 0.95},
               "normal code 0 turned, estimated, spacing 1.5 x 1 x 2", {1.5, 1.0, 2.0}),
        spaced({"", Mode::Normal, {2}, true, 0.43, 0.37, 0.7, 1.0, 1, 0},
               "normal code 2, nearest gradients, spacing 1 x 1.7 x 1", {1.0, 1.7, 1.0}),
        spaced({"", Mode::TwoLevel, {0, 2, 1, 4}, true, 0.43, 0.37, 1.0, 1.0},
               "two-level codes 0 2 1 4, spacing 1 x 1 x 3", {1.0, 1.0, 3.0}),
        spaced({"", Mode::Importance, {4, 3, 0, 5}, true, 0.43, 0.37, 0.7, 1.0},
               "importance codes 4 3 0 5, spacing 1 x 1 x 3", {1.0, 1.0, 3.0}),
        spaced({"", Mode::Importance, {0, 2, 6, 4}, false, 0.0, 0.0, 1.0, 1.0},
               "importance codes 0 2 6 4, estimated, spacing 2 x 1 x 1", {2.0, 1.0, 1.0}),
        // Clipping: the box equal to the volume's bounds keeps every byte; boxes and planes cut the
        // rays (oblique, and nearly along them, where positions are tested one by one).
        Scene{.what = "normal code 0, the volume's bounds as the box",
              .mode = Mode::Normal,
              .codes = {0},
              .storedGradients = true,
              .angleY = 0.43,
              .angleX = 0.37,
              .sampling = 0.7,
              .threshold = 0.9,
              .clip = wholeBox(),
              .keepsEverything = true},
        Scene{.what = "two-level codes 0 2 1 4, the volume's bounds as the box",
              .mode = Mode::TwoLevel,
              .codes = {0, 2, 1, 4},
              .storedGradients = true,
              .angleY = 0.0,
              .angleX = 0.0,
              .sampling = 0.5,
              .threshold = 0.95,
              .clip = wholeBox(),
              .keepsEverything = true},
        Scene{.what = "importance codes 0 2 6 4, the volume's bounds as the box",
              .mode = Mode::Importance,
              .codes = {0, 2, 6, 4},
              .storedGradients = true,
              .angleY = 0.43,
              .angleX = 0.37,
              .sampling = 1.0,
              .threshold = 1.0,
              .clip = wholeBox(),
              .keepsEverything = true},
        Scene{
            .what = "normal code 0 clipped by a box and a plane",
            .mode = Mode::Normal,
            .codes = {0},
            .storedGradients = true,
            .angleY = 0.43,
            .angleX = 0.37,
            .sampling = 0.7,
            .threshold = 0.9,
            .clip = region(ClipRegion::Box{{4.5, 3.0, 2.0}, {21.0, 19.25, 22.0}}, {{{1.0, 0.3, -0.2}, 9.0}})},
        Scene{.what = "normal code 0 estimated, planes nearly along the rays",
              .mode = Mode::Normal,
              .codes = {0},
              .storedGradients = false,
              .angleY = 0.0,
              .angleX = 0.0,
              .sampling = 0.5,
              .threshold = 0.95,
              .clip = region(std::nullopt, {{{1.0, 0.0, 1e-9}, 12.3},
                                            {{0.0, -1.0, -1e-13}, -17.0},
                                            {{0.0, 0.0, 1.0}, 0.0, false}})},
        Scene{.what = "normal code 0 at 0.9, the lesion kept whole",
              .mode = Mode::Normal,
              .codes = {0},
              .storedGradients = true,
              .angleY = -0.3,
              .angleX = 0.2,
              .sampling = 0.6,
              .threshold = 0.9,
              .clip = region(std::nullopt, {{{0.0, 0.0, -1.0}, -13.0}}, 1u << 3)},
        Scene{.what = "normal code 2 clipped by a plane, the brain kept whole",
              .mode = Mode::Normal,
              .codes = {2},
              .storedGradients = true,
              .angleY = -0.45,
              .angleX = 0.3,
              .sampling = 1.0,
              .threshold = 1.0,
              .clip = region(std::nullopt, {{{0.2, 1.0, 0.0}, 13.0}}, 1u << 2)},
        Scene{.what = "normal code 1, trilinear IDs, brain kept whole",
              .mode = Mode::Normal,
              .codes = {1},
              .storedGradients = true,
              .angleY = 0.43,
              .angleX = 0.37,
              .sampling = 0.7,
              .threshold = 1.0,
              .clip = region(ClipRegion::Box{{0.0, 0.0, 0.0}, {25.0, 12.5, 25.0}}, {}, 1u << 2),
              .idMode = 1},
        Scene{.what = "two-level codes 0 2 1 4 clipped, the skull kept whole",
              .mode = Mode::TwoLevel,
              .codes = {0, 2, 1, 4},
              .storedGradients = true,
              .angleY = 0.43,
              .angleX = 0.37,
              .sampling = 0.7,
              .threshold = 0.95,
              .clip = region(ClipRegion::Box{{2.0, 2.0, 2.0}, {23.0, 23.0, 12.0}}, {{{1.0, 1.0, 0.0}, 20.0}},
                             1u << 1)},
        Scene{.what = "two-level codes 2 0 2 0 estimated, a box",
              .mode = Mode::TwoLevel,
              .codes = {2, 0, 2, 0},
              .storedGradients = false,
              .angleY = 0.0,
              .angleX = 0.0,
              .sampling = 0.5,
              .threshold = 1.0,
              .clip = region(ClipRegion::Box{{6.0, 0.0, 9.5}, {25.0, 18.0, 25.0}}, {})},
        Scene{.what = "importance codes 0 0 0 0, a plane through the countersink",
              .mode = Mode::Importance,
              .codes = {0},
              .storedGradients = true,
              .angleY = 0.0,
              .angleX = 0.0,
              .sampling = 1.0,
              .threshold = 1.0,
              .clip = region(std::nullopt, {{{0.2, 0.0, 1.0}, 9.0}})},
        Scene{.what = "importance codes 4 3 0 5, a plane, the lesion kept whole",
              .mode = Mode::Importance,
              .codes = {4, 3, 0, 5},
              .storedGradients = true,
              .angleY = 0.43,
              .angleX = 0.37,
              .sampling = 0.7,
              .threshold = 1.0,
              .clip = region(std::nullopt, {{{-1.0, 0.0, 0.0}, -14.0}}, 1u << 3)},
        Scene{.what = "importance codes 2 0 0 2 estimated, a box, the brain kept whole",
              .mode = Mode::Importance,
              .codes = {2, 0, 0, 2},
              .storedGradients = false,
              .angleY = 0.43,
              .angleX = 0.37,
              .sampling = 0.5,
              .threshold = 1.0,
              .clip = region(ClipRegion::Box{{0.0, 5.0, 0.0}, {25.0, 25.0, 14.0}}, {}, 1u << 2)},
        // Clipping's rules in voxel units on the positions the march yields, in thick slices.
        spaced(Scene{.what = "",
                     .mode = Mode::Importance,
                     .codes = {4, 3, 0, 5},
                     .storedGradients = true,
                     .angleY = 0.43,
                     .angleX = 0.37,
                     .sampling = 0.7,
                     .threshold = 1.0,
                     .clip = region(ClipRegion::Box{{4.5, 3.0, 2.0}, {21.0, 19.25, 22.0}},
                                    {{{1.0, 0.3, -0.2}, 9.0}}, 1u << 3)},
               "importance clipped, the lesion kept whole, spacing 1 x 1 x 3", {1.0, 1.0, 3.0}),
        spaced(Scene{.what = "",
                     .mode = Mode::Normal,
                     .codes = {0},
                     .storedGradients = false,
                     .angleY = -0.3,
                     .angleX = 0.2,
                     .sampling = 0.6,
                     .threshold = 0.9,
                     .clip = region(std::nullopt, {{{0.0, 0.0, -1.0}, -13.0}}, 1u << 3)},
               "normal code 0 estimated, a plane, the lesion kept whole, spacing 2 x 1 x 1",
               {2.0, 1.0, 1.0})),
    caseName<Scene>);

}  // namespace
}  // namespace Pramo::Testing
