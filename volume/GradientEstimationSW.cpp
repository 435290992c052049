// The gradient pass over whole rows: compiled once per instruction set (run-time dispatch), each
// lane doing the per-voxel operations in their order, with no fused multiply-add.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each further instruction set, so the row
// functions below exist once per target, each in its own HWY_NAMESPACE. The path must follow the
// file if it is moved or renamed, because otherwise the extra passes cannot find it.
#define HWY_TARGET_INCLUDE "volume/GradientEstimationSW.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

// From here to HWY_AFTER_NAMESPACE the compiler may use instructions that the running processor
// lacks, so these functions are reached only through the dispatch tables further down. They take
// plain pointers and strides because the grid types are included only in the HWY_ONCE section.
HWY_BEFORE_NAMESPACE();
namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

/// The densities of as many neighbouring voxels as the vector has lanes, from n_Words, as floats.
template <class D>
HWY_INLINE hn::Vec<D> densities(D d, const uint16_t* HWY_RESTRICT n_Words) {
  // Has as many lanes as d at half the width, so the load reads exactly one word per float lane.
  // The load is unaligned because neighbour addresses can start at any voxel.
  const hn::Rebind<uint16_t, D> d16;
  const hn::Rebind<int32_t, D> d32;
  const auto words = hn::PromoteTo(d32, hn::LoadU(d16, n_Words));
  // Only the low 12 bits of a word are density: 0x3064 gives 0x0064, which is 100. The result has
  // to agree with VoxelData::getVoxelDensity, since one row can mix vector and per-voxel results.
  return hn::ConvertTo(d, hn::And(words, hn::Set(d32, 0x0FFF)));
}

/// Central differences for the voxels n_First … n_First + n_Count − 1 of one row (linear
/// indices), all six neighbours of each inside the grid; returns how many were done (a whole
/// number of vectors).
size_t DifferencesRow(const uint16_t* HWY_RESTRICT n_Words, size_t n_Row, size_t n_Slice, size_t n_First,
                      size_t n_Count, float* HWY_RESTRICT n_Out) {
  const hn::ScalableTag<float> d;
  const size_t N = hn::Lanes(d);
  const auto half = hn::Set(d, 0.5f);
  size_t done = 0;
  // Stops before a partial vector and leaves the rest to the caller: with 8 lanes and n_Count 20
  // it handles 16 voxels and returns 16.
  for (; done + N <= n_Count; done += N) {
    const uint16_t* w = n_Words + n_First + done;
    const auto xp = densities(d, w + 1), xm = densities(d, w - 1);
    const auto yp = densities(d, w + n_Row), ym = densities(d, w - n_Row);
    const auto zp = densities(d, w + n_Slice), zm = densities(d, w - n_Slice);
    const auto gx = hn::Mul(half, hn::Sub(xp, xm));
    const auto gy = hn::Mul(half, hn::Sub(yp, ym));
    const auto gz = hn::Mul(half, hn::Sub(zp, zm));
    // Writes x, y, z of one voxel after the other, three floats each, hence the factor 3 in the
    // offset.
    hn::StoreInterleaved3(gx, gy, gz, d, n_Out + 3 * done);
  }
  return done;
}

/// The three sums of the regression, term by term in their order: the cell and its sign (the
/// first term of each is negated).
struct Term {
  // Index 0 to 26 into the cube of weighted densities. The centre, 13, appears in none of the
  // tables.
  int8_t cell;
  bool add;
};
// Cells with n % 3 == 0 lie at dx = -1 and are subtracted, those with n % 3 == 2 lie at dx = +1
// and are added; cells with dx = 0 do not count. The middle slice comes first, as in the scalar
// sum for gx. Float addition depends on order, so reordering one of the two would change the last
// bits of the result.
constexpr Term GX[18] = {{9, false},  {11, true}, {12, false}, {14, true}, {15, false}, {17, true},
                         {0, false},  {2, true},  {3, false},  {5, true},  {6, false},  {8, true},
                         {18, false}, {20, true}, {21, false}, {23, true}, {24, false}, {26, true}};
// The sign follows dy = n / 3 % 3 - 1, for example cell 16 has 16 / 3 % 3 = 2, so dy = +1 and it
// is added.
constexpr Term GY[18] = {{9, false},  {10, false}, {11, false}, {15, true}, {16, true}, {17, true},
                         {0, false},  {1, false},  {2, false},  {6, true},  {7, true},  {8, true},
                         {18, false}, {19, false}, {20, false}, {24, true}, {25, true}, {26, true}};
// The sign follows dz: the slice before (0 to 8) is subtracted, then the slice after (18 to 26) is
// added. Unlike in the other two tables, no term comes from the middle slice.
constexpr Term GZ[18] = {{0, false}, {1, false}, {2, false}, {3, false}, {4, false}, {5, false},
                         {6, false}, {7, false}, {8, false}, {18, true}, {19, true}, {20, true},
                         {21, true}, {22, true}, {23, true}, {24, true}, {25, true}, {26, true}};

template <class V>
HWY_INLINE V term(V n_Sum, V n_Cell, bool n_Add) {
  return n_Add ? hn::Add(n_Sum, n_Cell) : hn::Sub(n_Sum, n_Cell);
}

/// The 4D regression for the same kind of row (all 26 neighbours inside the grid), two vectors
/// at a time so that their chains of additions overlap.
size_t RegressionRow(const uint16_t* HWY_RESTRICT n_Words, size_t n_Row, size_t n_Slice, size_t n_First,
                     size_t n_Count, const float* HWY_RESTRICT n_Weights, float* HWY_RESTRICT n_Out) {
  const hn::ScalableTag<float> d;
  using V = hn::Vec<decltype(d)>;
  const size_t N = hn::Lanes(d);
  // Signed, because about half of the neighbours lie before the voxel. Cell 5 has dz = -1, dy = 0
  // and dx = +1, so its offset is -n_Slice + 1.
  std::ptrdiff_t offsets[27];
  for (int n = 0; n < 27; ++n)
    offsets[n] = (n / 9 - 1) * static_cast<std::ptrdiff_t>(n_Slice) +
                 (n / 3 % 3 - 1) * static_cast<std::ptrdiff_t>(n_Row) + (n % 3 - 1);
  size_t done = 0;
  for (; done + N <= n_Count; done += 2 * N) {
    // When only one vector still fits, b repeats a, so the second half reads no words beyond the
    // row's range and its result is dropped. With 8 lanes and n_Count 28, the first round does 16
    // voxels, the second does 8, and 24 is returned.
    const bool two = done + 2 * N <= n_Count;
    const uint16_t* a = n_Words + n_First + done;
    const uint16_t* b = two ? a + N : a;
    // c[n] for the cell n = (dz+1)·9 + (dy+1)·3 + (dx+1) of the 3 × 3 × 3 cube.
    V ca[27], cb[27];
    for (int n = 0; n < 27; ++n) {
      // The centre has weight 0 and is in no table, so its entries are never filled or read.
      if (n == 13) continue;
      const V weight = hn::Set(d, n_Weights[n]);
      ca[n] = hn::Mul(weight, densities(d, a + offsets[n]));
      cb[n] = hn::Mul(weight, densities(d, b + offsets[n]));
    }
    // The sums start from the negated first cell, which is why the loop over the terms begins at
    // 1.
    V xa = hn::Neg(ca[GX[0].cell]), xb = hn::Neg(cb[GX[0].cell]);
    V ya = hn::Neg(ca[GY[0].cell]), yb = hn::Neg(cb[GY[0].cell]);
    V za = hn::Neg(ca[GZ[0].cell]), zb = hn::Neg(cb[GZ[0].cell]);
    for (int t = 1; t < 18; ++t) {
      xa = term(xa, ca[GX[t].cell], GX[t].add);
      xb = term(xb, cb[GX[t].cell], GX[t].add);
      ya = term(ya, ca[GY[t].cell], GY[t].add);
      yb = term(yb, cb[GY[t].cell], GY[t].add);
      za = term(za, ca[GZ[t].cell], GZ[t].add);
      zb = term(zb, cb[GZ[t].cell], GZ[t].add);
    }
    hn::StoreInterleaved3(xa, ya, za, d, n_Out + 3 * done);
    if (!two) return done + N;
    hn::StoreInterleaved3(xb, yb, zb, d, n_Out + 3 * (done + N));
  }
  return done;
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include "volume/DataLoader.h"
#include "volume/GradientEstimationSW.h"
#include "volume/VolumeData.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations {

// Builds a table of this function's per-target versions, from which HWY_DYNAMIC_DISPATCH picks one
// for the processor at run time.
HWY_EXPORT(DifferencesRow);
HWY_EXPORT(RegressionRow);

using Volume::DataStructures::VolumeData;
using Volume::DataStructures::VoxelData;

namespace {

// Weights by distance of the neighbour: the roots in double, rounded to single, divided in single.
const float W2 = 1.0f / static_cast<float>(std::sqrt(2.0));
// About 0.5774 for the corners of the cube; W2 is about 0.7071 for its edges.
const float W3 = 1.0f / static_cast<float>(std::sqrt(3.0));

/// The cells of the 3 × 3 × 3 cube: offsets and weight by the number of differing coordinates.
struct Cube {
  int dx[27], dy[27], dz[27];
  float weight[27];
};

Cube makeCube() {
  Cube cube{};
  for (int n = 0; n < 27; ++n) {
    cube.dx[n] = n % 3 - 1;
    cube.dy[n] = n / 3 % 3 - 1;
    cube.dz[n] = n / 9 - 1;
    // Counts the axes on which the cell is off centre: 1 for a face neighbour, 2 for an edge, 3
    // for a corner. Cell 0 at (-1, -1, -1) gives 3 and so gets W3.
    const int differing = (cube.dx[n] != 0) + (cube.dy[n] != 0) + (cube.dz[n] != 0);
    cube.weight[n] = differing == 0 ? 0.0f : differing == 1 ? 1.0f : differing == 2 ? W2 : W3;
  }
  return cube;
}

// Has to stay below W2 and W3: objects in one source file are initialised in order of definition,
// and makeCube reads both.
const Cube CUBE = makeCube();

/// True when all 26 neighbours lie inside the grid, so they can be read without tests.
bool hasAllNeighbours(const VoxelData& n_Grid, uint16_t n_X, uint16_t n_Y, uint16_t n_Z) {
  // With a dimension of 5 the coordinates 1 to 3 pass; with a dimension below 3 none do.
  const auto& d = n_Grid.VolumeDimension();
  return n_X >= 1 && n_Y >= 1 && n_Z >= 1 && uint32_t{n_X} + 1 < d[0] && uint32_t{n_Y} + 1 < d[1] &&
         uint32_t{n_Z} + 1 < d[2];
}

float density(const uint16_t* n_Words, size_t n_Index) {
  return static_cast<float>(VoxelData::getVoxelDensity(n_Words[n_Index]));
}

}  // namespace

// Derives an upper bound of the gradient length for each method, for densities from 0 to
// DensityScope. The scope is read once, so an object built before the configuration is set keeps
// factors for the old value.
GradientEstimationSW::GradientEstimationSW() {
  const double ds = Volume::DataLoader::DensityScope;
  const double half = ds / 2.0;
  // One component is at most half the scope, and three such components give the length. A scope of
  // 1000 gives 500 per axis and about 866 in all.
  m_scaleFactorDifferences = std::sqrt(3.0 * (half * half));
  // On one side of an axis lie one face neighbour, four edges and four corners, so a component is
  // at most (1 + 4/√2 + 4/√3) times the scope. A scope of 1000 gives about 6138 per axis and a
  // factor of about 10631.
  const double largest = 4.0 * ds / std::sqrt(2.0) + 4.0 * ds / std::sqrt(3.0) + ds;
  m_scaleFactorRegression = std::sqrt(3.0 * (largest * largest));
}

std::array<float, 3> GradientEstimationSW::calculate_NormalEstimation(uint16_t n_Column, uint16_t n_Row,
                                                                      uint16_t n_Depth,
                                                                      const VolumeData& n_Data) const {
  return calculate_NormalEstimation(n_Column, n_Row, n_Depth, n_Data.VoxelDataset());
}

std::array<float, 3> GradientEstimationSW::calculate_NormalEstimation(uint16_t n_Column, uint16_t n_Row,
                                                                      uint16_t n_Depth,
                                                                      const VoxelData& grid) const {
  const uint16_t x = n_Column, y = n_Row, z = n_Depth;
  float xp, xm, yp, ym, zp, zm;
  if (hasAllNeighbours(grid, x, y, z)) {
    const uint16_t* words = grid.wordData();
    const size_t i = grid.linearIndex(x, y, z);
    const size_t row = grid.VolumeDimension()[0];
    const size_t slice = grid.VoxelCountOfSlice();
    xp = density(words, i + 1);
    xm = density(words, i - 1);
    yp = density(words, i + row);
    ym = density(words, i - row);
    zp = density(words, i + slice);
    zm = density(words, i - slice);
  } else {
    // Below 0 a coordinate wraps to 65535, which reads as outside (density 0).
    const auto f = [&](uint16_t cx, uint16_t cy, uint16_t cz) {
      return static_cast<float>(grid.getVoxelDensity(cx, cy, cz));
    };
    xp = f(static_cast<uint16_t>(x + 1), y, z);
    xm = f(static_cast<uint16_t>(x - 1), y, z);
    yp = f(x, static_cast<uint16_t>(y + 1), z);
    ym = f(x, static_cast<uint16_t>(y - 1), z);
    zp = f(x, y, static_cast<uint16_t>(z + 1));
    zm = f(x, y, static_cast<uint16_t>(z - 1));
  }
  // The difference is taken first and then halved, as in DifferencesRow, so both give the same
  // floats. At x = 0 with density 80 at x = 1, the outside counts as 0 and the first component is
  // 40.
  return {0.5f * (xp - xm), 0.5f * (yp - ym), 0.5f * (zp - zm)};
}

std::array<float, 3> GradientEstimationSW::calculate_4DLinerRegressionEstimation(
    uint16_t n_Column, uint16_t n_Row, uint16_t n_Depth, const VolumeData& n_Data) const {
  return calculate_4DLinerRegressionEstimation(n_Column, n_Row, n_Depth, n_Data.VoxelDataset());
}

std::array<float, 3> GradientEstimationSW::calculate_4DLinerRegressionEstimation(
    uint16_t n_Column, uint16_t n_Row, uint16_t n_Depth, const VoxelData& grid) const {
  const uint16_t x = n_Column, y = n_Row, z = n_Depth;
  const bool inner = hasAllNeighbours(grid, x, y, z);
  const uint16_t* words = grid.wordData();
  const size_t row = grid.VolumeDimension()[0];
  const size_t slice = grid.VoxelCountOfSlice();

  // c[n] for the cell n = (dz+1)·9 + (dy+1)·3 + (dx+1) of the 3 × 3 × 3 cube; the centre weighs 0.
  float c[27];
  if (inner) {
    const std::ptrdiff_t base = static_cast<std::ptrdiff_t>(grid.linearIndex(x, y, z));
    const auto rowStep = static_cast<std::ptrdiff_t>(row), sliceStep = static_cast<std::ptrdiff_t>(slice);
    for (int n = 0; n < 27; ++n) {
      // Computed in signed arithmetic because the steps may be negative; the sum itself is a valid
      // index since all neighbours lie inside.
      const std::ptrdiff_t i = base + CUBE.dz[n] * sliceStep + CUBE.dy[n] * rowStep + CUBE.dx[n];
      c[n] = CUBE.weight[n] * density(words, static_cast<size_t>(i));
    }
  } else {
    for (int n = 0; n < 27; ++n) {
      const float d = static_cast<float>(grid.getVoxelDensity(static_cast<uint16_t>(x + CUBE.dx[n]),
                                                              static_cast<uint16_t>(y + CUBE.dy[n]),
                                                              static_cast<uint16_t>(z + CUBE.dz[n])));
      c[n] = CUBE.weight[n] * d;
    }
  }

  // The terms stand in the same order as in GX, GY and GZ, so that a voxel gets the same result
  // here as in RegressionRow. Change both together.
  const float gx = -c[9] + c[11] - c[12] + c[14] - c[15] + c[17] - c[0] + c[2] - c[3] + c[5] - c[6] + c[8] -
                   c[18] + c[20] - c[21] + c[23] - c[24] + c[26];
  const float gy = -c[9] - c[10] - c[11] + c[15] + c[16] + c[17] - c[0] - c[1] - c[2] + c[6] + c[7] + c[8] -
                   c[18] - c[19] - c[20] + c[24] + c[25] + c[26];
  const float gz = -c[0] - c[1] - c[2] - c[3] - c[4] - c[5] - c[6] - c[7] - c[8] + c[18] + c[19] + c[20] +
                   c[21] + c[22] + c[23] + c[24] + c[25] + c[26];
  return {gx, gy, gz};
}

// Writes three floats for each of the n_Count voxels from n_X on, with voxel n_X at n_Out[0]. Any
// method other than BY_4DREGRESSION means central differences. Vectors are used only for voxels
// with all neighbours inside; the per-voxel methods handle the row's ends, the remainder, rows on
// the grid's border, and everything when n_Vectors is false.
void GradientEstimationSW::calculate_RowGradients(int8_t n_Method, const VoxelData& n_Grid, uint16_t n_X,
                                                  uint16_t n_Y, uint16_t n_Z, uint32_t n_Count, float* n_Out,
                                                  bool n_Vectors) const {
  const auto& dims = n_Grid.VolumeDimension();
  const bool regression = n_Method == BY_4DREGRESSION;
  const auto voxel = [&](uint32_t x) {
    const auto column = static_cast<uint16_t>(x);
    const std::array<float, 3> g = regression
                                       ? calculate_4DLinerRegressionEstimation(column, n_Y, n_Z, n_Grid)
                                       : calculate_NormalEstimation(column, n_Y, n_Z, n_Grid);
    float* out = n_Out + 3 * static_cast<size_t>(x - n_X);
    out[0] = g[0];
    out[1] = g[1];
    out[2] = g[2];
  };
  const uint32_t end = n_X + n_Count;
  uint32_t x = n_X;
  const bool innerRow = n_Z >= 1 && uint32_t{n_Z} + 1 < dims[2] && n_Y >= 1 && uint32_t{n_Y} + 1 < dims[1];
  if (n_Vectors && innerRow && dims[0] >= 3) {
    // The voxels between the row's ends have all their neighbours inside the grid.
    const uint32_t first = std::max<uint32_t>(x, 1), last = std::min<uint32_t>(end, dims[0] - 1u);
    // Handles column 0, whose left neighbour is outside. The test against end keeps an empty range
    // from writing anything.
    for (; x < first && x < end; ++x) voxel(x);
    if (first < last) {
      const size_t row = dims[0], slice = n_Grid.VoxelCountOfSlice();
      const size_t start = n_Grid.linearIndex(static_cast<uint16_t>(first), n_Y, n_Z), count = last - first;
      float* out = n_Out + 3 * static_cast<size_t>(first - n_X);
      const size_t done =
          regression ? HWY_DYNAMIC_DISPATCH(RegressionRow)(n_Grid.wordData(), row, slice, start, count,
                                                           CUBE.weight, out)
                     : HWY_DYNAMIC_DISPATCH(DifferencesRow)(n_Grid.wordData(), row, slice, start, count, out);
      // The vector pass may stop short of last, or do nothing when the range is narrower than one
      // vector. For a whole row of 20 voxels and 8 lanes, column 0 is done singly, 1 to 16 by
      // vectors, and x continues at 17.
      x = first + static_cast<uint32_t>(done);
    }
  }
  // Finishes whatever is left, which is the whole range if the vector branch was not taken.
  for (; x < end; ++x) voxel(x);
}

// Fills n_Out row after row without gaps, so it needs room for 3 · X · Y floats; voxel (x, y)
// starts at 3 · (y · X + x).
void GradientEstimationSW::calculate_SliceGradients(int8_t n_Method, const VolumeData& n_Data, uint16_t n_Z,
                                                    float* n_Out, bool n_Vectors) const {
  const VoxelData& grid = n_Data.VoxelDataset();
  const auto& dims = grid.VolumeDimension();
  const size_t row = dims[0];
  for (uint16_t y = 0; y < dims[1]; ++y)
    calculate_RowGradients(n_Method, grid, 0, y, n_Z, dims[0], n_Out + 3 * static_cast<size_t>(y) * row,
                           n_Vectors);
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations

#endif  // HWY_ONCE
