#pragma once

namespace Pramo::VolumeRenderer::GLVolumeRenderer {

/// A Qt platform for OpenGL without a display: Mesa's surfaceless EGL platform, on which Qt's own
/// platforms give no context (offscreen speaks GLX to an X server, minimalegl and eglfs need a
/// window surface, a frame buffer device or DRM). Offscreen surfaces are surfaceless contexts;
/// there are no windows to show. Linked into the program statically.
class SurfacelessPlatformGL {
 public:
  /// The platform's name for QT_QPA_PLATFORM or `-platform`.
  static constexpr const char* NAME = "pramo-surfaceless";
  /// Makes the platform known to Qt's plugin loader; call before the QGuiApplication is built.
  static void registerPlatform();
};

}  // namespace Pramo::VolumeRenderer::GLVolumeRenderer
