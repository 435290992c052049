#pragma once

#include <cmath>

namespace Pramo::Tools {

/// static_cast<float>(n_Factor * std::pow(n_Base, n_Exponent)), bit for bit, mostly without the
/// call when n_Exponent is the whole number n_Whole (1 to 64; anything else always calls pow).
/// Repeated squaring gives the power within n − 1 roundings of a double, and pow is within a unit in
/// the last place or so (the interval below allows several more). The single-precision result keeps
/// 29 bits fewer, so when both ends of that interval round to the same float, that float is the
/// answer; only results within a hair of a float's rounding boundary (and bases of 0, beyond ±2,
/// not finite, or powers near the ends of the double range) go to pow.
inline float scaledPowerAsFloat(double n_Factor, double n_Base, double n_Exponent, int n_Whole) {
  if (n_Whole >= 1 && n_Whole <= 64 && n_Base != 0.0 && std::fabs(n_Base) <= 2.0 && std::isfinite(n_Factor)) {
    double power = 1.0, square = n_Base;
    for (int m = n_Whole;;) {
      if ((m & 1) != 0) power *= square;
      m >>= 1;
      if (m == 0) break;
      square *= square;
    }
    const double scaled = n_Factor * power;
    const double size = std::fabs(scaled);
    if (std::fabs(power) >= 0x1p-900 && size >= 0x1p-900 && size <= 0x1p900) {
      const double spread = size * ((2.0 * n_Whole + 16.0) * 0x1p-53);
      const auto low = static_cast<float>(scaled - spread), high = static_cast<float>(scaled + spread);
      if (low == high) return low;
    }
  }
  return static_cast<float>(n_Factor * std::pow(n_Base, n_Exponent));
}

/// The n_Whole argument of scaledPowerAsFloat() for an exponent: itself when it is a whole number
/// from 1 to 64, else 0.
inline int wholeExponent(double n_Exponent) {
  return n_Exponent >= 1.0 && n_Exponent <= 64.0 && n_Exponent == std::floor(n_Exponent)
             ? static_cast<int>(n_Exponent)
             : 0;
}

}  // namespace Pramo::Tools
