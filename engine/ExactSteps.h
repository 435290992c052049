#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "math/Vector3.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations {

/// Exponent of the lowest set bit of a finite, normal, non-zero double: the value is an odd whole
/// number times 2 to that power.
inline int lowestBitExponent(double n_Value) {
  const auto bits = std::bit_cast<uint64_t>(n_Value);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  return biased - 1075 + std::countr_zero(mantissa);
}

/// The value of p after n_Count additions p = p + s where it needs no loop: no additions, a zero
/// step, or (when n_Long) no addition that rounds, so that the sum is formed at once (p and s are
/// multiples of 2^t and every partial sum stays below 2^(t + 52) in magnitude, as for axis-aligned
/// rays with a sampling distance of few bits); false where the additions must be made one by one.
[[gnu::always_inline]] inline bool addAtOnce(double p, double s, int64_t n_Count, bool n_Long,
                                             double& n_Sum) {
  if (n_Count <= 0) {
    n_Sum = p;
    return true;
  }
  if (s == 0.0) {
    n_Sum = p + s;  // after one addition nothing changes (the sign of a zero included)
    return true;
  }
  const bool normal = std::isnormal(s) && (p == 0.0 || std::isnormal(p));
  if (!n_Long || !normal || n_Count < 4) return false;
  const int t = p == 0.0 ? lowestBitExponent(s) : std::min(lowestBitExponent(p), lowestBitExponent(s));
  const double count = static_cast<double>(n_Count);
  // The bound itself is formed with rounding; one bit of headroom covers it.
  // 2^(t + 52) built from its exponent bits (a normal double here), without a call.
  if (t > -1000 && t < 900 &&
      std::fabs(p) + count * std::fabs(s) <
          std::bit_cast<double>(static_cast<uint64_t>(t + 52 + 1023) << 52)) {
    n_Sum = p + count * s;  // every partial sum a multiple of 2^t with at most 52 bits: exact
    return true;
  }
  return false;
}

/// The value of p after n_Count additions p = p + s, each rounded to the nearest double, as the
/// loop of them gives it: at once where addAtOnce() can (unless n_AtOnce is false), otherwise one
/// by one.
inline double addRepeatedly(double p, double s, int64_t n_Count, bool n_AtOnce = true) {
  double sum = p;
  if (addAtOnce(p, s, n_Count, n_AtOnce, sum)) return sum;
  for (int64_t k = 0; k < n_Count; ++k) p = p + s;
  return p;
}

/// addRepeatedly() on every axis. The axes that need their additions one by one make them in one
/// loop, so that their chains of additions overlap.
[[gnu::always_inline]] inline Tools::Vector3 addRepeatedly(const Tools::Vector3& n_Position,
                                                           const Tools::Vector3& n_Step, int64_t n_Count,
                                                           bool n_AtOnce = true) {
  const double p[3] = {n_Position.X(), n_Position.Y(), n_Position.Z()};
  const double s[3] = {n_Step.X(), n_Step.Y(), n_Step.Z()};
  double sum[3] = {p[0], p[1], p[2]};
  bool done = true;
  for (int a = 0; a < 3; ++a)
    if (!addAtOnce(p[a], s[a], n_Count, n_AtOnce, sum[a])) done = false;
  if (done) return {sum[0], sum[1], sum[2]};
  // Every axis one by one: where the sum could be formed at once it is the same value.
  double x = p[0], y = p[1], z = p[2];
  for (int64_t k = 0; k < n_Count; ++k) {
    x = x + s[0];
    y = y + s[1];
    z = z + s[2];
  }
  return {x, y, z};
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations
