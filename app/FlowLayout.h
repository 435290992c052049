#pragma once

#include <QLayout>
#include <QList>

namespace Pramo {

/// Lays its widgets out in rows, left to right, and starts a new row where the next one would not
/// fit: as high as its width needs (a status bar with panels too wide for one row).
class FlowLayout final : public QLayout {
 public:
  explicit FlowLayout(QWidget* n_Parent = nullptr, int n_Spacing = 4);
  ~FlowLayout() override;

  void addItem(QLayoutItem* n_Item) override;
  int count() const override { return static_cast<int>(m_Items.size()); }
  QLayoutItem* itemAt(int n_Index) const override { return m_Items.value(n_Index); }
  QLayoutItem* takeAt(int n_Index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int n_Width) const override;
  /// The widest item: the layout may be as narrow as that.
  QSize minimumSize() const override;
  /// All items in one row.
  QSize sizeHint() const override;
  void setGeometry(const QRect& n_Rect) override;

 private:
  /// Places the items in n_Rect (or only measures); the height used.
  int doLayout(const QRect& n_Rect, bool n_Measure) const;

  QList<QLayoutItem*> m_Items;
  int m_Spacing;
};

}  // namespace Pramo
