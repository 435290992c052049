/*
 * Lays out the settings of the DVR, MIP, Tone and Contour renderers as four tab pages and converts
 * them to and from plain field structs. The constructor builds the pages, then the colour dialogs,
 * and only then connects them. The widgets are the only store for the settings: the field getters
 * read radio buttons, spin boxes, track bars and dialogs, and the setters write them back. A
 * threshold has both a text box and a track bar, and the track bar holds the value that counts.
 * Assign, Reset, a chosen preset and a request to edit the transfer function leave as signals, so
 * applying them is up to the receiver.
 */
#include "app/RendererTabs.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>

#include "app/DecimalSpinBox.h"
#include "app/EnterLineEdit.h"
#include "app/PanelWidgets.h"
#include "app/TFPreviewPanel.h"

namespace Pramo {

using namespace PanelWidgets;

// The order of the calls matters: connectControls dereferences widgets that the four build methods
// create, so it has to come last.
RendererTabs::RendererTabs(QWidget* n_DialogParent, QWidget* n_Parent) : QTabWidget(n_Parent) {
  setObjectName(QStringLiteral("tab_RenderControl"));
  // Without scroll buttons the tab bar cannot hide tabs behind arrows, so all four titles stay in
  // view and share the width.
  setUsesScrollButtons(false);
  tabBar()->setExpanding(true);
  // The order of the addTab calls fixes the page indices 0 to 3. The tool tips below and showTab,
  // which hands its number straight to setCurrentIndex, both rely on it, so a new or moved page
  // means checking them and the tab constants of ControlValues.
  addTab(buildDvrTab(), QStringLiteral("DVR"));
  addTab(buildMipTab(), QStringLiteral("MIP"));
  addTab(buildToneTab(), QStringLiteral("Tone"));
  addTab(buildContourTab(), QStringLiteral("Contour"));
  setTabToolTip(0, QStringLiteral("Use the DVR Shader model"));
  setTabToolTip(1, QStringLiteral("Use the MIP (LMIP) Shader model"));
  setTabToolTip(2, QStringLiteral("Use the Tone Shader model"));
  setTabToolTip(3, QStringLiteral("Use the Contour Shader model"));
  buildColorDialogs(n_DialogParent);
  connectControls();
}

// The page is created without a parent; addTab in the constructor takes ownership of it. The same
// holds for the other three build methods.
QWidget* RendererTabs::buildDvrTab() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  lab_DVRTitle = named(new QLabel(QStringLiteral("Preview of Transferfunction:"), page), "lab_DVRTitle");
  pan_TFPreview = named(new TFPreviewPanel(TFPreviewPanel::Kind::OpacityCurve, page), "pan_TFPreview");
  pan_TFPreview->setFixedSize(170, 88);
  pan_TFPreview->setToolTip(QStringLiteral("Click for edit Transfer Function"));
  pan_TFPreview->setAccessibleName(QStringLiteral("Click for edit Transfer Function"));
  pan_TFPreviewColor = named(new TFPreviewPanel(TFPreviewPanel::Kind::ColorBand, page), "pan_TFPreviewColor");
  // The band has the same width of 170 as the curve above it and is centred in the same way, so a
  // position on the curve and its colour lie in one vertical line.
  pan_TFPreviewColor->setFixedSize(170, 15);
  pan_TFPreviewColor->setAccessibleName(QStringLiteral("Colour band of the transfer function"));
  // The curve panel is handed the band panel, so the band has to be created before this call.
  pan_TFPreview->setColorBand(pan_TFPreviewColor);
  grid->addWidget(lab_DVRTitle, 0, 0, 1, 2);
  grid->addWidget(pan_TFPreview, 1, 0, 1, 2, Qt::AlignHCenter);
  grid->addWidget(pan_TFPreviewColor, 2, 0, 1, 2, Qt::AlignHCenter);
  // The transfer-function presets, one click from the tab: chosen, one is assigned at once.
  cob_DVRPresets = named(new QComboBox(page), "cob_DVRPresets");
  cob_DVRPresets->setPlaceholderText(QStringLiteral("Presets"));
  cob_DVRPresets->setToolTip(QStringLiteral("Assign a transfer function that comes with the program"));
  cob_DVRPresets->setAccessibleName(QStringLiteral("Transfer function presets"));
  cob_DVRPresets->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  grid->addWidget(cob_DVRPresets, 3, 0, 1, 2);
  // field puts its controls into the grid row given as its second argument, which is why no
  // addWidget follows. Rows 4 to 7 and 9 to 10 are taken this way; inserting a row means
  // renumbering those after it.
  nud_Ambient = field(grid, 4, "nud_Ambient", QStringLiteral("Ambient reflection:"), 0, 1, 0.01, 2,
                      QStringLiteral("Edit Ambient coefficient"));
  nud_Diffuse = field(grid, 5, "nud_Diffuse", QStringLiteral("Diffuse reflection:"), 0, 1, 0.01, 2,
                      QStringLiteral("Edit Diffuse coefficient"));
  nud_Specular = field(grid, 6, "nud_Specular", QStringLiteral("Specular reflection:"), 0, 1, 0.01, 2,
                       QStringLiteral("Edit Specular coefficient"));
  nud_SpExponent = field(grid, 7, "nud_SpExponent", QStringLiteral("Specular exponent:"), 0, 999, 1, 0,
                         QStringLiteral("Edit Specular Exponent"));
  lab_DepthCueing = named(new QLabel(QStringLiteral("Depth Cueing Properties:"), page), "lab_DepthCueing");
  grid->addWidget(lab_DepthCueing, 8, 0, 1, 2);
  nud_DepthK1 = field(grid, 9, "nud_DepthK1", QStringLiteral("K1:"), 0.1, 1, 0.1, 2,
                      QStringLiteral("Edit first constant for Depth Cueing"));
  nud_DepthK2 = field(grid, 10, "nud_DepthK2", QStringLiteral("K2:"), 0, 1, 0.1, 2,
                      QStringLiteral("Edit second constant for Depth Cueing"));
  but_DVRAssign = button(page, "but_DVRAssign", QStringLiteral("Assign Features"),
                         QStringLiteral("Set new features to DVR Renderer"));
  but_DVRReset = button(page, "but_DVRReset", QStringLiteral("Reset"),
                        QStringLiteral("Set DVR Renderer to default status"));
  grid->addWidget(but_DVRAssign, 11, 0);
  grid->addWidget(but_DVRReset, 11, 1);
  // Spare height goes to row 11, the row of the two buttons. The other pages give it to an empty
  // row after their last one instead.
  grid->setRowStretch(11, 1);
  return page;
}

// Builds the page with linear classification as the starting choice. Its threshold is the track
// position itself, shown as a whole number, unlike the Tone and Contour pages, where the position
// is converted to a decimal value.
QWidget* RendererTabs::buildMipTab() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  rab_MipTFClassification = named(new QRadioButton(QStringLiteral("Transfer Function Classification"), page),
                                  "rab_MipTFClassification");
  rab_MipLinClassification =
      named(new QRadioButton(QStringLiteral("Linear Classification"), page), "rab_MipLinClassification");
  rab_MipLinClassification->setChecked(true);
  lab_MipNote = named(
      new QLabel(QStringLiteral("Note: Only the opacity of the transfer function modifies the final image."),
                 page),
      "lab_MipNote");
  lab_MipNote->setWordWrap(true);
  but_MipTransferFunc = button(page, "but_MipTransferFunc", QStringLiteral("Edit Transfer Function"));
  lab_MipThreshold = named(new QLabel(QStringLiteral("LMDensP - Threshold:"), page), "lab_MipThreshold");
  tex_MipThreshold = named(new EnterLineEdit(page), "tex_MipThreshold");
  tex_MipThreshold->setToolTip(QStringLiteral("Edit LMIP threshold"));
  tex_MipThreshold->setAccessibleName(QStringLiteral("LMDensP - Threshold:"));
  tex_MipThreshold->setFixedWidth(50);
  trb_MipThreshold = track(page, "trb_MipThreshold", 0, ControlValues::MIPTRACKMAX, 128,
                           QStringLiteral("Choose LMIP threshold"));
  but_MipColor =
      button(page, "but_MipColor", QStringLiteral("Choose Color"), QStringLiteral("Choose MIP Base Color"));
  lab_MipColor = swatch(page, "lab_MipColor", QStringLiteral("Display of current Base Color"));
  but_MipAssign = button(page, "but_MipAssign", QStringLiteral("Assign Features"),
                         QStringLiteral("Set new features to MIP Renderer"));
  but_MipReset = button(page, "but_MipReset", QStringLiteral("Reset"),
                        QStringLiteral("Set MIP Renderer to default status"));
  // The group makes the two radio buttons exclusive and takes over the one already checked above.
  // It belongs to the page and is deleted with it.
  auto* group = new QButtonGroup(page);
  group->addButton(rab_MipTFClassification);
  group->addButton(rab_MipLinClassification);
  grid->addWidget(rab_MipTFClassification, 0, 0, 1, 2);
  grid->addWidget(rab_MipLinClassification, 1, 0, 1, 2);
  grid->addWidget(lab_MipNote, 2, 0, 1, 2);
  grid->addWidget(but_MipTransferFunc, 3, 0, 1, 2);
  grid->addWidget(lab_MipThreshold, 4, 0);
  grid->addWidget(tex_MipThreshold, 4, 1);
  grid->addWidget(trb_MipThreshold, 5, 0, 1, 2);
  grid->addWidget(but_MipColor, 6, 0);
  grid->addWidget(lab_MipColor, 6, 1);
  grid->addWidget(but_MipAssign, 7, 0);
  grid->addWidget(but_MipReset, 7, 1);
  // Row 8 holds no widget. It takes up the spare height, so the controls in rows 0 to 7 stay
  // together at the top.
  grid->setRowStretch(8, 1);
  return page;
}

// The page offers two ways of compositing, each with its own controls below or beside its radio
// button: the transfer function button for DVR, the threshold box and track bar for LMIP.
// enableChosenControls enables the set that belongs to the checked button.
QWidget* RendererTabs::buildToneTab() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  rab_ToneDvr = named(new QRadioButton(QStringLiteral("DVR Compositing:"), page), "rab_ToneDvr");
  rab_ToneDvr->setToolTip(QStringLiteral("Choose DVR Composition for current Tone Renderer"));
  but_ToneTransferFunc = button(page, "but_ToneTransferFunc", QStringLiteral("Edit TF"),
                                QStringLiteral("Edit Transfer Function for Composition"));
  grid->addWidget(rab_ToneDvr, 0, 0);
  grid->addWidget(but_ToneTransferFunc, 0, 1);
  nud_ToneKTF = field(grid, 1, "nud_ToneKTF", QStringLiteral("Anteil TF:"), 0, 1, 0.05, 2,
                      QStringLiteral("Edit influence of choosen Transfer Function"));
  rab_ToneLMip = named(new QRadioButton(QStringLiteral("LMIP Compositing:"), page), "rab_ToneLMip");
  rab_ToneLMip->setToolTip(QStringLiteral("Choose MIP Composition for current Tone Renderer"));
  // LMIP is the starting choice. No toggled handler is connected yet, so connectControls has to
  // bring the enabled states into line afterwards.
  rab_ToneLMip->setChecked(true);
  grid->addWidget(rab_ToneLMip, 2, 0, 1, 2);
  lab_ToneThreshold = named(new QLabel(QStringLiteral("LMIP - Threshold:"), page), "lab_ToneThreshold");
  tex_ToneThreshold = named(new EnterLineEdit(page), "tex_ToneThreshold");
  tex_ToneThreshold->setToolTip(QStringLiteral("Edit LMIP threshold"));
  tex_ToneThreshold->setAccessibleName(QStringLiteral("LMIP - Threshold:"));
  tex_ToneThreshold->setFixedWidth(50);
  // The track bar knows whole positions only. The text box shows lmipOfTrack of the position, and
  // lmipTrackOfText leads back from a typed number to a position.
  trb_ToneThreshold = track(page, "trb_ToneThreshold", 0, ControlValues::LMIPTRACKMAX, 5,
                            QStringLiteral("Choose LMIP threshold"));
  grid->addWidget(lab_ToneThreshold, 3, 0);
  grid->addWidget(tex_ToneThreshold, 3, 1);
  grid->addWidget(trb_ToneThreshold, 4, 0, 1, 2);
  nud_ToneGradient = field(grid, 5, "nud_ToneGradient", QStringLiteral("Gradient Magnitude:"), 0, 1, 0.02, 2,
                           QStringLiteral("Edit Tone Gradient magnitude threshold"));
  nud_ToneKW = field(grid, 6, "nud_ToneKW", QStringLiteral("Influence K_W:"), 0, 1, 0.05, 2,
                     QStringLiteral("Edit infuluence of Warm Base Color"));
  nud_ToneKC = field(grid, 7, "nud_ToneKC", QStringLiteral("Influence K_C:"), 0, 1, 0.05, 2,
                     QStringLiteral("Edit infuluence of Cold Base Color"));
  but_ToneColWarm = button(page, "but_ToneColWarm", QStringLiteral("Choose Warm Color"),
                           QStringLiteral("Choose Warm Base Color"));
  lab_ToneColWarm = swatch(page, "lab_ToneColWarm", QStringLiteral("Display of current Warm Base Color"));
  but_ToneColCold = button(page, "but_ToneColCold", QStringLiteral("Choose Cold Color"),
                           QStringLiteral("Choose Cold Base Color"));
  lab_ToneColCold = swatch(page, "lab_ToneColCold", QStringLiteral("Display of current Cold Base Color"));
  grid->addWidget(but_ToneColWarm, 8, 0);
  grid->addWidget(lab_ToneColWarm, 8, 1);
  grid->addWidget(but_ToneColCold, 9, 0);
  grid->addWidget(lab_ToneColCold, 9, 1);
  but_ToneAssign = button(page, "but_ToneAssign", QStringLiteral("Assign Features"),
                          QStringLiteral("Set new features to Tone Renderer"));
  but_ToneReset = button(page, "but_ToneReset", QStringLiteral("Reset"),
                         QStringLiteral("Set Tone Renderer to default status"));
  grid->addWidget(but_ToneAssign, 10, 0);
  grid->addWidget(but_ToneReset, 10, 1);
  grid->setRowStretch(11, 1);
  auto* group = new QButtonGroup(page);
  group->addButton(rab_ToneDvr);
  group->addButton(rab_ToneLMip);
  return page;
}

// Mirrors the Tone page in its compositing choice and threshold, and adds an exponent and a single
// base colour. A change to the way the threshold works has to fit both pages, because
// connectControls wires them in one loop.
QWidget* RendererTabs::buildContourTab() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  rab_ContourDvr = named(new QRadioButton(QStringLiteral("DVR Compositing:"), page), "rab_ContourDvr");
  rab_ContourDvr->setToolTip(QStringLiteral("Choose DVR Composition for current Contour Renderer"));
  but_ContourTransferFunc = button(page, "but_ContourTransferFunc", QStringLiteral("Edit TF"),
                                   QStringLiteral("Edit Transfer Function for Composition"));
  grid->addWidget(rab_ContourDvr, 0, 0);
  grid->addWidget(but_ContourTransferFunc, 0, 1);
  nud_ContourKTF = field(grid, 1, "nud_ContourKTF", QStringLiteral("Anteil TF:"), 0, 1, 0.05, 2,
                         QStringLiteral("Edit influence of choosen Transfer Function"));
  rab_ContourLMip = named(new QRadioButton(QStringLiteral("LMIP Compositing:"), page), "rab_ContourLMip");
  rab_ContourLMip->setToolTip(QStringLiteral("Choose MIP Composition for current Contour Renderer"));
  rab_ContourLMip->setChecked(true);
  grid->addWidget(rab_ContourLMip, 2, 0, 1, 2);
  lab_ContourThreshold = named(new QLabel(QStringLiteral("LMIP - Threshold:"), page), "lab_ContourThreshold");
  tex_ContourThreshold = named(new EnterLineEdit(page), "tex_ContourThreshold");
  tex_ContourThreshold->setToolTip(QStringLiteral("Edit LMIP threshold"));
  tex_ContourThreshold->setAccessibleName(QStringLiteral("LMIP - Threshold:"));
  tex_ContourThreshold->setFixedWidth(50);
  trb_ContourThreshold = track(page, "trb_ContourThreshold", 0, ControlValues::LMIPTRACKMAX, 5,
                               QStringLiteral("Choose LMIP threshold"));
  grid->addWidget(lab_ContourThreshold, 3, 0);
  grid->addWidget(tex_ContourThreshold, 3, 1);
  grid->addWidget(trb_ContourThreshold, 4, 0, 1, 2);
  nud_ContourGradient = field(grid, 5, "nud_ContourGradient", QStringLiteral("Gradient Magnitude:"), 0, 1,
                              0.02, 2, QStringLiteral("Edit Contour Gradient magnitude threshold"));
  nud_ContourExponent = field(grid, 6, "nud_ContourExponent", QStringLiteral("Exponent:"), 1, 20, 1, 0,
                              QStringLiteral("Edit Contour Gradient Expontent"));
  but_ContourColor = button(page, "but_ContourColor", QStringLiteral("Choose Color"),
                            QStringLiteral("Choose Contour Base Color"));
  lab_ContourColor = swatch(page, "lab_ContourColor", QStringLiteral("Display of current Base Color"));
  grid->addWidget(but_ContourColor, 7, 0);
  grid->addWidget(lab_ContourColor, 7, 1);
  but_ContourAssign = button(page, "but_ContourAssign", QStringLiteral("Assign Features"),
                             QStringLiteral("Set new features to Contour Renderer"));
  but_ContourReset = button(page, "but_ContourReset", QStringLiteral("Reset"),
                            QStringLiteral("Set Contour Renderer to default status"));
  grid->addWidget(but_ContourAssign, 8, 0);
  grid->addWidget(but_ContourReset, 8, 1);
  // The last used row is 8, so the empty row 9 takes the spare height.
  grid->setRowStretch(9, 1);
  auto* group = new QButtonGroup(page);
  group->addButton(rab_ContourDvr);
  group->addButton(rab_ContourLMip);
  return page;
}

// The dialogs are created once and kept, because each one also stores the chosen colour between
// openings. They are children of n_Parent, not of this widget, so that window has to live as long
// as the tabs use them.
void RendererTabs::buildColorDialogs(QWidget* n_Parent) {
  const auto colorDialog = [n_Parent](const char* n_Name, const QColor& n_Color) {
    auto* d = named(new QColorDialog(n_Color, n_Parent), n_Name);
    // Qt's own dialog is shown on every platform instead of the system's.
    d->setOption(QColorDialog::DontUseNativeDialog, true);
    return d;
  };
  // These are only the colours the dialogs start with. The swatches are not painted here; they
  // follow when the field setters run or the user accepts a colour.
  colDia_MipColor = colorDialog("colDia_MipColor", Qt::white);
  colDia_ContourColor = colorDialog("colDia_ContourColor", Qt::white);
  colDia_ToneColorWarm = colorDialog("colDia_ToneColorWarm", Qt::yellow);
  colDia_ToneColorCold = colorDialog("colDia_ToneColorCold", Qt::blue);
}

// Replaces the whole list, so it can be called again with other presets. The title is the visible
// text, the id is kept as the item's data for the activated handler, and the purpose becomes the
// item's tool tip. An empty vector leaves just the placeholder.
void RendererTabs::showPresets(const std::vector<PanelWidgets::Preset>& n_Presets) {
  cob_DVRPresets->clear();
  for (const auto& preset : n_Presets) {
    cob_DVRPresets->addItem(preset.title, preset.id);
    // addItem appends, so count() - 1 is the item just added: after the third preset count() is 3
    // and the index is 2.
    cob_DVRPresets->setItemData(cob_DVRPresets->count() - 1, preset.purpose, Qt::ToolTipRole);
  }
  // With no current item the combo box shows its placeholder "Presets".
  cob_DVRPresets->setCurrentIndex(-1);
}

void RendererTabs::connectControls() {
  // activated comes only from the user's choice, not from setCurrentIndex or clear. So refilling
  // the list in showPresets and the reset to -1 below do not emit presetChosen, and the same
  // preset can be picked twice in a row.
  connect(cob_DVRPresets, &QComboBox::activated, this, [this](int n_Index) {
    const QString id = cob_DVRPresets->itemData(n_Index).toString();
    // The list shows its placeholder again: the function may be edited from here on.
    cob_DVRPresets->setCurrentIndex(-1);
    if (!id.isEmpty()) emit presetChosen(id);
  });
  // The track bar and the text box follow each other: scrolling writes the position into the box,
  // and Enter in the box moves the bar.
  onUserScroll(trb_MipThreshold, this, [this](int v) { tex_MipThreshold->setText(QString::number(v)); });
  connect(tex_MipThreshold, &EnterLineEdit::enterPressed, this, [this] {
    const int track =
        ControlValues::mipTrackOfText(ControlValues::parseInteger(tex_MipThreshold->text().toStdString()));
    trb_MipThreshold->setValue(track);
    // The text is written back from the track, so the box shows the position really taken and not
    // what was typed.
    tex_MipThreshold->setText(QString::number(track));
  });
  // The text to go back to is computed from the track bar when it is asked for, so it cannot be
  // out of date.
  tex_MipThreshold->setRestore([this] { return QString::number(trb_MipThreshold->value()); });
  // Both LMIP thresholds behave alike, so one loop connects them. The lambdas copy the pointers
  // with box = box because the loop variables are gone when the signals arrive, and a structured
  // binding cannot be captured by its plain name in C++17.
  for (auto [box, bar] : {std::pair{tex_ContourThreshold, trb_ContourThreshold},
                          std::pair{tex_ToneThreshold, trb_ToneThreshold}}) {
    onUserScroll(bar, this, [box = box](int v) { box->setText(decimalText(ControlValues::lmipOfTrack(v))); });
    connect(box, &EnterLineEdit::enterPressed, this,
            [this, box = box, bar = bar] { lmipThresholdEntered(box, bar); });
    box->setRestore([bar = bar] { return decimalText(ControlValues::lmipOfTrack(bar->value())); });
  }
  for (QRadioButton* r : {rab_MipTFClassification, rab_MipLinClassification, rab_ToneDvr, rab_ToneLMip,
                          rab_ContourDvr, rab_ContourLMip})
    connect(r, &QRadioButton::toggled, this, [this](bool n_On) {
      // Switching a pair toggles two buttons, one off and one on. Reacting to the one going on
      // updates the controls once per switch, when the other is already off.
      if (n_On) enableChosenControls();
    });
  // The starting choices were checked before the connections existed, so the first update is made
  // by hand. With linear classification and LMIP chosen, the three transfer function buttons and
  // the MIP note are disabled and both LMIP thresholds are enabled.
  enableChosenControls();

  // The preview and the three edit buttons all lead to the same signal, and nothing is added here
  // to tell which page it came from.
  connect(pan_TFPreview, &TFPreviewPanel::clicked, this, &RendererTabs::editTransferFunctionClicked);
  for (QPushButton* b : {but_MipTransferFunc, but_ToneTransferFunc, but_ContourTransferFunc})
    connect(b, &QPushButton::clicked, this, &RendererTabs::editTransferFunctionClicked);
  // Pairs each button with the constant of its renderer, so the receiver learns from the signal's
  // argument which fields to read. The reset buttons below follow the same scheme.
  const std::pair<QPushButton*, int> assigns[] = {{but_DVRAssign, ControlValues::DVRTAB},
                                                  {but_MipAssign, ControlValues::MIPTAB},
                                                  {but_ToneAssign, ControlValues::TONETAB},
                                                  {but_ContourAssign, ControlValues::CONTOURTAB}};
  for (const auto& [b, tab] : assigns)
    connect(b, &QPushButton::clicked, this, [this, tab = tab] { emit assignClicked(tab); });
  const std::pair<QPushButton*, int> resets[] = {{but_DVRReset, ControlValues::DVRTAB},
                                                 {but_MipReset, ControlValues::MIPTAB},
                                                 {but_ToneReset, ControlValues::TONETAB},
                                                 {but_ContourReset, ControlValues::CONTOURTAB}};
  for (const auto& [b, tab] : resets)
    connect(b, &QPushButton::clicked, this, [this, tab = tab] { emit resetClicked(tab); });

  // A chosen colour changes only the dialog and its swatch; no signal of this class is emitted for
  // it.
  connect(but_MipColor, &QPushButton::clicked, this, [this] { chooseColor(colDia_MipColor, lab_MipColor); });
  connect(but_ContourColor, &QPushButton::clicked, this,
          [this] { chooseColor(colDia_ContourColor, lab_ContourColor); });
  connect(but_ToneColWarm, &QPushButton::clicked, this,
          [this] { chooseColor(colDia_ToneColorWarm, lab_ToneColWarm); });
  connect(but_ToneColCold, &QPushButton::clicked, this,
          [this] { chooseColor(colDia_ToneColorCold, lab_ToneColCold); });
}

// Handles Enter in an LMIP box. The text is read with the current decimal separator and converted
// to a track position, and the box then shows the value of that position. A number lying between
// two positions is therefore replaced by one the track bar can represent.
void RendererTabs::lmipThresholdEntered(EnterLineEdit* n_Box, QSlider* n_Track) {
  const int track = ControlValues::lmipTrackOfText(
      ControlValues::parseNumber(n_Box->text().toStdString(), decimalSeparator()));
  n_Track->setValue(track);
  n_Box->setText(decimalText(ControlValues::lmipOfTrack(track)));
}

// Runs the dialog modally and shows the new colour in the swatch if it is accepted. The dialog is
// the store that the field getters read, so after a cancel it must not keep a colour that was only
// tried out.
void RendererTabs::chooseColor(QColorDialog* n_Dialog, QLabel* n_Swatch) {
  const QColor before = n_Dialog->currentColor();
  if (n_Dialog->exec() != QDialog::Accepted) {
    // Trying colours changes currentColor even if the dialog is then cancelled. With white set,
    // red tried and Cancel pressed, the dialog goes back to white and still agrees with its
    // swatch.
    n_Dialog->setCurrentColor(before);
    return;
  }
  showSwatch(n_Swatch, colorOf(n_Dialog));
}

// Derives all enabled states afresh from the radio buttons, so it can be called at any time and in
// any order. For Tone and Contour the transfer function button and the three threshold controls
// are opposites: one side is enabled exactly when the other is not.
void RendererTabs::enableChosenControls() {
  const bool mipTF = rab_MipTFClassification->isChecked();
  lab_MipNote->setEnabled(mipTF);
  but_MipTransferFunc->setEnabled(mipTF);
  const bool toneDvr = rab_ToneDvr->isChecked();
  but_ToneTransferFunc->setEnabled(toneDvr);
  // The list's type is spelled out because the elements are pointers to different widget classes,
  // from which no common type would be deduced.
  for (QWidget* w : std::initializer_list<QWidget*>{lab_ToneThreshold, tex_ToneThreshold, trb_ToneThreshold})
    w->setEnabled(!toneDvr);
  const bool contourDvr = rab_ContourDvr->isChecked();
  but_ContourTransferFunc->setEnabled(contourDvr);
  for (QWidget* w :
       std::initializer_list<QWidget*>{lab_ContourThreshold, tex_ContourThreshold, trb_ContourThreshold})
    w->setEnabled(!contourDvr);
}

// Switches the page without announcing it. The blocker silences only this object's own signals,
// such as currentChanged; the tab bar and the page stack inside still work, so the page does
// change.
void RendererTabs::showTab(int n_Tab) {
  const QSignalBlocker block(this);
  setCurrentIndex(n_Tab);
}

// Makes the given renderer use the transfer function. The DVR page has no such choice and only
// redraws its preview; on the others the matching radio button is checked, which enables the edit
// button through the toggled handler. Any other number does nothing.
void RendererTabs::chooseTransferFunction(int n_Tab) {
  switch (n_Tab) {
    case ControlValues::DVRTAB:
      repaintPreview();
      break;
    case ControlValues::MIPTAB:
      rab_MipTFClassification->setChecked(true);
      break;
    case ControlValues::CONTOURTAB:
      rab_ContourDvr->setChecked(true);
      break;
    case ControlValues::TONETAB:
      rab_ToneDvr->setChecked(true);
      break;
  }
}

// Both panels draw from the same source. The first gets it as a copy and the second by move, so
// this order has to stay: after the move n_Source can no longer be relied on.
void RendererTabs::setPreviewSource(std::function<Function()> n_Source) {
  pan_TFPreview->setFunctionSource(n_Source);
  pan_TFPreviewColor->setFunctionSource(std::move(n_Source));
}

// update() only schedules the painting, so several calls in a row end in one repaint. Call it
// after the function behind the preview source has changed.
void RendererTabs::repaintPreview() {
  pan_TFPreview->update();
  pan_TFPreviewColor->update();
}

QWidget* RendererTabs::previewPanel() const { return pan_TFPreview; }

// ---------------------------------------------------------------------------------------------
// The fields

RendererTabs::ControlValues::DvrFields RendererTabs::dvrFields() const {
  ControlValues::DvrFields f;
  f.Ambient = nud_Ambient->value();
  f.Diffuse = nud_Diffuse->value();
  f.Specular = nud_Specular->value();
  f.SpExponent = nud_SpExponent->value();
  f.DepthK1 = nud_DepthK1->value();
  f.DepthK2 = nud_DepthK2->value();
  return f;
}

RendererTabs::ControlValues::MipFields RendererTabs::mipFields() const {
  ControlValues::MipFields f;
  f.TFClassification = rab_MipTFClassification->isChecked();
  // The threshold is read from the track bar, not from the text box, so a number typed but not yet
  // confirmed with Enter is not part of the result. The Contour and Tone getters do the same.
  f.ThresholdTrack = trb_MipThreshold->value();
  // The colour comes from the dialog, which keeps it while closed; the swatch is display only.
  f.Col = colorOf(colDia_MipColor);
  return f;
}

RendererTabs::ControlValues::ContourFields RendererTabs::contourFields() const {
  ControlValues::ContourFields f;
  f.DvrCompositing = rab_ContourDvr->isChecked();
  // This is the track position, not the decimal value in the box, so fields can be read and set
  // again without rounding the threshold.
  f.ThresholdTrack = trb_ContourThreshold->value();
  f.Gradient = nud_ContourGradient->value();
  f.Exponent = nud_ContourExponent->value();
  f.KTF = nud_ContourKTF->value();
  f.Col = colorOf(colDia_ContourColor);
  return f;
}

RendererTabs::ControlValues::ToneFields RendererTabs::toneFields() const {
  ControlValues::ToneFields f;
  f.DvrCompositing = rab_ToneDvr->isChecked();
  f.ThresholdTrack = trb_ToneThreshold->value();
  f.Gradient = nud_ToneGradient->value();
  f.KW = nud_ToneKW->value();
  f.KC = nud_ToneKC->value();
  f.KTF = nud_ToneKTF->value();
  f.Warm = colorOf(colDia_ToneColorWarm);
  f.Cold = colorOf(colDia_ToneColorCold);
  return f;
}

// Sets the numbers alone. The transfer function is not among these fields, so the preview is left
// as it is; repaintPreview serves for that.
void RendererTabs::setDvrFields(const ControlValues::DvrFields& f) {
  nud_Ambient->setValue(f.Ambient);
  nud_Diffuse->setValue(f.Diffuse);
  nud_Specular->setValue(f.Specular);
  nud_SpExponent->setValue(f.SpExponent);
  nud_DepthK1->setValue(f.DepthK1);
  nud_DepthK2->setValue(f.DepthK2);
}

// The wanted radio button is checked and the group clears the other; clearing one directly would
// not work, since an exclusive group keeps its checked button. If the choice changes, the toggled
// handler updates the enabled controls; if not, they already fit.
void RendererTabs::setMipFields(const ControlValues::MipFields& f) {
  (f.TFClassification ? rab_MipTFClassification : rab_MipLinClassification)->setChecked(true);
  trb_MipThreshold->setValue(f.ThresholdTrack);
  // The text is set here from the field and not read back from the track bar, so the two agree as
  // long as ThresholdTrack lies within the bar's range, 0 to MIPTRACKMAX.
  tex_MipThreshold->setText(QString::number(f.ThresholdTrack));
  // The dialog and the swatch are not connected to each other, so both have to be set. If only the
  // swatch were, the next mipFields would still return the old colour.
  colDia_MipColor->setCurrentColor(QColor(f.Col.R, f.Col.G, f.Col.B));
  showSwatch(lab_MipColor, f.Col);
}

void RendererTabs::setContourFields(const ControlValues::ContourFields& f) {
  (f.DvrCompositing ? rab_ContourDvr : rab_ContourLMip)->setChecked(true);
  trb_ContourThreshold->setValue(f.ThresholdTrack);
  // The field holds a track position, so it has to be converted before it is shown, as it is when
  // the user scrolls.
  tex_ContourThreshold->setText(decimalText(ControlValues::lmipOfTrack(f.ThresholdTrack)));
  nud_ContourGradient->setValue(f.Gradient);
  nud_ContourExponent->setValue(f.Exponent);
  nud_ContourKTF->setValue(f.KTF);
  colDia_ContourColor->setCurrentColor(QColor(f.Col.R, f.Col.G, f.Col.B));
  showSwatch(lab_ContourColor, f.Col);
}

// Works as setContourFields does, but with two colours. Each needs its dialog and its swatch set,
// and warm and cold must not be crossed between the two pairs of lines at the end.
void RendererTabs::setToneFields(const ControlValues::ToneFields& f) {
  (f.DvrCompositing ? rab_ToneDvr : rab_ToneLMip)->setChecked(true);
  trb_ToneThreshold->setValue(f.ThresholdTrack);
  tex_ToneThreshold->setText(decimalText(ControlValues::lmipOfTrack(f.ThresholdTrack)));
  nud_ToneGradient->setValue(f.Gradient);
  nud_ToneKW->setValue(f.KW);
  nud_ToneKC->setValue(f.KC);
  nud_ToneKTF->setValue(f.KTF);
  colDia_ToneColorWarm->setCurrentColor(QColor(f.Warm.R, f.Warm.G, f.Warm.B));
  colDia_ToneColorCold->setCurrentColor(QColor(f.Cold.R, f.Cold.G, f.Cold.B));
  showSwatch(lab_ToneColWarm, f.Warm);
  showSwatch(lab_ToneColCold, f.Cold);
}

}  // namespace Pramo
