/*
 * Compares two frames in one pass over their pixels, gathering squared channel errors for the PSNR
 * and each pixel's worst channel for the other two figures. The string overload copies both frames
 * into byte vectors and delegates.
 */
#include "support/FrameDifference.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>

namespace Pramo::Testing {

FrameDifference compareFrames(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  FrameDifference d;
  if (a.size() != b.size() || a.empty()) {
    d.maxDifference = 255;
    d.farShare = 1.0;
    return d;
  }
  double squares = 0.0;
  size_t far = 0;
  // Three bytes make a pixel, so the length must be a multiple of three.
  for (size_t k = 0; k < a.size(); k += 3) {
    int worst = 0;
    for (size_t c = 0; c < 3; ++c) {
      const int difference = std::abs(int(a[k + c]) - int(b[k + c]));
      squares += double(difference) * difference;
      worst = std::max(worst, difference);
    }
    d.maxDifference = std::max(d.maxDifference, worst);
    if (worst > 8) ++far;
  }
  const double mse = squares / double(a.size());
  // One channel off by 9 in 100 pixels gives mse 81 / 300 = 0.27, about 53.8 dB, and farShare
  // 0.01.
  d.psnr = mse == 0.0 ? std::numeric_limits<double>::infinity() : 10.0 * std::log10(255.0 * 255.0 / mse);
  d.farShare = double(far) / double(a.size() / 3);
  return d;
}

FrameDifference compareFrames(const std::string& a, const std::string& b) {
  return compareFrames(std::vector<uint8_t>(a.begin(), a.end()), std::vector<uint8_t>(b.begin(), b.end()));
}

std::ostream& operator<<(std::ostream& os, const FrameDifference& d) {
  return os << "PSNR " << d.psnr << " dB, largest channel difference " << d.maxDifference << ", "
            << 100.0 * d.farShare << " % of pixels more than 8 apart";
}

}  // namespace Pramo::Testing
