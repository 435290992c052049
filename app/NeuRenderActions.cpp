// The render set-up wired to the controls: Assign and Reset per tab, the read-back, importance,
// the standard views and the render start on the worker.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>

#include "app/DecimalSpinBox.h"
#include "app/EnterLineEdit.h"
#include "app/Neu.h"
#include "app/TFPreviewPanel.h"
#include "display/OpenGLCanvas.h"
#include "display/OpenGLPreviewCanvas.h"
#include "scene/MachineFactory.h"
#include "ui/ProgressWin.h"
#include "ui/TransferFuncWin.h"

namespace Pramo {

using ControlValues = VolumeRenderer::SWVolumeRenderer::ControlValues;

namespace {

/// The render canvas as a render worker sees it: the image goes to the window's thread, tagged
/// with its rendering, and is dropped there when the window or the rendering is gone.
class CanvasHandOver final : public Interfaces::IOpenGLCanvas {
 public:
  using Deliver = std::function<void(std::shared_ptr<Interfaces::FrameBuffer>)>;
  explicit CanvasHandOver(Deliver n_Deliver) : m_Deliver(std::move(n_Deliver)) {}
  void drawImage(std::shared_ptr<Interfaces::FrameBuffer> n_FrameBuffer) override {
    m_Deliver(std::move(n_FrameBuffer));
  }

 private:
  Deliver m_Deliver;
};

QString decimalText(float n_Value) {
  return QString::fromStdString(ControlValues::formatNumber(n_Value, QLocale().decimalPoint().toStdString()));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Control values in and out

Neu::ControlValues Neu::controlValues() const {
  ControlValues v;
  v.Optimation.SamplingTrack = trb_SamplingDist->value();
  v.Optimation.OpacityThreshold = nud_OpacityThreshold->value();
  v.Optimation.GradientThreshold = nud_GradientThreshold->value();
  v.Dvr.Ambient = nud_Ambient->value();
  v.Dvr.Diffuse = nud_Diffuse->value();
  v.Dvr.Specular = nud_Specular->value();
  v.Dvr.SpExponent = nud_SpExponent->value();
  v.Dvr.DepthK1 = nud_DepthK1->value();
  v.Dvr.DepthK2 = nud_DepthK2->value();
  v.Mip.TFClassification = rab_MipTFClassification->isChecked();
  v.Mip.ThresholdTrack = trb_MipThreshold->value();
  v.Mip.Col = colorOf(colDia_MipColor);
  v.Contour.DvrCompositing = rab_ContourDvr->isChecked();
  v.Contour.ThresholdTrack = trb_ContourThreshold->value();
  v.Contour.Gradient = nud_ContourGradient->value();
  v.Contour.Exponent = nud_ContourExponent->value();
  v.Contour.KTF = nud_ContourKTF->value();
  v.Contour.Col = colorOf(colDia_ContourColor);
  v.Tone.DvrCompositing = rab_ToneDvr->isChecked();
  v.Tone.ThresholdTrack = trb_ToneThreshold->value();
  v.Tone.Gradient = nud_ToneGradient->value();
  v.Tone.KW = nud_ToneKW->value();
  v.Tone.KC = nud_ToneKC->value();
  v.Tone.KTF = nud_ToneKTF->value();
  v.Tone.Warm = colorOf(colDia_ToneColorWarm);
  v.Tone.Cold = colorOf(colDia_ToneColorCold);
  return v;
}

void Neu::setOptimationFields(const ControlValues::OptimationFields& f) {
  trb_SamplingDist->setValue(f.SamplingTrack);
  tex_SamplingDist->setText(decimalText(ControlValues::samplingOfTrack(f.SamplingTrack)));
  nud_OpacityThreshold->setValue(f.OpacityThreshold);
  nud_GradientThreshold->setValue(f.GradientThreshold);
}

void Neu::setDvrFields(const ControlValues::DvrFields& f) {
  nud_Ambient->setValue(f.Ambient);
  nud_Diffuse->setValue(f.Diffuse);
  nud_Specular->setValue(f.Specular);
  nud_SpExponent->setValue(f.SpExponent);
  nud_DepthK1->setValue(f.DepthK1);
  nud_DepthK2->setValue(f.DepthK2);
}

void Neu::setMipFields(const ControlValues::MipFields& f) {
  (f.TFClassification ? rab_MipTFClassification : rab_MipLinClassification)->setChecked(true);
  trb_MipThreshold->setValue(f.ThresholdTrack);
  tex_MipThreshold->setText(QString::number(f.ThresholdTrack));
  colDia_MipColor->setCurrentColor(QColor(f.Col.R, f.Col.G, f.Col.B));
  showSwatch(lab_MipColor, f.Col);
}

void Neu::setContourFields(const ControlValues::ContourFields& f) {
  (f.DvrCompositing ? rab_ContourDvr : rab_ContourLMip)->setChecked(true);
  trb_ContourThreshold->setValue(f.ThresholdTrack);
  tex_ContourThreshold->setText(decimalText(ControlValues::lmipOfTrack(f.ThresholdTrack)));
  nud_ContourGradient->setValue(f.Gradient);
  nud_ContourExponent->setValue(f.Exponent);
  nud_ContourKTF->setValue(f.KTF);
  colDia_ContourColor->setCurrentColor(QColor(f.Col.R, f.Col.G, f.Col.B));
  showSwatch(lab_ContourColor, f.Col);
}

void Neu::setToneFields(const ControlValues::ToneFields& f) {
  (f.DvrCompositing ? rab_ToneDvr : rab_ToneLMip)->setChecked(true);
  trb_ToneThreshold->setValue(f.ThresholdTrack);
  tex_ToneThreshold->setText(decimalText(ControlValues::lmipOfTrack(f.ThresholdTrack)));
  nud_ToneGradient->setValue(f.Gradient);
  nud_ToneKW->setValue(f.KW);
  nud_ToneKC->setValue(f.KC);
  nud_ToneKTF->setValue(f.KTF);
  colDia_ToneColorWarm->setCurrentColor(QColor(f.Warm.R, f.Warm.G, f.Warm.B));
  colDia_ToneColorCold->setCurrentColor(QColor(f.Cold.R, f.Cold.G, f.Cold.B));
  showSwatch(lab_ToneColWarm, f.Warm);
  showSwatch(lab_ToneColCold, f.Cold);
}

int Neu::selectedObject() const {
  const auto& data = m_VolumeData->getDataset();
  const int i = cob_TransObj->currentIndex();
  if (!data || i < 0 || i >= data->ObjectCount()) return -1;
  return i;
}

const Interfaces::IRenderer* Neu::selectedPipeline() const { return pipelineOf(selectedObject()); }

// ---------------------------------------------------------------------------------------------
// Assign, Reset, read-back

namespace {
const QString& settingCaption(int n_Tab) {
  static const QString captions[4] = {
      QStringLiteral("DVR setting error"), QStringLiteral("MIP setting error"),
      QStringLiteral("Tone setting error"), QStringLiteral("Contour setting error")};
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
  if (n_Tab == ControlValues::DVRTAB) {
    pan_TFPreview->update();
    pan_TFPreviewColor->update();
  }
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
      setDvrFields(*fields);
      v.Dvr = *fields;
      // The Phong values stay; only the transfer function becomes the general one again.
      object->RenderModel(
          RenderSetup::createDefaultPipeline(v.pipelineParameters(m_Light->OffsetLightDirection())));
      m_TransFuncInput = std::make_shared<Transferfunction>();
      pan_TFPreview->update();
      pan_TFPreviewColor->update();
      return;
    }
    case ControlValues::MIPTAB:
      v.Mip = defaults.Mip;
      setMipFields(v.Mip);
      break;
    case ControlValues::TONETAB:
      v.Tone = defaults.Tone;
      setToneFields(v.Tone);
      break;
    case ControlValues::CONTOURTAB:
      v.Contour = defaults.Contour;
      setContourFields(v.Contour);
      break;
    default:
      return;
  }
  object->RenderModel(RenderSetup::assignPipeline(
      v.assignCode(n_Tab), v.pipelineParameters(m_Light->OffsetLightDirection()), nullptr));
}

const Interfaces::IRenderer* Neu::pipelineOf(int n_Object) const {
  const auto& data = m_VolumeData->getDataset();
  if (!data || n_Object < 0 || n_Object >= data->ObjectCount()) return nullptr;
  const auto* object = data->getObjectMember(static_cast<uint16_t>(n_Object));
  return object ? object->RenderModel().get() : nullptr;
}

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

bool Neu::editorWouldLoseItsFunction(const std::shared_ptr<Transferfunction>& n_Replacement) const {
  const auto* editor = m_TransferFuncWin.open()
                           ? qobject_cast<const TransferFuncWin*>(m_TransferFuncWin.window.data())
                           : nullptr;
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
      setDvrFields(back.Values);
      pan_TFPreview->update();
      pan_TFPreviewColor->update();
      break;
    }
    case ControlValues::MIPTAB: {
      auto back = ControlValues::readBackMip(p, defaults.Mip);
      m_TransFuncInput = back.Input;
      setMipFields(back.Values);
      break;
    }
    case ControlValues::TONETAB: {
      auto back = ControlValues::readBackTone(p, defaults.Tone);
      m_TransFuncInput = back.Input;
      setToneFields(back.Values);
      break;
    }
    case ControlValues::CONTOURTAB: {
      auto back = ControlValues::readBackContour(p, defaults.Contour);
      m_TransFuncInput = back.Input;
      setContourFields(back.Values);
      break;
    }
  }
  perform_ActionRadioButtons();
}

void Neu::perform_ActionRenderControlTabChanged(int n_Tab) {
  if (m_Filling) {
    m_ShownTab = n_Tab;
    return;
  }
  const int object = selectedObject();
  if (object >= 0 && m_TransferFuncWin.open() && editorWouldLoseItsFunction(readBackInput(object, n_Tab))) {
    // The tab and its controls stay as they were.
    m_Filling = true;
    tab_RenderControl->setCurrentIndex(m_ShownTab);
    m_Filling = false;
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
    m_Filling = true;
    cob_TransObj->setCurrentIndex(m_ShownObject);
    m_Filling = false;
    warnEditorOpen(QStringLiteral("Object Selection"));
    return;
  }
  m_ShownObject = n_Index;
  m_Filling = true;
  tab_RenderControl->setCurrentIndex(tab);
  m_Filling = false;
  readBackTab(tab);
}

// ---------------------------------------------------------------------------------------------
// Importance

void Neu::perform_ActionPramoAssign() {
  const auto& data = m_VolumeData->getDataset();
  if (!data || refuseWhileBusy(QStringLiteral("Importance setting error"))) return;
  RenderSetup::assignImportanceModel(*data, cob_PramoCompositing->currentText().toStdString(),
                                     cob_PramoModulation->currentText().toStdString(),
                                     nud_PramoCountersinkSlope->value(), nud_PramoGScale->value());
}

void Neu::perform_ActionPramoReset() {
  const auto& data = m_VolumeData->getDataset();
  if (!data || refuseWhileBusy(QStringLiteral("Importance setting error"))) return;
  RenderSetup::resetImportance(*data);
  cob_PramoObject->setCurrentIndex(0);
  perform_ActionPramoObjectSelected(0);
  cob_PramoCompositing->setCurrentIndex(0);
  cob_PramoModulation->setCurrentIndex(0);
  // G_Scale keeps its value.
  nud_PramoCountersinkSlope->setValue(1.0);
}

// ---------------------------------------------------------------------------------------------
// Standard views

void Neu::placeStandardView(RenderSetup::StandardView n_View) {
  const auto& data = m_VolumeData->getDataset();
  if (!data) return;
  m_ImagePlane = RenderSetup::createStandardView(
      n_View, data->VolumeDimension(),
      static_cast<int16_t>(ControlValues::sideOfTrack(trb_ImageRes->value())));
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
  sbp_Status->setText(QStringLiteral("Rendering data"));
  startRenderingProcess();
}

void Neu::startRenderingProcess() {
  const auto& data = m_VolumeData->getDataset();
  if (!data) return;
  m_SystemStatus = RENDERING;
  m_Canvas->SystemStatus(OpenGLCanvas::RENDERING);
  tbSubItem_StopRendering->setEnabled(true);
  if (m_RenderType != SOFTWARE) return;
  m_ImagePlane->Resolution(ControlValues::sideOfTrack(trb_ImageRes->value()));

  const uint64_t operation = ++m_Operations;
  m_RenderOperation = operation;
  QPointer<Neu> self(this);
  auto canvas =
      std::make_shared<CanvasHandOver>([self, operation](std::shared_ptr<Interfaces::FrameBuffer> n_Buffer) {
        QMetaObject::invokeMethod(
            qApp,
            [self, operation, n_Buffer] {
              if (self) self->imageHandedOver(operation, n_Buffer);
            },
            Qt::QueuedConnection);
      });
  const ControlValues v = controlValues();
  const auto settings =
      v.machineSettings(m_DensityInterpolationMode, m_GradientEstimationMode, m_VoxelIDInterpolationMode,
                        m_GradientInterpolationMode, chb_TwoLevelVR->isChecked(), chb_Pramo->isChecked());
  auto machine =
      Scenes::MachineFactory::create(data, m_ImagePlane, colorOf(colDia_BackColor), canvas, settings);
  RenderSetup::refreshViewDependent(*data, *m_ImagePlane, *m_Light);
  setCursor(Qt::WaitCursor);
  m_RenderProgress = createProgressWin(
      "Rendering Process Control",
      chb_Pramo->isChecked() ? "The footprint is being generated now" : "The data is being rendered now");
  m_RenderProgress->Show();
  machine->setGUIHandler([self, operation] {
    QMetaObject::invokeMethod(
        qApp,
        [self, operation] {
          if (self) self->renderFinished(operation, QString());
        },
        Qt::QueuedConnection);
  });
  machine->setProgressWin(m_RenderProgress);
  m_RenderRunning = true;
  m_StoppingRendering = false;
  m_RenderWorker.start([machine, self, operation] {
    try {
      machine->render();
    } catch (const std::exception& e) {
      const QString message = QString::fromStdString(e.what());
      QMetaObject::invokeMethod(
          qApp,
          [self, operation, message] {
            if (self) self->renderFinished(operation, message);
          },
          Qt::QueuedConnection);
    }
  });
}

void Neu::imageHandedOver(uint64_t n_Operation, std::shared_ptr<Interfaces::FrameBuffer> n_Buffer) {
  if (n_Operation != m_RenderOperation || m_Closing) return;
  m_Canvas->drawImage(std::move(n_Buffer));
  m_ImageDrawn = m_Canvas->IsResultDrawn();
}

void Neu::renderFinished(uint64_t n_Operation, const QString& n_Error) {
  // Exactly one switch per rendering: a second hand-over of the same one is stale.
  if (n_Operation != m_RenderOperation || !m_RenderRunning) return;
  m_RenderWorker.join();
  m_RenderRunning = false;
  m_StoppingRendering = false;
  if (m_RenderProgress && m_RenderProgress->isWindowActive()) m_RenderProgress->Close();
  m_RenderProgress.reset();
  if (m_Closing) return;
  setGUIElementsToRenderedStatus();
  if (!n_Error.isEmpty()) showError(QStringLiteral("Rendering error"), n_Error);
}

void Neu::perform_ActionStopRendering() {
  if (!m_RenderRunning) return;
  // The worker stops at its next progress check; until its own hand-over the window stays busy.
  if (m_RenderProgress) m_RenderProgress->Close();
  m_StoppingRendering = true;
  sbp_Status->setText(QStringLiteral("Stopping rendering"));
  tbSubItem_StopRendering->setEnabled(false);
}

// ---------------------------------------------------------------------------------------------
// Live rendering while dragging

void Neu::liveDragStep(const Tools::Matrix4& n_Rotation) {
  m_LiveRotation = n_Rotation;
  if (m_LiveRunning) {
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
  // A copy of the camera turned as far as the drag has come, at a quarter of the resolution.
  auto plane = std::make_shared<ImagePlane>(*m_ImagePlane);
  plane->RotMatrix(m_LiveRotation);
  plane->Resolution(std::max(32, ControlValues::sideOfTrack(trb_ImageRes->value()) / 4));
  plane->transformImagePlane();
  auto light = std::make_shared<Light>(*m_Light);
  light->BaseRotation(m_LiveRotation);
  light->calculateLightDirection();
  const ControlValues v = controlValues();
  const auto settings =
      v.machineSettings(m_DensityInterpolationMode, m_GradientEstimationMode, m_VoxelIDInterpolationMode,
                        m_GradientInterpolationMode, chb_TwoLevelVR->isChecked(), chb_Pramo->isChecked());
  auto machine = Scenes::MachineFactory::create(data, plane, colorOf(colDia_BackColor), nullptr, settings);
  RenderSetup::refreshViewDependent(*data, *plane, *light);
  const uint64_t operation = ++m_Operations;
  m_LiveOperation = operation;
  m_LiveRunning = true;
  QPointer<Neu> self(this);
  m_LiveWorker.start([machine, self, operation] {
    std::shared_ptr<Interfaces::FrameBuffer> frame;
    try {
      machine->render();
      frame = machine->getFrameBuffer();
    } catch (...) {
      // No frame; the next step or the full rendering at mouse-up shows the view.
    }
    QMetaObject::invokeMethod(
        qApp,
        [self, operation, frame] {
          if (self) self->liveFinished(operation, frame);
        },
        Qt::QueuedConnection);
  });
}

void Neu::liveFinished(uint64_t n_Operation, std::shared_ptr<Interfaces::FrameBuffer> n_Buffer) {
  if (n_Operation != m_LiveOperation || !m_LiveRunning) return;
  m_LiveWorker.join();
  m_LiveRunning = false;
  if (m_Closing) return;
  if (n_Buffer && !m_LiveCommitPending) m_Canvas->drawImage(n_Buffer);
  if (m_LiveCommitPending) {
    liveCommit();
  } else if (m_LivePending) {
    startLiveFrame();
  }
}

void Neu::liveCommit() {
  setViewDirectionDisplay();
  if (m_LiveRunning) {
    // The full frame follows once the low-resolution one has ended.
    m_LiveCommitPending = true;
    return;
  }
  m_LiveCommitPending = false;
  m_LivePending = false;
  if (!isBusy() && m_SystemStatus == READY) {
    sbp_Status->setText(QStringLiteral("Rendering data"));
    startRenderingProcess();
  }
}

}  // namespace Pramo
