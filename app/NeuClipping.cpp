// The main window's clipping: the "Clipping" dock, the handles on the render canvas, and what
// they are shown when a volume or objects come and go.
#include "app/ClippingHandles.h"
#include "app/ClippingPanel.h"
#include "app/Neu.h"
#include "app/RenderControlsDock.h"
#include "display/OpenGLCanvas.h"

namespace Pramo {

void Neu::buildClipping() {
  m_Clipping = new ClippingPanel(this);
  // A tab beside the render controls, so that the canvas keeps its room.
  addDockWidget(Qt::LeftDockWidgetArea, m_Clipping);
  tabifyDockWidget(m_Dock, m_Clipping);
  m_Dock->raise();
  addAction(m_Clipping->resetAction());
  m_Clipping->setViewDirection([this] {
    if (!m_ImagePlane || !m_ImagePlane->hasGeometry()) return Tools::Vector3(0.0, 0.0, 1.0);
    // A plane of voxel positions that faces the view in the picture: d · (s ⊙ p) = (d ⊙ s) · p.
    const Tools::Vector3& d = *m_ImagePlane->ViewDirection();
    const auto& data = m_VolumeData->getDataset();
    const Volume::Spacing s = data ? data->renderSpacing() : Volume::UNITSPACING;
    return Tools::Vector3(d.X() * s[0], d.Y() * s[1], d.Z() * s[2]);
  });
  m_ClipHandles = new ClippingHandles(m_Canvas->getCanvas(), m_Clipping, [this] { return m_ImagePlane; });
  // A handle that moves shows low-resolution frames of the camera as it is; letting go renders.
  connect(m_Clipping, &ClippingPanel::handleMoved, this, [this] { liveDragStep(m_ImagePlane->RotMatrix()); });
  connect(m_Clipping, &ClippingPanel::dragFinished, this, [this] { liveCommit(); });
}

void Neu::showClipping(bool n_NewVolume) {
  if (!m_Clipping) return;  // not built yet
  const auto& data = m_VolumeData->getDataset();
  if (n_NewVolume) {
    const Volume::DataStructures::Dimensions none{0, 0, 0};
    m_Clipping->showVolume(data ? data->VolumeDimension() : none);
    m_ClipHandles->showVolume(data ? data->VolumeDimension() : none,
                              data ? data->renderSpacing() : Volume::UNITSPACING);
  }
  QStringList names;
  if (data)
    for (const uint16_t id : data->getObjectIDs())
      names << QString::fromStdString(data->getObjectMember(id)->ObjectDescription());
  m_Clipping->showObjects(names);
}

VolumeRenderer::SWVolumeRenderer::ClipRegion Neu::clippingRegion() const { return m_Clipping->region(); }

}  // namespace Pramo
