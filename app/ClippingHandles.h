#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "engine/ImagePlane.h"
#include "math/Vector3.h"
#include "volume/VoxelData.h"
#include "volume/VoxelSpacing.h"

namespace Pramo {

class ClippingPanel;

/// The clipping's handles on the render canvas: the crop box's edges with a square on each face
/// and each switched-on plane's square with one at its centre, drawn over the picture where the
/// camera that made it sees them. Shift + left drag on a handle moves that face or plane along
/// its normal (the panel's controls follow, with a live preview); every other drag reaches the
/// canvas as before.
class ClippingHandles : public QObject {
  Q_OBJECT

 public:
  using ImagePlane = VolumeRenderer::RenderPrimitives::ImagePlane;

  /// Draws over and listens on n_Panel (the canvas's OpenGL panel); n_Camera gives the camera of
  /// the picture shown.
  ClippingHandles(QWidget* n_Panel, ClippingPanel* n_Clipping,
                  std::function<std::shared_ptr<ImagePlane>()> n_Camera);

  /// n_RenderScale: render units per voxel (the data set's renderSpacing()), by which the camera's
  /// space is scaled against the voxel positions the handles stand at.
  void showVolume(const Volume::DataStructures::Dimensions& n_Dimensions,
                  const Volume::Spacing& n_RenderScale = Volume::UNITSPACING);
  /// What a handle is: a face of the box (0 … 5: x0, x1, y0, y1, z0, z1) or a plane (6 + number).
  struct Handle {
    int id = -1;
    Tools::Vector3 position;   // voxel units
    Tools::Vector3 direction;  // the way its value grows
  };
  std::vector<Handle> handles() const;
  /// Where a voxel position shows on the panel, in its pixels.
  QPointF project(const Tools::Vector3& n_Position) const;
  /// The panel widget the handles are drawn on (for tests).
  QWidget* overlay() const { return m_Overlay; }

 protected:
  bool eventFilter(QObject* n_Watched, QEvent* n_Event) override;

 private:
  friend class ClippingOverlay;
  void paint(QWidget& n_Widget) const;

  QPointer<QWidget> m_Panel;
  /// The watched panel, only ever compared: the filter also sees the events of a panel being destroyed.
  const QObject* m_PanelObject = nullptr;
  QWidget* m_Overlay;
  ClippingPanel* m_Clipping;
  std::function<std::shared_ptr<ImagePlane>()> m_Camera;
  Volume::DataStructures::Dimensions m_Dimensions{0, 0, 0};
  Volume::Spacing m_RenderScale = Volume::UNITSPACING;
  int m_Dragged = -1;
  QPointF m_Last;
  double m_Carried = 0.0;
};

}  // namespace Pramo
