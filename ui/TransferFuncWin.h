#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "math/Color.h"
#include "volume/DataLoader.h"
#include "volume/TransferFuncDrawing.h"
#include "volume/TransferFuncSampleEditor.h"
#include "volume/Transferfunction.h"

class QAction;
class QColorDialog;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QMouseEvent;
class QPainter;
class QPushButton;
class QSlider;

namespace Pramo {

/// A panel that hands its painting and its mouse presses and moves to its window.
class ToolWinPanel : public QWidget {
 public:
  using Painter = std::function<void(QPainter&)>;
  using MouseHandler = std::function<void(QMouseEvent&)>;

  explicit ToolWinPanel(QWidget* n_Parent) : QWidget(n_Parent) {}
  void setPainter(Painter n_Painter) { m_Painter = std::move(n_Painter); }
  void setMousePress(MouseHandler n_Handler) { m_Press = std::move(n_Handler); }
  void setMouseMove(MouseHandler n_Handler) { m_Move = std::move(n_Handler); }

 protected:
  void paintEvent(QPaintEvent* n_Event) override;
  void mousePressEvent(QMouseEvent* n_Event) override;
  void mouseMoveEvent(QMouseEvent* n_Event) override;

 private:
  Painter m_Painter;
  MouseHandler m_Press;
  MouseHandler m_Move;
};

/// The transfer-function editor: the density histogram of one object under the editable opacity
/// curve (left button) and its colour samples (right button), the density bar and the colour bar
/// with the interpolation factor. It edits draw-mode copies of the samples; only "OK" writes them
/// into the given function. Shown without blocking; it deletes itself when it closes.
/// User-interface thread only.
class TransferFuncWin : public QWidget {
  Q_OBJECT

 public:
  using Transferfunction = Volume::DataStructures::Transferfunction;
  using TransferFuncDrawing = Volume::DataStructures::TransferFuncDrawing;
  using DrawOpacitySampleTable = Transferfunction::DrawOpacitySampleTable;
  using DrawColorSampleTable = Transferfunction::DrawColorSampleTable;
  using ColorBar = TransferFuncDrawing::ColorBar;
  using Color = Tools::Color;
  /// The main window's busy predicate: while it is true, "OK" is refused.
  using BusyCheck = std::function<bool()>;
  /// A transfer-function file that comes with the program, offered in the editor's list.
  struct Preset {
    QString title;
    QString file;
    /// What it is made for (the list's tool tip).
    QString purpose;
  };

  static constexpr int8_t SAMPLE_FACTOR = 8;
  static constexpr int8_t POINT_SIZE_BIG = 8;
  static constexpr int8_t POINT_SIZE_HALF = 4;
  static constexpr int8_t MOUSEBUTTON_DOWNRANGE =
      Volume::DataStructures::TransferFuncSampleEditor::MOUSEBUTTON_DOWNRANGE;
  static constexpr int8_t MOUSEBUTTON_MOVERANGE =
      Volume::DataStructures::TransferFuncSampleEditor::MOUSEBUTTON_MOVERANGE;
  static constexpr int8_t TF_PHONG_DVR = 0;
  static constexpr int8_t TF_CONTOUR_DVR = 1;
  static constexpr int8_t TF_TONE_DVR = 2;
  static constexpr int8_t TF_MIP_LMIP = 3;
  static constexpr const char* MAINTITLE = "Edit Transferfunction ";
  /// The drawing panel.
  static constexpr int32_t PANELWIDTH = 512;
  static constexpr int32_t PANELHEIGHT = 264;
  static constexpr int TRACKMAXIMUM = 40;

  /// Shows the given function when it has samples, else the transfer function of the object's
  /// pipeline when that classifies by transfer function and shades with the mode's model (0 Phong,
  /// 1 contour, 2 tone, 3 MIP colouring), else the default function. n_TransFuncInput is the
  /// function "OK" writes into (a new empty one when null).
  TransferFuncWin(std::shared_ptr<Volume::DataLoader> n_VolumeData, int32_t n_SelectedObjectID,
                  int8_t n_RenderingMode, std::shared_ptr<Transferfunction> n_TransFuncInput,
                  QWidget* n_Parent = nullptr);
  ~TransferFuncWin() override;

  //! @{ \name what the main window sets
  /// Repainted when the editor closes in mode 0.
  void setPreViewPanel(QWidget* n_Panel) { m_PreviewPanel = n_Panel; }
  /// The title becomes MAINTITLE + " " + n_Text.
  void setTitleAddition(const QString& n_Text);
  /// The menu and tool-bar entries that opened the editor: unchecked when it closes.
  void setControlSubItem(QAction* n_Item) { m_SubItem_EditTransferFuntion = n_Item; }
  void setControlTbSubItem(QAction* n_Item) { m_TbSubItem_EditTransferFuntion = n_Item; }
  void set_selectedObjectID(int32_t n_ObjectID);
  void setBusyCheck(BusyCheck n_BusyCheck) { m_BusyCheck = std::move(n_BusyCheck); }
  /// The presets the list offers; choosing one shows that file's function as loading it would.
  void setPresets(std::vector<Preset> n_Presets);
  //! @}

  //! @{ \name what the main window asks
  int32_t get_selectedObjectID() const { return selectedObjectID; }
  int8_t RenderingMode() const { return m_RenderingMode; }
  /// The function "OK" writes into.
  const std::shared_ptr<Transferfunction>& TransFuncInput() const { return m_TransFuncInput; }
  /// Closes as "Cancel" does, without a question (no data any more).
  void closeWithoutQuestion();
  /// A deletion renumbers the objects after the deleted one: an editor on that object or a later
  /// one closes as "Cancel" does. True when it closed.
  bool closeOnDeletionOf(int32_t n_DeletedObjectID);
  //! @}

  //! @{ \name class-level operations (also the main window's preview)
  static std::vector<int32_t> SortOpacityIndices(const DrawOpacitySampleTable& n_Samples) {
    return TransferFuncDrawing::SortOpacityIndices(n_Samples);
  }
  static std::optional<std::vector<int32_t>> SortColorIndices(const DrawColorSampleTable& n_Samples) {
    return TransferFuncDrawing::SortColorIndices(n_Samples);
  }
  static ColorBar DoInterpolation(const Transferfunction& n_Function, int32_t n_Width) {
    return TransferFuncDrawing::DoInterpolation(n_Function, n_Width);
  }
  static ColorBar& InterpolateColorScope(int32_t n_X1, int32_t n_X2, Color n_C1, Color n_C2,
                                         ColorBar& n_Colors, float n_Factor) {
    return TransferFuncDrawing::InterpolateColorScope(n_X1, n_X2, n_C1, n_C2, n_Colors, n_Factor);
  }
  //! @}

  //! @{ \name the editing state
  const DrawOpacitySampleTable& opacitySamples() const { return m_Samples.opacitySamples(); }
  const DrawColorSampleTable& colorSamples() const { return m_Samples.colorSamples(); }
  const std::vector<int32_t>& getSortedIndicesOpacity() const { return sortedIndicesOpacity; }
  const std::optional<std::vector<int32_t>>& getSortedIndicesColor() const { return sortedIndicesColor; }
  const ColorBar& getColorBar() const { return c_TransferFunc; }
  double InterpolationFactor() const { return m_InterpolationFactor; }
  Color BackColor() const { return default_RGBValue; }
  //! @}

  // Controls.
  QGroupBox* grb_Histogram;
  QLabel* lab_Description;
  ToolWinPanel* pan_Histogram;
  ToolWinPanel* pan_Density;
  ToolWinPanel* pan_RGB;
  QPushButton* but_OK;
  QPushButton* but_Cancel;
  QGroupBox* grp_ColorControl;
  QLabel* lab_ColorControl;
  QPushButton* but_Opacity;
  QPushButton* but_Color;
  QPushButton* but_ResetPoints;
  QGroupBox* grb_Interpolation;
  QSlider* trb_Interpolation;
  QPushButton* but_InterpolationReset;
  QColorDialog* colDia_ChoseColor;
  QComboBox* cob_Presets;

 protected:
  void closeEvent(QCloseEvent* n_Event) override;

 private:
  std::shared_ptr<Transferfunction> chooseFunction(const std::shared_ptr<Transferfunction>& n_Given) const;
  /// Takes the function's samples (in draw mode), back colour and interpolation factor.
  void showFunction(const Transferfunction& n_Function);
  /// What the user edits: the draw-mode samples, the back colour and the track bar.
  struct EditState {
    DrawOpacitySampleTable opacity;
    DrawColorSampleTable color;
    Color back;
    int track = 0;
    friend bool operator==(const EditState&, const EditState&) = default;
  };
  EditState editState() const;
  void sortOpacity();
  void sortColor();
  /// The colour bar from the samples and the track bar; the factor follows only with samples.
  void calculateColorBar();
  void repaintAll();

  void paintHistogram(QPainter& n_Painter) const;
  void paintDensity(QPainter& n_Painter) const;
  void paintColorBar(QPainter& n_Painter) const;

  void perform_ActionHistogramMouseDown(QMouseEvent& n_Event);
  void perform_ActionHistogramMouseMove(QMouseEvent& n_Event);
  void perform_ActionOKClick();
  void perform_ActionCancelClick();
  void perform_ActionColorClick();
  void perform_ActionOpacityClick();
  void perform_ActionResetPointsClick();
  void perform_ActionInterpolationScroll(int n_Value);
  void perform_ActionInterpolationResetClick();
  void perform_ActionPresetChosen(int n_Index);
  /// Shows the colour dialog with n_Start; the colour the user confirmed, if any.
  std::optional<QColor> chooseColor(const QColor& n_Start);
  void uncheckItems();
  void closeWindow();

  std::shared_ptr<Volume::DataStructures::VolumeData> m_Dataset;
  int32_t selectedObjectID;
  int8_t m_RenderingMode;
  std::shared_ptr<Transferfunction> m_TransFuncInput;
  Volume::DataStructures::TransferFuncSampleEditor m_Samples;
  std::vector<int32_t> sortedIndicesOpacity;
  std::optional<std::vector<int32_t>> sortedIndicesColor;
  int32_t TransFunc_Length = PANELWIDTH;
  ColorBar c_TransferFunc;
  double m_InterpolationFactor = 0.5;
  Color default_RGBValue;
  QPointer<QWidget> m_PreviewPanel;
  QPointer<QAction> m_SubItem_EditTransferFuntion;
  QPointer<QAction> m_TbSubItem_EditTransferFuntion;
  BusyCheck m_BusyCheck;
  std::vector<Preset> m_Presets;
  /// The preset last chosen, as its file holds it, and the editing state it gave.
  std::shared_ptr<Transferfunction> m_ChosenPreset;
  EditState m_PresetState;
  QFrame* m_DensityFrame;
  QFrame* m_RGBFrame;
};

}  // namespace Pramo
