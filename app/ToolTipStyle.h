#pragma once

#include <QProxyStyle>

namespace Pramo {

/// The window's tool-tip timing: a tip shows after 1000 ms and shows again after 500 ms when the
/// mouse moves on to the next control (each control keeps its tip up for 5000 ms).
class ToolTipStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  static constexpr int WAKEUPDELAY = 1000;
  static constexpr int REAPPEARDELAY = 500;
  static constexpr int SHOWDURATION = 5000;
  int styleHint(StyleHint n_Hint, const QStyleOption* n_Option = nullptr, const QWidget* n_Widget = nullptr,
                QStyleHintReturn* n_Return = nullptr) const override {
    if (n_Hint == SH_ToolTip_WakeUpDelay) return WAKEUPDELAY;
    if (n_Hint == SH_ToolTip_FallAsleepDelay) return REAPPEARDELAY;
    return QProxyStyle::styleHint(n_Hint, n_Option, n_Widget, n_Return);
  }
};

}  // namespace Pramo
