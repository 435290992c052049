#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "volume/Transferfunction.h"

namespace Pramo {

/// One of the two preview panels of the DVR tab: the opacity curve with the colour samples on it
/// (over a beige background), or the colour band. The function it shows comes from the window
/// each time it paints; nothing is drawn while the window gives none.
class TFPreviewPanel : public QWidget {
  Q_OBJECT

 public:
  enum class Kind { OpacityCurve, ColorBand };
  using Function = std::shared_ptr<Volume::DataStructures::Transferfunction>;

  TFPreviewPanel(Kind n_Kind, QWidget* n_Parent = nullptr);
  void setFunctionSource(std::function<Function()> n_Source) { m_Source = std::move(n_Source); }
  /// The colour band that an opacity curve repaints whenever it paints itself (whoever asked for
  /// the curve's repaint, the editor's OK among them).
  void setColorBand(TFPreviewPanel* n_Band) { m_Band = n_Band; }

  /// The colour of every pixel column of a band n_Width wide, as the editor's colour bar
  /// interpolates the function's colour samples (the back colour where it has none).
  static std::vector<QColor> bandColors(const Volume::DataStructures::Transferfunction& n_Function,
                                        int n_Width);

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* n_Event) override;
  void mousePressEvent(QMouseEvent* n_Event) override;

 private:
  void paintCurve(QPainter& n_Painter, const Volume::DataStructures::Transferfunction& n_Function);
  void paintBand(QPainter& n_Painter, const Volume::DataStructures::Transferfunction& n_Function);

  Kind m_Kind;
  std::function<Function()> m_Source;
  QPointer<TFPreviewPanel> m_Band;
};

}  // namespace Pramo
