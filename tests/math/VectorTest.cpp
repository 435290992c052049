/*
 * Covers the vectors of two, three and four components. Arithmetic gives new vectors and leaves
 * its operands alone, but normalizing changes the object it is given, also through the static
 * functions whose names start with Create. W is an ordinary component for length, dot product and
 * sums, while the cross product ignores it and the conversion to three components divides by it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "math/Vector2.h"
#include "math/Vector3.h"
#include "math/Vector4.h"

using Pramo::Tools::Vector2;
using Pramo::Tools::Vector3;
using Pramo::Tools::Vector4;

TEST(VectorTest, DefaultsAreZeroAndArraysFillComponents) {
  EXPECT_EQ(Vector3(), Vector3(0, 0, 0));
  EXPECT_EQ(Vector4(), Vector4(0, 0, 0, 0));
  const double a3[3] = {1, 2, 3};
  const double a4[4] = {1, 2, 3, 4};
  EXPECT_EQ(Vector3(a3), Vector3(1, 2, 3));
  EXPECT_EQ(Vector4(a4), Vector4(1, 2, 3, 4));
  EXPECT_EQ(Vector4(Vector3(1, 2, 3), 7), Vector4(1, 2, 3, 7));
  const double a2[2] = {5, 6};
  EXPECT_EQ(Vector2(a2).X(), 5);
  EXPECT_EQ(Vector2(a2).Y(), 6);
}

TEST(VectorTest, MagnitudeIncludesEveryComponent) {
  EXPECT_DOUBLE_EQ(Vector2(3, 4).magnitude(), 5.0);
  // sqrt(4 + 9 + 36) = 7.
  EXPECT_DOUBLE_EQ(Vector3(2, 3, 6).magnitude(), 7.0);
  EXPECT_DOUBLE_EQ(Vector4(1, 1, 1, 1).magnitude(), 2.0);
}

TEST(VectorTest, NormalizeChangesTheObjectInPlace) {
  Vector3 v(0, 3, 4);
  Vector3& r = v.normalize();
  EXPECT_EQ(&r, &v);
  EXPECT_EQ(v, Vector3(0, 0.6, 0.8));

  Vector4 w(0, 0, 3, 4);
  w.normalize();
  EXPECT_EQ(w, Vector4(0, 0, 0.6, 0.8));  // W is divided too

  Vector3 s(0, 0, 5);
  // The returned reference is the argument itself, so a caller who still needs the old vector must
  // copy it first.
  Vector3& rs = Vector3::CreateNormalizedVector(s);
  EXPECT_EQ(&rs, &s);
  EXPECT_EQ(s, Vector3(0, 0, 1));

  Vector2 t(3, 4);
  EXPECT_EQ(&Vector2::CreateNormalizedVector(t), &t);
  EXPECT_DOUBLE_EQ(t.X(), 0.6);
  EXPECT_DOUBLE_EQ(t.Y(), 0.8);
}

// Dividing by the length 0 would give 0 / 0 = NaN in each component, so a zero vector has to be
// left as it is.
TEST(VectorTest, NormalizingAZeroVectorKeepsItZeroWithoutNaN) {
  Vector3 v;
  v.normalize();
  EXPECT_EQ(v, Vector3(0, 0, 0));
  Vector3::CreateNormalizedVector(v);
  EXPECT_EQ(v, Vector3(0, 0, 0));
  Vector4 w;
  Vector4::CreateNormalizedVector(w);
  EXPECT_EQ(w, Vector4(0, 0, 0, 0));
  Vector2 u;
  Vector2::CreateNormalizedVector(u);
  EXPECT_EQ(u.X(), 0.0);
  EXPECT_EQ(u.Y(), 0.0);
}

TEST(VectorTest, GetItemMapsIndicesAndGivesZeroOtherwise) {
  const Vector3 v(1, 2, 3);
  const Vector4 w(1, 2, 3, 4);
  // Index 3 separates the two classes: W for four components, out of range for three. An index
  // outside gives 0 without an error, so a wrong one goes unnoticed.
  const struct {
    int index;
    double v3, v4;
  } cases[] = {{0, 1, 1}, {1, 2, 2}, {2, 3, 3}, {3, 0, 4}, {5, 0, 0}, {-1, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(v.getItem(c.index), c.v3) << "index " << c.index;
    EXPECT_EQ(w.getItem(c.index), c.v4) << "index " << c.index;
  }
}

TEST(VectorTest, ProductsAndArithmeticGiveNewVectors) {
  const Vector3 a(1, 2, 3), b(4, 5, 6);
  EXPECT_EQ(a.dotProd(b), 32.0);
  EXPECT_EQ(Vector3::DotProd(a, b), 32.0);
  // (2·6 - 3·5, 3·4 - 1·6, 1·5 - 2·4) = (-3, 6, -3). The axes below confirm a right-handed order,
  // x × y = z.
  EXPECT_EQ(Vector3::CrossProd(a, b), Vector3(-3, 6, -3));
  EXPECT_EQ(Vector3::CrossProd(Vector3(1, 0, 0), Vector3(0, 1, 0)), Vector3(0, 0, 1));
  EXPECT_EQ(Vector3::Addition(a, b), Vector3(5, 7, 9));
  EXPECT_EQ(Vector3::Subtraction(a, b), Vector3(-3, -3, -3));
  EXPECT_EQ(a.multSkalar(2), Vector3(2, 4, 6));
  EXPECT_EQ(a.getNegativeVector(), Vector3(-1, -2, -3));
  EXPECT_EQ(a, Vector3(1, 2, 3));  // operands untouched
  // Only x and y change sign, which is half a turn about the z axis.
  EXPECT_EQ(a.convertToOpenGLAlignedVector(), Vector3(-1, -2, 3));

  const Vector4 c(1, 2, 3, 4), d(5, 6, 7, 8);
  // 5 + 12 + 21 + 32 = 70; without W it would be 38.
  EXPECT_EQ(c.dotProd(d), 70.0);  // W included
  EXPECT_EQ(Vector4::Addition(c, d), Vector4(6, 8, 10, 12));
  EXPECT_EQ(Vector4::Subtraction(c, d), Vector4(-4, -4, -4, -4));
  EXPECT_EQ(c.multSkalar(0.5), Vector4(0.5, 1, 1.5, 2));
  EXPECT_EQ(c.getNegativeVector(), Vector4(-1, -2, -3, -4));
  EXPECT_EQ(Vector2::Addition(Vector2(1, 2), Vector2(3, 4)).X(), 4.0);
  EXPECT_EQ(Vector2::Subtraction(Vector2(1, 2), Vector2(3, 5)).Y(), -3.0);
}

// The W values 7 and 9 leave no trace, and the result is a direction with W = 0.
TEST(VectorTest, Vector4CrossProductIgnoresW) {
  EXPECT_EQ(Vector4::CrossProd(Vector4(1, 0, 0, 7), Vector4(0, 1, 0, 9)), Vector4(0, 0, 1, 0));
}

TEST(VectorTest, ArraysOfComponents) {
  // One third has no exact binary form, so it shows the difference between the arrays: the float
  // array rounds it, the double array keeps it unchanged.
  const Vector3 v(1.5, 2.25, 1.0 / 3.0);
  const auto f = v.getFloatArrayOfVector();
  EXPECT_EQ(f[0], 1.5f);
  EXPECT_EQ(f[2], static_cast<float>(1.0 / 3.0));
  const auto d = v.getDoubleArrayOfVector();
  EXPECT_EQ(d[2], 1.0 / 3.0);
  const auto f4 = Vector4(1, 2, 3, 4).getFloatArrayOfVector();
  EXPECT_EQ(f4[3], 4.0f);
  EXPECT_EQ(Vector4(1, 2, 3, 4).getDoubleArrayOfVector()[3], 4.0);
}

// Converting to four components and back is no round trip: W is set to 0, and the way back divides
// by it. Only a vector with W other than 0 gives finite values, here (2, 4, 6) / 2.
TEST(VectorTest, HomogeneousConversions) {
  EXPECT_EQ(Vector4(2, 4, 6, 2).getVector3(), Vector3(1, 2, 3));
  EXPECT_EQ(Vector4::GetVector3(Vector4(2, 4, 6, 2)), Vector3(1, 2, 3));
  const Vector4 w = Vector4::GetVector4OfVector3(Vector3(1, 2, 3));
  EXPECT_EQ(w, Vector4(1, 2, 3, 0));
  const Vector3 v = w.getVector3();  // divides by zero: infinite, no error
  EXPECT_TRUE(std::isinf(v.X()));
  EXPECT_TRUE(std::isinf(v.Y()));
  EXPECT_TRUE(std::isinf(v.Z()));
}
