/*
 * Reports a width that fits the panel, both frame edges and the vertical scroll bar, and asks the
 * surrounding layout to measure again when the panel's own layout changes.
 */
#include "app/PanelScrollArea.h"

#include <QEvent>
#include <QStyle>

namespace Pramo {

PanelScrollArea::PanelScrollArea(QWidget* n_Parent) : QScrollArea(n_Parent) {
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void PanelScrollArea::setPanel(QWidget* n_Panel) {
  setWidget(n_Panel);
  // n_Panel must not be null; setWidget has just made the scroll area its owner.
  n_Panel->installEventFilter(this);
}

QSize PanelScrollArea::minimumSizeHint() const {
  // Height 0 lets a layout squeeze the area freely, since the content can scroll vertically.
  return {neededWidth(widget() ? widget()->sizeHint().width() : 0), 0};
}

QSize PanelScrollArea::sizeHint() const {
  if (!widget()) return QScrollArea::sizeHint();
  return {neededWidth(widget()->sizeHint().width()), widget()->sizeHint().height()};
}

bool PanelScrollArea::eventFilter(QObject* n_Object, QEvent* n_Event) {
  if (n_Object == widget() && n_Event->type() == QEvent::LayoutRequest) updateGeometry();
  return QScrollArea::eventFilter(n_Object, n_Event);
}

int PanelScrollArea::neededWidth(int n_Content) const {
  return n_Content + 2 * frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

}  // namespace Pramo
