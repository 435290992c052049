/*
 * Shows the progress of a long operation and can be driven from a worker as well as from the
 * user-interface thread. ProgressWin is the handle that callers hold, and ProgressWinWindow is the
 * widget behind it, which deletes itself when closed. Calls on the handle are packed into small
 * actions that onWindowThread runs directly or queues for the application's thread. The two halves
 * share one atomic flag, which turns false when either side closes the window and so carries the
 * user's cancel back to the operation.
 */
#include "ui/ProgressWin.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>

namespace Pramo {

ProgressWinWindow::ProgressWinWindow(std::shared_ptr<std::atomic<bool>> n_IsActive, QWidget* n_Parent)
    : QWidget(n_Parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_IsActive(std::move(n_IsActive)) {
  // The widget can vanish while its ProgressWin lives on, so it must be created with new and
  // reached through a guarded pointer.
  setAttribute(Qt::WA_DeleteOnClose);
  setCursor(Qt::WaitCursor);

  lab_ProgessbarDescritpion = new QLabel(this);
  lab_ProgessbarDescritpion->setWordWrap(true);
  prb_Progress = new QProgressBar(this);
  prb_Progress->setRange(0, 100);
  prb_Progress->setValue(0);
  prb_Progress->setTextVisible(false);
  lab_ProgressDisplay = new QLabel(this);
  lab_ProgressDisplay->setAlignment(Qt::AlignCenter);
  lab_ProgressDescription2 = new QLabel(QStringLiteral("Please wait for process finished..."), this);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lab_ProgessbarDescritpion);
  layout->addWidget(prb_Progress);
  layout->addWidget(lab_ProgressDisplay);
  layout->addWidget(lab_ProgressDescription2);
  setFixedSize(360, 140);
}

void ProgressWinWindow::showValue() {
  // The bar runs from 0 to 100, so its value is the percentage as it stands.
  lab_ProgressDisplay->setText(QString::number(prb_Progress->value()) + QStringLiteral(" %"));
  // Repaints immediately, since the operation may be keeping this thread from its event loop.
  repaint();
}

void ProgressWinWindow::advance() {
  // The cap matters because QProgressBar ignores a value beyond its maximum: at 95 with a step of
  // 10 the bar would stay at 95 instead of reaching 100.
  prb_Progress->setValue(std::min(prb_Progress->maximum(), prb_Progress->value() + m_Step));
  showValue();
}

void ProgressWinWindow::toMaximum() {
  prb_Progress->setValue(prb_Progress->maximum());
  showValue();
}

// Starts a new phase at "0 %". The step width is kept, so a phase with another number of steps has
// to set its own.
void ProgressWinWindow::resetItems(const QString& n_Title, const QString& n_Description) {
  setWindowTitle(n_Title);
  lab_ProgessbarDescritpion->setText(n_Description);
  lab_ProgressDisplay->clear();
  prb_Progress->setValue(0);
  showValue();
}

void ProgressWinWindow::setDescription(const QString& n_Description) {
  lab_ProgessbarDescritpion->setText(n_Description);
  repaint();
}

void ProgressWinWindow::closeWindow() {
  // Inside an MDI area the surrounding frame has to be closed, or it would stay behind empty. The
  // frame closes this widget in turn, so closeEvent still runs.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
    sub->close();
  } else {
    close();
  }
}

void ProgressWinWindow::closeEvent(QCloseEvent* n_Event) {
  // Reached by the user's click and by closeWindow alike, so the flag alone does not tell who
  // closed the window.
  m_IsActive->store(false);
  n_Event->accept();
}

ProgressWin::ProgressWin(QWidget* n_Parent) : ProgressWin(std::string(), std::string(), n_Parent) {}

// Creates the widget directly instead of through onWindowThread, so it must run on the
// application's thread. The flag is true from here on, even before Show.
ProgressWin::ProgressWin(const std::string& n_Title, const std::string& n_Description, QWidget* n_Parent)
    : m_IsActive(std::make_shared<std::atomic<bool>>(true)) {
  m_Window = new ProgressWinWindow(m_IsActive, n_Parent);
  m_Window->setWindowTitle(QString::fromStdString(n_Title));
  m_Window->lab_ProgessbarDescritpion->setText(QString::fromStdString(n_Description));
}

ProgressWin::~ProgressWin() {
  // Nobody listens to the window any more: close it rather than leave it behind.
  onWindowThread([](ProgressWinWindow& w) { w.closeWindow(); });
}

// Runs an action on the widget if it still exists. From a worker the call returns before the
// action has run, and a direct call on the application's thread can overtake actions still queued.
template <class Action>
void ProgressWin::onWindowThread(Action n_Action) const {
  // The queued action holds this copy and not the ProgressWin itself, so the handle may be
  // destroyed before the action runs.
  QPointer<ProgressWinWindow> window = m_Window;
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  if (QThread::currentThread() == app->thread()) {
    if (window) n_Action(*window);
    return;
  }
  // Queued on the application object: calls from one worker arrive in the order issued, and a
  // window closed meanwhile is skipped.
  QMetaObject::invokeMethod(
      app,
      [window, n_Action]() mutable {
        if (window) n_Action(*window);
      },
      Qt::QueuedConnection);
}

void ProgressWin::Title(const std::string& n_Title) {
  // The text is converted and captured by value, because a queued action may run after the
  // caller's string is gone.
  onWindowThread([t = QString::fromStdString(n_Title)](ProgressWinWindow& w) {
    w.setWindowTitle(t);
    w.repaint();
  });
}

void ProgressWin::Description(const std::string& n_Description) {
  onWindowThread([d = QString::fromStdString(n_Description)](ProgressWinWindow& w) { w.setDescription(d); });
}

void ProgressWin::setProgressbarStepRange(int n_StepRange) {
  onWindowThread([n_StepRange](ProgressWinWindow& w) { w.setStep(n_StepRange); });
}

void ProgressWin::setProgressbarStep() {
  onWindowThread([](ProgressWinWindow& w) { w.advance(); });
  // An operation on the user-interface thread (the mask read) still lets the user close the
  // window, which is the only way to cancel it.
  QCoreApplication* app = QCoreApplication::instance();
  // Pending events can close the window here, so it may be gone when this returns. A worker needs
  // no such call, as the application's own event loop handles the click.
  if (app != nullptr && QThread::currentThread() == app->thread()) QCoreApplication::processEvents();
}

void ProgressWin::setProgressbarToMaximum() {
  onWindowThread([](ProgressWinWindow& w) { w.toMaximum(); });
}

void ProgressWin::resetGUIItems(const std::string& n_Title, const std::string& n_Description) {
  onWindowThread([t = QString::fromStdString(n_Title),
                  d = QString::fromStdString(n_Description)](ProgressWinWindow& w) { w.resetItems(t, d); });
}

void ProgressWin::Show() {
  onWindowThread([](ProgressWinWindow& w) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w.parentWidget())) sub->show();
    w.show();
    w.raise();
  });
}

void ProgressWin::Hide() {
  // Hiding is not closing: the flag stays true, and Show can bring the same window back.
  onWindowThread([](ProgressWinWindow& w) { w.hide(); });
}

void ProgressWin::Refresh() {
  onWindowThread([](ProgressWinWindow& w) { w.repaint(); });
}

void ProgressWin::Close() {
  // The worker that closes the window sees it closed at once; the window follows in order.
  m_IsActive->store(false);
  onWindowThread([](ProgressWinWindow& w) { w.closeWindow(); });
}

}  // namespace Pramo
