#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/FileDialogs.h"
#include "app/JobTracker.h"
#include "app/MainMenus.h"
#include "app/ToolBars.h"
#include "app/ToolWindows.h"
#include "display/OpenGLPreviewCanvas.h"
#include "engine/ImagePlane.h"
#include "import/Importer.h"
#include "math/Color.h"
#include "models/Light.h"
#include "ports/Ports.h"
#include "scene/ControlValues.h"
#include "scene/RenderSetup.h"
#include "scene/Scene.h"
#include "ui/ObjectDescriptionInput.h"
#include "volume/DataLoader.h"
#include "volume/Transferfunction.h"

class QAction;
class QColorDialog;
class QEventLoop;
class QMdiArea;
class QMdiSubWindow;

namespace Pramo::Scenes {
class Session;
}

namespace Pramo {

class BookmarksMenu;
class ClippingHandles;
class ClippingPanel;
class ImportanceGroup;
class OpenGLCanvas;
class ProgressWin;
class RecentScenes;
class RenderControlsDock;
class RendererTabs;
class StatusPanel;

/// The main window: owner of the loaded data set, the camera, the light, the jobs and the
/// canvases, and of the panels (menus, tool bars, render-controls dock, status bar) whose controls
/// it wires to them. It switches between the states no data, ready and rendering; one "busy" rule
/// covers every worker (volume load, mask read, gradient pass, main, live or preview rendering,
/// animation), and while busy every action that would change what a worker reads is refused.
class Neu : public QMainWindow {
  Q_OBJECT

 public:
  using ControlValues = VolumeRenderer::SWVolumeRenderer::ControlValues;
  using RenderSetup = VolumeRenderer::SWVolumeRenderer::RenderSetup;
  using ImagePlane = VolumeRenderer::RenderPrimitives::ImagePlane;
  using Light = VolumeRenderer::RenderPrimitives::Light;
  using Transferfunction = Volume::DataStructures::Transferfunction;
  using Color = Tools::Color;

  //! @{ \name constants
  static constexpr uint8_t SOFTWARE = 0;
  static constexpr uint8_t HARDWARE = 1;
  static constexpr uint8_t NODATALOADED = 0;
  static constexpr uint8_t READY = 1;
  static constexpr uint8_t RENDERING = 2;
  static constexpr int SUPERSAMPLING4 = 0;
  static constexpr int SUPERSAMPLING2 = 1;
  static constexpr int NORMALSAMPLING = 2;
  static constexpr int SUBSAMPLING2 = 3;
  static constexpr int SUBSAMPLING4 = 4;
  static constexpr double ROTATIONSTEP = RenderSetup::ROTATIONSTEP;
  static constexpr int PREVIEWCANVAS_DEFAULTPOSX = 0;
  static constexpr int PREVIEWCANVAS_DEFAULTPOSY = 0;
  static constexpr const char* RENDERINGTHREAD = "RenderingHandler";
  static constexpr const char* MAINTITLE = "Pramo RayCaster";
  //! @}

  /// Builds the controls and enters NODATALOADED; the configuration has been read before.
  explicit Neu(QWidget* n_Parent = nullptr);
  ~Neu() override;

  //! @{ \name state switches
  void initialize_Elements();
  void reinitialize_GUIComponents();
  void setGUIElementsToNoDataLoadedStatus();
  void setGUIElementsToReadyStatus();
  void setGUIElementsToRenderedStatus();
  void setGUIElementsToTwoLevelRenderingStatus();
  void setGUIElementsToNonTwoLevelRenderingStatus();
  void setCanvasImageElements();
  void setLightDirectionDisplay();
  void setViewDirectionDisplay();
  //! @}

  //! @{ \name file and object actions
  /// Checks the path as the volume dialog's OK does, then loads it (asynchronously): a .dat file,
  /// or a NIfTI, NRRD or MetaImage file or a DICOM series folder (a file of it stands for it).
  void openVolumeFile(const QString& n_Path);
  void loadDatasetFile(const std::string& n_FileName);
  void loadMaskDataFile(const std::string& n_MaskFileName);
  //! @}

  //! @{ \name scenes (SceneActions.cpp)
  /// What "pramo FILE" opens: a scene for a name ending in ".pramo", else a volume.
  void openFile(const QString& n_Path);
  /// Opens a scene file as "Open Scene" does: read and checked first (a refused file changes
  /// nothing), the question about unsaved changes, then the load with progress, while the state
  /// before stays until the scene is loaded.
  void openSceneFile(const QString& n_Path);
  /// The scene of the window's state: all that a picture rendered now depends on, with the
  /// bookmarks. Throws Pramo::Error for a state that no scene can hold.
  Scenes::Scene currentScene() const;
  /// The state differs from the scene last loaded, opened or saved.
  bool isSceneModified() const;
  /// The scene file opened or saved last (empty: none).
  const QString& sceneFile() const { return m_SceneFile; }
  /// The loaded data set and where its parts came from.
  const std::shared_ptr<Scenes::Session>& session() const { return m_Session; }
  BookmarksMenu* bookmarks() const { return m_Bookmarks; }
  //! @}

  void startRenderingProcess();
  /// Any worker runs: a volume load, a mask read, a gradient pass, a main, live or preview
  /// rendering, or an animation (the busy rule of the window's jobs).
  bool isBusy() const;
  /// isBusy without the animation editor's own worker (what that editor asks before Start).
  bool isBusyBesidesAnimation() const;
  uint8_t systemStatus() const { return m_SystemStatus; }

  //! @{ \name what the window holds (read access, for the tool windows and tests)
  const std::shared_ptr<Volume::DataLoader>& loader() const { return m_VolumeData; }
  const std::shared_ptr<ImagePlane>& imagePlane() const { return m_ImagePlane; }
  const std::shared_ptr<Light>& light() const { return m_Light; }
  const std::shared_ptr<Transferfunction>& inputTransferFunction() const { return m_TransFuncInput; }
  OpenGLCanvas* canvas() const { return m_Canvas; }
  QMdiSubWindow* canvasWindow() const { return m_CanvasWindow; }
  OpenGLPreviewCanvas* previewCanvas() const { return m_PreviewCanvas; }
  QMdiArea* mdiArea() const { return m_MdiArea; }
  std::shared_ptr<ProgressWin> renderProgress() const { return m_Jobs.progress(JobTracker::Kind::Render); }
  /// The window's background jobs (tests start a job of their own on it).
  JobTracker& jobs() { return m_Jobs; }
  float stepLength() const { return m_StepLength; }
  uint8_t renderType() const { return m_RenderType; }
  /// Density, gradient and voxel-ID interpolation and gradient estimation.
  std::array<uint8_t, 4> modes() const;
  /// The control values as the render set-up reads them.
  ControlValues controlValues() const;
  /// The tool windows that are open, or null.
  QWidget* transferFunctionEditor() const {
    return m_TransferFuncWin.open() ? m_TransferFuncWin.window : nullptr;
  }
  QWidget* sliceViewer() const { return m_SliceViewer.open() ? m_SliceViewer.window : nullptr; }
  QWidget* animationEditor() const { return m_AnimationWin.open() ? m_AnimationWin.window : nullptr; }
  /// The grid of the loaded data set, with its geometry where it was imported.
  const Import::GridOrigin& grid() const;
  //! @}

  //! @{ \name the panels
  MainMenus* menus() const { return m_Menus; }
  ToolBars* toolBars() const { return m_ToolBars; }
  RenderControlsDock* renderControls() const { return m_Dock; }
  StatusPanel* statusPanel() const { return m_Status; }
  //! @}

 protected:
  void closeEvent(QCloseEvent* n_Event) override;
  /// Every finished input (a release of a key or button, a wheel step) may have changed what the
  /// picture depends on: the modified mark is brought up to date after it.
  bool eventFilter(QObject* n_Watched, QEvent* n_Event) override;

 private:
  void buildDialogs();
  void connectPanels();
  /// The workers of the preview, the object dialog and the tool windows join the busy rule.
  void watchOtherWorkers();
  static constexpr const char* ANIMATIONJOB = "animation";
  using MenuItem = MainMenus::Item;
  using BarItem = ToolBars::Item;
  QAction* menu(MenuItem n_Item) const { return m_Menus->item(n_Item); }
  QAction* bar(BarItem n_Item) const { return m_ToolBars->item(n_Item); }

  // Messages and refusals.
  void showMessage(int n_Icon, const QString& n_Caption, const QString& n_Text);
  void showError(const QString& n_Caption, const QString& n_Text);
  void showWarning(const QString& n_Caption, const QString& n_Text);
  void showInformation(const QString& n_Caption, const QString& n_Text);
  /// True (after the warning with n_Caption) while busy.
  bool refuseWhileBusy(const QString& n_Caption);
  /// The chosen file, after the ".xml" check: the error box and an empty path for another ending.
  QString chooseXmlFile(FileDialogs::Kind n_Kind, const QString& n_Caption, const QString& n_Message);
  /// A progress window inside the window's multiple-document area, placed as the window places them.
  std::shared_ptr<ProgressWin> createProgressWin(const std::string& n_Title,
                                                 const std::string& n_Description);
  /// A progress window of its own, modal to the application (for the passes on this thread).
  std::shared_ptr<ProgressWin> createModalProgressWin(const std::string& n_Title,
                                                      const std::string& n_Description);
  void updateBusyState();

  // File and object actions (NeuFileActions.cpp).
  void perform_ActionLoadDataFile();
  void perform_ActionFilePathSelected(int n_Index);
  void perform_ActionLoadMaskFile();
  void perform_ActionDeleteVolumeObject();
  void perform_ActionLoadTransFunc();
  void perform_ActionSaveTransFunc();
  void perform_ActionLoadConfigFile();
  void perform_ActionSaveConfigFile();
  void perform_ActionSaveRenderedPicture();
  /// Reads into a session on the load worker; false when the user cancelled.
  using SessionRead =
      std::function<bool(Scenes::Session&, const std::shared_ptr<Interfaces::IProgressWin>& n_Progress)>;
  /// Starts the load on the worker: n_Read fills n_Session (the window's own after the no-data
  /// switch, or a new one that replaces the window's only once it is loaded). n_Then runs at the
  /// end, with true once the window is READY with the session; a failure is shown under
  /// n_ErrorCaption.
  void startVolumeLoad(std::shared_ptr<Scenes::Session> n_Session, const std::string& n_FileName,
                       SessionRead n_Read, std::function<void(bool)> n_Then = nullptr,
                       QString n_ErrorCaption = QStringLiteral("Error by reading the .DAT-File"));
  void loadFinished(std::shared_ptr<Scenes::Session> n_Session, int n_Outcome, const QString& n_Message,
                    const std::function<void(bool)>& n_Then, const QString& n_ErrorCaption);
  /// The window's session is n_Session (its loader the one the tool windows see).
  void adoptSession(std::shared_ptr<Scenes::Session> n_Session);

  // Other formats and label maps (NeuImportActions.cpp).
  /// What the importer reads for a chosen path: the path itself, the folder of a DICOM file, or
  /// nothing when the importer does not read it.
  static std::string importInputOf(const std::string& n_Path);
  /// Reads the input on the load worker while the loaded volume stays; then loads the result.
  void importVolumeFile(const std::string& n_Input);
  void importFinished(std::shared_ptr<Import::ImportedVolume> n_Volume, const QString& n_Error,
                      const Import::ImportOptions& n_Options);
  /// Reads a label map on the loaded volume's grid on a worker (n_Pick empty: its labels are
  /// offered to pick from afterwards; else those labels become objects).
  void readLabelMap(const std::string& n_LabelMap, std::vector<int64_t> n_Pick);
  void labelMapRead(const std::string& n_LabelMap, std::shared_ptr<Import::LabelObjects> n_Objects,
                    const QString& n_Error, const std::vector<int64_t>& n_Pick);
  /// The labels the user picks, as many as the volume can still take; empty when cancelled.
  std::vector<int64_t> chooseLabels(const Import::LabelObjects& n_Objects);
  /// Adds the objects of the label map as a mask read adds one, each with its default pipeline,
  /// progress and cancel.
  void addLabelObjects(const std::string& n_LabelMap, const Import::LabelObjects& n_Objects,
                       const std::vector<size_t>& n_Indices);

  // Render set-up (NeuRenderActions.cpp).
  void perform_ActionAssign(int n_Tab);
  void perform_ActionReset(int n_Tab);
  void perform_ActionRenderControlTabChanged(int n_Tab);
  void perform_ActionTransObjSelected(int n_Index);
  void readBackTab(int n_Tab);
  void perform_ActionPramoAssign();
  void perform_ActionPramoReset();
  void perform_ActionRender();
  void perform_ActionStopRendering();
  void placeStandardView(RenderSetup::StandardView n_View);
  void renderFinished(const QString& n_Error);
  void imageHandedOver(std::shared_ptr<Interfaces::FrameBuffer> n_Buffer);
  void liveDragStep(const Tools::Matrix4& n_Rotation);
  void liveCommit();
  void startLiveFrame();
  void liveFinished(std::shared_ptr<Interfaces::FrameBuffer> n_Buffer);
  // Clipping (NeuClipping.cpp): the panel's dock, the canvas's handles, what they are shown.
  void buildClipping();
  void showClipping(bool n_NewVolume);
  VolumeRenderer::SWVolumeRenderer::ClipRegion clippingRegion() const;
  /// The selected object's pipeline, or null.
  const Interfaces::IRenderer* selectedPipeline() const;
  /// That object's pipeline, or null.
  const Interfaces::IRenderer* pipelineOf(int n_Object) const;
  /// The input function the read-back of that tab would give for that object.
  std::shared_ptr<Transferfunction> readBackInput(int n_Object, int n_Tab) const;
  /// Whether the transfer-function editor is open and the window would then hold n_Replacement
  /// (null: a new function) instead of the function the editor writes into.
  bool editorWouldLoseItsFunction(const std::shared_ptr<Transferfunction>& n_Replacement) const;
  /// The warning that refuses such a change, with the action's caption.
  void warnEditorOpen(const QString& n_Caption);
  int selectedObject() const;

  // View and control actions (NeuViewActions.cpp).
  void perform_ActionImageResScrolled(int n_Value);
  void perform_ActionCanvasSizeScrolled(int n_Value);
  void perform_ActionSamplingFactorSelected(int n_Index);
  void perform_ActionTwoLevelChanged(bool n_Checked);
  void perform_ActionPramoChanged(bool n_Checked);
  void perform_ActionPramoObjectSelected(int n_Index);
  void perform_ActionPramoImportanceChanged(double n_Value);
  void perform_ActionRenderLevelSelected(int n_Index);
  /// The status bar shows the dock's interpolation modes.
  void showInterpolationModes();
  /// The machine settings of the controls, with the two switches as n_TwoLevel and n_Importance.
  RenderSetup::MachineSettings machineSettings(bool n_TwoLevel, bool n_Importance) const;
  void perform_ActionGradientEstimation(uint8_t n_Mode);
  void recalculateGradients();
  void perform_ActionRenderType(uint8_t n_Type);
  void perform_ActionViewDirectionSelected(int n_Index);
  void perform_ActionTranslate(int n_Direction);
  void perform_ActionZoom(bool n_In);
  void perform_ActionViewPointRotation(bool n_Clockwise);
  void perform_ActionLightRotation(bool n_Clockwise);
  void perform_ActionBackColor();
  void perform_ActionLightColor();
  void perform_ActionLightViewMode(uint8_t n_Mode);
  void perform_ActionPreviewCanvas();
  void perform_ActionPreviewDefaultPosition();
  /// n_Trigger: the menu or tool-bar item that asked (both items are checked when it opens), or
  /// null for a panel click or an edit button (only the menu item is checked).
  void perform_ActionTransferFuncEditor(QAction* n_Trigger);
  void perform_ActionSliceViewer(QAction* n_Trigger);
  void perform_ActionAnimationEditor(QAction* n_Trigger);
  void perform_ActionAbout();
  void createPreviewCanvas();
  void handDataToPreview();
  void closeToolWindows();
  /// Cancels every worker and waits for it a few seconds at most.
  void stopWorkers();
  ToolWindowContext toolWindowContext(QAction* n_MenuItem, QAction* n_ToolBarItem);

  // Scenes and bookmarks (SceneActions.cpp).
  void connectSceneActions();
  void perform_ActionOpenScene();
  /// Saves to the scene file of this state, else as "Save Scene As"; false when nothing was saved.
  bool perform_ActionSaveScene();
  bool perform_ActionSaveSceneAs();
  bool saveSceneTo(const QString& n_Path);
  void perform_ActionRecentScene(const QString& n_Path);
  /// Before the state is replaced: true when nothing is unsaved, or the user saved or discarded it.
  bool askToSaveChanges();
  /// Loads a scene read from n_Path (no question asked).
  void loadScene(Scenes::Scene n_Scene, const QString& n_Path);
  /// Puts the loaded scene's state into the window: controls, objects' pipelines, importances,
  /// camera, light, colours, canvas, bookmarks.
  void restoreScene(const Scenes::Scene& n_Scene, const QString& n_Path);
  /// The window's camera and light become these (the canvas's own rotations are forgotten).
  void placeCameraAndLight(const Scenes::CameraState& n_Camera, const Scenes::LightState& n_Light);
  /// The state as it is now is the one no change has been made to.
  void markSceneClean();
  void scheduleModifiedCheck();
  void updateModifiedMark();
  /// The title of the state: the data set's or the scene's name and the modified mark.
  void showTitle();
  /// The camera a scene of the state holds: the camera as a rendering found it (the machine
  /// normalises the view direction in place as it casts, which is no change of the view).
  Scenes::CameraState cameraForScene() const;
  void noteRenderStart();
  void noteRenderEnd();
  void perform_ActionStandardView(RenderSetup::StandardView n_View);
  void perform_ActionAddBookmark();
  void perform_ActionGoToBookmark(const QString& n_Name);
  void perform_ActionDeleteBookmark(const QString& n_Name);

  // Settings of the window (Part of the render set-up's data).
  uint8_t m_RenderType = SOFTWARE;
  uint8_t m_SystemStatus = NODATALOADED;
  uint8_t m_GradientEstimationMode = 1;
  uint8_t m_LightViewMode = 1;
  std::shared_ptr<ImagePlane> m_ImagePlane;
  std::shared_ptr<Light> m_Light;
  std::shared_ptr<Transferfunction> m_TransFuncInput;
  std::shared_ptr<Volume::DataLoader> m_VolumeData;
  MainMenus* m_Menus = nullptr;
  ToolBars* m_ToolBars = nullptr;
  RenderControlsDock* m_Dock = nullptr;
  RendererTabs* m_Tabs = nullptr;
  ImportanceGroup* m_Importance = nullptr;
  ClippingPanel* m_Clipping = nullptr;
  ClippingHandles* m_ClipHandles = nullptr;
  StatusPanel* m_Status = nullptr;
  FileDialogs* m_FileDialogs = nullptr;
  QColorDialog* colDia_BackColor = nullptr;
  QColorDialog* colDia_LightColor = nullptr;
  OpenGLCanvas* m_Canvas = nullptr;
  QMdiSubWindow* m_CanvasWindow = nullptr;
  QPointer<OpenGLPreviewCanvas> m_PreviewCanvas;
  QMdiArea* m_MdiArea = nullptr;
  float m_StepLength = 5.12f;
  /// The sampling-factor list's selection before its last change.
  int m_SamplingFactor = NORMALSAMPLING;

  /// The workers: volume load (and import), main rendering, gradient pass, live frames, label maps.
  JobTracker m_Jobs;
  /// The nested loop that waits for the gradient pass.
  QPointer<QEventLoop> m_GradientLoop;
  /// The loaded data set and where its parts came from.
  std::shared_ptr<Scenes::Session> m_Session;
  /// The file name the running load ends with (the loader meanwhile reads a staged copy of an
  /// imported volume under another name).
  std::string m_LoadFileName;
  bool m_LivePending = false;
  bool m_LiveCommitPending = false;
  Tools::Matrix4 m_LiveRotation;
  QPointer<ObjectDescriptionInput> m_ObjectDialog;
  /// A result has been drawn on the canvas since the data set became ready.
  bool m_ImageDrawn = false;

  ToolWindow m_TransferFuncWin;
  ToolWindow m_SliceViewer;
  ToolWindow m_AnimationWin;
  /// Set while the controls are filled by the program (read-back, defaults).
  bool m_Filling = false;
  /// The renderer tab and the object whose values the controls show (a refused change returns
  /// to them).
  int m_ShownTab = 0;
  int m_ShownObject = 0;

  BookmarksMenu* m_Bookmarks = nullptr;
  RecentScenes* m_RecentScenes = nullptr;
  /// The scene file opened or saved last.
  QString m_SceneFile;
  /// The state as it was loaded, opened or saved (none without data).
  std::optional<Scenes::Scene> m_CleanScene;
  /// The scene as its file holds it, while the window holds exactly that: saved unchanged, it is
  /// written as it was read.
  std::optional<Scenes::Scene> m_OpenedScene;
  /// The camera when the last rendering started, and when it ended (none while it runs).
  std::optional<Scenes::CameraState> m_CameraAtRender;
  std::optional<Scenes::CameraState> m_CameraAfterRender;
  bool m_ModifiedCheckPending = false;
};

}  // namespace Pramo
