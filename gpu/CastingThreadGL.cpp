/*
 * Passes jobs from calling threads to one worker and blocks each caller until its job ends. run
 * queues a packaged task under m_Mutex; loop takes tasks in arrival order and runs them unlocked.
 * An exception returns through the future instead of ending the worker.
 */
#include "gpu/CastingThreadGL.h"

#include <pthread.h>

#include <future>

#include "math/Error.h"

namespace Pramo::VolumeRenderer::GLVolumeRenderer {

// m_Thread is declared last, so the mutex, queue and flag exist before loop uses them.
CastingThreadGL::CastingThreadGL() : m_Thread([this] { loop(); }) {}

CastingThreadGL::~CastingThreadGL() {
  {
    const std::lock_guard lock(m_Mutex);
    m_Stopping = true;
  }
  m_Wake.notify_all();
  m_Thread.join();
}

void CastingThreadGL::loop() {
  pthread_setname_np(pthread_self(), "HardwareRender");
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(m_Mutex);
      m_Wake.wait(lock, [this] { return m_Stopping || !m_Jobs.empty(); });
      // Stopping with two jobs queued still runs both, so their callers get an answer.
      if (m_Jobs.empty()) break;
      job = std::move(m_Jobs.front());
      m_Jobs.pop_front();
    }
    job();
  }
  // The context and its textures go on the thread they belong to.
  m_Machine.reset();
}

void CastingThreadGL::run(const std::function<void(RenderMachineGL&)>& n_Job) {
  auto withMachine = [this, &n_Job] {
    if (!m_Machine)
      m_Machine = std::make_unique<RenderMachineGL>(nullptr, nullptr, Tools::Color(0, 0, 0), nullptr);
    n_Job(*m_Machine);
  };
  // Queued from this thread, the job would wait for itself forever.
  if (std::this_thread::get_id() == m_Thread.get_id()) {
    withMachine();
    return;
  }
  std::packaged_task<void()> task(withMachine);
  std::future<void> done = task.get_future();
  {
    const std::lock_guard lock(m_Mutex);
    if (m_Stopping) throw Error("The hardware renderer has stopped");
    // The queue only refers to the task on this stack, so run must wait below before returning.
    m_Jobs.emplace_back([&task] { task(); });
  }
  m_Wake.notify_one();
  done.get();
}

RenderMachineGL::Availability CastingThreadGL::availability() {
  {
    const std::lock_guard lock(m_Mutex);
    if (m_Availability) return *m_Availability;
  }
  RenderMachineGL::Availability result;
  run([&result](RenderMachineGL&) { result = RenderMachineGL::availability(); });
  const std::lock_guard lock(m_Mutex);
  // run locks m_Mutex itself, so it is called unlocked; if two callers asked meanwhile, the first
  // stored answer stays.
  if (!m_Availability) m_Availability = result;
  return *m_Availability;
}

}  // namespace Pramo::VolumeRenderer::GLVolumeRenderer
