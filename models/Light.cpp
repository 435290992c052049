/*
 * Turns a default light direction into the directions used for shading by applying a base rotation
 * and then an offset rotation. Changing a rotation or the mode through its setter or a modify call
 * only stores it, so calculateLightDirection must run afterwards to refresh the cached directions;
 * setting the default direction and the two resets do so themselves. The light colour stays packed
 * and is split into channels on request.
 */
#include "models/Light.h"

#include "math/Vector4.h"

namespace Pramo::VolumeRenderer::RenderPrimitives {

using Tools::Matrix4;
using Tools::Vector3;
using Tools::Vector4;

namespace {

// Rotating a direction means transforming it as a point (w = 1) and dividing by w.
Vector3 rotate(const Matrix4& n_Matrix, const Vector3& n_Direction) {
  const Vector4 r = n_Matrix.multiply_WithPoint(Vector4(n_Direction, 1.0));
  return {r.X() / r.W(), r.Y() / r.W(), r.Z() / r.W()};
}

}  // namespace

Light::Light()
    : m_BaseRotation(Matrix4::CreateIdentityMatrix()), m_OffsetRotation(Matrix4::CreateIdentityMatrix()) {}

Light::Light(int32_t n_LightColor, const Vector3& n_DefaultLightDirection)
    : m_LightColor(n_LightColor),
      m_DefaultLightDirection(n_DefaultLightDirection),
      m_BaseLightDirection(n_DefaultLightDirection),
      m_OffsetLightDirection(n_DefaultLightDirection),
      m_BaseRotation(Matrix4::CreateIdentityMatrix()),
      m_OffsetRotation(Matrix4::CreateIdentityMatrix()) {}

// The directions are copied as they stand, not recomputed, so a copy of a RELATIVLIGHTVIEW light
// keeps that light's directions until the next calculateLightDirection, which then applies the
// base rotation too.
Light::Light(const Light& n_Light)
    : m_LightColor(n_Light.m_LightColor),
      m_DefaultLightDirection(n_Light.m_DefaultLightDirection),
      m_BaseLightDirection(n_Light.m_BaseLightDirection),
      m_OffsetLightDirection(n_Light.m_OffsetLightDirection),
      m_BaseRotation(n_Light.m_BaseRotation),
      m_OffsetRotation(n_Light.m_OffsetRotation),
      m_LightViewMode(ABSOLUTELIGHTVIEW) {}

void Light::DefaultLightDirection(const Vector3& n_Direction) {
  m_DefaultLightDirection.X(n_Direction.X());
  m_DefaultLightDirection.Y(n_Direction.Y());
  m_DefaultLightDirection.Z(n_Direction.Z());
  calculateLightDirection();
}

void Light::modifyBaseRotation(const Matrix4& n_Matrix) {
  m_BaseRotation = Matrix4::MultiplyMatices(m_BaseRotation, n_Matrix);
}

void Light::modifyOffsetRotation(const Matrix4& n_Matrix) {
  m_OffsetRotation = Matrix4::MultiplyMatices(m_OffsetRotation, n_Matrix);
}

void Light::calculateLightDirection() {
  if (m_LightViewMode == ABSOLUTELIGHTVIEW) {
    m_BaseLightDirection = rotate(m_BaseRotation, m_DefaultLightDirection);
    m_BaseLightDirection.normalize();
    // Starts from the base direction, so the base step has to come first.
    m_OffsetLightDirection = rotate(m_OffsetRotation, m_BaseLightDirection);
    m_OffsetLightDirection.normalize();
  } else {
    // The base rotation is skipped but stays stored, so it acts again after a switch back to
    // ABSOLUTELIGHTVIEW and a recalculation.
    m_BaseLightDirection = m_DefaultLightDirection;
    m_OffsetLightDirection = rotate(m_OffsetRotation, m_DefaultLightDirection);
    m_OffsetLightDirection.normalize();
  }
}

void Light::resetBaseLightDirection() {
  m_BaseRotation = Matrix4::CreateIdentityMatrix();
  calculateLightDirection();
}

void Light::resetOffsetLightDirection() {
  m_OffsetRotation = Matrix4::CreateIdentityMatrix();
  calculateLightDirection();
}

std::array<float, 4> Light::getNormalizedLightColorArray() const {
  const auto u = static_cast<uint32_t>(m_LightColor);
  const auto channel = [u](int shift) { return static_cast<float>((u >> shift) & 0xFFu) / 255.0f; };
  // For 0xFF804020 the shifts give 128, 64, 32 and 255, so the result is about (0.502, 0.251,
  // 0.125, 1.0).
  return {channel(16), channel(8), channel(0), channel(24)};
}

Vector3 Light::getOpenGLLightDirection() const {
  return rotate(Matrix4::CreateReflectionAboutXMatrix(), m_OffsetLightDirection);
}

}  // namespace Pramo::VolumeRenderer::RenderPrimitives
