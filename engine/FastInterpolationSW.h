#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "engine/InterpolationSW.h"
#include "math/Gradient.h"
#include "math/Vector3.h"
#include "volume/VoxelData.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations {

/// Trilinear reconstruction read straight from the voxel arrays, for cells whose eight corners all
/// lie inside the grid. The arithmetic is that of InterpolationSW and
/// GradientInterpolationWithoutPreCalcSW operation for operation (corner order, weight products,
/// summation order, rounding), so the results are the same bits; cells touching the border go
/// through those classes instead.
class FastInterpolationSW {
 public:
  /// One sample's cell: the linear index of corner 0, the axis weights (lower, upper) and, once
  /// weigh() has run, the eight corner weights.
  struct Cell {
    size_t base = 0;
    double wx[2] = {}, wy[2] = {}, wz[2] = {};
    int32_t xd = 0, yd = 0, zd = 0;
    double w[8] = {};
    /// The casters' bounds on each axis (lower, lower + 1).
    void bounds(double& x_down, double& x_up, double& y_down, double& y_up, double& z_down,
                double& z_up) const {
      x_down = xd;
      x_up = x_down + 1.0;
      y_down = yd;
      y_up = y_down + 1.0;
      z_down = zd;
      z_up = z_down + 1.0;
    }
    double weight(int k) const { return wx[k & 1] * wy[(k >> 1) & 1] * wz[(k >> 2) & 1]; }
    /// The corner weights, each the product of its three axis weights as the interpolators form it.
    void weigh() {
      for (int k = 0; k < 8; ++k) w[k] = weight(k);
    }
    /// The axis weights of the sample at n_Position in a cell that locate() placed.
    void axesAt(const Tools::Vector3& n_Position) {
      const double x = n_Position.X(), y = n_Position.Y(), z = n_Position.Z();
      const double x_down = xd, y_down = yd, z_down = zd;
      wx[0] = (x_down + 1.0) - x;
      wx[1] = x - x_down;
      wy[0] = (y_down + 1.0) - y;
      wy[1] = y - y_down;
      wz[0] = (z_down + 1.0) - z;
      wz[1] = z - z_down;
    }
    /// The axis weights, then the corner weights.
    void weighAt(const Tools::Vector3& n_Position) {
      axesAt(n_Position);
      weigh();
    }
  };

  FastInterpolationSW() = default;
  /// n_Limit caps the coordinates locate() accepts (below dimension − 1 on every axis in any case).
  explicit FastInterpolationSW(const Volume::DataStructures::VoxelData& n_Voxels,
                               double n_Limit = std::numeric_limits<double>::infinity())
      : m_Words(n_Voxels.wordData()), m_Gradients(n_Voxels.gradientData()) {
    const auto& dims = n_Voxels.VolumeDimension();
    m_Dim[0] = dims[0];
    m_Dim[1] = dims[1];
    m_Dim[2] = dims[2];
    m_Row = dims[0];
    m_Slice = static_cast<size_t>(dims[0]) * dims[1];
    for (int a = 0; a < 3; ++a) m_Last[a] = std::min(m_Dim[a] - 1.0, n_Limit);
  }

  /// prepare() with the casters' bounds, for the cells that lie inside the grid: there 0 ≤ v <
  /// dimension − 1 on every axis (and below the limit), ⌊v⌋ is the truncation and the upper bound
  /// ⌊v⌋ + 1. Only the corner is placed (the weights follow with weighAt()); false (n_Cell
  /// unspecified) for every other position, NaN included.
  bool locate(const Tools::Vector3& n_Position, Cell& n_Cell) const {
    const double x = n_Position.X(), y = n_Position.Y(), z = n_Position.Z();
    if (!(x >= 0.0 && x < m_Last[0] && y >= 0.0 && y < m_Last[1] && z >= 0.0 && z < m_Last[2])) return false;
    n_Cell.xd = static_cast<int32_t>(x);
    n_Cell.yd = static_cast<int32_t>(y);
    n_Cell.zd = static_cast<int32_t>(z);
    n_Cell.base = static_cast<size_t>(n_Cell.zd) * m_Slice + static_cast<size_t>(n_Cell.yd) * m_Row +
                  static_cast<size_t>(n_Cell.xd);
    return true;
  }

  /// Fills n_Cell (corner and axis weights) for the sample at n_Position from cell bounds worked
  /// out by floor and ceiling; false when a corner lies outside the grid or the bounds are not a
  /// lower whole number and the next one.
  bool prepare(const Tools::Vector3& n_Position, double x_down, double x_up, double y_down, double y_up,
               double z_down, double z_up, Cell& n_Cell) const {
    if (!(x_down >= 0.0 && y_down >= 0.0 && z_down >= 0.0)) return false;
    if (!(x_up < m_Dim[0] && y_up < m_Dim[1] && z_up < m_Dim[2])) return false;
    if (x_up != x_down + 1.0 || y_up != y_down + 1.0 || z_up != z_down + 1.0) return false;
    n_Cell.xd = static_cast<int32_t>(x_down);
    n_Cell.yd = static_cast<int32_t>(y_down);
    n_Cell.zd = static_cast<int32_t>(z_down);
    n_Cell.base = static_cast<size_t>(n_Cell.zd) * m_Slice + static_cast<size_t>(n_Cell.yd) * m_Row +
                  static_cast<size_t>(n_Cell.xd);
    n_Cell.wx[0] = x_up - n_Position.X();
    n_Cell.wx[1] = n_Position.X() - x_down;
    n_Cell.wy[0] = y_up - n_Position.Y();
    n_Cell.wy[1] = n_Position.Y() - y_down;
    n_Cell.wz[0] = z_up - n_Position.Z();
    n_Cell.wz[1] = n_Position.Z() - z_down;
    return true;
  }

  /// Linear index of corner k of the cell.
  size_t corner(const Cell& n_Cell, int k) const {
    return n_Cell.base + static_cast<size_t>(k & 1) + ((k & 2) ? m_Row : 0) + ((k & 4) ? m_Slice : 0);
  }

  /// The trilinear density, as InterpolationSW mode 1 (after weigh()).
  uint16_t trilinearDensity(const Cell& n_Cell) const {
    const uint16_t* lower = m_Words + n_Cell.base;
    const uint16_t* upper = lower + m_Slice;
    const uint16_t d[8] = {lower[0], lower[1], lower[m_Row], lower[m_Row + 1],
                           upper[0], upper[1], upper[m_Row], upper[m_Row + 1]};
    double sum = 0.0;
    for (int k = 0; k < 8; ++k) sum += n_Cell.w[k] * static_cast<double>(d[k] & 0x0FFF);
    return static_cast<uint16_t>(roundToEven(sum));
  }

  /// std::nearbyint in the default rounding mode, without a library call for the sums of
  /// densities and IDs (non-negative and far below 2^51, where adding and taking away 2^52 rounds
  /// to the nearest whole number, ties to even).
  static double roundToEven(double n_Value) {
    constexpr double TWO52 = 4503599627370496.0;
    if (n_Value >= 0.0 && n_Value < TWO52 / 2.0) return (n_Value + TWO52) - TWO52;
    return std::nearbyint(n_Value);
  }

  /// The trilinear object ID, as InterpolationSW mode 1 (after weigh()): the corner ID nearest the weighted
  /// value.
  uint16_t trilinearObjectID(const Cell& n_Cell) const {
    uint16_t ids[8];
    double sum = 0.0;
    for (int k = 0; k < 8; ++k) {
      ids[k] = static_cast<uint16_t>(m_Words[corner(n_Cell, k)] >> 12);
      sum += n_Cell.w[k] * static_cast<double>(ids[k]);
    }
    const double v = roundToEven(sum);
    int best = 0;
    double bestDifference = std::fabs(static_cast<double>(ids[0]) - v);
    for (int k = 1; k < 8; ++k) {
      const double difference = std::fabs(static_cast<double>(ids[k]) - v);
      if (difference < bestDifference) {
        bestDifference = difference;
        best = k;
      }
    }
    return ids[best];
  }

  /// The trilinear stored gradient, as GradientInterpolationWithoutPreCalcSW mode 1 with scale
  /// factor n_Scale (after weigh()): normalised, with its raw and scaled length.
  Tools::Gradient trilinearStoredGradient(const Cell& n_Cell, double n_Scale) const {
    double s[3];
    trilinearStoredSums(n_Cell, s);
    return gradientOf(s, n_Scale);
  }

  /// The weighted sums of the eight stored corner gradients, component by component (after weigh()).
  void trilinearStoredSums(const Cell& n_Cell, double (&n_Sums)[3]) const {
    trilinearSums(m_Gradients + 3 * n_Cell.base, m_Row, m_Slice, n_Cell, n_Sums);
  }

  /// The same sums of corner gradients kept anywhere, three floats each: corner 0's at n_Corner0,
  /// the next along y n_Row voxels on, along z n_Slice.
  [[gnu::always_inline]] static void trilinearSums(const float* n_Corner0, size_t n_Row, size_t n_Slice,
                                                   const Cell& n_Cell, double (&n_Sums)[3]) {
    double sx = 0.0, sy = 0.0, sz = 0.0;
    for (int k = 0; k < 8; ++k) {
      const float* g =
          n_Corner0 + 3 * (static_cast<size_t>(k & 1) + ((k & 2) ? n_Row : 0) + ((k & 4) ? n_Slice : 0));
      const double w = n_Cell.w[k];
      sx += w * static_cast<double>(g[0]);
      sy += w * static_cast<double>(g[1]);
      sz += w * static_cast<double>(g[2]);
    }
    n_Sums[0] = sx;
    n_Sums[1] = sy;
    n_Sums[2] = sz;
  }

  /// The gradient of the sums: normalised, with its raw and scaled length.
  static Tools::Gradient gradientOf(const double (&n_Sums)[3], double n_Scale) {
    // The magnitude once: building the gradient and normalising it would each take it.
    return Tools::Gradient::Normalized(Tools::Vector3(n_Sums), std::sqrt(squaredLength(n_Sums)), n_Scale);
  }

  /// The squared length of the sums, as the gradient's length is formed before its square root.
  static double squaredLength(const double (&n_Sums)[3]) {
    return n_Sums[0] * n_Sums[0] + n_Sums[1] * n_Sums[1] + n_Sums[2] * n_Sums[2];
  }

  /// The corner nearest to the sample as InterpolationSW's corner search picks it (first corner
  /// on equal distances). Far from a tie on every axis the nearer bound of each axis decides beyond
  /// any rounding of the distances; otherwise the search itself runs.
  [[gnu::always_inline]] static int nearestCorner(const Tools::Vector3& n_Position, const Cell& n_Cell,
                                                  double x_down, double x_up, double y_down, double y_up,
                                                  double z_down, double z_up) {
    constexpr double TIE = 1e-6;
    const double lx = n_Cell.wx[1], ly = n_Cell.wy[1], lz = n_Cell.wz[1];
    if (std::fabs(lx - 0.5) > TIE && std::fabs(ly - 0.5) > TIE && std::fabs(lz - 0.5) > TIE) [[likely]]
      return (lx > 0.5 ? 1 : 0) | (ly > 0.5 ? 2 : 0) | (lz > 0.5 ? 4 : 0);
    return searchedCorner(n_Position, x_down, x_up, y_down, y_up, z_down, z_up);
  }
  /// The corner search itself, where a tie is near (out of line: rare).
  [[gnu::noinline]] static int searchedCorner(const Tools::Vector3& n_Position, double x_down, double x_up,
                                              double y_down, double y_up, double z_down, double z_up) {
    return InterpolationSW::Cell(n_Position, x_down, x_up, y_down, y_up, z_down, z_up).nearestCorner();
  }

  uint16_t word(size_t n_Index) const { return m_Words[n_Index]; }
  //! @{ \name the arrays read, for the packets
  const uint16_t* words() const { return m_Words; }
  const float* gradients() const { return m_Gradients; }
  size_t row() const { return m_Row; }
  size_t slice() const { return m_Slice; }
  //! @}

  /// Asks the memory system early for the corners of the cell at n_Position (no effect on any
  /// result): along the slice stride every sample reads new cache lines.
  void prefetch(const Tools::Vector3& n_Position, bool n_Gradients) const {
    const double x = n_Position.X(), y = n_Position.Y(), z = n_Position.Z();
    if (!(x >= 0.0 && y >= 0.0 && z >= 0.0 && x + 1.0 < m_Dim[0] && y + 1.0 < m_Dim[1] && z + 1.0 < m_Dim[2]))
      return;
    const size_t base =
        static_cast<size_t>(z) * m_Slice + static_cast<size_t>(y) * m_Row + static_cast<size_t>(x);
    const size_t offsets[4] = {0, m_Row, m_Slice, m_Slice + m_Row};
    for (size_t o : offsets) {
      __builtin_prefetch(m_Words + base + o);
      if (n_Gradients) {
        // The two corners' six floats may reach into the next line.
        __builtin_prefetch(m_Gradients + 3 * (base + o));
        __builtin_prefetch(m_Gradients + 3 * (base + o) + 5);
      }
    }
  }

 private:
  const uint16_t* m_Words = nullptr;
  const float* m_Gradients = nullptr;
  double m_Dim[3] = {0.0, 0.0, 0.0};
  double m_Last[3] = {0.0, 0.0, 0.0};  // dimension − 1
  size_t m_Row = 0;
  size_t m_Slice = 0;
};

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations
