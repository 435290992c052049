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

/// The value of p after n_Count additions p = p + s, each rounded to the nearest double, as the
/// loop of them gives it. Where no addition rounds (p and s are multiples of 2^t and every partial
/// sum stays below 2^(t + 52) in magnitude, as for axis-aligned rays with a sampling distance of
/// few bits) the sum is formed at once, unless n_AtOnce is false; otherwise the additions are made
/// one by one.
inline double addRepeatedly(double p, double s, int64_t n_Count, bool n_AtOnce = true) {
  if (n_Count <= 0) return p;
  if (s == 0.0) return p + s;  // after one addition nothing changes (the sign of a zero included)
  const bool normal = std::isnormal(s) && (p == 0.0 || std::isnormal(p));
  if (n_AtOnce && normal && n_Count >= 4) {
    const int t = p == 0.0 ? lowestBitExponent(s) : std::min(lowestBitExponent(p), lowestBitExponent(s));
    const double count = static_cast<double>(n_Count);
    // The bound itself is formed with rounding; one bit of headroom covers it.
    // 2^(t + 52) built from its exponent bits (a normal double here), without a call.
    if (t > -1000 && t < 900 &&
        std::fabs(p) + count * std::fabs(s) <
            std::bit_cast<double>(static_cast<uint64_t>(t + 52 + 1023) << 52))
      return p + count * s;  // every partial sum a multiple of 2^t with at most 52 bits: exact
  }
  for (int64_t k = 0; k < n_Count; ++k) p = p + s;
  return p;
}

/// addRepeatedly() on every axis.
inline Tools::Vector3 addRepeatedly(const Tools::Vector3& n_Position, const Tools::Vector3& n_Step,
                                    int64_t n_Count, bool n_AtOnce = true) {
  return {addRepeatedly(n_Position.X(), n_Step.X(), n_Count, n_AtOnce),
          addRepeatedly(n_Position.Y(), n_Step.Y(), n_Count, n_AtOnce),
          addRepeatedly(n_Position.Z(), n_Step.Z(), n_Count, n_AtOnce)};
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations
