/*
 * Builds preconfigured Qt controls and converts colours and numbers between the panels and the
 * rest of the program. The widget builders pass the new control through named(), so that it can be
 * found by its object name, and leave ownership to the Qt parent. Colours are shown by changing a
 * single palette role of a label, and numbers are written with the separator of the user's locale.
 */
#include "app/PanelWidgets.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

#include "app/DecimalSpinBox.h"
#include "scene/ControlValues.h"

namespace Pramo::PanelWidgets {

QIcon themeIcon(const char* n_Theme, const char* n_Fallback) {
  return QIcon::fromTheme(QString::fromLatin1(n_Theme),
                          QIcon(QStringLiteral(":/icons/") + QString::fromLatin1(n_Fallback)));
}

QAction* action(QObject* n_Parent, const char* n_Name, const QString& n_Text, const QKeySequence& n_Keys,
                bool n_Checkable, bool n_Checked) {
  auto* a = new QAction(n_Text, n_Parent);
  a->setObjectName(QString::fromLatin1(n_Name));
  // An empty key sequence means the action gets no shortcut.
  if (!n_Keys.isEmpty()) a->setShortcut(n_Keys);
  a->setCheckable(n_Checkable);
  a->setChecked(n_Checked);
  return a;
}

QLabel* swatch(QWidget* n_Parent, const char* n_Name, const QString& n_Tip) {
  auto* label = named(new QLabel(n_Parent), n_Name);
  label->setFrameShape(QFrame::Panel);
  label->setFrameShadow(QFrame::Sunken);
  // Without this the label would not paint its Window colour, which is the role showSwatch
  // changes.
  label->setAutoFillBackground(true);
  label->setFixedSize(40, 20);
  label->setToolTip(n_Tip);
  label->setAccessibleName(n_Tip);
  return label;
}

QComboBox* list(QWidget* n_Parent, const char* n_Name, QLabel* n_Label) {
  auto* box = named(new QComboBox(n_Parent), n_Name);
  // The size hint follows the minimum length of 6 characters, not the items, so a long item does
  // not by itself widen the panel.
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  box->setMinimumContentsLength(6);
  box->setAccessibleName(n_Label->text());
  n_Label->setBuddy(box);
  return box;
}

QPushButton* button(QWidget* n_Parent, const char* n_Name, const QString& n_Text, const QString& n_Tip) {
  auto* b = named(new QPushButton(n_Text, n_Parent), n_Name);
  if (!n_Tip.isEmpty()) b->setToolTip(n_Tip);
  return b;
}

QSlider* track(QWidget* n_Parent, const char* n_Name, int n_Min, int n_Max, int n_Tick,
               const QString& n_Tip) {
  auto* s = named(new QSlider(Qt::Horizontal, n_Parent), n_Name);
  s->setRange(n_Min, n_Max);
  s->setTickPosition(QSlider::TicksBelow);
  s->setTickInterval(n_Tick);
  // Paging moves by one tick interval; the lower bound of 1 keeps the slider moving when n_Tick is
  // 0.
  s->setPageStep(std::max(1, n_Tick));
  s->setToolTip(n_Tip);
  s->setAccessibleName(n_Tip);
  return s;
}

DecimalSpinBox* field(QGridLayout* n_Grid, int n_Row, const char* n_Name, const QString& n_Label,
                      double n_Min, double n_Max, double n_Step, int n_Decimals, const QString& n_Tip,
                      QLabel** n_LabelOut, const char* n_LabelName) {
  // The grid must already be installed on a widget, which becomes the parent of the label and the
  // box.
  QWidget* parent = n_Grid->parentWidget();
  auto* label = new QLabel(n_Label, parent);
  const QString name = QString::fromLatin1(n_Name);
  // "nud_OpacityThreshold" has its underscore at 3, so mid(4) gives "lab_OpacityThreshold".
  // Without an underscore indexOf gives -1, and the whole name is kept after "lab_".
  label->setObjectName(n_LabelName ? QString::fromLatin1(n_LabelName)
                                   : QStringLiteral("lab_") + name.mid(name.indexOf(QLatin1Char('_')) + 1));
  auto* box = named(new DecimalSpinBox(n_Min, n_Max, n_Step, n_Decimals, parent), n_Name);
  // The docked panel is 225 pixels wide.
  box->setFixedWidth(62);
  box->setToolTip(n_Tip);
  box->setAccessibleName(n_Label);
  label->setBuddy(box);
  n_Grid->addWidget(label, n_Row, 0);
  n_Grid->addWidget(box, n_Row, 1);
  if (n_LabelOut) *n_LabelOut = label;
  return box;
}

Tools::Color colorOf(const QColorDialog* n_Dialog) {
  // The alpha value is dropped; red, green and blue lie in 0 to 255, so the casts lose nothing.
  const QColor c = n_Dialog->currentColor();
  return Tools::Color(static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
                      static_cast<uint8_t>(c.blue()));
}

void showSwatch(QLabel* n_Swatch, const Tools::Color& n_Color) {
  // Works on a copy of the label's palette, so the other roles keep their colours.
  QPalette p = n_Swatch->palette();
  p.setColor(QPalette::Window, QColor(n_Color.R, n_Color.G, n_Color.B));
  n_Swatch->setPalette(p);
}

void showTextColor(QLabel* n_Label, const Tools::Color& n_Color) {
  QPalette p = n_Label->palette();
  p.setColor(QPalette::WindowText, QColor(n_Color.R, n_Color.G, n_Color.B));
  n_Label->setPalette(p);
}

std::string decimalSeparator() { return QLocale().decimalPoint().toStdString(); }

QString decimalText(float n_Value) {
  return QString::fromStdString(
      VolumeRenderer::SWVolumeRenderer::ControlValues::formatNumber(n_Value, decimalSeparator()));
}

}  // namespace Pramo::PanelWidgets
