// Many additions of one step at once where none of them rounds, bit for bit as the loop of them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "engine/ExactSteps.h"

namespace Pramo::Testing {
namespace {

using VolumeRenderer::SWVolumeRenderer::RenderCalculations::addRepeatedly;

double loop(double p, double s, int64_t n) {
  for (int64_t k = 0; k < n; ++k) p = p + s;
  return p;
}

bool sameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

TEST(ExactSteps, AddingAtOnceIsTheLoopOfAdditions) {
  const double big = std::ldexp(1.0, 52);
  struct Case {
    const char* what;
    double p, s;
    int64_t n;
  } cases[] = {
      {"no step", 3.0, 0.5, 0},
      {"halves from a face", 1.0, 0.5, 1000},
      {"quarters downwards", 254.0, -0.25, 1000},
      {"through zero to zero", 5.0, -0.5, 10},
      {"through zero and beyond", 5.0, -0.5, 37},
      {"from minus zero", -0.0, 0.125, 9},
      {"zero step on minus zero", -0.0, 0.0, 5},
      {"minus zero step on minus zero", -0.0, -0.0, 5},
      {"zero step", 7.25, 0.0, 100},
      {"a step that rounds", 17.3, 0.1234567, 2000},
      {"a step that rounds on a whole start", 2.0, 0.1, 2000},
      {"a step below the spacing", 1.0, 1e-17, 100000},
      {"just inside 52 bits", big / 2 - 8.0, 1.0, 7},
      {"just beyond 52 bits", big - 8.0, 1.0, 20},
      {"beyond 53 bits, a half step", 2.0 * big, 1.0, 9},
      {"huge", 1e300, 1e290, 100},
      {"infinity", 1e308, 1e308, 4},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), 1.0, 7},
      {"subnormal", 4.9e-324, 4.9e-324, 20},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(sameBits(addRepeatedly(c.p, c.s, c.n), loop(c.p, c.s, c.n))) << c.what;

  std::mt19937_64 random(3);
  for (int k = 0; k < 50000; ++k) {
    // Starts and steps of few bits (the axis-aligned case) and of many.
    const int bits = static_cast<int>(random() % 60);
    const double scale = std::ldexp(1.0, -static_cast<int>(random() % 12));
    const auto few = [&](uint64_t n_Mask) {
      const double v =
          static_cast<double>(static_cast<int64_t>(random() & n_Mask) - static_cast<int64_t>(n_Mask / 2));
      return v * scale;
    };
    const uint64_t mask = bits >= 53 ? (uint64_t{1} << 53) - 1 : (uint64_t{1} << bits) - 1;
    const double p = few(mask), s = few(mask | 1) + (random() % 4 == 0 ? 1e-9 : 0.0);
    const int64_t n = static_cast<int64_t>(random() % 5000);
    EXPECT_TRUE(sameBits(addRepeatedly(p, s, n), loop(p, s, n))) << p << " + " << s << " × " << n;
  }
}

TEST(ExactSteps, EveryAxisIsItsOwnLoopOfAdditions) {
  // Axes that can be summed at once next to axes that cannot, with and without summing at once.
  const Tools::Vector3 starts[] = {{10.5, 3.25, 17.3}, {0.0, 2.0, -4.0}, {1e300, 0.5, -0.0}};
  const Tools::Vector3 steps[] = {
      {0.5, 0.1234567, 0.0}, {0.25, -0.5, 1.0}, {0.1, 0.3, -0.7}, {1e290, 0.0, -0.0}};
  for (const auto& p : starts)
    for (const auto& v : steps)
      for (int64_t n : {0, 1, 3, 4, 37, 2000})
        for (bool atOnce : {true, false}) {
          const Tools::Vector3 sum = addRepeatedly(p, v, n, atOnce);
          EXPECT_TRUE(sameBits(sum.X(), loop(p.X(), v.X(), n)) && sameBits(sum.Y(), loop(p.Y(), v.Y(), n)) &&
                      sameBits(sum.Z(), loop(p.Z(), v.Z(), n)))
              << n << " steps from (" << p.X() << ", " << p.Y() << ", " << p.Z() << ")";
        }
}

}  // namespace
}  // namespace Pramo::Testing
