/*
 * Builds the dock with the rendering settings and turns what the user does there into signals. The
 * constructor creates the menus, tabs and groups first and connects them last, so filling them
 * reports nothing. Most values live in the widgets themselves; the three interpolation modes live
 * in m_Interpolation, from which the menu marks are derived. state() and setState() carry the
 * settings out and back in as one piece. Some setters are silent and others emit the same signals
 * as a user's change, so a caller has to pick the fitting one.
 */
#include "app/RenderControlsDock.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/DecimalSpinBox.h"
#include "app/EnterLineEdit.h"
#include "app/ImportanceGroup.h"
#include "app/PanelScrollArea.h"
#include "app/PanelWidgets.h"
#include "app/RendererTabs.h"

namespace Pramo {

using namespace PanelWidgets;

RenderControlsDock::RenderControlsDock(QWidget* n_DialogParent, QWidget* n_Parent)
    : QDockWidget(QStringLiteral("Render Controls"), n_Parent) {
  setObjectName(QStringLiteral("ctb_RenderControl"));
  // The dock can be neither closed, moved nor floated.
  setFeatures(QDockWidget::NoDockWidgetFeatures);
  setAllowedAreas(Qt::LeftDockWidgetArea);
  // As wide as its texts need at the current font and scale factor (225 pixels hold them only in
  // a small font). Its panel scrolls: no minimum height of 284 pixels, which would keep the window
  // from fitting a small screen.

  auto* holder = new QWidget;
  auto* outer = new QVBoxLayout(holder);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // The menu bar sits above the scroll area, not in it, so it stays in view while the panel
  // scrolls.
  outer->addWidget(buildMenus(holder));

  auto* scroll = named(new PanelScrollArea(holder), "ctb_RenderControlPanel");
  scroll->setWidgetResizable(true);
  // Without a frame frameWidth() is 0, so the scroll area asks only for the panel's width plus the
  // scroll bar.
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* panel = new QWidget;
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(2, 2, 2, 2);

  grb_Rendering = named(new QGroupBox(QStringLiteral("Rendering Quality"), panel), "grb_Rendering");
  auto* quality = new QVBoxLayout(grb_Rendering);
  tab_RenderingQuality = named(new QTabWidget(grb_Rendering), "tab_RenderingQuality");
  // The pages are created without a parent; addTab hands them to the tab widget.
  tab_RenderingQuality->addTab(buildBasicsTab(), QStringLiteral("Basics"));
  tab_RenderingQuality->addTab(buildOptimationTab(), QStringLiteral("Optimation"));
  tab_RenderingQuality->setTabToolTip(0, QStringLiteral("Use Basic rendering settings"));
  tab_RenderingQuality->setTabToolTip(1, QStringLiteral("Use optimation rendering settings"));
  // Every tab shows its title: the panel is as wide as the tabs need.
  tab_RenderingQuality->tabBar()->setUsesScrollButtons(false);
  quality->addWidget(tab_RenderingQuality);
  but_Render =
      button(grb_Rendering, "but_Render", QStringLiteral("Render Volume"), QStringLiteral("Start rendering"));
  but_Render->setIcon(themeIcon("media-playback-start", "render.svg"));
  quality->addWidget(but_Render);
  layout->addWidget(grb_Rendering);

  grb_RenderControl = named(new QGroupBox(QStringLiteral("Rendering Control"), panel), "grb_RenderControl");
  auto* control = new QGridLayout(grb_RenderControl);
  chb_TwoLevelVR = named(new QCheckBox(QStringLiteral("Activate Two-Level-Rendering"), grb_RenderControl),
                         "chb_TwoLevelVR");
  control->addWidget(chb_TwoLevelVR, 0, 0, 1, 4);
  lab_TransObj = named(new QLabel(QStringLiteral("Object:"), grb_RenderControl), "lab_TransObj");
  cob_TransObj = list(grb_RenderControl, "cob_TransObj", lab_TransObj);
  but_LoadMaskFile = named(new QToolButton(grb_RenderControl), "but_LoadMaskFile");
  but_LoadMaskFile->setIcon(themeIcon("list-add", "mask.svg"));
  but_LoadMaskFile->setToolTip(QStringLiteral("Add a new object"));
  but_LoadMaskFile->setAccessibleName(QStringLiteral("Add a new object"));
  but_DeleteVolumeObject = named(new QToolButton(grb_RenderControl), "but_DeleteVolumeObject");
  but_DeleteVolumeObject->setIcon(themeIcon("edit-delete", "delete.svg"));
  but_DeleteVolumeObject->setToolTip(QStringLiteral("Delete the selected object"));
  but_DeleteVolumeObject->setAccessibleName(QStringLiteral("Delete the selected object"));
  control->addWidget(lab_TransObj, 1, 0);
  control->addWidget(cob_TransObj, 1, 1);
  control->addWidget(but_LoadMaskFile, 1, 2);
  control->addWidget(but_DeleteVolumeObject, 1, 3);
  // Spare width goes to the object list, while the label and the two tool buttons keep their own
  // size.
  control->setColumnStretch(1, 1);
  m_RendererTabs = new RendererTabs(n_DialogParent, grb_RenderControl);
  control->addWidget(m_RendererTabs, 2, 0, 1, 4);
  layout->addWidget(grb_RenderControl);
  m_Importance = new ImportanceGroup;
  layout->addWidget(m_Importance);
  // The stretch takes up spare height, so the groups stay together at the top of a tall dock.
  layout->addStretch();
  // QScrollArea expects the panel to have its layout before it is handed over, so this comes after
  // the groups are added.
  scroll->setPanel(panel);
  outer->addWidget(scroll);
  setWidget(holder);
  // Comes last because it uses the controls created above. It also keeps start values quiet:
  // adding the first items to the sampling list changes its index, which would otherwise be passed
  // on as a selection.
  connectControls();
}

QWidget* RenderControlsDock::buildMenus(QWidget* n_Holder) {
  auto* bar = named(new QMenuBar(n_Holder), "ctb_RenderControlMenus");
  // Keeps the menus inside the dock on platforms that would move a menu bar to the top of the
  // screen.
  bar->setNativeMenuBar(false);
  QMenu* interpolation = bar->addMenu(QStringLiteral("Interpolation"));
  QMenu* density = interpolation->addMenu(QStringLiteral("Density Interpolation by"));
  // The items of a pair are checkable but not in an exclusive group, so a click toggles just the
  // clicked one. The checks given here are starting marks; showInterpolationChecks later sets the
  // marks from m_Interpolation.
  subItem_DensityNN = action(this, "subItem_DensityNN", QStringLiteral("Nearest Neighbour"), {}, true);
  subItem_DensityTL = action(this, "subItem_DensityTL", QStringLiteral("TriLinear"), {}, true, true);
  density->addActions({subItem_DensityNN, subItem_DensityTL});
  QMenu* gradient = interpolation->addMenu(QStringLiteral("Gradient Interpolation by"));
  subItem_GradientNN = action(this, "subItem_GradientNN", QStringLiteral("Nearest Neighbour"), {}, true);
  subItem_GradientTL = action(this, "subItem_GradientTL", QStringLiteral("TriLinear"), {}, true, true);
  gradient->addActions({subItem_GradientNN, subItem_GradientTL});
  QMenu* voxel = interpolation->addMenu(QStringLiteral("VoxelID Interpolation by"));
  subItem_VoxelIDNN = action(this, "subItem_VoxelIDNN", QStringLiteral("Nearest Neighbour"), {}, true, true);
  subItem_VoxelIDTL = action(this, "subItem_VoxelIDTL", QStringLiteral("TriLinear"), {}, true);
  voxel->addActions({subItem_VoxelIDNN, subItem_VoxelIDTL});
  subItem_NNForAll = action(this, "subItem_NNForAll", QStringLiteral("Nearest Neighbour for all"), {}, true);
  subItem_TLForAll = action(this, "subItem_TLForAll", QStringLiteral("TriLinear for all"), {}, true);
  interpolation->addActions({subItem_NNForAll, subItem_TLForAll});
  QMenu* estimation = bar->addMenu(QStringLiteral("Gradient"));
  subItem_CentralDifferences =
      action(this, "subItem_CentralDifferences", QStringLiteral("by Central Differences"), {}, true);
  subItem_4DRegression =
      action(this, "subItem_4DRegression", QStringLiteral("by 4D Regression"), {}, true, true);
  estimation->addActions({subItem_CentralDifferences, subItem_4DRegression});
  QMenu* type = bar->addMenu(QStringLiteral("Type"));
  // A QMenu hides the tool tips of its actions by default, and showHardwareAvailable puts its text
  // into one.
  type->setToolTipsVisible(true);
  subItem_SoftwareRenderer =
      action(this, "subItem_SoftwareRenderer", QStringLiteral("Software Renderer"), {}, true, true);
  subItem_HardwareRenderer =
      action(this, "subItem_HardwareRenderer", QStringLiteral("Hardware Renderer"), {}, true);
  // Until the window knows whether the graphics card can render.
  subItem_HardwareRenderer->setEnabled(false);
  type->addActions({subItem_SoftwareRenderer, subItem_HardwareRenderer});
  return bar;
}

QWidget* RenderControlsDock::buildBasicsTab() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  // This label and lab_CanvasSize start empty; showSides writes their texts.
  lab_ImageRes = named(new QLabel(page), "lab_ImageRes");
  trb_ImageRes = track(page, "trb_ImageRes", ControlValues::TRACKMIN, ControlValues::TRACKMAX, 1,
                       QStringLiteral("Choose image plane resolution"));
  lab_CanvasSize = named(new QLabel(page), "lab_CanvasSize");
  trb_CanvasSize = track(page, "trb_CanvasSize", ControlValues::TRACKMIN, ControlValues::TRACKMAX, 1,
                         QStringLiteral("Choose size of canvas"));
  cob_SamplingFactor = named(new QComboBox(page), "cob_SamplingFactor");
  // The order matters, because samplingFactor() and State pass on the index and not the text: 0 is
  // Supersampling 4, 2 is Normalsampling and 4 is Subsampling 4. Inserting an entry would shift
  // the meaning of the indices after it.
  cob_SamplingFactor->addItems({QStringLiteral("Supersampling 4"), QStringLiteral("Supersampling 2"),
                                QStringLiteral("Normalsampling"), QStringLiteral("Subsampling 2"),
                                QStringLiteral("Subsampling 4")});
  cob_SamplingFactor->setToolTip(QStringLiteral("Choose specific Sampling Factor"));
  cob_SamplingFactor->setAccessibleName(QStringLiteral("Choose specific Sampling Factor"));
  layout->addWidget(lab_ImageRes);
  layout->addWidget(trb_ImageRes);
  layout->addWidget(lab_CanvasSize);
  layout->addWidget(trb_CanvasSize);
  layout->addWidget(cob_SamplingFactor);
  layout->addStretch();
  return page;
}

QWidget* RenderControlsDock::buildOptimationTab() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  lab_SamplingDist = named(new QLabel(QStringLiteral("Sampling Distance:"), page), "lab_SamplingDist");
  trb_SamplingDist = track(page, "trb_SamplingDist", ControlValues::SAMPLINGTRACKMIN,
                           ControlValues::SAMPLINGTRACKMAX, 1, QStringLiteral("Choose Sampling Distance"));
  // The text field and the slider below show the same value. The slider holds it, as a track
  // position; the text is derived from that position.
  tex_SamplingDist = named(new EnterLineEdit(page), "tex_SamplingDist");
  tex_SamplingDist->setAlignment(Qt::AlignRight);
  tex_SamplingDist->setToolTip(QStringLiteral("Edit Sampling Distance"));
  tex_SamplingDist->setAccessibleName(QStringLiteral("Sampling Distance:"));
  tex_SamplingDist->setFixedWidth(50);
  lab_SamplingDist->setBuddy(tex_SamplingDist);
  grid->addWidget(lab_SamplingDist, 0, 0);
  grid->addWidget(tex_SamplingDist, 0, 1);
  grid->addWidget(trb_SamplingDist, 1, 0, 1, 2);
  nud_OpacityThreshold =
      field(grid, 2, "nud_OpacityThreshold", QStringLiteral("Opacity Threshold:"), 0, 1, 0.01, 2,
            QStringLiteral("Edit general Opacity threshold"), &lab_OpacityThreshold, "lab_OpacityThreshold");
  nud_GradientThreshold = field(grid, 3, "nud_GradientThreshold", QStringLiteral("Gradient Treshold:"), 0, 1,
                                0.01, 2, QStringLiteral("Edit general Gradient magnitude threshold"),
                                &lab_GradientTreshold, "lab_GradientTreshold");
  // The empty row 4 takes the spare height, so the fields above stay close together.
  grid->setRowStretch(4, 1);
  return page;
}

void RenderControlsDock::connectControls() {
  // The first argument is the index in m_Interpolation (0 density, 1 gradient, 2 voxel ID) or 3
  // for all of them; the second is the mode, 0 for nearest neighbour and 1 for trilinear. The
  // menus use triggered and not toggled, because setChecked does not fire it: the show methods can
  // set marks without being taken for a choice.
  connect(subItem_DensityNN, &QAction::triggered, this, [this] { chooseInterpolation(0, 0); });
  connect(subItem_DensityTL, &QAction::triggered, this, [this] { chooseInterpolation(0, 1); });
  connect(subItem_GradientNN, &QAction::triggered, this, [this] { chooseInterpolation(1, 0); });
  connect(subItem_GradientTL, &QAction::triggered, this, [this] { chooseInterpolation(1, 1); });
  connect(subItem_VoxelIDNN, &QAction::triggered, this, [this] { chooseInterpolation(2, 0); });
  connect(subItem_VoxelIDTL, &QAction::triggered, this, [this] { chooseInterpolation(2, 1); });
  connect(subItem_NNForAll, &QAction::triggered, this, [this] { chooseInterpolation(3, 0); });
  connect(subItem_TLForAll, &QAction::triggered, this, [this] { chooseInterpolation(3, 1); });
  // Only the choice is reported, 0 or 1. The click has toggled one item of the pair;
  // showGradientEstimation is what brings both marks in line, and showRenderType does so for the
  // renderer items below.
  connect(subItem_CentralDifferences, &QAction::triggered, this,
          [this] { emit gradientEstimationChosen(0); });
  connect(subItem_4DRegression, &QAction::triggered, this, [this] { emit gradientEstimationChosen(1); });
  connect(subItem_SoftwareRenderer, &QAction::triggered, this, [this] { emit renderTypeChosen(0); });
  connect(subItem_HardwareRenderer, &QAction::triggered, this, [this] { emit renderTypeChosen(1); });

  // The signal carries the slider's new position, but actionTriggered comes before the value is
  // updated. A receiver must use the argument, since imageTrack() can still return the old value
  // at that moment; the same holds for canvasTrack() below.
  onUserScroll(trb_ImageRes, this, [this](int v) { emit imageTrackScrolled(v); });
  onUserScroll(trb_CanvasSize, this, [this](int v) { emit canvasTrackScrolled(v); });
  // Fires for changes made by the program too, which is why showSamplingFactor blocks the box's
  // signals and selectSamplingFactor does not.
  connect(cob_SamplingFactor, &QComboBox::currentIndexChanged, this,
          &RenderControlsDock::samplingFactorSelected);
  // The text is computed from v, not from the slider's value, which is not yet up to date here.
  onUserScroll(trb_SamplingDist, this,
               [this](int v) { tex_SamplingDist->setText(decimalText(ControlValues::samplingOfTrack(v))); });
  connect(tex_SamplingDist, &EnterLineEdit::enterPressed, this, [this] {
    const int track = ControlValues::samplingTrackOfText(
        ControlValues::parseNumber(tex_SamplingDist->text().toStdString(), decimalSeparator()));
    // Setting the value from code does not count as scrolling, so the handler above stays quiet
    // and the text has to be written here.
    trb_SamplingDist->setValue(track);
    // Rewrites the entry as the value of the chosen track position, so the field shows what is in
    // effect even if the typed number lies between two positions.
    tex_SamplingDist->setText(decimalText(ControlValues::samplingOfTrack(track)));
  });
  // The callback reads the slider when it is called, not now, so it gives the text of the position
  // in effect at that time.
  tex_SamplingDist->setRestore(
      [this] { return decimalText(ControlValues::samplingOfTrack(trb_SamplingDist->value())); });
  // valueChanged also fires when setOptimationFields sets a different number, so loading values
  // reports threshold changes as typing does.
  connect(nud_OpacityThreshold, &QDoubleSpinBox::valueChanged, this,
          &RenderControlsDock::opacityThresholdChanged);
  connect(nud_GradientThreshold, &QDoubleSpinBox::valueChanged, this,
          &RenderControlsDock::gradientThresholdChanged);

  connect(but_Render, &QPushButton::clicked, this, &RenderControlsDock::renderClicked);
  connect(chb_TwoLevelVR, &QCheckBox::toggled, this, &RenderControlsDock::twoLevelToggled);
  // m_Filling is up while the list is filled, cleared or set from code; index changes in that time
  // are not the user's and are not passed on.
  connect(cob_TransObj, &QComboBox::currentIndexChanged, this, [this](int n_Index) {
    if (!m_Filling) emit objectSelected(n_Index);
  });
  connect(but_LoadMaskFile, &QToolButton::clicked, this, &RenderControlsDock::addObjectClicked);
  connect(but_DeleteVolumeObject, &QToolButton::clicked, this, &RenderControlsDock::deleteObjectClicked);
}

// ---------------------------------------------------------------------------------------------
// The values in one place

RenderControlsDock::State RenderControlsDock::state() const {
  // Collects what setState() puts back. The gradient estimation, the renderer type and the
  // selected object are not filled in here, so a caller that needs them has to keep them itself.
  State s;
  s.values = controlValues();
  s.imageTrack = imageTrack();
  s.canvasTrack = canvasTrack();
  s.samplingFactor = samplingFactor();
  s.interpolation = m_Interpolation;
  s.twoLevel = twoLevel();
  s.importance = m_Importance->isActive();
  return s;
}

// The order shows in the signals: when setInterpolationModes emits interpolationChanged, the field
// values, sampling factor and tracks are already the new ones, while two-level rendering and
// importance are still the old ones. A receiver that reads the whole state at that point sees this
// mixture.
void RenderControlsDock::setState(const State& n_State) {
  setControlValues(n_State.values);
  // Uses the silent setter, so restoring a state does not report a sampling factor selection.
  showSamplingFactor(n_State.samplingFactor);
  setTracks(n_State.imageTrack, n_State.canvasTrack);
  setInterpolationModes(n_State.interpolation);
  setTwoLevel(n_State.twoLevel);
  m_Importance->setActive(n_State.importance);
}

// Reads the same five groups that setControlValues writes. A group added to one method has to be
// added to the other, or its values are lost between state() and setState().
RenderControlsDock::ControlValues RenderControlsDock::controlValues() const {
  ControlValues v;
  v.Optimation = optimationFields();
  v.Dvr = m_RendererTabs->dvrFields();
  v.Mip = m_RendererTabs->mipFields();
  v.Contour = m_RendererTabs->contourFields();
  v.Tone = m_RendererTabs->toneFields();
  return v;
}

void RenderControlsDock::setControlValues(const ControlValues& n_Values) {
  setOptimationFields(n_Values.Optimation);
  m_RendererTabs->setDvrFields(n_Values.Dvr);
  m_RendererTabs->setMipFields(n_Values.Mip);
  m_RendererTabs->setContourFields(n_Values.Contour);
  m_RendererTabs->setToneFields(n_Values.Tone);
}

// ---------------------------------------------------------------------------------------------
// Basics and Optimation

int RenderControlsDock::imageTrack() const { return trb_ImageRes->value(); }

int RenderControlsDock::canvasTrack() const { return trb_CanvasSize->value(); }

// Emits no scroll signals and leaves the two size labels as they are; the caller updates those
// through showSides. QSlider limits the numbers to TRACKMIN and TRACKMAX.
void RenderControlsDock::setTracks(int n_Image, int n_Canvas) {
  trb_ImageRes->setValue(n_Image);
  trb_CanvasSize->setValue(n_Canvas);
}

int RenderControlsDock::samplingFactor() const { return cob_SamplingFactor->currentIndex(); }

// Acts like a choice by the user: samplingFactorSelected is emitted if the index changes, and
// nothing happens if it is already current.
void RenderControlsDock::selectSamplingFactor(int n_Index) { cob_SamplingFactor->setCurrentIndex(n_Index); }

void RenderControlsDock::showSamplingFactor(int n_Index) {
  // Mutes the box until the end of the method, so the new index is shown without
  // samplingFactorSelected.
  const QSignalBlocker block(cob_SamplingFactor);
  cob_SamplingFactor->setCurrentIndex(n_Index);
}

// Image and canvas are square, so one side each is enough: 256 rays give "Image Resolution: 256 x
// 256".
void RenderControlsDock::showSides(int n_Rays, int n_Pixels) {
  lab_ImageRes->setText(QStringLiteral("Image Resolution: ") + QString::number(n_Rays) +
                        QStringLiteral(" x ") + QString::number(n_Rays));
  lab_CanvasSize->setText(QStringLiteral("Canvas Size: ") + QString::number(n_Pixels) +
                          QStringLiteral(" x ") + QString::number(n_Pixels));
}

RenderControlsDock::ControlValues::OptimationFields RenderControlsDock::optimationFields() const {
  ControlValues::OptimationFields f;
  f.SamplingTrack = trb_SamplingDist->value();
  f.OpacityThreshold = nud_OpacityThreshold->value();
  f.GradientThreshold = nud_GradientThreshold->value();
  return f;
}

void RenderControlsDock::setOptimationFields(const ControlValues::OptimationFields& f) {
  trb_SamplingDist->setValue(f.SamplingTrack);
  // Moving the slider from code does not update the text, so it is written from the same track
  // position.
  tex_SamplingDist->setText(decimalText(ControlValues::samplingOfTrack(f.SamplingTrack)));
  nud_OpacityThreshold->setValue(f.OpacityThreshold);
  nud_GradientThreshold->setValue(f.GradientThreshold);
}

// ---------------------------------------------------------------------------------------------
// The container bar's menus

void RenderControlsDock::chooseInterpolation(int n_Which, uint8_t n_Mode) {
  // An item that is checked already does nothing; the click has toggled it, so put it back.
  const auto checks =
      ControlValues::interpolationChecks(m_Interpolation[0], m_Interpolation[1], m_Interpolation[2]);
  // Decided from the modes before the change. The value 3 must be tested first, because it is no
  // valid index into the three modes. With modes 1, 1, 0 a click on nearest neighbour for the
  // voxel ID gives true, since entry 2 is already 0.
  const bool wasChecked = n_Which == 3
                              ? (n_Mode == 0 ? checks.NearestNeighbourForAll : checks.TriLinearForAll)
                              : (m_Interpolation[static_cast<size_t>(n_Which)] == n_Mode);
  if (!wasChecked) {
    if (n_Which == 3) {
      // Overwrites the three single modes: "TriLinear for all" turns 1, 1, 0 into 1, 1, 1.
      m_Interpolation.fill(n_Mode);
    } else {
      m_Interpolation[static_cast<size_t>(n_Which)] = n_Mode;
    }
  }
  // Runs even when no mode has changed, because the click alone has already altered a mark. The
  // signal after it is sent in that case too, so receivers must cope with an unchanged setting.
  showInterpolationChecks();
  emit interpolationChanged();
}

void RenderControlsDock::setInterpolationModes(const std::array<uint8_t, 3>& n_Modes) {
  m_Interpolation = n_Modes;
  showInterpolationChecks();
  // Sent without comparing old and new modes, so setting the same modes again still notifies.
  emit interpolationChanged();
}

void RenderControlsDock::showInterpolationChecks() {
  const auto c =
      ControlValues::interpolationChecks(m_Interpolation[0], m_Interpolation[1], m_Interpolation[2]);
  QAction* nn[3] = {subItem_DensityNN, subItem_GradientNN, subItem_VoxelIDNN};
  QAction* tl[3] = {subItem_DensityTL, subItem_GradientTL, subItem_VoxelIDTL};
  for (size_t i = 0; i < 3; ++i) {
    nn[i]->setChecked(c.NearestNeighbour[i]);
    // The trilinear mark is the opposite of the nearest neighbour one, so exactly one item of each
    // pair is checked.
    tl[i]->setChecked(!c.NearestNeighbour[i]);
  }
  subItem_NNForAll->setChecked(c.NearestNeighbourForAll);
  subItem_TLForAll->setChecked(c.TriLinearForAll);
}

void RenderControlsDock::showGradientEstimation(uint8_t n_Mode) {
  // A mode other than 0 or 1 leaves both items unchecked. Nothing is emitted, so this can answer
  // gradientEstimationChosen without a loop.
  subItem_CentralDifferences->setChecked(n_Mode == 0);
  subItem_4DRegression->setChecked(n_Mode == 1);
}

void RenderControlsDock::showRenderType(uint8_t n_Type) {
  // Only the marks change; whether the hardware item can be chosen is set separately in
  // showHardwareAvailable.
  subItem_SoftwareRenderer->setChecked(n_Type == 0);
  subItem_HardwareRenderer->setChecked(n_Type == 1);
}

void RenderControlsDock::showHardwareAvailable(bool n_Available, const QString& n_ToolTip) {
  subItem_HardwareRenderer->setEnabled(n_Available);
  subItem_HardwareRenderer->setToolTip(n_ToolTip);
}

// ---------------------------------------------------------------------------------------------
// Rendering Control

void RenderControlsDock::showDataLoaded(bool n_Loaded) {
  // The two directions differ. Loading enables just these three; the object list and the delete
  // button keep their state until showObjectsChoosable and setDeleteEnabled are called. Unloading
  // also disables those, as there is no object left to choose or delete.
  for (QWidget* w : std::initializer_list<QWidget*>{but_Render, m_RendererTabs, but_LoadMaskFile})
    w->setEnabled(n_Loaded);
  if (n_Loaded) return;
  showObjectsChoosable(false);
  but_DeleteVolumeObject->setEnabled(false);
}

void RenderControlsDock::showObjectsChoosable(bool n_On) {
  for (QWidget* w : std::initializer_list<QWidget*>{lab_TransObj, cob_TransObj, chb_TwoLevelVR})
    w->setEnabled(n_On);
}

void RenderControlsDock::setDeleteEnabled(bool n_On) { but_DeleteVolumeObject->setEnabled(n_On); }

bool RenderControlsDock::twoLevel() const { return chb_TwoLevelVR->isChecked(); }

// Emits twoLevelToggled if the state changes, just like a click.
void RenderControlsDock::setTwoLevel(bool n_On) { chb_TwoLevelVR->setChecked(n_On); }

void RenderControlsDock::showObjects(const QStringList& n_Names) {
  m_Filling = true;
  showNames(cob_TransObj, n_Names);
  m_Filling = false;
  // Done with the flag down, so a move to the first row is reported as objectSelected(0). If
  // filling has already left row 0 current, the index does not change and nothing is emitted. An
  // empty list stays at -1.
  cob_TransObj->setCurrentIndex(0);
}

void RenderControlsDock::clearObjects() {
  // Clearing sets the index to -1; the flag keeps that from going out as a selected object.
  m_Filling = true;
  cob_TransObj->clear();
  m_Filling = false;
}

// Gives -1 while the list is empty, so check it before using it as an index.
int RenderControlsDock::selectedObject() const { return cob_TransObj->currentIndex(); }

QString RenderControlsDock::selectedObjectName() const { return cob_TransObj->currentText(); }

void RenderControlsDock::showObject(int n_Index) {
  // The flag holds back objectSelected alone; unlike a signal blocker it lets other receivers of
  // the box's signals see the new index.
  m_Filling = true;
  cob_TransObj->setCurrentIndex(n_Index);
  m_Filling = false;
}

}  // namespace Pramo
