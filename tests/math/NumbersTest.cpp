/*
 * Checks reading numbers from text and writing them back. The parsers report trouble by their
 * return value and fill the output only on success, so the tests preset it and look for the old
 * value after a failure. Integers outside their limits are refused, while reals too large or too
 * small are accepted as infinity or zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "math/Numbers.h"

namespace {

using Pramo::Tools::formatShortest;
using Pramo::Tools::formatSignificant;
using Pramo::Tools::NumberStatus;
using Pramo::Tools::parseDouble;
using Pramo::Tools::parseFloat;
using Pramo::Tools::parseInteger;
using Pramo::Tools::sevenDigitDecimal;

constexpr double INF = std::numeric_limits<double>::infinity();

TEST(Numbers, Integers) {
  struct Case {
    std::string text;
    NumberStatus status;
    int64_t value;
  };
  // The limits are -7 and 4095, both included. A wrong character outranks the size: twenty nines
  // are OutOfRange, but with an x at the end they are NotANumber.
  const std::vector<Case> cases = {
      {"0", NumberStatus::Ok, 0},
      {"-0", NumberStatus::Ok, 0},
      {"4095", NumberStatus::Ok, 4095},
      {"-7", NumberStatus::Ok, -7},
      {"4096", NumberStatus::OutOfRange, 0},
      {"-8", NumberStatus::OutOfRange, 0},
      {"99999999999999999999", NumberStatus::OutOfRange, 0},
      {"-99999999999999999999", NumberStatus::OutOfRange, 0},
      {"", NumberStatus::NotANumber, 0},
      {"+5", NumberStatus::NotANumber, 0},
      {" 5", NumberStatus::NotANumber, 0},
      {"5 ", NumberStatus::NotANumber, 0},
      {"1.0", NumberStatus::NotANumber, 0},
      {"1e3", NumberStatus::NotANumber, 0},
      {"0x10", NumberStatus::NotANumber, 0},
      {"99999999999999999999x", NumberStatus::NotANumber, 0},
  };
  for (const auto& c : cases) {
    // Lies outside the limits, so it cannot be the result of a successful read.
    int64_t value = 12345;
    EXPECT_EQ(parseInteger(c.text, -7, 4095, value), c.status) << c.text;
    EXPECT_EQ(value, c.status == NumberStatus::Ok ? c.value : 12345) << c.text;
  }
}

TEST(Numbers, RealsReadBeyondTheirRangeAsInfinityOrZero) {
  struct Case {
    std::string text;
    double value;
  };
  // What counts is the value, not the exponent as written: 0.001e312 is 1e309 and becomes
  // infinity, while 1000e-320 is 1e-317, still a subnormal double, and keeps its value.
  const std::vector<Case> cases = {
      {"0.5", 0.5},
      {"-2e3", -2000.0},
      {".25", 0.25},
      {"1e308", 1e308},
      {"1e309", INF},
      {"-1e309", -INF},
      {"inf", INF},
      {"1" + std::string(400, '0'), INF},
      {"1e99999999999999999999", INF},
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"0." + std::string(400, '0') + "1", 0.0},
      {"1e-99999999999999999999", 0.0},
      {"0.001e312", INF},
      {"1000e-320", 1e-317},
  };
  for (const auto& c : cases) {
    double value = 7.0;
    ASSERT_TRUE(parseDouble(c.text, value)) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    // -0.0 == 0.0 holds, so only the sign bit shows whether -1e-400 kept its minus.
    EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.text;
  }
  for (const std::string text : {"", "abc", "1,5", "+1", " 1", "1 ", "1e", "--1", "0x1p3"}) {
    double value = 7.0;
    EXPECT_FALSE(parseDouble(text, value)) << text;
    EXPECT_EQ(value, 7.0) << text;
  }
  double nan = 0.0;
  ASSERT_TRUE(parseDouble("nan", nan));
  EXPECT_TRUE(std::isnan(nan));

  float f = 0.0f;
  ASSERT_TRUE(parseFloat("0.01", f));
  // Reading a double first and narrowing it would round twice and can end on a neighbouring float.
  EXPECT_EQ(f, 0.01f) << "rounded once from the text";
  ASSERT_TRUE(parseFloat("1e39", f));
  EXPECT_EQ(f, std::numeric_limits<float>::infinity());
  // Below half of the smallest subnormal float, about 1.4e-45, so it rounds to zero.
  ASSERT_TRUE(parseFloat("1e-46", f));
  EXPECT_EQ(f, 0.0f);
}

TEST(Numbers, Formatting) {
  EXPECT_EQ(formatShortest(int64_t{-16776961}), "-16776961");
  EXPECT_EQ(formatShortest(size_t{4096}), "4096");
  // The float overload needs only the digits that tell it from other floats; widened to double,
  // the same value would print as 0.699999988...
  EXPECT_EQ(formatShortest(0.7f), "0.7");
  EXPECT_EQ(formatShortest(1.0f), "1");
  EXPECT_EQ(formatShortest(0.1), "0.1");
  EXPECT_EQ(formatShortest(1e-7f), "1e-07");

  // The digit count is an upper limit: trailing zeros are dropped, so 0.1 with nine digits stays
  // "0.1".
  EXPECT_EQ(formatSignificant(0.998046875f, 7), "0.9980469");
  EXPECT_EQ(formatSignificant(1e-5f, 7), "1e-05");
  EXPECT_EQ(formatSignificant(0.1, 9), "0.1");
  EXPECT_EQ(formatSignificant(2.0 / 3.0, 9), "0.666666667");
  EXPECT_EQ(formatSignificant(1e10, 9), "1e+10");
  EXPECT_EQ(formatSignificant(INF, 9), "inf");

  // Gives the double nearest to the float's seven-digit decimal. Plain widening of 0.8f would give
  // about 0.800000012 instead.
  EXPECT_EQ(sevenDigitDecimal(0.8f), 0.8);
  EXPECT_EQ(sevenDigitDecimal(0.01f), 0.01);
  EXPECT_EQ(sevenDigitDecimal(0.123456789f), 0.1234568);
  EXPECT_EQ(sevenDigitDecimal(std::numeric_limits<float>::infinity()), INF);
}

}  // namespace
