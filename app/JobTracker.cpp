#include "app/JobTracker.h"

#include <pthread.h>

#include <QCoreApplication>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "ui/ProgressWin.h"

namespace Pramo {

/// Set by a worker when its work has returned; shared with the thread, so that a detached one
/// may still set it.
struct JobTracker::Done {
  std::mutex mutex;
  std::condition_variable changed;
  bool ended = false;
};

const char* JobTracker::nameOf(Kind n_Kind) {
  switch (n_Kind) {
    case Kind::Load:
      return "DataLoader";
    case Kind::Render:
      return "RenderingHandler";
    case Kind::Gradient:
      return "Gradients";
    case Kind::Live:
      return "LiveRendering";
    case Kind::LabelMap:
      return "LabelMap";
  }
  return "Worker";
}

void JobTracker::HandBack::post(std::function<void()> n_Call) const { send(std::move(n_Call), false); }

void JobTracker::HandBack::finish(std::function<void()> n_Call) const { send(std::move(n_Call), true); }

void JobTracker::HandBack::send(std::function<void()> n_Call, bool n_End) const {
  // Queued on the application object, which outlives every window; the tracker is looked at
  // only there, on the window's thread.
  QMetaObject::invokeMethod(
      qApp,
      [tracker = m_Tracker, kind = m_Kind, id = m_Id, end = n_End, call = std::move(n_Call)] {
        if (tracker) tracker->handBack(kind, id, call, end);
      },
      Qt::QueuedConnection);
}

JobTracker::JobTracker(QObject* n_Parent) : QObject(n_Parent) {}

JobTracker::~JobTracker() { stopAll(); }

uint64_t JobTracker::start(Kind n_Kind, std::shared_ptr<ProgressWin> n_Progress,
                           std::function<void(const HandBack&)> n_Work) {
  Slot& s = slot(n_Kind);
  if (s.running)
    throw std::logic_error(std::string("A job of the kind ") + nameOf(n_Kind) + " runs already.");
  // The previous job's end was handed back; its thread has returned or is about to.
  if (s.thread.joinable()) s.thread.join();
  HandBack hand;
  hand.m_Tracker = this;
  hand.m_Kind = n_Kind;
  hand.m_Id = ++m_Ids;
  s.id = hand.m_Id;
  s.running = true;
  s.progress = std::move(n_Progress);
  s.done = std::make_shared<Done>();
  s.thread = std::thread([hand, done = s.done, name = std::string(nameOf(n_Kind)), work = std::move(n_Work)] {
    // The kernel keeps 15 characters of a thread's name.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    try {
      work(hand);
    } catch (...) {
      // A job reports its own failures; none may end the process.
    }
    hand.finish();
    {
      const std::lock_guard<std::mutex> lock(done->mutex);
      done->ended = true;
    }
    done->changed.notify_all();
  });
  return hand.m_Id;
}

void JobTracker::handBack(Kind n_Kind, uint64_t n_Id, const std::function<void()>& n_Call, bool n_End) {
  Slot& s = slot(n_Kind);
  if (!s.running || s.id != n_Id) return;
  if (n_End) {
    if (s.thread.joinable()) s.thread.join();
    s.running = false;
    // A job that ends with its progress window still open (a failure, a refusal) closes it.
    if (s.progress && s.progress->isWindowActive()) s.progress->Close();
    s.progress.reset();
  }
  if (n_Call) n_Call();
}

bool JobTracker::running(Kind n_Kind) const { return slot(n_Kind).running; }

bool JobTracker::anyRunning() const {
  for (const Slot& s : m_Slots)
    if (s.running) return true;
  return false;
}

JobTracker::Hold::Hold(JobTracker& n_Tracker) : m_Tracker(&n_Tracker) { ++n_Tracker.m_Holds; }

JobTracker::Hold::~Hold() {
  if (m_Tracker) --m_Tracker->m_Holds;
}

void JobTracker::watch(std::string n_Name, std::function<bool()> n_Running) {
  m_Watched.push_back({std::move(n_Name), std::move(n_Running)});
}

bool JobTracker::busy() const { return busyBesides(std::string()); }

bool JobTracker::busyBesides(const std::string& n_Name) const {
  if (anyRunning() || m_Holds > 0) return true;
  for (const Watched& w : m_Watched)
    if (w.name != n_Name && w.running()) return true;
  return false;
}

std::shared_ptr<ProgressWin> JobTracker::progress(Kind n_Kind) const {
  const Slot& s = slot(n_Kind);
  return s.running ? s.progress : nullptr;
}

void JobTracker::cancel(Kind n_Kind) {
  if (const auto window = progress(n_Kind)) window->Close();
}

int JobTracker::stopAll() { return stopAll(m_StopTimeOut); }

int JobTracker::stopAll(std::chrono::milliseconds n_TimeOut) {
  for (size_t i = 0; i < KINDS; ++i) cancel(static_cast<Kind>(i));
  const auto deadline = std::chrono::steady_clock::now() + n_TimeOut;
  int left = 0;
  for (size_t i = 0; i < KINDS; ++i) {
    Slot& s = m_Slots[i];
    s.running = false;
    s.progress.reset();
    if (!s.thread.joinable()) continue;
    bool ended;
    {
      std::unique_lock<std::mutex> lock(s.done->mutex);
      ended = s.done->changed.wait_until(lock, deadline, [&s] { return s.done->ended; });
    }
    if (ended) {
      s.thread.join();
      continue;
    }
    s.thread.detach();
    ++left;
    std::fprintf(stderr,
                 "pramo: the %s worker did not stop within %g seconds; it is left to the process's "
                 "exit.\n",
                 nameOf(static_cast<Kind>(i)), static_cast<double>(n_TimeOut.count()) / 1000.0);
  }
  m_Abandoned += left;
  return left;
}

}  // namespace Pramo
