#pragma once

#include <QScrollArea>

namespace Pramo {

/// A side panel's scrolling area: at least as wide as its content needs, with room for the
/// vertical scroll bar, so that only the height scrolls and no text is cut sideways.
class PanelScrollArea final : public QScrollArea {
 public:
  explicit PanelScrollArea(QWidget* n_Parent = nullptr);
  /// The panel it scrolls; a panel that comes to need more room (a longer object name) widens it.
  void setPanel(QWidget* n_Panel);
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* n_Object, QEvent* n_Event) override;

 private:
  int neededWidth(int n_Content) const;
};

}  // namespace Pramo
