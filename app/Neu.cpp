/*
 * Assembles the main window from its panels and canvases and moves it between its states. The
 * constructor builds the panels, connects them and then enters the no-data state; a loaded data
 * set leads to the ready state, which derives a new camera and light and hands them to the canvas,
 * and from there to single-level or two-level rendering and back to ready after each picture. The
 * switches share m_SystemStatus, m_ImageDrawn, the camera, the light and the session, and rely on
 * the order of their steps. Background work is known through m_Jobs, which decides whether an
 * action is refused and what closing has to stop first.
 */
#include "app/Neu.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QSettings>

#include "app/BookmarksMenu.h"
#include "app/CanvasArea.h"
#include "app/FileDialogs.h"
#include "app/ImportanceGroup.h"
#include "app/MainMenus.h"
#include "app/PanelWidgets.h"
#include "app/RecentScenes.h"
#include "app/RenderControlsDock.h"
#include "app/RendererTabs.h"
#include "app/StatusPanel.h"
#include "app/ToolBars.h"
#include "app/ToolTipStyle.h"
#include "display/OpenGLCanvas.h"
#include "display/OpenGLPreviewCanvas.h"
#include "scene/Session.h"
#include "ui/ObjectDescriptionInput.h"
#include "ui/ProgressWin.h"
#include "ui/WheelFocus.h"

// The bundled icons live in a static library: their registration must be asked for.
static void initialisePramoResources() { Q_INIT_RESOURCE(pramo); }

namespace Pramo {

using PanelWidgets::colorOf;
using Volume::DataLoader;

Neu::Neu(QWidget* n_Parent)
    : QMainWindow(n_Parent),
      m_ImagePlane(std::make_shared<ImagePlane>()),
      m_Light(std::make_shared<Light>()),
      m_TransFuncInput(std::make_shared<Transferfunction>()) {
  // The resources must be registered before the icon path below is looked up, or the fallback icon
  // would be empty. Q_INIT_RESOURCE cannot be used inside a namespace, which is why the function
  // stands outside Pramo.
  initialisePramoResources();
  adoptSession(std::make_shared<Scenes::Session>());
  setObjectName(QStringLiteral("Neu"));
  setWindowIcon(QIcon::fromTheme(QStringLiteral("pramo"), QIcon(QStringLiteral(":/icons/pramo.svg"))));
  m_MdiArea = new QMdiArea(this);
  m_MdiArea->setObjectName(QStringLiteral("mdiArea"));
  setCentralWidget(m_MdiArea);
  // Built in this order, the controls take the focus in it.
  m_Menus = new MainMenus(menuBar());
  m_ToolBars = new ToolBars(this);
  m_Dock = new RenderControlsDock(this, this);
  addDockWidget(Qt::LeftDockWidgetArea, m_Dock);
  // The tabs and the importance group are obtained from the dock, so the dock has to exist first.
  // Likewise the bookmarks and recent scenes below need the finished menus.
  m_Tabs = m_Dock->rendererTabs();
  m_Importance = m_Dock->importance();
  m_Status = new StatusPanel(statusBar());
  m_Bookmarks = new BookmarksMenu(menuBar(), m_Menus->toolsMenu());
  m_RecentScenes = new RecentScenes(m_Menus->recentScenesMenu(), m_Menus);
  // This has to come before initialize_Elements, which uses the file dialogs and reads the
  // canvas's background colour from its colour dialog.
  buildDialogs();
  connectPanels();
  connectFirstLook();
  connectSceneActions();
  watchOtherWorkers();
  // The no-data switch in here already calls showClipping, before buildClipping has run, so
  // showClipping must cope with a clipping panel that does not exist yet. In turn, the canvas
  // exists only after this call.
  initialize_Elements();
  buildClipping();
  // findChildren searches the whole widget tree, but just as it is now: a widget created later, or
  // given its first tool tip later, keeps Qt's own duration.
  for (QWidget* child : findChildren<QWidget*>())
    if (!child->toolTip().isEmpty()) child->setToolTipDuration(ToolTipStyle::SHOWDURATION);
  // The wheel over the side panel scrolls it instead of changing the control under the mouse.
  wheelOnlyWithFocus(this);
}

void Neu::watchOtherWorkers() {
  // Each watch registers a question that is asked anew, not a stored state. The dialog and the
  // preview are QPointers, so once they are deleted the null test makes them count as idle.
  m_Jobs.watch("mask", [this] { return m_ObjectDialog && m_ObjectDialog->isReading(); });
  m_Jobs.watch("preview", [this] { return m_PreviewCanvas && m_PreviewCanvas->isRendering(); });
  m_Jobs.watch("editor", [this] { return m_TransferFuncWin.busy(); });
  m_Jobs.watch("slices", [this] { return m_SliceViewer.busy(); });
  m_Jobs.watch(ANIMATIONJOB, [this] { return m_AnimationWin.busy(); });
}

void Neu::stopWorkers() {
  // A worker blocked in a reader must not keep the user from quitting: it is left to the
  // process's exit.
  m_Jobs.stopAll();
  // Ends the nested event loop that waits for the gradient pass, so that the code waiting in it
  // can return. The pointer is null when no such loop exists, and stopWorkers can be called
  // repeatedly, as closeEvent and the destructor do.
  if (m_GradientLoop) m_GradientLoop->quit();
}

Neu::~Neu() {
  // The application must stop sending events through this window before its members are taken
  // apart.
  qApp->removeEventFilter(this);
  // Every worker ends before what it hands its results to goes away.
  stopWorkers();
  if (m_PreviewCanvas) {
    // The preview has a worker of its own, so it is waited for before the canvas is deleted. The
    // QPointer turns null with the deletion, and later tests of it see no preview.
    m_PreviewCanvas->cancelAndWait();
    delete m_PreviewCanvas.data();
  }
  closeToolWindows();
}

// ---------------------------------------------------------------------------------------------
// Messages, refusals, progress windows

void Neu::showMessage(int n_Icon, const QString& n_Caption, const QString& n_Text) {
  QMessageBox box(static_cast<QMessageBox::Icon>(n_Icon), n_Caption, n_Text, QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("messageBox"));
  // exec() runs an event loop of its own until the box is closed. Queued events are still
  // delivered meanwhile, so a caller cannot assume that the window's state is the same afterwards.
  box.exec();
}

void Neu::showError(const QString& n_Caption, const QString& n_Text) {
  showMessage(QMessageBox::Critical, n_Caption, n_Text);
}
void Neu::showWarning(const QString& n_Caption, const QString& n_Text) {
  showMessage(QMessageBox::Warning, n_Caption, n_Text);
}
void Neu::showInformation(const QString& n_Caption, const QString& n_Text) {
  showMessage(QMessageBox::Information, n_Caption, n_Text);
}

bool Neu::isBusyBesidesAnimation() const { return m_Jobs.busyBesides(ANIMATIONJOB); }

bool Neu::isBusy() const { return m_Jobs.busy(); }

bool Neu::refuseWhileBusy(const QString& n_Caption) {
  // The state is tested once, before the box opens. If the job ends while the box is shown, the
  // result is still true and the user has to repeat the action.
  if (!isBusy()) return false;
  showWarning(
      n_Caption,
      QStringLiteral(
          "Please wait until the rendering process has finished to avoid possible data inconsistency!"));
  return true;
}

std::shared_ptr<ProgressWin> Neu::createProgressWin(const std::string& n_Title,
                                                    const std::string& n_Description) {
  auto progress = std::make_shared<ProgressWin>(n_Title, n_Description, nullptr);
  ProgressWinWindow* window = progress->getWindow();
  // addSubWindow wraps the window in a QMdiSubWindow owned by the area. With WA_DeleteOnClose both
  // go when it is closed, while the returned ProgressWin lives as long as its shared pointers.
  QMdiSubWindow* sub = m_MdiArea->addSubWindow(
      window, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->adjustSize();
  // The position is computed in this window's coordinates and then mapped into the area. For a
  // window of 1200 x 900 and a progress window of 300 x 120 it is (600 - 300, 225 - 60) = (300,
  // 165), less the area's own offset.
  const QPoint inArea =
      m_MdiArea->mapFrom(this, QPoint(width() / 2 - sub->width(), height() / 4 - sub->height() / 2));
  // A progress window wider than half the main window would get a negative x; the limit of 0 keeps
  // its top left corner visible.
  sub->move(std::max(0, inArea.x()), std::max(0, inArea.y()));
  m_Status->followProgress(window);
  return progress;
}

std::shared_ptr<ProgressWin> Neu::createModalProgressWin(const std::string& n_Title,
                                                         const std::string& n_Description) {
  auto progress = std::make_shared<ProgressWin>(n_Title, n_Description, this);
  ProgressWinWindow* window = progress->getWindow();
  window->setWindowModality(Qt::ApplicationModal);
  // This is a top-level window, so its position is mapped to the screen and not into the area as
  // in createProgressWin.
  window->move(mapToGlobal(QPoint(width() / 2 - window->width(), height() / 4 - window->height() / 2)));
  m_Status->followProgress(window);
  return progress;
}

void Neu::updateBusyState() {
  // Nothing is disabled while busy (the actions refuse instead); only the cursor tells.
  if (!isBusy()) unsetCursor();
}

// ---------------------------------------------------------------------------------------------
// Start

void Neu::initialize_Elements() {
  // The flag marks changes made by the program. It stays set until the start values are in, also
  // across reinitialize_GUIComponents, which restores the value it found.
  m_Filling = true;
  reinitialize_GUIComponents();
  setWindowTitle(QString::fromLatin1(MAINTITLE));
  // The track positions are the side divided by 32 as whole numbers: a side of 512 gives 16.
  m_Dock->setTracks(DataLoader::CanvasSize / 32, DataLoader::CanvasSize / 32);
  m_StepLength = ControlValues::stepLengthOfCanvas(DataLoader::CanvasSize);

  // The render canvas: a borderless child window; its panel lies at (226, 80).
  m_Canvas = new OpenGLCanvas(226, 80, 786, 799, DataLoader::CanvasSize, DataLoader::CanvasSize,
                              colorOf(colDia_BackColor));
  m_Canvas->setObjectName(QStringLiteral("m_Canvas"));
  m_CanvasWindow = m_MdiArea->addSubWindow(m_Canvas, Qt::FramelessWindowHint);
  m_CanvasWindow->setObjectName(QStringLiteral("canvasWindow"));
  m_CanvasWindow->show();
  m_Canvas->getCanvas()->setAccessibleName(QStringLiteral("Render canvas"));
  // Dragging, its end and zooming on the canvas go straight to the live-rendering steps of this
  // window.
  m_Canvas->setViewDragHandler([this](const Tools::Matrix4& n_Rotation) { liveDragStep(n_Rotation); });
  m_Canvas->setViewCommitHandler([this] { liveCommit(); });
  m_Canvas->setViewZoomHandler([this] { liveZoomStep(); });
  // The canvas's child window fills the area and grows with the window (786 x 799 at the start).
  m_CanvasArea = new CanvasArea(m_MdiArea, m_CanvasWindow);
  m_CanvasArea->setFollowHandler([this](int n_Track) { canvasFollowsWindow(n_Track); });

  // The preview and the canvas have to exist before the no-data switch below: it uses the canvas
  // without a null test, and sets the preview's state only if there is one.
  createPreviewCanvas();
  placeOnScreen();

  setCanvasImageElements();
  setGUIElementsToNoDataLoadedStatus();

  m_ToolBars->selectStartItems();
  m_Dock->selectSamplingFactor(NORMALSAMPLING);

  m_RenderType = SOFTWARE;
  // The window and its panels keep these modes separately, so a start value has to be set in each
  // place. modes() later takes the estimation mode from the member but the interpolation modes
  // from the dock.
  m_GradientEstimationMode = 1;
  m_LightViewMode = 1;
  m_Dock->setInterpolationModes({1, 1, 0});
  m_Dock->showGradientEstimation(1);
  m_Status->showGradientEstimation(1);
  m_Dock->showRenderType(SOFTWARE);
  m_Status->showRenderType(SOFTWARE);
  setUpRendererType();
  m_Menus->showLightViewMode(1);
  m_Filling = false;
  // The lists' start selections trigger nothing: their actions are connected only now.
  m_ToolBars->connectLists();
  // The selection made above did not run its action, so it is called here once to put the start
  // factor into effect.
  perform_ActionSamplingFactorSelected(m_Dock->samplingFactor());
}

void Neu::reinitialize_GUIComponents() {
  // The old value is restored instead of false, so that a caller that is itself filling the
  // controls stays protected.
  const bool filling = m_Filling;
  m_Filling = true;
  m_FileDialogs->showConfiguredFolders();
  m_Dock->setControlValues(ControlValues::fromDefaults());
  m_Filling = filling;
}

// ---------------------------------------------------------------------------------------------
// State switches

void Neu::setGUIElementsToNoDataLoadedStatus() {
  m_SystemStatus = NODATALOADED;
  m_Canvas->SystemStatus(OpenGLCanvas::NODATALOADED);
  m_Canvas->clearCanvas();
  m_ImageDrawn = false;
  if (m_PreviewCanvas) {
    m_PreviewCanvas->TwoLevelRendering(false);
    m_PreviewCanvas->Pramo(false);
    m_PreviewCanvas->SystemStatus(OpenGLPreviewCanvas::NODATALOADED);
  }
  // The tool windows must not outlive their data.
  closeToolWindows();

  m_Menus->showDataLoaded(false);
  m_ToolBars->showDataLoaded(false);
  m_Dock->showDataLoaded(false);

  // The old session is still in place here, so this call can fill the object lists with the old
  // data set's name. The clearObjects calls further down therefore have to come after it.
  setGUIElementsToNonTwoLevelRenderingStatus();

  // New objects take the place of the old ones instead of the old ones being reset, so whoever
  // still shares an old one does not see it change. The canvas must be given the new camera
  // explicitly.
  adoptSession(std::make_shared<Scenes::Session>());
  m_ImagePlane = std::make_shared<ImagePlane>();
  m_Light = std::make_shared<Light>();
  m_TransFuncInput = std::make_shared<Transferfunction>();
  m_Canvas->ImagePlaneModel(m_ImagePlane);

  m_Status->showNoData();
  m_Dock->clearObjects();
  m_Importance->clearObjects();
  m_Tabs->repaintPreview();
  showClipping(true);
  // The scene and its bookmarks belonged to the data set.
  m_Bookmarks->setViews({});
  m_Bookmarks->showDataLoaded(false);
  m_SceneFile.clear();
  // This records the present state as unmodified, so it has to follow the steps that change the
  // state.
  markSceneClean();
}

void Neu::setGUIElementsToReadyStatus() {
  // A new data set: the live machine of the last one lets its volume go.
  m_Live = {};
  const auto& data = m_VolumeData->getDataset();
  // Without a data set the switch ends here, and the window's status and controls stay as they
  // were.
  if (!data) return;
  const auto& d = data->VolumeDimension();
  // The camera and the proxy box in the volume's proportions.
  const auto extent = data->renderDimensions();
  // The image side comes from the dock's track, so a resolution chosen before loading carries over
  // to the new camera.
  m_ImagePlane =
      RenderSetup::createStandardView(RenderSetup::StandardView::AlongZ, extent,
                                      static_cast<int16_t>(ControlValues::sideOfTrack(m_Dock->imageTrack())));
  m_Light = RenderSetup::createReadyLight(colorOf(colDia_LightColor).ToArgb());
  // The pipelines are prepared with the light's direction, so the light must have been created
  // just before.
  RenderSetup::prepareReadyDataSet(*data,
                                   controlValues().pipelineParameters(m_Light->OffsetLightDirection()));
  applyFirstLookOnReady();

  const QString path = QString::fromStdString(m_VolumeData->FileName());
  // The loader's file name becomes a mask's when one is added; the tool windows name the volume.
  m_DataFileName = QFileInfo(path).fileName();
  // Qt shows the "[*]" as an asterisk while the window is marked modified and hides it otherwise.
  // For "/data/scan.dat" the title reads "Pramo RayCaster - [loaded dataset] scan.dat".
  setWindowTitle(QString::fromLatin1(MAINTITLE) + QStringLiteral(" - [loaded dataset] ") +
                 QFileInfo(path).fileName() + QStringLiteral("[*]"));
  m_ToolBars->selectFilePath(path, true);

  setGUIElementsToNonTwoLevelRenderingStatus();
  m_Importance->showModels(QString::fromLatin1(RenderSetup::MAXIMUM_IMPORTANCE),
                           QString::fromLatin1(RenderSetup::COLOR_AND_OPACITY));

  m_Menus->showDataLoaded(true);
  m_ToolBars->showDataLoaded(true);
  m_Dock->showDataLoaded(true);
  // No picture of this data set exists yet; a drawn image of the previous one must not make saving
  // possible.
  m_ImageDrawn = false;

  m_Status->showVolumeDimension(d[0], d[1], d[2]);
  m_Status->showVoxelSpacing(data->VoxelSpacing());
  m_SystemStatus = READY;
  setViewDirectionDisplay();
  setLightDirectionDisplay();
  m_Status->showRayDistance(m_ImagePlane->RayDistanceWidth());
  m_Status->showStatus(QStringLiteral("Ready"));
  m_Tabs->repaintPreview();

  const auto ratios = ControlValues::proxyRatios(extent);
  const int side = m_Canvas->getCanvas()->width();
  // The canvas gets the new camera before its proxy box and light object are built and its
  // rotations are reset.
  m_Canvas->ImagePlaneModel(m_ImagePlane);
  m_Canvas->createProxyObjectGL(side, ratios);
  // The light object starts with two quarter turns, about Z and about Y, given in radians. Their
  // order in the product matters, since rotations about different axes do not commute.
  m_Canvas->createLightObjectGL(
      static_cast<int16_t>(side), m_Light,
      Tools::Matrix4::MultiplyMatices(Tools::Matrix4::CreateRotZMatrix(M_PI / 2.0),
                                      Tools::Matrix4::CreateRotYMatrix(M_PI / 2.0)));
  m_Canvas->SystemStatus(OpenGLCanvas::READY);
  m_Canvas->CanvasBackColor(colorOf(colDia_BackColor));
  m_Canvas->LightModel(m_Light);
  m_Canvas->resetTransformations();
  m_Canvas->setLightDirectionPanel(m_Status->lightDirectionPanel());
  m_Canvas->setViewDirectionPanel(m_Status->viewDirectionPanel());
  m_Canvas->setLightViewMode(m_LightViewMode);
  m_Canvas->clearCanvas();
  handDataToPreview();
  showClipping(true);
  m_Bookmarks->showDataLoaded(true);
  markSceneClean();
  unsetCursor();
}

void Neu::setGUIElementsToRenderedStatus() {
  m_SystemStatus = READY;
  m_Canvas->SystemStatus(OpenGLCanvas::READY);
  if (m_PreviewCanvas) m_PreviewCanvas->SystemStatus(OpenGLPreviewCanvas::READY);
  m_Status->showStatus(QStringLiteral("Ready"));
  // Enabled only once an image has been drawn (a cancelled rendering draws none).
  m_Menus->setPictureSaveable(m_ImageDrawn);
  // This also runs after a cancelled rendering, so the stop button is switched off whether or not
  // a picture came out.
  m_ToolBars->setStopEnabled(false);
  unsetCursor();
}

namespace {
QStringList objectNames(const Volume::DataStructures::VolumeData& n_Data) {
  QStringList names;
  // The names follow the order of the object IDs. A list index is thus a position and not an ID:
  // for the IDs 1, 4, 7 index 1 means object 4.
  for (const uint16_t id : n_Data.getObjectIDs())
    names << QString::fromStdString(n_Data.getObjectMember(id)->ObjectDescription());
  return names;
}
}  // namespace

void Neu::setGUIElementsToTwoLevelRenderingStatus() {
  const auto& data = m_VolumeData->getDataset();
  if (!data) return;
  m_Dock->showObjectsChoosable(true);
  m_Importance->setActivatable(true);
  if (!m_Dock->twoLevel()) m_Dock->setTwoLevel(true);
  RenderSetup::enterTwoLevelState(*data);
  // The list is taken once and shown in both the dock and the importance group, so the same index
  // means the same object in both.
  const QStringList names = objectNames(*data);
  m_Dock->showObjects(names);
  readBackRefilledObjects();
  m_Importance->showObjects(names);
  showClipping(false);
  perform_ActionPramoObjectSelected(0);
  m_Importance->selectFirstModels();
  // Only a count of exactly 2 enables deleting here; with another count the button stays as it is.
  if (data->ObjectCount() == 2) m_Dock->setDeleteEnabled(true);
  showImportanceHint();
  scheduleModifiedCheck();
  unsetCursor();
}

void Neu::setGUIElementsToNonTwoLevelRenderingStatus() {
  m_Dock->setTwoLevel(false);
  m_Importance->setActive(false);
  showImportanceHint();
  m_Dock->showObjectsChoosable(false);
  m_Importance->setActivatable(false);
  m_Importance->enableControls(false);
  unsetCursor();
  // This method also runs during start-up, so a missing loader counts as no data. The conditional
  // yields a value of its own, which the const reference keeps alive to the end of the method.
  const auto& data = m_VolumeData ? m_VolumeData->getDataset() : nullptr;
  if (data) {
    const QStringList name{QString::fromStdString(data->getGeneralDataObject().ObjectDescription())};
    // With one level the lists hold a single entry, the general data object, whose importance is
    // shown as well.
    m_Dock->showObjects(name);
    readBackRefilledObjects();
    m_Importance->showObjects(name);
    m_Importance->showImportance(data->getGeneralDataObject().Importance());
  }
}

void Neu::setCanvasImageElements() {
  // The two sides are independent: n is the resolution of the computed image, c the size at which
  // the canvas shows it.
  const int n = ControlValues::sideOfTrack(m_Dock->imageTrack());
  const int c = ControlValues::sideOfTrack(m_Dock->canvasTrack());
  m_Dock->showSides(n, c);
  if (m_Canvas) m_Canvas->set_OpenGLCanvasSize(c, c);
  m_ImagePlane->Resolution(n);
  // The ray distance depends on the resolution just set, so it is recomputed after it. Without
  // data the camera is a plain default object and the step is left out.
  if (m_SystemStatus != NODATALOADED) {
    m_ImagePlane->calculateRayDistance();
    m_Status->showRayDistance(m_ImagePlane->RayDistanceWidth());
  }
  m_StepLength = ControlValues::stepLengthOfCanvas(c);
}

void Neu::setLightDirectionDisplay() {
  m_Status->showLightDirection(
      OpenGLCanvas::formatDirection(QStringLiteral("Light:   "), m_Light->OffsetLightDirection()));
}

void Neu::setViewDirectionDisplay() {
  // The view direction is dereferenced, so the camera must have one; the ready switch calls this
  // after it has created the standard view.
  m_Status->showViewDirection(
      OpenGLCanvas::formatDirection(QStringLiteral("View:   "), *m_ImagePlane->ViewDirection()));
}

// ---------------------------------------------------------------------------------------------
// Closing

void Neu::closeEvent(QCloseEvent* n_Event) {
  if (isBusy()) {
    // No is the default button, so pressing Enter does not stop a running job.
    const auto answer = QMessageBox::question(this, QStringLiteral("Quit Pramo"),
                                              QStringLiteral("A process is still running. Stop it and quit?"),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
      n_Event->ignore();
      return;
    }
    // Stopped before the scene is asked for, which the workers would otherwise still change.
    stopWorkers();
  }
  // Cancelling here keeps the window open, but workers stopped above stay stopped.
  if (!askToSaveChanges()) {
    n_Event->ignore();
    return;
  }
  // None may touch this window once it is gone; their hand-overs still queued are dropped.
  stopWorkers();
  if (m_PreviewCanvas) {
    m_PreviewCanvas->cancelAndWait();
    m_PreviewCanvas->close();
  }
  closeToolWindows();
  // The geometry is saved only once closing is certain, while the window still has it.
  rememberGeometry();
  n_Event->accept();
  // The explicit call ends the program even if this is not the last open window.
  QCoreApplication::quit();
}

std::array<uint8_t, 4> Neu::modes() const {
  const auto i = m_Dock->interpolationModes();
  return {i[0], i[1], i[2], m_GradientEstimationMode};
}

Neu::ControlValues Neu::controlValues() const { return m_Dock->controlValues(); }

Neu::RenderSetup::MachineSettings Neu::machineSettings(bool n_TwoLevel, bool n_Importance) const {
  const auto i = m_Dock->interpolationModes();
  // The order of the arguments differs from modes(): density, gradient estimation, voxel ID,
  // gradient. Modes {1, 1, 0} with estimation 1 are passed as 1, 1, 0, 1. They are all plain
  // numbers, so the compiler would not notice a swap.
  auto settings =
      controlValues().machineSettings(i[0], m_GradientEstimationMode, i[2], i[1], n_TwoLevel, n_Importance);
  // Before the clipping panel is built, the settings keep the clipping value they came with.
  if (m_Clipping) settings.Clipping = clippingRegion();
  return settings;
}

void Neu::buildDialogs() {
  m_FileDialogs = new FileDialogs(this);
  // Both dialogs are children of the window and live as long as it does. They also hold the
  // current colours, which the canvas and the light read through colorOf.
  const auto colorDialog = [this](const char* n_Name, const QColor& n_Color) {
    auto* d = PanelWidgets::named(new QColorDialog(n_Color, this), n_Name);
    // Qt's own dialog is used on every platform, so it is an ordinary widget that can be found by
    // its object name.
    d->setOption(QColorDialog::DontUseNativeDialog, true);
    return d;
  };
  colDia_BackColor = colorDialog("colDia_BackColor", Qt::black);
  colDia_LightColor = colorDialog("colDia_LightColor", Qt::white);
}

}  // namespace Pramo
