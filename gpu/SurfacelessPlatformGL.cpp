#include "gpu/SurfacelessPlatformGL.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <QtCore/private/qeventdispatcher_unix_p.h>
#include <QtGui/private/qeglconvenience_p.h>
#include <QtGui/private/qeglpbuffer_p.h>
#include <QtGui/private/qeglplatformcontext_p.h>
#include <dlfcn.h>
#include <link.h>
#include <qpa/qplatformintegration.h>
#include <qpa/qplatformintegrationplugin.h>
#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>
#include <qpa/qwindowsysteminterface.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QtPlugin>
#include <cstring>

namespace {

/// Mesa unloads its driver when the display is terminated, while the driver keeps some allocations
/// for the life of the process: kept mapped until the process ends, a leak checker can name them
/// (and tests/app/lsan-graphics.supp suppress them) instead of reporting an unknown module.
void keepDriversLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* n_Info, size_t, void*) {
        const char* name = n_Info->dlpi_name;
        if (name != nullptr && std::strstr(name, "_dri.so") != nullptr)
          dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

/// The one screen Qt expects; nothing is ever shown on it.
class SurfacelessScreen final : public QPlatformScreen {
 public:
  QRect geometry() const override { return QRect(0, 0, 4096, 4096); }
  int depth() const override { return 32; }
  QImage::Format format() const override { return QImage::Format_RGB32; }
};

class SurfacelessContext final : public QEGLPlatformContext {
 public:
  using QEGLPlatformContext::QEGLPlatformContext;

 protected:
  EGLSurface eglSurfaceForPlatformSurface(QPlatformSurface* n_Surface) override {
    // QEGLPbuffer takes no surface where the display can make a context current without one.
    if (auto* pbuffer = dynamic_cast<QEGLPbuffer*>(n_Surface)) return pbuffer->pbuffer();
    return EGL_NO_SURFACE;
  }
};

class SurfacelessIntegration final : public QPlatformIntegration {
 public:
  SurfacelessIntegration() {
    const auto platformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (platformDisplay != nullptr)
      m_Display = platformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (m_Display != EGL_NO_DISPLAY && eglInitialize(m_Display, &major, &minor) != EGL_TRUE)
      m_Display = EGL_NO_DISPLAY;
  }
  ~SurfacelessIntegration() override {
    if (m_Display == EGL_NO_DISPLAY) return;
    keepDriversLoaded();
    eglTerminate(m_Display);
  }
  SurfacelessIntegration(const SurfacelessIntegration&) = delete;
  SurfacelessIntegration& operator=(const SurfacelessIntegration&) = delete;

  void initialize() override { QWindowSystemInterface::handleScreenAdded(new SurfacelessScreen); }
  bool hasCapability(Capability n_Capability) const override {
    return m_Display != EGL_NO_DISPLAY && (n_Capability == OpenGL || n_Capability == ThreadedOpenGL);
  }
  QPlatformWindow* createPlatformWindow(QWindow* n_Window) const override {
    return new QPlatformWindow(n_Window);
  }
  QPlatformBackingStore* createPlatformBackingStore(QWindow*) const override { return nullptr; }
  QAbstractEventDispatcher* createEventDispatcher() const override { return new QEventDispatcherUNIX; }
  QPlatformOpenGLContext* createPlatformOpenGLContext(QOpenGLContext* n_Context) const override {
    if (m_Display == EGL_NO_DISPLAY) return nullptr;
    const QSurfaceFormat format = n_Context->format();
    EGLConfig config = q_configFromGLFormat(m_Display, format, false, EGL_PBUFFER_BIT);
    return new SurfacelessContext(format, n_Context->shareHandle(), m_Display, &config);
  }
  QPlatformOffscreenSurface* createPlatformOffscreenSurface(QOffscreenSurface* n_Surface) const override {
    if (m_Display == EGL_NO_DISPLAY) return nullptr;
    return new QEGLPbuffer(m_Display, n_Surface->requestedFormat(), n_Surface);
  }

 private:
  EGLDisplay m_Display = EGL_NO_DISPLAY;
};

}  // namespace

class PramoSurfacelessPlugin : public QPlatformIntegrationPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QPlatformIntegrationFactoryInterface_iid FILE "surfaceless.json")

 public:
  QPlatformIntegration* create(const QString& n_Key, const QStringList&) override {
    if (n_Key.compare(QLatin1String(Pramo::VolumeRenderer::GLVolumeRenderer::SurfacelessPlatformGL::NAME),
                      Qt::CaseInsensitive) != 0)
      return nullptr;
    return new SurfacelessIntegration;
  }
};

Q_IMPORT_PLUGIN(PramoSurfacelessPlugin)

namespace Pramo::VolumeRenderer::GLVolumeRenderer {

// The plugin registers itself when this file's statics start; calling here keeps the linker from
// dropping them from the static library.
void SurfacelessPlatformGL::registerPlatform() {}

}  // namespace Pramo::VolumeRenderer::GLVolumeRenderer

#include "SurfacelessPlatformGL.moc"
