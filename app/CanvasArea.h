#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QMdiArea;
class QMdiSubWindow;

namespace Pramo {

/// The canvas area of the main window: the render canvas's child window fills the
/// multiple-document area and grows with the window, so that its panel of the chosen size stays
/// centred. As an option the canvas follows the window: on every size change the handler gets the
/// canvas track value (sides of 32 pixels) whose canvas fits the area best.
class CanvasArea : public QObject {
 public:
  CanvasArea(QMdiArea* n_Area, QMdiSubWindow* n_CanvasWindow);

  /// Called with the fitting canvas track value while the canvas follows the window.
  void setFollowHandler(std::function<void(int)> n_Handler) { m_Follow = std::move(n_Handler); }
  void setFollowing(bool n_On);
  bool following() const { return m_Following; }
  /// The largest canvas track value (1 … 32) whose square canvas fits the area.
  int fittingTrack() const;

 protected:
  bool eventFilter(QObject* n_Object, QEvent* n_Event) override;

 private:
  void fill();

  QPointer<QMdiArea> m_Area;
  QPointer<QMdiSubWindow> m_CanvasWindow;
  /// The area's viewport, only ever compared: the filter also sees the events of an area being destroyed.
  const QObject* m_Viewport = nullptr;
  std::function<void(int)> m_Follow;
  bool m_Following = false;
};

}  // namespace Pramo
