#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace Pramo::Testing {

/// How far two frames lie apart: the peak signal-to-noise ratio over every channel (dB, infinite
/// for equal frames), the largest difference of a channel, and the share of pixels with a channel
/// more than 8 apart. Frames of different sizes are as far apart as can be.
struct FrameDifference {
  double psnr = 0.0;
  int maxDifference = 0;
  double farShare = 0.0;
};
FrameDifference compareFrames(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
FrameDifference compareFrames(const std::string& a, const std::string& b);
std::ostream& operator<<(std::ostream& os, const FrameDifference& d);

/// How close the hardware renderer's frame must come to the software one.
struct Tolerance {
  double minPsnr;
  int maxDifference;
  double maxFarShare;
  bool admits(const FrameDifference& d) const {
    return d.psnr >= minPsnr && d.maxDifference <= maxDifference && d.farShare <= maxFarShare;
  }
};
// Normal casting: the same loop in single precision; a position, weight or colour a rounding
// step apart moves a byte by one, rarely a sample across a threshold.
constexpr Tolerance NORMALTOLERANCE{55.0, 24, 0.002};
// Two-level casting adds the object IDs of trilinear positions a rounding apart.
constexpr Tolerance TWOLEVELTOLERANCE{50.0, 48, 0.005};
// Importance-driven casting adds the footprint's depths in single precision: a sample on the
// depth of the most important object may fall on the other side of it, and a ray on the edge of
// the countersink may start a step sooner or later.
constexpr Tolerance IMPORTANCETOLERANCE{40.0, 128, 0.02};

}  // namespace Pramo::Testing
