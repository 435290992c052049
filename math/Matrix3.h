#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>

#include "math/Vector3.h"

namespace Pramo::Tools {

class Matrix4;

/// A 3×3 double matrix addressed (row, column). Copies share the element storage: a matrix made
/// from another Matrix3 or from an element array refers to the same elements.
class Matrix3 {
 public:
  static constexpr int ORDER = 3;
  using Elements = std::array<std::array<double, 3>, 3>;

  Matrix3() : m_MatrixElements(std::make_shared<Elements>()) {}
  /// Refers to the given storage itself (no copy).
  explicit Matrix3(std::shared_ptr<Elements> n_Elements) : m_MatrixElements(std::move(n_Elements)) {}

  double getItem(int row, int column) const { return (*m_MatrixElements)[row][column]; }
  void setItem(int row, int column, double value) { (*m_MatrixElements)[row][column] = value; }
  /// The element storage itself.
  const std::shared_ptr<Elements>& getArray() const { return m_MatrixElements; }

  Vector3 multiply_WithPoint(const Vector3& v) const;
  /// Multiplies every element by s, in place.
  Matrix3& multiply_WithScalar(double s);
  Matrix3 transpose() const;
  /// Rule of Sarrus.
  double calculateDeterminant() const;

  static Matrix3 MultiplyMatices(const Matrix3& l, const Matrix3& r);
  static Matrix3 CreateIdentityMatrix();
  /// The minor of m without row r and column c.
  static Matrix3 CreateReducedMatrix(const Matrix4& m, uint16_t r, uint16_t c);

  friend std::ostream& operator<<(std::ostream& os, const Matrix3& m);

 private:
  std::shared_ptr<Elements> m_MatrixElements;
};

}  // namespace Pramo::Tools
