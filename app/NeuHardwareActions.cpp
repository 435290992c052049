// The main window's renderer type: the hardware renderer where the graphics card can render it,
// its live frames of a zoom, and the frame after an interaction.
#include <QAction>
#include <QTimer>

#include "app/Neu.h"
#include "app/RenderControlsDock.h"
#include "app/StatusPanel.h"
#include "display/OpenGLCanvas.h"
#include "display/OpenGLPreviewCanvas.h"
#include "scene/MachineFactory.h"

namespace Pramo {

using Scenes::MachineFactory;
using Scenes::Scene;

namespace {
// How long the wheel rests before a zoom counts as ended.
constexpr int ZOOMREST_MS = 300;
}  // namespace

void Neu::setUpRendererType() {
  const auto hardware = MachineFactory::availability(Scene::Machine::Hardware);
  m_HardwareAvailable = hardware.Available;
  m_Dock->showHardwareAvailable(
      hardware.Available,
      QString::fromStdString(hardware.Available ? "Render on the graphics card: " + hardware.Description
                                                : hardware.Reason));
  m_ZoomRest = new QTimer(this);
  m_ZoomRest->setSingleShot(true);
  m_ZoomRest->setInterval(ZOOMREST_MS);
  connect(m_ZoomRest, &QTimer::timeout, this, [this] { liveCommit(); });
}

Scene::Machine Neu::machineKind() const {
  return m_RenderType == HARDWARE ? Scene::Machine::Hardware : Scene::Machine::Software;
}

Scene::Machine Neu::machineAfterInteraction() const {
  if (m_RenderType == HARDWARE && menu(MenuItem::ExactFrameAfterInteraction)->isChecked())
    return Scene::Machine::Software;
  return machineKind();
}

void Neu::perform_ActionRenderType(uint8_t n_Type) {
  // Only the type changes: a running rendering keeps its machine, the next one takes the new.
  if (n_Type == HARDWARE && !m_HardwareAvailable) n_Type = m_RenderType;
  m_RenderType = n_Type;
  m_Dock->showRenderType(n_Type);
  m_Status->showRenderType(n_Type);
  if (m_PreviewCanvas) m_PreviewCanvas->MachineKind(machineKind());
}

void Neu::liveZoomStep() {
  if (m_RenderType != HARDWARE || !m_Canvas->isLiveRendering()) {
    m_Canvas->drawProxy();
    return;
  }
  // The camera has taken the zoom; a live frame shows it as it is.
  liveDragStep(m_ImagePlane->RotMatrix());
  m_ZoomRest->start();
}

}  // namespace Pramo
