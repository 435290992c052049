/*
 * Checks how the arc ball turns two panel points into a rotation. A click sets the start vector
 * and a drag the end vector, along with a quaternion if one is passed, which a static function
 * then converts to a matrix. Panel points run from 0 to size - 1 with y downwards, while on the
 * sphere y points up. Further tests cover the matrix helpers that read, copy or change rotation
 * and scale. Exact comparison is used where no rounding may show, a tolerance elsewhere.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "math/ArcBall.h"

using Pramo::Tools::ArcBall;
using Pramo::Tools::Matrix4;
using Pramo::Tools::Vector3;
using Pramo::Tools::Vector4;

namespace {

void expectMatrixNear(const Matrix4& actual, const Matrix4& expected, double tolerance) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(actual.getItem(i, j), expected.getItem(i, j), tolerance)
          << "element (" << i << ", " << j << ") of\n"
          << actual << "\nexpected\n"
          << expected;
}

void expectVectorNear(const Vector3& actual, const Vector3& expected, double tolerance) {
  EXPECT_NEAR(actual.X(), expected.X(), tolerance) << actual;
  EXPECT_NEAR(actual.Y(), expected.Y(), tolerance) << actual;
  EXPECT_NEAR(actual.Z(), expected.Z(), tolerance) << actual;
}

}  // namespace

TEST(ArcBallTest, BoundsAreComputedInSinglePrecision) {
  ArcBall ball(512.0f, 256.0f);
  // The last pixel of 512 is 511, so the factor 2 / 511 maps the width onto 0 to 2. The expected
  // value is computed in float as well; in double it would differ in the last digits and the exact
  // comparison would fail.
  EXPECT_EQ(ball.AdjustWidth(), 1.0f / (511.0f * 0.5f));
  EXPECT_EQ(ball.AdjustHeight(), 1.0f / (255.0f * 0.5f));
  EXPECT_EQ(ball.StVec(), Vector3());
  EXPECT_EQ(ball.EnVec(), Vector3());

  // 1 / (100 * 0.5) is 0.02 and 1 / (200 * 0.5) is 0.01.
  ball.setBounds(101.0f, 201.0f);
  EXPECT_EQ(ball.AdjustWidth(), 0.02f);
  EXPECT_EQ(ball.AdjustHeight(), 0.01f);
}

TEST(ArcBallTest, MapsPanelPointsOntoTheSphere) {
  const double sqrt3 = std::sqrt(3.0);
  struct Case {
    const char* description;
    ArcBall::PointF point;
    Vector3 expected;
  };
  // The panel's edges map to -1 and 1, and z fills the vector up to length sqrt(3): the centre
  // gives sqrt(3 - 0), an edge's middle sqrt(3 - 1), a corner sqrt(3 - 2) = 1.
  const Case cases[] = {
      {"centre", {255.5f, 255.5f}, {0.0, 0.0, sqrt3}},
      {"upper left corner", {0.0f, 0.0f}, {-1.0, 1.0, 1.0}},
      {"lower right corner", {511.0f, 511.0f}, {1.0, -1.0, 1.0}},
      {"middle of the top edge", {255.5f, 0.0f}, {0.0, 1.0, std::sqrt(2.0)}},
      {"middle of the right edge", {511.0f, 255.5f}, {1.0, 0.0, std::sqrt(2.0)}},
  };
  const ArcBall ball(512.0f, 512.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    Vector3 v;
    ball.mapToSphere(c.point, v);
    expectVectorNear(v, c.expected, 1e-6);
  }
}

TEST(ArcBallTest, PointsFarOutsideThePanelLieOnTheOuterCircle) {
  const ArcBall ball(512.0f, 512.0f);
  // x = 1511 maps to 1511 / 255.5 - 1 = 4.91, far beyond the sphere's radius of 1.73. Such a point
  // gets z = 0 and length 9 however far out it lies.
  for (const ArcBall::PointF p : {ArcBall::PointF{1511.0f, 255.5f}, ArcBall::PointF{255.5f, -1000.0f},
                                  ArcBall::PointF{-1000.0f, 1511.0f}}) {
    Vector3 v;
    ball.mapToSphere(p, v);
    EXPECT_EQ(v.Z(), 0.0);
    EXPECT_NEAR(std::hypot(v.X(), v.Y()), 9.0, 1e-5);
  }
  // Beyond the right edge the point lies to the right, below the panel it lies below.
  Vector3 right, below;
  // The length alone would also hold for a mirrored point, so the signs are checked here.
  ball.mapToSphere({1511.0f, 255.5f}, right);
  ball.mapToSphere({255.5f, 1511.0f}, below);
  EXPECT_GT(right.X(), 8.99);
  EXPECT_LT(below.Y(), -8.99);
}

TEST(ArcBallTest, DragToTheClickPointGivesTheZeroQuaternionAndIdentity) {
  ArcBall ball(512.0f, 512.0f);
  ball.click({100.0f, 300.0f});
  // Filled with sevens to show that the drag overwrites every component, even when the result is
  // zero.
  Vector4 q(7.0, 7.0, 7.0, 7.0);
  ball.drag({100.0f, 300.0f}, &q);
  EXPECT_EQ(q, Vector4(0.0, 0.0, 0.0, 0.0));

  Matrix4 m;
  // A zero quaternion has no length to divide by; it has to give the identity, so a click without
  // movement turns nothing.
  ArcBall::CreateRotationMatrixFromVector4(m, q);
  EXPECT_EQ(m, Matrix4::CreateIdentityMatrix());
}

TEST(ArcBallTest, HorizontalDragTurnsAboutTheVerticalAxisByTwiceTheAngle) {
  ArcBall ball(512.0f, 512.0f);
  ball.click({255.5f, 255.5f});
  Vector4 q;
  // 100 pixels from the centre give x = 0.391 and z = 1.687, an angle of about 13.1 degrees; the
  // matrix turns by about 26.1.
  ball.drag({355.5f, 255.5f}, &q);
  // Both vectors have y = 0, so their common normal lies exactly along the y axis.
  EXPECT_EQ(q.X(), 0.0);
  EXPECT_GT(q.Y(), 0.0);
  EXPECT_EQ(q.Z(), 0.0);
  EXPECT_EQ(ball.EnVec().Y(), 0.0);

  // The vectors are not unit vectors; the angle between them is what counts.
  const Vector3 a = ball.StVec(), b = ball.EnVec();
  const double angle = std::acos(a.dotProd(b) / (a.magnitude() * b.magnitude()));
  Matrix4 m;
  ArcBall::CreateRotationMatrixFromVector4(m, q);
  // A quaternion holds the sine and cosine of half its turn; taken from the whole angle between
  // the vectors, it turns by twice that angle.
  expectMatrixNear(m, Matrix4::CreateRotYMatrix(2.0 * angle), 1e-12);
}

// A null quaternion is allowed: the end vector is still updated, and resetVectors then clears both
// vectors.
TEST(ArcBallTest, DragWithoutQuaternionOnlyMovesTheEndVector) {
  ArcBall ball(512.0f, 512.0f);
  ball.click({0.0f, 0.0f});
  ball.drag({511.0f, 511.0f}, nullptr);
  expectVectorNear(ball.StVec(), {-1.0, 1.0, 1.0}, 1e-6);
  expectVectorNear(ball.EnVec(), {1.0, -1.0, 1.0}, 1e-6);
  ball.resetVectors();
  EXPECT_EQ(ball.StVec(), Vector3());
  EXPECT_EQ(ball.EnVec(), Vector3());
}

TEST(ArcBallTest, QuaternionConversion) {
  const double pi = std::numbers::pi;
  struct Case {
    const char* description;
    Vector4 quaternion;
    Matrix4 expected;
  };
  const double h = std::sqrt(0.5);
  // The components are x, y, z, w, with w last. h is both the sine and the cosine of 45 degrees,
  // half of a quarter turn; the third case is three times unit length.
  const Case cases[] = {
      {"half turn about z", {0.0, 0.0, 1.0, 0.0}, Matrix4::CreateRotZMatrix(pi)},
      {"quarter turn about x", {h, 0.0, 0.0, h}, Matrix4::CreateRotXMatrix(pi / 2.0)},
      {"not normalised: same rotation", {0.0, 3.0 * h, 0.0, 3.0 * h}, Matrix4::CreateRotYMatrix(pi / 2.0)},
      {"zero quaternion", {0.0, 0.0, 0.0, 0.0}, Matrix4::CreateIdentityMatrix()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    Matrix4 m;
    ArcBall::CreateRotationMatrixFromVector4(m, c.quaternion);
    // The sine of the double nearest pi is about 1.2e-16, not 0, so the expected matrices are
    // themselves slightly off.
    expectMatrixNear(m, c.expected, 1e-15);
  }
  Matrix4 halfTurn;
  ArcBall::CreateRotationMatrixFromVector4(halfTurn, {0.0, 0.0, 1.0, 0.0});
  // The conversion needs no sine or cosine, so here the diagonal must be exactly -1, -1, 1, 1.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(halfTurn.getItem(i, i), i < 2 ? -1.0 : 1.0);
}

TEST(ArcBallTest, MatrixScale) {
  EXPECT_EQ(ArcBall::getMatrixSVD(Matrix4::CreateIdentityMatrix()), 1.0f);
  EXPECT_FLOAT_EQ(ArcBall::getMatrixSVD(Matrix4::CreateRotXMatrix(0.7)), 1.0f);
  // A uniform scale times a rotation: the rotation must not affect the scale found.
  Matrix4 scaled =
      Matrix4::MultiplyMatices(Matrix4::CreateRotZMatrix(1.1), Matrix4::CreateScaleUniformMatrix(2.5));
  EXPECT_FLOAT_EQ(ArcBall::getMatrixSVD(scaled), 2.5f);
}

TEST(ArcBallTest, SetRotationFromMatrixKeepsTheScaleAndDropsTheTranslation) {
  Matrix4 destination = Matrix4::CreateScaleUniformMatrix(2.0);
  destination.setItem(0, 3, 5.0);  // a translation that must go
  destination.setItem(3, 1, 9.0);
  const Matrix4 source = Matrix4::CreateRotYMatrix(0.3);
  ArcBall::SetRotationFromMatrix(destination, source);

  Matrix4 expected = source;
  // The scalar multiplies all sixteen elements, so the corner becomes 2 and is set back to 1.
  expected.multiply_WithScalar(2.0);
  expected.setItem(3, 3, 1.0);
  expectMatrixNear(destination, expected, 1e-12);
  EXPECT_EQ(destination.getItem(0, 3), 0.0);
  EXPECT_EQ(destination.getItem(3, 1), 0.0);
  EXPECT_EQ(destination.getItem(3, 3), 1.0);
}

TEST(ArcBallTest, RotationScaleHelpers) {
  Matrix4 source = Matrix4::CreateRotXMatrix(0.5);
  source.setItem(1, 3, 4.0);
  Matrix4 destination = Matrix4::CreateScaleUniformMatrix(3.0);
  destination.setItem(3, 0, 2.0);
  // Unlike SetRotationFromMatrix, this drops the destination's scale of 3. The source's
  // translation and the destination's bottom row entry don't survive either: a plain rotation is
  // left.
  ArcBall::setRotationScaleFromMatrix(destination, source);
  Matrix4 expected = Matrix4::CreateRotXMatrix(0.5);
  EXPECT_EQ(destination, expected);

  ArcBall::setMatrixMulRotationScale(destination, 0.5f);
  // Halving a double is exact, so no tolerance is needed. Only the upper 3 x 3 part is scaled; the
  // corner stays 1.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(destination.getItem(i, j), expected.getItem(i, j) * 0.5);
  EXPECT_EQ(destination.getItem(3, 3), 1.0);
}
