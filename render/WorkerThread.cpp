#include "render/WorkerThread.h"

#include <pthread.h>

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

void WorkerThread::start(std::function<void()> n_Job) {
  join();
  m_Running->store(true);
  m_Thread = std::thread([running = m_Running, name = m_Name, job = std::move(n_Job)] {
    // The kernel keeps 15 characters of a thread's name.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    try {
      job();
    } catch (...) {
      // A job reports its own failures; none may end the process.
    }
    running->store(false);
  });
}

void WorkerThread::join() {
  if (m_Thread.joinable() && m_Thread.get_id() != std::this_thread::get_id()) m_Thread.join();
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
