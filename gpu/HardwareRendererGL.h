#pragma once

#include <memory>

#include "gpu/RenderMachineGL.h"

namespace Pramo::VolumeRenderer::GLVolumeRenderer {

class CastingThreadGL;

/// The hardware renderer of a program run, installed into the machine factory: the factory sits
/// below this layer and cannot name the hardware machine, so a program that renders with it
/// installs it here, and every face then gets it from Scenes::MachineFactory under the kind
/// Scene::Machine::Hardware (a HardwareMachineGL on the one casting thread, CastingThreadGL).
class HardwareRendererGL {
 public:
  /// Starts the casting thread and installs the hardware kind for as long as the result lives.
  /// Needs the application object (a QGuiApplication; headless with -platform pramo-surfaceless,
  /// see SurfacelessPlatformGL) and must go before it.
  static std::unique_ptr<HardwareRendererGL> install();
  /// Removes the kind from the factory and stops the thread (after the casting it runs).
  ~HardwareRendererGL();
  HardwareRendererGL(const HardwareRendererGL&) = delete;
  HardwareRendererGL& operator=(const HardwareRendererGL&) = delete;

  /// Whether OpenGL 3.3 core is available on the casting thread, and if not why not.
  RenderMachineGL::Availability availability() const;

 private:
  HardwareRendererGL();
  std::shared_ptr<CastingThreadGL> m_Thread;
};

}  // namespace Pramo::VolumeRenderer::GLVolumeRenderer
