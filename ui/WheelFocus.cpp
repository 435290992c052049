/*
 * One event filter, owned by the root widget and shared by its value controls, stops wheel events
 * before an unfocused control sees them.
 */
#include "ui/WheelFocus.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QWidget>

namespace Pramo {

namespace {

/// Refuses the wheel to a control without the focus: the event, ignored, goes on to its parents.
class WheelFocusFilter final : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* n_Object, QEvent* n_Event) override {
    if (n_Event->type() != QEvent::Wheel) return false;
    const auto* widget = qobject_cast<QWidget*>(n_Object);
    if (!widget || widget->hasFocus()) return false;
    // Both steps are needed: true keeps the control from handling the event, and the ignored state
    // lets Qt offer it to the parent.
    n_Event->ignore();
    return true;
  }
};

}  // namespace

void wheelOnlyWithFocus(QWidget* n_Root) {
  auto* filter = new WheelFocusFilter(n_Root);
  for (QWidget* w : n_Root->findChildren<QWidget*>()) {
    const bool control = qobject_cast<QAbstractSlider*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                         qobject_cast<QComboBox*>(w);
    // QScrollBar is a QAbstractSlider too; filtered, it would refuse the wheel whenever it lacks
    // the focus.
    if (!control || qobject_cast<QScrollBar*>(w)) continue;
    // StrongFocus still accepts Tab and click.
    if (w->focusPolicy() == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
    w->installEventFilter(filter);
  }
}

}  // namespace Pramo
