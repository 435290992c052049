#pragma once

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace Pramo::WindowPlacement {

/// Where the main window's geometry is remembered (QSettings), and the canvas-follows option.
constexpr const char* PLACEMENTKEY = "window/placement";
constexpr const char* FOLLOWKEY = "window/canvasFollowsWindow";

/// The main window's client area on a screen's available area: its default size where that fits
/// with its frame, else as large as fits (not below n_Minimum); on the right of the preview's
/// place where the screen has room for both, else at the screen's top left.
QRect mainClientAtStart(const QRect& n_Available, const QSize& n_DefaultClient, const QSize& n_Minimum,
                        const QMargins& n_MainFrame, const QSize& n_PreviewFrame);

/// The preview's frame beside the main window's frame: on its left where there is room, else on
/// its right, else over the top-right corner of the canvas area (n_CanvasArea: that area's global
/// rectangle), where it stays on top of the main window.
QPoint previewBeside(const QRect& n_Available, const QRect& n_MainFrame, const QSize& n_PreviewFrame,
                     const QRect& n_CanvasArea);

/// The frame a window system adds around a client area: the window's own once it is shown (none
/// without a window manager), else an estimate from its font (a title bar and thin borders).
QMargins frameMargins(const QWidget& n_Window);
/// The window's size with that frame.
QSize frameSize(const QWidget& n_Window);

/// The geometry remembered for a window: its client area and frame, and whether it was maximised.
struct Remembered {
  QRect client;
  QRect frame;
  bool maximised = false;
};
QByteArray save(const Remembered& n_Geometry);
/// What save wrote, when it still fits on one of the screens (its frame inside that screen's
/// available area); false otherwise.
bool restore(const QByteArray& n_Saved, Remembered* n_Geometry);

}  // namespace Pramo::WindowPlacement
