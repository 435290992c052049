#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "display/OpenGLCode.h"
#include "math/Color.h"
#include "math/Matrix4.h"

namespace Pramo::VolumeRenderer::RenderPrimitives {
class Light;
}

namespace Pramo::Tools::OpenGLTools {

/// Draws a small 3D arrow in the lower right corner of the canvas that shows the light direction,
/// with a fixed orientation mark (cross-hair and two rings) around it. In proxy-drawn mode it
/// draws over the picture already there (the proxy cube). Init() and Draw() run on the panel's
/// thread.
class LightObjectGL : public OpenGLCode {
 public:
  using Light = VolumeRenderer::RenderPrimitives::Light;

  static constexpr uint8_t ABSOLUTELIGHTVIEW = 0;
  static constexpr uint8_t RELATIVLIGHTVIEW = 1;

  // Sizes as fractions of the canvas length L.
  static constexpr float ArrowWidth = 0.1171875f;
  static constexpr float ArrowHeight = 0.068359375f;
  static constexpr float ShaftWidth = 0.05859375f;
  static constexpr float ShaftHeight = 0.029296875f;
  static constexpr float ArrowMiddleHeight = 0.0341796875f;
  static constexpr float ArrowStepHeight = 0.01953125f;
  static constexpr float ArrowDepth = 0.01953125f;
  static constexpr float Gap = 0.01953125f;
  static constexpr float LineLength = 0.01953125f;

  LightObjectGL(int16_t n_CanvasLength, std::shared_ptr<Light> n_LightModel);
  /// n_DefaultRotation turns the arrow model (pointing along +x) into the default light direction.
  LightObjectGL(int16_t n_CanvasLength, std::shared_ptr<Light> n_LightModel,
                const Matrix4& n_DefaultRotation);
  /// Deletes the display lists (with the panel's context current, when they were compiled).
  ~LightObjectGL() override;

  LightObjectGL(const LightObjectGL&) = delete;
  LightObjectGL& operator=(const LightObjectGL&) = delete;

  Matrix4 BaseRotation() const { return m_BaseRotation; }
  void BaseRotation(const Matrix4& n_Rotation) { m_BaseRotation = n_Rotation; }
  Matrix4 OffsetRotation() const { return m_OffsetRotation; }
  void OffsetRotation(const Matrix4& n_Rotation) { m_OffsetRotation = n_Rotation; }
  const Matrix4& DefaultRotation() const { return m_DefaultRotation; }
  void NewCanvasSize(int16_t n_CanvasLength) { m_CanvasLength = n_CanvasLength; }
  /// Channels divided by 255; alpha ignored.
  void CanvasBackColor(const Color& n_Color);
  void ProxyDrawnMode(bool n_IsProxyDrawn) { m_IsProxyDrawn = n_IsProxyDrawn; }
  bool ProxyDrawnMode() const { return m_IsProxyDrawn; }
  void LightViewMode(uint8_t n_Mode) { m_LightViewMode = n_Mode; }
  uint8_t LightViewMode() const { return m_LightViewMode; }
  /// The light that gives the arrow its colour (shared); none draws it white.
  void setLightModel(std::shared_ptr<Light> n_LightModel) { m_LightModel = std::move(n_LightModel); }

  /// offset = n_Matrix × offset (the new matrix on the left).
  void modifyOffsetRotation(const Matrix4& n_Matrix);
  /// base = n_Matrix × base (the new matrix on the left).
  void modifyBaseRotation(const Matrix4& n_Matrix);
  /// offset = identity.
  void resetToBaseLightDirection();

  void Init() override;
  void Draw() override;

  int16_t CanvasLength() const { return m_CanvasLength; }

 private:
  void compileArrow(const std::array<float, 3>& n_Color);
  void compileOrientationInterface(const std::array<float, 3>& n_Color);

  std::array<float, 3> m_CanvasBackColor{0.0f, 0.0f, 0.0f};
  uint32_t m_ArrowObject = 0;
  uint32_t m_OrientationInterface = 0;
  int16_t m_CanvasLength = 0;
  bool m_IsProxyDrawn = false;
  Matrix4 m_OffsetRotation;
  Matrix4 m_BaseRotation;
  Matrix4 m_DefaultRotation;
  std::shared_ptr<Light> m_LightModel;
  uint8_t m_LightViewMode = ABSOLUTELIGHTVIEW;
};

}  // namespace Pramo::Tools::OpenGLTools
