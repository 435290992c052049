#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/EmptySpaceMap.h"
#include "engine/IRenderer.h"
#include "volume/VolumeData.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

/// Per brick of n_Map, which samples there can be skipped, for the pipelines a sample there could
/// take: n_Global's (normal casting), or when n_Global is null the pipeline of every object that
/// occurs in the brick. The bits are RenderCalculations::MarchGrid's: SKIPALWAYS when each such
/// pipeline either sees nothing there or needs gradients that all fall below the gradient limit
/// (n_GradientLimit = threshold × scale factor, 0 when gradients bound nothing); SKIPSHIFTED when
/// each sees nothing there; ALLVISIBLE (normal casting) when the pipeline's table sees every
/// density there; ALLTHRESHOLDED (by object) when each such object either has no pipeline or one
/// that drops samples whose gradient falls below the threshold. Computed with n_Threads workers.
std::vector<uint8_t> buildBrickFlags(const RenderCalculations::EmptySpaceMap& n_Map,
                                     const Volume::DataStructures::VolumeData& n_Data,
                                     const Interfaces::IRenderer* n_Global, double n_GradientLimit,
                                     int n_Threads);

/// Per brick the chessboard distance (in bricks, at most 255) to the nearest brick without
/// SKIPALWAYS among n_Flags; kept with the grid while the flags stay the same (a camera that moves
/// changes none of them).
std::shared_ptr<const std::vector<uint8_t>> brickReach(const Volume::DataStructures::VoxelData& n_Voxels,
                                                       const RenderCalculations::EmptySpaceMap& n_Map,
                                                       const std::vector<uint8_t>& n_Flags);

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
