#pragma once

#include <array>
#include <ostream>

#include "math/Vector3.h"
#include "math/Vector4.h"

namespace Pramo::Tools {

/// A 4×4 double matrix addressed (row, column), applied to column vectors (p' = M·p); the
/// translation sits in the last column. A value type: copies are deep. A default matrix is zero.
class Matrix4 {
 public:
  static constexpr int ORDER = 4;
  using Elements = std::array<std::array<double, 4>, 4>;

  Matrix4() = default;
  explicit Matrix4(const Elements& n_Elements) : m_MatrixElements(n_Elements) {}

  double getItem(int row, int column) const { return m_MatrixElements[row][column]; }
  void setItem(int row, int column, double value) { m_MatrixElements[row][column] = value; }
  /// The element storage itself.
  Elements& getArray() { return m_MatrixElements; }
  const Elements& getArray() const { return m_MatrixElements; }

  /// r_i = Σ_j M(i, j)·v_j.
  Vector4 multiply_WithPoint(const Vector4& v) const {
    const auto& m = m_MatrixElements;
    return {m[0][0] * v.X() + m[0][1] * v.Y() + m[0][2] * v.Z() + m[0][3] * v.W(),
            m[1][0] * v.X() + m[1][1] * v.Y() + m[1][2] * v.Z() + m[1][3] * v.W(),
            m[2][0] * v.X() + m[2][1] * v.Y() + m[2][2] * v.Z() + m[2][3] * v.W(),
            m[3][0] * v.X() + m[3][1] * v.Y() + m[3][2] * v.Z() + m[3][3] * v.W()};
  }
  /// Multiplies every element by s, in place.
  Matrix4& multiply_WithScalar(double s);
  Matrix4 transpose() const;
  /// The full expansion over all 24 permutations (Leibniz formula).
  double calculateDeterminant() const;
  /// Row-major: element (i, j) at index 4·i + j.
  std::array<double, 16> getOneDimArray() const;
  Matrix4 getNegativeMatrix() const;

  static Matrix4 MultiplyMatices(const Matrix4& l, const Matrix4& r);
  static Matrix4 CreateIdentityMatrix();
  /// Inverse by the adjugate; a singular matrix gives infinite or undefined elements, no error.
  static Matrix4 InvertMatrix(const Matrix4& m);
  static Matrix4 CreateTranslationMatrix(const Vector3& t);
  static Matrix4 CreateRotXMatrix(double angle);
  static Matrix4 CreateRotYMatrix(double angle);
  static Matrix4 CreateRotZMatrix(double angle);
  static Matrix4 CreateScaleUniformMatrix(double f);
  /// Uniform scaling by f about the fixed point p.
  static Matrix4 CreateScaleUniformMatrix(double f, const Vector3& p);
  static Matrix4 CreateReflectionAboutXMatrix();
  static Matrix4 CreateReflectionAboutYMatrix();
  static Matrix4 CreateReflectionAboutZMatrix();

  friend bool operator==(const Matrix4&, const Matrix4&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Matrix4& m);

 private:
  Elements m_MatrixElements{};
};

}  // namespace Pramo::Tools
