/*
 * Turns Enter into a signal and undoes unconfirmed edits on focus loss.
 */
#include "app/EnterLineEdit.h"

#include <QKeyEvent>

namespace Pramo {

EnterLineEdit::EnterLineEdit(QWidget* n_Parent) : QLineEdit(n_Parent) {}

void EnterLineEdit::keyPressEvent(QKeyEvent* n_Event) {
  if (n_Event->key() == Qt::Key_Return || n_Event->key() == Qt::Key_Enter) {
    emit enterPressed();
    return;
  }
  QLineEdit::keyPressEvent(n_Event);
}

// Runs after a confirmed edit too, so m_Restore must by then return the accepted text.
void EnterLineEdit::focusOutEvent(QFocusEvent* n_Event) {
  // An edit not confirmed with Enter is dropped.
  if (m_Restore) setText(m_Restore());
  QLineEdit::focusOutEvent(n_Event);
}

}  // namespace Pramo
