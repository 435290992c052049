#pragma once

#include <QTabWidget>
#include <functional>
#include <memory>

#include "scene/ControlValues.h"

class QColorDialog;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

namespace Pramo {

class DecimalSpinBox;
class EnterLineEdit;
class TFPreviewPanel;

/// The renderer tabs DVR, MIP, Tone and Contour: each tab's fields, its colour dialogs, the
/// threshold text boxes with their track bars, the transfer-function preview, and the Assign and
/// Reset buttons, whose clicks it hands on.
class RendererTabs : public QTabWidget {
  Q_OBJECT

 public:
  using ControlValues = VolumeRenderer::SWVolumeRenderer::ControlValues;
  using Function = std::shared_ptr<Volume::DataStructures::Transferfunction>;

  /// n_DialogParent: the window the colour dialogs belong to.
  RendererTabs(QWidget* n_DialogParent, QWidget* n_Parent = nullptr);

  //! @{ \name the fields of the four tabs
  ControlValues::DvrFields dvrFields() const;
  ControlValues::MipFields mipFields() const;
  ControlValues::ContourFields contourFields() const;
  ControlValues::ToneFields toneFields() const;
  void setDvrFields(const ControlValues::DvrFields& n_Fields);
  void setMipFields(const ControlValues::MipFields& n_Fields);
  void setContourFields(const ControlValues::ContourFields& n_Fields);
  void setToneFields(const ControlValues::ToneFields& n_Fields);
  //! @}

  /// Selects a tab without its change signal.
  void showTab(int n_Tab);
  /// After a transfer function was loaded: the tab's choice that uses it is checked.
  void chooseTransferFunction(int n_Tab);
  /// Enables the controls that the checked radio buttons use.
  void enableChosenControls();
  /// Where the preview panels get the function they show.
  void setPreviewSource(std::function<Function()> n_Source);
  void repaintPreview();
  /// The opacity-curve panel (the transfer-function editor repaints it).
  QWidget* previewPanel() const;

 signals:
  void assignClicked(int n_Tab);
  void resetClicked(int n_Tab);
  /// "Edit Transfer Function" (MIP), "Edit TF" (Tone, Contour) or a click on the preview.
  void editTransferFunctionClicked();

 private:
  QWidget* buildDvrTab();
  QWidget* buildMipTab();
  QWidget* buildToneTab();
  QWidget* buildContourTab();
  void buildColorDialogs(QWidget* n_Parent);
  void connectControls();
  void chooseColor(QColorDialog* n_Dialog, QLabel* n_Swatch);
  void lmipThresholdEntered(EnterLineEdit* n_Box, QSlider* n_Track);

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

  QColorDialog* colDia_MipColor;
  QColorDialog* colDia_ContourColor;
  QColorDialog* colDia_ToneColorWarm;
  QColorDialog* colDia_ToneColorCold;
};

}  // namespace Pramo
