// The render set-up wired to the controls: Assign and Reset per tab, the read-back, importance,
// the standard views and the render start on the worker.
#include <QAction>
#include <QApplication>
#include <QColorDialog>

#include "app/ImportanceGroup.h"
#include "app/Neu.h"
#include "app/PanelWidgets.h"
#include "app/RenderControlsDock.h"
#include "app/RendererTabs.h"
#include "app/StatusPanel.h"
#include "display/OpenGLCanvas.h"
#include "display/OpenGLPreviewCanvas.h"
#include "scene/MachineFactory.h"
#include "ui/ProgressWin.h"
#include "ui/TransferFuncWin.h"

namespace Pramo {

using PanelWidgets::colorOf;

using ControlValues = VolumeRenderer::SWVolumeRenderer::ControlValues;

namespace {

/// The render canvas as a render worker sees it: the image goes to the window's thread, tagged
/// with its rendering, and is dropped there when the window or the rendering is gone.
class CanvasHandOver final : public Interfaces::IOpenGLCanvas {
 public:
  using Deliver = std::function<void(std::shared_ptr<Interfaces::FrameBuffer>)>;
  /// Set on the render worker before the casting starts.
  void deliverTo(Deliver n_Deliver) { m_Deliver = std::move(n_Deliver); }
  void drawImage(std::shared_ptr<Interfaces::FrameBuffer> n_FrameBuffer) override {
    if (m_Deliver) m_Deliver(std::move(n_FrameBuffer));
  }

 private:
  Deliver m_Deliver;
};

}  // namespace

int Neu::selectedObject() const {
  const auto& data = m_VolumeData->getDataset();
  const int i = m_Dock->selectedObject();
  if (!data || i < 0 || i >= data->ObjectCount()) return -1;
  return i;
}

// Null if nothing is selected, since pipelineOf refuses -1.
const Interfaces::IRenderer* Neu::selectedPipeline() const { return pipelineOf(selectedObject()); }

// ---------------------------------------------------------------------------------------------
// Assign, Reset, read-back

namespace {
const QString& settingCaption(int n_Tab) {
  // The order has to match the tab numbers: 0 DVR, 1 MIP, 2 Tone, 3 Contour.
  static const QString captions[4] = {
      QStringLiteral("DVR setting error"), QStringLiteral("MIP setting error"),
      QStringLiteral("Tone setting error"), QStringLiteral("Contour setting error")};
  // The clamp keeps an odd number inside the array: -1 gives the DVR caption, 7 the contour one.
  return captions[std::clamp(n_Tab, 0, 3)];
}
}  // namespace

void Neu::perform_ActionAssign(int n_Tab) {
  if (refuseWhileBusy(settingCaption(n_Tab))) return;
  const int i = selectedObject();
  if (i < 0) return;
  const ControlValues v = controlValues();
  auto pipeline = RenderSetup::assignPipeline(
      v.assignCode(n_Tab), v.pipelineParameters(m_Light->OffsetLightDirection()), m_TransFuncInput);
  m_VolumeData->getDataset()->getObjectMember(static_cast<uint16_t>(i))->RenderModel(pipeline);
  if (n_Tab == ControlValues::DVRTAB) m_Tabs->repaintPreview();
}

void Neu::perform_ActionReset(int n_Tab) {
  if (refuseWhileBusy(settingCaption(n_Tab))) return;
  const int i = selectedObject();
  const Interfaces::IRenderer* pipeline = selectedPipeline();
  if (i < 0 || !pipeline) return;
  const int8_t code = pipeline->getRenderMode();
  if (ControlValues::tabOfCode(code) != n_Tab) return;
  auto* object = m_VolumeData->getDataset()->getObjectMember(static_cast<uint16_t>(i));
  const ControlValues defaults = ControlValues::fromDefaults();
  ControlValues v = controlValues();
  switch (n_Tab) {
    case ControlValues::DVRTAB: {
      const auto fields = ControlValues::resetDvr(pipeline);
      if (!fields) return;
      // This Reset gives the window a new input function.
      if (editorWouldLoseItsFunction(nullptr)) {
        warnEditorOpen(settingCaption(n_Tab));
        return;
      }
      m_Tabs->setDvrFields(*fields);
      v.Dvr = *fields;
      // The Phong values stay; only the transfer function becomes the general one again.
      object->RenderModel(
          RenderSetup::createDefaultPipeline(v.pipelineParameters(m_Light->OffsetLightDirection())));
      m_TransFuncInput = std::make_shared<Transferfunction>();
      m_Tabs->repaintPreview();
      return;
    }
    case ControlValues::MIPTAB:
      v.Mip = defaults.Mip;
      m_Tabs->setMipFields(v.Mip);
      break;
    case ControlValues::TONETAB:
      v.Tone = defaults.Tone;
      m_Tabs->setToneFields(v.Tone);
      break;
    case ControlValues::CONTOURTAB:
      v.Contour = defaults.Contour;
      m_Tabs->setContourFields(v.Contour);
      break;
    default:
      return;
  }
  object->RenderModel(RenderSetup::assignPipeline(
      v.assignCode(n_Tab), v.pipelineParameters(m_Light->OffsetLightDirection()), nullptr));
}

// Hands out a pointer without ownership. It stays valid only while the object keeps this pipeline,
// so fetch it again after an Assign or Reset. Null covers no dataset, an ID out of range, and an
// object without a pipeline.
const Interfaces::IRenderer* Neu::pipelineOf(int n_Object) const {
  const auto& data = m_VolumeData->getDataset();
  if (!data || n_Object < 0 || n_Object >= data->ObjectCount()) return nullptr;
  const auto* object = data->getObjectMember(static_cast<uint16_t>(n_Object));
  return object ? object->RenderModel().get() : nullptr;
}

// Tells which function the window would hold after readBackTab, without changing anything, so a
// switch can be refused in time. The cases must choose the same read-back calls as readBackTab, or
// the editor check would test the wrong function.
std::shared_ptr<Neu::Transferfunction> Neu::readBackInput(int n_Object, int n_Tab) const {
  const Interfaces::IRenderer* p = pipelineOf(n_Object);
  const ControlValues defaults = ControlValues::fromDefaults();
  switch (n_Tab) {
    case ControlValues::MIPTAB:
      return ControlValues::readBackMip(p, defaults.Mip).Input;
    case ControlValues::TONETAB:
      return ControlValues::readBackTone(p, defaults.Tone).Input;
    case ControlValues::CONTOURTAB:
      return ControlValues::readBackContour(p, defaults.Contour).Input;
    default:
      return ControlValues::readBackDvr(p, defaults.Dvr).Input;
  }
}

const TransferFuncWin* Neu::openEditor() const {
  return m_TransferFuncWin.open() ? qobject_cast<const TransferFuncWin*>(m_TransferFuncWin.window.data())
                                  : nullptr;
}

bool Neu::editorWouldLoseItsFunction(const std::shared_ptr<Transferfunction>& n_Replacement) const {
  const auto* editor = openEditor();
  // The editor's OK writes into the function it was opened with; once the window holds another,
  // the edits would go nowhere.
  return editor && !(n_Replacement && n_Replacement == editor->TransFuncInput());
}

void Neu::warnEditorOpen(const QString& n_Caption) {
  showWarning(n_Caption,
              QStringLiteral("The Transferfunction Editor is editing the current transfer function, "
                             "which this would replace. Please close the editor with OK or Cancel "
                             "first."));
}

void Neu::readBackTab(int n_Tab) {
  if (selectedObject() < 0) return;
  const Interfaces::IRenderer* p = selectedPipeline();
  const ControlValues defaults = ControlValues::fromDefaults();
  switch (n_Tab) {
    case ControlValues::DVRTAB: {
      auto back = ControlValues::readBackDvr(p, defaults.Dvr);
      m_TransFuncInput = back.Input;
      m_Tabs->setDvrFields(back.Values);
      m_Tabs->repaintPreview();
      break;
    }
    case ControlValues::MIPTAB: {
      auto back = ControlValues::readBackMip(p, defaults.Mip);
      m_TransFuncInput = back.Input;
      m_Tabs->setMipFields(back.Values);
      break;
    }
    case ControlValues::TONETAB: {
      auto back = ControlValues::readBackTone(p, defaults.Tone);
      m_TransFuncInput = back.Input;
      m_Tabs->setToneFields(back.Values);
      break;
    }
    case ControlValues::CONTOURTAB: {
      auto back = ControlValues::readBackContour(p, defaults.Contour);
      m_TransFuncInput = back.Input;
      m_Tabs->setContourFields(back.Values);
      break;
    }
  }
  m_Tabs->enableChosenControls();
}

void Neu::perform_ActionRenderControlTabChanged(int n_Tab) {
  if (m_Filling) {
    m_ShownTab = n_Tab;
    return;
  }
  const int object = selectedObject();
  if (object >= 0 && m_TransferFuncWin.open() && editorWouldLoseItsFunction(readBackInput(object, n_Tab))) {
    // The tab and its controls stay as they were.
    m_Tabs->showTab(m_ShownTab);
    warnEditorOpen(QStringLiteral("Renderer Tab Change"));
    return;
  }
  m_ShownTab = n_Tab;
  readBackTab(n_Tab);
}

void Neu::perform_ActionTransObjSelected(int n_Index) {
  if (m_Filling) {
    m_ShownObject = n_Index;
    return;
  }
  const auto& data = m_VolumeData->getDataset();
  if (!data || n_Index < 0 || n_Index >= data->ObjectCount()) return;
  const Interfaces::IRenderer* p = pipelineOf(n_Index);
  const int tab = p ? ControlValues::tabOfCode(p->getRenderMode()) : ControlValues::DVRTAB;
  if (m_TransferFuncWin.open() && editorWouldLoseItsFunction(readBackInput(n_Index, tab))) {
    m_Dock->showObject(m_ShownObject);
    warnEditorOpen(QStringLiteral("Object Selection"));
    return;
  }
  m_ShownObject = n_Index;
  m_Tabs->showTab(tab);
  m_ShownTab = tab;
  readBackTab(tab);
}

void Neu::readBackRefilledObjects() {
  if (const auto* editor = openEditor()) {
    // The list shows the object being edited; the input stays the function the editor writes
    // into.
    m_ShownObject = editor->get_selectedObjectID();
    m_Dock->showObject(m_ShownObject);
    return;
  }
  // The general object, selected as by the user: its pipeline's function becomes the input, so
  // that the editor's OK reaches the next rendering.
  m_ShownObject = 0;
  if (!m_Filling) perform_ActionTransObjSelected(0);
}

// ---------------------------------------------------------------------------------------------
// Importance

void Neu::perform_ActionPramoAssign() {
  const auto& data = m_VolumeData->getDataset();
  if (!data || refuseWhileBusy(QStringLiteral("Importance setting error"))) return;
  RenderSetup::assignImportanceModel(*data, m_Importance->compositing().toStdString(),
                                     m_Importance->modulation().toStdString(),
                                     m_Importance->countersinkSlope(), m_Importance->gScale());
}

void Neu::perform_ActionPramoReset() {
  const auto& data = m_VolumeData->getDataset();
  if (!data || refuseWhileBusy(QStringLiteral("Importance setting error"))) return;
  RenderSetup::resetImportance(*data);
  m_Importance->selectObject(0);
  perform_ActionPramoObjectSelected(0);
  m_Importance->selectFirstModels();
  // G_Scale keeps its value.
  m_Importance->setCountersinkSlope(1.0);
  showImportanceHint();
}

// ---------------------------------------------------------------------------------------------
// Standard views

void Neu::placeStandardView(RenderSetup::StandardView n_View) {
  const auto& data = m_VolumeData->getDataset();
  if (!data) return;
  m_ImagePlane =
      RenderSetup::createStandardView(n_View, data->renderDimensions(),
                                      static_cast<int16_t>(ControlValues::sideOfTrack(m_Dock->imageTrack())));
  m_Canvas->ImagePlaneModel(m_ImagePlane);
  // The canvas's rotations belonged to the replaced camera.
  m_Canvas->resetTransformations();
  if (m_PreviewCanvas) m_PreviewCanvas->OriginalImagePlane(m_ImagePlane);
  setLightDirectionDisplay();
}

// ---------------------------------------------------------------------------------------------
// Rendering

void Neu::perform_ActionRender() {
  if (isBusy()) {
    showWarning(
        QStringLiteral("Start rendering"),
        QStringLiteral("Please wait until the rendering process has finished to avoid rendering failure!"));
    return;
  }
  if (m_SystemStatus != READY) return;
  m_Status->showStatus(QStringLiteral("Rendering data"));
  startRenderingProcess();
}

void Neu::startRenderingProcess(std::optional<Scenes::Scene::Machine> n_Machine) {
  const auto& data = m_VolumeData->getDataset();
  if (!data) return;
  m_SystemStatus = RENDERING;
  m_Canvas->SystemStatus(OpenGLCanvas::RENDERING);
  m_ToolBars->setStopEnabled(true);
  m_ImagePlane->Resolution(ControlValues::sideOfTrack(m_Dock->imageTrack()));
  noteRenderStart();

  auto canvas = std::make_shared<CanvasHandOver>();
  const auto settings = machineSettings(m_Dock->twoLevel(), m_Importance->isActive());
  std::shared_ptr<Interfaces::IRenderMachine> machine;
  try {
    machine = Scenes::MachineFactory::create(n_Machine.value_or(machineKind()), data, m_ImagePlane,
                                             colorOf(colDia_BackColor), canvas, settings);
  } catch (const std::exception& e) {
    // A machine that cannot render here: the window returns to READY with the reason.
    renderFinished(QString::fromStdString(e.what()));
    return;
  }
  RenderSetup::refreshViewDependent(*data, *m_ImagePlane, *m_Light);
  setCursor(Qt::WaitCursor);
  m_RenderClock.start();
  auto progress = createProgressWin("Rendering Process Control", m_Importance->isActive()
                                                                     ? "The footprint is being generated now"
                                                                     : "The data is being rendered now");
  progress->Show();
  machine->setProgressWin(progress);
  m_Jobs.start(
      JobTracker::Kind::Render, progress, [this, machine, canvas](const JobTracker::HandBack& n_Back) {
        // The image and the end go to the window's thread, tagged with this rendering.
        canvas->deliverTo([this, n_Back](std::shared_ptr<Interfaces::FrameBuffer> n_Buffer) {
          n_Back.post([this, n_Buffer] { imageHandedOver(n_Buffer); });
        });
        machine->setGUIHandler([this, n_Back] { n_Back.finish([this] { renderFinished(QString()); }); });
        try {
          machine->render();
        } catch (const std::exception& e) {
          n_Back.finish([this, message = QString::fromStdString(e.what())] { renderFinished(message); });
        }
      });
}

void Neu::imageHandedOver(std::shared_ptr<Interfaces::FrameBuffer> n_Buffer) {
  m_Canvas->drawImage(std::move(n_Buffer));
  m_ImageDrawn = m_Canvas->IsResultDrawn();
  // A whole frame of the current size: how long it took decides the live-rendering default.
  if (m_RenderClock.isValid()) applyLiveRenderingDefault(static_cast<double>(m_RenderClock.elapsed()));
}

void Neu::applyLiveRenderingDefault(double n_Milliseconds) {
  if (m_LiveRenderingChosen) return;
  menu(MenuItem::LiveRendering)->setChecked(ControlValues::liveRenderingByDefault(n_Milliseconds));
}

void Neu::renderFinished(const QString& n_Error) {
  noteRenderEnd();
  setGUIElementsToRenderedStatus();
  if (!n_Error.isEmpty()) showError(QStringLiteral("Rendering error"), n_Error);
}

void Neu::perform_ActionStopRendering() {
  if (!m_Jobs.running(JobTracker::Kind::Render)) return;
  // The worker stops at its next progress check; until its own hand-over the window stays busy.
  m_Jobs.cancel(JobTracker::Kind::Render);
  m_Status->showStatus(QStringLiteral("Stopping rendering"));
  m_ToolBars->setStopEnabled(false);
}

// ---------------------------------------------------------------------------------------------
// Live rendering while dragging

void Neu::liveDragStep(const Tools::Matrix4& n_Rotation) {
  m_LiveRotation = n_Rotation;
  if (m_Jobs.running(JobTracker::Kind::Live)) {
    m_LivePending = true;
    return;
  }
  if (isBusy()) return;
  startLiveFrame();
}

void Neu::startLiveFrame() {
  const auto& data = m_VolumeData->getDataset();
  if (!data || !m_ImagePlane->hasGeometry()) return;
  m_LivePending = false;
  // The camera turned as far as the drag has come, at a quarter of the resolution (the hardware
  // renderer's at the whole), and the light.
  const auto kind = machineKind();
  const bool hardware = kind == Scenes::Scene::Machine::Hardware;
  const int track = ControlValues::sideOfTrack(m_Dock->imageTrack());
  const int side = hardware ? track : std::max(32, track / 4);
  const auto settings = machineSettings(m_Dock->twoLevel(), m_Importance->isActive());
  const Color background = colorOf(colDia_BackColor);
  // The software machine keeps its structures from frame to frame; the hardware renderer keeps its
  // own on its casting thread and is made anew.
  if (hardware || !m_Live.machine || m_Live.kind != kind || m_Live.data != data || m_Live.side != side ||
      !(m_Live.settings == settings) || !(m_Live.background == background)) {
    m_Live.plane = std::make_shared<ImagePlane>(*m_ImagePlane);
    m_Live.plane->Resolution(side);
    m_Live.machine = Scenes::MachineFactory::create(kind, data, m_Live.plane, background, nullptr, settings);
    m_Live.kind = kind;
    m_Live.data = data;
    m_Live.side = side;
    m_Live.settings = settings;
    m_Live.background = background;
  }
  // No frame is being cast: the machine's camera can change.
  ImagePlane& plane = *m_Live.plane;
  plane = *m_ImagePlane;
  plane.RotMatrix(m_LiveRotation);
  plane.Resolution(side);
  plane.transformImagePlane();
  Light light(*m_Light);
  light.BaseRotation(m_LiveRotation);
  light.calculateLightDirection();
  RenderSetup::refreshViewDependent(*data, plane, light);
  m_Jobs.start(JobTracker::Kind::Live, nullptr,
               [this, machine = m_Live.machine](const JobTracker::HandBack& n_Back) {
                 std::shared_ptr<Interfaces::FrameBuffer> frame;
                 try {
                   machine->render();
                   // The canvas keeps a copy: the machine casts its next frame into its own buffer.
                   if (const auto& cast = machine->getFrameBuffer())
                     frame = std::make_shared<Interfaces::FrameBuffer>(*cast);
                 } catch (...) {
                   // No frame; the next step or the full rendering at mouse-up shows the view.
                 }
                 n_Back.finish([this, frame] { liveFinished(frame); });
               });
}

void Neu::liveFinished(std::shared_ptr<Interfaces::FrameBuffer> n_Buffer) {
  if (m_LiveCommitPending) {
    liveCommit();
    return;
  }
  // The next frame casts while this one is drawn.
  if (m_LivePending) startLiveFrame();
  if (n_Buffer) m_Canvas->drawImage(n_Buffer);
}

void Neu::liveCommit() {
  setViewDirectionDisplay();
  if (m_Jobs.running(JobTracker::Kind::Live)) {
    // The full frame follows once the low-resolution one has ended.
    m_LiveCommitPending = true;
    return;
  }
  m_LiveCommitPending = false;
  m_LivePending = false;
  // The drag has ended: its machine holds the data set no longer.
  m_Live = LiveFrames();
  if (!isBusy() && m_SystemStatus == READY) {
    m_Status->showStatus(QStringLiteral("Rendering data"));
    startRenderingProcess(machineAfterInteraction());
  }
}

}  // namespace Pramo
