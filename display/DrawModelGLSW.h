#pragma once

#include <QImage>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "display/OpenGLCode.h"
#include "math/Color.h"
#include "ports/Ports.h"

namespace Pramo::Tools::OpenGLTools {

/// Draws a frame buffer as one mipmapped texture quad filling the canvas. Init() and Draw() run on
/// the thread that owns the panel's OpenGL context; GetBitmap() touches no OpenGL state.
class DrawModelGLSW : public OpenGLCode {
 public:
  using FrameBufferPtr = std::shared_ptr<Interfaces::FrameBuffer>;

  /// All sizes zero, no frame buffer, background black.
  DrawModelGLSW();
  DrawModelGLSW(int16_t n_CanvasWidth, int16_t n_CanvasHeight, int16_t n_TextureWidth,
                int16_t n_TextureHeight, FrameBufferPtr n_FrameBuffer, const Color& n_CanvasBackColor);
  /// No texture size and no frame buffer yet.
  DrawModelGLSW(int16_t n_CanvasWidth, int16_t n_CanvasHeight, const Color& n_CanvasBackColor);
  /// Background black until set.
  DrawModelGLSW(int16_t n_CanvasWidth, int16_t n_CanvasHeight, int16_t n_TextureWidth,
                int16_t n_TextureHeight);
  /// Deletes the texture if the stored name is a texture: needs the panel's context current
  /// when a texture was ever uploaded.
  ~DrawModelGLSW() override;

  DrawModelGLSW(const DrawModelGLSW&) = delete;
  DrawModelGLSW& operator=(const DrawModelGLSW&) = delete;

  int16_t CanvasWidth() const { return m_CanvasWidth; }
  void CanvasWidth(int16_t n_Value) { m_CanvasWidth = n_Value; }
  int16_t CanvasHeight() const { return m_CanvasHeight; }
  void CanvasHeight(int16_t n_Value) { m_CanvasHeight = n_Value; }
  int16_t TextureWidth() const { return m_TextureWidth; }
  void TextureWidth(int16_t n_Value) { m_TextureWidth = n_Value; }
  int16_t TextureHeight() const { return m_TextureHeight; }
  void TextureHeight(int16_t n_Value) { m_TextureHeight = n_Value; }
  /// Channels divided by 255; alpha ignored.
  void CanvasBackColor(const Color& n_Color);

  /// Stores the shared buffer itself, not a copy.
  void setFrameBuffer(FrameBufferPtr n_FrameBuffer) { m_FrameBuffer = std::move(n_FrameBuffer); }
  const FrameBufferPtr& getFrameBuffer() const { return m_FrameBuffer; }

  /// OpenGL state and texture upload (needs 3 × texture width × texture height bytes).
  void Init() override;
  void Draw() override;

  /// The resolution every bitmap records: 100 dots per inch.
  static constexpr int BITMAPDOTSPERMETER = 3937;
  /// A new W × H RGB888 image of the frame buffer (3 · resolution² bytes), row 0 at the top:
  /// nearest neighbour when enlarging, rounded block means when shrinking. Needs H ≤ W.
  static QImage GetBitmap(const Interfaces::FrameBuffer& n_FrameBuffer, int32_t n_CanvasWidth,
                          int32_t n_CanvasHeight, int32_t n_Resolution);

  /// For tests and callers that check the upload: the stored texture name, 0 before the first.
  uint32_t ResultTex() const { return m_ResultTex; }

 private:
  int16_t m_CanvasWidth = 0;
  int16_t m_CanvasHeight = 0;
  int16_t m_TextureWidth = 0;
  int16_t m_TextureHeight = 0;
  FrameBufferPtr m_FrameBuffer;
  std::array<float, 3> m_CanvasBackColor{0.0f, 0.0f, 0.0f};
  uint32_t m_ResultTex = 0;
};

}  // namespace Pramo::Tools::OpenGLTools
