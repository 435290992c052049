#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "volume/GradientEstimationSW.h"
#include "volume/VoxelData.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations {

/// The gradients that casting without stored gradients estimates at the corners of its cells, kept
/// per brick of BRICK³ cells once a sample first needs one: every voxel of the brick's (BRICK + 1)³
/// corners estimated with the bits of the per-voxel operation of its method, stored three floats
/// per voxel, x fastest, with the strides ROW and SLICE, so that a cell's eight corner gradients are
/// read as stored ones are. The bricks held never take more than the byte budget; a brick that finds
/// no room is not kept (its samples estimate their gradients one by one), and once a pass found no
/// room the next one that starts while no other pass runs lets go of the bricks the last pass did not
/// use. A brick is computed by the first worker that needs it; the others estimate their samples in it
/// one by one meanwhile, so no worker waits for another. Safe to use from several threads.
class EstimatedGradientBricks {
 public:
  static constexpr int BRICKSHIFT = 4;
  static constexpr int BRICK = 1 << BRICKSHIFT;
  static constexpr size_t EDGE = BRICK + 1;
  static constexpr size_t ROW = EDGE;
  static constexpr size_t SLICE = EDGE * EDGE;
  /// Floats of a brick: the corners' gradients and room for a vector read of eight floats from the
  /// last pair of corners.
  static constexpr size_t FLOATS = 3 * EDGE * EDGE * EDGE + 8;
  static constexpr size_t BYTES = FLOATS * sizeof(float);

  /// The bricks of n_Grid as it is now for method n_Method (BY_DIFFERENCES or BY_4DREGRESSION)
  /// within n_BudgetBytes, kept with the grid (in its DerivedCache) until the grid, the method or
  /// the budget changes. Safe to call from several threads.
  static std::shared_ptr<const EstimatedGradientBricks> of(const Volume::DataStructures::VoxelData& n_Grid,
                                                           int8_t n_Method, size_t n_BudgetBytes);

  EstimatedGradientBricks(const Volume::DataStructures::VoxelData& n_Grid, int8_t n_Method,
                          size_t n_BudgetBytes);
  ~EstimatedGradientBricks();
  EstimatedGradientBricks(const EstimatedGradientBricks&) = delete;
  EstimatedGradientBricks& operator=(const EstimatedGradientBricks&) = delete;

  /// A pass over the grid: while one lives, no brick is let go of.
  class Pass {
   public:
    explicit Pass(const EstimatedGradientBricks& n_Bricks);
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

   private:
    const EstimatedGradientBricks& m_Bricks;
  };

  /// The gradient of corner 0 of the cell whose lower corner is (n_X, n_Y, n_Z) (its eight corners
  /// inside the grid), the others at offsets 3 (x + 1), 3·ROW (y + 1) and 3·SLICE (z + 1); its brick
  /// computed first where it is not held yet. Null where the brick is not held and is not to be
  /// had now (another worker is computing it, or there is no room). Only within a Pass.
  [[gnu::always_inline]] const float* corners(int32_t n_X, int32_t n_Y, int32_t n_Z) const {
    const size_t b = brickOf(n_X, n_Y, n_Z);
    const float* brick = m_Bricks[b].load(std::memory_order_acquire);
    if (brick == nullptr || brick == claimed()) {
      if (brick != nullptr || m_Full.load(std::memory_order_relaxed)) return nullptr;
      brick = fill(b);
      if (brick == nullptr) return nullptr;
    }
    const uint32_t pass = m_Pass.load(std::memory_order_relaxed);
    // Written once per brick and pass, so the workers do not contend for the lines.
    if (m_LastUse[b].load(std::memory_order_relaxed) != pass)
      m_LastUse[b].store(pass, std::memory_order_relaxed);
    const size_t local =
        (static_cast<size_t>(n_Z & (BRICK - 1)) * EDGE + static_cast<size_t>(n_Y & (BRICK - 1))) * EDGE +
        static_cast<size_t>(n_X & (BRICK - 1));
    return brick + 3 * local;
  }

  int8_t method() const { return m_Method; }
  size_t budgetBytes() const { return m_Budget; }
  /// Bytes of the bricks held now.
  size_t heldBytes() const { return m_Held.load(); }
  /// Bricks held now.
  size_t heldBricks() const { return m_Held.load() / BYTES; }

 private:
  size_t brickOf(int32_t n_X, int32_t n_Y, int32_t n_Z) const {
    return (static_cast<size_t>(n_Z >> BRICKSHIFT) * m_Count[1] + static_cast<size_t>(n_Y >> BRICKSHIFT)) *
               m_Count[0] +
           static_cast<size_t>(n_X >> BRICKSHIFT);
  }
  /// The marker of a brick that a worker is computing: an address no allocation returns, never read.
  static float* claimed() { return reinterpret_cast<float*>(alignof(float)); }
  /// Claims brick n_Brick, computes it and keeps it; null where another worker claimed it first or
  /// there is no room.
  const float* fill(size_t n_Brick) const;
  void beginPass() const;
  void endPass() const;

  const Volume::DataStructures::VoxelData& m_Grid;
  const int8_t m_Method;
  const size_t m_Budget;
  const GradientEstimationSW m_Estimator;
  size_t m_Count[3] = {0, 0, 0};
  mutable std::vector<std::atomic<float*>> m_Bricks;
  mutable std::vector<std::atomic<uint32_t>> m_LastUse;
  mutable std::atomic<size_t> m_Held{0};
  /// A pass found no room (no more claims in it).
  mutable std::atomic<bool> m_Full{false};
  mutable std::atomic<bool> m_WasFull{false};
  mutable std::atomic<uint32_t> m_Pass{0};
  mutable std::mutex m_PassMutex;
  mutable int m_ActivePasses = 0;
};

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations
