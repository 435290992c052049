// The main window on its screen: the start geometry, the remembered one where it still fits, the
// preview beside the window, and the canvas that follows the window.
#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QLayout>
#include <QMdiArea>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <algorithm>

#include "app/CanvasArea.h"
#include "app/Neu.h"
#include "app/RenderControlsDock.h"
#include "app/WindowPlacement.h"

namespace Pramo {

namespace {

using WindowPlacement::FOLLOWKEY;
using WindowPlacement::PLACEMENTKEY;
/// The client area the window asks for at its first start.
const QSize DEFAULTCLIENT(1016, 902);

QScreen* startScreen() {
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  return screen ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

void Neu::placeOnScreen() {
  using namespace WindowPlacement;
  const QSize minimum = minimumSizeHint();
  Remembered saved;
  if (restore(QSettings().value(QString::fromLatin1(PLACEMENTKEY)).toByteArray(), &saved)) {
    setGeometry(saved.client);
    if (saved.maximised) setWindowState(windowState() | Qt::WindowMaximized);
  } else if (QScreen* screen = startScreen()) {
    const QSize preview = m_PreviewCanvas ? WindowPlacement::frameSize(*m_PreviewCanvas) : QSize();
    setGeometry(
        mainClientAtStart(screen->availableGeometry(), DEFAULTCLIENT, minimum, frameMargins(*this), preview));
  }
  // The canvas area's place is known once the layout has run at this size.
  if (layout()) layout()->activate();
  if (m_PreviewCanvas) {
    m_PreviewStart = previewDefaultPosition();
    m_PreviewCanvas->move(m_PreviewStart);
  }
  menu(MenuItem::CanvasFollowsWindow)->setChecked(QSettings().value(QString::fromLatin1(FOLLOWKEY)).toBool());
  QTimer::singleShot(200, this, &Neu::keepOnScreen);
}

void Neu::keepOnScreen() {
  // The preview's place was reckoned with a guessed frame: beside the window as framed now,
  // unless the user has moved it meanwhile.
  if (m_PreviewCanvas && m_PreviewCanvas->pos() == m_PreviewStart)
    m_PreviewCanvas->move(previewDefaultPosition());
  if (isMaximized() || isFullScreen() || !isVisible()) return;
  QScreen* here = screen();
  if (!here) return;
  const QRect available = here->availableGeometry();
  const QMargins frame = WindowPlacement::frameMargins(*this);
  if (available.contains(frameGeometry())) return;
  // The frame the window system added did not fit: as large as fits, at the screen's corner.
  const QSize room = available.size() - QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
  const QSize client = size().boundedTo(room).expandedTo(minimumSizeHint());
  QPoint topLeft = frameGeometry().topLeft();
  topLeft.setX(std::clamp(
      topLeft.x(), available.left(),
      std::max(available.left(), available.right() + 1 - client.width() - frame.left() - frame.right())));
  topLeft.setY(std::clamp(
      topLeft.y(), available.top(),
      std::max(available.top(), available.bottom() + 1 - client.height() - frame.top() - frame.bottom())));
  resize(client);
  move(topLeft);
  if (m_PreviewCanvas && m_PreviewCanvas->pos() == m_PreviewStart)
    m_PreviewCanvas->move(previewDefaultPosition());
}

void Neu::rememberGeometry() const {
  WindowPlacement::Remembered geometry;
  geometry.client = normalGeometry().isValid() ? normalGeometry() : this->geometry();
  geometry.frame = geometry.client.marginsAdded(WindowPlacement::frameMargins(*this));
  geometry.maximised = isMaximized();
  QSettings().setValue(QString::fromLatin1(PLACEMENTKEY), WindowPlacement::save(geometry));
}

QPoint Neu::previewDefaultPosition() const {
  if (!m_PreviewCanvas) return {};
  QScreen* here = screen() ? screen() : startScreen();
  if (!here) return {};
  const QSize preview = WindowPlacement::frameSize(*m_PreviewCanvas);
  const QRect mainFrame = geometry().marginsAdded(WindowPlacement::frameMargins(*this));
  const QRect area(m_MdiArea->mapTo(this, QPoint(0, 0)) + geometry().topLeft(), m_MdiArea->size());
  return WindowPlacement::previewBeside(here->availableGeometry(), mainFrame, preview, area);
}

void Neu::canvasFollowsWindow(int n_Track) {
  // A worker reads the canvas size; the next size change after it has ended follows.
  if (isBusy() || m_SystemStatus == RENDERING || n_Track == m_Dock->canvasTrack()) return;
  applyCanvasTrack(n_Track);
}

}  // namespace Pramo
