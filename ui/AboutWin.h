#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace Pramo {

/// The about box: what the program is, who built it, and the toolkit its menus and tool bars
/// come from. Shown without blocking; it deletes itself when closed.
class AboutWin : public QDialog {
  Q_OBJECT

 public:
  explicit AboutWin(QWidget* n_Parent = nullptr);

  QLabel* lab_GeneralInfo;
  QLabel* lab_NamesDescription;
  QLabel* lab_Names;
  QLabel* lab_Notice;
  QPushButton* but_Close;
};

}  // namespace Pramo
