#pragma once

#include <array>
#include <cmath>
#include <ostream>

#include "math/Vector3.h"

namespace Pramo::Tools {

/// A homogeneous 4-component double vector (points with W = 1, directions with W = 0,
/// quaternions (x, y, z, w) of the arcball).
class Vector4 {
 public:
  Vector4() = default;
  Vector4(double n_X, double n_Y, double n_Z, double n_W) : m_X(n_X), m_Y(n_Y), m_Z(n_Z), m_W(n_W) {}
  explicit Vector4(const double (&n_Array)[4])
      : m_X(n_Array[0]), m_Y(n_Array[1]), m_Z(n_Array[2]), m_W(n_Array[3]) {}
  Vector4(const Vector3& v, double n_W) : m_X(v.X()), m_Y(v.Y()), m_Z(v.Z()), m_W(n_W) {}

  double X() const { return m_X; }
  void X(double n_X) { m_X = n_X; }
  double Y() const { return m_Y; }
  void Y(double n_Y) { m_Y = n_Y; }
  double Z() const { return m_Z; }
  void Z(double n_Z) { m_Z = n_Z; }
  double W() const { return m_W; }
  void W(double n_W) { m_W = n_W; }

  double magnitude() const { return std::sqrt(m_X * m_X + m_Y * m_Y + m_Z * m_Z + m_W * m_W); }
  /// Divides every component, W included, by the magnitude, in place; a zero vector stays.
  Vector4& normalize() {
    const double m = magnitude();
    if (m != 0.0) {
      m_X = m_X / m;
      m_Y = m_Y / m;
      m_Z = m_Z / m;
      m_W = m_W / m;
    }
    return *this;
  }
  double dotProd(const Vector4& v) const { return m_X * v.m_X + m_Y * v.m_Y + m_Z * v.m_Z + m_W * v.m_W; }
  Vector4 multSkalar(double d) const { return {m_X * d, m_Y * d, m_Z * d, m_W * d}; }
  double getItem(int i) const {
    switch (i) {
      case 0:
        return m_X;
      case 1:
        return m_Y;
      case 2:
        return m_Z;
      case 3:
        return m_W;
      default:
        return 0.0;
    }
  }
  Vector4 getNegativeVector() const { return {-m_X, -m_Y, -m_Z, -m_W}; }
  std::array<float, 4> getFloatArrayOfVector() const {
    return {static_cast<float>(m_X), static_cast<float>(m_Y), static_cast<float>(m_Z),
            static_cast<float>(m_W)};
  }
  std::array<double, 4> getDoubleArrayOfVector() const { return {m_X, m_Y, m_Z, m_W}; }
  /// (X/W, Y/W, Z/W); no test for W = 0.
  Vector3 getVector3() const { return {m_X / m_W, m_Y / m_W, m_Z / m_W}; }

  static Vector4& CreateNormalizedVector(Vector4& v) { return v.normalize(); }
  static Vector4 Addition(const Vector4& a, const Vector4& b) {
    return {a.m_X + b.m_X, a.m_Y + b.m_Y, a.m_Z + b.m_Z, a.m_W + b.m_W};
  }
  static Vector4 Subtraction(const Vector4& a, const Vector4& b) {
    return {a.m_X - b.m_X, a.m_Y - b.m_Y, a.m_Z - b.m_Z, a.m_W - b.m_W};
  }
  /// Cross product of the x, y, z parts; W of the result is 0, W of the operands is ignored.
  static Vector4 CrossProd(const Vector4& a, const Vector4& b) {
    return {a.m_Y * b.m_Z - a.m_Z * b.m_Y, a.m_Z * b.m_X - a.m_X * b.m_Z, a.m_X * b.m_Y - a.m_Y * b.m_X, 0.0};
  }
  static double DotProd(const Vector4& a, const Vector4& b) { return a.dotProd(b); }
  static Vector3 GetVector3(const Vector4& v) { return v.getVector3(); }
  static Vector4 GetVector4OfVector3(const Vector3& v) { return Vector4(v, 0.0); }

  friend bool operator==(const Vector4&, const Vector4&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Vector4& v) {
    return os << "(" << v.m_X << ", " << v.m_Y << ", " << v.m_Z << ", " << v.m_W << ")";
  }

 private:
  double m_X = 0.0;
  double m_Y = 0.0;
  double m_Z = 0.0;
  double m_W = 0.0;
};

}  // namespace Pramo::Tools
