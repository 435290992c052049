/*
 * Builds an OpenGL core context that needs no window and leaves it current on the calling thread.
 * create() goes through application check, context, version check, surface, makeCurrent and
 * function table in that order, since the later steps use the earlier ones; the first that fails
 * writes its reason and returns null. The half-built object is then destroyed by its unique_ptr,
 * which is why the destructor tests its pointers.
 */
#include "gpu/OffscreenContextGL.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QSurfaceFormat>

#include "gpu/SurfacelessPlatformGL.h"

namespace Pramo::VolumeRenderer::GLVolumeRenderer {

std::unique_ptr<OffscreenContextGL> OffscreenContextGL::create(std::string& n_Reason, int n_Major,
                                                               int n_Minor) {
  SurfacelessPlatformGL::registerPlatform();
  const std::string wanted = "OpenGL " + std::to_string(n_Major) + "." + std::to_string(n_Minor) + " core";
  if (QGuiApplication::instance() == nullptr) {
    n_Reason = wanted + " needs a graphical application object (QGuiApplication)";
    return nullptr;
  }
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setVersion(n_Major, n_Minor);
  std::unique_ptr<OffscreenContextGL> result(new OffscreenContextGL);
  result->m_Context = std::make_unique<QOpenGLContext>();
  result->m_Context->setFormat(format);
  if (!result->m_Context->create()) {
    n_Reason = wanted + " is not available: the platform \"" + QGuiApplication::platformName().toStdString() +
               "\" gives no such context";
    return nullptr;
  }
  // A successful create() may still give another version than the one asked for, so the format
  // received decides. With 3.3 wanted, 3.1 fails on the minor number and 4.0 passes on the major
  // one.
  const QSurfaceFormat got = result->m_Context->format();
  if (got.profile() != QSurfaceFormat::CoreProfile || got.majorVersion() < n_Major ||
      (got.majorVersion() == n_Major && got.minorVersion() < n_Minor)) {
    n_Reason = wanted + " is not available: the driver offers OpenGL " + std::to_string(got.majorVersion()) +
               "." + std::to_string(got.minorVersion());
    return nullptr;
  }
  result->m_Surface = std::make_unique<QOffscreenSurface>();
  // The surface takes the context's real format, not the requested one, so that the two match in
  // makeCurrent().
  result->m_Surface->setFormat(got);
  result->m_Surface->create();
  if (!result->m_Surface->isValid() || !result->m_Context->makeCurrent(result->m_Surface.get())) {
    n_Reason = wanted + " is not available: its context cannot be made current";
    return nullptr;
  }
  result->m_Functions =
      QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(result->m_Context.get());
  if (result->m_Functions == nullptr || !result->m_Functions->initializeOpenGLFunctions()) {
    n_Reason = wanted + " is not available: its functions cannot be resolved";
    return nullptr;
  }
  // glGetString gives null on an error, and a std::string must not be built from that.
  auto text = [&](GLenum n_Name) {
    const auto* s = reinterpret_cast<const char*>(result->m_Functions->glGetString(n_Name));
    return s != nullptr ? std::string(s) : std::string();
  };
  result->m_Description = "OpenGL " + text(GL_VERSION) + ", " + text(GL_RENDERER);
  return result;
}

OffscreenContextGL::~OffscreenContextGL() {
  // Objects the context owns go with it; make it current so that Qt's own helpers release cleanly.
  if (m_Context && m_Surface && m_Surface->isValid()) m_Context->makeCurrent(m_Surface.get());
  // The context owns the function table, so the pointer is cleared and not deleted.
  m_Functions = nullptr;
  if (m_Context) m_Context->doneCurrent();
}

bool OffscreenContextGL::makeCurrent() { return m_Context->makeCurrent(m_Surface.get()); }

}  // namespace Pramo::VolumeRenderer::GLVolumeRenderer
