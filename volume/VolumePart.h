#pragma once

#include <array>
#include <cstdint>
#include <ostream>

#include "volume/VoxelData.h"

namespace Pramo::Volume {

/// A box of voxels of a grid, bounds included; empty where a lower bound lies above its upper one.
struct VoxelBox {
  std::array<int32_t, 3> Lower{0, 0, 0};
  std::array<int32_t, 3> Upper{-1, -1, -1};

  bool empty() const { return Lower[0] > Upper[0] || Lower[1] > Upper[1] || Lower[2] > Upper[2]; }
  bool contains(int32_t n_X, int32_t n_Y, int32_t n_Z) const {
    return n_X >= Lower[0] && n_X <= Upper[0] && n_Y >= Lower[1] && n_Y <= Upper[1] && n_Z >= Lower[2] &&
           n_Z <= Upper[2];
  }
  /// Every voxel of n_Box lies in this box (an empty box lies in every box).
  bool contains(const VoxelBox& n_Box) const;
  /// n_Voxels more on every side, cut to the grid of n_Dimensions.
  VoxelBox grown(int32_t n_Voxels, const DataStructures::Dimensions& n_Dimensions) const;
  uint64_t voxelCount() const;
  /// The whole grid.
  static VoxelBox of(const DataStructures::Dimensions& n_Dimensions);

  friend bool operator==(const VoxelBox&, const VoxelBox&) = default;
  friend std::ostream& operator<<(std::ostream& os, const VoxelBox& n_Box);
};

/// The share of a volume that one of several processes loads: the voxels its rays read, the
/// gradients they take, and the slices it counts in the objects' histograms. The data set it
/// loads into has the whole grid's size and its voxels' places, so that every read of a sample is
/// the read one process makes; the rest of the grid stays zero and is never touched.
struct VolumePart {
  /// The voxels whose densities and object IDs are read.
  VoxelBox Voxels;
  /// The voxels whose gradients are computed; their neighbours lie in Voxels.
  VoxelBox Gradients;
  /// The slices [CountedFirst, CountedLast) whose voxels this process counts in the histograms.
  /// The processes' slices split the grid, so that their counts add up to the whole volume's.
  uint32_t CountedFirst = 0;
  uint32_t CountedLast = 0;

  bool counts(uint32_t n_Z) const { return n_Z >= CountedFirst && n_Z < CountedLast; }

  /// The part for samples whose interpolation reads voxels of n_Samples only (stored gradients
  /// included): gradients of those voxels, densities one voxel further (the gradient estimation
  /// reads the neighbours), and the slices of process n_Rank of n_Ranks.
  static VolumePart forSamples(const VoxelBox& n_Samples, const DataStructures::Dimensions& n_Dimensions,
                               int n_Rank, int n_Ranks);

  friend bool operator==(const VolumePart&, const VolumePart&) = default;
};

}  // namespace Pramo::Volume
