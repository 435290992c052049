#pragma once

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/CastingOptions.h"
#include "engine/ClipRegion.h"
#include "engine/EmptySpaceMap.h"
#include "engine/ExactSteps.h"
#include "engine/FastInterpolationSW.h"
#include "math/Vector3.h"
#include "volume/VoxelData.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations {

/// What every ray of a pass marches through: the grid, the skipping structures and the switches.
/// Read-only while the rays are cast.
struct MarchGrid {
  /// Brick flags: the brick's samples are useless on every ray / on a ray that takes every visible
  /// sample whatever its gradient (a shifted importance ray).
  static constexpr uint8_t SKIPALWAYS = 1;
  static constexpr uint8_t SKIPSHIFTED = 2;
  /// Normal casting: every density of the brick is visible.
  static constexpr uint8_t ALLVISIBLE = 4;
  /// Object casting: every pipeline a sample of the brick could take drops it when its gradient is
  /// short.
  static constexpr uint8_t ALLTHRESHOLDED = 8;

  FastInterpolationSW fast;
  CastingOptions options;
  /// The caster's cell bounds of a position that locate() does not place: whole numbers of 16 bits
  /// (the footprint) instead of 32.
  bool bounds16 = false;
  /// Per brick of the summary (null: no brick flags).
  const uint8_t* brickFlags = nullptr;
  /// Per brick the chessboard distance in bricks to the nearest brick without SKIPALWAYS (null:
  /// bricks are passed one at a time).
  const uint8_t* brickReach = nullptr;
  /// The summary itself (null: no brick skipping of any kind).
  const EmptySpaceMap* map = nullptr;
  /// Per brick the chessboard distance in bricks to the nearest brick holding an object other than
  /// the general one (object 0): the footprint's blocks, once it knows object 0 (null: bricks are
  /// passed one at a time).
  const uint8_t* generalReach = nullptr;
  /// Cells whose every stored gradient is short (null: not known).
  const ShortGradientCells* shortCells = nullptr;
  /// The crop box and clip planes (null: nothing is clipped).
  const ClipRegion* clip = nullptr;
  size_t bricksX = 0, bricksXY = 0;
  double gridInside[3] = {0.0, 0.0, 0.0};  // dimension − 1: a cell is inside while ⌊x⌋ + 1 < dimension

  MarchGrid() = default;
  /// The grid with no skipping structures yet; with n_Bounds16 the coordinates of located cells are
  /// capped at 32767, as the footprint's 16-bit cell bounds are.
  MarchGrid(const Volume::DataStructures::VoxelData& n_Voxels, const CastingOptions& n_Options,
            bool n_Bounds16 = false)
      : fast(n_Voxels, n_Bounds16 ? 32767.0 : std::numeric_limits<double>::infinity()),
        options(n_Options),
        bounds16(n_Bounds16) {
    const auto& dims = n_Voxels.VolumeDimension();
    for (int a = 0; a < 3; ++a) gridInside[a] = static_cast<double>(dims[a]) - 1.0;
  }
  /// Brick skipping with n_Map and its flags (and reach, when not null).
  void useBricks(const EmptySpaceMap* n_Map, const uint8_t* n_Flags, const uint8_t* n_Reach) {
    map = n_Map;
    brickFlags = n_Flags;
    brickReach = options.brickReach ? n_Reach : nullptr;
    bricksX = n_Map ? static_cast<size_t>(n_Map->bricksX()) : 0;
    bricksXY = n_Map ? bricksX * static_cast<size_t>(n_Map->bricksY()) : 0;
  }

  /// Clipping by n_Region (not copied) where it clips anything.
  void useClipping(const ClipRegion* n_Region) {
    clip = n_Region != nullptr && n_Region->active() ? n_Region : nullptr;
  }

  size_t brickOf(const FastInterpolationSW::Cell& n_Cell) const {
    return static_cast<size_t>(n_Cell.zd >> EmptySpaceMap::BRICKSHIFT) * bricksXY +
           static_cast<size_t>(n_Cell.yd >> EmptySpaceMap::BRICKSHIFT) * bricksX +
           static_cast<size_t>(n_Cell.xd >> EmptySpaceMap::BRICKSHIFT);
  }

  /// ⌊v⌋ and ⌈v⌉ (⌊v⌋ + 1 when equal), as whole numbers of 32 or 16 bits.
  void cellBounds(double n_Value, double& n_Down, double& n_Up) const {
    if (n_Value >= 0.0 && n_Value < (bounds16 ? 32767.0 : 2147483648.0)) {
      // Truncation is the floor here and the upper bound always floor + 1.
      n_Down = static_cast<double>(static_cast<int32_t>(n_Value));
      n_Up = n_Down + 1.0;
      return;
    }
    if (!bounds16) {
      n_Down = std::floor(n_Value);
      n_Up = std::ceil(n_Value);
      if (n_Down == n_Up) n_Up = n_Down + 1.0;
      return;
    }
    const auto toInt16 = [](double v) {
      // Clamp first: converting an out-of-range double to an integer is undefined.
      const double clamped = std::clamp(std::isnan(v) ? 0.0 : v, -2147483648.0, 2147483647.0);
      return static_cast<int16_t>(static_cast<int32_t>(clamped));
    };
    const int16_t down = toInt16(std::floor(n_Value));
    int16_t up = toInt16(std::ceil(n_Value));
    if (up == down) up = static_cast<int16_t>(down + 1);
    n_Down = down;
    n_Up = up;
  }
};

/// One position of a ray that may contribute, as a march yields it.
struct MarchPoint {
  Tools::Vector3 position;
  /// The position's number along the ray, from 0.
  int32_t index = 0;
  /// The cell lies inside the grid; then `cell` holds its corner (weights follow on demand).
  bool inside = false;
  FastInterpolationSW::Cell cell;
  /// The brick's flags (0 where not known).
  uint8_t brickFlags = 0;
  /// The position lies outside the crop box or a clip plane: its sample is taken only where its
  /// object is kept whole (yielded so only when some object is).
  bool clipped = false;

  /// The caster's cell bounds of the position.
  void bounds(double& n_Xd, double& n_Xu, double& n_Yd, double& n_Yu, double& n_Zd, double& n_Zu) const {
    if (inside) {
      cell.bounds(n_Xd, n_Xu, n_Yd, n_Yu, n_Zd, n_Zu);
      return;
    }
    n_Xd = m_Bounds[0], n_Xu = m_Bounds[1], n_Yd = m_Bounds[2];
    n_Yu = m_Bounds[3], n_Zd = m_Bounds[4], n_Zu = m_Bounds[5];
  }

 private:
  friend class RayMarch;
  double m_Bounds[6] = {};  // where the cell is not inside the grid
};

/// The rules of one ray: what makes its positions useless.
struct MarchRules {
  /// Brick flags that make a brick's positions useless (0: none).
  uint8_t skipBits = 0;
  /// Whole blocks of such bricks at once where the grid has the reach (normal casting).
  bool reach = false;
  /// Positions in short-gradient cells are useless (their sample would be dropped)...
  bool shortCells = false;
  /// ... where the brick has all of these flags.
  uint8_t shortRequires = 0;
  /// Positions in bricks holding only the objects of knownObjects are useless (the footprint).
  bool knownObjects = false;
  /// The prefetch also asks for the stored gradients.
  bool prefetchGradients = false;
  /// How many steps ahead of the next position the prefetch reaches (0: that position itself).
  int lookAhead = 0;
};

/// Marches one ray from its first position, n_Count positions n_Step apart (each the previous
/// plus the step, rounded as the additions round), and yields the positions that may contribute:
/// every shortcut of the traversal (locating the cell, the brick and reach walk, short-gradient
/// cells and blocks, the step bounds, the long exact steps, the prefetch) lives here, each behind
/// its switch. A caster's loop is `while (march.next(p)) { ...the sample at p... }`.
class RayMarch {
 public:
  explicit RayMarch(const MarchGrid& n_Grid) : m_Grid(n_Grid) {}

  void start(const Tools::Vector3& n_Start, const Tools::Vector3& n_Step, int32_t n_Count,
             const MarchRules& n_Rules) {
    m_Position = n_Start;
    m_Step = n_Step;
    m_Count = n_Count;
    m_Total = n_Count;
    m_Next = 0;
    m_Rules = n_Rules;
    m_SureFrom = m_MaybeFrom = 0;
    m_SureTo = m_MaybeTo = std::numeric_limits<int32_t>::max();
    m_KeepWhole = false;
    m_Clipping = m_Grid.clip != nullptr;
    if (m_Clipping) clip();
    // A rule holds only where the grid has what it needs.
    const bool flags = m_Grid.map != nullptr && m_Grid.brickFlags != nullptr;
    if (!flags) m_Rules.skipBits = 0;
    m_Rules.reach = m_Rules.reach && flags && m_Grid.brickReach != nullptr;
    m_Rules.knownObjects = m_Rules.knownObjects && m_Grid.map != nullptr;
    m_Rules.shortCells =
        m_Rules.shortCells && m_Grid.shortCells != nullptr && (m_Rules.shortRequires == 0 || flags);
    const double v[3] = {n_Step.X(), n_Step.Y(), n_Step.Z()};
    for (int a = 0; a < 3; ++a) m_Inverse[a] = v[a] != 0.0 ? 1.0 / v[a] : 0.0;
    m_Ahead = n_Step.multSkalar(static_cast<double>(n_Rules.lookAhead));
  }

  /// The IDs that make a brick's positions useless under `knownObjects` (bit i: object i).
  void knownObjects(uint32_t n_Mask) { m_Known = n_Mask; }

  /// The next position that may contribute; false once the ray has none left. A caster whose grid
  /// clips nothing calls next<false>, which has no clipping test at all (chosen once per ray).
  template <bool Clipping = true>
  [[gnu::always_inline]] bool next(MarchPoint& n_Point) {
    const MarchGrid& g = m_Grid;
    assert(Clipping || !m_Clipping);
    while (m_Next < m_Count) {
      // Outside the positions certainly kept, the clipping tests the position itself.
      bool clipped = false;
      if (Clipping && m_Clipping && (m_Next < m_SureFrom || m_Next >= m_SureTo)) [[unlikely]] {
        clipped = m_Next < m_MaybeFrom || m_Next >= m_MaybeTo || !g.clip->keeps(m_Position);
        if (clipped && !m_KeepWhole) {
          pass(0);
          continue;
        }
      }
      FastInterpolationSW::Cell& cell = n_Point.cell;
      const bool inside = place(m_Position, n_Point);
      if (Clipping && clipped && inside && g.map != nullptr &&
          (g.map->brick(g.brickOf(cell)).objectMask & g.clip->KeepWhole) == 0) {
        // No object kept whole occurs here: pass the positions certainly removed in the brick.
        int64_t more = 0;
        if (m_Next < m_MaybeFrom)
          more =
              std::min<int64_t>(stepsWithin(cell, 0.0, EmptySpaceMap::BRICKSHIFT), m_MaybeFrom - 1 - m_Next);
        else if (m_Next >= m_MaybeTo)
          more = stepsWithin(cell, 0.0, EmptySpaceMap::BRICKSHIFT);
        pass(more);
        continue;
      }
      uint8_t flags = 0;
      if (inside && g.brickFlags != nullptr) {
        const size_t brick = g.brickOf(cell);
        flags = g.brickFlags[brick];
        if ((flags & m_Rules.skipBits) != 0) {
          // Nothing a sample here could do changes anything: walk on past the positions that
          // certainly stay in the brick (or in the block of such bricks around it).
          const double around =
              m_Rules.reach ? static_cast<double>(g.brickReach[brick] - 1) * EmptySpaceMap::BRICK : 0.0;
          pass(stepsWithin(cell, around, EmptySpaceMap::BRICKSHIFT));
          continue;
        }
      }
      if (inside && m_Rules.knownObjects) {
        const size_t index = g.brickOf(cell);
        if ((g.map->brick(index).objectMask & ~m_Known) == 0) {
          // With object 0 known, so is everything in the block of bricks around holding nothing else.
          const uint8_t reach = g.generalReach != nullptr && (m_Known & 1u) != 0 ? g.generalReach[index] : 0;
          pass(stepsWithin(cell, reach > 1 ? static_cast<double>(reach - 1) * EmptySpaceMap::BRICK : 0.0,
                           EmptySpaceMap::BRICKSHIFT));
          continue;
        }
      }
      if (inside && m_Rules.shortCells && (flags & m_Rules.shortRequires) == m_Rules.shortRequires &&
          g.shortCells->isShort(cell.base)) {
        // Every gradient this cell can give is short: its sample is dropped whatever it holds,
        // and so is every sample certainly in a block of such cells.
        const bool block = g.options.shortBlocks && g.shortCells->isShortBlock(cell.xd, cell.yd, cell.zd);
        pass(block ? stepsWithin(cell, 0.0, ShortGradientCells::BLOCKSHIFT) : 0);
        continue;
      }
      n_Point.position = m_Position;
      n_Point.index = m_Next;
      n_Point.brickFlags = flags;
      if constexpr (Clipping) n_Point.clipped = clipped;
      m_Position = Tools::Vector3::Addition(m_Position, m_Step);
      ++m_Next;
      if (g.options.prefetch)
        g.fast.prefetch(Tools::Vector3::Addition(m_Position, m_Ahead), m_Rules.prefetchGradients);
      return true;
    }
    return false;
  }

  /// The positions the march has passed (yielded or not): the number after the last one reached.
  int32_t passed() const { return m_Next; }
  /// The positions after the last one reached.
  int32_t remaining() const { return m_Count - m_Next; }
  const Tools::Vector3& step() const { return m_Step; }

  /// Whether the ray takes a sample at its position n_Index (at n_Position, as the march forms it)
  /// or at one after it, whatever the skipping rules say of them: a position that the clipping
  /// keeps, or one outside whose object n_KeptWhole(point) finds kept whole.
  template <typename KeptWhole>
  bool takesFrom(const Tools::Vector3& n_Position, int32_t n_Index, KeptWhole&& n_KeptWhole) const {
    if (n_Index >= m_Total) return false;
    if (m_Grid.clip == nullptr) return true;
    RayMarch rest(m_Grid);
    rest.start(n_Position, m_Step, m_Total - n_Index, MarchRules{});
    MarchPoint q;
    while (rest.next(q))
      if (!q.clipped || n_KeptWhole(q)) return true;
    return false;
  }

 private:
  /// Locates n_Position's cell (and where it does not lie inside the grid, its bounds); true when
  /// the cell lies inside the grid.
  [[gnu::always_inline]] bool place(const Tools::Vector3& n_Position, MarchPoint& n_Point) const {
    const MarchGrid& g = m_Grid;
    if (g.options.cellLocation) {
      n_Point.inside = g.fast.locate(n_Position, n_Point.cell);
      if (n_Point.inside) return true;
    }
    double* b = n_Point.m_Bounds;
    g.cellBounds(n_Position.X(), b[0], b[1]);
    g.cellBounds(n_Position.Y(), b[2], b[3]);
    g.cellBounds(n_Position.Z(), b[4], b[5]);
    // A cell inside the grid is the same cell however it is found; with cellLocation on, locate()
    // has said no already.
    n_Point.inside = !g.options.cellLocation &&
                     g.fast.prepare(n_Position, b[0], b[1], b[2], b[3], b[4], b[5], n_Point.cell);
    return n_Point.inside;
  }

  /// The ray's positions the clipping certainly keeps and those it certainly removes, from the
  /// line the positions follow and a margin far above their rounding: each bound of the box and
  /// each plane is a linear function of the position's number, f(k) = f0 + k·fv, that the
  /// accumulated positions miss by less than the margin. Without a kept-whole object the ray
  /// starts at the first position that may be kept (formed by the additions, exactly) and ends
  /// after the last. With the switch off every position is tested.
  void clip() {
    const ClipRegion& region = *m_Grid.clip;
    m_KeepWhole = region.KeepWhole != 0;
    if (!m_Grid.options.clipIntervals) {
      m_SureFrom = m_SureTo = 0;
    } else {
      const double s[3] = {m_Position.X(), m_Position.Y(), m_Position.Z()};
      const double v[3] = {m_Step.X(), m_Step.Y(), m_Step.Z()};
      const double count = static_cast<double>(m_Total);
      double reach[3];
      for (int a = 0; a < 3; ++a) reach[a] = std::fabs(s[a]) + (count + 1.0) * std::fabs(v[a]);
      int64_t sureFrom = 0, sureTo = INT64_MAX, maybeFrom = 0, maybeTo = INT64_MAX;
      const auto cut = [&](const double(&n)[3], double b) {
        const double f0 = ((n[0] * s[0] + n[1] * s[1]) + n[2] * s[2]) - b;
        const double fv = (n[0] * v[0] + n[1] * v[1]) + n[2] * v[2];
        const double size =
            std::fabs(n[0]) * reach[0] + std::fabs(n[1]) * reach[1] + std::fabs(n[2]) * reach[2];
        const double margin = 0x1p-48 * ((count + 16.0) * size + std::fabs(b));
        // Whole numbers within [−2, count + 2] (the rest lies beyond the ray anyway); what is no
        // number claims nothing (n_Fallback).
        const auto index = [&](double k, double n_Fallback) {
          return static_cast<int64_t>(std::isnan(k) ? n_Fallback : std::clamp(k, -2.0, count + 2.0));
        };
        if (fv > 0.0) {
          sureFrom = std::max(sureFrom, index(std::ceil((margin - f0) / fv), count + 2.0) + 1);
          maybeFrom = std::max(maybeFrom, index(std::floor((-margin - f0) / fv), -2.0) - 1);
        } else if (fv < 0.0) {
          sureTo = std::min(sureTo, index(std::floor((margin - f0) / fv), -2.0));
          maybeTo = std::min(maybeTo, index(std::ceil((-margin - f0) / fv), count + 2.0) + 2);
        } else if (f0 < -margin) {
          maybeTo = 0;
        } else if (!(f0 >= margin)) {
          sureTo = 0;
        }
      };
      if (const auto& box = region.CropBox) {
        for (int a = 0; a < 3; ++a) {
          double n[3] = {0.0, 0.0, 0.0};
          n[a] = 1.0;
          cut(n, box->Lower[static_cast<size_t>(a)]);
          n[a] = -1.0;
          cut(n, -box->Upper[static_cast<size_t>(a)]);
        }
      }
      for (const ClipRegion::Plane& plane : region.Planes)
        if (plane.Enabled) {
          const double n[3] = {plane.Normal[0], plane.Normal[1], plane.Normal[2]};
          cut(n, plane.Offset);
        }
      const auto narrow = [](int64_t k) {
        return static_cast<int32_t>(std::clamp<int64_t>(k, 0, std::numeric_limits<int32_t>::max()));
      };
      m_SureFrom = narrow(sureFrom);
      m_SureTo = narrow(sureTo);
      m_MaybeFrom = narrow(maybeFrom);
      m_MaybeTo = narrow(maybeTo);
    }
    if (m_KeepWhole) return;
    m_Count = std::min(m_Count, m_MaybeTo);
    if (m_MaybeFrom >= m_Count) {
      m_Next = m_Count;
    } else if (m_MaybeFrom > 0) {
      m_Position = addRepeatedly(m_Position, m_Step, m_MaybeFrom, m_Grid.options.exactLongSteps);
      m_Next = m_MaybeFrom;
    }
  }

  /// Passes the current position and n_More after it (at most to the ray's last).
  [[gnu::always_inline]] void pass(int64_t n_More) {
    n_More = std::min<int64_t>(n_More, m_Count - 1 - m_Next);
    if (n_More > 0) {
      m_Position = addRepeatedly(m_Position, m_Step, n_More, m_Grid.options.exactLongSteps);
      m_Next += static_cast<int32_t>(n_More);
    }
    m_Position = Tools::Vector3::Addition(m_Position, m_Step);
    ++m_Next;
  }

  /// A number of further steps from the current position that certainly stay in the block of
  /// 2^n_Shift-cubes reaching n_Around voxels beyond the cube of n_Cell on every side, clipped to
  /// the cells inside the grid: the distance to the block's faces less a margin far above the
  /// rounding of the accumulated positions (and of the reciprocal steps).
  [[gnu::always_inline]] int64_t stepsWithin(const FastInterpolationSW::Cell& n_Cell, double n_Around,
                                             int n_Shift) const {
    constexpr double MARGIN = 1e-6;
    const double size = static_cast<double>(1 << n_Shift);
    const int32_t lower[3] = {n_Cell.xd, n_Cell.yd, n_Cell.zd};
    const double p[3] = {m_Position.X(), m_Position.Y(), m_Position.Z()};
    const double v[3] = {m_Step.X(), m_Step.Y(), m_Step.Z()};
    double t = 1e18;
    for (int a = 0; a < 3; ++a) {
      const double cubeLow = static_cast<double>((lower[a] >> n_Shift) << n_Shift);
      if (v[a] > 0.0) {
        const double high = std::min(cubeLow + size + n_Around, m_Grid.gridInside[a]);
        t = std::min(t, (high - MARGIN - p[a]) * m_Inverse[a]);
      } else if (v[a] < 0.0) {
        const double low = std::max(cubeLow - n_Around, 0.0);
        t = std::min(t, (p[a] - low - MARGIN) * -m_Inverse[a]);
      }
    }
    return t >= 1.0 ? static_cast<int64_t>(t) : 0;
  }

  const MarchGrid& m_Grid;
  MarchRules m_Rules;
  Tools::Vector3 m_Position;
  Tools::Vector3 m_Step;
  double m_Inverse[3] = {0.0, 0.0, 0.0};
  Tools::Vector3 m_Ahead;
  int32_t m_Count = 0;
  /// The ray's positions as started (m_Count may end it earlier: after the last one kept).
  int32_t m_Total = 0;
  int32_t m_Next = 0;
  // The clipping: positions [m_SureFrom, m_SureTo) are certainly kept, those outside
  // [m_MaybeFrom, m_MaybeTo) certainly removed, the others tested.
  int32_t m_SureFrom = 0, m_SureTo = std::numeric_limits<int32_t>::max();
  int32_t m_MaybeFrom = 0, m_MaybeTo = std::numeric_limits<int32_t>::max();
  bool m_KeepWhole = false;
  bool m_Clipping = false;
  uint32_t m_Known = 0;
};

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations
