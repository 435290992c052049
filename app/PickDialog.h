#pragma once

#include <QDialog>
#include <QStringList>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace Pramo {

/// A small modal list to pick from: one row (a DICOM series), or several rows by their check
/// boxes (the labels of a label map), at least one and at most a given number. OK is enabled only
/// while the choice is valid.
class PickDialog : public QDialog {
  Q_OBJECT

 public:
  /// One row is picked; the first is selected at the start.
  PickDialog(const QString& n_Title, const QString& n_Prompt, const QStringList& n_Items, QWidget* n_Parent);
  /// Rows are picked by their check boxes, n_Checked checked at the start; at most n_Most.
  PickDialog(const QString& n_Title, const QString& n_Prompt, const QStringList& n_Items, int n_Most,
             const std::vector<int>& n_Checked, QWidget* n_Parent);

  /// The picked rows, ascending.
  std::vector<int> picked() const;
  /// Checks every row (as far as n_Most allows) or none.
  void checkAll(bool n_Checked);

  QLabel* lab_Prompt;
  QListWidget* lst_Items;
  QLabel* lab_Count;
  QPushButton* but_All;
  QPushButton* but_None;
  QPushButton* but_OK;
  QPushButton* but_Cancel;

 private:
  void build(const QString& n_Title, const QString& n_Prompt, const QStringList& n_Items);
  void perform_ActionChoiceChanged();

  bool m_Multiple = false;
  int m_Most = 1;
};

}  // namespace Pramo
