/*
 * Draws the light arrow and its orientation mark from two precompiled display lists. Init() sets
 * the shared OpenGL state and compiles both lists with the light's colour; Draw() places them in
 * the corner and turns the arrow alone. Changed rotations and view modes therefore show at the
 * next Draw(), while a new canvas length, background or light colour needs another Init() first.
 */
#include "display/LightObjectGL.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "display/CommonStateGL.h"
#include "models/Light.h"

namespace Pramo::Tools::OpenGLTools {

LightObjectGL::LightObjectGL(int16_t n_CanvasLength, std::shared_ptr<Light> n_LightModel)
    : LightObjectGL(n_CanvasLength, std::move(n_LightModel), Matrix4::CreateIdentityMatrix()) {}

LightObjectGL::LightObjectGL(int16_t n_CanvasLength, std::shared_ptr<Light> n_LightModel,
                             const Matrix4& n_DefaultRotation)
    : m_CanvasLength(n_CanvasLength),
      m_OffsetRotation(Matrix4::CreateIdentityMatrix()),
      m_BaseRotation(Matrix4::CreateIdentityMatrix()),
      m_DefaultRotation(n_DefaultRotation),
      m_LightModel(std::move(n_LightModel)) {}

// The test for 0 comes first, so an object whose lists were never compiled makes no OpenGL call
// and needs no context.
LightObjectGL::~LightObjectGL() {
  if (m_ArrowObject != 0 && glIsList(m_ArrowObject)) glDeleteLists(m_ArrowObject, 1);
  if (m_OrientationInterface != 0 && glIsList(m_OrientationInterface))
    glDeleteLists(m_OrientationInterface, 1);
}

void LightObjectGL::CanvasBackColor(const Color& n_Color) { m_CanvasBackColor = Tools::toChannels(n_Color); }

void LightObjectGL::modifyOffsetRotation(const Matrix4& n_Matrix) {
  m_OffsetRotation = Matrix4::MultiplyMatices(n_Matrix, m_OffsetRotation);
}

void LightObjectGL::modifyBaseRotation(const Matrix4& n_Matrix) {
  m_BaseRotation = Matrix4::MultiplyMatices(n_Matrix, m_BaseRotation);
}

void LightObjectGL::resetToBaseLightDirection() { m_OffsetRotation = Matrix4::CreateIdentityMatrix(); }

void LightObjectGL::Init() {
  setCommonStateGL(m_CanvasBackColor, m_CanvasLength);
  std::array<float, 3> color{1.0f, 1.0f, 1.0f};
  if (m_LightModel) {
    const std::array<float, 4> c = m_LightModel->getNormalizedLightColorArray();
    color = {c[0], c[1], c[2]};
  }
  compileArrow(color);
  compileOrientationInterface(color);
  enableColorMaterialGL();
}

// Records the arrow with its lower left back corner region at the origin; Draw() centres it. For L
// = 512 the shaft is 30 long and 15 high and starts at y = 10, the head is 35 high, the tip lies
// at (60, 17.5), and the depth is 10.
void LightObjectGL::compileArrow(const std::array<float, 3>& n_Color) {
  const float L = static_cast<float>(m_CanvasLength);
  const float w = ShaftWidth * L, W = ArrowWidth * L, s = ArrowStepHeight * L, h = ShaftHeight * L;
  const float H = ArrowHeight * L, m = ArrowMiddleHeight * L, d = ArrowDepth * L;
  // The outline in the xy plane: shaft [0, w] × [s, s + h], head (w, 0), (w, H), (W, m).
  const float outline[7][2] = {{0.0f, s}, {0.0f, s + h}, {w, s + h}, {w, H}, {W, m}, {w, 0.0f}, {w, s}};

  // Frees the list of an earlier Init() before its name is overwritten.
  if (m_ArrowObject != 0 && glIsList(m_ArrowObject)) glDeleteLists(m_ArrowObject, 1);
  m_ArrowObject = glGenLists(1);
  glNewList(m_ArrowObject, GL_COMPILE);

  // Black edges: the outline at both depths, then one line from each corner to its counterpart.
  glColor3f(0.0f, 0.0f, 0.0f);
  for (const float z : {0.0f, d}) {
    glBegin(GL_LINE_LOOP);
    for (const auto& p : outline) glVertex3f(p[0], p[1], z);
    glEnd();
  }
  glBegin(GL_LINES);
  for (const auto& p : outline) {
    glVertex3f(p[0], p[1], 0.0f);
    glVertex3f(p[0], p[1], d);
  }
  glEnd();

  // The colour is recorded in the list, so a light that changes colour shows only after the list
  // is compiled again.
  glColor3f(n_Color[0], n_Color[1], n_Color[2]);
  glBegin(GL_TRIANGLES);
  for (const float z : {0.0f, d}) {
    glVertex3f(w, 0.0f, z);
    glVertex3f(w, H, z);
    glVertex3f(W, m, z);
  }
  glEnd();
  glBegin(GL_QUADS);
  // Shaft, back face.
  glVertex3f(0.0f, s, 0.0f);
  glVertex3f(0.0f, s + h, 0.0f);
  glVertex3f(w, s + h, 0.0f);
  glVertex3f(w, s, 0.0f);
  glEnd();
  glBegin(GL_QUADS);
  // Shaft: front face, end, top and bottom.
  glVertex3f(0.0f, s, d);
  glVertex3f(w, s, d);
  glVertex3f(w, s + h, d);
  glVertex3f(0.0f, s + h, d);

  glVertex3f(0.0f, s, 0.0f);
  glVertex3f(0.0f, s, d);
  glVertex3f(0.0f, s + h, d);
  glVertex3f(0.0f, s + h, 0.0f);

  glVertex3f(0.0f, s + h, 0.0f);
  glVertex3f(0.0f, s + h, d);
  glVertex3f(w, s + h, d);
  glVertex3f(w, s + h, 0.0f);

  glVertex3f(0.0f, s, 0.0f);
  glVertex3f(w, s, 0.0f);
  glVertex3f(w, s, d);
  glVertex3f(0.0f, s, d);
  // Head: the two parts of its back beside the shaft, and its two slanted sides.
  glVertex3f(w, s + h, 0.0f);
  glVertex3f(w, s + h, d);
  glVertex3f(w, H, d);
  glVertex3f(w, H, 0.0f);

  glVertex3f(w, 0.0f, 0.0f);
  glVertex3f(w, 0.0f, d);
  glVertex3f(w, s, d);
  glVertex3f(w, s, 0.0f);

  glVertex3f(w, H, 0.0f);
  glVertex3f(w, H, d);
  glVertex3f(W, m, d);
  glVertex3f(W, m, 0.0f);

  glVertex3f(W, m, 0.0f);
  glVertex3f(W, m, d);
  glVertex3f(w, 0.0f, d);
  glVertex3f(w, 0.0f, 0.0f);
  glEnd();

  glEndList();
}

// For L = 512 the inner radius is 30 + 10 = 40 and the outer one 50. The arrow reaches about 30
// from its centre, so it turns inside the inner ring without touching it.
void LightObjectGL::compileOrientationInterface(const std::array<float, 3>& n_Color) {
  const float L = static_cast<float>(m_CanvasLength);
  const float r1 = ArrowWidth * L / 2.0f + Gap * L;
  const float r2 = r1 + LineLength * L;

  if (m_OrientationInterface != 0 && glIsList(m_OrientationInterface))
    glDeleteLists(m_OrientationInterface, 1);
  m_OrientationInterface = glGenLists(1);
  glNewList(m_OrientationInterface, GL_COMPILE);

  glColor3f(n_Color[0], n_Color[1], n_Color[2]);
  glBegin(GL_LINES);
  glVertex3f(0.0f, r1, 0.0f);
  glVertex3f(0.0f, r2, 0.0f);
  glVertex3f(0.0f, -r1, 0.0f);
  glVertex3f(0.0f, -r2, 0.0f);
  glVertex3f(r1, 0.0f, 0.0f);
  glVertex3f(r2, 0.0f, 0.0f);
  glVertex3f(-r1, 0.0f, 0.0f);
  glVertex3f(-r2, 0.0f, 0.0f);
  glEnd();

  // The quadric is needed only while the disks are recorded; the list keeps their geometry, so it
  // can be deleted at once.
  GLUquadric* quadric = gluNewQuadric();
  // Each ring is a disk with a hole. Its width of 2 units does not scale with the canvas.
  gluDisk(quadric, r1, r1 + 2.0f, 40, 4);
  gluDisk(quadric, r2, r2 + 2.0f, 40, 4);
  gluDeleteQuadric(quadric);

  glColor3f(1.0f, 0.0f, 0.0f);
  glPointSize(4.0f);
  glBegin(GL_POINTS);
  // The points sit in the middle of the ring's width, and z = 1 brings them in front of the rings
  // at z = 0, where the depth test would reject them.
  for (const float r : {r1 + 1.0f, r2 + 1.0f}) {
    glVertex3f(0.0f, r, 1.0f);
    glVertex3f(0.0f, -r, 1.0f);
    glVertex3f(r, 0.0f, 1.0f);
    glVertex3f(-r, 0.0f, 1.0f);
  }
  glEnd();

  glEndList();
}

void LightObjectGL::Draw() {
  // In proxy-drawn mode colour and depth stay as they are, so the arrow is depth-tested against
  // the cube already drawn.
  if (!m_IsProxyDrawn) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const float L = static_cast<float>(m_CanvasLength);
  const float W = ArrowWidth * L, H = ArrowHeight * L, d = ArrowDepth * L;

  glPushMatrix();
  glLoadIdentity();
  // For L = 512 the centre is (435.2, 76.8); the mark's outer radius of 52 fits between it and the
  // canvas edges.
  glTranslatef(0.85f * L, 0.15f * L, 0.0f);
  // The offset rotation goes in as a row-major array, so OpenGL applies its transpose; the base
  // and default rotations are applied as they are.
  const std::array<double, 16> offset = m_OffsetRotation.getOneDimArray();
  glMultMatrixd(offset.data());
  // In the relative mode the base rotation is left out, so the arrow then follows the offset and
  // default rotations alone.
  if (m_LightViewMode == ABSOLUTELIGHTVIEW) {
    const std::array<double, 16> base = m_BaseRotation.getOneDimArray();
    glMultTransposeMatrixd(base.data());
  }
  const std::array<double, 16> defaultRotation = m_DefaultRotation.getOneDimArray();
  glMultTransposeMatrixd(defaultRotation.data());
  // OpenGL applies the last transformation first: the arrow is centred on the origin, turned by
  // the default, base and offset rotations, and then moved to the corner. Without the centring it
  // would swing around its shaft end.
  glTranslatef(-W / 2.0f, -H / 2.0f, -d / 2.0f);
  glCallList(m_ArrowObject);
  glPopMatrix();

  // A fresh matrix without rotations keeps the mark still while the arrow turns inside it.
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(0.85f * L, 0.15f * L, 0.0f);
  glCallList(m_OrientationInterface);
  glPopMatrix();

  glFlush();
}

}  // namespace Pramo::Tools::OpenGLTools
