// The main window's wiring of its panels and its view and control actions: the coupled Basics
// controls, the check boxes, presets, the container bar's menus, the tool bars' camera and light
// steps, colours and the tool windows.
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QEventLoop>
#include <QFileInfo>

#include "app/ImportanceGroup.h"
#include "app/Neu.h"
#include "app/PanelWidgets.h"
#include "app/RenderControlsDock.h"
#include "app/RendererTabs.h"
#include "app/StatusPanel.h"
#include "display/OpenGLCanvas.h"
#include "display/OpenGLPreviewCanvas.h"
#include "scene/MachineFactory.h"
#include "ui/AboutWin.h"
#include "ui/AnimationWin.h"
#include "ui/ProgressWin.h"

namespace Pramo {

using PanelWidgets::colorOf;

using ControlValues = VolumeRenderer::SWVolumeRenderer::ControlValues;

using Tools::Matrix4;
using Tools::Vector3;
using Volume::DataLoader;

namespace {

// Axis 0 is X and 1 is Y; any other number falls through to Z, so an unexpected axis still gives a
// valid rotation matrix.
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

void Neu::connectPanels() {
  // Listens to triggered, which a click or trigger() emits but setChecked() does not. The handlers
  // below can therefore set check marks freely without starting themselves again. With this window
  // as the receiver, the connections end when it is destroyed.
  const auto on = [this](QAction* n_Action, auto n_Call) {
    connect(n_Action, &QAction::triggered, this, n_Call);
  };
  // A tool bar button tied to a menu item triggers it.
  const auto tie = [](QAction* n_Button, QAction* n_Item) {
    // The click is passed on to the menu item, so the handler is connected once, on the item, and
    // runs once whichever of the two was used.
    connect(n_Button, &QAction::triggered, n_Item, &QAction::trigger);
  };

  on(menu(MenuItem::LoadDataFile), &Neu::perform_ActionLoadDataFile);
  tie(bar(BarItem::LoadData), menu(MenuItem::LoadDataFile));
  on(menu(MenuItem::LoadMaskFile), &Neu::perform_ActionLoadMaskFile);
  tie(bar(BarItem::LoadMask), menu(MenuItem::LoadMaskFile));
  on(menu(MenuItem::LoadTransFunc), &Neu::perform_ActionLoadTransFunc);
  on(menu(MenuItem::SaveTransFunc), &Neu::perform_ActionSaveTransFunc);
  on(menu(MenuItem::LoadConfigFile), &Neu::perform_ActionLoadConfigFile);
  on(menu(MenuItem::SaveConfigFile), &Neu::perform_ActionSaveConfigFile);
  on(menu(MenuItem::SaveRenderedPicture), &Neu::perform_ActionSaveRenderedPicture);

  on(menu(MenuItem::LightColor), &Neu::perform_ActionLightColor);
  tie(bar(BarItem::LightColor), menu(MenuItem::LightColor));
  on(menu(MenuItem::BackColor), &Neu::perform_ActionBackColor);
  tie(bar(BarItem::BackColor), menu(MenuItem::BackColor));
  on(menu(MenuItem::AbsoluteLightView), [this] { perform_ActionLightViewMode(0); });
  on(menu(MenuItem::RelativeLightView), [this] { perform_ActionLightViewMode(1); });
  // Uses toggled instead of triggered, so a check mark set from code reaches the canvas as well as
  // one set by a click.
  connect(menu(MenuItem::LiveRendering), &QAction::toggled, this,
          [this](bool n_On) { m_Canvas->setLiveRendering(n_On); });

  // Menu item and button are both connected directly here instead of being tied. The handler sets
  // both check marks itself from whether the preview is visible.
  on(menu(MenuItem::PreviewCanvas), &Neu::perform_ActionPreviewCanvas);
  on(bar(BarItem::PreviewCanvas), &Neu::perform_ActionPreviewCanvas);
  on(menu(MenuItem::PreviewDefaultPosition), &Neu::perform_ActionPreviewDefaultPosition);
  // The lambda captures the action that was clicked, because the handler must know whose check
  // mark to give back when it opens nothing.
  for (QAction* item : {menu(MenuItem::TransferFuncEditor), bar(BarItem::TransferFuncEditor)})
    on(item, [this, item] { perform_ActionTransferFuncEditor(item); });
  // No checkable action was clicked on this route, so nullptr tells the handler that there is no
  // check mark to undo.
  connect(m_Tabs, &RendererTabs::editTransferFunctionClicked, this,
          [this] { perform_ActionTransferFuncEditor(nullptr); });
  for (QAction* item : {menu(MenuItem::SliceViewer), bar(BarItem::SliceViewer)})
    on(item, [this, item] { perform_ActionSliceViewer(item); });
  for (QAction* item : {menu(MenuItem::AnimationEditor), bar(BarItem::AnimationEditor)})
    on(item, [this, item] { perform_ActionAnimationEditor(item); });
  on(menu(MenuItem::About), &Neu::perform_ActionAbout);

  connect(m_Dock, &RenderControlsDock::interpolationChanged, this, &Neu::showInterpolationModes);
  connect(m_Dock, &RenderControlsDock::gradientEstimationChosen, this,
          &Neu::perform_ActionGradientEstimation);
  connect(m_Dock, &RenderControlsDock::renderTypeChosen, this, &Neu::perform_ActionRenderType);

  on(bar(BarItem::StartRendering), &Neu::perform_ActionRender);
  connect(m_Dock, &RenderControlsDock::renderClicked, this, &Neu::perform_ActionRender);
  on(bar(BarItem::StopRendering), &Neu::perform_ActionStopRendering);
  on(bar(BarItem::TranslateLeft), [this] { perform_ActionTranslate(0); });
  on(bar(BarItem::TranslateRight), [this] { perform_ActionTranslate(1); });
  on(bar(BarItem::TranslateUp), [this] { perform_ActionTranslate(2); });
  on(bar(BarItem::TranslateDown), [this] { perform_ActionTranslate(3); });
  on(bar(BarItem::ZoomIn), [this] { perform_ActionZoom(true); });
  on(bar(BarItem::ZoomOut), [this] { perform_ActionZoom(false); });
  on(bar(BarItem::VPCWRotation), [this] { perform_ActionViewPointRotation(true); });
  on(bar(BarItem::VPCCWRotation), [this] { perform_ActionViewPointRotation(false); });
  on(bar(BarItem::LightCWRotation), [this] { perform_ActionLightRotation(true); });
  on(bar(BarItem::LightCCWRotation), [this] { perform_ActionLightRotation(false); });
  on(bar(BarItem::ClearCanvas), [this] { m_Canvas->clearCanvas(); });
  // The resets are ignored without a message while a worker runs, as are the translate, zoom and
  // rotation steps.
  on(bar(BarItem::ResetViewDirection), [this] {
    if (!isBusy()) m_Canvas->resetViewPointPosition();
  });
  on(bar(BarItem::ResetLightDirection), [this] {
    if (!isBusy()) m_Canvas->resetLightDirection();
  });
  on(bar(BarItem::ResetLightAndView), [this] {
    if (isBusy()) return;
    m_Canvas->resetLightDirection();
    m_Canvas->resetViewPointPosition();
  });
  connect(m_ToolBars, &ToolBars::filePathSelected, this, &Neu::perform_ActionFilePathSelected);
  connect(m_ToolBars, &ToolBars::renderLevelSelected, this, &Neu::perform_ActionRenderLevelSelected);
  connect(m_ToolBars, &ToolBars::viewDirectionSelected, this, &Neu::perform_ActionViewDirectionSelected);

  connect(m_Dock, &RenderControlsDock::imageTrackScrolled, this, &Neu::perform_ActionImageResScrolled);
  connect(m_Dock, &RenderControlsDock::canvasTrackScrolled, this, &Neu::perform_ActionCanvasSizeScrolled);
  connect(m_Dock, &RenderControlsDock::samplingFactorSelected, this,
          &Neu::perform_ActionSamplingFactorSelected);
  // The preview may not exist yet. A threshold changed before then is not lost, since
  // createPreviewCanvas() reads the dock's current values.
  connect(m_Dock, &RenderControlsDock::opacityThresholdChanged, this, [this](double v) {
    if (m_PreviewCanvas) m_PreviewCanvas->OpacityThreshold(static_cast<float>(v));
  });
  connect(m_Dock, &RenderControlsDock::gradientThresholdChanged, this, [this](double v) {
    if (m_PreviewCanvas) m_PreviewCanvas->GradientThreshold(static_cast<float>(v));
  });
  connect(m_Dock, &RenderControlsDock::twoLevelToggled, this, &Neu::perform_ActionTwoLevelChanged);
  connect(m_Dock, &RenderControlsDock::objectSelected, this, &Neu::perform_ActionTransObjSelected);
  // Adding an object is the same operation as loading a mask file, so both share one handler.
  connect(m_Dock, &RenderControlsDock::addObjectClicked, this, &Neu::perform_ActionLoadMaskFile);
  connect(m_Dock, &RenderControlsDock::deleteObjectClicked, this, &Neu::perform_ActionDeleteVolumeObject);

  // The tabs call this whenever they need the function, so it works with the input, tab and
  // pipeline of that moment. A null result means there is nothing to preview: no data is loaded,
  // or a tab other than DVRTAB is in front.
  m_Tabs->setPreviewSource([this]() -> RendererTabs::Function {
    if (m_SystemStatus == NODATALOADED || m_Tabs->currentIndex() != ControlValues::DVRTAB) return nullptr;
    return ControlValues::previewFunction(m_TransFuncInput, selectedPipeline());
  });
  connect(m_Tabs, &RendererTabs::assignClicked, this, &Neu::perform_ActionAssign);
  connect(m_Tabs, &RendererTabs::resetClicked, this, &Neu::perform_ActionReset);
  connect(m_Tabs, &QTabWidget::currentChanged, this, &Neu::perform_ActionRenderControlTabChanged);

  connect(m_Importance, &ImportanceGroup::activeChanged, this, &Neu::perform_ActionPramoChanged);
  connect(m_Importance, &ImportanceGroup::objectSelected, this, &Neu::perform_ActionPramoObjectSelected);
  connect(m_Importance, &ImportanceGroup::importanceChanged, this,
          &Neu::perform_ActionPramoImportanceChanged);
  connect(m_Importance, &ImportanceGroup::assignClicked, this, &Neu::perform_ActionPramoAssign);
  connect(m_Importance, &ImportanceGroup::resetClicked, this, &Neu::perform_ActionPramoReset);

  m_ToolBars->showBackColor(Color(0, 0, 0));
  m_ToolBars->showLightColor(Color(255, 255, 255));
}

// ---------------------------------------------------------------------------------------------
// Basics tab

void Neu::perform_ActionImageResScrolled(int n_Value) {
  // A refused move drops n_Value and writes the dock's own two track values back, so slider and
  // settings agree again.
  if (refuseWhileBusy(QStringLiteral("Image Resolution"))) {
    m_Dock->setTracks(m_Dock->imageTrack(), m_Dock->canvasTrack());
    return;
  }
  // The moved track goes in with its new value, the other with its present one, and both come
  // back. Moving one slider can therefore shift the other to keep the relation set by the sampling
  // factor. Both results must be stored, not just the one the user moved.
  const auto t = ControlValues::imageTrackMoved(m_Dock->samplingFactor(), {n_Value, m_Dock->canvasTrack()});
  m_Dock->setTracks(t.Image, t.Canvas);
  setCanvasImageElements();
}

void Neu::perform_ActionCanvasSizeScrolled(int n_Value) {
  if (refuseWhileBusy(QStringLiteral("Canvas Size"))) {
    m_Dock->setTracks(m_Dock->imageTrack(), m_Dock->canvasTrack());
    return;
  }
  // Mirror of the image track's handler: here n_Value is the canvas position and the image track
  // is the one that may have to follow.
  const auto t = ControlValues::canvasTrackMoved(m_Dock->samplingFactor(), {m_Dock->imageTrack(), n_Value});
  m_Dock->setTracks(t.Image, t.Canvas);
  setCanvasImageElements();
}

void Neu::perform_ActionSamplingFactorSelected(int n_Index) {
  // A negative index means that no entry is selected, so there is no factor to apply.
  if (n_Index < 0) return;
  // While m_Filling is set the change comes from the program and not from the user, so it is
  // accepted even if a worker is running.
  if (!m_Filling && refuseWhileBusy(QStringLiteral("Sampling Factor"))) {
    m_Dock->showSamplingFactor(m_SamplingFactor);
    return;
  }
  // Remembers the last accepted index. The refusal above needs it, because by then the dock
  // already shows the user's new choice.
  m_SamplingFactor = n_Index;
  const auto t = ControlValues::factorChosen(n_Index, {m_Dock->imageTrack(), m_Dock->canvasTrack()});
  m_Dock->setTracks(t.Image, t.Canvas);
  setCanvasImageElements();
}

// ---------------------------------------------------------------------------------------------
// Check boxes, importance

void Neu::perform_ActionTwoLevelChanged(bool n_Checked) {
  // Importance depends on two-level rendering, so switching the latter off also switches
  // importance off. perform_ActionPramoChanged() keeps the other half of the rule by switching
  // two-level on.
  if (m_PreviewCanvas) m_PreviewCanvas->TwoLevelRendering(n_Checked);
  if (!n_Checked) m_Importance->setActive(false);
}

void Neu::perform_ActionPramoChanged(bool n_Checked) {
  // Switching importance on forces two-level rendering in the dock and in the preview, where it is
  // set before Pramo. Switching importance off leaves two-level rendering as it is.
  if (n_Checked) {
    m_Dock->setTwoLevel(true);
    if (m_PreviewCanvas) {
      m_PreviewCanvas->TwoLevelRendering(true);
      m_PreviewCanvas->Pramo(true);
    }
  } else if (m_PreviewCanvas) {
    m_PreviewCanvas->Pramo(false);
  }
}

void Neu::perform_ActionPramoObjectSelected(int n_Index) {
  const auto& data = m_VolumeData->getDataset();
  // Ignores selections made while the lists are being filled, and indexes outside the object
  // count. The range check must come before the cast: -1 as a uint16_t would become 65535.
  if (m_Filling || !data || n_Index < 0 || n_Index >= data->ObjectCount()) return;
  m_Importance->showImportance(data->getObjectMember(static_cast<uint16_t>(n_Index))->Importance());
}

void Neu::perform_ActionPramoImportanceChanged(double n_Value) {
  const auto& data = m_VolumeData->getDataset();
  const int i = m_Importance->selectedObject();
  // The value belongs to the object selected in the group. Without data or a valid selection there
  // is nothing to write it to.
  if (!data || i < 0 || i >= data->ObjectCount()) return;
  auto* object = data->getObjectMember(static_cast<uint16_t>(i));
  // A worker's footprint reads the importances.
  if (refuseWhileBusy(QStringLiteral("Importance setting error"))) {
    m_Importance->showImportance(object->Importance());
    return;
  }
  // Rounds to a whole number before narrowing. In the default rounding mode ties go to the even
  // neighbour, so 2.5 is stored as 2 and 3.5 as 4.
  object->Importance(static_cast<uint16_t>(std::nearbyint(n_Value)));
}

// ---------------------------------------------------------------------------------------------
// Presets and the container bar's menus

void Neu::perform_ActionRenderLevelSelected(int n_Index) {
  if (n_Index < 0) return;
  const auto preset = ControlValues::qualityPreset(n_Index);
  // Selecting the factor can run perform_ActionSamplingFactorSelected() through the dock's signal,
  // and a refusal there puts the old factor back. Reading the dock again reveals this: with factor
  // 1 in use, a preset asking for 3 and a running worker, the dock shows 1 again, and the rest of
  // the preset is skipped.
  m_Dock->selectSamplingFactor(preset.Factor);
  if (m_Dock->samplingFactor() != preset.Factor) return;  // refused while busy
  // Called directly as well, so the tracks are fitted to the preset's factor whether or not the
  // selection above signalled a change.
  perform_ActionSamplingFactorSelected(preset.Factor);
  ControlValues::OptimationFields fields;
  fields.SamplingTrack = preset.SamplingTrack;
  fields.OpacityThreshold = preset.OpacityThreshold;
  fields.GradientThreshold = preset.GradientThreshold;
  m_Dock->setOptimationFields(fields);
  m_Dock->setInterpolationModes(
      {preset.DensityInterpolation, preset.GradientInterpolation, preset.VoxelIDInterpolation});
  // Gradients are touched only once the system is READY. A preset that names neither of the two
  // actions leaves the current estimation mode alone. Mode 1 stands for regression and mode 0 for
  // central differences.
  if (m_SystemStatus == READY) {
    if (preset.Gradient == ControlValues::GradientAction::Regression) perform_ActionGradientEstimation(1);
    if (preset.Gradient == ControlValues::GradientAction::CentralDifferences)
      perform_ActionGradientEstimation(0);
  }
}

void Neu::showInterpolationModes() {
  // The three entries are in the order density, gradient, voxel ID, the same order in which the
  // presets pass them to the dock.
  const auto m = m_Dock->interpolationModes();
  m_Status->showInterpolationModes(ControlValues::interpolationChecks(m[0], m[1], m[2]).NearestNeighbour);
}

void Neu::perform_ActionGradientEstimation(uint8_t n_Mode) {
  // Choosing the mode already in use only refreshes the dock, so it neither asks about running
  // workers nor repeats a possibly long computation.
  if (n_Mode == m_GradientEstimationMode) {
    m_Dock->showGradientEstimation(n_Mode);
    return;
  }
  // The recomputation would change what a worker reads.
  if (refuseWhileBusy(QStringLiteral("Gradient Estimation"))) {
    m_Dock->showGradientEstimation(m_GradientEstimationMode);
    return;
  }
  // The mode is stored in the window and in the loader before any recomputation starts, and it
  // stays chosen even if one of the returns below means that no pass runs.
  m_GradientEstimationMode = n_Mode;
  m_VolumeData->GradientEstimationMode(n_Mode);
  m_Dock->showGradientEstimation(n_Mode);
  m_Status->showGradientEstimation(n_Mode);
  const auto& data = m_VolumeData->getDataset();
  if (m_SystemStatus != READY || !data) return;
  // Without precomputed gradients, mode 0 has nothing to replace and no pass is needed. If
  // gradients from an earlier pass exist, they must be recomputed for the new mode. Any other mode
  // goes on in both cases.
  if (n_Mode == 0 && !data->GradientsPreCalculated()) return;
  // A volume whose estimated memory exceeds the limit gets no precomputation at all.
  if (DataLoader::memoryEstimateMB(data->VolumeDimension()) > DataLoader::MaxUsableMemory) return;
  recalculateGradients();
}

void Neu::recalculateGradients() {
  // Runs the gradient pass on a worker while this call waits in a local event loop. To the caller
  // it looks synchronous, yet the progress window keeps being repainted and can take input.
  setCursor(Qt::WaitCursor);
  auto progress = createModalProgressWin(std::string(), std::string());
  m_VolumeData->setProgressbarHandler(progress);
  progress->Show();
  // The worker gets its own copies of the loader and of the shared result flag. The event loop is
  // captured by reference, which holds only because this function does not return while the job is
  // running.
  auto loader = m_VolumeData;
  auto completed = std::make_shared<bool>(false);
  QEventLoop loop;
  // Points at a local variable, so it is valid only during the wait and has to be cleared before
  // this function returns.
  m_GradientLoop = &loop;
  m_Jobs.start(JobTracker::Kind::Gradient, progress,
               [loader, completed, &loop](const JobTracker::HandBack& n_Back) {
                 // An exception must not leave the worker; it counts as an incomplete pass, the
                 // same as a false result.
                 try {
                   *completed = loader->calculateGradients();
                 } catch (...) {
                   *completed = false;
                 }
                 // Handed back on both paths, after success and after an exception, since the
                 // waiting loop depends on it to wake up.
                 n_Back.finish([&loop] { loop.quit(); });
               });
  // The application-modal progress window keeps every other window from input meanwhile; its end
  // (or a stop of every worker) ends the loop.
  while (m_Jobs.running(JobTracker::Kind::Gradient)) loop.exec();
  m_GradientLoop = nullptr;
  // A cancelled pass leaves the caster to estimate; never zero gradients marked as computed.
  if (const auto& data = loader->getDataset()) data->GradientsPreCalculated(*completed);
  // Detaches the progress window from the loader, so later loader work does not report to a window
  // whose job is over.
  m_VolumeData->setProgressbarHandler(nullptr);
  unsetCursor();
}

void Neu::perform_ActionRenderType(uint8_t n_Type) {
  // No hardware renderer exists; the type stays software.
  m_Dock->showSoftwareRenderer();
  // A request for hardware leaves m_RenderType untouched; the dock has already been set back to
  // software above.
  if (n_Type == HARDWARE) return;
  m_RenderType = SOFTWARE;
  m_Status->showSoftwareRenderer();
}

// ---------------------------------------------------------------------------------------------
// Camera and light

void Neu::perform_ActionViewDirectionSelected(int n_Index) {
  // The index is cast straight to StandardView, so the order of the list's entries must match the
  // order of that enumeration.
  if (n_Index < 0 || !m_VolumeData->getDataset()) return;
  if (refuseWhileBusy(QStringLiteral("Standard View"))) return;
  placeStandardView(static_cast<RenderSetup::StandardView>(n_Index));
}

void Neu::perform_ActionTranslate(int n_Direction) {
  if (m_SystemStatus != READY || isBusy()) return;
  const float step = m_StepLength;
  Vector3 move;
  Vector3 proxy;
  // Directions are 0 left, 1 right, 2 up and 3 down, as wired in connectPanels(). The image plane
  // moves along its own view vectors, the proxy along fixed X and Y. With a step of 2, left moves
  // the plane by +2 times its horizontal vector and the proxy by (-2, 0, 0); up uses +2 for both.
  // The sign is thus reversed between them horizontally but not vertically.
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
  // The matrix is changed before the plane is transformed, so the transformation already includes
  // this step. The proxy gets its own matrix and is redrawn to show the new position.
  m_ImagePlane->modifyTranslateMatrix(Matrix4::CreateTranslationMatrix(move));
  m_ImagePlane->transformImagePlane();
  m_Canvas->modifyProxyObjectTransMatrix(Matrix4::CreateTranslationMatrix(proxy));
  m_Canvas->drawProxy();
}

void Neu::perform_ActionZoom(bool n_In) {
  if (m_SystemStatus != READY || isBusy()) return;
  // A step that would leave the plane without a size is not taken.
  if (!RenderSetup::tryZoomStep(*m_ImagePlane, n_In)) return;
  // The proxy takes the factor of the opposite name: zooming in scales it by ZOOMOUTFACTOR. Here
  // the drawn object itself is scaled, whereas tryZoomStep() works on the image plane.
  m_Canvas->modifyProxyObjectTransMatrix(
      Matrix4::CreateScaleUniformMatrix(n_In ? RenderSetup::ZOOMOUTFACTOR : RenderSetup::ZOOMINFACTOR));
  m_Canvas->drawProxy();
}

void Neu::perform_ActionViewPointRotation(bool n_Clockwise) {
  if (m_SystemStatus != READY || isBusy()) return;
  const int axis = m_ToolBars->viewPointRotationAxis();
  // Clockwise is the negative angle. About X a clockwise step gives the camera -ROTATIONSTEP and
  // the display +ROTATIONSTEP; about Y or Z both get -ROTATIONSTEP.
  const double theta = n_Clockwise ? -ROTATIONSTEP : ROTATIONSTEP;
  // The display turns the other way about X only.
  const Matrix4 rc = rotationAbout(axis, theta);
  const Matrix4 rp = rotationAbout(axis, axis == 0 ? -theta : theta);
  // The light is passed along with the plane, which is why the light's direction display is
  // refreshed here too and its arrow is turned with the proxy below.
  RenderSetup::rotateViewPoint(*m_ImagePlane, *m_Light, rc);
  setViewDirectionDisplay();
  setLightDirectionDisplay();
  m_Canvas->modifyProxyObjectTransMatrix(rp);
  m_Canvas->drawProxy();
  // Turning the view changes the arrow's base rotation, while turning the light alone changes its
  // offset rotation. The two are kept apart, so each handler must use its own.
  m_Canvas->modifyLightObjectGLBaseRotation(rp);
  m_Canvas->drawLightArrow();
}

void Neu::perform_ActionLightRotation(bool n_Clockwise) {
  if (m_SystemStatus != READY || isBusy()) return;
  const int axis = m_ToolBars->lightRotationAxis();
  const double theta = n_Clockwise ? -ROTATIONSTEP : ROTATIONSTEP;
  const Matrix4 rl = rotationAbout(axis, theta);
  const Matrix4 ra = rotationAbout(axis, axis == 0 ? -theta : theta);
  // Only the light turns; the image plane and the proxy keep their position, so neither is
  // updated.
  RenderSetup::rotateLight(*m_Light, rl);
  setLightDirectionDisplay();
  m_Canvas->modifyLightObjectGLOffsetRotation(ra);
  m_Canvas->drawLightArrow();
}

// ---------------------------------------------------------------------------------------------
// Colours and light view

void Neu::perform_ActionBackColor() {
  // The dialog also serves as the store of the current back colour: the preview and the animation
  // read it from there when they are created.
  if (colDia_BackColor->exec() != QDialog::Accepted) return;
  const Color c = colorOf(colDia_BackColor);
  m_Canvas->CanvasBackColor(c);
  // Clearing comes after the colour is set, so the canvas is cleared with the new colour and not
  // the previous one.
  m_Canvas->clearCanvas();
  if (m_PreviewCanvas) {
    m_PreviewCanvas->CanvasBackColor(c);
    m_PreviewCanvas->clearCanvas();
  }
  m_ToolBars->showBackColor(c);
}

void Neu::perform_ActionLightColor() {
  if (colDia_LightColor->exec() != QDialog::Accepted) return;
  const Color c = colorOf(colDia_LightColor);
  m_ToolBars->showLightColor(c);
  // The shared light keeps the colour even when no data is loaded. In that state only the handover
  // to the main canvas is left out.
  m_Light->LightColor(c.ToArgb());
  if (m_SystemStatus != NODATALOADED) m_Canvas->LightModel(m_Light);
  if (m_PreviewCanvas) m_PreviewCanvas->LightModel(m_Light);
}

void Neu::perform_ActionLightViewMode(uint8_t n_Mode) {
  // Mode 0 is the absolute and 1 the relative light view. The menu is updated before the early
  // return, so choosing the current mode again still leaves its check marks right.
  m_Menus->showLightViewMode(n_Mode);
  if (m_LightViewMode == n_Mode) return;
  m_LightViewMode = n_Mode;
  m_Canvas->setLightViewMode(n_Mode);
}

// ---------------------------------------------------------------------------------------------
// Tool windows

void Neu::createPreviewCanvas() {
  // Expects that no preview exists, as the pointer is simply overwritten. The thresholds and the
  // back colour come from the controls' present state.
  m_PreviewCanvas =
      new OpenGLPreviewCanvas(PREVIEWCANVAS_DEFAULTPOSX, PREVIEWCANVAS_DEFAULTPOSY, colorOf(colDia_BackColor),
                              static_cast<float>(m_Dock->optimationFields().OpacityThreshold),
                              static_cast<float>(m_Dock->optimationFields().GradientThreshold), this);
  m_PreviewCanvas->setObjectName(QStringLiteral("m_PreviewCanvas"));
  // Closing the preview destroys it, whereas hiding it keeps the object and its data. The toggle
  // action hides it for this reason.
  m_PreviewCanvas->setAttribute(Qt::WA_DeleteOnClose);
  m_PreviewCanvas->setControlSubItem(menu(MenuItem::PreviewCanvas));
  m_PreviewCanvas->setControlTbSubItem(bar(BarItem::PreviewCanvas));
  // The callbacks below are stored in the preview and may be called late. The guarded pointer
  // turns null once the main window is gone, and they then answer with no window or with a
  // refusal.
  QPointer<Neu> self(this);
  m_PreviewCanvas->setProgressWinFactory(
      [self](const std::string& n_Title,
             const std::string& n_Description) -> std::shared_ptr<Interfaces::IProgressWin> {
        if (!self) return nullptr;
        return self->createProgressWin(n_Title, n_Description);
      });
  // Asked before the preview starts rendering; false means it must not start. This keeps it from
  // running beside a worker of the main window.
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
  menu(MenuItem::PreviewCanvas)->setChecked(true);
  bar(BarItem::PreviewCanvas)->setChecked(true);
}

void Neu::handDataToPreview() {
  // Brings a newly created preview up to the window's present state. Without loaded data there is
  // nothing to hand over, and the preview is not marked READY.
  if (!m_PreviewCanvas || m_SystemStatus == NODATALOADED) return;
  m_PreviewCanvas->Dataset(m_VolumeData->getDataset());
  m_PreviewCanvas->SystemStatus(OpenGLPreviewCanvas::READY);
  m_PreviewCanvas->OriginalImagePlane(m_ImagePlane);
  m_PreviewCanvas->CanvasBackColor(colorOf(colDia_BackColor));
  m_PreviewCanvas->LightModel(m_Light);
  m_PreviewCanvas->TwoLevelRendering(m_Dock->twoLevel());
  m_PreviewCanvas->Pramo(m_Importance->isActive());
}

void Neu::perform_ActionPreviewCanvas() {
  // A hidden preview counts as not open, so the next click shows it again instead of building a
  // new one.
  const bool open = m_PreviewCanvas && m_PreviewCanvas->isVisible();
  if (open) {
    m_PreviewCanvas->hide();
    // Both marks are set outright. The clicked item has already toggled itself but the other has
    // not, so flipping them would leave the pair in disagreement.
    menu(MenuItem::PreviewCanvas)->setChecked(false);
    bar(BarItem::PreviewCanvas)->setChecked(false);
    return;
  }
  if (!m_PreviewCanvas) {
    // Data is handed over only on creation; a preview that was merely hidden is shown again with
    // what it already holds.
    createPreviewCanvas();
    handDataToPreview();
  }
  m_PreviewCanvas->show();
  menu(MenuItem::PreviewCanvas)->setChecked(true);
  bar(BarItem::PreviewCanvas)->setChecked(true);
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
  // A null n_Trigger means a panel click or an edit button. If the editor is already open, a menu
  // or tool bar click has just removed a check mark that must come back.
  const bool open = m_TransferFuncWin.open();
  if (n_Trigger && open) {
    undoToggle(n_Trigger);
    return;
  }
  // A negative index means that no single object is selected. The editor works on one object's
  // function, so it cannot open without one.
  const int i = selectedObject();
  if (i < 0) {
    if (n_Trigger) undoToggle(n_Trigger);
    showError(QStringLiteral("Loading error"), QStringLiteral("Please choose a specific object first."));
    return;
  }
  // Reached with an open editor only when there was no trigger, as the triggered case has returned
  // above. The existing window stays as it is.
  if (open) return;
  const std::string title = "of volume object \"" + m_Dock->selectedObjectName().toStdString() + "\"";
  m_TransferFuncWin = createTransferFuncWin(
      toolWindowContext(menu(MenuItem::TransferFuncEditor), bar(BarItem::TransferFuncEditor)), i,
      m_TransFuncInput, title);
  // From a panel click or an edit button only the menu item is checked.
  menu(MenuItem::TransferFuncEditor)->setChecked(true);
  bar(BarItem::TransferFuncEditor)->setChecked(n_Trigger != nullptr);
}

void Neu::perform_ActionSliceViewer(QAction* n_Trigger) {
  // One viewer at a time, and only with data. In either refused case the clicked item gets its
  // former check mark back.
  if (m_SliceViewer.open() || !m_VolumeData->getDataset()) {
    undoToggle(n_Trigger);
    return;
  }
  // The title shows the bare file name without its folders: "scans/head.dat" becomes "head.dat".
  m_SliceViewer =
      createSliceViewer(toolWindowContext(menu(MenuItem::SliceViewer), bar(BarItem::SliceViewer)),
                        QFileInfo(QString::fromStdString(m_VolumeData->FileName())).fileName().toStdString());
  menu(MenuItem::SliceViewer)->setChecked(true);
  bar(BarItem::SliceViewer)->setChecked(true);
}

void Neu::perform_ActionAnimationEditor(QAction* n_Trigger) {
  const auto& data = m_VolumeData->getDataset();
  if (m_AnimationWin.open() || m_RenderType == HARDWARE || !data) {
    undoToggle(n_Trigger);
    return;
  }
  // The animation's machine renders a copy of the camera with the window's settings.
  m_ImagePlane->Resolution(ControlValues::sideOfTrack(m_Dock->imageTrack()));
  // Plane and light are copied, so moving them during an animation does not disturb the main
  // window's camera and light.
  auto plane = std::make_shared<ImagePlane>(*m_ImagePlane);
  plane->transformImagePlane();
  const auto settings = machineSettings(m_Dock->twoLevel(), m_Importance->isActive());
  AnimationSetUp setUp{
      Scenes::MachineFactory::create(data, plane, colorOf(colDia_BackColor), nullptr, settings),
      m_Canvas->getCanvas()->width(), m_Canvas->getCanvas()->height(), std::make_shared<Light>(*m_Light)};
  // The editor asks the main window about its other workers before a Start; its own it knows.
  QPointer<Neu> self(this);
  ToolWindowContext context =
      toolWindowContext(menu(MenuItem::AnimationEditor), bar(BarItem::AnimationEditor));
  // Replaces the general busy test from toolWindowContext(), which would also count the
  // animation's own worker.
  context.busy = [self] { return self && self->isBusyBesidesAnimation(); };
  m_AnimationWin = createAnimationWin(
      context, QFileInfo(QString::fromStdString(m_VolumeData->FileName())).fileName().toStdString(), setUp);
  menu(MenuItem::AnimationEditor)->setChecked(true);
  bar(BarItem::AnimationEditor)->setChecked(true);
}

ToolWindowContext Neu::toolWindowContext(QAction* n_MenuItem, QAction* n_ToolBarItem) {
  // The context outlives this call inside the tool window. If the main window is gone, the busy
  // test answers false instead of reaching into a destroyed object.
  QPointer<Neu> self(this);
  // The editor's OK rebuilds tables that every worker reads, the animation's included.
  return {m_VolumeData,          n_MenuItem, n_ToolBarItem, this, [self] { return self && self->isBusy(); },
          m_Tabs->previewPanel()};
}

void Neu::perform_ActionAbout() {
  // show() returns at once, so the window must live on the heap; this window is passed to it as
  // the parent.
  auto* about = new AboutWin(this);
  about->show();
}

void Neu::closeToolWindows() {
  // The animation window goes first, by the route that asks nothing, so that an ordinary close()
  // cannot stop at a question to the user.
  if (auto* animation = qobject_cast<AnimationWin*>(m_AnimationWin.window.data()))
    animation->closeWithoutQuestion();
  for (ToolWindow* w : {&m_TransferFuncWin, &m_SliceViewer, &m_AnimationWin}) {
    // A window may never have been opened or may be gone already, hence the test. Clearing the
    // pointer afterwards makes a repeated call harmless.
    if (w->window) w->window->close();
    w->window = nullptr;
  }
}

}  // namespace Pramo
