/*
 * Stands in for the progress window in tests: the calls that change it are logged as text in
 * order, and the public fields let a test read the result. One mutex guards the log and the
 * counters, while the active flag is atomic so that a worker can poll it without locking.
 */
#pragma once

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "ports/Ports.h"

namespace Pramo::Testing {

/// Records every call a worker makes on its progress window; `closeAfterSteps` makes the "user"
/// close the window once that many steps were shown.
class FakeProgress : public Interfaces::IProgressWin {
 public:
  explicit FakeProgress(int n_CloseAfterSteps = -1) : closeAfterSteps(n_CloseAfterSteps) {}

  void setProgressbarStepRange(int n_Step) override {
    std::lock_guard lock(mutex);
    calls.push_back("range " + std::to_string(n_Step));
    stepRange = n_Step;
  }
  void setProgressbarStep() override {
    std::lock_guard lock(mutex);
    ++steps;
    // Capped at 100: with a range of 30, four steps give 30, 60, 90, 100.
    value = std::min(100, value + stepRange);
    calls.push_back("step");
    // A negative limit never closes the window; a limit of 0 acts like 1, as the check follows the
    // first step.
    if (closeAfterSteps >= 0 && steps >= closeAfterSteps) active = false;
  }
  void setProgressbarToMaximum() override {
    std::lock_guard lock(mutex);
    value = 100;
    calls.push_back("maximum");
  }
  bool isWindowActive() const override { return active; }
  void resetGUIItems(const std::string& n_Title, const std::string& n_Description) override {
    std::lock_guard lock(mutex);
    title = n_Title;
    description = n_Description;
    value = 0;
    calls.push_back("reset " + n_Title + " | " + n_Description);
  }
  void Show() override { record("show"); }
  void Hide() override { record("hide"); }
  void Refresh() override { record("refresh"); }
  void Close() override {
    record("close");
    active = false;
  }

  // Takes the mutex itself, so a method that already holds it must push to calls directly or it
  // would deadlock.
  void record(const std::string& n_Call) {
    std::lock_guard lock(mutex);
    calls.push_back(n_Call);
  }

  int closeAfterSteps;
  std::atomic<bool> active{true};
  std::mutex mutex;
  std::vector<std::string> calls;
  int steps = 0;
  int stepRange = 1;
  int value = 0;
  std::string title, description;
};

}  // namespace Pramo::Testing
