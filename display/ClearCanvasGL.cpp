#include "display/ClearCanvasGL.h"

#include <GL/gl.h>

namespace Pramo::Tools::OpenGLTools {

void ClearCanvasGL::CanvasBackColor(const Color& n_Color) {
  m_CanvasBackColor = {static_cast<float>(n_Color.R) / 255.0f, static_cast<float>(n_Color.G) / 255.0f,
                       static_cast<float>(n_Color.B) / 255.0f};
}

void ClearCanvasGL::Init() {
  glClearColor(m_CanvasBackColor[0], m_CanvasBackColor[1], m_CanvasBackColor[2], 0.0f);
}

void ClearCanvasGL::Draw() { glClear(GL_COLOR_BUFFER_BIT); }

}  // namespace Pramo::Tools::OpenGLTools
