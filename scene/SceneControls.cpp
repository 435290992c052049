/*
 * Turns a scene into positions of the window's controls and notes what had to give way.
 * SceneControls::of takes each setting to the nearest position, turns that position back into a
 * value and compares it with the scene's; where the two differ, a phrase goes into Adjusted. The
 * sampling factor follows from the two side tracks, so it is worked out after both, and the
 * importance switch follows from the two-level one. The scene itself is left unchanged.
 */
#include "scene/SceneControls.h"

#include <algorithm>
#include <cmath>

#include "math/Numbers.h"

namespace Pramo::Scenes {

using VolumeRenderer::SWVolumeRenderer::RenderSetup;

namespace {

using CV = VolumeRenderer::SWVolumeRenderer::ControlValues;

/// The track of a side of track × 32, or of the nearest such side (ties to even).
int trackOfSide(double n_Side) {
  // With the default rounding, a side of 80 gives 2.5 and so track 2, while 112 gives 3.5 and so
  // track 4. Clamping before the cast keeps a huge side within the range of int.
  const double track = std::nearbyint(n_Side / 32.0);
  return static_cast<int>(std::clamp(track, double{CV::TRACKMIN}, double{CV::TRACKMAX}));
}

/// A numeric field of two decimals between 0 and 1: the nearest value it holds.
double hundredths(double n_Value) { return std::clamp(std::nearbyint(n_Value * 100.0), 0.0, 100.0) / 100.0; }

std::string number(double n_Value) { return Tools::formatShortest(n_Value); }

}  // namespace

// Tests the exact ratios 1, 2 and 4 both ways: image track 32 with canvas track 16 gives
// SUPERSAMPLING2, 16 with 64 gives SUBSAMPLING4, and 16 with 24 falls through to NORMALSAMPLING.
int SceneControls::factorOfTracks(int n_ImageTrack, int n_CanvasTrack) {
  const int i = n_ImageTrack;
  const int c = n_CanvasTrack;
  if (c == i) return CV::NORMALSAMPLING;
  if (i == 2 * c) return CV::SUPERSAMPLING2;
  if (i == 4 * c) return CV::SUPERSAMPLING4;
  if (c == 2 * i) return CV::SUBSAMPLING2;
  if (c == 4 * i) return CV::SUBSAMPLING4;
  return CV::NORMALSAMPLING;
}

SceneControls SceneControls::of(const Scene& n_Scene) {
  SceneControls c;
  const auto& s = n_Scene.Settings;

  const double rays = n_Scene.Camera.Resolution;
  c.ImageTrack = trackOfSide(rays);
  // The comparison is exact, so a fractional resolution is reported too, even if it is very close
  // to a track's side.
  if (CV::sideOfTrack(c.ImageTrack) != rays) {
    c.Adjusted.push_back("the image resolution of " + number(rays) + " rays per side (now " +
                         std::to_string(CV::sideOfTrack(c.ImageTrack)) + ")");
  }
  // Without a canvas the picture has a pixel per ray.
  const double pixels = n_Scene.Canvas ? static_cast<double>(*n_Scene.Canvas) : std::nearbyint(rays);
  c.CanvasTrack = trackOfSide(pixels);
  if (CV::sideOfTrack(c.CanvasTrack) != pixels) {
    c.Adjusted.push_back("the canvas size of " + number(pixels) + " pixels (now " +
                         std::to_string(CV::sideOfTrack(c.CanvasTrack)) + ")");
  }
  c.SamplingFactor = factorOfTracks(c.ImageTrack, c.CanvasTrack);

  c.SamplingTrack = static_cast<int>(std::clamp(std::nearbyint(s.SamplingDistance * 10.0),
                                                double{CV::SAMPLINGTRACKMIN}, double{CV::SAMPLINGTRACKMAX}));
  if (RenderSetup::samplingDistanceFromTrack(c.SamplingTrack) != s.SamplingDistance) {
    c.Adjusted.push_back("the sampling distance " + number(s.SamplingDistance) + " (now " +
                         number(RenderSetup::samplingDistanceFromTrack(c.SamplingTrack)) + ")");
  }
  c.OpacityThreshold = hundredths(s.OpacityThreshold);
  if (c.OpacityThreshold != s.OpacityThreshold) {
    c.Adjusted.push_back("the opacity threshold " + number(s.OpacityThreshold) + " (now " +
                         number(c.OpacityThreshold) + ")");
  }
  c.GradientThreshold = hundredths(s.GradientThreshold);
  if (c.GradientThreshold != s.GradientThreshold) {
    c.Adjusted.push_back("the gradient threshold " + number(s.GradientThreshold) + " (now " +
                         number(c.GradientThreshold) + ")");
  }
  c.Interpolation = {s.DensityInterpolationMode, s.GradientInterpolationMode, s.VoxelIDInterpolationMode};
  c.GradientEstimation = s.GradientEstimationMode;
  // The window casts two-level only with mask objects, and importance-driven only two-level.
  c.TwoLevel = s.TwoLevelRendering && n_Scene.Objects.size() > 1;
  c.Importance = s.ImportanceDrivenRendering && c.TwoLevel;
  // One phrase at most: when two-level casting is dropped, importance-driven casting goes with it
  // and gets no phrase of its own.
  if (c.TwoLevel != s.TwoLevelRendering)
    c.Adjusted.push_back("two-level casting, which needs a mask object (now off)");
  else if (c.Importance != s.ImportanceDrivenRendering)
    c.Adjusted.push_back("importance-driven casting, which needs two-level casting (now off)");
  return c;
}

}  // namespace Pramo::Scenes
