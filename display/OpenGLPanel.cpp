#include "display/OpenGLPanel.h"

#include <GL/gl.h>

#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <cmath>

namespace Pramo::Tools::OpenGLTools {

OpenGLPanel::OpenGLPanel(QWidget* n_Parent) : QOpenGLWidget(n_Parent) {
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  // The callbacks use fixed-function OpenGL 1.x and display lists.
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setVersion(2, 1);
  format.setDepthBufferSize(24);
  setFormat(format);
  // Keep the picture between repaints: Draw() of the arrow in proxy-drawn mode does not clear.
  setUpdateBehavior(QOpenGLWidget::PartialUpdate);
}

OpenGLPanel::~OpenGLPanel() {
  // The base class destroys the context after this body; its signal must not reach us then.
  if (context() != nullptr) disconnect(context(), nullptr, this, nullptr);
  if (isValid()) {
    makeCurrent();
    releaseGL();
    doneCurrent();
  }
  m_Code.reset();
}

void OpenGLPanel::Code(std::shared_ptr<OpenGLCode> n_Code) {
  if (n_Code == m_Code) return;
  if (isValid() && m_Code) {
    // The previous callback may hold GL objects; release our reference with the context current.
    makeCurrent();
    m_Code.reset();
    doneCurrent();
  }
  m_Code = std::move(n_Code);
}

void OpenGLPanel::Refresh() {
  if (!m_Code) {
    update();
    return;
  }
  if (isValid()) {
    makeCurrent();
    runInit();
    runDraw();
    doneCurrent();
  } else {
    m_InitPending = true;
  }
  update();
}

void OpenGLPanel::initializeGL() {
  // A new context (first show, or a recreated one) holds none of the callback's GL objects.
  connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &OpenGLPanel::contextAboutToBeDestroyed,
          Qt::UniqueConnection);
  if (m_Code) m_InitPending = true;
}

void OpenGLPanel::contextAboutToBeDestroyed() {
  makeCurrent();
  releaseGL();
  doneCurrent();
}

void OpenGLPanel::paintGL() {
  if (!m_Code) {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return;
  }
  if (m_InitPending) {
    runInit();
  } else {
    // Qt resets the viewport to the whole panel before every paint.
    glViewport(m_Viewport[0], m_Viewport[1], m_Viewport[2], m_Viewport[3]);
  }
  runDraw();
}

void OpenGLPanel::runInit() {
  m_InitPending = false;
  // A callback that sets no viewport of its own (the clearing one) finds the panel's logical
  // size, as the others set it, rather than the device-pixel viewport of the previous one.
  glViewport(0, 0, width(), height());
  m_Code->Init();
  ++m_InitCount;
  // The callbacks set their viewport in logical pixels; the frame buffer is in device pixels, so
  // scale it to fill the panel on high-DPI screens (their projections map the logical size).
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const qreal ratio = devicePixelRatioF();
  for (int i = 0; i < 4; ++i) m_Viewport[i] = static_cast<int>(std::nearbyint(viewport[i] * ratio));
  glViewport(m_Viewport[0], m_Viewport[1], m_Viewport[2], m_Viewport[3]);
}

void OpenGLPanel::runDraw() {
  m_Code->Draw();
  ++m_DrawCount;
}

void OpenGLPanel::releaseGL() {
  // Called with the context current. A callback only we hold is destroyed here, so that its
  // textures and display lists go while their context exists; one still shared stays installed
  // and runs Init() again before it draws into a new context.
  if (m_Code && m_Code.use_count() == 1) m_Code.reset();
  m_InitPending = m_Code != nullptr;
}

}  // namespace Pramo::Tools::OpenGLTools
