#pragma once

#include <memory>
#include <string>

class QOpenGLContext;
class QOffscreenSurface;
class QOpenGLFunctions_3_3_Core;

namespace Pramo::VolumeRenderer::GLVolumeRenderer {

/// An OpenGL core-profile context of its own with an offscreen surface, current on the thread
/// that made it: the headless surfaceless platform's, or the window system's where the program
/// runs on one.
class OffscreenContextGL {
 public:
  static constexpr int MAJOR = 3, MINOR = 3;

  /// A current context of at least OpenGL n_Major.n_Minor core, or null with the reason in
  /// n_Reason (no application object, no OpenGL on the platform, a driver below the version).
  static std::unique_ptr<OffscreenContextGL> create(std::string& n_Reason, int n_Major = MAJOR,
                                                    int n_Minor = MINOR);
  ~OffscreenContextGL();
  OffscreenContextGL(const OffscreenContextGL&) = delete;
  OffscreenContextGL& operator=(const OffscreenContextGL&) = delete;

  /// Makes the context current on the calling thread; false when that fails.
  bool makeCurrent();
  QOpenGLFunctions_3_3_Core& gl() const { return *m_Functions; }
  QOpenGLContext& context() const { return *m_Context; }
  /// "OpenGL 4.5 (Core Profile) Mesa 22.3.6, llvmpipe (LLVM 15.0.6, 256 bits)".
  const std::string& description() const { return m_Description; }

 private:
  OffscreenContextGL() = default;
  std::unique_ptr<QOpenGLContext> m_Context;
  std::unique_ptr<QOffscreenSurface> m_Surface;
  QOpenGLFunctions_3_3_Core* m_Functions = nullptr;
  std::string m_Description;
};

}  // namespace Pramo::VolumeRenderer::GLVolumeRenderer
