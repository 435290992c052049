/*
 * Checks how a scene's settings are turned into control positions. Each test builds a small scene
 * with sceneOf, passes it to SceneControls::of and compares the resulting tracks, thresholds and
 * switches. A value that a control cannot hold is moved to one it can, and the change is reported
 * as a phrase in Adjusted, so an empty list means that nothing was altered. No volume is loaded
 * and nothing is rendered.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/SceneControls.h"

namespace Pramo::Testing {
namespace {

using Scenes::Scene;
using Scenes::SceneControls;
using CV = VolumeRenderer::SWVolumeRenderer::ControlValues;

// The objects are default-constructed, so a test varies just their number. Without a canvas size
// the canvas track is expected to equal the image track.
Scene sceneOf(double n_Rays, std::optional<int64_t> n_Canvas, size_t n_Objects = 1) {
  Scene scene;
  scene.Camera.Resolution = n_Rays;
  scene.Canvas = n_Canvas;
  scene.Objects.resize(n_Objects);
  return scene;
}

TEST(SceneControls, TheBasicsTracksAndTheFactorThatCouplesThem) {
  const struct {
    double rays;
    std::optional<int64_t> canvas;
    // One track step is 32 rays or pixels a side: 128 rays give 4, a canvas of 64 gives 2, and 4 /
    // 2 is supersampling by 2. 2000 rays would be 62.5 steps and stop at the track's end, 32.
    int image, canvasTrack, factor;
    size_t adjusted;
  } cases[] = {
      {512, std::nullopt, 16, 16, CV::NORMALSAMPLING, 0},
      {128, 64, 4, 2, CV::SUPERSAMPLING2, 0},
      {128, 32, 4, 1, CV::SUPERSAMPLING4, 0},
      {64, 128, 2, 4, CV::SUBSAMPLING2, 0},
      {32, 128, 1, 4, CV::SUBSAMPLING4, 0},
      // No factor couples 3 and 5: the list shows "Normalsampling" and the tracks stay.
      {96, 160, 3, 5, CV::NORMALSAMPLING, 0},
      // Sides the tracks cannot hold: the nearest, and each named.
      {100, std::nullopt, 3, 3, CV::NORMALSAMPLING, 2},
      {2000, 4096, 32, 32, CV::NORMALSAMPLING, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rays) + " rays");
    const SceneControls controls = SceneControls::of(sceneOf(c.rays, c.canvas));
    EXPECT_EQ(controls.ImageTrack, c.image);
    EXPECT_EQ(controls.CanvasTrack, c.canvasTrack);
    EXPECT_EQ(controls.SamplingFactor, c.factor);
    EXPECT_EQ(controls.Adjusted.size(), c.adjusted);
  }
  // 100 / 32 is 3.125, so the track goes to 3, which is 96 rays. The canvas of 64 fits exactly,
  // hence the image's phrase comes first.
  EXPECT_EQ(SceneControls::of(sceneOf(100, 64)).Adjusted.at(0),
            "the image resolution of 100 rays per side (now 96)");
}

TEST(SceneControls, SamplingThresholdsAndSwitches) {
  Scene scene = sceneOf(512, std::nullopt, 3);
  scene.Settings.SamplingDistance = 1.3;
  scene.Settings.OpacityThreshold = 0.95;
  scene.Settings.GradientThreshold = 0.5;
  scene.Settings.TwoLevelRendering = true;
  scene.Settings.ImportanceDrivenRendering = true;
  scene.Settings.VoxelIDInterpolationMode = 1;
  scene.Settings.GradientEstimationMode = 0;
  SceneControls c = SceneControls::of(scene);
  EXPECT_TRUE(c.Adjusted.empty());
  EXPECT_EQ(c.SamplingTrack, 13);
  EXPECT_EQ(c.OpacityThreshold, 0.95);
  EXPECT_EQ(c.GradientThreshold, 0.5);
  EXPECT_TRUE(c.TwoLevel && c.Importance);
  // The scene's single interpolation mode fills the three entries.
  EXPECT_EQ(c.Interpolation, (std::array<uint8_t, 3>{1, 1, 1}));
  EXPECT_EQ(c.GradientEstimation, 0);

  // What the controls cannot hold: the nearest value (ties to even), named.
  scene.Settings.SamplingDistance = 0.55;
  scene.Settings.OpacityThreshold = 0.333;
  scene.Settings.GradientThreshold = 0.005;
  c = SceneControls::of(scene);
  // 0.55 lies halfway between 5 and 6 tenths and goes to the even 6; 0.005 is half a hundredth and
  // goes to the even 0.
  EXPECT_EQ(c.SamplingTrack, 6);
  EXPECT_EQ(c.OpacityThreshold, 0.33);
  EXPECT_EQ(c.GradientThreshold, 0.0);
  EXPECT_EQ(c.Adjusted, (std::vector<std::string>{"the sampling distance 0.55 (now 0.6)",
                                                  "the opacity threshold 0.333 (now 0.33)",
                                                  "the gradient threshold 0.005 (now 0)"}));
  // 30 tenths lie beyond the end of the track at 20.
  scene.Settings.SamplingDistance = 3.0;
  EXPECT_EQ(SceneControls::of(scene).SamplingTrack, 20);

  // Two-level casting needs a mask object in the window.
  Scene alone = sceneOf(512, std::nullopt, 1);
  alone.Settings.TwoLevelRendering = true;
  c = SceneControls::of(alone);
  EXPECT_FALSE(c.TwoLevel);
  EXPECT_EQ(c.Adjusted, (std::vector<std::string>{"two-level casting, which needs a mask object (now off)"}));
}

}  // namespace
}  // namespace Pramo::Testing
