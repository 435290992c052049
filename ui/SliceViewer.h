#pragma once

#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/ClearCanvasGL.h"
#include "display/DrawModelGLSW.h"
#include "display/OpenGLPanel.h"
#include "volume/VolumeData.h"

class QAction;
class QColorDialog;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;

namespace Pramo {

/// Shows one axis-aligned density slice of the data set as a grey (or single-hue) image through an
/// OpenGL panel: the axis, the slice number (track bar or text box), a magnification 1 to 8 and the
/// colour. Magnifications whose panel would exceed what OpenGL can draw are offered greyed out.
/// Shown without blocking; it deletes itself when it closes. User-interface thread only.
class SliceViewer : public QWidget {
  Q_OBJECT

 public:
  using VolumeData = Volume::DataStructures::VolumeData;
  using Dimensions = Volume::DataStructures::Dimensions;

  static constexpr const char* MAINTITLE = "Slice Viewer";
  enum Axis : int { XSLICES = 0, YSLICES = 1, ZSLICES = 2 };
  /// Side of the scrolling panel the image is centred in.
  static constexpr int SCROLLSIDE = 600;
  static constexpr int MAXMAGNIFICATION = 8;

  /// Z slices, "Original", slice 0, white. The title names the data set by n_Description.
  SliceViewer(std::shared_ptr<VolumeData> n_VolumeData, const QString& n_Description,
              QWidget* n_Parent = nullptr);
  ~SliceViewer() override;

  /// The menu and tool-bar entries that opened the viewer: unchecked when it closes.
  void setControlSubItem(QAction* n_Item) { m_SubItem_SliceViewer = n_Item; }
  void setControlTbSubItem(QAction* n_Item) { m_TbSubItem_SliceViewer = n_Item; }
  /// Closes (no data any more).
  void closeWithoutQuestion() { close(); }

  //! @{ \name the rules, without a window
  /// Image width × height of the axis: X slices Z × Y, Y slices X × Z, Z slices X × Y.
  static QSize imageSize(Axis n_Axis, const Dimensions& n_Dimensions);
  /// The image as shown at magnification 1, in the volume's proportions: each side stretched by
  /// its axis' render spacing and rounded (the image size itself for an even spacing).
  static QSize shownSize(Axis n_Axis, const VolumeData& n_Data);
  /// Slices along the axis (the track bar runs from 0 to this − 1).
  static int sliceCount(Axis n_Axis, const Dimensions& n_Dimensions);
  /// The panel's place in the scrolling panel: ((600 − width) / 2, (600 − height) / 2), truncated
  /// towards zero (negative for a panel larger than the scrolling panel).
  static QPoint panelPosition(const QSize& n_PanelSize);
  /// The slice's RGB image, row 0 first: each density classified linearly, coloured with the
  /// colour and stored as round(channel × 255), halves to even.
  static std::vector<uint8_t> buildSliceImage(const VolumeData& n_Data, Axis n_Axis, int n_Slice,
                                              const QColor& n_Color);
  /// What Enter in the text box shows: the number clamped to [0, n_Last]; 0 for text that is no number.
  static int parseSliceNumber(const QString& n_Text, int n_Last);
  /// The largest panel side (in logical pixels) the OpenGL implementation draws: the smaller of
  /// the texture, viewport and render-buffer limits, divided by the device pixel ratio.
  static int maximumPanelSide(double n_DevicePixelRatio);
  //! @}

  int SamplingFactor() const { return m_SamplingFactor; }
  QColor SliceColor() const { return m_SliceColor; }
  Axis currentAxis() const;
  /// The largest magnification this axis can show (at most 8).
  int largestMagnification() const;
  const std::shared_ptr<Tools::OpenGLTools::DrawModelGLSW>& DrawModel() const { return m_DrawModel; }

  // Controls.
  QGroupBox* grb_SliceControl;
  QComboBox* cob_SliceXYZ;
  QPushButton* but_SliceColor;
  QFrame* pan_SliceColor;
  QLabel* lab_SliceSize;
  QComboBox* cob_SliceSize;
  QSlider* trb_Slices;
  QLabel* lab_SliceNumber;
  QLineEdit* tex_SliceNumber;
  QScrollArea* pan_Slices;
  Tools::OpenGLTools::OpenGLPanel* openGLPanel;
  QColorDialog* colDia_SliceColor;

 protected:
  void closeEvent(QCloseEvent* n_Event) override;
  void showEvent(QShowEvent* n_Event) override;

 private:
  /// Sizes and centres the panel for the axis and magnification, resets the slice to 0.
  void resizeCanvas();
  void drawSlice();
  /// Greys out the magnifications that do not fit and falls back to the largest that does.
  void updateMagnifications();
  void applyScrollOffsets();

  void perform_ActionSliceXYZChanged(int n_Index);
  void perform_ActionSliceSizeChanged(int n_Index);
  void perform_ActionSliceColorClick();
  void perform_ActionSlicesScroll(int n_Value);
  void perform_ActionSliceNumberReturn();

  std::shared_ptr<VolumeData> m_VolumeData;
  int16_t m_SamplingFactor = 1;
  QColor m_SliceColor{255, 255, 255};
  std::shared_ptr<Tools::OpenGLTools::DrawModelGLSW> m_DrawModel;
  std::shared_ptr<Tools::OpenGLTools::ClearCanvasGL> m_ClearCanvas;
  QWidget* m_SliceContent;
  QPoint m_PanelPosition;
  int m_MaximumPanelSide;
  QPointer<QAction> m_SubItem_SliceViewer;
  QPointer<QAction> m_TbSubItem_SliceViewer;
};

}  // namespace Pramo
