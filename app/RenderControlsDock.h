#pragma once

#include <QDockWidget>
#include <QStringList>
#include <array>
#include <cstdint>

#include "scene/ControlValues.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QTabWidget;
class QToolButton;

namespace Pramo {

class DecimalSpinBox;
class EnterLineEdit;
class ImportanceGroup;
class RendererTabs;

/// The docked container bar "Render Controls": its menus "Interpolation", "Gradient" and
/// "Type", the group "Rendering Quality" (the Basics and Optimation tabs and "Render Volume"),
/// the group "Rendering Control" (two-level switch, object list, add and delete, the renderer
/// tabs) and the group "Importance Control".
class RenderControlsDock : public QDockWidget {
  Q_OBJECT

 public:
  using ControlValues = VolumeRenderer::SWVolumeRenderer::ControlValues;

  /// All that the render controls hold of a picture, in one value: what the render set-up reads
  /// (Optimation and renderer tabs), the Basics track bars and sampling factor, the three
  /// interpolation modes (0 nearest neighbour, 1 trilinear) and the two switches.
  struct State {
    ControlValues values;
    int imageTrack = 16;
    int canvasTrack = 16;
    int samplingFactor = ControlValues::NORMALSAMPLING;
    /// Density, gradient, voxel ID.
    std::array<uint8_t, 3> interpolation{1, 1, 0};
    bool twoLevel = false;
    bool importance = false;
  };

  /// n_DialogParent: the window the colour dialogs belong to.
  RenderControlsDock(QWidget* n_DialogParent, QWidget* n_Parent);

  //! @{ \name the controls' values, gathered and set in one place
  State state() const;
  /// Sets every control as the program does (the Basics coupling and the busy rule are not
  /// asked; the two switches go through their own actions).
  void setState(const State& n_State);
  ControlValues controlValues() const;
  void setControlValues(const ControlValues& n_Values);
  //! @}

  RendererTabs* rendererTabs() const { return m_RendererTabs; }
  ImportanceGroup* importance() const { return m_Importance; }

  //! @{ \name Basics and Optimation
  int imageTrack() const;
  int canvasTrack() const;
  void setTracks(int n_Image, int n_Canvas);
  int samplingFactor() const;
  /// Chooses a factor as the list's user does (its action follows).
  void selectSamplingFactor(int n_Index);
  /// Shows a factor without its action (a refused choice goes back).
  void showSamplingFactor(int n_Index);
  /// The two labels for N rays and C pixels per side.
  void showSides(int n_Rays, int n_Pixels);
  ControlValues::OptimationFields optimationFields() const;
  void setOptimationFields(const ControlValues::OptimationFields& n_Fields);
  //! @}

  //! @{ \name the container bar's menus
  std::array<uint8_t, 3> interpolationModes() const { return m_Interpolation; }
  void setInterpolationModes(const std::array<uint8_t, 3>& n_Modes);
  void showGradientEstimation(uint8_t n_Mode);
  void showSoftwareRenderer();
  //! @}

  //! @{ \name the group "Rendering Control"
  /// A data set is loaded: "Render Volume", the renderer tabs and the add button (without one
  /// the object controls are disabled too).
  void showDataLoaded(bool n_Loaded);
  /// The two-level switch and the object list with its label.
  void showObjectsChoosable(bool n_On);
  void setDeleteEnabled(bool n_On);
  bool twoLevel() const;
  /// Checks or clears the two-level switch (its action follows).
  void setTwoLevel(bool n_On);
  /// The objects' descriptions, the first selected, without a selection's action.
  void showObjects(const QStringList& n_Names);
  void clearObjects();
  int selectedObject() const;
  QString selectedObjectName() const;
  /// Selects an object without its action (a refused choice goes back).
  void showObject(int n_Index);
  //! @}

 signals:
  void imageTrackScrolled(int n_Value);
  void canvasTrackScrolled(int n_Value);
  void samplingFactorSelected(int n_Index);
  void opacityThresholdChanged(double n_Value);
  void gradientThresholdChanged(double n_Value);
  /// The interpolation modes changed (from the menu or the program).
  void interpolationChanged();
  void gradientEstimationChosen(uint8_t n_Mode);
  void renderTypeChosen(uint8_t n_Type);
  void renderClicked();
  void twoLevelToggled(bool n_On);
  void objectSelected(int n_Index);
  void addObjectClicked();
  void deleteObjectClicked();

 private:
  QWidget* buildMenus(QWidget* n_Holder);
  QWidget* buildBasicsTab();
  QWidget* buildOptimationTab();
  void connectControls();
  /// An interpolation item (n_Which: density, gradient, voxel ID, or 3 for all) chose n_Mode.
  void chooseInterpolation(int n_Which, uint8_t n_Mode);
  void showInterpolationChecks();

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
  RendererTabs* m_RendererTabs;
  ImportanceGroup* m_Importance;

  std::array<uint8_t, 3> m_Interpolation{1, 1, 0};
  /// The object list is being filled by the program.
  bool m_Filling = false;
};

}  // namespace Pramo
