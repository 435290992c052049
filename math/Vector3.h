#pragma once

#include <array>
#include <cmath>
#include <ostream>

namespace Pramo::Tools {

/// A 3-component double vector: a point or a direction in volume space (voxel units).
/// A value type; the in-place operations (`normalize`, `CreateNormalizedVector`) change the object
/// the caller holds.
class Vector3 {
 public:
  Vector3() = default;
  Vector3(double n_X, double n_Y, double n_Z) : m_X(n_X), m_Y(n_Y), m_Z(n_Z) {}
  explicit Vector3(const double (&n_Array)[3]) : m_X(n_Array[0]), m_Y(n_Array[1]), m_Z(n_Array[2]) {}
  explicit Vector3(const std::array<double, 3>& n_Array)
      : m_X(n_Array[0]), m_Y(n_Array[1]), m_Z(n_Array[2]) {}

  double X() const { return m_X; }
  void X(double n_X) { m_X = n_X; }
  double Y() const { return m_Y; }
  void Y(double n_Y) { m_Y = n_Y; }
  double Z() const { return m_Z; }
  void Z(double n_Z) { m_Z = n_Z; }

  double magnitude() const { return std::sqrt(m_X * m_X + m_Y * m_Y + m_Z * m_Z); }

  /// Divides every component by the magnitude, in place; a zero vector stays unchanged.
  Vector3& normalize() {
    const double m = magnitude();
    if (m != 0.0) {
      m_X = m_X / m;
      m_Y = m_Y / m;
      m_Z = m_Z / m;
    }
    return *this;
  }
  double dotProd(const Vector3& v) const { return m_X * v.m_X + m_Y * v.m_Y + m_Z * v.m_Z; }
  Vector3 multSkalar(double d) const { return {m_X * d, m_Y * d, m_Z * d}; }
  /// 0 → X, 1 → Y, 2 → Z; any other index gives 0.0.
  double getItem(int i) const {
    switch (i) {
      case 0:
        return m_X;
      case 1:
        return m_Y;
      case 2:
        return m_Z;
      default:
        return 0.0;
    }
  }
  Vector3 getNegativeVector() const { return {-m_X, -m_Y, -m_Z}; }
  std::array<float, 3> getFloatArrayOfVector() const {
    return {static_cast<float>(m_X), static_cast<float>(m_Y), static_cast<float>(m_Z)};
  }
  std::array<double, 3> getDoubleArrayOfVector() const { return {m_X, m_Y, m_Z}; }
  /// (−X, −Y, Z): the direction as OpenGL's default frame sees it.
  Vector3 convertToOpenGLAlignedVector() const { return {-m_X, -m_Y, m_Z}; }

  /// Normalises the argument itself in place (unchanged when its magnitude is 0) and returns it.
  static Vector3& CreateNormalizedVector(Vector3& v) { return v.normalize(); }
  static Vector3 Addition(const Vector3& a, const Vector3& b) {
    return {a.m_X + b.m_X, a.m_Y + b.m_Y, a.m_Z + b.m_Z};
  }
  static Vector3 Subtraction(const Vector3& a, const Vector3& b) {
    return {a.m_X - b.m_X, a.m_Y - b.m_Y, a.m_Z - b.m_Z};
  }
  static Vector3 CrossProd(const Vector3& a, const Vector3& b) {
    return {a.m_Y * b.m_Z - a.m_Z * b.m_Y, a.m_Z * b.m_X - a.m_X * b.m_Z, a.m_X * b.m_Y - a.m_Y * b.m_X};
  }
  static double DotProd(const Vector3& a, const Vector3& b) { return a.dotProd(b); }

  friend bool operator==(const Vector3&, const Vector3&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Vector3& v) {
    return os << "(" << v.m_X << ", " << v.m_Y << ", " << v.m_Z << ")";
  }

 private:
  double m_X = 0.0;
  double m_Y = 0.0;
  double m_Z = 0.0;
};

}  // namespace Pramo::Tools
