/*
 * Fills bricks of estimated gradients on demand and publishes them through atomic pointers, so
 * readers take no lock. A slot goes from null to the claimed() marker and on to a filled array, or
 * back to null when the budget has no room. Passes bracket the reads: a mutex orders their starts
 * and ends, and bricks are freed only as a pass starts with no other active, or in the destructor.
 */
#include "engine/EstimatedGradientBricks.h"

#include <algorithm>

namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations {

using Volume::DataStructures::VoxelData;

std::shared_ptr<const EstimatedGradientBricks> EstimatedGradientBricks::of(const VoxelData& n_Grid,
                                                                           int8_t n_Method,
                                                                           size_t n_BudgetBytes) {
  return n_Grid.derived().get<EstimatedGradientBricks>(
      n_Grid.revision(),
      [&](const EstimatedGradientBricks& n_Kept) {
        return n_Kept.method() == n_Method && n_Kept.budgetBytes() == n_BudgetBytes;
      },
      [&]() { return std::make_shared<const EstimatedGradientBricks>(n_Grid, n_Method, n_BudgetBytes); });
}

EstimatedGradientBricks::EstimatedGradientBricks(const VoxelData& n_Grid, int8_t n_Method,
                                                 size_t n_BudgetBytes)
    : m_Grid(n_Grid), m_Method(n_Method), m_Budget(n_BudgetBytes) {
  const auto& dims = n_Grid.VolumeDimension();
  // Rounds up, so a partial brick at the upper border counts: 33 voxels give (33 + 15) / 16 = 3
  // bricks.
  for (int a = 0; a < 3; ++a) m_Count[a] = (static_cast<size_t>(dims[a]) + BRICK - 1) / BRICK;
  const size_t count = m_Count[0] * m_Count[1] * m_Count[2];
  m_Bricks = std::vector<std::atomic<float*>>(count);
  m_LastUse = std::vector<std::atomic<uint32_t>>(count);
  for (size_t b = 0; b < count; ++b) {
    m_Bricks[b].store(nullptr, std::memory_order_relaxed);
    m_LastUse[b].store(0, std::memory_order_relaxed);
  }
}

EstimatedGradientBricks::~EstimatedGradientBricks() {
  for (auto& brick : m_Bricks) {
    float* p = brick.load();
    if (p != nullptr && p != claimed()) delete[] p;
  }
}

EstimatedGradientBricks::Pass::Pass(const EstimatedGradientBricks& n_Bricks) : m_Bricks(n_Bricks) {
  m_Bricks.beginPass();
}

EstimatedGradientBricks::Pass::~Pass() { m_Bricks.endPass(); }

void EstimatedGradientBricks::beginPass() const {
  std::lock_guard lock(m_PassMutex);
  if (m_ActivePasses == 0) {
    // Read into a local first: inside the || the exchange would be skipped when m_WasFull is set,
    // leaving m_Full set and corners() refusing new bricks throughout this pass.
    const bool full = m_Full.exchange(false);
    if (m_WasFull.exchange(false) || full) {
      // The last pass wanted more than there was room for: what it did not use goes.
      const uint32_t last = m_Pass.load();
      for (size_t b = 0; b < m_Bricks.size(); ++b) {
        float* p = m_Bricks[b].load();
        // No pass is active here, so no worker holds a pointer into a brick.
        if (p == nullptr || m_LastUse[b].load() == last) continue;
        m_Bricks[b].store(nullptr);
        delete[] p;
        m_Held.fetch_sub(BYTES);
      }
    }
  } else if (m_Full.load()) {
    // Another pass runs: nothing can go now, so the next pass to start alone lets it go.
    m_WasFull.store(true);
  }
  // Advances only after the sweep, which compares against the previous pass's number.
  m_Pass.fetch_add(1);
  ++m_ActivePasses;
}

void EstimatedGradientBricks::endPass() const {
  std::lock_guard lock(m_PassMutex);
  if (m_Full.load()) m_WasFull.store(true);
  --m_ActivePasses;
}

const float* EstimatedGradientBricks::fill(size_t n_Brick) const {
  float* expected = nullptr;
  if (!m_Bricks[n_Brick].compare_exchange_strong(expected, claimed(), std::memory_order_acq_rel))
    return nullptr;
  // Reserves before checking, so two workers filling different bricks cannot both take the last
  // room; fetch_add returns the old total, hence the second BYTES.
  if (m_Held.fetch_add(BYTES) + BYTES > m_Budget) {
    m_Held.fetch_sub(BYTES);
    m_Full.store(true);
    m_Bricks[n_Brick].store(nullptr, std::memory_order_release);
    return nullptr;
  }
  // The one allocation of the brick; zeros where its corners reach beyond the grid (never read).
  auto* brick = new float[FLOATS]();
  const auto& dims = m_Grid.VolumeDimension();
  // Inverts brickOf(): with counts 3 and 4 along x and y, brick 17 gives bz = 17 / 12 = 1, by = 5
  // % 4 = 1, bx = 2.
  const size_t bz = n_Brick / (m_Count[0] * m_Count[1]);
  const size_t by = n_Brick / m_Count[0] % m_Count[1];
  const size_t bx = n_Brick % m_Count[0];
  const uint32_t x0 = static_cast<uint32_t>(bx * BRICK), y0 = static_cast<uint32_t>(by * BRICK),
                 z0 = static_cast<uint32_t>(bz * BRICK);
  const uint32_t width = std::min<uint32_t>(EDGE, dims[0] - x0);
  const uint32_t yEnd = std::min<uint32_t>(y0 + EDGE, dims[1]), zEnd = std::min<uint32_t>(z0 + EDGE, dims[2]);
  for (uint32_t z = z0; z < zEnd; ++z)
    for (uint32_t y = y0; y < yEnd; ++y)
      m_Estimator.calculate_RowGradients(m_Method, m_Grid, static_cast<uint16_t>(x0),
                                         static_cast<uint16_t>(y), static_cast<uint16_t>(z), width,
                                         brick + 3 * ((z - z0) * SLICE + (y - y0) * ROW));
  // Release pairs with the acquire load in corners(): whoever sees the pointer also sees the
  // finished floats.
  m_Bricks[n_Brick].store(brick, std::memory_order_release);
  return brick;
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations
