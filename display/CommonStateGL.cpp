/*
 * Sets up fixed-function OpenGL with one unit per pixel on a square canvas, and separately lets
 * glColor calls feed the lighting material.
 */
#include "display/CommonStateGL.h"

#include <GL/gl.h>

namespace Pramo::Tools::OpenGLTools {

void setCommonStateGL(const std::array<float, 3>& n_BackColor, int n_CanvasLength) {
  const double length = static_cast<double>(n_CanvasLength);
  glClearColor(n_BackColor[0], n_BackColor[1], n_BackColor[2], 0.0f);
  glViewport(0, 0, n_CanvasLength, n_CanvasLength);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Depth reaches L to both sides of z = 0, so a centred cube of side L, with its corners at 0.87
  // L, can turn unclipped.
  glOrtho(0.0, length, 0.0, length, -length, length);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_POLYGON_SMOOTH);
  glFrontFace(GL_CW);
  glShadeModel(GL_SMOOTH);
  glPolygonMode(GL_FRONT, GL_FILL);
}

void enableColorMaterialGL() {
  glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_AUTO_NORMAL);
  glEnable(GL_NORMALIZE);
}

}  // namespace Pramo::Tools::OpenGLTools
