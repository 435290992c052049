#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "gpu/RenderMachineGL.h"

namespace Pramo::VolumeRenderer::GLVolumeRenderer {

/// One thread that owns one RenderMachineGL and runs castings with it, one at a time. The
/// machine's context and textures belong to the thread that made them, so every casting of a
/// program run goes through this thread: the textures go up once per data set and pipeline change,
/// whichever face started the rendering.
class CastingThreadGL {
 public:
  /// Starts the thread ("HardwareRenderer"); the machine is made by the first casting.
  CastingThreadGL();
  /// Runs what is queued, drops the machine (its context and textures) on the thread and joins it.
  ~CastingThreadGL();
  CastingThreadGL(const CastingThreadGL&) = delete;
  CastingThreadGL& operator=(const CastingThreadGL&) = delete;

  /// Runs n_Job with the machine on the thread and waits for it; rethrows what it throws. Any
  /// thread; called on the casting thread itself, it runs at once.
  void run(const std::function<void(RenderMachineGL&)>& n_Job);
  /// Whether an OpenGL 3.3 core context can be made on the thread, and if not why not; asked
  /// once, then kept.
  RenderMachineGL::Availability availability();

 private:
  void loop();

  std::mutex m_Mutex;
  std::condition_variable m_Wake;
  std::deque<std::function<void()>> m_Jobs;
  bool m_Stopping = false;
  std::optional<RenderMachineGL::Availability> m_Availability;
  /// Touched only on the thread.
  std::unique_ptr<RenderMachineGL> m_Machine;
  std::thread m_Thread;
};

}  // namespace Pramo::VolumeRenderer::GLVolumeRenderer
