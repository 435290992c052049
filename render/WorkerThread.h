#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

/// One named background thread that runs one job at a time. The owner starts a job, learns from
/// its own hand-over that it ended, and joins it; the destructor joins a job still running, so
/// nothing the job refers to through its owner goes away under it.
class WorkerThread {
 public:
  explicit WorkerThread(std::string n_Name) : m_Name(std::move(n_Name)) {}
  ~WorkerThread() { join(); }
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  /// Starts n_Job on the thread; a previous job is joined first.
  void start(std::function<void()> n_Job);
  /// Waits for the running job, if any.
  void join();
  /// True from start() until the job has returned.
  bool running() const { return m_Running->load(); }
  const std::string& name() const { return m_Name; }

 private:
  std::string m_Name;
  std::thread m_Thread;
  std::shared_ptr<std::atomic<bool>> m_Running = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
