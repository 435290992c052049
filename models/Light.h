#pragma once

#include <array>
#include <cstdint>

#include "math/Matrix4.h"
#include "math/Vector3.h"

namespace Pramo::VolumeRenderer::RenderPrimitives {

/// The one light source: a colour and a direction turned in two stages, a base rotation that
/// follows the view and an offset rotation of the light's own. `OffsetLightDirection` is the
/// direction every shading model uses.
class Light {
 public:
  /// Base and offset rotation both act.
  static constexpr uint8_t ABSOLUTELIGHTVIEW = 0;
  /// Only the offset rotation acts.
  static constexpr uint8_t RELATIVLIGHTVIEW = 1;

  /// Colour 0, all directions (0, 0, 0), identity rotations, ABSOLUTELIGHTVIEW.
  Light();
  /// All three directions become copies of the default direction; identity rotations.
  Light(int32_t n_LightColor, const Tools::Vector3& n_DefaultLightDirection);
  /// Independent copies of colour, directions and rotations; the copy is always ABSOLUTELIGHTVIEW.
  Light(const Light& n_Light);
  /// Assignment copies everything, the mode included.
  Light& operator=(const Light& n_Light) = default;

  /// Packed ARGB (alpha in the top byte).
  int32_t LightColor() const { return m_LightColor; }
  void LightColor(int32_t n_LightColor) { m_LightColor = n_LightColor; }

  Tools::Vector3 DefaultLightDirection() const { return m_DefaultLightDirection; }
  /// Copies the components, then recalculates the directions.
  void DefaultLightDirection(const Tools::Vector3& n_Direction);

  Tools::Vector3 BaseLightDirection() const { return m_BaseLightDirection; }
  Tools::Vector3 OffsetLightDirection() const { return m_OffsetLightDirection; }

  /// The setters store a copy and do not recalculate.
  Tools::Matrix4 BaseRotation() const { return m_BaseRotation; }
  void BaseRotation(const Tools::Matrix4& n_Rotation) { m_BaseRotation = n_Rotation; }
  Tools::Matrix4 OffsetRotation() const { return m_OffsetRotation; }
  void OffsetRotation(const Tools::Matrix4& n_Rotation) { m_OffsetRotation = n_Rotation; }

  /// No recalculation.
  uint8_t LightViewMode() const { return m_LightViewMode; }
  void LightViewMode(uint8_t n_Mode) { m_LightViewMode = n_Mode; }

  /// base = base × m (m on the right); no recalculation.
  void modifyBaseRotation(const Tools::Matrix4& n_Matrix);
  /// offset = offset × m (m on the right); no recalculation.
  void modifyOffsetRotation(const Tools::Matrix4& n_Matrix);

  void calculateLightDirection();
  void resetBaseLightDirection();
  void resetOffsetLightDirection();

  /// Red, green, blue, alpha of the light colour, each byte / 255.
  std::array<float, 4> getNormalizedLightColorArray() const;
  /// The offset direction reflected about the x axis (y negated), for OpenGL's frame.
  Tools::Vector3 getOpenGLLightDirection() const;

 private:
  int32_t m_LightColor = 0;
  Tools::Vector3 m_DefaultLightDirection;
  Tools::Vector3 m_BaseLightDirection;
  Tools::Vector3 m_OffsetLightDirection;
  Tools::Matrix4 m_BaseRotation;
  Tools::Matrix4 m_OffsetRotation;
  uint8_t m_LightViewMode = ABSOLUTELIGHTVIEW;
};

}  // namespace Pramo::VolumeRenderer::RenderPrimitives
