#pragma once

#include <QObject>
#include <QPointer>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Pramo {

class ProgressWin;

/// The main window's background jobs. Each kind of job runs on a thread of its own, one job at a
/// time; every job has an identity, and what its work hands back takes effect on the window's
/// thread, in the order issued, only while that job is still the current one of its kind: a
/// hand-back of a finished, superseded or stopped job is dropped. Cancelling a job closes its
/// progress window (the worker's cancel switch). Stopping waits a few seconds at most: a worker
/// that does not stop in time (a reader blocked in the kernel or in a library) is left to the
/// process's exit, with a line on stderr, and never joined.
class JobTracker : public QObject {
 public:
  enum class Kind { Load, Render, Gradient, Live, LabelMap };
  static constexpr size_t KINDS = 5;
  /// How long a stop waits for the workers, all together, unless told otherwise.
  static constexpr std::chrono::milliseconds STOPTIMEOUT{5000};

  /// What a job's work hands back through; it may be copied and used on the job's thread.
  class HandBack {
   public:
    /// n_Call runs on the window's thread while the job is the current one.
    void post(std::function<void()> n_Call) const;
    /// The job's end: on the window's thread its worker is joined, its kind becomes free, and
    /// then n_Call runs. Only the first end of a job counts; a job whose work returns without
    /// one ends all the same.
    void finish(std::function<void()> n_Call = {}) const;

   private:
    friend class JobTracker;
    void send(std::function<void()> n_Call, bool n_End) const;
    QPointer<JobTracker> m_Tracker;
    Kind m_Kind = Kind::Load;
    uint64_t m_Id = 0;
  };

  explicit JobTracker(QObject* n_Parent = nullptr);
  /// Stops every job (see stopAll).
  ~JobTracker() override;
  JobTracker(const JobTracker&) = delete;
  JobTracker& operator=(const JobTracker&) = delete;

  /// Starts n_Work on the kind's thread (the kind must be free). n_Progress, if any, is the
  /// job's progress window: cancel() closes it. Returns the job's identity.
  uint64_t start(Kind n_Kind, std::shared_ptr<ProgressWin> n_Progress,
                 std::function<void(const HandBack&)> n_Work);
  /// True from start() until the job's end has been handed back (or the job was stopped).
  bool running(Kind n_Kind) const;
  /// Any job of the tracker's own threads runs.
  bool anyRunning() const;

  //! @{ \name the busy rule
  /// Work on the window's own thread that counts as a job while the hold lives (objects being
  /// added one after another, each behind its modal progress window).
  class Hold {
   public:
    explicit Hold(JobTracker& n_Tracker);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    QPointer<JobTracker> m_Tracker;
  };
  /// A worker that another object runs (the preview's rendering, a mask read of the object
  /// dialog, a tool window's): the busy rule asks it too.
  void watch(std::string n_Name, std::function<bool()> n_Running);
  /// Any job runs, of the tracker's threads, held or watched: the window's busy rule.
  bool busy() const;
  /// busy() without the watched worker of that name (what that worker's owner asks).
  bool busyBesides(const std::string& n_Name) const;
  //! @}
  /// The running job's progress window, or null.
  std::shared_ptr<ProgressWin> progress(Kind n_Kind) const;
  /// Asks the running job to stop (closes its progress window); its end comes as usual.
  void cancel(Kind n_Kind);
  /// Cancels every job and waits for the workers, n_TimeOut at most for all together; a worker
  /// still running then is detached and named on stderr. Every job is over afterwards: their
  /// hand-backs still queued are dropped. Returns the number of workers left running.
  int stopAll();
  int stopAll(std::chrono::milliseconds n_TimeOut);
  /// The time-out of stopAll() (STOPTIMEOUT at start).
  std::chrono::milliseconds StopTimeOut() const { return m_StopTimeOut; }
  void StopTimeOut(std::chrono::milliseconds n_TimeOut) { m_StopTimeOut = n_TimeOut; }
  /// The workers that stopAll left to the process's exit, over this tracker's life.
  int abandoned() const { return m_Abandoned; }

  /// The thread name of a kind ("DataLoader", "RenderingHandler", ...).
  static const char* nameOf(Kind n_Kind);

 private:
  struct Done;
  struct Slot {
    std::thread thread;
    std::shared_ptr<Done> done;
    uint64_t id = 0;
    bool running = false;
    std::shared_ptr<ProgressWin> progress;
  };

  Slot& slot(Kind n_Kind) { return m_Slots[static_cast<size_t>(n_Kind)]; }
  const Slot& slot(Kind n_Kind) const { return m_Slots[static_cast<size_t>(n_Kind)]; }
  void handBack(Kind n_Kind, uint64_t n_Id, const std::function<void()>& n_Call, bool n_End);

  struct Watched {
    std::string name;
    std::function<bool()> running;
  };

  std::array<Slot, KINDS> m_Slots;
  std::vector<Watched> m_Watched;
  int m_Holds = 0;
  uint64_t m_Ids = 0;
  int m_Abandoned = 0;
  std::chrono::milliseconds m_StopTimeOut = STOPTIMEOUT;
};

}  // namespace Pramo
