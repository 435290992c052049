#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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
class MpiHub final : public Distribution {
 public:
  MpiHub();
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

  // The messages' thread.
  void loop();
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

  // The messages' thread only.
  std::vector<std::unique_ptr<Outgoing>> m_Outgoing;
  bool m_DoneSent = false;
  std::optional<int> m_Finish;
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
};

}  // namespace Pramo::Cli
