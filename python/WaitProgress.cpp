/*
 * Runs work on a second thread while the calling Python thread polls it. The worker changes
 * description, bar and revision under one mutex, and the caller reads them as one snapshot. A
 * separate shared state carries the end of the work and its exception back. The worker holds
 * n_Work by reference, so it must be joined before the caller returns.
 */
#include "python/WaitProgress.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <thread>

namespace Pramo::Python {

WaitProgress::Reading WaitProgress::read() const {
  std::lock_guard lock(m_Mutex);
  return {m_Description, m_Value / 100.0, m_Revision};
}

void WaitProgress::setProgressbarStepRange(int n_Step) {
  std::lock_guard lock(m_Mutex);
  m_Step = n_Step;
}

void WaitProgress::setProgressbarStep() {
  std::lock_guard lock(m_Mutex);
  // Stops at 100: steps of 30 give 30, 60, 90, 100.
  m_Value = std::min(100, m_Value + m_Step);
  ++m_Revision;
}

void WaitProgress::setProgressbarToMaximum() {
  std::lock_guard lock(m_Mutex);
  m_Value = 100;
  ++m_Revision;
}

void WaitProgress::resetGUIItems(const std::string&, const std::string& n_Description) {
  std::lock_guard lock(m_Mutex);
  m_Description = n_Description;
  m_Value = 0;
  m_Step = 1;
  ++m_Revision;
}

namespace {

struct WorkState {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::exception_ptr error;
};

/// Stops and joins the worker on every way out: cancelled first, so that it ends at its next check.
struct Joiner {
  std::thread& worker;
  WaitProgress& window;
  ~Joiner() {
    // After a normal end the worker is already joined, so only an exception leads further.
    if (!worker.joinable()) return;
    window.cancel();
    py::gil_scoped_release release;
    worker.join();
  }
};

}  // namespace

void runInterruptibly(const std::function<void(const std::shared_ptr<WaitProgress>&)>& n_Work,
                      const py::object& n_Progress) {
  const auto window = std::make_shared<WaitProgress>();
  const auto state = std::make_shared<WorkState>();
  std::thread worker([&n_Work, window, state] {
    try {
      n_Work(window);
    } catch (...) {
      state->error = std::current_exception();
    }
    {
      std::lock_guard lock(state->mutex);
      state->done = true;
    }
    state->finished.notify_all();
  });
  Joiner joiner{worker, *window};
  uint64_t shown = 0;
  for (bool done = false; !done;) {
    {
      py::gil_scoped_release release;
      std::unique_lock lock(state->mutex);
      done = state->finished.wait_for(lock, std::chrono::milliseconds(20), [&] { return state->done; });
    }
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    if (!n_Progress.is_none()) {
      const WaitProgress::Reading reading = window->read();
      // Both counters start at 0, so nothing is reported before the first change. Several changes
      // between two polls give one call, with the latest state.
      if (reading.Revision != shown) {
        shown = reading.Revision;
        n_Progress(reading.Fraction, reading.Description);
      }
    }
  }
  {
    py::gil_scoped_release release;
    worker.join();
  }
  // Read without the lock: the join above orders the worker's write before it.
  if (state->error) std::rethrow_exception(state->error);
}

}  // namespace Pramo::Python
