// The main window's view and control actions: the coupled Basics controls, text boxes and track
// bars, check boxes and radio buttons, presets, the container bar's menus, the tool bars'
// camera and light steps, colours and the tool windows.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QEventLoop>
#include <QFileInfo>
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
#include "ui/AboutWin.h"
#include "ui/AnimationWin.h"
#include "ui/ProgressWin.h"

namespace Pramo {

using ControlValues = VolumeRenderer::SWVolumeRenderer::ControlValues;

using Tools::Matrix4;
using Tools::Vector3;
using Volume::DataLoader;

namespace {

std::string decimalSeparator() { return QLocale().decimalPoint().toStdString(); }

QString decimalText(float n_Value) {
  return QString::fromStdString(ControlValues::formatNumber(n_Value, decimalSeparator()));
}

/// The user's scrolling of a track bar, with the value it scrolled to; values the program sets
/// trigger nothing.
template <class F>
void onUserScroll(QSlider* n_Track, QObject* n_Context, F n_Action) {
  QObject::connect(n_Track, &QAbstractSlider::actionTriggered, n_Context,
                   [n_Track, n_Action](int) { n_Action(n_Track->sliderPosition()); });
}

Matrix4 rotationAbout(int n_Axis, double n_Angle) {
  switch (n_Axis) {
    case 0:
      return Matrix4::CreateRotXMatrix(n_Angle);
    case 1:
      return Matrix4::CreateRotYMatrix(n_Angle);
    default:
      return Matrix4::CreateRotZMatrix(n_Angle);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Wiring

void Neu::connectControls() {
  connect(subItem_LoadDataFile, &QAction::triggered, this, &Neu::perform_ActionLoadDataFile);
  connect(tbb_LoadData, &QAction::triggered, subItem_LoadDataFile, &QAction::trigger);
  connect(subItem_LoadMaskFile, &QAction::triggered, this, &Neu::perform_ActionLoadMaskFile);
  connect(tbb_LoadMask, &QAction::triggered, subItem_LoadMaskFile, &QAction::trigger);
  connect(but_LoadMaskFile, &QToolButton::clicked, this, &Neu::perform_ActionLoadMaskFile);
  connect(but_DeleteVolumeObject, &QToolButton::clicked, this, &Neu::perform_ActionDeleteVolumeObject);
  connect(subItem_LoadTransFunc, &QAction::triggered, this, &Neu::perform_ActionLoadTransFunc);
  connect(subItem_SaveTransFunc, &QAction::triggered, this, &Neu::perform_ActionSaveTransFunc);
  connect(subItem_LoadConfigFile, &QAction::triggered, this, &Neu::perform_ActionLoadConfigFile);
  connect(subItem_SaveConfigFile, &QAction::triggered, this, &Neu::perform_ActionSaveConfigFile);
  connect(subItem_SaveRenderedPicture, &QAction::triggered, this, &Neu::perform_ActionSaveRenderedPicture);

  connect(subItem_LightColor, &QAction::triggered, this, &Neu::perform_ActionLightColor);
  connect(tbb_LightColor, &QAction::triggered, subItem_LightColor, &QAction::trigger);
  connect(subItem_BackColor, &QAction::triggered, this, &Neu::perform_ActionBackColor);
  connect(tbb_BackColor, &QAction::triggered, subItem_BackColor, &QAction::trigger);
  connect(subItem_AbsoluteLightView, &QAction::triggered, this, [this] { perform_ActionLightViewMode(0); });
  connect(subItem_RelativeLightView, &QAction::triggered, this, [this] { perform_ActionLightViewMode(1); });
  connect(subItem_LiveRendering, &QAction::toggled, this,
          [this](bool n_On) { m_Canvas->setLiveRendering(n_On); });

  connect(subItem_PreviewCanvas, &QAction::triggered, this, &Neu::perform_ActionPreviewCanvas);
  connect(tbSubItem_PreviewCanvas, &QAction::triggered, this, &Neu::perform_ActionPreviewCanvas);
  connect(subItem_PreviewDefaultPosition, &QAction::triggered, this,
          &Neu::perform_ActionPreviewDefaultPosition);
  for (QAction* item : {subItem_TransferFuncEditor, tbSubItem_TransferFuncEditor})
    connect(item, &QAction::triggered, this, [this, item] { perform_ActionTransferFuncEditor(item); });
  connect(pan_TFPreview, &TFPreviewPanel::clicked, this,
          [this] { perform_ActionTransferFuncEditor(nullptr); });
  for (QPushButton* b : {but_MipTransferFunc, but_ToneTransferFunc, but_ContourTransferFunc})
    connect(b, &QPushButton::clicked, this, [this] { perform_ActionTransferFuncEditor(nullptr); });
  for (QAction* item : {subItem_SliceViewer, tbSubItem_SliceViewer})
    connect(item, &QAction::triggered, this, [this, item] { perform_ActionSliceViewer(item); });
  for (QAction* item : {subItem_AnimationEditor, tbSubItem_AnimationEditor})
    connect(item, &QAction::triggered, this, [this, item] { perform_ActionAnimationEditor(item); });
  connect(subItem_About, &QAction::triggered, this, &Neu::perform_ActionAbout);

  connect(subItem_DensityNN, &QAction::triggered, this, [this] { setInterpolationModes(0, 0); });
  connect(subItem_DensityTL, &QAction::triggered, this, [this] { setInterpolationModes(0, 1); });
  connect(subItem_GradientNN, &QAction::triggered, this, [this] { setInterpolationModes(1, 0); });
  connect(subItem_GradientTL, &QAction::triggered, this, [this] { setInterpolationModes(1, 1); });
  connect(subItem_VoxelIDNN, &QAction::triggered, this, [this] { setInterpolationModes(2, 0); });
  connect(subItem_VoxelIDTL, &QAction::triggered, this, [this] { setInterpolationModes(2, 1); });
  connect(subItem_NNForAll, &QAction::triggered, this, [this] { setInterpolationModes(3, 0); });
  connect(subItem_TLForAll, &QAction::triggered, this, [this] { setInterpolationModes(3, 1); });
  connect(subItem_CentralDifferences, &QAction::triggered, this,
          [this] { perform_ActionGradientEstimation(0); });
  connect(subItem_4DRegression, &QAction::triggered, this, [this] { perform_ActionGradientEstimation(1); });
  connect(subItem_SoftwareRenderer, &QAction::triggered, this,
          [this] { perform_ActionRenderType(SOFTWARE); });
  connect(subItem_HardwareRenderer, &QAction::triggered, this,
          [this] { perform_ActionRenderType(HARDWARE); });

  connect(tbSubItem_StartRendering, &QAction::triggered, this, &Neu::perform_ActionRender);
  connect(but_Render, &QPushButton::clicked, this, &Neu::perform_ActionRender);
  connect(tbSubItem_StopRendering, &QAction::triggered, this, &Neu::perform_ActionStopRendering);
  connect(tbb_TranslateLeft, &QAction::triggered, this, [this] { perform_ActionTranslate(0); });
  connect(tbb_TranslateRight, &QAction::triggered, this, [this] { perform_ActionTranslate(1); });
  connect(tbb_TranslateUp, &QAction::triggered, this, [this] { perform_ActionTranslate(2); });
  connect(tbb_TranslateDown, &QAction::triggered, this, [this] { perform_ActionTranslate(3); });
  connect(tbb_ZoomIn, &QAction::triggered, this, [this] { perform_ActionZoom(true); });
  connect(tbb_ZoomOut, &QAction::triggered, this, [this] { perform_ActionZoom(false); });
  connect(tbb_VPCWRotation, &QAction::triggered, this, [this] { perform_ActionViewPointRotation(true); });
  connect(tbb_VPCCWRotation, &QAction::triggered, this, [this] { perform_ActionViewPointRotation(false); });
  connect(tbb_LightCWRotation, &QAction::triggered, this, [this] { perform_ActionLightRotation(true); });
  connect(tbb_LightCCWRotation, &QAction::triggered, this, [this] { perform_ActionLightRotation(false); });
  connect(tbSubItem_ClearCanvas, &QAction::triggered, this, [this] { m_Canvas->clearCanvas(); });
  connect(tbSubItem_ResetViewDirection, &QAction::triggered, this, [this] {
    if (!isBusy()) m_Canvas->resetViewPointPosition();
  });
  connect(tbSubItem_ResetLightDirection, &QAction::triggered, this, [this] {
    if (!isBusy()) m_Canvas->resetLightDirection();
  });
  connect(tbSubItem_ResetLightAndView, &QAction::triggered, this, [this] {
    if (isBusy()) return;
    m_Canvas->resetLightDirection();
    m_Canvas->resetViewPointPosition();
  });

  onUserScroll(trb_ImageRes, this, [this](int v) { perform_ActionImageResScrolled(v); });
  onUserScroll(trb_CanvasSize, this, [this](int v) { perform_ActionCanvasSizeScrolled(v); });
  connect(cob_SamplingFactor, &QComboBox::currentIndexChanged, this,
          &Neu::perform_ActionSamplingFactorSelected);
  onUserScroll(trb_SamplingDist, this, [this](int v) { perform_ActionSamplingDistScrolled(v); });
  connect(tex_SamplingDist, &EnterLineEdit::enterPressed, this, &Neu::perform_ActionSamplingDistEnter);
  tex_SamplingDist->setRestore(
      [this] { return decimalText(ControlValues::samplingOfTrack(trb_SamplingDist->value())); });
  onUserScroll(trb_MipThreshold, this, [this](int v) { tex_MipThreshold->setText(QString::number(v)); });
  connect(tex_MipThreshold, &EnterLineEdit::enterPressed, this, &Neu::perform_ActionMipThresholdEnter);
  tex_MipThreshold->setRestore([this] { return QString::number(trb_MipThreshold->value()); });
  for (auto [box, bar] : {std::pair{tex_ContourThreshold, trb_ContourThreshold},
                          std::pair{tex_ToneThreshold, trb_ToneThreshold}}) {
    onUserScroll(bar, this, [box = box](int v) { box->setText(decimalText(ControlValues::lmipOfTrack(v))); });
    connect(box, &EnterLineEdit::enterPressed, this,
            [this, box = box, bar = bar] { perform_ActionLmipThresholdEnter(box, bar); });
    box->setRestore([bar = bar] { return decimalText(ControlValues::lmipOfTrack(bar->value())); });
  }

  connect(nud_OpacityThreshold, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    if (m_PreviewCanvas) m_PreviewCanvas->OpacityThreshold(static_cast<float>(v));
  });
  connect(nud_GradientThreshold, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    if (m_PreviewCanvas) m_PreviewCanvas->GradientThreshold(static_cast<float>(v));
  });
  connect(nud_PramoObjectImportance, &QDoubleSpinBox::valueChanged, this,
          &Neu::perform_ActionPramoImportanceChanged);
  connect(cob_PramoObject, &QComboBox::currentIndexChanged, this, &Neu::perform_ActionPramoObjectSelected);
  connect(chb_TwoLevelVR, &QCheckBox::toggled, this, &Neu::perform_ActionTwoLevelChanged);
  connect(chb_Pramo, &QCheckBox::toggled, this, &Neu::perform_ActionPramoChanged);
  for (QRadioButton* r : {rab_MipTFClassification, rab_MipLinClassification, rab_ToneDvr, rab_ToneLMip,
                          rab_ContourDvr, rab_ContourLMip})
    connect(r, &QRadioButton::toggled, this, [this](bool n_On) {
      if (n_On) perform_ActionRadioButtons();
    });
  perform_ActionRadioButtons();

  const auto activePreview = [this]() -> TFPreviewPanel::Function {
    if (m_SystemStatus == NODATALOADED || tab_RenderControl->currentIndex() != ControlValues::DVRTAB)
      return nullptr;
    return ControlValues::previewFunction(m_TransFuncInput, selectedPipeline());
  };
  pan_TFPreview->setFunctionSource(activePreview);
  pan_TFPreviewColor->setFunctionSource(activePreview);

  connect(but_DVRAssign, &QPushButton::clicked, this,
          [this] { perform_ActionAssign(ControlValues::DVRTAB); });
  connect(but_MipAssign, &QPushButton::clicked, this,
          [this] { perform_ActionAssign(ControlValues::MIPTAB); });
  connect(but_ToneAssign, &QPushButton::clicked, this,
          [this] { perform_ActionAssign(ControlValues::TONETAB); });
  connect(but_ContourAssign, &QPushButton::clicked, this,
          [this] { perform_ActionAssign(ControlValues::CONTOURTAB); });
  connect(but_DVRReset, &QPushButton::clicked, this, [this] { perform_ActionReset(ControlValues::DVRTAB); });
  connect(but_MipReset, &QPushButton::clicked, this, [this] { perform_ActionReset(ControlValues::MIPTAB); });
  connect(but_ToneReset, &QPushButton::clicked, this,
          [this] { perform_ActionReset(ControlValues::TONETAB); });
  connect(but_ContourReset, &QPushButton::clicked, this,
          [this] { perform_ActionReset(ControlValues::CONTOURTAB); });
  connect(tab_RenderControl, &QTabWidget::currentChanged, this, &Neu::perform_ActionRenderControlTabChanged);
  connect(cob_TransObj, &QComboBox::currentIndexChanged, this, &Neu::perform_ActionTransObjSelected);
  connect(but_PramoAssign, &QPushButton::clicked, this, &Neu::perform_ActionPramoAssign);
  connect(but_PramoReset, &QPushButton::clicked, this, &Neu::perform_ActionPramoReset);

  connect(but_MipColor, &QPushButton::clicked, this,
          [this] { perform_ActionChooseColor(colDia_MipColor, lab_MipColor); });
  connect(but_ContourColor, &QPushButton::clicked, this,
          [this] { perform_ActionChooseColor(colDia_ContourColor, lab_ContourColor); });
  connect(but_ToneColWarm, &QPushButton::clicked, this,
          [this] { perform_ActionChooseColor(colDia_ToneColorWarm, lab_ToneColWarm); });
  connect(but_ToneColCold, &QPushButton::clicked, this,
          [this] { perform_ActionChooseColor(colDia_ToneColorCold, lab_ToneColCold); });

  QPalette back = tbl_BackColor->palette();
  back.setColor(QPalette::WindowText, Qt::black);
  tbl_BackColor->setPalette(back);
  QPalette light = tbl_LightColor->palette();
  light.setColor(QPalette::WindowText, Qt::white);
  tbl_LightColor->setPalette(light);
}

void Neu::connectToolBarLists() {
  connect(tbc_FilePath, &QComboBox::currentIndexChanged, this, &Neu::perform_ActionFilePathSelected);
  connect(tbc_RenderLevel, &QComboBox::currentIndexChanged, this, &Neu::perform_ActionRenderLevelSelected);
  connect(tbc_ViewDirection, &QComboBox::currentIndexChanged, this,
          &Neu::perform_ActionViewDirectionSelected);
}

// ---------------------------------------------------------------------------------------------
// Basics and Optimation tabs

void Neu::perform_ActionImageResScrolled(int n_Value) {
  if (refuseWhileBusy(QStringLiteral("Image Resolution"))) {
    trb_ImageRes->setValue(trb_ImageRes->value());
    return;
  }
  const auto t =
      ControlValues::imageTrackMoved(cob_SamplingFactor->currentIndex(), {n_Value, trb_CanvasSize->value()});
  trb_ImageRes->setValue(t.Image);
  trb_CanvasSize->setValue(t.Canvas);
  setCanvasImageElements();
}

void Neu::perform_ActionCanvasSizeScrolled(int n_Value) {
  if (refuseWhileBusy(QStringLiteral("Canvas Size"))) {
    trb_CanvasSize->setValue(trb_CanvasSize->value());
    return;
  }
  const auto t =
      ControlValues::canvasTrackMoved(cob_SamplingFactor->currentIndex(), {trb_ImageRes->value(), n_Value});
  trb_ImageRes->setValue(t.Image);
  trb_CanvasSize->setValue(t.Canvas);
  setCanvasImageElements();
}

void Neu::perform_ActionSamplingFactorSelected(int n_Index) {
  if (n_Index < 0) return;
  if (!m_Filling && refuseWhileBusy(QStringLiteral("Sampling Factor"))) {
    const QSignalBlocker block(cob_SamplingFactor);
    cob_SamplingFactor->setCurrentIndex(m_SamplingFactor);
    return;
  }
  m_SamplingFactor = n_Index;
  const auto t = ControlValues::factorChosen(n_Index, {trb_ImageRes->value(), trb_CanvasSize->value()});
  trb_ImageRes->setValue(t.Image);
  trb_CanvasSize->setValue(t.Canvas);
  setCanvasImageElements();
}

void Neu::perform_ActionSamplingDistScrolled(int n_Value) {
  tex_SamplingDist->setText(decimalText(ControlValues::samplingOfTrack(n_Value)));
}

void Neu::perform_ActionSamplingDistEnter() {
  const int track = ControlValues::samplingTrackOfText(
      ControlValues::parseNumber(tex_SamplingDist->text().toStdString(), decimalSeparator()));
  trb_SamplingDist->setValue(track);
  tex_SamplingDist->setText(decimalText(ControlValues::samplingOfTrack(track)));
}

void Neu::perform_ActionMipThresholdEnter() {
  const int track =
      ControlValues::mipTrackOfText(ControlValues::parseInteger(tex_MipThreshold->text().toStdString()));
  trb_MipThreshold->setValue(track);
  tex_MipThreshold->setText(QString::number(track));
}

void Neu::perform_ActionLmipThresholdEnter(EnterLineEdit* n_Box, QSlider* n_Track) {
  const int track = ControlValues::lmipTrackOfText(
      ControlValues::parseNumber(n_Box->text().toStdString(), decimalSeparator()));
  n_Track->setValue(track);
  n_Box->setText(decimalText(ControlValues::lmipOfTrack(track)));
}

// ---------------------------------------------------------------------------------------------
// Check boxes, radio buttons, importance

void Neu::perform_ActionTwoLevelChanged(bool n_Checked) {
  if (m_PreviewCanvas) m_PreviewCanvas->TwoLevelRendering(n_Checked);
  if (!n_Checked) chb_Pramo->setChecked(false);
}

void Neu::perform_ActionPramoChanged(bool n_Checked) {
  if (n_Checked) {
    chb_TwoLevelVR->setChecked(true);
    if (m_PreviewCanvas) {
      m_PreviewCanvas->TwoLevelRendering(true);
      m_PreviewCanvas->Pramo(true);
    }
  } else if (m_PreviewCanvas) {
    m_PreviewCanvas->Pramo(false);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{
           lab_PramoObject, cob_PramoObject, nud_PramoObjectImportance, lab_PramoCompositing,
           cob_PramoCompositing, lab_PramoModulation, cob_PramoModulation, but_PramoAssign, but_PramoReset,
           lab_PramoCountersinkSlope, nud_PramoCountersinkSlope, lab_PramoGScale, nud_PramoGScale})
    w->setEnabled(n_Checked);
}

void Neu::perform_ActionPramoObjectSelected(int n_Index) {
  const auto& data = m_VolumeData->getDataset();
  if (m_Filling || !data || n_Index < 0 || n_Index >= data->ObjectCount()) return;
  const QSignalBlocker block(nud_PramoObjectImportance);
  nud_PramoObjectImportance->setValue(data->getObjectMember(static_cast<uint16_t>(n_Index))->Importance());
}

void Neu::perform_ActionPramoImportanceChanged(double n_Value) {
  const auto& data = m_VolumeData->getDataset();
  const int i = cob_PramoObject->currentIndex();
  if (!data || i < 0 || i >= data->ObjectCount()) return;
  auto* object = data->getObjectMember(static_cast<uint16_t>(i));
  // A worker's footprint reads the importances.
  if (refuseWhileBusy(QStringLiteral("Importance setting error"))) {
    const QSignalBlocker block(nud_PramoObjectImportance);
    nud_PramoObjectImportance->setValue(object->Importance());
    return;
  }
  object->Importance(static_cast<uint16_t>(std::nearbyint(n_Value)));
}

void Neu::perform_ActionRadioButtons() {
  const bool mipTF = rab_MipTFClassification->isChecked();
  lab_MipNote->setEnabled(mipTF);
  but_MipTransferFunc->setEnabled(mipTF);
  const bool toneDvr = rab_ToneDvr->isChecked();
  but_ToneTransferFunc->setEnabled(toneDvr);
  for (QWidget* w : std::initializer_list<QWidget*>{lab_ToneThreshold, tex_ToneThreshold, trb_ToneThreshold})
    w->setEnabled(!toneDvr);
  const bool contourDvr = rab_ContourDvr->isChecked();
  but_ContourTransferFunc->setEnabled(contourDvr);
  for (QWidget* w :
       std::initializer_list<QWidget*>{lab_ContourThreshold, tex_ContourThreshold, trb_ContourThreshold})
    w->setEnabled(!contourDvr);
}

// ---------------------------------------------------------------------------------------------
// Presets and the container bar's menus

void Neu::perform_ActionRenderLevelSelected(int n_Index) {
  if (n_Index < 0) return;
  const auto preset = ControlValues::qualityPreset(n_Index);
  cob_SamplingFactor->setCurrentIndex(preset.Factor);
  if (cob_SamplingFactor->currentIndex() != preset.Factor) return;  // refused while busy
  perform_ActionSamplingFactorSelected(preset.Factor);
  trb_SamplingDist->setValue(preset.SamplingTrack);
  tex_SamplingDist->setText(decimalText(ControlValues::samplingOfTrack(preset.SamplingTrack)));
  nud_OpacityThreshold->setValue(preset.OpacityThreshold);
  nud_GradientThreshold->setValue(preset.GradientThreshold);
  m_DensityInterpolationMode = preset.DensityInterpolation;
  m_GradientInterpolationMode = preset.GradientInterpolation;
  m_VoxelIDInterpolationMode = preset.VoxelIDInterpolation;
  showInterpolationModes();
  if (m_SystemStatus == READY) {
    if (preset.Gradient == ControlValues::GradientAction::Regression) perform_ActionGradientEstimation(1);
    if (preset.Gradient == ControlValues::GradientAction::CentralDifferences)
      perform_ActionGradientEstimation(0);
  }
}

void Neu::setInterpolationModes(int n_Which, uint8_t n_Mode) {
  // An item that is checked already does nothing; the click has toggled it, so put it back.
  uint8_t* modes[3] = {&m_DensityInterpolationMode, &m_GradientInterpolationMode,
                       &m_VoxelIDInterpolationMode};
  const auto checks = ControlValues::interpolationChecks(
      m_DensityInterpolationMode, m_GradientInterpolationMode, m_VoxelIDInterpolationMode);
  const bool wasChecked = n_Which == 3
                              ? (n_Mode == 0 ? checks.NearestNeighbourForAll : checks.TriLinearForAll)
                              : (*modes[n_Which] == n_Mode);
  if (!wasChecked) {
    if (n_Which == 3) {
      for (uint8_t* m : modes) *m = n_Mode;
    } else {
      *modes[n_Which] = n_Mode;
    }
  }
  showInterpolationModes();
}

void Neu::showInterpolationModes() {
  const auto c = ControlValues::interpolationChecks(m_DensityInterpolationMode, m_GradientInterpolationMode,
                                                    m_VoxelIDInterpolationMode);
  QAction* nn[3] = {subItem_DensityNN, subItem_GradientNN, subItem_VoxelIDNN};
  QAction* tl[3] = {subItem_DensityTL, subItem_GradientTL, subItem_VoxelIDTL};
  QLabel* panels[3] = {sbp_DenityMode, sbp_GradientMode, sbp_VoxelIDMode};
  const char* names[3] = {"Density", "Gradient", "VoxelID"};
  for (int i = 0; i < 3; ++i) {
    nn[i]->setChecked(c.NearestNeighbour[i]);
    tl[i]->setChecked(!c.NearestNeighbour[i]);
    const QString name = QString::fromLatin1(names[i]);
    panels[i]->setText(name + (c.NearestNeighbour[i] ? QStringLiteral(": NN") : QStringLiteral(": TL")));
    panels[i]->setToolTip(
        QStringLiteral("Current ") + name + QStringLiteral("Mode is ") +
        (c.NearestNeighbour[i] ? QStringLiteral("Nearest Neighbour") : QStringLiteral("TriLinear")));
  }
  subItem_NNForAll->setChecked(c.NearestNeighbourForAll);
  subItem_TLForAll->setChecked(c.TriLinearForAll);
}

void Neu::perform_ActionGradientEstimation(uint8_t n_Mode) {
  if (n_Mode == m_GradientEstimationMode) {
    subItem_CentralDifferences->setChecked(n_Mode == 0);
    subItem_4DRegression->setChecked(n_Mode == 1);
    return;
  }
  // The recomputation would change what a worker reads.
  if (refuseWhileBusy(QStringLiteral("Gradient Estimation"))) {
    subItem_CentralDifferences->setChecked(m_GradientEstimationMode == 0);
    subItem_4DRegression->setChecked(m_GradientEstimationMode == 1);
    return;
  }
  m_GradientEstimationMode = n_Mode;
  m_VolumeData->GradientEstimationMode(n_Mode);
  subItem_CentralDifferences->setChecked(n_Mode == 0);
  subItem_4DRegression->setChecked(n_Mode == 1);
  sbp_Gradient->setText(n_Mode == 0 ? QStringLiteral("CentralD") : QStringLiteral("4DLinReg"));
  sbp_Gradient->setToolTip(n_Mode == 0 ? QStringLiteral("Current GradientEstimation by Central Differences")
                                       : QStringLiteral("Current GradientEstimation by 4D Reggression"));
  const auto& data = m_VolumeData->getDataset();
  if (m_SystemStatus != READY || !data) return;
  if (n_Mode == 0 && !data->GradientsPreCalculated()) return;
  if (DataLoader::memoryEstimateMB(data->VolumeDimension()) > DataLoader::MaxUsableMemory) return;
  recalculateGradients();
}

void Neu::recalculateGradients() {
  setCursor(Qt::WaitCursor);
  auto progress = createModalProgressWin(std::string(), std::string());
  m_VolumeData->setProgressbarHandler(progress);
  progress->Show();
  m_GradientRunning = true;
  auto loader = m_VolumeData;
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto completed = std::make_shared<bool>(false);
  QEventLoop loop;
  QPointer<QEventLoop> loopPointer(&loop);
  m_GradientWorker.start([loader, done, completed, loopPointer] {
    try {
      *completed = loader->calculateGradients();
    } catch (...) {
      *completed = false;
    }
    done->store(true);
    QMetaObject::invokeMethod(
        qApp,
        [loopPointer] {
          if (loopPointer) loopPointer->quit();
        },
        Qt::QueuedConnection);
  });
  // The application-modal progress window keeps every other window from input meanwhile.
  if (!done->load()) loop.exec();
  m_GradientWorker.join();
  m_GradientRunning = false;
  // A cancelled pass leaves the caster to estimate; never zero gradients marked as computed.
  if (const auto& data = loader->getDataset()) data->GradientsPreCalculated(*completed);
  m_VolumeData->setProgressbarHandler(nullptr);
  unsetCursor();
}

void Neu::perform_ActionRenderType(uint8_t n_Type) {
  if (n_Type == HARDWARE) {
    // No hardware renderer exists; the type stays software.
    subItem_HardwareRenderer->setChecked(false);
    subItem_SoftwareRenderer->setChecked(true);
    return;
  }
  m_RenderType = SOFTWARE;
  subItem_SoftwareRenderer->setChecked(true);
  subItem_HardwareRenderer->setChecked(false);
  sbp_RenderMode->setText(QStringLiteral("SW"));
  sbp_RenderMode->setToolTip(QStringLiteral("Software renderer is activated"));
}

// ---------------------------------------------------------------------------------------------
// Camera and light

void Neu::perform_ActionViewDirectionSelected(int n_Index) {
  if (n_Index < 0 || !m_VolumeData->getDataset()) return;
  if (refuseWhileBusy(QStringLiteral("Standard View"))) return;
  placeStandardView(static_cast<RenderSetup::StandardView>(n_Index));
}

void Neu::perform_ActionTranslate(int n_Direction) {
  if (m_SystemStatus != READY || isBusy()) return;
  const float step = m_StepLength;
  Vector3 move;
  Vector3 proxy;
  switch (n_Direction) {
    case 0:
      move = m_ImagePlane->getHorizontalViewVector().multSkalar(step);
      proxy = Vector3(-step, 0, 0);
      break;
    case 1:
      move = m_ImagePlane->getHorizontalViewVector().multSkalar(-step);
      proxy = Vector3(step, 0, 0);
      break;
    case 2:
      move = m_ImagePlane->getVerticalViewVector().multSkalar(step);
      proxy = Vector3(0, step, 0);
      break;
    default:
      move = m_ImagePlane->getVerticalViewVector().multSkalar(-step);
      proxy = Vector3(0, -step, 0);
  }
  m_ImagePlane->modifyTranslateMatrix(Matrix4::CreateTranslationMatrix(move));
  m_ImagePlane->transformImagePlane();
  m_Canvas->modifyProxyObjectTransMatrix(Matrix4::CreateTranslationMatrix(proxy));
  m_Canvas->drawProxy();
}

void Neu::perform_ActionZoom(bool n_In) {
  if (m_SystemStatus != READY || isBusy()) return;
  // A step that would leave the plane without a size is not taken.
  if (!RenderSetup::tryZoomStep(*m_ImagePlane, n_In)) return;
  m_Canvas->modifyProxyObjectTransMatrix(
      Matrix4::CreateScaleUniformMatrix(n_In ? RenderSetup::ZOOMOUTFACTOR : RenderSetup::ZOOMINFACTOR));
  m_Canvas->drawProxy();
}

void Neu::perform_ActionViewPointRotation(bool n_Clockwise) {
  if (m_SystemStatus != READY || isBusy()) return;
  const int axis = tbc_VPRotationAxis->currentIndex();
  const double theta = n_Clockwise ? -ROTATIONSTEP : ROTATIONSTEP;
  // The display turns the other way about X only.
  const Matrix4 rc = rotationAbout(axis, theta);
  const Matrix4 rp = rotationAbout(axis, axis == 0 ? -theta : theta);
  RenderSetup::rotateViewPoint(*m_ImagePlane, *m_Light, rc);
  setViewDirectionDisplay();
  setLightDirectionDisplay();
  m_Canvas->modifyProxyObjectTransMatrix(rp);
  m_Canvas->drawProxy();
  m_Canvas->modifyLightObjectGLBaseRotation(rp);
  m_Canvas->drawLightArrow();
}

void Neu::perform_ActionLightRotation(bool n_Clockwise) {
  if (m_SystemStatus != READY || isBusy()) return;
  const int axis = tbc_LightRotationAxis->currentIndex();
  const double theta = n_Clockwise ? -ROTATIONSTEP : ROTATIONSTEP;
  const Matrix4 rl = rotationAbout(axis, theta);
  const Matrix4 ra = rotationAbout(axis, axis == 0 ? -theta : theta);
  RenderSetup::rotateLight(*m_Light, rl);
  setLightDirectionDisplay();
  m_Canvas->modifyLightObjectGLOffsetRotation(ra);
  m_Canvas->drawLightArrow();
}

// ---------------------------------------------------------------------------------------------
// Colours and light view

void Neu::perform_ActionBackColor() {
  if (colDia_BackColor->exec() != QDialog::Accepted) return;
  const Color c = colorOf(colDia_BackColor);
  m_Canvas->CanvasBackColor(c);
  m_Canvas->clearCanvas();
  if (m_PreviewCanvas) {
    m_PreviewCanvas->CanvasBackColor(c);
    m_PreviewCanvas->clearCanvas();
  }
  QPalette p = tbl_BackColor->palette();
  p.setColor(QPalette::WindowText, QColor(c.R, c.G, c.B));
  tbl_BackColor->setPalette(p);
}

void Neu::perform_ActionLightColor() {
  if (colDia_LightColor->exec() != QDialog::Accepted) return;
  const Color c = colorOf(colDia_LightColor);
  QPalette p = tbl_LightColor->palette();
  p.setColor(QPalette::WindowText, QColor(c.R, c.G, c.B));
  tbl_LightColor->setPalette(p);
  m_Light->LightColor(c.ToArgb());
  if (m_SystemStatus != NODATALOADED) m_Canvas->LightModel(m_Light);
  if (m_PreviewCanvas) m_PreviewCanvas->LightModel(m_Light);
}

void Neu::perform_ActionChooseColor(QColorDialog* n_Dialog, QLabel* n_Swatch) {
  const QColor before = n_Dialog->currentColor();
  if (n_Dialog->exec() != QDialog::Accepted) {
    n_Dialog->setCurrentColor(before);
    return;
  }
  showSwatch(n_Swatch, colorOf(n_Dialog));
}

void Neu::perform_ActionLightViewMode(uint8_t n_Mode) {
  QAction* chosen = n_Mode == 0 ? subItem_AbsoluteLightView : subItem_RelativeLightView;
  QAction* other = n_Mode == 0 ? subItem_RelativeLightView : subItem_AbsoluteLightView;
  if (m_LightViewMode == n_Mode) {
    chosen->setChecked(true);
    return;
  }
  chosen->setChecked(true);
  other->setChecked(false);
  m_LightViewMode = n_Mode;
  m_Canvas->setLightViewMode(n_Mode);
}

// ---------------------------------------------------------------------------------------------
// Tool windows

void Neu::createPreviewCanvas() {
  m_PreviewCanvas =
      new OpenGLPreviewCanvas(PREVIEWCANVAS_DEFAULTPOSX, PREVIEWCANVAS_DEFAULTPOSY, colorOf(colDia_BackColor),
                              static_cast<float>(nud_OpacityThreshold->value()),
                              static_cast<float>(nud_GradientThreshold->value()), this);
  m_PreviewCanvas->setObjectName(QStringLiteral("m_PreviewCanvas"));
  m_PreviewCanvas->setAttribute(Qt::WA_DeleteOnClose);
  m_PreviewCanvas->setControlSubItem(subItem_PreviewCanvas);
  m_PreviewCanvas->setControlTbSubItem(tbSubItem_PreviewCanvas);
  QPointer<Neu> self(this);
  m_PreviewCanvas->setProgressWinFactory(
      [self](const std::string& n_Title,
             const std::string& n_Description) -> std::shared_ptr<Interfaces::IProgressWin> {
        if (!self) return nullptr;
        return self->createProgressWin(n_Title, n_Description);
      });
  m_PreviewCanvas->setStartGuard([self] {
    if (!self) return false;
    if (self->isBusy()) {
      self->showWarning(
          QStringLiteral("Start rendering"),
          QStringLiteral("Please wait until the rendering process has finished to avoid rendering failure!"));
      return false;
    }
    return true;
  });
  m_PreviewCanvas->move(PREVIEWCANVAS_DEFAULTPOSX, PREVIEWCANVAS_DEFAULTPOSY);
  m_PreviewCanvas->show();
  subItem_PreviewCanvas->setChecked(true);
  tbSubItem_PreviewCanvas->setChecked(true);
}

void Neu::handDataToPreview() {
  if (!m_PreviewCanvas || m_SystemStatus == NODATALOADED) return;
  m_PreviewCanvas->Dataset(m_VolumeData->getDataset());
  m_PreviewCanvas->SystemStatus(OpenGLPreviewCanvas::READY);
  m_PreviewCanvas->OriginalImagePlane(m_ImagePlane);
  m_PreviewCanvas->CanvasBackColor(colorOf(colDia_BackColor));
  m_PreviewCanvas->LightModel(m_Light);
  m_PreviewCanvas->TwoLevelRendering(chb_TwoLevelVR->isChecked());
  m_PreviewCanvas->Pramo(chb_Pramo->isChecked());
}

void Neu::perform_ActionPreviewCanvas() {
  const bool open = m_PreviewCanvas && m_PreviewCanvas->isVisible();
  if (open) {
    m_PreviewCanvas->hide();
    subItem_PreviewCanvas->setChecked(false);
    tbSubItem_PreviewCanvas->setChecked(false);
    return;
  }
  if (!m_PreviewCanvas) {
    createPreviewCanvas();
    handDataToPreview();
  }
  m_PreviewCanvas->show();
  subItem_PreviewCanvas->setChecked(true);
  tbSubItem_PreviewCanvas->setChecked(true);
}

void Neu::perform_ActionPreviewDefaultPosition() {
  if (!m_PreviewCanvas) return;
  m_PreviewCanvas->move(PREVIEWCANVAS_DEFAULTPOSX, PREVIEWCANVAS_DEFAULTPOSY);
  m_PreviewCanvas->update();
}

namespace {
/// A checkable item has toggled its check mark before its action runs; an action that does
/// nothing gives it back.
void undoToggle(QAction* n_Item) {
  if (n_Item) n_Item->setChecked(!n_Item->isChecked());
}
}  // namespace

void Neu::perform_ActionTransferFuncEditor(QAction* n_Trigger) {
  const bool open = m_TransferFuncWin.open();
  if (n_Trigger && open) {
    undoToggle(n_Trigger);
    return;
  }
  const int i = selectedObject();
  if (i < 0) {
    if (n_Trigger) undoToggle(n_Trigger);
    showError(QStringLiteral("Loading error"), QStringLiteral("Please choose a specific object first."));
    return;
  }
  if (open) return;
  const std::string title = "of volume object \"" + cob_TransObj->currentText().toStdString() + "\"";
  m_TransferFuncWin =
      createTransferFuncWin(toolWindowContext(subItem_TransferFuncEditor, tbSubItem_TransferFuncEditor), i,
                            m_TransFuncInput, title);
  // From a panel click or an edit button only the menu item is checked.
  subItem_TransferFuncEditor->setChecked(true);
  tbSubItem_TransferFuncEditor->setChecked(n_Trigger != nullptr);
}

void Neu::perform_ActionSliceViewer(QAction* n_Trigger) {
  if (m_SliceViewer.open() || !m_VolumeData->getDataset()) {
    undoToggle(n_Trigger);
    return;
  }
  m_SliceViewer =
      createSliceViewer(toolWindowContext(subItem_SliceViewer, tbSubItem_SliceViewer),
                        QFileInfo(QString::fromStdString(m_VolumeData->FileName())).fileName().toStdString());
  subItem_SliceViewer->setChecked(true);
  tbSubItem_SliceViewer->setChecked(true);
}

void Neu::perform_ActionAnimationEditor(QAction* n_Trigger) {
  const auto& data = m_VolumeData->getDataset();
  if (m_AnimationWin.open() || m_RenderType == HARDWARE || !data) {
    undoToggle(n_Trigger);
    return;
  }
  // The animation's machine renders a copy of the camera with the window's settings.
  m_ImagePlane->Resolution(ControlValues::sideOfTrack(trb_ImageRes->value()));
  auto plane = std::make_shared<ImagePlane>(*m_ImagePlane);
  plane->transformImagePlane();
  const auto settings = controlValues().machineSettings(
      m_DensityInterpolationMode, m_GradientEstimationMode, m_VoxelIDInterpolationMode,
      m_GradientInterpolationMode, chb_TwoLevelVR->isChecked(), chb_Pramo->isChecked());
  AnimationSetUp setUp{
      Scenes::MachineFactory::create(data, plane, colorOf(colDia_BackColor), nullptr, settings),
      m_Canvas->getCanvas()->width(), m_Canvas->getCanvas()->height(), std::make_shared<Light>(*m_Light)};
  // The editor asks the main window about its other workers before a Start; its own it knows.
  QPointer<Neu> self(this);
  ToolWindowContext context = toolWindowContext(subItem_AnimationEditor, tbSubItem_AnimationEditor);
  context.busy = [self] { return self && self->isBusyBesidesAnimation(); };
  m_AnimationWin = createAnimationWin(
      context, QFileInfo(QString::fromStdString(m_VolumeData->FileName())).fileName().toStdString(), setUp);
  subItem_AnimationEditor->setChecked(true);
  tbSubItem_AnimationEditor->setChecked(true);
}

ToolWindowContext Neu::toolWindowContext(QAction* n_MenuItem, QAction* n_ToolBarItem) {
  QPointer<Neu> self(this);
  // The editor's OK rebuilds tables that every worker reads, the animation's included.
  return {m_VolumeData, n_MenuItem, n_ToolBarItem, this, [self] { return self && self->isBusy(); },
          pan_TFPreview};
}

void Neu::perform_ActionAbout() {
  auto* about = new AboutWin(this);
  about->show();
}

void Neu::closeToolWindows() {
  if (auto* animation = qobject_cast<AnimationWin*>(m_AnimationWin.window.data()))
    animation->closeWithoutQuestion();
  for (ToolWindow* w : {&m_TransferFuncWin, &m_SliceViewer, &m_AnimationWin}) {
    if (w->window) w->window->close();
    w->window = nullptr;
  }
}

}  // namespace Pramo
