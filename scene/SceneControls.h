#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "scene/ControlValues.h"
#include "scene/Scene.h"

namespace Pramo::Scenes {

/// What the main window's controls hold of a scene: the Basics track bars and the sampling factor
/// that couples them, the sampling track, the two thresholds, the interpolation and gradient modes
/// and the two switches. A value that a control cannot hold is taken to the nearest one it can,
/// and the part is named in Adjusted, so that the window can say what it changed.
struct SceneControls {
  using ControlValues = VolumeRenderer::SWVolumeRenderer::ControlValues;

  int ImageTrack = 16;
  int CanvasTrack = 16;
  int SamplingFactor = ControlValues::NORMALSAMPLING;
  int SamplingTrack = 7;
  double OpacityThreshold = 1.0;
  double GradientThreshold = 0.01;
  /// Density, gradient, voxel ID (0 nearest neighbour, 1 trilinear).
  std::array<uint8_t, 3> Interpolation{1, 1, 0};
  uint8_t GradientEstimation = 1;
  bool TwoLevel = false;
  bool Importance = false;
  /// What the controls cannot hold as the scene has it, a phrase each ("the image resolution of
  /// 100 rays per side (now 96)").
  std::vector<std::string> Adjusted;

  static SceneControls of(const Scene& n_Scene);
  /// The sampling factor whose coupling the two tracks already satisfy ("Normalsampling" when
  /// none does).
  static int factorOfTracks(int n_ImageTrack, int n_CanvasTrack);
};

}  // namespace Pramo::Scenes
