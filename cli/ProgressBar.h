#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "ports/Ports.h"

namespace Pramo::Cli {

/// The command line's progress window: a bar on stderr, drawn only when stderr is a terminal.
/// Ctrl-C is the user closing the window: isWindowActive() turns false after SIGINT (and when
/// the job of processes this one belongs to stops).
class ProgressBar final : public Interfaces::IProgressWin {
 public:
  /// n_Draw: whether to draw at all (false for --quiet or when stderr is not a terminal).
  explicit ProgressBar(bool n_Draw);

  /// Installs the signal handlers once. The first Ctrl-C asks to cancel; a second one, SIGTERM
  /// or SIGHUP end the process at once, after removing the temporary files of unfinished saves.
  static void installInterruptHandler();
  /// The first SIGTERM asks to cancel as Ctrl-C does: mpirun hands a Ctrl-C on to every process
  /// of its job as SIGTERM (and ends them for good a second later).
  static void terminateCancels();
  /// True once SIGINT arrived.
  static bool interrupted();
  /// Whether stderr is a terminal.
  static bool stderrIsTerminal();

  void setProgressbarStepRange(int n_Step) override;
  void setProgressbarStep() override;
  void setProgressbarToMaximum() override;
  bool isWindowActive() const override;
  void resetGUIItems(const std::string& n_Title, const std::string& n_Description) override;
  void Show() override;
  void Hide() override;
  void Refresh() override;
  void Close() override;

  int value() const { return m_Value; }

 private:
  void draw();
  void endLine();

  bool m_Draw;
  mutable std::mutex m_Mutex;
  int m_Step = 1;
  int m_Value = 0;
  bool m_LineOpen = false;
  std::string m_Title;
};

}  // namespace Pramo::Cli
