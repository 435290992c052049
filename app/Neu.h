#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/ToolWindows.h"
#include "display/OpenGLPreviewCanvas.h"
#include "engine/ImagePlane.h"
#include "import/Importer.h"
#include "math/Color.h"
#include "models/Light.h"
#include "ports/Ports.h"
#include "render/WorkerThread.h"
#include "scene/ControlValues.h"
#include "scene/RenderSetup.h"
#include "ui/ObjectDescriptionInput.h"
#include "volume/DataLoader.h"
#include "volume/Transferfunction.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QColorDialog;
class QComboBox;
class QDockWidget;
class QFileDialog;
class QGroupBox;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace Pramo {

class OpenGLCanvas;
class ProgressWin;
class DecimalSpinBox;
class EnterLineEdit;
class TFPreviewPanel;

/// The main window: owner of the loaded data set, the render settings, the camera, the light and
/// the canvases. It switches between the states no data, ready and rendering; one "busy" rule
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

  void startRenderingProcess();
  /// Any worker runs: a volume load, a mask read, a gradient pass, a main, live or preview
  /// rendering, or an animation.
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
  std::shared_ptr<ProgressWin> renderProgress() const { return m_RenderProgress; }
  float stepLength() const { return m_StepLength; }
  uint8_t renderType() const { return m_RenderType; }
  std::array<uint8_t, 4> modes() const {
    return {m_DensityInterpolationMode, m_GradientInterpolationMode, m_VoxelIDInterpolationMode,
            m_GradientEstimationMode};
  }
  /// The control values as the render set-up reads them.
  ControlValues controlValues() const;
  /// The tool windows that are open, or null.
  QWidget* transferFunctionEditor() const {
    return m_TransferFuncWin.open() ? m_TransferFuncWin.window : nullptr;
  }
  QWidget* sliceViewer() const { return m_SliceViewer.open() ? m_SliceViewer.window : nullptr; }
  QWidget* animationEditor() const { return m_AnimationWin.open() ? m_AnimationWin.window : nullptr; }
  /// The grid of the loaded data set, with its geometry where it was imported.
  const Import::GridOrigin& grid() const { return m_Grid; }
  //! @}

  //! @{ \name controls (named as the window's layout names them)
  QMenuBar* mam_MenueBar;
  QAction* subItem_LoadDataFile;
  QAction* subItem_LoadMaskFile;
  QAction* subItem_LoadTransFunc;
  QAction* subItem_SaveTransFunc;
  QAction* subItem_LoadConfigFile;
  QAction* subItem_SaveConfigFile;
  QAction* subItem_SaveRenderedPicture;
  QAction* subItem_LightColor;
  QAction* subItem_AbsoluteLightView;
  QAction* subItem_RelativeLightView;
  QAction* subItem_BackColor;
  QAction* subItem_LiveRendering;
  QAction* subItem_PreviewCanvas;
  QAction* subItem_PreviewDefaultPosition;
  QAction* subItem_TransferFuncEditor;
  QAction* subItem_SliceViewer;
  QAction* subItem_AnimationEditor;
  QAction* subItem_About;
  QAction* subItem_DensityNN;
  QAction* subItem_DensityTL;
  QAction* subItem_GradientNN;
  QAction* subItem_GradientTL;
  QAction* subItem_VoxelIDNN;
  QAction* subItem_VoxelIDTL;
  QAction* subItem_NNForAll;
  QAction* subItem_TLForAll;
  QAction* subItem_CentralDifferences;
  QAction* subItem_4DRegression;
  QAction* subItem_SoftwareRenderer;
  QAction* subItem_HardwareRenderer;

  QToolBar* tob_FirstBar;
  QToolBar* tob_SecondBar;
  QAction* tbb_LoadData;
  QAction* tbb_LoadMask;
  QComboBox* tbc_FilePath;
  QAction* tbb_BackColor;
  QLabel* tbl_BackColor;
  QComboBox* tbc_RenderLevel;
  QToolButton* tbMenuItem_Rendering;
  QAction* tbSubItem_StartRendering;
  QAction* tbSubItem_StopRendering;
  QToolButton* tbMenuItem_Tools;
  QAction* tbSubItem_PreviewCanvas;
  QAction* tbSubItem_TransferFuncEditor;
  QAction* tbSubItem_SliceViewer;
  QAction* tbSubItem_AnimationEditor;
  QAction* tbb_LightColor;
  QLabel* tbl_LightColor;
  QLabel* tbl_LightCoords;
  QAction* tbb_LightCWRotation;
  QAction* tbb_LightCCWRotation;
  QComboBox* tbc_LightRotationAxis;
  QComboBox* tbc_ViewDirection;
  QLabel* tbl_Transformation;
  QAction* tbb_TranslateLeft;
  QAction* tbb_TranslateRight;
  QAction* tbb_TranslateUp;
  QAction* tbb_TranslateDown;
  QAction* tbb_ZoomIn;
  QAction* tbb_ZoomOut;
  QAction* tbb_VPCWRotation;
  QAction* tbb_VPCCWRotation;
  QComboBox* tbc_VPRotationAxis;
  QToolButton* tbMenueItem_CanvasControl;
  QAction* tbSubItem_ClearCanvas;
  QAction* tbSubItem_ResetViewDirection;
  QAction* tbSubItem_ResetLightDirection;
  QAction* tbSubItem_ResetLightAndView;

  QDockWidget* ctb_RenderControl;
  QGroupBox* grb_Rendering;
  QTabWidget* tab_RenderingQuality;
  QLabel* lab_ImageRes;
  QSlider* trb_ImageRes;
  QLabel* lab_CanvasSize;
  QSlider* trb_CanvasSize;
  QComboBox* cob_SamplingFactor;
  QLabel* lab_SamplingDist;
  QSlider* trb_SamplingDist;
  EnterLineEdit* tex_SamplingDist;
  QLabel* lab_OpacityThreshold;
  DecimalSpinBox* nud_OpacityThreshold;
  QLabel* lab_GradientTreshold;
  DecimalSpinBox* nud_GradientThreshold;
  QPushButton* but_Render;

  QGroupBox* grb_RenderControl;
  QCheckBox* chb_TwoLevelVR;
  QLabel* lab_TransObj;
  QComboBox* cob_TransObj;
  QToolButton* but_LoadMaskFile;
  QToolButton* but_DeleteVolumeObject;
  QTabWidget* tab_RenderControl;
  // DVR
  QLabel* lab_DVRTitle;
  TFPreviewPanel* pan_TFPreview;
  TFPreviewPanel* pan_TFPreviewColor;
  DecimalSpinBox* nud_Ambient;
  DecimalSpinBox* nud_Diffuse;
  DecimalSpinBox* nud_Specular;
  DecimalSpinBox* nud_SpExponent;
  QLabel* lab_DepthCueing;
  DecimalSpinBox* nud_DepthK1;
  DecimalSpinBox* nud_DepthK2;
  QPushButton* but_DVRAssign;
  QPushButton* but_DVRReset;
  // MIP
  QRadioButton* rab_MipTFClassification;
  QRadioButton* rab_MipLinClassification;
  QLabel* lab_MipNote;
  QPushButton* but_MipTransferFunc;
  QLabel* lab_MipThreshold;
  EnterLineEdit* tex_MipThreshold;
  QSlider* trb_MipThreshold;
  QPushButton* but_MipColor;
  QLabel* lab_MipColor;
  QPushButton* but_MipAssign;
  QPushButton* but_MipReset;
  // Tone
  QRadioButton* rab_ToneDvr;
  QPushButton* but_ToneTransferFunc;
  DecimalSpinBox* nud_ToneKTF;
  QRadioButton* rab_ToneLMip;
  QLabel* lab_ToneThreshold;
  EnterLineEdit* tex_ToneThreshold;
  QSlider* trb_ToneThreshold;
  DecimalSpinBox* nud_ToneGradient;
  DecimalSpinBox* nud_ToneKW;
  DecimalSpinBox* nud_ToneKC;
  QPushButton* but_ToneColWarm;
  QLabel* lab_ToneColWarm;
  QPushButton* but_ToneColCold;
  QLabel* lab_ToneColCold;
  QPushButton* but_ToneAssign;
  QPushButton* but_ToneReset;
  // Contour
  QRadioButton* rab_ContourDvr;
  QPushButton* but_ContourTransferFunc;
  DecimalSpinBox* nud_ContourKTF;
  QRadioButton* rab_ContourLMip;
  QLabel* lab_ContourThreshold;
  EnterLineEdit* tex_ContourThreshold;
  QSlider* trb_ContourThreshold;
  DecimalSpinBox* nud_ContourGradient;
  DecimalSpinBox* nud_ContourExponent;
  QPushButton* but_ContourColor;
  QLabel* lab_ContourColor;
  QPushButton* but_ContourAssign;
  QPushButton* but_ContourReset;

  QGroupBox* grb_Pramo;
  QCheckBox* chb_Pramo;
  QLabel* lab_PramoObject;
  QComboBox* cob_PramoObject;
  DecimalSpinBox* nud_PramoObjectImportance;
  QLabel* lab_PramoCompositing;
  QComboBox* cob_PramoCompositing;
  QLabel* lab_PramoModulation;
  QComboBox* cob_PramoModulation;
  QLabel* lab_PramoCountersinkSlope;
  DecimalSpinBox* nud_PramoCountersinkSlope;
  QLabel* lab_PramoGScale;
  DecimalSpinBox* nud_PramoGScale;
  QPushButton* but_PramoAssign;
  QPushButton* but_PramoReset;

  QLabel* sbp_VolumeDimension;
  QLabel* sbp_ViewDirection;
  QLabel* sbp_LightDirection;
  QLabel* sbp_RayDistance;
  QLabel* sbp_DenityMode;
  QLabel* sbp_GradientMode;
  QLabel* sbp_VoxelIDMode;
  QLabel* sbp_Gradient;
  QLabel* sbp_RenderMode;
  QLabel* sbp_Status;

  QFileDialog* openDia_LoadDataFile;
  QFileDialog* openDia_LoadMaskFile;
  QFileDialog* openDia_LoadTransFunc;
  QFileDialog* openDia_LoadConfigFile;
  QFileDialog* saveDia_SaveTransFunc;
  QFileDialog* saveDia_SaveConfigFile;
  QFileDialog* saveDia_SaveRenderedPicture;
  QColorDialog* colDia_BackColor;
  QColorDialog* colDia_LightColor;
  QColorDialog* colDia_MipColor;
  QColorDialog* colDia_ContourColor;
  QColorDialog* colDia_ToneColorWarm;
  QColorDialog* colDia_ToneColorCold;
  //! @}

 protected:
  void closeEvent(QCloseEvent* n_Event) override;

 private:
  // Building (NeuControls.cpp).
  void buildMenus();
  void buildToolBars();
  void buildRenderControls();
  QWidget* buildBasicsTab();
  QWidget* buildOptimationTab();
  QWidget* buildDvrTab();
  QWidget* buildMipTab();
  QWidget* buildToneTab();
  QWidget* buildContourTab();
  QGroupBox* buildImportanceGroup();
  void buildStatusBar();
  void buildDialogs();
  void connectControls();
  void connectToolBarLists();

  // Messages and refusals.
  void showMessage(int n_Icon, const QString& n_Caption, const QString& n_Text);
  void showError(const QString& n_Caption, const QString& n_Text);
  void showWarning(const QString& n_Caption, const QString& n_Text);
  void showInformation(const QString& n_Caption, const QString& n_Text);
  /// True (after the warning with n_Caption) while busy.
  bool refuseWhileBusy(const QString& n_Caption);
  /// Runs a file dialog of the window; the chosen path, or empty.
  QString runFileDialog(QFileDialog* n_Dialog, const char* n_Kind);
  /// runFileDialog, then the ".xml" check: the error box and an empty path for another ending.
  QString chooseXmlFile(QFileDialog* n_Dialog, const char* n_Kind, const QString& n_Caption,
                        const QString& n_Message);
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
  /// Starts the volume load on the worker: n_Read fills the loader (after the no-data switch).
  void startVolumeLoad(const std::string& n_FileName, std::function<void(Volume::DataLoader&)> n_Read,
                       Import::GridOrigin n_Grid);
  void loadFinished(uint64_t n_Operation, int n_Outcome, const QString& n_Message);
  void selectFilePath(const QString& n_Path, bool n_SelectExisting);

  // Other formats and label maps (NeuImportActions.cpp).
  /// What the importer reads for a chosen path: the path itself, the folder of a DICOM file, or
  /// nothing when the importer does not read it.
  static std::string importInputOf(const std::string& n_Path);
  /// Reads the input on the load worker while the loaded volume stays; then loads the result.
  void importVolumeFile(const std::string& n_Input);
  void importFinished(uint64_t n_Operation, std::shared_ptr<Import::ImportedVolume> n_Volume,
                      const QString& n_Error);
  /// Reads a label map on the loaded volume's grid on a worker (n_Pick empty: its labels are
  /// offered to pick from afterwards; else those labels become objects).
  void readLabelMap(const std::string& n_LabelMap, std::vector<int64_t> n_Pick);
  void labelMapRead(uint64_t n_Operation, const std::string& n_LabelMap,
                    std::shared_ptr<Import::LabelObjects> n_Objects, const QString& n_Error,
                    const std::vector<int64_t>& n_Pick);
  /// The labels the user picks, as many as the volume can still take; empty when cancelled.
  std::vector<int64_t> chooseLabels(const Import::LabelObjects& n_Objects);
  /// Adds the objects as a mask read adds one, each with its default pipeline, progress and cancel.
  void addLabelObjects(const Import::LabelObjects& n_Objects, const std::vector<size_t>& n_Indices);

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
  void renderFinished(uint64_t n_Operation, const QString& n_Error);
  void imageHandedOver(uint64_t n_Operation, std::shared_ptr<Interfaces::FrameBuffer> n_Buffer);
  void liveDragStep(const Tools::Matrix4& n_Rotation);
  void liveCommit();
  void startLiveFrame();
  void liveFinished(uint64_t n_Operation, std::shared_ptr<Interfaces::FrameBuffer> n_Buffer);
  void setDvrFields(const ControlValues::DvrFields& n_Fields);
  void setMipFields(const ControlValues::MipFields& n_Fields);
  void setContourFields(const ControlValues::ContourFields& n_Fields);
  void setToneFields(const ControlValues::ToneFields& n_Fields);
  void setOptimationFields(const ControlValues::OptimationFields& n_Fields);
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
  void perform_ActionSamplingDistScrolled(int n_Value);
  void perform_ActionSamplingDistEnter();
  void perform_ActionMipThresholdEnter();
  void perform_ActionLmipThresholdEnter(EnterLineEdit* n_Box, QSlider* n_Track);
  void perform_ActionTwoLevelChanged(bool n_Checked);
  void perform_ActionPramoChanged(bool n_Checked);
  void perform_ActionPramoObjectSelected(int n_Index);
  void perform_ActionPramoImportanceChanged(double n_Value);
  void perform_ActionRadioButtons();
  void perform_ActionRenderLevelSelected(int n_Index);
  void setInterpolationModes(int n_Which, uint8_t n_Mode);
  void showInterpolationModes();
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
  void perform_ActionChooseColor(QColorDialog* n_Dialog, QLabel* n_Swatch);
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
  /// Cancels every worker and waits for it.
  void stopWorkers();
  ToolWindowContext toolWindowContext(QAction* n_MenuItem, QAction* n_ToolBarItem);
  void showSwatch(QLabel* n_Swatch, const Color& n_Color);
  static Color colorOf(const QColorDialog* n_Dialog);

  // Settings of the window (Part of the render set-up's data).
  uint8_t m_RenderType = SOFTWARE;
  uint8_t m_SystemStatus = NODATALOADED;
  uint8_t m_DensityInterpolationMode = 1;
  uint8_t m_GradientInterpolationMode = 1;
  uint8_t m_VoxelIDInterpolationMode = 0;
  uint8_t m_GradientEstimationMode = 1;
  uint8_t m_LightViewMode = 1;
  std::shared_ptr<ImagePlane> m_ImagePlane;
  std::shared_ptr<Light> m_Light;
  std::shared_ptr<Transferfunction> m_TransFuncInput;
  std::shared_ptr<Volume::DataLoader> m_VolumeData;
  OpenGLCanvas* m_Canvas = nullptr;
  QMdiSubWindow* m_CanvasWindow = nullptr;
  QPointer<OpenGLPreviewCanvas> m_PreviewCanvas;
  QMdiArea* m_MdiArea = nullptr;
  float m_StepLength = 5.12f;
  /// The sampling-factor list's selection before its last change.
  int m_SamplingFactor = NORMALSAMPLING;

  // Workers and the identities of their operations; a hand-over of another identity is stale.
  VolumeRenderer::SWVolumeRenderer::WorkerThread m_LoadWorker{"DataLoader"};
  VolumeRenderer::SWVolumeRenderer::WorkerThread m_RenderWorker{RENDERINGTHREAD};
  VolumeRenderer::SWVolumeRenderer::WorkerThread m_GradientWorker{"Gradients"};
  VolumeRenderer::SWVolumeRenderer::WorkerThread m_LiveWorker{"LiveRendering"};
  uint64_t m_Operations = 0;
  uint64_t m_LoadOperation = 0;
  uint64_t m_RenderOperation = 0;
  uint64_t m_LiveOperation = 0;
  bool m_LoadRunning = false;
  bool m_RenderRunning = false;
  bool m_StoppingRendering = false;
  bool m_GradientRunning = false;
  bool m_LiveRunning = false;
  VolumeRenderer::SWVolumeRenderer::WorkerThread m_LabelWorker{"LabelMap"};
  uint64_t m_LabelOperation = 0;
  /// A label map is read on its worker, or its objects are added on this thread.
  bool m_LabelRunning = false;
  bool m_LabelAdding = false;
  std::shared_ptr<ProgressWin> m_LabelProgress;
  /// The grid of the loaded data set, and of the one being loaded.
  Import::GridOrigin m_Grid;
  Import::GridOrigin m_LoadGrid;
  /// The file name the running load ends with (the loader meanwhile reads a staged copy of an
  /// imported volume under another name).
  std::string m_LoadFileName;
  bool m_LivePending = false;
  bool m_LiveCommitPending = false;
  Tools::Matrix4 m_LiveRotation;
  std::shared_ptr<ProgressWin> m_LoadProgress;
  std::shared_ptr<ProgressWin> m_RenderProgress;
  QPointer<ObjectDescriptionInput> m_ObjectDialog;
  /// A result has been drawn on the canvas since the data set became ready.
  bool m_ImageDrawn = false;
  bool m_Closing = false;

  ToolWindow m_TransferFuncWin;
  ToolWindow m_SliceViewer;
  ToolWindow m_AnimationWin;
  /// Set while the controls are filled by the program (read-back, defaults).
  bool m_Filling = false;
  /// The renderer tab and the object whose values the controls show (a refused change returns
  /// to them).
  int m_ShownTab = 0;
  int m_ShownObject = 0;
};

}  // namespace Pramo
