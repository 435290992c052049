#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "volume/VoxelData.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations {

/// What the voxels of one brick (apron included) hold, as the summary's build scans them: the
/// densities' range, the set of object IDs, and the longest squared stored gradient (a NaN makes
/// it unbounded).
struct BrickScan {
  uint16_t lo = 0x0FFF, hi = 0, mask = 0;
  float longest = 0.0f;
  bool unbounded = false;
};

/// A coarse summary of the voxel grid for skipping samples that cannot be visible. The grid is cut
/// into bricks of BRICK³ cells; brick (bx, by, bz) holds the cells whose lower corner (⌊x⌋, ⌊y⌋,
/// ⌊z⌋) lies in it, and records the smallest and largest density and the set of object IDs over
/// every voxel such a cell can read, i.e. with the apron of one voxel on the upper side. Any
/// trilinear or nearest-neighbour density of a sample in the brick therefore lies in [min, max],
/// and its object ID (either mode) is one of the IDs in the mask.
///
/// With stored gradients it can also record, per brick, the largest stored gradient magnitude over
/// the same voxels: a trilinear gradient is a weighted mean of its corners (weights summing to 1)
/// and a nearest-neighbour gradient is one corner, so no sample in the brick gets a longer one.
///
/// Read-only once built. of() keeps the summary with the grid (in its DerivedCache) until the grid
/// changes, so that one frame after another reuses it.
class EmptySpaceMap {
 public:
  static constexpr int BRICKSHIFT = 3;
  static constexpr int BRICK = 1 << BRICKSHIFT;

  struct Brick {
    uint16_t minDensity;
    uint16_t maxDensity;
    /// Bit i set: object ID i occurs among the brick's voxels (apron included).
    uint16_t objectMask;
  };

  EmptySpaceMap() = default;

  /// Scans the grid, using n_Threads workers (0 = all cores); with n_Gradients also the stored
  /// gradients (which must be present).
  void build(const Volume::DataStructures::VoxelData& n_Voxels, int n_Threads, bool n_Gradients = false);

  /// The summary of the grid as it is now, with gradient bounds for every brick where the grid
  /// holds gradients; built (with n_Threads workers) on the first call after the grid changed and
  /// kept with the grid until then. Safe to call from several threads.
  static std::shared_ptr<const EmptySpaceMap> of(const Volume::DataStructures::VoxelData& n_Voxels,
                                                 int n_Threads);

  int bricksX() const { return m_Count[0]; }
  int bricksY() const { return m_Count[1]; }
  int bricksZ() const { return m_Count[2]; }
  size_t brickCount() const { return m_Bricks.size(); }
  const Brick& brick(size_t n_Index) const { return m_Bricks[n_Index]; }
  /// Whether the last build recorded gradient bounds.
  bool hasGradientBounds() const { return !m_MaxGradient.empty(); }
  /// No stored gradient a sample of the brick can read is longer than this (+infinity when one is
  /// not a finite number); only after a build with gradients.
  double maxGradient(size_t n_Index) const { return m_MaxGradient[n_Index]; }
  size_t brickIndex(int n_Bx, int n_By, int n_Bz) const {
    return (static_cast<size_t>(n_Bz) * static_cast<size_t>(m_Count[1]) + static_cast<size_t>(n_By)) *
               static_cast<size_t>(m_Count[0]) +
           static_cast<size_t>(n_Bx);
  }
  /// Bytes held by the summary (for the memory budget).
  size_t memoryBytes() const {
    return m_Bricks.capacity() * sizeof(Brick) + m_MaxGradient.capacity() * sizeof(double);
  }

 private:
  int m_Count[3] = {0, 0, 0};
  std::vector<Brick> m_Bricks;
  std::vector<double> m_MaxGradient;
};

/// Per brick of n_Map the chessboard distance in bricks to the nearest brick without n_Bit among
/// its n_Flags (0 for those, at most 255): every brick within reach − 1 of a brick has the bit.
void reachOfMarkedBricks(const std::vector<uint8_t>& n_Flags, uint8_t n_Bit, const EmptySpaceMap& n_Map,
                         std::vector<uint8_t>& n_Reach);

/// Per cell, by the linear index of its lower corner (x, y, z) with x + 1, y + 1, z + 1 inside the
/// grid: whether each of its eight stored gradients is certainly shorter than a limit. A trilinear
/// gradient is a weighted mean of those eight (weights summing to 1), so such a cell gives every
/// sample a gradient below the limit, and the sample can be dropped without reading one. One bit
/// per voxel.
class ShortGradientCells {
 public:
  /// The cells of the grid as it is now for n_Limit (a length before scaling); built with
  /// n_Threads workers on the first call after the grid or the limit changed and kept with the grid
  /// until then; null where their memory cannot be had. Safe to call from several threads.
  static std::shared_ptr<const ShortGradientCells> of(const Volume::DataStructures::VoxelData& n_Voxels,
                                                      double n_Limit, int n_Threads);
  /// The cells for n_Limit, built anew (null where their memory cannot be had).
  static std::shared_ptr<const ShortGradientCells> build(const Volume::DataStructures::VoxelData& n_Voxels,
                                                         double n_Limit, int n_Threads);
  double limit() const { return m_Limit; }

  bool isShort(size_t n_Index) const { return ((m_Bits[n_Index >> 6] >> (n_Index & 63)) & 1u) != 0; }
  /// Blocks of BLOCK³ cells (by ⌊x / BLOCK⌋ and so on of their lower corners) whose every cell lies
  /// inside the grid and is short: a ray can pass through such a block without a look.
  static constexpr int BLOCKSHIFT = 2;
  static constexpr int BLOCK = 1 << BLOCKSHIFT;
  bool isShortBlock(int32_t n_X, int32_t n_Y, int32_t n_Z) const {
    const size_t b =
        (static_cast<size_t>(n_Z >> BLOCKSHIFT) * m_Blocks[1] + static_cast<size_t>(n_Y >> BLOCKSHIFT)) *
            m_Blocks[0] +
        static_cast<size_t>(n_X >> BLOCKSHIFT);
    return m_ShortBlocks[b] != 0;
  }
  size_t memoryBytes() const { return m_Bits.capacity() * sizeof(uint64_t) + m_ShortBlocks.capacity(); }

 private:
  double m_Limit = 0.0;
  std::vector<uint64_t> m_Bits;
  size_t m_Blocks[3] = {0, 0, 0};
  std::vector<uint8_t> m_ShortBlocks;
};

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations
