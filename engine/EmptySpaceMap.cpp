// The summaries' scans in vectors (run-time dispatch): minima, maxima and object sets are the same
// in any order; every squared length is formed per voxel as the scalar code forms it.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/EmptySpaceMap.cpp"
#include "engine/EmptySpaceMap.h"

#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

/// Scans a row of bricks: the voxel rows y0…y1 of the slices z0…z1, every x, folded first across
/// the rows into one value per x (vectors along x), then per brick across its x0…x1 = x0 + BRICK
/// (the apron included). n_Scans receives one BrickScan per brick; n_Columns holds 6·X entries of
/// scratch space.
void ScanBrickRow(const uint16_t* HWY_RESTRICT n_Words, const float* HWY_RESTRICT n_Gradients, size_t n_X,
                  size_t n_Slice, int y0, int y1, int z0, int z1, int n_Brick,
                  BrickScan* HWY_RESTRICT n_Scans, uint16_t* HWY_RESTRICT n_Columns,
                  float* HWY_RESTRICT n_Squared) {
  const hn::ScalableTag<uint16_t> d16;
  const size_t N16 = hn::Lanes(d16);
  uint16_t* lo = n_Columns;
  uint16_t* hi = lo + n_X;
  uint16_t* idLo = hi + n_X;
  uint16_t* idHi = idLo + n_X;
  for (size_t x = 0; x < n_X; ++x) lo[x] = 0x0FFF, hi[x] = 0, idLo[x] = 15, idHi[x] = 0;
  const auto densityBits = hn::Set(d16, 0x0FFF);
  for (int z = z0; z <= z1; ++z)
    for (int y = y0; y <= y1; ++y) {
      const uint16_t* row = n_Words + static_cast<size_t>(z) * n_Slice + static_cast<size_t>(y) * n_X;
      size_t x = 0;
      for (; x + N16 <= n_X; x += N16) {
        const auto w = hn::LoadU(d16, row + x);
        const auto density = hn::And(w, densityBits);
        const auto id = hn::ShiftRight<12>(w);
        hn::StoreU(hn::Min(hn::LoadU(d16, lo + x), density), d16, lo + x);
        hn::StoreU(hn::Max(hn::LoadU(d16, hi + x), density), d16, hi + x);
        hn::StoreU(hn::Min(hn::LoadU(d16, idLo + x), id), d16, idLo + x);
        hn::StoreU(hn::Max(hn::LoadU(d16, idHi + x), id), d16, idHi + x);
      }
      for (; x < n_X; ++x) {
        const uint16_t density = row[x] & 0x0FFF, id = static_cast<uint16_t>(row[x] >> 12);
        lo[x] = std::min(lo[x], density);
        hi[x] = std::max(hi[x], density);
        idLo[x] = std::min(idLo[x], id);
        idHi[x] = std::max(idHi[x], id);
      }
    }
  // Squared lengths in single precision, formed per voxel as the scalar code forms them; the
  // largest per x (NaN never enters the comparison and is noted apart).
  float* longest = n_Squared;
  float* nan = longest + n_X;
  if (n_Gradients != nullptr) {
    const hn::ScalableTag<float> df;
    const size_t NF = hn::Lanes(df);
    for (size_t x = 0; x < n_X; ++x) longest[x] = 0.0f, nan[x] = 0.0f;
    for (int z = z0; z <= z1; ++z)
      for (int y = y0; y <= y1; ++y) {
        const float* g = n_Gradients + 3 * (static_cast<size_t>(z) * n_Slice + static_cast<size_t>(y) * n_X);
        size_t x = 0;
        for (; x + NF <= n_X; x += NF) {
          hn::Vec<decltype(df)> gx, gy, gz;
          hn::LoadInterleaved3(df, g + 3 * x, gx, gy, gz);
          const auto squared = hn::Add(hn::Add(hn::Mul(gx, gx), hn::Mul(gy, gy)), hn::Mul(gz, gz));
          const auto kept = hn::LoadU(df, longest + x);
          hn::StoreU(hn::IfThenElse(hn::Gt(squared, kept), squared, kept), df, longest + x);
          hn::StoreU(hn::Or(hn::LoadU(df, nan + x), hn::VecFromMask(df, hn::IsNaN(squared))), df, nan + x);
        }
        for (; x < n_X; ++x) {
          const float gx = g[3 * x], gy = g[3 * x + 1], gz = g[3 * x + 2];
          const float squared = gx * gx + gy * gy + gz * gz;
          if (squared != squared) nan[x] = 1.0f;
          longest[x] = squared > longest[x] ? squared : longest[x];
        }
      }
  }
  const int X = static_cast<int>(n_X);
  for (int bx = 0, x0 = 0; x0 < X; ++bx, x0 += n_Brick) {
    const int x1 = std::min(X - 1, x0 + n_Brick);
    BrickScan scan;
    uint16_t idLow = 15, idHigh = 0;
    for (int x = x0; x <= x1; ++x) {
      scan.lo = std::min(scan.lo, lo[x]);
      scan.hi = std::max(scan.hi, hi[x]);
      idLow = std::min(idLow, idLo[x]);
      idHigh = std::max(idHigh, idHi[x]);
      if (n_Gradients != nullptr) {
        scan.longest = longest[x] > scan.longest ? longest[x] : scan.longest;
        scan.unbounded |= nan[x] != 0.0f;
      }
    }
    if (idLow == idHigh) {
      scan.mask = static_cast<uint16_t>(1u << idLow);
    } else {
      // Several objects: their set voxel by voxel.
      for (int z = z0; z <= z1; ++z)
        for (int y = y0; y <= y1; ++y) {
          const uint16_t* row = n_Words + static_cast<size_t>(z) * n_Slice + static_cast<size_t>(y) * n_X;
          for (int x = x0; x <= x1; ++x)
            scan.mask = static_cast<uint16_t>(scan.mask | (1u << (row[x] >> 12)));
        }
    }
    n_Scans[bx] = scan;
  }
}

/// The bits of 64 voxels from n_First (fewer at the grid's end: n_Count) whose stored gradient is
/// certainly shorter than n_Limit.
uint64_t ShortVoxelBits(const float* HWY_RESTRICT n_Gradients, size_t n_First, size_t n_Count,
                        double n_Limit) {
  const hn::ScalableTag<float> df;
  const size_t NF = hn::Lanes(df);
  // The squared lengths in single precision, voxel by voxel as the scalar code forms them.
  HWY_ALIGN float squared[64 + HWY_MAX_BYTES / sizeof(float)];
  const float* g = n_Gradients + 3 * n_First;
  size_t v = 0;
  for (; v + NF <= n_Count; v += NF) {
    hn::Vec<decltype(df)> gx, gy, gz;
    hn::LoadInterleaved3(df, g + 3 * v, gx, gy, gz);
    hn::Store(hn::Add(hn::Add(hn::Mul(gx, gx), hn::Mul(gy, gy)), hn::Mul(gz, gz)), df, squared + v);
  }
  for (; v < n_Count; ++v) {
    const float* c = g + 3 * v;
    squared[v] = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
  }
  // Their bounds in double precision.
  const hn::CappedTag<double, 4> dd;
  const hn::Rebind<float, decltype(dd)> dh;
  const size_t ND = hn::Lanes(dd);
  const auto grow = hn::Set(dd, 1.0 + 1e-6), tiny = hn::Set(dd, 1e-18), limit = hn::Set(dd, n_Limit);
  uint64_t bits = 0;
  v = 0;
  for (; v + ND <= n_Count; v += ND) {
    const auto bound = hn::Add(hn::Mul(hn::Sqrt(hn::PromoteTo(dd, hn::LoadU(dh, squared + v))), grow), tiny);
    uint8_t below[8] = {};
    hn::StoreMaskBits(dd, hn::Lt(bound, limit), below);
    bits |= uint64_t{below[0]} << v;
  }
  for (; v < n_Count; ++v) {
    const double bound = std::sqrt(static_cast<double>(squared[v])) * (1.0 + 1e-6) + 1e-18;
    if (bound < n_Limit) bits |= uint64_t{1} << v;
  }
  return bits;
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include <limits>
#include <new>
#include <vector>

#include "math/Parallel.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations {

HWY_EXPORT(ScanBrickRow);
HWY_EXPORT(ShortVoxelBits);

// By two raster passes over the 26 neighbours.
void reachOfMarkedBricks(const std::vector<uint8_t>& n_Flags, uint8_t n_Bit, const EmptySpaceMap& n_Map,
                         std::vector<uint8_t>& n_Reach) {
  const int X = n_Map.bricksX(), Y = n_Map.bricksY(), Z = n_Map.bricksZ();
  n_Reach.resize(n_Flags.size());
  for (size_t b = 0; b < n_Flags.size(); ++b) n_Reach[b] = (n_Flags[b] & n_Bit) != 0 ? 255 : 0;
  const auto sweep = [&](int n_Direction) {
    for (int zi = 0; zi < Z; ++zi)
      for (int yi = 0; yi < Y; ++yi)
        for (int xi = 0; xi < X; ++xi) {
          const int x = n_Direction > 0 ? xi : X - 1 - xi, y = n_Direction > 0 ? yi : Y - 1 - yi,
                    z = n_Direction > 0 ? zi : Z - 1 - zi;
          uint8_t& here = n_Reach[n_Map.brickIndex(x, y, z)];
          if (here <= 1) continue;
          // The 13 neighbours the sweep has passed already.
          for (int dz = -1; dz <= 0; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
              for (int dx = -1; dx <= 1; ++dx) {
                if (dz == 0 && (dy > 0 || (dy == 0 && dx >= 0))) continue;
                const int nx = x + n_Direction * dx, ny = y + n_Direction * dy, nz = z + n_Direction * dz;
                if (nx < 0 || ny < 0 || nz < 0 || nx >= X || ny >= Y || nz >= Z) continue;
                const uint8_t other = n_Reach[n_Map.brickIndex(nx, ny, nz)];
                if (other + 1 < here) here = static_cast<uint8_t>(other + 1);
              }
        }
  };
  sweep(1);
  sweep(-1);
}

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
    std::vector<BrickScan> scans(static_cast<size_t>(m_Count[0]));
    std::vector<uint16_t> columns(4 * static_cast<size_t>(X));
    std::vector<float> squared(2 * static_cast<size_t>(X));
    HWY_DYNAMIC_DISPATCH(ScanBrickRow)
    (words, gradients, static_cast<size_t>(X), slice, y0, y1, z0, z1, BRICK, scans.data(), columns.data(),
     squared.data());
    for (int bx = 0; bx < m_Count[0]; ++bx) {
      const BrickScan& scan = scans[static_cast<size_t>(bx)];
      const size_t b = brickIndex(bx, by, bz);
      m_Bricks[b] = Brick{scan.lo, scan.hi, scan.mask};
      if (gradients == nullptr) continue;
      // Squared lengths in single precision: their rounding (a few units of 2^-24) is far inside
      // the margin added below; an overflow gives infinity, which bounds nothing.
      m_MaxGradient[b] =
          scan.unbounded ? INFINITE : std::sqrt(static_cast<double>(scan.longest)) * (1.0 + 1e-6) + 1e-18;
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
          const size_t end = std::min(count, (w + 1) * 64);
          voxels[w] = HWY_DYNAMIC_DISPATCH(ShortVoxelBits)(gradients, w * 64, end - w * 64, n_Limit);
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

#endif  // HWY_ONCE
