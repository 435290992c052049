#pragma once

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <string>

#include "ports/Ports.h"

class QLabel;
class QProgressBar;

namespace Pramo {

/// The window of a ProgressWin: description, bar, percentage and the fixed notice. Closing it
/// (by the user or by the program) clears the shared active flag, the worker's cancel switch.
class ProgressWinWindow : public QWidget {
  Q_OBJECT

 public:
  ProgressWinWindow(std::shared_ptr<std::atomic<bool>> n_IsActive, QWidget* n_Parent);

  void setStep(int n_Step) { m_Step = n_Step; }
  void advance();
  void toMaximum();
  void resetItems(const QString& n_Title, const QString& n_Description);
  void setDescription(const QString& n_Description);
  /// Closes the window, or the sub-window that holds it inside a multiple-document area.
  void closeWindow();

  QLabel* lab_ProgessbarDescritpion;
  QProgressBar* prb_Progress;
  QLabel* lab_ProgressDisplay;
  QLabel* lab_ProgressDescription2;

 protected:
  void closeEvent(QCloseEvent* n_Event) override;

 private:
  void showValue();

  std::shared_ptr<std::atomic<bool>> m_IsActive;
  int m_Step = 1;
};

/// The progress-and-cancel window of a long operation. Every operation may be called from a
/// worker thread: such calls are carried to the user-interface thread and take effect there in
/// the order issued; on the user-interface thread they take effect at once (with an immediate
/// repaint). `isWindowActive()` reads an atomic flag and is safe from any thread. The window
/// itself is owned by Qt (it deletes itself when closed), so this object may outlive it and may
/// be released on any thread.
class ProgressWin final : public Interfaces::IProgressWin {
 public:
  explicit ProgressWin(QWidget* n_Parent = nullptr);
  ProgressWin(const std::string& n_Title, const std::string& n_Description, QWidget* n_Parent = nullptr);
  ~ProgressWin() override;

  ProgressWin(const ProgressWin&) = delete;
  ProgressWin& operator=(const ProgressWin&) = delete;

  void Title(const std::string& n_Title);
  void Description(const std::string& n_Description);

  void setProgressbarStepRange(int n_StepRange) override;
  void setProgressbarStep() override;
  void setProgressbarToMaximum() override;
  bool isWindowActive() const override { return m_IsActive->load(); }
  void resetGUIItems(const std::string& n_Title, const std::string& n_Description) override;
  void Show() override;
  void Hide() override;
  void Refresh() override;
  void Close() override;

  /// The window (user-interface thread only); null once it has been closed.
  ProgressWinWindow* getWindow() const { return m_Window.data(); }

 private:
  template <class Action>
  void onWindowThread(Action n_Action) const;

  std::shared_ptr<std::atomic<bool>> m_IsActive;
  QPointer<ProgressWinWindow> m_Window;
};

}  // namespace Pramo
