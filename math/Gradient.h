#pragma once

#include <array>
#include <ostream>

#include "math/Vector3.h"

namespace Pramo::Tools {

/// A density gradient: its vector (a unit normal once normalised), the raw magnitude `Length`, and
/// `ScaledLength` = Length / ScaleFactor once `scale_Length()` ran. A value type.
class Gradient {
 public:
  Gradient() = default;
  explicit Gradient(const Vector3& v) : m_GradientVector(v), m_Length(v.magnitude()) {}
  Gradient(const Vector3& v, double n_Scale)
      : m_GradientVector(v), m_Length(v.magnitude()), m_ScaleFactor(n_Scale) {}
  Gradient(double x, double y, double z) : Gradient(Vector3(x, y, z)) {}
  Gradient(double x, double y, double z, double n_Scale) : Gradient(Vector3(x, y, z), n_Scale) {}
  /// The gradient whose vector n_Vector has the magnitude n_Length already worked out (as
  /// Vector3::magnitude forms it), normalised and scaled by n_Scale: the value that normalising
  /// and scale_Length() give, with the square root taken once.
  static Gradient Normalized(const Vector3& n_Vector, double n_Length, double n_Scale) {
    Gradient g;
    g.m_GradientVector =
        n_Length != 0.0 ? Vector3(n_Vector.X() / n_Length, n_Vector.Y() / n_Length, n_Vector.Z() / n_Length)
                        : n_Vector;
    g.m_Length = n_Length;
    g.m_ScaleFactor = n_Scale;
    g.m_ScaledLength = n_Length / n_Scale;
    return g;
  }
  explicit Gradient(const std::array<float, 3>& g) : Gradient(Vector3(g[0], g[1], g[2])) {}
  Gradient(const std::array<float, 3>& g, double n_Scale) : Gradient(Vector3(g[0], g[1], g[2]), n_Scale) {}

  const Vector3& GradientVector() const { return m_GradientVector; }
  Vector3& GradientVector() { return m_GradientVector; }
  /// Replaces the vector; Length and ScaledLength stay as they were.
  void GradientVector(const Vector3& v) { m_GradientVector = v; }
  double Length() const { return m_Length; }
  double ScaledLength() const { return m_ScaledLength; }
  void ScaleFactor(double n_Scale) { m_ScaleFactor = n_Scale; }

  void scale_Length() { m_ScaledLength = m_Length / m_ScaleFactor; }

  /// Normalises g's vector in place and returns g; Length keeps the magnitude from before.
  static Gradient& CreateNormalizedGradient(Gradient& g) {
    Vector3::CreateNormalizedVector(g.m_GradientVector);
    return g;
  }

  friend std::ostream& operator<<(std::ostream& os, const Gradient& g) {
    return os << "Gradient(" << g.m_GradientVector << ", length=" << g.m_Length
              << ", scaled=" << g.m_ScaledLength << ", scale=" << g.m_ScaleFactor << ")";
  }

 private:
  Vector3 m_GradientVector;
  double m_Length = 0.0;
  double m_ScaledLength = 0.0;
  double m_ScaleFactor = 0.0;
};

}  // namespace Pramo::Tools
