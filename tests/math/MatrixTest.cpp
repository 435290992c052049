/*
 * Pins down the conventions of the 4x4 and 3x3 matrices: points are columns multiplied from the
 * right, translation sits in the last column, and the right factor of a product acts first. The
 * two classes differ in ownership, as copies of Matrix4 are independent while copies of Matrix3
 * share one storage. Results that are exact in binary are compared with ==; those that pass
 * through sine, cosine or a general inverse use a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "math/Matrix3.h"
#include "math/Matrix4.h"

using Pramo::Tools::Matrix3;
using Pramo::Tools::Matrix4;
using Pramo::Tools::Vector3;
using Pramo::Tools::Vector4;

namespace {

// The tolerance is absolute and applies to each element by itself. EXPECT lets the loop go on, so
// one failure lists all the elements that differ, with both matrices printed.
void expectNear(const Matrix4& actual, const Matrix4& expected, double tolerance = 1e-12) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(actual.getItem(i, j), expected.getItem(i, j), tolerance)
          << "element (" << i << ", " << j << ")\n"
          << actual << "\n"
          << expected;
}

// Not symmetric and not singular (its determinant is 62), so swapped indices show up and an
// inverse exists.
Matrix4 sample() {
  return Matrix4(Matrix4::Elements{{{2, 0, 1, 3}, {1, 3, 0, -1}, {0, 1, 4, 2}, {1, 0, 2, 5}}});
}

}  // namespace

// A default matrix maps any point to zero, so code that wants a neutral start must ask for the
// identity.
TEST(MatrixTest, DefaultsAreZeroNotIdentity) {
  const Matrix4 m;
  const Matrix3 n;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(m.getItem(i, j), 0.0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(n.getItem(i, j), 0.0);
  EXPECT_EQ(Matrix4::ORDER, 4);
  EXPECT_EQ(Matrix3::ORDER, 3);
}

// The original is changed after the copy, and the source array after the construction; neither
// change may reach the other object.
TEST(MatrixTest, Matrix4CopiesAreDeep) {
  Matrix4 m = Matrix4::CreateIdentityMatrix();
  const Matrix4 copy(m);
  m.setItem(0, 1, 9);
  EXPECT_EQ(copy.getItem(0, 1), 0.0);

  Matrix4::Elements elements{};
  elements[2][2] = 5;
  const Matrix4 fromArray(elements);
  elements[2][2] = 7;
  EXPECT_EQ(fromArray.getItem(2, 2), 5.0);

  // getArray is the storage itself.
  m.getArray()[3][3] = 4;
  EXPECT_EQ(m.getItem(3, 3), 4.0);
}

// A const copy does not protect its values: a write through the original shows in it. Code that
// needs an independent Matrix3 has to fill a new one.
TEST(MatrixTest, Matrix3CopiesShareStorage) {
  Matrix3 m;
  const Matrix3 copy(m);
  m.setItem(1, 2, 9);
  EXPECT_EQ(copy.getItem(1, 2), 9.0);

  // The constructor keeps the given pointer instead of copying the elements, so the caller can go
  // on changing the matrix from outside.
  auto elements = std::make_shared<Matrix3::Elements>();
  const Matrix3 fromArray(elements);
  (*elements)[0][0] = 3;
  EXPECT_EQ(fromArray.getItem(0, 0), 3.0);
  EXPECT_EQ(fromArray.getArray(), elements);

  // In-place scaling is seen through every matrix that shares the storage.
  Matrix3 shared(m);
  // The 9 set through m above becomes 18 in m, although only shared was scaled.
  shared.multiply_WithScalar(2);
  EXPECT_EQ(m.getItem(1, 2), 18.0);
}

TEST(MatrixTest, MultiplyWithPointAndScalar) {
  const Matrix4 m = sample();
  // Each row times the point: 2·1 + 0·2 + 1·3 + 3·4 = 17 for the first, 1·1 + 3·2 + 0·3 - 1·4 = 3
  // for the second.
  EXPECT_EQ(m.multiply_WithPoint(Vector4(1, 2, 3, 4)), Vector4(17, 3, 22, 27));
  Matrix4 s = sample();
  // Scaling works in place and returns the object itself, unlike transpose and getNegativeMatrix,
  // which leave their source alone.
  Matrix4& r = s.multiply_WithScalar(2);
  EXPECT_EQ(&r, &s);
  EXPECT_EQ(s.getItem(3, 3), 10.0);

  Matrix3 n = Matrix3::CreateIdentityMatrix();
  n.setItem(0, 2, 2);
  // The first row is (1, 0, 2), so x becomes 1 + 2·3 = 7.
  EXPECT_EQ(n.multiply_WithPoint(Vector3(1, 2, 3)), Vector3(7, 2, 3));
}

TEST(MatrixTest, TransposeNegativeAndProducts) {
  const Matrix4 m = sample();
  const Matrix4 t = m.transpose();
  EXPECT_EQ(t.getItem(0, 3), m.getItem(3, 0));
  EXPECT_EQ(t.getItem(3, 0), m.getItem(0, 3));
  const Matrix4 n = m.getNegativeMatrix();
  EXPECT_EQ(n.getItem(0, 3), -3.0);
  EXPECT_EQ(m.getItem(0, 3), 3.0);  // the source is unchanged

  // The identity is tried on both sides, since a fault in the index order could hide on one of
  // them.
  EXPECT_EQ(Matrix4::MultiplyMatices(m, Matrix4::CreateIdentityMatrix()), m);
  EXPECT_EQ(Matrix4::MultiplyMatices(Matrix4::CreateIdentityMatrix(), m), m);
  // L·R applies R first: translate after scaling.
  const Matrix4 lr = Matrix4::MultiplyMatices(Matrix4::CreateTranslationMatrix(Vector3(1, 0, 0)),
                                              Matrix4::CreateScaleUniformMatrix(2));
  // x goes 1 → 2 → 3. In the other order it would be (1 + 1)·2 = 4.
  EXPECT_EQ(lr.multiply_WithPoint(Vector4(1, 1, 1, 1)), Vector4(3, 2, 2, 1));

  Matrix3 a = Matrix3::CreateIdentityMatrix();
  a.setItem(0, 1, 2);
  Matrix3 b = Matrix3::CreateIdentityMatrix();
  b.setItem(1, 0, 3);
  const Matrix3 ab = Matrix3::MultiplyMatices(a, b);
  // 1·1 + 2·3 = 7 for a·b; b·a would give 1 here, so the element fixes the order of the factors.
  EXPECT_EQ(ab.getItem(0, 0), 7.0);
  EXPECT_EQ(ab.getItem(1, 0), 3.0);
  EXPECT_EQ(a.transpose().getItem(1, 0), 2.0);
}

TEST(MatrixTest, Determinants) {
  Matrix3 m;
  const double values[3][3] = {{2, -3, 1}, {2, 0, -1}, {1, 4, 5}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.setItem(i, j, values[i][j]);
  // Along the first row: 2·(0 + 4) + 3·(10 + 1) + 1·(8 - 0) = 8 + 33 + 8 = 49.
  EXPECT_DOUBLE_EQ(m.calculateDeterminant(), 49.0);
  EXPECT_DOUBLE_EQ(Matrix4::CreateIdentityMatrix().calculateDeterminant(), 1.0);
  // 2·2·2·1 = 8, not 16, because the uniform scale leaves the last diagonal element at 1.
  EXPECT_DOUBLE_EQ(Matrix4::CreateScaleUniformMatrix(2).calculateDeterminant(), 8.0);
  EXPECT_DOUBLE_EQ(sample().calculateDeterminant(), 62.0);
  // Swapping two rows changes the sign.
  Matrix4 swapped = sample();
  // Works on the matrix itself, as getArray hands out the storage and not a copy.
  std::swap(swapped.getArray()[0], swapped.getArray()[1]);
  EXPECT_DOUBLE_EQ(swapped.calculateDeterminant(), -62.0);
}

TEST(MatrixTest, ReducedMatrixDropsRowAndColumn) {
  Matrix4 m;
  // Each value spells its own position, 23 being row 2, column 3, so the expected table shows
  // directly which row and column are gone.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m.setItem(i, j, 10 * i + j);
  const Matrix3 r = Matrix3::CreateReducedMatrix(m, 1, 2);
  const double expected[3][3] = {{0, 1, 3}, {20, 21, 23}, {30, 31, 33}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(r.getItem(i, j), expected[i][j]) << i << ", " << j;
  // Leaving out the last row and column keeps the upper left block, the part without translation.
  const Matrix3 corner = Matrix3::CreateReducedMatrix(m, 3, 3);
  EXPECT_EQ(corner.getItem(2, 2), 22.0);
}

TEST(MatrixTest, Inversion) {
  const double a = 0.7;
  expectNear(Matrix4::InvertMatrix(Matrix4::CreateRotZMatrix(a)), Matrix4::CreateRotZMatrix(-a));
  // Halves are exact in binary, so == is enough here; the rotation above needs the tolerance.
  EXPECT_EQ(Matrix4::InvertMatrix(Matrix4::CreateScaleUniformMatrix(2)),
            Matrix4(Matrix4::Elements{{{0.5, 0, 0, 0}, {0, 0.5, 0, 0}, {0, 0, 0.5, 0}, {0, 0, 0, 1}}}));
  expectNear(Matrix4::InvertMatrix(Matrix4::CreateTranslationMatrix(Vector3(1, 2, 3))),
             Matrix4::CreateTranslationMatrix(Vector3(-1, -2, -3)));
  // For a matrix without an obvious inverse, the product with the inverse has to come back to the
  // identity.
  expectNear(Matrix4::MultiplyMatices(sample(), Matrix4::InvertMatrix(sample())),
             Matrix4::CreateIdentityMatrix());
}

// The inverse of a zero matrix comes back with infinite or NaN elements and without an exception,
// so a caller has to look at the determinant or the result.
TEST(MatrixTest, InvertingASingularMatrixGivesNoError) {
  const Matrix4 r = Matrix4::InvertMatrix(Matrix4());
  EXPECT_FALSE(std::isfinite(r.getItem(0, 0)));
}

// Compares each factory with its full table of rows, so that a changed sign or a transposed layout
// is found by name. The sine and cosine come from the same angle as the rotations, which is why
// exact comparison can hold.
TEST(MatrixTest, FactoryRowsAreBinding) {
  const double s = std::sin(0.3), c = std::cos(0.3);
  const struct {
    const char* name;
    Matrix4 actual;
    Matrix4::Elements expected;
  } cases[] = {
      {"translation",
       Matrix4::CreateTranslationMatrix(Vector3(1, 2, 3)),
       {{{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {0, 0, 0, 1}}}},
      {"rot x", Matrix4::CreateRotXMatrix(0.3), {{{1, 0, 0, 0}, {0, c, -s, 0}, {0, s, c, 0}, {0, 0, 0, 1}}}},
      {"rot y", Matrix4::CreateRotYMatrix(0.3), {{{c, 0, s, 0}, {0, 1, 0, 0}, {-s, 0, c, 0}, {0, 0, 0, 1}}}},
      {"rot z", Matrix4::CreateRotZMatrix(0.3), {{{c, -s, 0, 0}, {s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}},
      {"scale",
       Matrix4::CreateScaleUniformMatrix(3),
       {{{3, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 3, 0}, {0, 0, 0, 1}}}},
      {"scale about p",
       Matrix4::CreateScaleUniformMatrix(3, Vector3(1, 2, 4)),
       {{{3, 0, 0, -2}, {0, 3, 0, -4}, {0, 0, 3, -8}, {0, 0, 0, 1}}}},
      {"reflection x",
       Matrix4::CreateReflectionAboutXMatrix(),
       {{{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}},
      {"reflection y",
       Matrix4::CreateReflectionAboutYMatrix(),
       {{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}},
      {"reflection z",
       Matrix4::CreateReflectionAboutZMatrix(),
       {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}}},
      {"identity",
       Matrix4::CreateIdentityMatrix(),
       {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}},
  };
  for (const auto& tc : cases) EXPECT_EQ(tc.actual, Matrix4(tc.expected)) << tc.name;
  const Matrix3 identity3 = Matrix3::CreateIdentityMatrix();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(identity3.getItem(i, j), i == j ? 1.0 : 0.0);
}

// The last column is multiplied by W, so W = 1 adds the translation and W = 0 cancels it.
TEST(MatrixTest, TranslationMovesPointsButNotDirections) {
  const Vector3 t(1, 2, 3);
  const Matrix4 m =
      Matrix4::MultiplyMatices(Matrix4::CreateTranslationMatrix(t), Matrix4::CreateIdentityMatrix());
  EXPECT_EQ(m.multiply_WithPoint(Vector4(4, 5, 6, 1)), Vector4(5, 7, 9, 1));
  EXPECT_EQ(m.multiply_WithPoint(Vector4(4, 5, 6, 0)), Vector4(4, 5, 6, 0));
}

TEST(MatrixTest, ScalingAboutAPointKeepsThePoint) {
  const Vector3 p(128, 128, 100);
  // Factor 0 draws all points together in p and a negative one mirrors them through it; p itself
  // must come back exactly in both cases.
  for (double f : {0.0, 0.5, 0.9, 1.0, 2.0, -3.0}) {
    const Vector4 r = Matrix4::CreateScaleUniformMatrix(f, p).multiply_WithPoint(Vector4(p, 1));
    EXPECT_EQ(r, Vector4(p, 1)) << "factor " << f;
  }
}

// pi / 2 is rounded as a double, so its cosine is a tiny number instead of 0 and the results need
// a tolerance. The Z rotation turns x to y, the Y rotation turns z to x.
TEST(MatrixTest, RotationByHalfPiTurnsAxes) {
  const Vector4 x(1, 0, 0, 0);
  const Vector4 r = Matrix4::CreateRotZMatrix(std::numbers::pi / 2).multiply_WithPoint(x);
  EXPECT_NEAR(r.X(), 0.0, 1e-15);
  EXPECT_NEAR(r.Y(), 1.0, 1e-15);
  const Vector4 z = Matrix4::CreateRotYMatrix(std::numbers::pi / 2).multiply_WithPoint(Vector4(0, 0, 1, 0));
  EXPECT_NEAR(z.X(), 1.0, 1e-15);
  EXPECT_NEAR(z.Z(), 0.0, 1e-15);
}

// Element (i, j) lands at 4·i + j, so the translation in the last column is found at 3, 7 and 11.
TEST(MatrixTest, OneDimArrayIsRowMajor) {
  const auto a = Matrix4::CreateTranslationMatrix(Vector3(1, 2, 3)).getOneDimArray();
  EXPECT_EQ(a[3], 1.0);
  EXPECT_EQ(a[7], 2.0);
  EXPECT_EQ(a[11], 3.0);
  EXPECT_EQ(a[12], 0.0);
  EXPECT_EQ(a[15], 1.0);
  const auto b = sample().getOneDimArray();
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(b[4 * i + j], sample().getItem(i, j));
}
