/*
 * Holds a pair of doubles with componentwise arithmetic, length, comparison and printing. Addition
 * and subtraction return new vectors, while normalising changes the vector passed in and hands
 * back a reference to it.
 */
#pragma once

#include <cmath>
#include <ostream>

namespace Pramo::Tools {

/// A 2-component double vector (panel points, footprint offsets).
class Vector2 {
 public:
  Vector2() = default;
  Vector2(double n_X, double n_Y) : m_X(n_X), m_Y(n_Y) {}
  explicit Vector2(const double (&n_Array)[2]) : m_X(n_Array[0]), m_Y(n_Array[1]) {}

  double X() const { return m_X; }
  void X(double n_X) { m_X = n_X; }
  double Y() const { return m_Y; }
  void Y(double n_Y) { m_Y = n_Y; }

  double magnitude() const { return std::sqrt(m_X * m_X + m_Y * m_Y); }

  /// Normalises the argument itself (unchanged when its magnitude is 0) and returns it.
  static Vector2& CreateNormalizedVector(Vector2& v) {
    const double m = v.magnitude();
    // Skipping a zero length avoids 0/0, which would turn both components into NaN; (3, 4) has
    // length 5 and becomes (0.6, 0.8).
    if (m != 0.0) {
      v.m_X = v.m_X / m;
      v.m_Y = v.m_Y / m;
    }
    return v;
  }
  static Vector2 Addition(const Vector2& a, const Vector2& b) { return {a.m_X + b.m_X, a.m_Y + b.m_Y}; }
  static Vector2 Subtraction(const Vector2& a, const Vector2& b) { return {a.m_X - b.m_X, a.m_Y - b.m_Y}; }

  // Compares components exactly, without a tolerance; a NaN component makes a vector unequal even
  // to itself.
  friend bool operator==(const Vector2&, const Vector2&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Vector2& v) {
    return os << "(" << v.m_X << ", " << v.m_Y << ")";
  }

 private:
  double m_X = 0.0;
  double m_Y = 0.0;
};

}  // namespace Pramo::Tools
