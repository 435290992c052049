/*
 * Does the arithmetic on 3×3 matrices: products, transpose, determinant, printing, and cutting a
 * 3×3 block out of a 4×4 matrix. Functions that return a matrix by value fill fresh storage, so
 * their operands keep their elements. Scaling instead writes to the storage that copies share, so
 * they change with it.
 */
#include "math/Matrix3.h"

#include "math/Matrix4.h"

namespace Pramo::Tools {

Vector3 Matrix3::multiply_WithPoint(const Vector3& v) const {
  const auto& m = *m_MatrixElements;
  return {m[0][0] * v.X() + m[0][1] * v.Y() + m[0][2] * v.Z(),
          m[1][0] * v.X() + m[1][1] * v.Y() + m[1][2] * v.Z(),
          m[2][0] * v.X() + m[2][1] * v.Y() + m[2][2] * v.Z()};
}

Matrix3& Matrix3::multiply_WithScalar(double s) {
  for (auto& row : *m_MatrixElements)
    for (double& e : row) e = e * s;
  return *this;
}

Matrix3 Matrix3::transpose() const {
  Matrix3 r;
  for (int i = 0; i < ORDER; ++i)
    for (int j = 0; j < ORDER; ++j) r.setItem(i, j, getItem(j, i));
  return r;
}

double Matrix3::calculateDeterminant() const {
  const auto& m = *m_MatrixElements;
  return m[0][0] * m[1][1] * m[2][2] + m[1][0] * m[2][1] * m[0][2] + m[2][0] * m[0][1] * m[1][2] -
         m[2][0] * m[1][1] * m[0][2] - m[0][0] * m[2][1] * m[1][2] - m[1][0] * m[0][1] * m[2][2];
}

Matrix3 Matrix3::MultiplyMatices(const Matrix3& l, const Matrix3& r) {
  Matrix3 result;
  for (int i = 0; i < ORDER; ++i)
    for (int j = 0; j < ORDER; ++j) {
      double sum = 0.0;
      for (int k = 0; k < ORDER; ++k) sum += l.getItem(i, k) * r.getItem(k, j);
      result.setItem(i, j, sum);
    }
  return result;
}

Matrix3 Matrix3::CreateIdentityMatrix() {
  Matrix3 r;
  // A default matrix starts at zero, so just the diagonal needs values.
  for (int i = 0; i < ORDER; ++i) r.setItem(i, i, 1.0);
  return r;
}

Matrix3 Matrix3::CreateReducedMatrix(const Matrix4& m, uint16_t r, uint16_t c) {
  Matrix3 result;
  // Counts kept rows apart from source rows, as ci does for columns: with r = 1 and c = 2, element
  // (2, 3) lands at (1, 2).
  int ri = 0;
  for (int i = 0; i < Matrix4::ORDER; ++i) {
    if (i == r) continue;
    int ci = 0;
    for (int j = 0; j < Matrix4::ORDER; ++j) {
      if (j == c) continue;
      // With r or c above 3 nothing is skipped in that direction; the test then drops the fourth
      // row or column, which has no place in the result.
      if (ri < ORDER && ci < ORDER) result.setItem(ri, ci, m.getItem(i, j));
      ++ci;
    }
    ++ri;
  }
  return result;
}

std::ostream& operator<<(std::ostream& os, const Matrix3& m) {
  os << "[";
  for (int i = 0; i < Matrix3::ORDER; ++i) {
    os << (i ? "; " : "");
    for (int j = 0; j < Matrix3::ORDER; ++j) os << (j ? ", " : "") << m.getItem(i, j);
  }
  return os << "]";
}

}  // namespace Pramo::Tools
