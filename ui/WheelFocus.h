#pragma once

class QWidget;

namespace Pramo {

/// Sliders, spin boxes and lists under n_Root take the mouse wheel only while they have the
/// focus; otherwise the wheel goes on to what they lie in (a panel scrolls), and a wheel turn
/// does not give them the focus either. For the controls n_Root holds when it is called.
void wheelOnlyWithFocus(QWidget* n_Root);

}  // namespace Pramo
