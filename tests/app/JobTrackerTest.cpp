// The window's job tracker: what a job hands back arrives in order while the job is current,
// stale hand-backs are dropped, cancel reaches the worker, and a stop leaves a worker blocked in a
// reader to the process's exit instead of joining it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "AppTestSupport.h"
#include "app/JobTracker.h"
#include "ui/ProgressWin.h"

namespace Pramo::Testing {
namespace {

using Kind = JobTracker::Kind;

TEST(JobTracker, HandsBackInOrderAndEndsOnce) {
  JobTracker jobs;
  std::vector<int> seen;
  jobs.start(Kind::Render, nullptr, [&seen](const JobTracker::HandBack& n_Back) {
    for (int i = 1; i <= 3; ++i) n_Back.post([&seen, i] { seen.push_back(i); });
    n_Back.finish([&seen] { seen.push_back(4); });
    // A second end, and a hand-back after the end, are stale.
    n_Back.finish([&seen] { seen.push_back(5); });
    n_Back.post([&seen] { seen.push_back(6); });
  });
  EXPECT_TRUE(jobs.running(Kind::Render));
  EXPECT_TRUE(jobs.anyRunning());
  EXPECT_FALSE(jobs.running(Kind::Load));
  ASSERT_TRUE(waitFor([&] { return !jobs.anyRunning(); }, 10000));
  QTest::qWait(20);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));

  // A work that returns without an end, or throws, ends all the same; the kind is free again.
  jobs.start(Kind::Render, nullptr, [](const JobTracker::HandBack&) {});
  ASSERT_TRUE(waitFor([&] { return !jobs.anyRunning(); }, 10000));
  jobs.start(Kind::Render, nullptr, [](const JobTracker::HandBack&) { throw std::runtime_error("no"); });
  ASSERT_TRUE(waitFor([&] { return !jobs.anyRunning(); }, 10000));
  EXPECT_THROW(
      {
        jobs.start(Kind::Live, nullptr, [](const JobTracker::HandBack&) { QThread::msleep(200); });
        jobs.start(Kind::Live, nullptr, [](const JobTracker::HandBack&) {});
      },
      std::logic_error);
  EXPECT_EQ(jobs.stopAll(), 0);
}

TEST(JobTracker, TheBusyRuleAsksItsJobsHoldsAndWatchedWorkers) {
  JobTracker jobs;
  bool preview = false;
  bool animation = false;
  jobs.watch("preview", [&preview] { return preview; });
  jobs.watch("animation", [&animation] { return animation; });
  EXPECT_FALSE(jobs.busy());
  {
    const JobTracker::Hold adding(jobs);
    EXPECT_TRUE(jobs.busy());
    EXPECT_FALSE(jobs.anyRunning());
  }
  EXPECT_FALSE(jobs.busy());
  preview = true;
  EXPECT_TRUE(jobs.busy());
  EXPECT_TRUE(jobs.busyBesides("animation"));
  preview = false;
  animation = true;
  EXPECT_TRUE(jobs.busy());
  // The animation editor asks about every worker but its own.
  EXPECT_FALSE(jobs.busyBesides("animation"));
  jobs.start(Kind::Gradient, nullptr, [](const JobTracker::HandBack&) {});
  EXPECT_TRUE(jobs.busyBesides("animation"));
  ASSERT_TRUE(waitFor([&] { return !jobs.anyRunning(); }, 10000));
  animation = false;
  EXPECT_FALSE(jobs.busy());
}

TEST(JobTracker, CancelClosesTheProgressWindowAndStopDropsWhatIsQueued) {
  JobTracker jobs;
  auto progress = std::make_shared<ProgressWin>("Job", "A job that runs until cancelled");
  progress->Show();
  std::atomic<bool> returned{false};
  bool handedBack = false;
  jobs.start(Kind::Load, progress, [&, progress](const JobTracker::HandBack& n_Back) {
    while (progress->isWindowActive()) QThread::msleep(5);
    n_Back.post([&handedBack] { handedBack = true; });
    returned = true;
  });
  EXPECT_EQ(jobs.progress(Kind::Load), progress);
  jobs.cancel(Kind::Load);
  EXPECT_FALSE(progress->isWindowActive());
  // The worker has returned, its hand-back is queued: the stop drops it.
  while (!returned) QThread::msleep(5);
  EXPECT_EQ(jobs.stopAll(), 0);
  EXPECT_FALSE(jobs.running(Kind::Load));
  EXPECT_EQ(jobs.progress(Kind::Load), nullptr);
  QTest::qWait(50);
  EXPECT_FALSE(handedBack);
  EXPECT_EQ(jobs.abandoned(), 0);
}

TEST(JobTracker, AWorkerBlockedInAReaderIsLeftToTheProcessExit) {
  BlockedFifo fifo;
  auto jobs = std::make_unique<JobTracker>();
  jobs->StopTimeOut(std::chrono::milliseconds(300));
  auto progress = std::make_shared<ProgressWin>("Job", "A reader of a FIFO");
  auto ended = std::make_shared<std::atomic<bool>>(false);
  jobs->start(Kind::Load, progress, [path = fifo.path(), ended](const JobTracker::HandBack&) {
    // Blocks in the kernel until a writer comes; the progress window cannot reach it.
    if (FILE* file = std::fopen(path.c_str(), "rb")) std::fclose(file);
    ended->store(true);
  });
  testing::internal::CaptureStderr();
  EXPECT_EQ(jobs->stopAll(), 1);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("pramo: the DataLoader worker did not stop within 0.3 seconds; it is left to the "
                      "process's exit."),
            std::string::npos)
      << said;
  EXPECT_FALSE(progress->isWindowActive());
  EXPECT_FALSE(jobs->anyRunning());
  EXPECT_EQ(jobs->abandoned(), 1);
  // The kind takes a new job; the tracker goes away without waiting for the old one.
  jobs->start(Kind::Load, nullptr, [](const JobTracker::HandBack&) {});
  jobs.reset();
  EXPECT_FALSE(ended->load());
  // Released, the detached worker ends on its own; its end reaches no one.
  ASSERT_TRUE(fifo.release());
  ASSERT_TRUE(waitFor([&] { return ended->load(); }, 10000));
  QTest::qWait(20);
}

}  // namespace
}  // namespace Pramo::Testing
