/*
 * Builds a modal list dialog in one of two modes and keeps its OK button in step with the choice.
 * Both constructors call build() for the widgets, then set up either row selection or check boxes
 * and connect the matching list signal to perform_ActionChoiceChanged(). That handler counts
 * through picked(), which reads the selection or the check states depending on m_Multiple, so the
 * same rule decides what is enabled and what the caller gets back.
 */
#include "app/PickDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace Pramo {

// m_Multiple stays false and m_Most stays 1 here, so OK needs exactly one selected row. With an
// empty list nothing is selected and OK stays disabled.
PickDialog::PickDialog(const QString& n_Title, const QString& n_Prompt, const QStringList& n_Items,
                       QWidget* n_Parent)
    : QDialog(n_Parent) {
  build(n_Title, n_Prompt, n_Items);
  lst_Items->setSelectionMode(QAbstractItemView::SingleSelection);
  if (lst_Items->count() > 0) lst_Items->setCurrentRow(0);
  but_All->hide();
  but_None->hide();
  lab_Count->hide();
  connect(lst_Items, &QListWidget::itemSelectionChanged, this, &PickDialog::perform_ActionChoiceChanged);
  connect(lst_Items, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  perform_ActionChoiceChanged();
}

PickDialog::PickDialog(const QString& n_Title, const QString& n_Prompt, const QStringList& n_Items,
                       int n_Most, const std::vector<int>& n_Checked, QWidget* n_Parent)
    : QDialog(n_Parent), m_Multiple(true), m_Most(n_Most) {
  build(n_Title, n_Prompt, n_Items);
  lst_Items->setSelectionMode(QAbstractItemView::NoSelection);
  // Clearing the selectable flag leaves the check box as the only way to choose a row. A list item
  // shows a box only once it has a check state, hence the explicit Unchecked.
  for (int row = 0; row < lst_Items->count(); ++row) {
    QListWidgetItem* item = lst_Items->item(row);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  // A row outside the list yields a null item and is skipped. m_Most is not applied here: too many
  // preset rows leave OK disabled until some are unchecked.
  for (const int row : n_Checked)
    if (QListWidgetItem* item = lst_Items->item(row)) item->setCheckState(Qt::Checked);
  // Connected after the presets, so filling the list does not trigger a recount per row; the call
  // at the end does it once.
  connect(lst_Items, &QListWidget::itemChanged, this, &PickDialog::perform_ActionChoiceChanged);
  connect(but_All, &QPushButton::clicked, this, [this] { checkAll(true); });
  connect(but_None, &QPushButton::clicked, this, [this] { checkAll(false); });
  perform_ActionChoiceChanged();
}

// Must run first in both constructors, because they use the widget pointers that are set here.
void PickDialog::build(const QString& n_Title, const QString& n_Prompt, const QStringList& n_Items) {
  setObjectName(QStringLiteral("pickDialog"));
  setWindowTitle(n_Title);
  lab_Prompt = new QLabel(n_Prompt, this);
  lab_Prompt->setWordWrap(true);
  lst_Items = new QListWidget(this);
  lst_Items->addItems(n_Items);
  lst_Items->setAccessibleName(n_Title);
  lab_Prompt->setBuddy(lst_Items);
  lab_Count = new QLabel(this);
  but_All = new QPushButton(QStringLiteral("All"), this);
  but_All->setToolTip(QStringLiteral("Check every label, as far as the volume can take them"));
  but_None = new QPushButton(QStringLiteral("None"), this);
  but_None->setToolTip(QStringLiteral("Clear every check box"));
  but_OK = new QPushButton(QStringLiteral("OK"), this);
  but_OK->setDefault(true);
  but_Cancel = new QPushButton(QStringLiteral("Cancel"), this);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lab_Prompt);
  layout->addWidget(lst_Items);
  layout->addWidget(lab_Count);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(but_All);
  buttons->addWidget(but_None);
  buttons->addStretch();
  buttons->addWidget(but_OK);
  buttons->addWidget(but_Cancel);
  layout->addLayout(buttons);
  resize(420, 360);

  connect(but_OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(but_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::vector<int> PickDialog::picked() const {
  std::vector<int> rows;
  for (int row = 0; row < lst_Items->count(); ++row) {
    const QListWidgetItem* item = lst_Items->item(row);
    if (m_Multiple ? item->checkState() == Qt::Checked : item->isSelected()) rows.push_back(row);
  }
  return rows;
}

void PickDialog::checkAll(bool n_Checked) {
  if (!m_Multiple) return;
  // Without the blocker each changed row would emit itemChanged and recount the whole list; one
  // call after the loop replaces that.
  const QSignalBlocker block(lst_Items);
  int checked = 0;
  for (int row = 0; row < lst_Items->count(); ++row) {
    // The limit favours the top rows: with m_Most 3 and five rows, rows 0 to 2 end up checked and
    // rows 3 and 4 cleared, whatever was checked before.
    const bool on = n_Checked && checked < m_Most;
    lst_Items->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    checked += on ? 1 : 0;
  }
  perform_ActionChoiceChanged();
}

void PickDialog::perform_ActionChoiceChanged() {
  const int count = static_cast<int>(picked().size());
  if (m_Multiple) {
    lab_Count->setText(QStringLiteral("%1 of %2 checked; at most %3 fit into the volume.")
                           .arg(count)
                           .arg(lst_Items->count())
                           .arg(m_Most));
  }
  but_OK->setEnabled(count >= 1 && count <= m_Most);
}

}  // namespace Pramo
