/*
 * Computes where the main window and its preview go, and packs the remembered geometry into bytes
 * and back. Room is measured with the window frames included, measured or estimated by
 * frameMargins. At the start mainClientAtStart keeps a strip free at the left, as wide as the
 * preview's frame, and previewBeside tries that side first. QRect's right() and bottom() name the
 * last pixel inside, hence the + 1 wherever an edge is needed.
 */
#include "app/WindowPlacement.h"

#include <QDataStream>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIODevice>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace Pramo::WindowPlacement {

namespace {

QSize withFrame(const QSize& n_Client, const QMargins& n_Frame) {
  return n_Client + QSize(n_Frame.left() + n_Frame.right(), n_Frame.top() + n_Frame.bottom());
}

// Leads the bytes save writes; restore refuses data that begins otherwise.
constexpr quint32 MAGIC = 0x50524d47;  // "PRMG"

}  // namespace

QRect mainClientAtStart(const QRect& n_Available, const QSize& n_DefaultClient, const QSize& n_Minimum,
                        const QMargins& n_MainFrame, const QSize& n_PreviewFrame) {
  const QSize room = n_Available.size() - withFrame(QSize(0, 0), n_MainFrame);
  // The minimum is applied last and so wins: with room for 700 x 500 and a minimum of 800 x 600
  // the client becomes 800 x 600 and overhangs.
  const QSize client = n_DefaultClient.boundedTo(room).expandedTo(n_Minimum);
  // Where there is room: the preview at the left, the main window beside it.
  const int left = withFrame(client, n_MainFrame).width() + n_PreviewFrame.width() <= n_Available.width()
                       ? n_PreviewFrame.width()
                       : 0;
  // The result is the client area, so the frame's left and top are added. On a screen 1920 wide
  // from 0, a client of 1200 with borders of 5 and a preview of 400 need 1610, so the client
  // starts at 400 + 5 = 405.
  return {n_Available.topLeft() + QPoint(left + n_MainFrame.left(), n_MainFrame.top()), client};
}

QPoint previewBeside(const QRect& n_Available, const QRect& n_MainFrame, const QSize& n_PreviewFrame,
                     const QRect& n_CanvasArea) {
  // std::clamp needs its lower bound not above its upper one; the max ensures that when the
  // preview is taller than the screen, which then aligns the tops.
  const int top = std::clamp(n_MainFrame.top(), n_Available.top(),
                             std::max(n_Available.top(), n_Available.bottom() + 1 - n_PreviewFrame.height()));
  if (n_MainFrame.left() - n_PreviewFrame.width() >= n_Available.left())
    return {n_MainFrame.left() - n_PreviewFrame.width(), top};
  if (n_MainFrame.right() + 1 + n_PreviewFrame.width() <= n_Available.right() + 1)
    return {n_MainFrame.right() + 1, top};
  // No room beside it: over the canvas area's top-right corner, inside the screen.
  const int x = std::clamp(n_CanvasArea.right() + 1 - n_PreviewFrame.width(), n_Available.left(),
                           std::max(n_Available.left(), n_Available.right() + 1 - n_PreviewFrame.width()));
  const int y = std::clamp(n_CanvasArea.top(), n_Available.top(),
                           std::max(n_Available.top(), n_Available.bottom() + 1 - n_PreviewFrame.height()));
  return {x, y};
}

QMargins frameMargins(const QWidget& n_Window) {
  const QRect frame = n_Window.frameGeometry();
  const QRect client = n_Window.geometry();
  if (n_Window.isVisible())
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
  // Before a window manager has framed it: a title bar of about two lines and thin borders.
  const int line = QFontMetrics(n_Window.font()).height();
  // A line height of 15 gives a top of 30 and 5 on the other sides.
  return {line / 3, 2 * line, line / 3, line / 3};
}

QSize frameSize(const QWidget& n_Window) { return withFrame(n_Window.size(), frameMargins(n_Window)); }

QByteArray save(const Remembered& n_Geometry) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  // restore must read the fields in this same order and with the same types.
  out << MAGIC << n_Geometry.client << n_Geometry.frame << n_Geometry.maximised;
  return bytes;
}

bool restore(const QByteArray& n_Saved, Remembered* n_Geometry) {
  QDataStream in(n_Saved);
  quint32 magic = 0;
  Remembered read;
  in >> magic >> read.client >> read.frame >> read.maximised;
  // Empty or truncated bytes leave the stream's status other than Ok and end here, with
  // *n_Geometry untouched.
  if (in.status() != QDataStream::Ok || magic != MAGIC || !read.client.isValid() ||
      !read.frame.contains(read.client))
    return false;
  for (const QScreen* screen : QGuiApplication::screens()) {
    // One screen must hold the whole frame; a window that spanned two screens is not restored.
    if (!screen->availableGeometry().contains(read.frame)) continue;
    *n_Geometry = read;
    return true;
  }
  return false;
}

}  // namespace Pramo::WindowPlacement
