#pragma once

#include <QLineEdit>
#include <functional>

namespace Pramo {

/// A text box that acts on Enter only; leaving it without Enter restores what it showed before
/// the edit (the owner's restore function gives that text).
class EnterLineEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit EnterLineEdit(QWidget* n_Parent = nullptr);
  void setRestore(std::function<QString()> n_Restore) { m_Restore = std::move(n_Restore); }

 signals:
  void enterPressed();

 protected:
  void keyPressEvent(QKeyEvent* n_Event) override;
  void focusOutEvent(QFocusEvent* n_Event) override;

 private:
  std::function<QString()> m_Restore;
};

}  // namespace Pramo
