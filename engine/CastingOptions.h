#pragma once

#include <ostream>

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

/// The casting's shortcuts, one switch each, all on by default. Every combination gives the same
/// frame buffer and the same final view direction; with all of them off the render machine is
/// the plain caster: rays in grid order on one thread with the view direction normalised in place
/// per ray, every position sampled and read through the interpolators, every model called through
/// its pipeline, and the second level composited from the collected ray afterwards.
struct CastingOptions {
  /// Each ray's view direction worked out ahead (the value that normalising the plane's vector
  /// once per earlier ray leaves), so that rows can be cast in parallel.
  bool viewDirections = true;
  /// A sample's cell located in one step where it lies inside the grid (else floor and ceiling).
  bool cellLocation = true;
  /// Densities, object IDs and stored gradients of cells inside the grid read straight from the
  /// voxel arrays with the interpolators' arithmetic.
  bool directReads = true;
  /// The voxels of the next sample asked for early.
  bool prefetch = true;
  /// Positions in bricks where no sample can contribute passed over (in the footprint pass: bricks
  /// holding only objects the ray has met).
  bool emptyBricks = true;
  /// Whole blocks of such bricks passed at once (with emptyBricks).
  bool brickReach = true;
  /// Many steps formed in one go where none of the step-by-step additions would round.
  bool exactLongSteps = true;
  /// Samples whose gradient is certainly below the gradient threshold dropped without reading it
  /// whole: cells whose eight stored gradients are short, and sums whose squared length is.
  bool shortGradients = true;
  /// Whole blocks of short-gradient cells passed at once (with shortGradients).
  bool shortBlocks = true;
  /// A Phong DVR ray ends once nothing left can change a byte of its pixel.
  bool settledPixels = true;
  /// The concrete models called directly instead of through the pipeline's virtual slots.
  bool resolvedModels = true;
  /// Two-level and importance casting: the second level takes each sample as the first level
  /// shades it, and the ray ends once the second level is opaque enough.
  bool streamedSecondLevel = true;
  /// Normal and two-level casting: the positions a ray does not skip read, classified and shaded
  /// several at a time in vectors (each lane doing the scalar operations in their order), then
  /// composited one by one in order.
  bool packets = true;
  /// Without stored gradients: the gradients estimated at the cells' corners kept per brick within
  /// the memory limit (computed once, on first use) and read as stored ones are, packets included.
  bool gradientBricks = true;
  /// Clipping: each ray's positions cut once by the crop box and the clip planes into those
  /// certainly kept (taken without a test), those certainly removed (passed at once) and the few
  /// between (tested one by one), instead of a test per position.
  bool clipIntervals = true;
  /// The packets shade contour and tone DVR samples too (else those pipelines' samples are taken
  /// one by one).
  bool shadingPackets = true;

  /// Every shortcut off.
  static constexpr CastingOptions plain() {
    CastingOptions o;
    for (const auto member : SWITCHES) o.*member = false;
    return o;
  }

  /// The switches in declaration order, for tests that walk every combination.
  static constexpr int COUNT = 16;
  static constexpr bool CastingOptions::*SWITCHES[COUNT] = {
      &CastingOptions::viewDirections, &CastingOptions::cellLocation,   &CastingOptions::directReads,
      &CastingOptions::prefetch,       &CastingOptions::emptyBricks,    &CastingOptions::brickReach,
      &CastingOptions::exactLongSteps, &CastingOptions::shortGradients, &CastingOptions::shortBlocks,
      &CastingOptions::settledPixels,  &CastingOptions::resolvedModels, &CastingOptions::streamedSecondLevel,
      &CastingOptions::packets,        &CastingOptions::gradientBricks, &CastingOptions::clipIntervals,
      &CastingOptions::shadingPackets};
  static constexpr const char* NAMES[COUNT] = {
      "viewDirections", "cellLocation",   "directReads",    "prefetch",
      "emptyBricks",    "brickReach",     "exactLongSteps", "shortGradients",
      "shortBlocks",    "settledPixels",  "resolvedModels", "streamedSecondLevel",
      "packets",        "gradientBricks", "clipIntervals",  "shadingPackets"};

  friend constexpr bool operator==(const CastingOptions&, const CastingOptions&) = default;
  friend std::ostream& operator<<(std::ostream& os, const CastingOptions& n_Options) {
    os << "CastingOptions{";
    for (int i = 0; i < COUNT; ++i) os << (i ? " " : "") << NAMES[i] << '=' << n_Options.*SWITCHES[i];
    return os << '}';
  }
};

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
