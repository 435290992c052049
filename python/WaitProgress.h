#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "ports/Ports.h"

namespace Pramo::Python {

namespace py = pybind11;

/// The progress window of work that Python waits for: it keeps the current step's description and
/// its 0…100 bar for a Python callable, and reads as closed once the work is to be cancelled (the
/// user's Ctrl-C, or an exception of that callable). Safe from any thread.
class WaitProgress final : public Interfaces::IProgressWin {
 public:
  struct Reading {
    std::string Description;
    /// The bar as a fraction, 0 … 1.
    double Fraction = 0.0;
    /// Changes with every step or new description.
    uint64_t Revision = 0;
  };

  void cancel() { m_Cancelled.store(true); }
  bool cancelled() const { return m_Cancelled.load(); }
  Reading read() const;

  void setProgressbarStepRange(int n_Step) override;
  void setProgressbarStep() override;
  void setProgressbarToMaximum() override;
  bool isWindowActive() const override { return !cancelled(); }
  void resetGUIItems(const std::string& n_Title, const std::string& n_Description) override;
  void Show() override {}
  void Hide() override {}
  void Refresh() override {}
  void Close() override {}

 private:
  std::atomic<bool> m_Cancelled{false};
  mutable std::mutex m_Mutex;
  std::string m_Description;
  int m_Value = 0;
  int m_Step = 1;
  uint64_t m_Revision = 0;
};

/// Runs n_Work on a thread of its own while the calling thread waits without the GIL. Every 20 ms
/// the calling thread takes the GIL back, lets Python handle its signals and hands the progress to
/// n_Progress (None, or a callable taking the fraction 0 … 1 and the step's description). Ctrl-C
/// (KeyboardInterrupt) or an exception of n_Progress cancels the work at its next check (a row of
/// rays, a slice) and is raised once the work has stopped; what the work throws is rethrown here.
/// The work must not touch Python.
void runInterruptibly(const std::function<void(const std::shared_ptr<WaitProgress>&)>& n_Work,
                      const py::object& n_Progress);

}  // namespace Pramo::Python
