#include "engine/EmptySpaceMap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "math/Parallel.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations {

void EmptySpaceMap::build(const Volume::DataStructures::VoxelData& n_Voxels, int n_Threads,
                          bool n_Gradients) {
  const auto& dims = n_Voxels.VolumeDimension();
  for (int a = 0; a < 3; ++a) m_Count[a] = (static_cast<int>(dims[a]) + BRICK - 1) / BRICK;
  const size_t count = static_cast<size_t>(m_Count[0]) * m_Count[1] * m_Count[2];
  m_Bricks.assign(count, Brick{0, 0, 0});
  const float* gradients = n_Gradients ? n_Voxels.gradientData() : nullptr;
  if (gradients != nullptr) {
    m_MaxGradient.assign(count, 0.0);
  } else {
    m_MaxGradient.clear();
  }
  if (count == 0) return;
  const uint16_t* words = n_Voxels.wordData();
  const int X = dims[0], Y = dims[1], Z = dims[2];
  const size_t slice = static_cast<size_t>(X) * static_cast<size_t>(Y);
  constexpr double INFINITE = std::numeric_limits<double>::infinity();

  // One row of bricks (fixed by, bz) per task: every brick is written by one task only.
  Tools::parallelFor(m_Count[1] * m_Count[2], n_Threads, [&](int n_Row, int) {
    const int by = n_Row % m_Count[1], bz = n_Row / m_Count[1];
    const int z0 = bz * BRICK, z1 = std::min(Z - 1, z0 + BRICK);
    const int y0 = by * BRICK, y1 = std::min(Y - 1, y0 + BRICK);
    for (int bx = 0; bx < m_Count[0]; ++bx) {
      const int x0 = bx * BRICK, x1 = std::min(X - 1, x0 + BRICK);
      uint16_t lo = 0x0FFF, hi = 0, mask = 0;
      for (int z = z0; z <= z1; ++z)
        for (int y = y0; y <= y1; ++y) {
          const uint16_t* row = words + static_cast<size_t>(z) * slice + static_cast<size_t>(y) * X;
          for (int x = x0; x <= x1; ++x) {
            const uint16_t word = row[x];
            const uint16_t density = Volume::DataStructures::VoxelData::getVoxelDensity(word);
            lo = std::min(lo, density);
            hi = std::max(hi, density);
            mask = static_cast<uint16_t>(mask |
                                         (1u << Volume::DataStructures::VoxelData::getVoxelObjectID(word)));
          }
        }
      const size_t b = brickIndex(bx, by, bz);
      m_Bricks[b] = Brick{lo, hi, mask};
      if (gradients == nullptr) continue;
      // Squared lengths in single precision: their rounding (a few units of 2^-24) is far inside
      // the margin added below; an overflow gives infinity, which bounds nothing.
      float longest = 0.0f;
      bool unbounded = false;
      for (int z = z0; z <= z1; ++z)
        for (int y = y0; y <= y1; ++y) {
          const float* g = gradients + 3 * (static_cast<size_t>(z) * slice + static_cast<size_t>(y) * X + x0);
          const int n = x1 - x0 + 1;
          for (int k = 0; k < n; ++k) {
            const float gx = g[3 * k], gy = g[3 * k + 1], gz = g[3 * k + 2];
            const float squared = gx * gx + gy * gy + gz * gz;
            unbounded |= squared != squared;  // NaN
            longest = squared > longest ? squared : longest;
          }
        }
      m_MaxGradient[b] =
          unbounded ? INFINITE : std::sqrt(static_cast<double>(longest)) * (1.0 + 1e-6) + 1e-18;
    }
  });
}

std::shared_ptr<const EmptySpaceMap> EmptySpaceMap::of(const Volume::DataStructures::VoxelData& n_Voxels,
                                                       int n_Threads) {
  return n_Voxels.derived().get<EmptySpaceMap>(
      n_Voxels.revision(), [](const EmptySpaceMap&) { return true; },
      [&] {
        auto map = std::make_shared<EmptySpaceMap>();
        map->build(n_Voxels, n_Threads, n_Voxels.gradientData() != nullptr);
        return std::shared_ptr<const EmptySpaceMap>(std::move(map));
      });
}

std::shared_ptr<const ShortGradientCells> ShortGradientCells::of(
    const Volume::DataStructures::VoxelData& n_Voxels, double n_Limit, int n_Threads) {
  return n_Voxels.derived().get<ShortGradientCells>(
      n_Voxels.revision(), [&](const ShortGradientCells& n_Kept) { return n_Kept.limit() == n_Limit; },
      [&] { return build(n_Voxels, n_Limit, n_Threads); });
}

std::shared_ptr<const ShortGradientCells> ShortGradientCells::build(
    const Volume::DataStructures::VoxelData& n_Voxels, double n_Limit, int n_Threads) {
  const auto& dims = n_Voxels.VolumeDimension();
  const size_t row = dims[0], slice = row * dims[1], count = slice * dims[2];
  const size_t words = (count + 63) / 64;
  const float* gradients = n_Voxels.gradientData();
  // The bits are a shortcut: where their memory cannot be had, the casting goes without them.
  std::shared_ptr<ShortGradientCells> cells;
  try {
    cells = std::make_shared<ShortGradientCells>();
    cells->m_Limit = n_Limit;
    cells->m_Bits.assign(words, 0);
    if (gradients != nullptr && count > 0 && n_Limit > 0.0) {
      // Voxels first: the same bound as the bricks' (squared length in single precision, its
      // rounding far inside the margin; NaN is never short).
      std::vector<uint64_t> voxels(words, 0);
      constexpr int WORDSPERTASK = 256;
      const int tasks = static_cast<int>((words + WORDSPERTASK - 1) / WORDSPERTASK);
      Tools::parallelFor(tasks, n_Threads, [&](int n_Task, int) {
        const size_t first = static_cast<size_t>(n_Task) * WORDSPERTASK;
        const size_t last = std::min(words, first + WORDSPERTASK);
        for (size_t w = first; w < last; ++w) {
          uint64_t bits = 0;
          const size_t end = std::min(count, (w + 1) * 64);
          for (size_t v = w * 64; v < end; ++v) {
            const float* g = gradients + 3 * v;
            const float squared = g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
            const double bound = std::sqrt(static_cast<double>(squared)) * (1.0 + 1e-6) + 1e-18;
            if (bound < n_Limit) bits |= uint64_t{1} << (v & 63);
          }
          voxels[w] = bits;
        }
      });
      // Then cells: the corners sit at offsets 0, 1, row, row + 1 and the same a slice further; a
      // corner beyond the grid's end counts as not short.
      const auto at = [&](size_t n_Bit) -> uint64_t {
        const size_t w = n_Bit >> 6, shift = n_Bit & 63;
        const uint64_t low = w < words ? voxels[w] : 0;
        if (shift == 0) return low;
        const uint64_t high = w + 1 < words ? voxels[w + 1] : 0;
        return (low >> shift) | (high << (64 - shift));
      };
      const size_t offsets[8] = {0, 1, row, row + 1, slice, slice + 1, slice + row, slice + row + 1};
      Tools::parallelFor(tasks, n_Threads, [&](int n_Task, int) {
        const size_t first = static_cast<size_t>(n_Task) * WORDSPERTASK;
        const size_t last = std::min(words, first + WORDSPERTASK);
        for (size_t w = first; w < last; ++w) {
          uint64_t bits = ~uint64_t{0};
          for (const size_t o : offsets) bits &= at(w * 64 + o);
          cells->m_Bits[w] = bits;
        }
      });
    }
    // Blocks: every cell inside the grid and short. A block reaching the grid's upper faces holds
    // cells that are not inside, so it never counts.
    for (int a = 0; a < 3; ++a) cells->m_Blocks[a] = (dims[a] + BLOCK - 1) / BLOCK;
    cells->m_ShortBlocks.assign(cells->m_Blocks[0] * cells->m_Blocks[1] * cells->m_Blocks[2], 0);
    if (gradients != nullptr && count > 0 && n_Limit > 0.0) {
      const size_t BX = cells->m_Blocks[0], BY = cells->m_Blocks[1], BZ = cells->m_Blocks[2];
      Tools::parallelFor(static_cast<int>(BZ), n_Threads, [&](int n_Bz, int) {
        for (size_t by = 0; by < BY; ++by)
          for (size_t bx = 0; bx < BX; ++bx) {
            const size_t x0 = bx * BLOCK, y0 = by * BLOCK, z0 = static_cast<size_t>(n_Bz) * BLOCK;
            if (x0 + BLOCK >= dims[0] || y0 + BLOCK >= dims[1] || z0 + BLOCK >= dims[2]) continue;
            bool all = true;
            for (size_t z = z0; z < z0 + BLOCK && all; ++z)
              for (size_t y = y0; y < y0 + BLOCK && all; ++y)
                for (size_t x = x0; x < x0 + BLOCK && all; ++x) all = cells->isShort(z * slice + y * row + x);
            cells->m_ShortBlocks[(static_cast<size_t>(n_Bz) * BY + by) * BX + bx] = all ? 1 : 0;
          }
      });
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return cells;
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations
