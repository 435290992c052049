/*
 * Keeps the canvas's child window as large as the area's viewport by filtering the viewport's
 * resize events, and while following hands the fitting track value to the handler.
 */
#include "app/CanvasArea.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>

#include "scene/ControlValues.h"

namespace Pramo {

using VolumeRenderer::SWVolumeRenderer::ControlValues;

CanvasArea::CanvasArea(QMdiArea* n_Area, QMdiSubWindow* n_CanvasWindow)
    : QObject(n_Area), m_Area(n_Area), m_CanvasWindow(n_CanvasWindow), m_Viewport(n_Area->viewport()) {
  n_Area->viewport()->installEventFilter(this);
  fill();
}

void CanvasArea::setFollowing(bool n_On) {
  m_Following = n_On;
  // Reports at once, so the canvas need not wait for the next resize.
  if (m_Following && m_Follow) m_Follow(fittingTrack());
}

int CanvasArea::fittingTrack() const {
  if (!m_Area) return ControlValues::TRACKMIN;
  const QSize area = m_Area->viewport()->size();
  // A viewport of 800 by 600 gives 600 / 32 = 18, a canvas of 576 pixels; tiny or huge areas end
  // at the track's limits.
  return std::clamp(std::min(area.width(), area.height()) / 32, ControlValues::TRACKMIN,
                    ControlValues::TRACKMAX);
}

bool CanvasArea::eventFilter(QObject* n_Object, QEvent* n_Event) {
  if (n_Object == m_Viewport && n_Event->type() == QEvent::Resize && m_Area) {
    fill();
    if (m_Following && m_Follow) m_Follow(fittingTrack());
  }
  return QObject::eventFilter(n_Object, n_Event);
}

void CanvasArea::fill() {
  if (!m_Area || !m_CanvasWindow) return;
  m_CanvasWindow->setGeometry(QRect(QPoint(0, 0), m_Area->viewport()->size()));
}

}  // namespace Pramo
