#pragma once

#include <functional>

namespace Pramo::Tools {

/// The number of hardware threads (at least 1).
int hardwareThreads();

/// Runs n_Body(index, worker) for every index in [0, n_Count) on n_Threads threads (0 = all cores),
/// handing out indices dynamically. `worker` lies in [0, workerSlots(n_Threads)) and is the same for
/// every call made by one thread during this run, so callers can keep per-worker state in a
/// pre-sized array. Returns when every index is done. Exceptions from the body are rethrown.
void parallelFor(int n_Count, int n_Threads, const std::function<void(int n_Index, int n_Worker)>& n_Body);

/// The number of distinct worker slots parallelFor may use for n_Threads.
int workerSlots(int n_Threads);

}  // namespace Pramo::Tools
