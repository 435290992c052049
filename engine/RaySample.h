#pragma once

#include <array>
#include <cstdint>
#include <ostream>

#include "math/Gradient.h"
#include "math/Vector3.h"

namespace Pramo::VolumeRenderer::RenderPrimitives {

/// One sampling position on its way through a render pipeline. A value created fresh on the stack
/// for every position; each stage changes it in place and hands it on. Colour, gradient and
/// position are optional: absent until a stage sets them.
class RaySample {
 public:
  using Color3 = std::array<float, 3>;

  RaySample() = default;
  explicit RaySample(const Tools::Vector3& n_Coords) : m_Coords(n_Coords), m_HasCoords(true) {}
  /// The compact sample that a Ray stores: colour, opacity and object only.
  RaySample(const Color3& n_Color, float n_Opacity, uint16_t n_ObjectID)
      : m_Color(n_Color), m_HasColor(true), m_Opacity(n_Opacity), m_ObjectID(n_ObjectID) {}

  bool hasColor() const { return m_HasColor; }
  const Color3& Color() const { return m_Color; }
  void Color(const Color3& n_Color) {
    m_Color = n_Color;
    m_HasColor = true;
  }
  uint16_t Density() const { return m_Density; }
  void Density(uint16_t n_Density) { m_Density = n_Density; }
  float Opacity() const { return m_Opacity; }
  void Opacity(float n_Opacity) { m_Opacity = n_Opacity; }
  bool hasGradient() const { return m_HasGradient; }
  const Tools::Gradient& Gradient() const { return m_Gradient; }
  void Gradient(const Tools::Gradient& n_Gradient) {
    m_Gradient = n_Gradient;
    m_HasGradient = true;
  }
  uint16_t ObjectID() const { return m_ObjectID; }
  void ObjectID(uint16_t n_ObjectID) { m_ObjectID = n_ObjectID; }
  bool hasCoords() const { return m_HasCoords; }
  const Tools::Vector3& Coords() const { return m_Coords; }
  void Coords(const Tools::Vector3& n_Coords) {
    m_Coords = n_Coords;
    m_HasCoords = true;
  }

  friend std::ostream& operator<<(std::ostream& os, const RaySample& s) {
    os << "RaySample(density=" << s.m_Density << ", opacity=" << s.m_Opacity << ", object=" << s.m_ObjectID;
    if (s.m_HasColor)
      os << ", color=(" << s.m_Color[0] << ", " << s.m_Color[1] << ", " << s.m_Color[2] << ")";
    if (s.m_HasCoords) os << ", coords=" << s.m_Coords;
    return os << ")";
  }

 private:
  Color3 m_Color{0.0f, 0.0f, 0.0f};
  bool m_HasColor = false;
  uint16_t m_Density = 0;
  float m_Opacity = 0.0f;
  Tools::Gradient m_Gradient;
  bool m_HasGradient = false;
  uint16_t m_ObjectID = 0;
  Tools::Vector3 m_Coords;
  bool m_HasCoords = false;
};

}  // namespace Pramo::VolumeRenderer::RenderPrimitives

namespace Pramo::Interfaces {

using RenderPrimitives_RaySample = VolumeRenderer::RenderPrimitives::RaySample;
/// A colour as red, green, blue in single precision.
using Color3 = std::array<float, 3>;

}  // namespace Pramo::Interfaces
