/*
 * Draws a lit cuboid with coloured faces that stands for the volume at its current orientation.
 * Init() sets up the light and compiles the cuboid into a display list; Draw() centres the list,
 * turns it by m_TransMatrix and shows it. The edge lengths are fixed in the list, so after a
 * change of canvas size or relative lengths Init() has to run before the next Draw(). Init(),
 * Draw() and the destruction of an initialised object need the current OpenGL context.
 */
#include "display/ProxyObjectGL.h"

#include <GL/gl.h>

#include "display/CommonStateGL.h"
#include "models/Light.h"

namespace Pramo::Tools::OpenGLTools {

ProxyObjectGL::ProxyObjectGL(int32_t n_CanvasLength, const std::array<float, 3>& n_RelLength)
    : ProxyObjectGL(n_CanvasLength, n_RelLength, Matrix4::CreateIdentityMatrix()) {}

ProxyObjectGL::ProxyObjectGL(int32_t n_CanvasLength, const std::array<float, 3>& n_RelLength,
                             const Matrix4& n_TransMatrix)
    : m_RelLength(n_RelLength), m_CanvasLength(n_CanvasLength), m_TransMatrix(n_TransMatrix) {
  calculateAbsLength();
}

ProxyObjectGL::~ProxyObjectGL() {
  // An object that never ran Init() has list 0 and makes no OpenGL call here.
  if (m_CuboidObject != 0 && glIsList(m_CuboidObject)) glDeleteLists(m_CuboidObject, 1);
}

void ProxyObjectGL::calculateAbsLength() {
  // Relative length 1 maps to this edge, so the proportions hold at any canvas size.
  const float edge = static_cast<float>(m_CanvasLength) * LENGTHRATIO;
  for (int i = 0; i < 3; ++i) m_AbsLength[i] = m_RelLength[i] * edge;
}

void ProxyObjectGL::NewCanvasSize(int32_t n_CanvasLength) {
  m_CanvasLength = n_CanvasLength;
  calculateAbsLength();
}

void ProxyObjectGL::CanvasBackColor(const Color& n_Color) { m_CanvasBackColor = Tools::toChannels(n_Color); }

void ProxyObjectGL::setNewRelLengthValues(float n_X, float n_Y, float n_Z) {
  m_RelLength = {n_X, n_Y, n_Z};
  calculateAbsLength();
}

void ProxyObjectGL::Init() {
  setCommonStateGL(m_CanvasBackColor, m_CanvasLength);

  if (m_LightModel) {
    const Vector3 d = m_LightModel->OffsetLightDirection();
    // x and y negated into OpenGL's frame; w = 0 makes it a directional light.
    const GLfloat position[4] = {static_cast<float>(-d.X()), static_cast<float>(-d.Y()),
                                 static_cast<float>(d.Z()), 0.0f};
    const std::array<float, 4> color = m_LightModel->getNormalizedLightColorArray();
    const GLfloat ambient[4] = {color[0] * 0.5f, color[1] * 0.5f, color[2] * 0.5f, 1.0f};
    const GLfloat diffuse[4] = {color[0], color[1], color[2], 1.0f};
    // OpenGL transforms the position by the modelview matrix in force now, not by the rotation
    // applied in Draw(), so the light does not turn with the cuboid.
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, diffuse);
  } else {
    const GLfloat ambient[4] = {0.6f, 0.6f, 0.6f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  }

  // Init() runs at every refresh; without this each run would leave a list behind.
  if (m_CuboidObject != 0 && glIsList(m_CuboidObject)) glDeleteLists(m_CuboidObject, 1);
  m_CuboidObject = glGenLists(1);
  const float ax = m_AbsLength[0], ay = m_AbsLength[1], az = m_AbsLength[2];
  glNewList(m_CuboidObject, GL_COMPILE);
  // Faces are wound clockwise seen from outside, so the explicit normals carry the outward
  // direction. With lighting on, glColor counts only through colour material.
  glBegin(GL_QUADS);
  // z = A.z, towards the viewer.
  glColor4f(0.0f, 0.0f, 1.0f, 1.0f);
  glNormal3f(0.0f, 0.0f, 1.0f);
  glVertex3f(0.0f, 0.0f, az);
  glVertex3f(0.0f, ay, az);
  glVertex3f(ax, ay, az);
  glVertex3f(ax, 0.0f, az);
  // z = 0
  glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
  glNormal3f(0.0f, 0.0f, -1.0f);
  glVertex3f(0.0f, 0.0f, 0.0f);
  glVertex3f(ax, 0.0f, 0.0f);
  glVertex3f(ax, ay, 0.0f);
  glVertex3f(0.0f, ay, 0.0f);
  // x = 0
  glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
  glNormal3f(-1.0f, 0.0f, 0.0f);
  glVertex3f(0.0f, 0.0f, az);
  glVertex3f(0.0f, 0.0f, 0.0f);
  glVertex3f(0.0f, ay, 0.0f);
  glVertex3f(0.0f, ay, az);
  // x = A.x
  glNormal3f(1.0f, 0.0f, 0.0f);
  // No colour is set, so this face keeps the green of x = 0; likewise y = 0 keeps the yellow of y
  // = A.y.
  glVertex3f(ax, 0.0f, 0.0f);
  glVertex3f(ax, 0.0f, az);
  glVertex3f(ax, ay, az);
  glVertex3f(ax, ay, 0.0f);
  // y = A.y
  glColor4f(1.0f, 1.0f, 0.0f, 1.0f);
  glNormal3f(0.0f, 1.0f, 0.0f);
  glVertex3f(0.0f, ay, 0.0f);
  glVertex3f(ax, ay, 0.0f);
  glVertex3f(ax, ay, az);
  glVertex3f(0.0f, ay, az);
  // y = 0
  glNormal3f(0.0f, -1.0f, 0.0f);
  glVertex3f(ax, 0.0f, 0.0f);
  glVertex3f(0.0f, 0.0f, 0.0f);
  glVertex3f(0.0f, 0.0f, az);
  glVertex3f(ax, 0.0f, az);
  glEnd();
  glEndList();

  enableColorMaterialGL();
}

void ProxyObjectGL::Draw() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(static_cast<float>(m_CanvasLength) / 2.0f, static_cast<float>(m_CanvasLength) / 2.0f, 0.0f);
  // Our matrices are row-major and act on columns: OpenGL needs them transposed.
  const std::array<double, 16> m = m_TransMatrix.getOneDimArray();
  glMultTransposeMatrixd(m.data());
  // The last transformation acts first on the vertices: the cuboid is centred on the origin,
  // turned about its middle, then moved to the canvas centre, (100, 100) for length 200.
  glTranslatef(-m_AbsLength[0] / 2.0f, -m_AbsLength[1] / 2.0f, -m_AbsLength[2] / 2.0f);
  glCallList(m_CuboidObject);
  glPopMatrix();
  // Lighting is switched off again so that a callback drawing over this picture starts unlit.
  glDisable(GL_LIGHT0);
  glDisable(GL_LIGHTING);
  glFlush();
}

}  // namespace Pramo::Tools::OpenGLTools
