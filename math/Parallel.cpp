#include "math/Parallel.h"

#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>
#ifndef PRAMO_STD_THREADS
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#endif

namespace Pramo::Tools {

// The cores this process may run on (a CPU affinity mask counts), not every core of the machine.
int hardwareThreads() { return std::max(1, tbb::info::default_concurrency()); }

int workerSlots(int n_Threads) {
  // A process-wide limit (tbb::global_control, e.g. from --threads) caps every run.
  const size_t limit = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
  const int wanted = n_Threads > 0 ? n_Threads : hardwareThreads();
  return static_cast<int>(std::max<size_t>(1, std::min<size_t>(static_cast<size_t>(wanted), limit)));
}

#ifndef PRAMO_STD_THREADS

void parallelFor(int n_Count, int n_Threads, const std::function<void(int, int)>& n_Body) {
  if (n_Count <= 0) return;
  const int slots = workerSlots(n_Threads);
  if (slots == 1) {
    for (int i = 0; i < n_Count; ++i) n_Body(i, 0);
    return;
  }
  tbb::task_arena arena(slots);
  arena.execute([&] {
    tbb::parallel_for(tbb::blocked_range<int>(0, n_Count, 1), [&](const tbb::blocked_range<int>& range) {
      const int worker = std::clamp(tbb::this_task_arena::current_thread_index(), 0, slots - 1);
      for (int i = range.begin(); i != range.end(); ++i) n_Body(i, worker);
    });
  });
}

#else

// Plain threads for ThreadSanitizer builds: the sanitizer sees their synchronisation, which it
// cannot see inside an uninstrumented threading library.
void parallelFor(int n_Count, int n_Threads, const std::function<void(int, int)>& n_Body) {
  if (n_Count <= 0) return;
  const int slots = std::min(workerSlots(n_Threads), n_Count);
  std::atomic<int> next{0};
  std::exception_ptr failure;
  std::mutex failureMutex;
  auto run = [&](int worker) {
    for (int i = next.fetch_add(1); i < n_Count; i = next.fetch_add(1)) {
      try {
        n_Body(i, worker);
      } catch (...) {
        std::lock_guard lock(failureMutex);
        if (!failure) failure = std::current_exception();
        next.store(n_Count);
      }
    }
  };
  std::vector<std::thread> threads;
  for (int w = 1; w < slots; ++w) threads.emplace_back(run, w);
  run(0);
  for (auto& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
}

#endif

}  // namespace Pramo::Tools
