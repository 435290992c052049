#pragma once

#include <QDoubleSpinBox>

namespace Pramo {

/// A numeric field that shows its value with a fixed number of decimals but holds the value it
/// was given (to 15 decimals), as the render set-up reads it: a configured 0.555 stays 0.555
/// although the field shows 0.56.
class DecimalSpinBox : public QDoubleSpinBox {
  Q_OBJECT

 public:
  DecimalSpinBox(double n_Minimum, double n_Maximum, double n_Step, int n_ShownDecimals,
                 QWidget* n_Parent = nullptr);

  int shownDecimals() const { return m_ShownDecimals; }
  QString textFromValue(double n_Value) const override;

 private:
  int m_ShownDecimals;
};

}  // namespace Pramo
