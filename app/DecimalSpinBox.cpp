/*
 * Separates stored from displayed precision by overriding just the text conversion.
 */
#include "app/DecimalSpinBox.h"

#include <QLocale>

namespace Pramo {

DecimalSpinBox::DecimalSpinBox(double n_Minimum, double n_Maximum, double n_Step, int n_ShownDecimals,
                               QWidget* n_Parent)
    : QDoubleSpinBox(n_Parent), m_ShownDecimals(n_ShownDecimals) {
  // Comes before setRange, which rounds its bounds to the decimals then in force.
  setDecimals(15);
  setRange(n_Minimum, n_Maximum);
  setSingleStep(n_Step);
  setKeyboardTracking(false);
  setAlignment(Qt::AlignRight);
}

QString DecimalSpinBox::textFromValue(double n_Value) const {
  return locale().toString(n_Value, 'f', m_ShownDecimals);
}

}  // namespace Pramo
