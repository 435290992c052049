/*
 * Checks the progress window both from its own thread and from a worker. Calls made by a worker
 * are queued and take effect when the window's thread processes events, so the tests join or park
 * the worker first and look at the widgets afterwards. Closing the window doubles as the cancel
 * signal: isWindowActive() turns false at once, while the window object itself goes away with the
 * next events. A watcher on the close event captures the state at that moment, which cannot be
 * read later.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <atomic>
#include <chrono>
#include <thread>

#include "GuiTestSupport.h"
#include "display/OpenGLCanvas.h"
#include "ui/ProgressWin.h"

using Pramo::ProgressWin;
namespace T = Pramo::Testing;

namespace {

QString percentage(const ProgressWin& n_Progress) {
  return n_Progress.getWindow()->lab_ProgressDisplay->text();
}
int barValue(const ProgressWin& n_Progress) { return n_Progress.getWindow()->prb_Progress->value(); }

/// Notes, on the window's thread, what the canvas showed when the progress window closed.
class CloseWatcher : public QObject {
 public:
  explicit CloseWatcher(const Pramo::OpenGLCanvas& n_Canvas) : m_Canvas(n_Canvas) {}
  // An event filter runs before the window handles the event, so the bar still holds its last
  // value here. Returning false lets the close go ahead.
  bool eventFilter(QObject* n_Watched, QEvent* n_Event) override {
    if (n_Event->type() == QEvent::Close) {
      closed = true;
      // The cast is unchecked: the filter may be installed on a ProgressWinWindow and on nothing
      // else.
      valueAtClose = static_cast<Pramo::ProgressWinWindow*>(n_Watched)->prb_Progress->value();
      resultDrawnAtClose = m_Canvas.IsResultDrawn();
    }
    return false;
  }
  bool closed = false;
  // Both start values are the opposite of what the test expects, so a close event that never came
  // cannot pass for a good result.
  int valueAtClose = -1;
  bool resultDrawnAtClose = true;

 private:
  const Pramo::OpenGLCanvas& m_Canvas;
};

}  // namespace

TEST(ProgressWinTest, StepsStopAtOneHundredAndResetStartsAgain) {
  ProgressWin progress("Loading Process Control", "The data is being loaded into the datastructure now.");
  progress.Show();
  EXPECT_EQ(progress.getWindow()->windowTitle(), "Loading Process Control");
  EXPECT_EQ(progress.getWindow()->lab_ProgressDescription2->text(), "Please wait for process finished...");
  progress.setProgressbarStepRange(4);
  // 25 steps of 4 make exactly 100; the extra step after the loop would give 104 and has to stay
  // at 100.
  for (int i = 0; i < 25; ++i) progress.setProgressbarStep();
  EXPECT_EQ(percentage(progress), "100 %");
  progress.setProgressbarStep();
  EXPECT_EQ(barValue(progress), 100);
  EXPECT_EQ(percentage(progress), "100 %");

  progress.resetGUIItems("Rendering Process Control", "The data is being rendered now");
  EXPECT_EQ(percentage(progress), "0 %");
  EXPECT_EQ(barValue(progress), 0);
  EXPECT_EQ(progress.getWindow()->windowTitle(), "Rendering Process Control");
  EXPECT_EQ(progress.getWindow()->lab_ProgessbarDescritpion->text(), "The data is being rendered now");
  progress.setProgressbarToMaximum();
  EXPECT_EQ(percentage(progress), "100 %");
  progress.Description("Other");
  progress.Title("Title");
  EXPECT_EQ(progress.getWindow()->lab_ProgessbarDescritpion->text(), "Other");
  EXPECT_EQ(progress.getWindow()->windowTitle(), "Title");
}

TEST(ProgressWinTest, ClosingTheWindowIsTheCancelSwitch) {
  ProgressWin progress;
  progress.Show();
  EXPECT_TRUE(progress.isWindowActive());
  progress.getWindow()->close();  // as the user does
  // Read before any events are processed: a worker must see the cancel immediately, not after the
  // window is gone.
  EXPECT_FALSE(progress.isWindowActive());
  T::processEvents();
  EXPECT_EQ(progress.getWindow(), nullptr);
  // Calls after closing are harmless.
  progress.setProgressbarStep();
  progress.Close();
  EXPECT_FALSE(progress.isWindowActive());
}

TEST(ProgressWinTest, AWorkersCallsArriveInOrderOnTheWindowsThread) {
  auto progress =
      std::make_shared<ProgressWin>("Rendering Process Control", "The data is being rendered now");
  progress->Show();
  Pramo::OpenGLCanvas canvas(0, 0, 80, 80, 64, 64, Pramo::Tools::Color(0, 0, 0));
  auto plane = std::make_shared<Pramo::VolumeRenderer::RenderPrimitives::ImagePlane>();
  plane->Resolution(16);
  canvas.ImagePlaneModel(plane);
  canvas.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
  CloseWatcher watcher(canvas);
  // Installed before the worker starts, so its Close() cannot slip past the watcher.
  progress->getWindow()->installEventFilter(&watcher);

  // The lambda captures locals by reference, which is sound because join() comes before any of
  // them goes out of scope.
  std::thread worker([&] {
    progress->setProgressbarStepRange(10);
    for (int i = 0; i < 3; ++i) progress->setProgressbarStep();
    progress->resetGUIItems("Second", "phase");
    for (int i = 0; i < 2; ++i) progress->setProgressbarStep();
    progress->setProgressbarStepRange(5);
    progress->setProgressbarStep();
    progress->Close();
    // Sent after Close() on purpose: the watcher then shows whether the window's thread kept the
    // order across two different objects.
    canvas.drawImage(T::halvesFrameBuffer(16));
  });
  worker.join();
  ASSERT_NE(progress->getWindow(), nullptr);
  EXPECT_EQ(barValue(*progress), 0);  // nothing has reached the window yet
  // Only the window's thread runs them: the value shows the order (3 × 10, reset, 2 × 10, 1 × 5).
  T::processEvents();
  // 30 is wiped by the reset, then 20 + 5 = 25. A lost reset would give 55, and a step size of 5
  // applied too early would give 15.
  EXPECT_EQ(watcher.valueAtClose, 25);
  EXPECT_TRUE(watcher.closed);
  EXPECT_FALSE(watcher.resultDrawnAtClose);  // the image came after the close
  EXPECT_TRUE(canvas.IsResultDrawn());
  EXPECT_FALSE(progress->isWindowActive());
}

TEST(ProgressWinTest, ClosingTheWindowCancelsTheWorkerAtItsNextStep) {
  auto progress =
      std::make_shared<ProgressWin>("Rendering Process Control", "The data is being rendered now");
  progress->Show();
  std::atomic<int> steps{0};
  std::atomic<bool> stopped{false};
  std::atomic<bool> release{false};
  std::thread worker([&] {
    for (int row = 0; row < 100000; ++row) {
      if (!progress->isWindowActive()) {
        stopped = true;
        return;
      }
      progress->setProgressbarStep();
      // After its third step the worker waits here until release is set, which pins the close
      // between step 3 and the check before step 4.
      ++steps;
      while (steps >= 3 && !release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  while (steps < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Delivers the three queued steps while the window is still open.
  T::processEvents();
  progress->getWindow()->close();
  // Must follow close(); released earlier, the worker could find the window active and take a
  // fourth step.
  release = true;
  worker.join();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(steps, 3);
  T::processEvents();
}
