#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliSupport.h"

namespace Pramo::Cli {

/// The work of one subcommand spread over the processes of a job (pramo-cli-mpi under mpirun):
/// every process runs the same subcommand with the same arguments, and process 0 writes what is
/// written once and speaks for the job. Absent when the process works alone.
///
/// The subcommand calls it from its own thread; another thread carries the messages between the
/// processes. A call that waits for the other processes throws JobStopped when one of them ended
/// before it got as far (it failed, or the job was cancelled), so that no process waits for ever.
class Distribution {
 public:
  using Bytes = std::vector<uint8_t>;

  virtual ~Distribution() = default;

  virtual int rank() const = 0;
  virtual int size() const = 0;
  /// True once the job is to stop: Ctrl-C, or a process failed. Thread-safe.
  virtual bool stopped() const = 0;

  /// Adds n_Count to the job's counter n_Counter (0 … COUNTERS − 1): rows, frames, lines. Cheap and
  /// thread-safe; the additions of every process reach process 0's counter sink.
  virtual void add(int n_Counter, int64_t n_Count) = 0;
  /// Process 0: receives every process's additions, called on the messages' thread one call at a
  /// time (null: none).
  virtual void setCounterSink(std::function<void(int n_Counter, int64_t n_Count)> n_Sink) = 0;
  static constexpr int COUNTERS = 4;

  /// The next of the items n_First … n_Last that no process has taken yet, in increasing order;
  /// none once every item is taken or the job stops. Every process asks for the same items.
  virtual std::optional<int64_t> nextItem(int64_t n_First, int64_t n_Last) = 0;
  /// Asks process 0 whether item n_Item may be finished now (its output committed): true, and the
  /// item counts as finished, unless the job stops. So process 0 can say which items of a job that
  /// ended early were not, even when a process ends without a word (killed or stopped).
  virtual bool finishItem(int64_t n_Item) = 0;
  /// Process 0: the items that any process said were finished, in increasing order.
  virtual std::vector<int64_t> finishedItems() = 0;
  /// Every process's bytes, by rank, once every process has given its own (a barrier as well).
  virtual std::vector<Bytes> exchange(Bytes n_Mine) = 0;
  /// Process 0 receives every process's bytes by rank; the others hand theirs over and receive
  /// nothing.
  virtual std::vector<Bytes> gather(Bytes n_Mine) = 0;
  /// A line for process 0's stderr.
  virtual void note(const std::string& n_Line) = 0;

  //! @{ \name numbers in the bytes handed between processes (8 bytes, little-endian)
  static void putNumber(Bytes& n_Bytes, int64_t n_Value);
  /// The number at n_Offset; throws Pramo::Error when the bytes end before it.
  static int64_t numberAt(const Bytes& n_Bytes, size_t n_Offset);
  //! @}
};

/// Another process of the job ended before this one got as far: nothing is written here, and the
/// job's exit status is chosen from the processes' own.
class JobStopped : public Cancelled {};

/// The job this process belongs to; null when it works alone or while a LocalWork lasts.
Distribution* distribution();
/// Sets the job (null: none); the caller keeps it alive.
void setDistribution(Distribution* n_Distribution);

/// While it lasts, the process works alone (the lines of a batch each render in one process).
class LocalWork {
 public:
  LocalWork();
  ~LocalWork();
  LocalWork(const LocalWork&) = delete;
  LocalWork& operator=(const LocalWork&) = delete;

 private:
  Distribution* m_Saved;
};

}  // namespace Pramo::Cli
