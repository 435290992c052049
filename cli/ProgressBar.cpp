/*
 * Draws a one-line bar on stderr and turns signals into a cancel request that the running work
 * polls. The signal handler merely sets a flag; isWindowActive() reads it together with the job's
 * stop, so both look to the work like a closed window. The methods that change the bar take
 * m_Mutex, while draw() and endLine() expect it to be held already.
 */
#include "cli/ProgressBar.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include "cli/Distribution.h"
#include "math/AtomicFile.h"

namespace Pramo::Cli {

namespace {
// A handler may interrupt the program anywhere, so it shares nothing but flags of this type, which
// it can write in one piece.
volatile std::sig_atomic_t g_Interrupted = 0;
volatile std::sig_atomic_t g_TerminateCancels = 0;

extern "C" void onSignal(int n_Signal) {
  // SIGHUP is in neither case, so even the first one ends the process.
  const bool cancels = n_Signal == SIGINT || (n_Signal == SIGTERM && g_TerminateCancels != 0);
  if (cancels && g_Interrupted == 0) {
    g_Interrupted = 1;
    return;
  }
  // A second Ctrl-C, or the request to end, is not cooperative: the process ends at once, with
  // the temporary files of its saves removed.
  Tools::removeStagedFiles();
  // The signal is blocked while its handler runs, so the raised one strikes on return, with the
  // default action. The parent process then sees a death by signal rather than an ordinary exit.
  std::signal(n_Signal, SIG_DFL);
  std::raise(n_Signal);
}
}  // namespace

ProgressBar::ProgressBar(bool n_Draw) : m_Draw(n_Draw) {}

void ProgressBar::installInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

void ProgressBar::terminateCancels() { g_TerminateCancels = 1; }

bool ProgressBar::interrupted() { return g_Interrupted != 0; }

bool ProgressBar::stderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void ProgressBar::setProgressbarStepRange(int n_Step) {
  std::lock_guard lock(m_Mutex);
  m_Step = n_Step;
}

void ProgressBar::setProgressbarStep() {
  std::lock_guard lock(m_Mutex);
  // With steps of 7 the 14th call reaches 98 and the 15th stops at 100 instead of 105.
  m_Value = std::min(100, m_Value + m_Step);
  draw();
}

void ProgressBar::setProgressbarToMaximum() {
  std::lock_guard lock(m_Mutex);
  m_Value = 100;
  draw();
}

bool ProgressBar::isWindowActive() const {
  // In a job, a stop (Ctrl-C or another process's failure) closes every process's window.
  const Distribution* job = distribution();
  return g_Interrupted == 0 && !(job && job->stopped());
}

void ProgressBar::resetGUIItems(const std::string& n_Title, const std::string& n_Description) {
  std::lock_guard lock(m_Mutex);
  endLine();
  m_Title = n_Description.empty() ? n_Title : n_Description;
  m_Value = 0;
  m_Step = 1;
}

void ProgressBar::Show() {
  std::lock_guard lock(m_Mutex);
  draw();
}

void ProgressBar::Hide() {
  std::lock_guard lock(m_Mutex);
  endLine();
}

void ProgressBar::Refresh() {}

void ProgressBar::Close() {
  std::lock_guard lock(m_Mutex);
  endLine();
}

void ProgressBar::draw() {
  if (!m_Draw) return;
  constexpr int WIDTH = 40;
  // Integer division rounds down: a value of 37 gives 14 '#' and 26 dots, and the bar is full at
  // 100 alone.
  const int filled = m_Value * WIDTH / 100;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(WIDTH - filled), '.');
  std::fprintf(stderr, "\r%s [%s] %3d%%", m_Title.c_str(), bar.c_str(), m_Value);
  std::fflush(stderr);
  m_LineOpen = true;
}

void ProgressBar::endLine() {
  if (m_Draw && m_LineOpen) {
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }
  m_LineOpen = false;
}

}  // namespace Pramo::Cli
