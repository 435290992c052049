/*
 * Flows items into rows, with one routine, doLayout(), that both measures and places.
 * heightForWidth() runs it without moving anything and setGeometry() runs it for real, so the
 * height promised for a width matches the rows laid out. The layout owns its items, and empty
 * ones, such as hidden widgets, take no room.
 */
#include "app/FlowLayout.h"

#include <QWidget>
#include <algorithm>

namespace Pramo {

FlowLayout::FlowLayout(QWidget* n_Parent, int n_Spacing) : QLayout(n_Parent), m_Spacing(n_Spacing) {}

// Deletes the layout items, not the widgets they stand for; takeAt() ends the loop by returning
// null once the list is empty.
FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* n_Item) { m_Items.append(n_Item); }

QLayoutItem* FlowLayout::takeAt(int n_Index) {
  if (n_Index < 0 || n_Index >= m_Items.size()) return nullptr;
  return m_Items.takeAt(n_Index);
}

int FlowLayout::heightForWidth(int n_Width) const { return doLayout(QRect(0, 0, n_Width, 0), true); }

QSize FlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : m_Items)
    if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
  int width = 0;
  int height = 0;
  for (const QLayoutItem* item : m_Items) {
    if (item->isEmpty()) continue;
    // Spacing goes between items only: widths 50 and 30 with spacing 4 give 84.
    width += (width > 0 ? m_Spacing : 0) + item->sizeHint().width();
    height = std::max(height, item->sizeHint().height());
  }
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& n_Rect) {
  QLayout::setGeometry(n_Rect);
  doLayout(n_Rect, false);
}

int FlowLayout::doLayout(const QRect& n_Rect, bool n_Measure) const {
  const QRect area = n_Rect.marginsRemoved(contentsMargins());
  int x = area.x();
  int y = area.y();
  int rowHeight = 0;
  for (QLayoutItem* item : m_Items) {
    if (item->isEmpty()) continue;
    const QSize size = item->sizeHint().expandedTo(item->minimumSize());
    // QRect::right() is the last column inside, hence the + 1. In a row 100 wide with spacing 4,
    // widths 60 and 30 end at 94, and a third of 20 would end at 118 and wraps. The first item of
    // a row never wraps, which would leave an empty row.
    if (x > area.x() && x + size.width() > area.right() + 1) {
      x = area.x();
      y += rowHeight + m_Spacing;
      rowHeight = 0;
    }
    // An item wider than the whole row gets the row.
    const int width = std::min(size.width(), std::max(area.width(), item->minimumSize().width()));
    if (!n_Measure) item->setGeometry(QRect(QPoint(x, y), QSize(width, size.height())));
    x += width + m_Spacing;
    rowHeight = std::max(rowHeight, size.height());
  }
  const QMargins m = contentsMargins();
  return y + rowHeight - n_Rect.y() + m.bottom();
}

}  // namespace Pramo
