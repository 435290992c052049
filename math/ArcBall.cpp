/*
 * Builds a rotation from a drag: click stores the start vector, and drag pairs it with a new end
 * vector to form a quaternion, which CreateRotationMatrixFromVector4 turns into a matrix. Both
 * depend on the factors from setBounds, so a resized panel needs that call first. The static
 * matrix helpers use no members and carry a rotation into another matrix while keeping its scale.
 */
#include "math/ArcBall.h"

#include <cmath>

namespace Pramo::Tools {

ArcBall::ArcBall(float NewWidth, float NewHeight) { setBounds(NewWidth, NewHeight); }

void ArcBall::setBounds(float NewWidth, float NewHeight) {
  // A width of 641 gives 1/320, so pixel 0 maps to −1 and pixel 640 to 1. Both sizes must exceed
  // 1.
  m_AdjustWidth = 1.0f / ((NewWidth - 1.0f) * 0.5f);
  m_AdjustHeight = 1.0f / ((NewHeight - 1.0f) * 0.5f);
}

void ArcBall::mapToSphere(const PointF& NewPt, Vector3& n_NewVec) const {
  const float x = NewPt.X * m_AdjustWidth - 1.0f;
  // The panel's y grows downwards, the sphere's upwards.
  const float y = 1.0f - NewPt.Y * m_AdjustHeight;
  const float length = x * x + y * y;
  // Within the panel length is at most 2, so z is at least 1. Points far outside land on the rim,
  // where z is 0.
  if (length > RADIUSSQUARED) {
    const float norm = RADIUS / std::sqrt(length);
    n_NewVec = Vector3(x * norm, y * norm, 0.0);
  } else {
    n_NewVec = Vector3(x, y, std::sqrt(static_cast<double>(RADIUSSQUARED - length)));
  }
}

void ArcBall::click(const PointF& NewPt) { mapToSphere(NewPt, m_StVec); }

void ArcBall::drag(const PointF& NewPt, Vector4* NewRot) {
  mapToSphere(NewPt, m_EnVec);
  if (NewRot == nullptr) return;
  // The products carry the sine and cosine of the angle between the vectors, so the quaternion
  // turns by twice that angle.
  const Vector3 perp = Vector3::CrossProd(m_StVec, m_EnVec);
  if (perp.magnitude() > Epsilon) {
    *NewRot = Vector4(perp.X(), perp.Y(), perp.Z(), Vector3::DotProd(m_StVec, m_EnVec));
  } else {
    *NewRot = Vector4(0.0, 0.0, 0.0, 0.0);
  }
}

void ArcBall::resetVectors() {
  m_StVec = Vector3();
  m_EnVec = Vector3();
}

void ArcBall::CreateRotationMatrixFromVector4(Matrix4& n_DestinationObj, const Vector4& n_Vector4) {
  const double x = n_Vector4.X();
  const double y = n_Vector4.Y();
  const double z = n_Vector4.Z();
  const double w = n_Vector4.W();
  const double n = x * x + y * y + z * z + w * w;
  // Dividing by the squared norm replaces normalising: (0, 0, 3, 3) gives s = 1/9 and a quarter
  // turn about z. The zero quaternion from drag gives the identity.
  const double s = (n > 0.0) ? 2.0 / n : 0.0;

  const double xs = x * s, ys = y * s, zs = z * s;
  const double wx = w * xs, wy = w * ys, wz = w * zs;
  const double xx = x * xs, xy = x * ys, xz = x * zs;
  const double yy = y * ys, yz = y * zs, zz = z * zs;

  Matrix4::Elements e{};
  e[0] = {1.0 - (yy + zz), xy - wz, xz + wy, 0.0};
  e[1] = {xy + wz, 1.0 - (xx + zz), yz - wx, 0.0};
  e[2] = {xz - wy, yz + wx, 1.0 - (xx + yy), 0.0};
  e[3] = {0.0, 0.0, 0.0, 1.0};
  n_DestinationObj = Matrix4(e);
}

float ArcBall::getMatrixSVD(const Matrix4& n_DestinationObj) {
  double sum = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const double v = n_DestinationObj.getItem(i, j);
      sum += v * v;
    }
  // A rotation scaled by 2 has squares summing to 12, and √(12 / 3) = 2.
  return static_cast<float>(std::sqrt(sum / 3.0));
}

namespace {
void setLastRowAndColumnToIdentity(Matrix4& m) {
  for (int k = 0; k < 3; ++k) {
    m.setItem(k, 3, 0.0);
    m.setItem(3, k, 0.0);
  }
  m.setItem(3, 3, 1.0);
}
}  // namespace

void ArcBall::setRotationScaleFromMatrix(Matrix4& n_DestinationObj, const Matrix4& n_SourceObj) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) n_DestinationObj.setItem(i, j, n_SourceObj.getItem(i, j));
  setLastRowAndColumnToIdentity(n_DestinationObj);
}

void ArcBall::setMatrixMulRotationScale(Matrix4& n_DestinationObj, float scale) {
  n_DestinationObj.multiply_WithScalar(static_cast<double>(scale));
  setLastRowAndColumnToIdentity(n_DestinationObj);
}

void ArcBall::SetRotationFromMatrix(Matrix4& NewObj, const Matrix4& n_SourceObj) {
  // Read before the next call overwrites these elements. Any scale in n_SourceObj multiplies in: 3
  // here and 2 there give 6.
  const float scale = getMatrixSVD(NewObj);
  setRotationScaleFromMatrix(NewObj, n_SourceObj);
  setMatrixMulRotationScale(NewObj, scale);
}

}  // namespace Pramo::Tools
