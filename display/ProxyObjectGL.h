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

/// Draws the volume's bounding box as a lit, solid box with coloured faces (blue towards the
/// viewer for the identity transformation), with the volume's proportions, turned and scaled by
/// its transformation matrix about the canvas centre. Init() and Draw() run on the panel's thread.
class ProxyObjectGL : public OpenGLCode {
 public:
  using Light = VolumeRenderer::RenderPrimitives::Light;

  /// The longest edge is a third of the canvas.
  static constexpr float LENGTHRATIO = 1.0f / 3.0f;

  ProxyObjectGL(int32_t n_CanvasLength, const std::array<float, 3>& n_RelLength);
  ProxyObjectGL(int32_t n_CanvasLength, const std::array<float, 3>& n_RelLength,
                const Matrix4& n_TransMatrix);
  /// Deletes the display list (with the panel's context current, when one was compiled).
  ~ProxyObjectGL() override;

  ProxyObjectGL(const ProxyObjectGL&) = delete;
  ProxyObjectGL& operator=(const ProxyObjectGL&) = delete;

  /// Rotation and uniform scale of the box about its centre (row-major, applied to columns).
  const Matrix4& TransformationMatrix() const { return m_TransMatrix; }
  void TransformationMatrix(const Matrix4& n_TransMatrix) { m_TransMatrix = n_TransMatrix; }
  /// The canvas length L; the edge lengths in pixels follow it.
  void NewCanvasSize(int32_t n_CanvasLength);
  /// Channels divided by 255; alpha ignored.
  void CanvasBackColor(const Color& n_Color);
  void setNewRelLengthValues(float n_X, float n_Y, float n_Z);
  /// The light whose direction and colour light the box (shared); none gives a grey ambient.
  void setLightModel(std::shared_ptr<Light> n_LightModel) { m_LightModel = std::move(n_LightModel); }

  void Init() override;
  void Draw() override;

  int32_t CanvasLength() const { return m_CanvasLength; }
  const std::array<float, 3>& RelLength() const { return m_RelLength; }
  /// Edge lengths in pixels: relative length × (L × LENGTHRATIO).
  const std::array<float, 3>& AbsLength() const { return m_AbsLength; }

 private:
  void calculateAbsLength();

  std::array<float, 3> m_RelLength{};
  std::array<float, 3> m_AbsLength{};
  std::array<float, 3> m_CanvasBackColor{0.0f, 0.0f, 0.0f};
  int32_t m_CanvasLength = 0;
  uint32_t m_CuboidObject = 0;
  Matrix4 m_TransMatrix;
  std::shared_ptr<Light> m_LightModel;
};

}  // namespace Pramo::Tools::OpenGLTools
