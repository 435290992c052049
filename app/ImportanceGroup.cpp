/*
 * Builds the importance controls in a grid and turns their widget signals into the group's own, so
 * that the owner deals with indices, numbers and texts instead of widgets. The widgets themselves
 * hold the state; the one extra field is a flag that mutes the object list while it is refilled.
 * Switch, object choice, importance and the two buttons report at once, whereas the model lists
 * and the two constants report nothing and are read through their getters.
 */
#include "app/ImportanceGroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/DecimalSpinBox.h"
#include "app/PanelWidgets.h"

namespace Pramo {

using namespace PanelWidgets;

ImportanceGroup::ImportanceGroup(QWidget* n_Parent)
    : QGroupBox(QStringLiteral("Importance Control"), n_Parent) {
  setObjectName(QStringLiteral("grb_Pramo"));
  auto* grid = new QGridLayout(this);
  chb_Pramo = named(new QCheckBox(QStringLiteral("Activate Pramo"), this), "chb_Pramo");
  grid->addWidget(chb_Pramo, 0, 0, 1, 2);
  lab_PramoObject = named(new QLabel(QStringLiteral("Object:"), this), "lab_PramoObject");
  cob_PramoObject = list(this, "cob_PramoObject", lab_PramoObject);
  // The range is 0 to 20 in steps of 1. The field shows no decimals but keeps them: 2.4 appears as
  // 2 and is still reported as 2.4.
  nud_PramoObjectImportance = named(new DecimalSpinBox(0, 20, 1, 0, this), "nud_PramoObjectImportance");
  nud_PramoObjectImportance->setFixedWidth(62);
  nud_PramoObjectImportance->setAccessibleName(QStringLiteral("Importance"));
  grid->addWidget(lab_PramoObject, 1, 0);
  grid->addWidget(cob_PramoObject, 1, 1);
  grid->addWidget(nud_PramoObjectImportance, 2, 1);
  lab_PramoCompositing = named(new QLabel(QStringLiteral("Compositing:"), this), "lab_PramoCompositing");
  cob_PramoCompositing = list(this, "cob_PramoCompositing", lab_PramoCompositing);
  grid->addWidget(lab_PramoCompositing, 3, 0);
  grid->addWidget(cob_PramoCompositing, 3, 1);
  lab_PramoModulation = named(new QLabel(QStringLiteral("Modulation:"), this), "lab_PramoModulation");
  cob_PramoModulation = list(this, "cob_PramoModulation", lab_PramoModulation);
  grid->addWidget(lab_PramoModulation, 4, 0);
  grid->addWidget(cob_PramoModulation, 4, 1);
  // The helper also hands back the label it creates through the pointer argument; enableControls()
  // needs that label later.
  nud_PramoCountersinkSlope =
      field(grid, 5, "nud_PramoCountersinkSlope", QStringLiteral("C_Slope:"), 0.1, 100, 0.1, 1, QString(),
            &lab_PramoCountersinkSlope, "lab_PramoCountersinkSlope");
  nud_PramoGScale = field(grid, 6, "nud_PramoGScale", QStringLiteral("G_Scale"), 0.1, 100, 0.1, 1, QString(),
                          &lab_PramoGScale, "lab_PramoGScale");
  nud_PramoCountersinkSlope->setValue(1.0);
  nud_PramoGScale->setValue(1.0);
  but_PramoAssign = button(this, "but_PramoAssign", QStringLiteral("Assign Features"),
                           QStringLiteral("Set new features to DVR Renderer"));
  but_PramoReset = button(this, "but_PramoReset", QStringLiteral("Reset"),
                          QStringLiteral("Set DVR Renderer to default status"));
  grid->addWidget(but_PramoAssign, 7, 0);
  grid->addWidget(but_PramoReset, 7, 1);

  // The controls are switched before the signal goes out, so a listener finds them in their new
  // state and may still change it.
  connect(chb_Pramo, &QCheckBox::toggled, this, [this](bool n_On) {
    enableControls(n_On);
    emit activeChanged(n_On);
  });
  // The combo box also reports index changes made by the program, such as those from clearing and
  // filling it. The flag holds these back, so that listeners do not get an index from a
  // half-filled list.
  connect(cob_PramoObject, &QComboBox::currentIndexChanged, this, [this](int n_Index) {
    if (!m_Filling) emit objectSelected(n_Index);
  });
  // This fires for values set by the program too, which is why showImportance() blocks the field's
  // signals.
  connect(nud_PramoObjectImportance, &QDoubleSpinBox::valueChanged, this,
          &ImportanceGroup::importanceChanged);
  connect(but_PramoAssign, &QPushButton::clicked, this, &ImportanceGroup::assignClicked);
  connect(but_PramoReset, &QPushButton::clicked, this, &ImportanceGroup::resetClicked);
}

bool ImportanceGroup::isActive() const { return chb_Pramo->isChecked(); }

// Setting the state it already has emits nothing, so a caller cannot count on activeChanged() to
// follow.
void ImportanceGroup::setActive(bool n_On) { chb_Pramo->setChecked(n_On); }

// Disabling the switch leaves its check mark alone, so isActive() can stay true while the user
// cannot change it.
void ImportanceGroup::setActivatable(bool n_On) { chb_Pramo->setEnabled(n_On); }

void ImportanceGroup::enableControls(bool n_On) {
  for (QWidget* w : std::initializer_list<QWidget*>{
           lab_PramoObject, cob_PramoObject, nud_PramoObjectImportance, lab_PramoCompositing,
           cob_PramoCompositing, lab_PramoModulation, cob_PramoModulation, but_PramoAssign, but_PramoReset,
           lab_PramoCountersinkSlope, nud_PramoCountersinkSlope, lab_PramoGScale, nud_PramoGScale})
    w->setEnabled(n_On);
}

void ImportanceGroup::showObjects(const QStringList& n_Names) {
  m_Filling = true;
  cob_PramoObject->clear();
  cob_PramoObject->addItems(n_Names);
  m_Filling = false;
  // Filling the cleared list has already selected its first item while the flag was set, so this
  // call changes nothing and emits nothing. With no names the index stays at −1.
  cob_PramoObject->setCurrentIndex(0);
}

// Without the flag, clearing would report a selection of −1 to the listeners.
void ImportanceGroup::clearObjects() {
  m_Filling = true;
  cob_PramoObject->clear();
  m_Filling = false;
}

// Gives −1 while the list is empty, so check it before using it as an index.
int ImportanceGroup::selectedObject() const { return cob_PramoObject->currentIndex(); }

// Selecting the object that is already current emits no objectSelected().
void ImportanceGroup::selectObject(int n_Index) { cob_PramoObject->setCurrentIndex(n_Index); }

// Showing the stored importance of a newly selected object must not come back as an edit by the
// user. The field limits the value to its range, so 25 shows as 20, and the blocker lets signals
// through again when the function returns.
void ImportanceGroup::showImportance(double n_Importance) {
  const QSignalBlocker block(nud_PramoObjectImportance);
  nud_PramoObjectImportance->setValue(n_Importance);
}

// These two lists have no connected signals, so refilling them needs no flag.
void ImportanceGroup::showModels(const QString& n_Compositing, const QString& n_Modulation) {
  cob_PramoCompositing->clear();
  cob_PramoCompositing->addItem(n_Compositing);
  cob_PramoModulation->clear();
  cob_PramoModulation->addItem(n_Modulation);
}

void ImportanceGroup::selectFirstModels() {
  cob_PramoCompositing->setCurrentIndex(0);
  cob_PramoModulation->setCurrentIndex(0);
}

// The text is empty until showModels() has filled the list.
QString ImportanceGroup::compositing() const { return cob_PramoCompositing->currentText(); }

QString ImportanceGroup::modulation() const { return cob_PramoModulation->currentText(); }

double ImportanceGroup::countersinkSlope() const { return nud_PramoCountersinkSlope->value(); }

double ImportanceGroup::gScale() const { return nud_PramoGScale->value(); }

void ImportanceGroup::setCountersinkSlope(double n_Slope) { nud_PramoCountersinkSlope->setValue(n_Slope); }

void ImportanceGroup::setGScale(double n_Scale) { nud_PramoGScale->setValue(n_Scale); }

}  // namespace Pramo
