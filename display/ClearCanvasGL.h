#pragma once

#include <array>

#include "display/OpenGLCode.h"
#include "math/Color.h"

namespace Pramo::Tools::OpenGLTools {

/// The callback that only clears the canvas to its background colour.
class ClearCanvasGL : public OpenGLCode {
 public:
  /// Background black.
  ClearCanvasGL() = default;

  /// Channels divided by 255; alpha ignored.
  void CanvasBackColor(const Color& n_Color);

  void Init() override;
  void Draw() override;

 private:
  std::array<float, 3> m_CanvasBackColor{0.0f, 0.0f, 0.0f};
};

}  // namespace Pramo::Tools::OpenGLTools
