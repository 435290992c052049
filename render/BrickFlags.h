#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/EmptySpaceMap.h"
#include "engine/IRenderer.h"
#include "volume/VolumeData.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

/// Which densities a pipeline's classification can make visible (opacity > 0): transfer functions
/// through a count of visible entries, linear classification above 0; any other classification
/// might make anything visible.
struct Visibility {
  enum class Kind { Anything, Table, AboveZero } kind = Kind::Anything;
  std::vector<uint32_t> prefix;  // prefix[d] = entries below d with opacity > 0

  static Visibility of(const Interfaces::IRenderer* n_Renderer);
  /// True when every density in [n_Min, n_Max] gets an opacity above 0 (known for tables only).
  bool allVisible(uint16_t n_Min, uint16_t n_Max) const;
  /// True when no density in [n_Min, n_Max] can get an opacity above 0.
  bool invisible(uint16_t n_Min, uint16_t n_Max) const;
  friend bool operator==(const Visibility&, const Visibility&) = default;
};

/// What the brick flags are made of besides the brick summary: the pipelines a sample could take
/// (n_Global's in normal casting, else every object's), what each makes visible and whether it
/// drops samples by their gradient, and the gradient limit. Equal inputs give equal flags.
struct BrickFlagsInputs {
  static constexpr int MAXOBJECTS = 16;
  bool byObject = false;
  std::array<bool, MAXOBJECTS> present{};
  std::array<Visibility, MAXOBJECTS> objects;
  std::array<bool, MAXOBJECTS> thresholded{};
  double gradientLimit = 0.0;

  /// n_Global's pipeline (normal casting), or when n_Global is null every object's of n_Data.
  static BrickFlagsInputs of(const Volume::DataStructures::VolumeData& n_Data,
                             const Interfaces::IRenderer* n_Global, double n_GradientLimit);
  friend bool operator==(const BrickFlagsInputs&, const BrickFlagsInputs&) = default;
};

/// Per brick of n_Map, which samples there can be skipped, for the pipelines of n_Inputs a sample
/// there could take. The bits are RenderCalculations::MarchGrid's: SKIPALWAYS when each such
/// pipeline either sees nothing there or needs gradients that all fall below the gradient limit
/// (threshold × scale factor, 0 when gradients bound nothing); SKIPSHIFTED when each sees nothing
/// there; ALLVISIBLE (normal casting) when the pipeline's table sees every density there;
/// ALLTHRESHOLDED (by object) when each such object either has no pipeline or one that drops
/// samples whose gradient falls below the threshold. Computed with n_Threads workers.
std::vector<uint8_t> buildBrickFlags(const RenderCalculations::EmptySpaceMap& n_Map,
                                     const BrickFlagsInputs& n_Inputs, int n_Threads);

/// Per brick the chessboard distance (in bricks, at most 255) to the nearest brick without
/// SKIPALWAYS among n_Flags; kept with the grid while the flags stay the same (a camera that moves
/// changes none of them).
std::shared_ptr<const std::vector<uint8_t>> brickReach(const Volume::DataStructures::VoxelData& n_Voxels,
                                                       const RenderCalculations::EmptySpaceMap& n_Map,
                                                       const std::vector<uint8_t>& n_Flags);

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
