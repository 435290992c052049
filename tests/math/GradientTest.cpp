/*
 * Checks a gradient that stores its vector, its raw length and a scale factor as separate values.
 * The scaled length is computed only when scale_Length() is called, as length divided by factor,
 * so neither a setter nor normalizing updates it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "math/Gradient.h"

using Pramo::Tools::Gradient;
using Pramo::Tools::Vector3;

TEST(GradientTest, ConstructorsSetLengthAndScale) {
  const Gradient none;
  EXPECT_EQ(none.GradientVector(), Vector3(0, 0, 0));
  EXPECT_EQ(none.Length(), 0.0);

  // Without a scale factor the division is by zero, so a length of 5 scales to infinity; with
  // factor 10 it gives 0.5.
  const struct {
    const char* name;
    Gradient g;
    Vector3 vector;
    double length;
    double scaledAfterScaling;  // Length / scale factor
  } cases[] = {
      {"vector", Gradient(Vector3(0, 3, 4)), Vector3(0, 3, 4), 5, INFINITY},
      {"vector and scale", Gradient(Vector3(0, 3, 4), 10), Vector3(0, 3, 4), 5, 0.5},
      {"components", Gradient(2, 3, 6), Vector3(2, 3, 6), 7, INFINITY},
      {"components and scale", Gradient(2, 3, 6, 14), Vector3(2, 3, 6), 7, 0.5},
      {"floats", Gradient(std::array<float, 3>{0.5f, 0, 0}), Vector3(0.5, 0, 0), 0.5, INFINITY},
      {"floats and scale", Gradient(std::array<float, 3>{0, 0, 2}, 4), Vector3(0, 0, 2), 2, 0.5},
  };
  // Copied on purpose, because scale_Length() changes the object.
  for (auto tc : cases) {
    EXPECT_EQ(tc.g.GradientVector(), tc.vector) << tc.name;
    EXPECT_EQ(tc.g.Length(), tc.length) << tc.name;
    tc.g.scale_Length();
    EXPECT_EQ(tc.g.ScaledLength(), tc.scaledAfterScaling) << tc.name;
  }
}

TEST(GradientTest, NormalizingKeepsTheRawLength) {
  Gradient g(0, 3, 4, 10);
  Gradient& r = Gradient::CreateNormalizedGradient(g);
  EXPECT_EQ(&r, &g);
  EXPECT_EQ(g.GradientVector(), Vector3(0, 0.6, 0.8));
  EXPECT_EQ(g.Length(), 5.0);
  g.scale_Length();
  EXPECT_EQ(g.ScaledLength(), 0.5);
}

TEST(GradientTest, ZeroGradientStaysZero) {
  Gradient g(0, 0, 0, 2);
  Gradient::CreateNormalizedGradient(g);
  EXPECT_EQ(g.GradientVector(), Vector3(0, 0, 0));
  EXPECT_EQ(g.Length(), 0.0);
  g.scale_Length();
  EXPECT_EQ(g.ScaledLength(), 0.0);

  Gradient unscaled;  // no scale factor: 0 / 0
  unscaled.scale_Length();
  EXPECT_TRUE(std::isnan(unscaled.ScaledLength()));
}

// The old length 5 outlives the new unit vector, and the new factor 10 has no effect until
// scale_Length() runs again: 5 / 5 = 1 before, 5 / 10 = 0.5 after.
TEST(GradientTest, SettersChangeOnlyTheirField) {
  Gradient g(3, 4, 0, 5);
  g.scale_Length();
  g.GradientVector(Vector3(1, 0, 0));
  EXPECT_EQ(g.GradientVector(), Vector3(1, 0, 0));
  EXPECT_EQ(g.Length(), 5.0);
  EXPECT_EQ(g.ScaledLength(), 1.0);
  g.ScaleFactor(10);
  EXPECT_EQ(g.ScaledLength(), 1.0);
  g.scale_Length();
  EXPECT_EQ(g.ScaledLength(), 0.5);
}
