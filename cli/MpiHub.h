#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/Distribution.h"

namespace Pramo::Cli {

/// The job of pramo-cli-mpi's processes over MPI. Each process runs its subcommand on its main
/// thread while a thread of its own, the only one that calls MPI, carries the messages: process 0
/// is the hub that every other process talks to. It adds up the counters, hands out
/// items, completes exchanges and gathers, passes Ctrl-C and failures on as a stop to everyone,
/// and at the end chooses the job's exit status and message from every process's own.
///
/// Every wait polls without blocking (MPI_Iprobe, MPI_Test) with short sleeps, so that a waiting
/// process takes no core from the casting.
///
/// No wait lasts for ever: the messages' threads send each other a sign of life every
/// HEARTBEATMILLISECONDS, and a process from which nothing came for the time-out (stopped, or
/// killed without mpirun ending the job) ends the job with an error that names it; once the job is
/// stopping, a process silent for STOPPINGSECONDS is given up. A job that lost a process ends with
/// MPI_Abort, since MPI_Finalize would wait for it.
class MpiHub final : public Distribution {
 public:
  /// How long a process may be silent before the job ends without it: the default of
  /// pramo-cli-mpi's --rank-timeout.
  static constexpr double DEFAULT_TIMEOUT_SECONDS = 60.0;
  static constexpr int HEARTBEATMILLISECONDS = 100;
  static constexpr double STOPPINGSECONDS = 0.5;

  /// n_TimeoutSeconds: the longest silence of a process while the job works.
  explicit MpiHub(double n_TimeoutSeconds = DEFAULT_TIMEOUT_SECONDS);
  ~MpiHub() override;
  MpiHub(const MpiHub&) = delete;
  MpiHub& operator=(const MpiHub&) = delete;

  /// Initialises MPI on the messages' thread, then runs n_Prepare and n_Work (which returns its
  /// exit status and sets the text of its failure, if any) on this thread while the messages are
  /// carried, until every process is done; finalises MPI. Returns the job's exit status; process 0
  /// prints the message it chose on stderr. rank() and size() hold from n_Prepare on.
  int run(int& n_Argc, char**& n_Argv, const std::function<void()>& n_Prepare,
          const std::function<int(std::string& n_FailureText)>& n_Work);

  //! @{ \name Distribution, from the work's thread
  int rank() const override { return m_Rank; }
  int size() const override { return m_Size; }
  bool stopped() const override { return m_Stopped.load(); }
  void add(int n_Counter, int64_t n_Count) override;
  void setCounterSink(std::function<void(int, int64_t)> n_Sink) override;
  std::optional<int64_t> nextItem(int64_t n_First, int64_t n_Last) override;
  bool finishItem(int64_t n_Item) override;
  std::vector<int64_t> finishedItems() override;
  std::vector<Bytes> exchange(Bytes n_Mine) override;
  std::vector<Bytes> gather(Bytes n_Mine) override;
  void note(const std::string& n_Line) override;
  //! @}

 private:
  struct Outgoing;
  struct Rank;
  /// What the work waits for: filled by the messages' thread.
  struct Reply {
    bool ready = false;
    bool failed = false;
    std::optional<int64_t> item;
    std::vector<Bytes> parts;
  };

  /// Queues a message of the work for the messages' thread and, when n_Wait, waits for its reply.
  Reply request(Bytes n_Message, bool n_Wait);

  using Clock = std::chrono::steady_clock;

  // The messages' thread.
  void loop();
  /// Signs of life to the processes that heard nothing from this one for a while.
  void keepAlive(Clock::time_point n_Now);
  /// The hub gives up the processes silent for too long; another process ends the job when the
  /// hub is.
  void watch(Clock::time_point n_Now);
  void lose(int n_Rank, double n_Seconds);
  [[noreturn]] void abortJob(int n_Status);
  void flushCounters();
  void sendTo(int n_Rank, Bytes n_Message);
  bool receive();
  void handle(int n_From, const Bytes& n_Message);
  void settle();
  /// Process n_Rank ended (its status is known).
  void ended(int n_Rank);
  void stopAll();
  int decide();
  void deliver(Reply n_Reply);

  int m_Rank = 0;
  int m_Size = 1;
  int m_Status = 0;
  double m_Timeout;
  std::atomic<bool> m_Stopped{false};
  std::array<std::atomic<int64_t>, COUNTERS> m_Counts{};
  std::array<int64_t, COUNTERS> m_Flushed{};

  // Shared between the work and the messages' thread.
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::deque<Bytes> m_Requests;
  std::optional<Reply> m_Reply;
  bool m_WorkDone = false;
  int m_WorkStatus = 0;
  std::string m_WorkText;
  std::function<void(int, int64_t)> m_Sink;
  std::array<int64_t, COUNTERS> m_Unsunk{};
  std::set<int64_t> m_Finished;

  // The messages' thread only.
  std::vector<std::unique_ptr<Outgoing>> m_Outgoing;
  bool m_DoneSent = false;
  std::optional<int> m_Finish;
  std::vector<Clock::time_point> m_LastSent;  // by rank
  Clock::time_point m_HubHeard;
  Clock::time_point m_LastWatch;
  // Process 0, the hub.
  std::vector<Rank> m_Ranks;
  bool m_StopSent = false;
  int64_t m_NextItem = 0, m_LastItem = -1;
  bool m_ItemsSet = false;
  size_t m_ExchangesAnswered = 0;
  bool m_ExchangeFailed = false;
  size_t m_GathersAnswered = 0;
  int m_FirstFailure = -1;
  int m_FirstCancel = -1;
  bool m_Lost = false;
};

}  // namespace Pramo::Cli
