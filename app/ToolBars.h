#pragma once

#include <QObject>
#include <QString>
#include <array>

#include "math/Color.h"

class QAction;
class QComboBox;
class QLabel;
class QMainWindow;
class QToolBar;
class QToolButton;

namespace Pramo {

/// The window's two tool bars: the first with the file buttons, the data set list, the
/// background colour, the quality presets and the "Rendering" and "Tools" drop-downs; the second
/// with the light colour and rotation, the standard views, the view's steps and the "Canvas"
/// drop-down.
class ToolBars : public QObject {
  Q_OBJECT

 public:
  /// The items that act (a button tied to a menu item triggers that item).
  enum class Item {
    LoadData,
    LoadMask,
    BackColor,
    StartRendering,
    StopRendering,
    PreviewCanvas,
    TransferFuncEditor,
    SliceViewer,
    AnimationEditor,
    LightColor,
    LightCWRotation,
    LightCCWRotation,
    TranslateLeft,
    TranslateRight,
    TranslateUp,
    TranslateDown,
    ZoomIn,
    ZoomOut,
    VPCWRotation,
    VPCCWRotation,
    ClearCanvas,
    ResetViewDirection,
    ResetLightDirection,
    ResetLightAndView
  };
  static constexpr size_t ITEMS = 24;

  /// Builds both bars on the window.
  explicit ToolBars(QMainWindow* n_Window);

  QAction* item(Item n_Item) const { return m_Items[static_cast<size_t>(n_Item)]; }

  /// Connects the lists' selections (file path, render level, standard view) to their signals;
  /// the start selections made before trigger nothing.
  void connectLists();
  /// The start selections: "Standard", "along pos. Z", both rotation axes "X".
  void selectStartItems();
  /// A data set is loaded: "Load Maskfile", "Rendering" with "Start Rendering" (and without one
  /// "Stop Rendering" too), the standard views and the data set's tool windows.
  void showDataLoaded(bool n_Loaded);
  void setStopEnabled(bool n_On);
  /// Adds a data file's path to the list unless it is there; selects it when it was added, or
  /// when n_SelectExisting.
  void selectFilePath(const QString& n_Path, bool n_SelectExisting);
  QString filePath(int n_Index) const;
  /// The axes chosen for the light's and the view point's rotation (0 X, 1 Y, 2 Z).
  int lightRotationAxis() const;
  int viewPointRotationAxis() const;
  void showBackColor(const Tools::Color& n_Color);
  void showLightColor(const Tools::Color& n_Color);

 signals:
  void filePathSelected(int n_Index);
  void renderLevelSelected(int n_Index);
  void viewDirectionSelected(int n_Index);

 private:
  QAction*& slot(Item n_Item) { return m_Items[static_cast<size_t>(n_Item)]; }

  QToolBar* tob_FirstBar;
  QToolBar* tob_SecondBar;
  QComboBox* tbc_FilePath;
  QLabel* tbl_BackColor;
  QComboBox* tbc_RenderLevel;
  QToolButton* tbMenuItem_Rendering;
  QToolButton* tbMenuItem_Tools;
  QLabel* tbl_LightColor;
  QLabel* tbl_LightCoords;
  QComboBox* tbc_LightRotationAxis;
  QComboBox* tbc_ViewDirection;
  QLabel* tbl_Transformation;
  QComboBox* tbc_VPRotationAxis;
  QToolButton* tbMenueItem_CanvasControl;
  std::array<QAction*, ITEMS> m_Items{};
};

}  // namespace Pramo
