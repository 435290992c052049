#pragma once

#include <QGroupBox>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace Pramo {

class DecimalSpinBox;

/// The group "Importance Control": the importance switch, the object list with its importance,
/// the compositing and modulation lists with their two constants, Assign and Reset. Its controls
/// are enabled only while the switch is on and the switch only while the window can use it.
class ImportanceGroup : public QGroupBox {
  Q_OBJECT

 public:
  explicit ImportanceGroup(QWidget* n_Parent = nullptr);

  /// "Activate Pramo" checked.
  bool isActive() const;
  /// Checks or clears the switch as a click would (its signal follows).
  void setActive(bool n_On);
  /// Whether the switch can be used (two-level state).
  void setActivatable(bool n_On);
  /// Enables or disables every control but the switch.
  void enableControls(bool n_On);

  /// The objects' descriptions, in ID order, the first selected; no selection signal.
  void showObjects(const QStringList& n_Names);
  /// Empties the object list.
  void clearObjects();
  int selectedObject() const;
  /// Selects an object as a click would.
  void selectObject(int n_Index);
  /// The importance field shows a value (no change signal).
  void showImportance(double n_Importance);
  /// The lists hold the one compositing and modulation model.
  void showModels(const QString& n_Compositing, const QString& n_Modulation);
  /// Both model lists select their first item.
  void selectFirstModels();
  QString compositing() const;
  QString modulation() const;
  double countersinkSlope() const;
  double gScale() const;
  void setCountersinkSlope(double n_Slope);
  void setGScale(double n_Scale);

 signals:
  void activeChanged(bool n_On);
  void objectSelected(int n_Index);
  void importanceChanged(double n_Importance);
  void assignClicked();
  void resetClicked();

 private:
  QCheckBox* chb_Pramo;
  QLabel* lab_PramoObject;
  QComboBox* cob_PramoObject;
  DecimalSpinBox* nud_PramoObjectImportance;
  QLabel* lab_PramoCompositing;
  QComboBox* cob_PramoCompositing;
  QLabel* lab_PramoModulation;
  QComboBox* cob_PramoModulation;
  QLabel* lab_PramoCountersinkSlope;
  DecimalSpinBox* nud_PramoCountersinkSlope;
  QLabel* lab_PramoGScale;
  DecimalSpinBox* nud_PramoGScale;
  QPushButton* but_PramoAssign;
  QPushButton* but_PramoReset;
  /// The object list is being filled by the program.
  bool m_Filling = false;
};

}  // namespace Pramo
