#pragma once

namespace Pramo::Tools::OpenGLTools {

/// A drawing callback for the OpenGL host panel: the panel makes its context current and runs
/// `Init()` then `Draw()` after it is refreshed; later repaints run `Draw()` again. Both run on
/// the thread that owns the panel's context.
class OpenGLCode {
 public:
  virtual ~OpenGLCode() = default;
  virtual void Init() = 0;
  virtual void Draw() = 0;
};

}  // namespace Pramo::Tools::OpenGLTools
