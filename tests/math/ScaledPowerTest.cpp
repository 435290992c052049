// The specular power without a call to pow, bit for bit as the call gives it.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

#include "math/ScaledPower.h"

namespace {

using Pramo::Tools::scaledPowerAsFloat;
using Pramo::Tools::wholeExponent;

// The product is formed in double and rounded to float once, at the end. The tested function has
// to match that single rounding.
float reference(double k, double x, double n) { return static_cast<float>(k * std::pow(x, n)); }

// Comparing bytes tells 0 from -0, which == does not. Any two NaNs count as equal, whatever their
// bits.
bool sameBits(float a, float b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

TEST(ScaledPower, IsTheFloatOfTheScaledPow) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  // Mixes ordinary values with signed zeros, NaN, infinities, results that overflow or underflow,
  // and exponents such as 10.5, 0, 65 and -2, for which wholeExponent gives 0.
  struct Case {
    double k, x, n;
  } cases[] = {
      {0.5, 0.9, 10},   {0.5, -0.9, 10},        {0.5, -0.9, 11},
      {0.5, 1.0, 10},   {0.5, -1.0, 7},         {0.5, 0.0, 10},
      {0.5, -0.0, 3},   {0.0, 0.7, 10},         {-0.3, 0.7, 10},
      {0.5, 1e-40, 10}, {0.5, 1e-300, 2},       {0.5, 2.5, 10},
      {0.5, nan, 10},   {0.5, inf, 10},         {nan, 0.5, 10},
      {inf, 0.5, 10},   {1e300, 1.5, 64},       {1e-300, 0.5, 64},
      {0.5, 0.9, 10.5}, {0.5, -0.9, 10.5},      {0.5, 0.9, 0},
      {0.5, 0.9, 65},   {0.5, 0.9, -2},         {3e38, 1.0, 1},
      {1e-39, 0.9, 2},  {0.5, 0.999999999, 64}, {0.5, 1.0000000000000002, 64},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(sameBits(scaledPowerAsFloat(c.k, c.x, c.n, wholeExponent(c.n)), reference(c.k, c.x, c.n)))
        << c.k << " · " << c.x << "^" << c.n;

  // A fixed seed makes a failure repeatable.
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> base(-1.0, 1.0), factor(0.0, 2.0);
  for (int k = 0; k < 2000000; ++k) {
    const double x = base(random) * (k % 7 == 0 ? 1.0 + 1e-15 : 1.0);
    const double n = static_cast<double>(1 + random() % 64);
    const double s = k % 5 == 0 ? -factor(random) : factor(random);
    ASSERT_TRUE(sameBits(scaledPowerAsFloat(s, x, n, wholeExponent(n)), reference(s, x, n)))
        << s << " · " << x << "^" << n;
  }
  // Powers that land right on the half-way point between two floats, where the last bits of the
  // power decide how the float rounds.
  std::uniform_real_distribution<float> target(1e-6f, 0.5f);
  int near = 0;
  for (int k = 0; k < 400000; ++k) {
    const float f = target(random);
    // The middle of two neighbouring floats is exact in double, as it needs just one more bit.
    const double halfway = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 1.0f))) / 2.0;
    const double n = static_cast<double>(2 + random() % 40);
    // The n-th root of halfway / 0.5, so that 0.5·x^n comes back close to the middle. Odd rounds
    // use a negative base.
    const double x = std::pow(halfway / 0.5, 1.0 / n) * (k % 2 == 0 ? 1.0 : -1.0);
    // The power is negative only for a negative base with an odd exponent.
    const double sign = (k % 2 == 0 || static_cast<int>(n) % 2 == 0) ? 1.0 : -1.0;
    // Counts how often the aim was good enough. Without the check at the end, the loop could pass
    // without touching the hard cases.
    near += std::fabs(0.5 * std::pow(x, n) - sign * halfway) < 1e-14 * halfway;
    ASSERT_TRUE(sameBits(scaledPowerAsFloat(0.5, x, n, wholeExponent(n)), reference(0.5, x, n)))
        << "0.5 · " << x << "^" << n;
  }
  EXPECT_GT(near, 100000) << "powers near a float's rounding boundary";
}

// Zero means "not a whole exponent from 1 to 64", so it can never be mistaken for a usable one.
TEST(ScaledPower, WholeExponentsFromOneToSixtyFour) {
  EXPECT_EQ(wholeExponent(10.0), 10);
  EXPECT_EQ(wholeExponent(1.0), 1);
  EXPECT_EQ(wholeExponent(64.0), 64);
  for (double n : {0.0, 65.0, 10.5, -3.0, std::numeric_limits<double>::quiet_NaN()})
    EXPECT_EQ(wholeExponent(n), 0) << n;
}

}  // namespace
