/*
 * Fills the canvas with one background colour: Init() hands the stored colour to OpenGL, and
 * Draw() clears with it.
 */
#include "display/ClearCanvasGL.h"

#include <GL/gl.h>

namespace Pramo::Tools::OpenGLTools {

void ClearCanvasGL::CanvasBackColor(const Color& n_Color) { m_CanvasBackColor = Tools::toChannels(n_Color); }

void ClearCanvasGL::Init() {
  glClearColor(m_CanvasBackColor[0], m_CanvasBackColor[1], m_CanvasBackColor[2], 0.0f);
}

void ClearCanvasGL::Draw() { glClear(GL_COLOR_BUFFER_BIT); }

}  // namespace Pramo::Tools::OpenGLTools
