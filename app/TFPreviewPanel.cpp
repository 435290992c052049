/*
 * Paints a transfer function either as a curve with its colour samples or as a band of coloured
 * columns. No function or converted table is kept: each paint asks the source callback for the
 * current function and converts its samples to the widget's present size. A curve panel also
 * schedules its linked band, so asking the curve to repaint is enough for both.
 */
#include "app/TFPreviewPanel.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "volume/TransferFuncDrawing.h"

namespace Pramo {

using Volume::DataStructures::Transferfunction;

namespace {

// Takes red, green and blue from the low three bytes and drops the top one, so the colour is
// opaque: 0x80FF4000 gives (255, 64, 0).
QColor colorOfArgb(int32_t n_Argb) {
  const auto u = static_cast<uint32_t>(n_Argb);
  return QColor(static_cast<int>((u >> 16) & 0xFF), static_cast<int>((u >> 8) & 0xFF),
                static_cast<int>(u & 0xFF));
}

}  // namespace

TFPreviewPanel::TFPreviewPanel(Kind n_Kind, QWidget* n_Parent) : QWidget(n_Parent), m_Kind(n_Kind) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TFPreviewPanel::mousePressEvent(QMouseEvent* n_Event) {
  if (n_Event->button() == Qt::LeftButton) emit clicked();
  QWidget::mousePressEvent(n_Event);
}

void TFPreviewPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (m_Kind == Kind::OpacityCurve) {
    painter.fillRect(rect(), QColor(245, 245, 220));
    // This comes before the function is fetched, so the band is refreshed also when there is
    // nothing to show any more.
    if (m_Band) m_Band->update();
  }
  const Function function = m_Source ? m_Source() : nullptr;
  if (!function) return;
  if (m_Kind == Kind::OpacityCurve) {
    paintCurve(painter, *function);
  } else {
    paintBand(painter, *function);
  }
}

void TFPreviewPanel::paintCurve(QPainter& n_Painter, const Transferfunction& n_Function) {
  const auto opacity = Transferfunction::convertOpacitySamplesToDrawMode(n_Function.OpacitySamples(),
                                                                         width() - 5, height() - 6);
  const auto colors = Transferfunction::convertColorSamplesToDrawMode(n_Function.ColorSamples(), width() - 5);
  n_Painter.setRenderHint(QPainter::Antialiasing, false);
  // Both tables are ordered by their column already.
  auto colorIt = colors.begin();
  for (auto it = opacity.begin(); it != opacity.end(); ++it) {
    const auto next = std::next(it);
    if (next == opacity.end()) break;
    const int x0 = it->first, y0 = it->second, x1 = next->first, y1 = next->second;
    n_Painter.setPen(QPen(Qt::gray, 2));
    n_Painter.drawLine(x0, y0, x1, y1);
    // A vertical segment gets slope 0 to avoid dividing by zero. From (10, 40) to (30, 20) the
    // slope is -1, so a colour sample at column 15 is drawn at y 35.
    const double m = x1 == x0 ? 0.0 : static_cast<double>(y1 - y0) / static_cast<double>(x1 - x0);
    // The iterator is shared by all segments and only moves forward, so a sample on a common end
    // point is drawn once. Samples left of the first opacity point are skipped, and those right of
    // the last are not reached.
    for (; colorIt != colors.end() && colorIt->first <= x1; ++colorIt) {
      if (colorIt->first < x0) continue;
      const double y = static_cast<double>(y0) + static_cast<double>(colorIt->first - x0) * m;
      n_Painter.setPen(Qt::NoPen);
      n_Painter.setBrush(colorOfArgb(colorIt->second));
      n_Painter.drawEllipse(QPointF(colorIt->first, std::nearbyint(y)), 3.0, 3.0);
    }
  }
  n_Painter.setPen(Qt::NoPen);
  n_Painter.setBrush(Qt::darkGray);
  for (const auto& [x, y] : opacity) n_Painter.drawRect(x - 2, y - 2, 4, 4);
}

std::vector<QColor> TFPreviewPanel::bandColors(const Transferfunction& n_Function, int n_Width) {
  std::vector<QColor> columns;
  if (n_Width <= 0) return columns;
  // The editor's colour bar: the back colour without samples, else its interpolation.
  const auto samples = Transferfunction::convertColorSamplesToDrawMode(n_Function.ColorSamples(), n_Width);
  if (samples.empty()) {
    const Tools::Color back = n_Function.BackColor();
    columns.assign(static_cast<size_t>(n_Width), QColor(back.R, back.G, back.B));
    return columns;
  }
  for (const Tools::Color& c :
       Volume::DataStructures::TransferFuncDrawing::DoInterpolation(n_Function, n_Width))
    columns.emplace_back(c.R, c.G, c.B);
  // Cuts the list or repeats its last colour to get exactly n_Width entries, because paintBand()
  // indexes it by column without a check.
  columns.resize(static_cast<size_t>(n_Width), columns.empty() ? QColor() : columns.back());
  return columns;
}

void TFPreviewPanel::paintBand(QPainter& n_Painter, const Transferfunction& n_Function) {
  const auto columns = bandColors(n_Function, width());
  for (int x = 0; x < width(); ++x) {
    n_Painter.setPen(columns[static_cast<size_t>(x)]);
    n_Painter.drawLine(x, 0, x, height() - 1);
  }
}

}  // namespace Pramo
