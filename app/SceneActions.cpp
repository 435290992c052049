// The main window's scenes: "Open Scene", "Save Scene", the recent scenes, the modified mark and
// the question before unsaved changes are lost, and the camera bookmarks of the "View" menu.
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QEvent>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>
#include <exception>

#include "app/BookmarksMenu.h"
#include "app/ClippingPanel.h"
#include "app/ImportanceGroup.h"
#include "app/Neu.h"
#include "app/PanelWidgets.h"
#include "app/RecentScenes.h"
#include "app/RenderControlsDock.h"
#include "app/RendererTabs.h"
#include "app/StatusPanel.h"
#include "display/OpenGLCanvas.h"
#include "display/OpenGLPreviewCanvas.h"
#include "engine/RendererSW.h"
#include "math/Error.h"
#include "scene/SceneControls.h"
#include "scene/SceneFile.h"
#include "scene/SceneSetup.h"
#include "scene/Session.h"

namespace Pramo {

using PanelWidgets::colorOf;
using VolumeRenderer::SWVolumeRenderer::RendererSW;

namespace {

const QString OPENCAPTION = QStringLiteral("Scene Loading Error");
const QString SAVECAPTION = QStringLiteral("Scene Saving Error");

QString messageOf(const std::exception& n_Error) { return QString::fromStdString(fullMessage(n_Error)); }

// The three-argument QColor is fully opaque, so an alpha in the source colour is dropped here.
QColor qColorOf(const Tools::Color& n_Color) { return QColor(n_Color.R, n_Color.G, n_Color.B); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Wiring

void Neu::connectSceneActions() {
  // Every item of a menu or tool bar may change what the picture depends on; their own actions
  // are connected before, so the check follows them.
  for (QAction* item : findChildren<QAction*>())
    connect(item, &QAction::triggered, this, &Neu::scheduleModifiedCheck);
  // The loop above has already connected these actions to the check, yet the check still runs
  // after a slot that returns without an event loop of its own, because it is only queued on a
  // zero timer.
  connect(menu(MenuItem::OpenScene), &QAction::triggered, this, &Neu::perform_ActionOpenScene);
  connect(menu(MenuItem::SaveScene), &QAction::triggered, this, [this] { perform_ActionSaveScene(); });
  connect(menu(MenuItem::SaveSceneAs), &QAction::triggered, this, [this] { perform_ActionSaveSceneAs(); });
  connect(m_RecentScenes, &RecentScenes::chosen, this, &Neu::perform_ActionRecentScene);

  connect(m_Bookmarks, &BookmarksMenu::standardViewChosen, this, &Neu::perform_ActionStandardView);
  connect(m_Bookmarks, &BookmarksMenu::addChosen, this, &Neu::perform_ActionAddBookmark);
  connect(m_Bookmarks, &BookmarksMenu::viewChosen, this, &Neu::perform_ActionGoToBookmark);
  connect(m_Bookmarks, &BookmarksMenu::deleteChosen, this, &Neu::perform_ActionDeleteBookmark);

  // The controls that change the picture when the program sets them, too.
  connect(m_Dock, &RenderControlsDock::interpolationChanged, this, &Neu::scheduleModifiedCheck);
  connect(m_Dock, &RenderControlsDock::twoLevelToggled, this, &Neu::scheduleModifiedCheck);
  connect(m_Dock, &RenderControlsDock::opacityThresholdChanged, this, &Neu::scheduleModifiedCheck);
  connect(m_Dock, &RenderControlsDock::gradientThresholdChanged, this, &Neu::scheduleModifiedCheck);
  connect(m_Dock, &RenderControlsDock::imageTrackScrolled, this, &Neu::scheduleModifiedCheck);
  connect(m_Dock, &RenderControlsDock::canvasTrackScrolled, this, &Neu::scheduleModifiedCheck);
  connect(m_Dock, &RenderControlsDock::samplingFactorSelected, this, &Neu::scheduleModifiedCheck);
  connect(m_Importance, &ImportanceGroup::activeChanged, this, &Neu::scheduleModifiedCheck);
  connect(m_Importance, &ImportanceGroup::importanceChanged, this, &Neu::scheduleModifiedCheck);
  connect(m_Importance, &ImportanceGroup::assignClicked, this, &Neu::scheduleModifiedCheck);
  connect(m_Importance, &ImportanceGroup::resetClicked, this, &Neu::scheduleModifiedCheck);
  connect(m_Tabs, &RendererTabs::assignClicked, this, &Neu::scheduleModifiedCheck);
  connect(m_Tabs, &RendererTabs::resetClicked, this, &Neu::scheduleModifiedCheck);
  // The canvas's drags and the tool windows' OK end in a release.
  qApp->installEventFilter(this);
}

// Installed on the application, this sees the events of its objects before they handle them. It
// only queues the check, so the comparison happens after the release or wheel step has taken
// effect, and it passes the event on to the base class so that nothing is swallowed.
bool Neu::eventFilter(QObject* n_Watched, QEvent* n_Event) {
  switch (n_Event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
      scheduleModifiedCheck();
      break;
    default:
      break;
  }
  return QMainWindow::eventFilter(n_Watched, n_Event);
}

// ---------------------------------------------------------------------------------------------
// The scene of the state and the modified mark

Scenes::CameraState Neu::cameraForScene() const {
  // While a render runs, the picture belongs to the camera it started with, so that snapshot is
  // returned, not the live image plane.
  if (m_Jobs.running(JobTracker::Kind::Render) && m_CameraAtRender) return *m_CameraAtRender;
  const Scenes::CameraState now = Scenes::CameraState::of(*m_ImagePlane);
  // A render may leave the image plane different from how it found it, and that must not count as
  // a change by the user. Example: the render starts with camera A and leaves B. As long as the
  // plane still equals B, A is returned; once the user turns it to C, C is returned.
  if (m_CameraAtRender && m_CameraAfterRender && now == *m_CameraAfterRender) return *m_CameraAtRender;
  return now;
}

// The snapshot after the render is dropped first, so that an old end state is never paired with a
// new start state. If the camera cannot be captured, both stay empty and cameraForScene falls back
// to the live camera.
void Neu::noteRenderStart() {
  m_CameraAfterRender.reset();
  try {
    m_CameraAtRender = Scenes::CameraState::of(*m_ImagePlane);
  } catch (const std::exception&) {
    m_CameraAtRender.reset();
  }
}

// Completes the pair that cameraForScene compares. Without a start snapshot there is nothing to
// map back to, so the end state is left empty as noteRenderStart set it.
void Neu::noteRenderEnd() {
  if (m_CameraAtRender) m_CameraAfterRender = Scenes::CameraState::of(*m_ImagePlane);
  scheduleModifiedCheck();
}

// Gathers the window's state into one value that serves both for saving and for comparing with
// m_CleanScene. Whatever is put in here therefore sets the modified mark when it changes. It
// throws without a volume, so callers keep it inside a try block.
Scenes::Scene Neu::currentScene() const {
  const auto& data = m_VolumeData->getDataset();
  if (!data || m_SystemStatus == NODATALOADED) throw Error("No volume is loaded.");
  const Scenes::CameraState camera = cameraForScene();
  Scenes::Scene scene =
      Scenes::sceneOf(m_Session->sceneSource(), m_Session->objects(), *data, *camera.create(), *m_Light,
                      machineSettings(m_Dock->twoLevel(), m_Importance->isActive()),
                      colorOf(colDia_BackColor), ControlValues::sideOfTrack(m_Dock->canvasTrack()));
  // The tone models take the light's direction at every render start: the one they were assigned
  // with is no part of a picture.
  for (Scenes::Scene::Object& object : scene.Objects)
    if (object.RenderMode == RendererSW::TF_TONE_DVR || object.RenderMode == RendererSW::LIN_TONE_LMIP)
      object.Parameters.LightOffsetDirection = scene.Light.OffsetLightDirection;
  // The bookmarks are part of the scene, so adding, replacing or deleting one counts as a change
  // to be saved.
  scene.Views = m_Bookmarks->views();
  scene.MachineKind =
      m_RenderType == HARDWARE ? Scenes::Scene::Machine::Hardware : Scenes::Scene::Machine::Software;
  return scene;
}

// The order of the tests matters: currentScene throws without data, so that case is answered
// first, and a running animation keeps the mark as it stands instead of comparing fields that are
// in motion.
bool Neu::isSceneModified() const {
  if (m_SystemStatus == NODATALOADED || !m_VolumeData->getDataset()) return false;
  // The animation's worker refreshes the pipelines' view-dependent fields frame by frame; what it
  // turns is a copy of the camera, so the state is what it was when it started.
  if (m_AnimationWin.busy()) return isWindowModified();
  // Without a reference scene nothing can prove the state unchanged, so it counts as modified.
  if (!m_CleanScene) return true;
  try {
    return !(currentScene() == *m_CleanScene);
  } catch (const std::exception&) {
    // A state that cannot be turned into a scene counts as modified too, so the user is asked
    // before it is replaced.
    return true;
  }
}

// Makes the present state the reference for later comparisons. It also drops m_OpenedScene, so a
// caller that knows the file's content has to set that member after this call, as saveSceneTo and
// restoreScene do.
void Neu::markSceneClean() {
  m_OpenedScene.reset();
  m_CleanScene.reset();
  if (m_SystemStatus != NODATALOADED && m_VolumeData->getDataset()) {
    try {
      // If this throws, m_CleanScene stays empty and isSceneModified reports a change.
      m_CleanScene = currentScene();
    } catch (const std::exception&) {
    }
  } else {
    // With no volume, the render snapshots are dropped as well, so cameraForScene cannot return a
    // camera that belonged to the data before.
    m_CameraAtRender.reset();
    m_CameraAfterRender.reset();
  }
  setWindowModified(isSceneModified());
}

// Collapses a burst of requests into one comparison: ten wheel events handled before the event
// loop gets to the timer lead to a single check. The comparison builds a whole scene, so signal
// handlers should call this and not updateModifiedMark.
void Neu::scheduleModifiedCheck() {
  if (m_ModifiedCheckPending) return;
  m_ModifiedCheckPending = true;
  // A zero timer fires once control is back in the event loop, after the slots of the current
  // signal have run. Passing this as context cancels the call if the window is destroyed first.
  QTimer::singleShot(0, this, [this] {
    // Cleared before the check, so that a request made during the check queues a new one and is
    // not lost.
    m_ModifiedCheckPending = false;
    updateModifiedMark();
  });
}

void Neu::updateModifiedMark() { setWindowModified(isSceneModified()); }

void Neu::showTitle() {
  if (m_SystemStatus == NODATALOADED) return;
  const QString name = m_SceneFile.isEmpty()
                           ? QStringLiteral(" - [loaded dataset] ") +
                                 QFileInfo(QString::fromStdString(m_Session->source().Volume)).fileName()
                           : QStringLiteral(" - [scene] ") + QFileInfo(m_SceneFile).fileName();
  // Qt shows an asterisk in place of "[*]" while the window is marked modified; without this
  // placeholder setWindowModified would have no effect on the title.
  setWindowTitle(QString::fromLatin1(MAINTITLE) + name + QStringLiteral("[*]"));
}

// Returns true when the caller may go on and replace the state: nothing was changed, the user
// discards the changes, or they were saved.
bool Neu::askToSaveChanges() {
  if (!isSceneModified()) return true;
  const QString text =
      m_SceneFile.isEmpty()
          ? QStringLiteral(
                "The objects, pipelines, camera and light of this data set are not saved in a "
                "scene. Do you want to save them as a scene?")
          : QStringLiteral("The scene \"%1\" has changes that are not saved. Do you want to save them?")
                .arg(QFileInfo(m_SceneFile).fileName());
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Unsaved Changes"), text,
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
  box.setObjectName(QStringLiteral("messageBox"));
  box.setDefaultButton(QMessageBox::Save);
  const int answer = box.exec();
  // The result of the save is passed on, so a cancelled file dialog or a failed write stops the
  // caller just as Cancel does, and the unsaved state stays in the window.
  if (answer == QMessageBox::Save) return perform_ActionSaveScene();
  return answer == QMessageBox::Discard;
}

// ---------------------------------------------------------------------------------------------
// Save

bool Neu::perform_ActionSaveScene() {
  // The animation's worker changes the pipelines' view-dependent fields as it goes.
  if (m_AnimationWin.busy() && refuseWhileBusy(QStringLiteral("Save Scene"))) return false;
  // A state that never had a scene file needs a path first, so the first save goes through the
  // file dialog.
  if (m_SceneFile.isEmpty()) return perform_ActionSaveSceneAs();
  return saveSceneTo(m_SceneFile);
}

bool Neu::perform_ActionSaveSceneAs() {
  if (m_SystemStatus == NODATALOADED || !m_VolumeData->getDataset()) return false;
  // Tested here as well as in perform_ActionSaveScene, because the "Save As" menu item reaches
  // this method directly.
  if (m_AnimationWin.busy() && refuseWhileBusy(QStringLiteral("Save Scene"))) return false;
  QString path = m_FileDialogs->choose(FileDialogs::Kind::SaveScene);
  if (path.isEmpty()) return false;
  // The suffix is what openFile later uses to tell scenes from volumes. "head" becomes
  // "head.pramo" and "head.v2" becomes "head.v2.pramo", while "HEAD.PRAMO" is kept as typed.
  if (!path.toLower().endsWith(QStringLiteral(".pramo"))) path += QStringLiteral(".pramo");
  return saveSceneTo(path);
}

bool Neu::saveSceneTo(const QString& n_Path) {
  // Made absolute so that the title, the recent list and later saves keep meaning the same file if
  // the working directory changes.
  const QString path = QFileInfo(n_Path).absoluteFilePath();
  Scenes::Scene scene;
  try {
    // Inside the try block because currentScene throws when the state cannot be expressed as a
    // scene; that is shown like a failed write.
    scene = currentScene();
    // Unchanged since it was opened, the scene is written as its file had it.
    if (m_OpenedScene && m_CleanScene && scene == *m_CleanScene) scene = *m_OpenedScene;
    Scenes::SceneFile::save(scene, path.toStdString());
  } catch (const std::exception& e) {
    showError(SAVECAPTION, messageOf(e));
    return false;
  }
  // The window's records change only after the write has succeeded. On an error the former path,
  // recent list and modified mark all stay as they were.
  m_SceneFile = path;
  m_RecentScenes->add(path);
  markSceneClean();
  // Has to follow markSceneClean, which clears this member. It holds exactly what was written, so
  // saving again without a change writes the same scene.
  m_OpenedScene = scene;
  showTitle();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Open

void Neu::perform_ActionOpenScene() {
  // Asked before the dialog, so the user does not pick a file in vain. openSceneFile asks again
  // because openFile and the recent list lead there too.
  if (refuseWhileBusy(QStringLiteral("Open Scene"))) return;
  const QString path = m_FileDialogs->choose(FileDialogs::Kind::OpenScene);
  if (!path.isEmpty()) openSceneFile(path);
}

void Neu::perform_ActionRecentScene(const QString& n_Path) {
  if (refuseWhileBusy(QStringLiteral("Open Scene"))) return;
  if (!QFileInfo::exists(n_Path)) {
    // The entry is removed as soon as its file is found missing, so it is not offered again.
    m_RecentScenes->remove(n_Path);
    showError(OPENCAPTION, QStringLiteral("The scene file %1 does not exist any more.").arg(n_Path));
    return;
  }
  openSceneFile(n_Path);
}

void Neu::openFile(const QString& n_Path) {
  if (n_Path.toLower().endsWith(QStringLiteral(".pramo")))
    openSceneFile(n_Path);
  else
    openVolumeFile(n_Path);
}

void Neu::openSceneFile(const QString& n_Path) {
  if (refuseWhileBusy(QStringLiteral("Open Scene"))) return;
  const QString path = QFileInfo(n_Path).absoluteFilePath();
  Scenes::Scene scene;
  try {
    // Read and checked whole before anything changes.
    scene = Scenes::SceneFile::load(path.toStdString());
  } catch (const std::exception& e) {
    showError(OPENCAPTION, messageOf(e));
    return;
  }
  // Asked after the file was read, so an unreadable scene file never troubles the user with a
  // question about saving. A refusal leaves the window untouched.
  if (!askToSaveChanges()) return;
  loadScene(std::move(scene), path);
}

void Neu::loadScene(Scenes::Scene n_Scene, const QString& n_Path) {
  // Both callbacks below need the scene and may run long after this method has returned. The
  // shared pointer keeps one constant copy alive for them and is cheap to capture.
  auto scene = std::make_shared<const Scenes::Scene>(std::move(n_Scene));
  // The scope is a global setting that the volume in the window still depends on, so it is
  // remembered until the load has succeeded.
  const uint16_t scope = Volume::DataLoader::DensityScope;
  // The scene's pipelines were built for its density scope, and so are the volume's histograms.
  Volume::DataLoader::DensityScope = scene->DensityScope;
  const std::string file = n_Path.toStdString();
  // The first callback fills a fresh session and checks the scene against its data; the second
  // receives the outcome and either puts the old density scope back or hands the scene to
  // restoreScene. Until then the window's own session is not touched by these callbacks.
  startVolumeLoad(
      std::make_shared<Scenes::Session>(), scene->VolumeSource.Volume,
      [scene, file](Scenes::Session& n_Session, const std::shared_ptr<Interfaces::IProgressWin>& n_Progress) {
        try {
          if (!n_Session.loadScene(*scene, n_Progress, [](const std::string&) {})) return false;
          // What the window's state cannot become is refused before the window's state is dropped.
          Scenes::prepareScene(*scene, n_Session.dataset());
        } catch (const std::exception&) {
          // Nesting keeps the original exception as the cause, while the outer one names the scene
          // file.
          std::throw_with_nested(Error("The scene " + file + " cannot be opened"));
        }
        return true;
      },
      [this, scene, n_Path, scope](bool n_Loaded) {
        if (!n_Loaded) {
          // The load did not go through, so the former volume stays and needs its own scope again.
          Volume::DataLoader::DensityScope = scope;
          return;
        }
        restoreScene(*scene, n_Path);
      },
      OPENCAPTION);
}

void Neu::restoreScene(const Scenes::Scene& n_Scene, const QString& n_Path) {
  const auto data = m_VolumeData->getDataset();
  if (!data) return;
  QStringList adjusted;
  try {
    // The two-level state first: it installs the default importance model, which the scene's
    // replaces.
    if (data->ObjectCount() > 1) {
      setGUIElementsToTwoLevelRenderingStatus();
      m_Dock->setDeleteEnabled(true);
    }
    // The controls; the Basics tracks before the camera, whose ray spacing they would recompute.
    const Scenes::SceneControls controls = Scenes::SceneControls::of(n_Scene);
    // Values the controls could only approximate are collected in this list. If it is empty at the
    // end, the window is taken to match the file.
    for (const std::string& part : controls.Adjusted) adjusted << QString::fromStdString(part);
    // Starting from the dock's present state keeps those fields that a scene does not set.
    RenderControlsDock::State state = m_Dock->state();
    state.values.Optimation = {controls.SamplingTrack, controls.OpacityThreshold, controls.GradientThreshold};
    state.imageTrack = controls.ImageTrack;
    state.canvasTrack = controls.CanvasTrack;
    state.samplingFactor = controls.SamplingFactor;
    state.interpolation = controls.Interpolation;
    state.twoLevel = controls.TwoLevel;
    state.importance = controls.Importance;
    m_Dock->setState(state);
    m_SamplingFactor = controls.SamplingFactor;
    setCanvasImageElements();
    // The gradients were estimated with the scene's method.
    m_GradientEstimationMode = controls.GradientEstimation;
    m_VolumeData->GradientEstimationMode(controls.GradientEstimation);
    m_Dock->showGradientEstimation(controls.GradientEstimation);
    m_Status->showGradientEstimation(controls.GradientEstimation);

    // The clipping, with the objects kept whole.
    if (m_Clipping) {
      auto region = n_Scene.Settings.Clipping;
      // The mask is rebuilt from the objects' flags: bit k stands for object k, for the first 16
      // objects. With objects 0 and 2 kept whole it becomes 1 | 4 = 5.
      region.KeepWhole = 0;
      for (size_t k = 0; k < n_Scene.Objects.size() && k < 16; ++k)
        if (n_Scene.Objects[k].KeepWhole)
          region.KeepWhole = static_cast<uint16_t>(region.KeepWhole | (1u << k));
      if (!m_Clipping->setRegion(region))
        adjusted << QStringLiteral(
            "the clipping (the panel holds bounds and offsets of whole voxels, and "
            "switched-on planes only)");
    }

    // Pipelines, importances, the importance model, camera and light.
    const Scenes::PreparedScene prepared = Scenes::prepareScene(n_Scene, data);
    const int rays = ControlValues::sideOfTrack(controls.ImageTrack);
    // The plane must have the side length that the image track stands for, and the distance
    // between rays depends on the resolution, so it is recalculated after the change.
    if (prepared.Plane->Resolution() != rays) {
      // As the resolution control changes the camera.
      prepared.Plane->Resolution(rays);
      prepared.Plane->calculateRayDistance();
    }
    placeCameraAndLight(Scenes::CameraState::of(*prepared.Plane), Scenes::LightState::of(*prepared.Light));

    const Color back = n_Scene.Background;
    // The dialog is set along with the canvases because currentScene reads the background from it;
    // leaving it out would save the former colour.
    colDia_BackColor->setCurrentColor(qColorOf(back));
    m_Canvas->CanvasBackColor(back);
    m_Canvas->clearCanvas();
    if (m_PreviewCanvas) {
      m_PreviewCanvas->CanvasBackColor(back);
      m_PreviewCanvas->clearCanvas();
    }
    m_ToolBars->showBackColor(back);
    // A scene may have no importance model; the one already installed then stays in force.
    if (const auto& model = n_Scene.ImportanceModel) {
      m_Importance->setCountersinkSlope(model->CountersinkSlope);
      m_Importance->setGScale(model->GradientScale);
    }
    // The object controls show the general object, its pipeline read back into its tab.
    m_Dock->showObject(0);
    perform_ActionTransObjSelected(0);
    m_Importance->selectObject(0);
    perform_ActionPramoObjectSelected(0);
    const bool hardware = n_Scene.MachineKind == Scenes::Scene::Machine::Hardware;
    if (hardware != (m_RenderType == HARDWARE)) perform_ActionRenderType(hardware ? HARDWARE : SOFTWARE);
    // Compared a second time after the switch was requested: if the renderer still differs, the
    // request was not carried out and the user is told.
    if (hardware != (m_RenderType == HARDWARE))
      adjusted << QStringLiteral("the hardware renderer (the window renders in software)");
    // The bookmarks are set before markSceneClean runs below, since they are part of the scene it
    // records.
    m_Bookmarks->setViews(n_Scene.Views);
    handDataToPreview();
  } catch (const std::exception& e) {
    // Checked on the load worker already; what the window holds now is what it could take.
    adjusted << messageOf(e);
  }

  m_SceneFile = QFileInfo(n_Path).absoluteFilePath();
  m_RecentScenes->add(m_SceneFile);
  // Records what the window really holds now, which the next test then compares with the file's
  // settings.
  markSceneClean();
  if (adjusted.isEmpty() && m_CleanScene && !(m_CleanScene->Settings == n_Scene.Settings))
    adjusted << QStringLiteral("the casting settings");
  if (adjusted.isEmpty()) {
    // The window holds the scene as its file does: saved unchanged, it is written as it was read.
    m_OpenedScene = n_Scene;
  } else {
    // The state differs from the file's.
    m_CleanScene = n_Scene;
    // With the file's scene as reference, later checks keep finding the difference, so the mark
    // stays until the state is saved or matches the file.
    setWindowModified(true);
  }
  showTitle();
  if (!adjusted.isEmpty()) {
    showInformation(
        QStringLiteral("Open Scene"),
        QStringLiteral("The window's controls cannot hold every value of the scene; these were set "
                       "to the nearest values they hold: ") +
            adjusted.join(QStringLiteral("; ")) + QStringLiteral("."));
  }
}

// ---------------------------------------------------------------------------------------------
// Camera and light: standard views and bookmarks

void Neu::placeCameraAndLight(const Scenes::CameraState& n_Camera, const Scenes::LightState& n_Light) {
  // Both objects are created before any member changes, so an exception here leaves the current
  // camera and light in place.
  auto plane = n_Camera.create();
  auto light = n_Light.create();
  // The window's resolution wins over the stored one, so going to a bookmark does not change the
  // image size.
  const int rays = ControlValues::sideOfTrack(m_Dock->imageTrack());
  if (plane->Resolution() != rays) {
    // The camera takes the window's resolution as the resolution control gives it.
    plane->Resolution(rays);
    plane->calculateRayDistance();
  }
  // The canvas's rotations belonged to the replaced camera and light.
  m_Canvas->resetTransformations();
  m_ImagePlane = std::move(plane);
  m_Light = std::move(light);
  // The canvas, and the preview canvas if there is one, are given the new objects explicitly;
  // otherwise they would go on working with the replaced camera and light.
  m_Canvas->ImagePlaneModel(m_ImagePlane);
  m_Canvas->LightModel(m_Light);
  m_Canvas->createLightObjectGL(
      static_cast<int16_t>(m_Canvas->getCanvas()->width()), m_Light,
      Tools::Matrix4::MultiplyMatices(Tools::Matrix4::CreateRotZMatrix(M_PI / 2.0),
                                      Tools::Matrix4::CreateRotYMatrix(M_PI / 2.0)));
  if (m_PreviewCanvas) {
    m_PreviewCanvas->OriginalImagePlane(m_ImagePlane);
    m_PreviewCanvas->LightModel(m_Light);
  }
  // The light holds its colour as one packed ARGB number. Rebuilding it from R, G and B leaves the
  // alpha out of what the dialog and tool bar show.
  const Color argb = Color::FromArgb(m_Light->LightColor());
  const Color lightColor(argb.R, argb.G, argb.B);
  colDia_LightColor->setCurrentColor(qColorOf(lightColor));
  m_ToolBars->showLightColor(lightColor);
  setViewDirectionDisplay();
  setLightDirectionDisplay();
  m_Status->showRayDistance(m_ImagePlane->RayDistanceWidth());
  scheduleModifiedCheck();
}

void Neu::perform_ActionStandardView(RenderSetup::StandardView n_View) {
  if (!m_VolumeData->getDataset() || m_SystemStatus == NODATALOADED) return;
  if (refuseWhileBusy(QStringLiteral("Standard View"))) return;
  placeStandardView(n_View);
  setViewDirectionDisplay();
  m_Status->showRayDistance(m_ImagePlane->RayDistanceWidth());
  scheduleModifiedCheck();
}

void Neu::perform_ActionAddBookmark() {
  if (!m_VolumeData->getDataset() || m_SystemStatus == NODATALOADED) return;
  const QString caption = QStringLiteral("Add Bookmark");
  QInputDialog dialog(this);
  dialog.setObjectName(QStringLiteral("inputDia_BookmarkName"));
  dialog.setWindowTitle(caption);
  dialog.setLabelText(QStringLiteral("Name of the current view and light:"));
  // Proposes the count plus one: with two bookmarks, "View 3". After a deletion that name may
  // already be taken, which the question about replacing below catches.
  dialog.setTextValue(QStringLiteral("View %1").arg(m_Bookmarks->views().size() + 1));
  if (dialog.exec() != QDialog::Accepted) return;
  const std::string name = dialog.textValue().trimmed().toStdString();
  if (name.empty()) return;
  // Names of standard views are reserved, so a bookmark cannot be confused with one of them.
  if (Scenes::standardViewNamed(name)) {
    showWarning(caption, QStringLiteral("\"%1\" names a standard view. Please choose another name.")
                             .arg(QString::fromStdString(name)));
    return;
  }
  if (m_Bookmarks->view(name)) {
    const auto answer = QMessageBox::question(
        this, caption,
        QStringLiteral("A bookmark \"%1\" exists. Replace it?").arg(QString::fromStdString(name)),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
  }
  try {
    // Takes the camera from cameraForScene and not from the live plane, so the bookmark matches
    // the picture on screen even during or right after a render.
    m_Bookmarks->putView(Scenes::ViewBookmark{name, cameraForScene(), Scenes::LightState::of(*m_Light)});
  } catch (const std::exception& e) {
    showError(caption, messageOf(e));
    return;
  }
  scheduleModifiedCheck();
}

void Neu::perform_ActionGoToBookmark(const QString& n_Name) {
  const Scenes::ViewBookmark* view = m_Bookmarks->view(n_Name.toStdString());
  // The lookup gives null for an unknown name, and without a volume there is nothing to view; both
  // cases end silently.
  if (!view || !m_VolumeData->getDataset() || m_SystemStatus == NODATALOADED) return;
  if (refuseWhileBusy(QStringLiteral("Bookmarks"))) return;
  try {
    placeCameraAndLight(view->Camera, view->Light);
  } catch (const std::exception& e) {
    showError(QStringLiteral("Bookmarks"), messageOf(e));
  }
}

void Neu::perform_ActionDeleteBookmark(const QString& n_Name) {
  m_Bookmarks->removeView(n_Name.toStdString());
  scheduleModifiedCheck();
}

}  // namespace Pramo
