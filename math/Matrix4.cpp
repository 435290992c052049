/*
 * Builds and combines 4×4 transforms for column vectors: translation, rotation, scaling,
 * reflection, product and inverse. The factories fill whole matrices, which callers chain through
 * the product. Inversion ties the file together: it transposes, takes 3×3 minors through Matrix3
 * and scales by the reciprocal of the determinant. Apart from the in-place scaling, results are
 * new values and the operands stay as they were.
 */
#include "math/Matrix4.h"

#include <algorithm>
#include <cmath>

#include "math/Matrix3.h"

namespace Pramo::Tools {

Matrix4& Matrix4::multiply_WithScalar(double s) {
  for (auto& row : m_MatrixElements)
    for (double& e : row) e = e * s;
  return *this;
}

Matrix4 Matrix4::transpose() const {
  Matrix4 r;
  for (int i = 0; i < ORDER; ++i)
    for (int j = 0; j < ORDER; ++j) r.m_MatrixElements[i][j] = m_MatrixElements[j][i];
  return r;
}

double Matrix4::calculateDeterminant() const {
  // Leibniz: every permutation in lexicographic order with its sign.
  std::array<int, 4> p{0, 1, 2, 3};
  double det = 0.0;
  // The array starts sorted, which next_permutation needs to visit all 24 orders before it returns
  // false.
  do {
    int inversions = 0;
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j)
        if (p[i] > p[j]) ++inversions;
    const double term = m_MatrixElements[0][p[0]] * m_MatrixElements[1][p[1]] * m_MatrixElements[2][p[2]] *
                        m_MatrixElements[3][p[3]];
    // An odd number of inversions means a negative sign: {1, 0, 2, 3} has one, so its term is
    // subtracted.
    det = (inversions % 2 == 0) ? det + term : det - term;
  } while (std::next_permutation(p.begin(), p.end()));
  return det;
}

std::array<double, 16> Matrix4::getOneDimArray() const {
  std::array<double, 16> a{};
  for (int i = 0; i < ORDER; ++i)
    for (int j = 0; j < ORDER; ++j) a[4 * i + j] = m_MatrixElements[i][j];
  return a;
}

Matrix4 Matrix4::getNegativeMatrix() const {
  Matrix4 r;
  for (int i = 0; i < ORDER; ++i)
    for (int j = 0; j < ORDER; ++j) r.m_MatrixElements[i][j] = -m_MatrixElements[i][j];
  return r;
}

// Applied to a point, the product acts as r first and then l, so the order of the arguments
// matters.
Matrix4 Matrix4::MultiplyMatices(const Matrix4& l, const Matrix4& r) {
  Matrix4 result;
  for (int i = 0; i < ORDER; ++i)
    for (int j = 0; j < ORDER; ++j) {
      double sum = 0.0;
      for (int k = 0; k < ORDER; ++k) sum += l.m_MatrixElements[i][k] * r.m_MatrixElements[k][j];
      result.m_MatrixElements[i][j] = sum;
    }
  return result;
}

Matrix4 Matrix4::CreateIdentityMatrix() {
  Matrix4 r;
  for (int i = 0; i < ORDER; ++i) r.m_MatrixElements[i][i] = 1.0;
  return r;
}

Matrix4 Matrix4::InvertMatrix(const Matrix4& m) {
  Matrix4 r;
  const Matrix4 t = m.transpose();
  for (int i = 0; i < ORDER; ++i)
    for (int j = 0; j < ORDER; ++j) {
      // Minor (i, j) of the transpose equals minor (j, i) of m, which is what the adjugate needs
      // at (i, j). Without the transpose the loop would yield the cofactor matrix instead.
      const double minor = Matrix3::CreateReducedMatrix(t, static_cast<uint16_t>(i), static_cast<uint16_t>(j))
                               .calculateDeterminant();
      r.m_MatrixElements[i][j] = ((i + j) % 2 == 0) ? minor : -minor;
    }
  // For diag(2, 1, 1, 1) the determinant is 2 and the minor at (0, 0) is 1, so that element
  // becomes 0.5.
  r.multiply_WithScalar(1.0 / m.calculateDeterminant());
  return r;
}

Matrix4 Matrix4::CreateTranslationMatrix(const Vector3& t) {
  Matrix4 r = CreateIdentityMatrix();
  r.m_MatrixElements[0][3] = t.X();
  r.m_MatrixElements[1][3] = t.Y();
  r.m_MatrixElements[2][3] = t.Z();
  return r;
}

// The angle is in radians; a positive one turns +Y towards +Z.
Matrix4 Matrix4::CreateRotXMatrix(double angle) {
  const double s = std::sin(angle), c = std::cos(angle);
  return Matrix4(Elements{{{1, 0, 0, 0}, {0, c, -s, 0}, {0, s, c, 0}, {0, 0, 0, 1}}});
}

// The signs of s are swapped compared with the X and Z rotations, because a positive angle turns
// +Z towards +X.
Matrix4 Matrix4::CreateRotYMatrix(double angle) {
  const double s = std::sin(angle), c = std::cos(angle);
  return Matrix4(Elements{{{c, 0, s, 0}, {0, 1, 0, 0}, {-s, 0, c, 0}, {0, 0, 0, 1}}});
}

// A positive angle turns +X towards +Y.
Matrix4 Matrix4::CreateRotZMatrix(double angle) {
  const double s = std::sin(angle), c = std::cos(angle);
  return Matrix4(Elements{{{c, -s, 0, 0}, {s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}});
}

Matrix4 Matrix4::CreateScaleUniformMatrix(double f) {
  return Matrix4(Elements{{{f, 0, 0, 0}, {0, f, 0, 0}, {0, 0, f, 0}, {0, 0, 0, 1}}});
}

Matrix4 Matrix4::CreateScaleUniformMatrix(double f, const Vector3& p) {
  // The offset (1 − f)·p keeps p in place: with f = 2 and p.X() = 3 it is −3, so x = 3 maps to 6 −
  // 3 = 3 and x = 4 to 5.
  const double k = 1.0 - f;
  return Matrix4(Elements{{{f, 0, 0, k * p.X()}, {0, f, 0, k * p.Y()}, {0, 0, f, k * p.Z()}, {0, 0, 0, 1}}});
}

// Negates Y alone: (1, 2, 3) becomes (1, −2, 3).
Matrix4 Matrix4::CreateReflectionAboutXMatrix() {
  return Matrix4(Elements{{{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}});
}
// Negates X alone: (1, 2, 3) becomes (−1, 2, 3).
Matrix4 Matrix4::CreateReflectionAboutYMatrix() {
  return Matrix4(Elements{{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}});
}
// Negates Z alone: (1, 2, 3) becomes (1, 2, −3).
Matrix4 Matrix4::CreateReflectionAboutZMatrix() {
  return Matrix4(Elements{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}});
}

std::ostream& operator<<(std::ostream& os, const Matrix4& m) {
  os << "[";
  for (int i = 0; i < Matrix4::ORDER; ++i) {
    os << (i ? "; " : "");
    for (int j = 0; j < Matrix4::ORDER; ++j) os << (j ? ", " : "") << m.getItem(i, j);
  }
  return os << "]";
}

}  // namespace Pramo::Tools
