#pragma once

#include <QIcon>
#include <QKeySequence>
#include <QObject>
#include <QSlider>
#include <QString>
#include <string>
#include <vector>

#include "math/Color.h"

class QAction;
class QColorDialog;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace Pramo {

class DecimalSpinBox;

/// The small pieces the window's panels build their controls from.
namespace PanelWidgets {

/// A transfer-function preset that is installed (or, in a build tree, in the source tree).
struct Preset {
  QString id;
  QString title;
  QString purpose;
  QString file;
};
/// The installed presets, in the order a list offers them.
std::vector<Preset> installedPresets();

/// The freedesktop theme's icon, else the bundled one.
QIcon themeIcon(const char* n_Theme, const char* n_Fallback);

template <class W>
W* named(W* n_Widget, const char* n_Name) {
  n_Widget->setObjectName(QString::fromLatin1(n_Name));
  return n_Widget;
}

QAction* action(QObject* n_Parent, const char* n_Name, const QString& n_Text, const QKeySequence& n_Keys = {},
                bool n_Checkable = false, bool n_Checked = false);
/// A label with a sunken border whose background shows a colour.
QLabel* swatch(QWidget* n_Parent, const char* n_Name, const QString& n_Tip);
/// A list of models or objects, named by its label, which it is the buddy of; as wide as its
/// longest item.
QComboBox* list(QWidget* n_Parent, const char* n_Name, QLabel* n_Label);
/// Fills a list of object names. The box grows with the longest name up to about n_MaxCharacters
/// characters; its popup shows every name in full, and each item, and the box for the item it
/// shows, carries its full name as tool tip.
void showNames(QComboBox* n_Box, const QStringList& n_Names, int n_MaxCharacters = 24);

QPushButton* button(QWidget* n_Parent, const char* n_Name, const QString& n_Text, const QString& n_Tip = {});
QSlider* track(QWidget* n_Parent, const char* n_Name, int n_Min, int n_Max, int n_Tick, const QString& n_Tip);
/// A numeric field with its label in a grid row; the field is named by the label's text. A label
/// without a name of its own is named after the field ("lab_" and the field's name without its
/// prefix).
DecimalSpinBox* field(QGridLayout* n_Grid, int n_Row, const char* n_Name, const QString& n_Label,
                      double n_Min, double n_Max, double n_Step, int n_Decimals, const QString& n_Tip,
                      QLabel** n_LabelOut = nullptr, const char* n_LabelName = nullptr);

Tools::Color colorOf(const QColorDialog* n_Dialog);
void showSwatch(QLabel* n_Swatch, const Tools::Color& n_Color);
/// The text colour of a tool bar's "|||" label.
void showTextColor(QLabel* n_Label, const Tools::Color& n_Color);

/// The user's decimal separator, and a number written with it.
std::string decimalSeparator();
QString decimalText(float n_Value);

/// The user's scrolling of a track bar, with the value it scrolled to; values the program sets
/// trigger nothing.
template <class F>
void onUserScroll(QSlider* n_Track, QObject* n_Context, F n_Action) {
  QObject::connect(n_Track, &QAbstractSlider::actionTriggered, n_Context,
                   [n_Track, n_Action](int) { n_Action(n_Track->sliderPosition()); });
}

}  // namespace PanelWidgets
}  // namespace Pramo
