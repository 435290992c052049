/*
 * Lets the user edit a transfer function's opacity curve and colour samples with the mouse, on a
 * panel that also shows the object's density histogram. The edits live in m_Samples,
 * default_RGBValue and the interpolation slider; the caller's function is written to when OK is
 * pressed. Handlers change the samples, then rebuild the sorted column lists and the colour bar,
 * then request a repaint, because painting reads those derived values. Loading, from the
 * constructor or from a preset, goes through showFunction(). An untouched preset is copied on OK
 * in its original precision instead of the panel's rounded one.
 */
#include "ui/TransferFuncWin.h"

#include <QAction>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "engine/IRenderer.h"
#include "engine/TFClassificationModelSW.h"
#include "math/Error.h"
#include "models/ContourShadingModelSW.h"
#include "models/MipShadingModelSW.h"
#include "models/PhongShadingModelSW.h"
#include "models/ToneShadingModelSW.h"
#include "settings/XMLParser.h"
#include "ui/WheelFocus.h"
#include "volume/VolumeData.h"

namespace Pramo {

namespace {

using Tools::Color;
using VolumeRenderer::SWVolumeRenderer::ClassificationModels::TFClassificationModelSW;
namespace Shading = VolumeRenderer::SWVolumeRenderer::ShadingModels;

// Named colours of the drawing.
const QColor BEIGE(0xF5, 0xF5, 0xDC);
const QColor LIGHTGREY(0xD3, 0xD3, 0xD3);
const QColor GREY(0x80, 0x80, 0x80);
const QColor DARKGREY(0xA9, 0xA9, 0xA9);

// Neither direction carries alpha: toQColor() gives an opaque colour and fromQColor() drops it.
QColor toQColor(const Color& n_Color) { return QColor(n_Color.R, n_Color.G, n_Color.B); }
Color fromQColor(const QColor& n_Color) {
  return Color(static_cast<uint8_t>(n_Color.red()), static_cast<uint8_t>(n_Color.green()),
               static_cast<uint8_t>(n_Color.blue()));
}

/// Whether the pipeline's shading is the model of the editor's mode.
bool shadesForMode(const Interfaces::IShadingModel* n_Shader, int8_t n_Mode) {
  // A dynamic_cast of a null pointer gives null, so a pipeline without a shader matches no mode.
  switch (n_Mode) {
    case TransferFuncWin::TF_PHONG_DVR:
      return dynamic_cast<const Shading::PhongShadingModelSW*>(n_Shader) != nullptr;
    case TransferFuncWin::TF_CONTOUR_DVR:
      return dynamic_cast<const Shading::ContourShadingModelSW*>(n_Shader) != nullptr;
    case TransferFuncWin::TF_TONE_DVR:
      return dynamic_cast<const Shading::ToneShadingModelSW*>(n_Shader) != nullptr;
    case TransferFuncWin::TF_MIP_LMIP:
      return dynamic_cast<const Shading::MipShadingModelSW*>(n_Shader) != nullptr;
    default:
      return false;
  }
}

// The size is a minimum, so a button can still grow with a larger font or longer text.
QPushButton* makeButton(const QString& n_Text, QWidget* n_Parent, const QSize& n_Least) {
  auto* button = new QPushButton(n_Text, n_Parent);
  button->setMinimumSize(n_Least);
  button->setAccessibleName(n_Text);
  return button;
}

QGroupBox* makeGroup(const QString& n_Title, QWidget* n_Parent) {
  auto* group = new QGroupBox(n_Title, n_Parent);
  group->setAccessibleName(n_Title);
  return group;
}

}  // namespace

// The panel has no drawing or mouse logic of its own; it runs the callbacks its owner has set. The
// painter is created inside the paint event, as Qt requires for drawing on a widget.
void ToolWinPanel::paintEvent(QPaintEvent*) {
  if (!m_Painter) return;
  QPainter painter(this);
  m_Painter(painter);
}

// With no callback set, the press has no effect.
void ToolWinPanel::mousePressEvent(QMouseEvent* n_Event) {
  if (m_Press) m_Press(*n_Event);
}

void ToolWinPanel::mouseMoveEvent(QMouseEvent* n_Event) {
  if (m_Move) m_Move(*n_Event);
}

// Builds the widgets, connects them, restricts them for the MIP mode and then loads the function
// to edit. The given function is shared with the caller and is what OK writes into; for a null one
// a new function takes its place, so m_TransFuncInput is never null here.
TransferFuncWin::TransferFuncWin(std::shared_ptr<Volume::DataLoader> n_VolumeData, int32_t n_SelectedObjectID,
                                 int8_t n_RenderingMode, std::shared_ptr<Transferfunction> n_TransFuncInput,
                                 QWidget* n_Parent)
    : QWidget(n_Parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                            Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      m_Dataset(n_VolumeData ? n_VolumeData->getDataset() : nullptr),
      selectedObjectID(n_SelectedObjectID),
      m_RenderingMode(n_RenderingMode),
      m_TransFuncInput(n_TransFuncInput ? std::move(n_TransFuncInput) : std::make_shared<Transferfunction>()),
      m_Samples(PANELWIDTH, PANELHEIGHT) {
  // Closing deletes the window, so it must be created with new and not be touched by its owner
  // afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromLatin1(MAINTITLE));

  // The drawing panel and the bars keep their pixel sizes; the texts around them take the room
  // the current font needs (the specified 96-pixel buttons cut "Default Opacity" and "Reset"), and
  // the window is at least 664 x 406.
  grb_Histogram = makeGroup(QStringLiteral("Transfer Function"), this);
  lab_Description =
      new QLabel(QStringLiteral("To edit the opacity transfer function use the left mouse button and "
                                "move along the wished path. To set a new color sample point use "
                                "the right mouse button."),
                 grb_Histogram);
  lab_Description->setWordWrap(true);
  lab_Description->setFixedWidth(PANELWIDTH);
  lab_Description->setAccessibleName(lab_Description->text());

  pan_Histogram = new ToolWinPanel(grb_Histogram);
  pan_Histogram->setFixedSize(PANELWIDTH, PANELHEIGHT);
  pan_Histogram->setAccessibleName(QStringLiteral("Transfer function"));
  pan_Histogram->setCursor(Qt::CrossCursor);
  // The lambdas capture this; the panel is a child of the window and is destroyed along with it.
  pan_Histogram->setPainter([this](QPainter& p) { paintHistogram(p); });
  pan_Histogram->setMousePress([this](QMouseEvent& e) { perform_ActionHistogramMouseDown(e); });
  pan_Histogram->setMouseMove([this](QMouseEvent& e) { perform_ActionHistogramMouseMove(e); });

  // The bars are 512 columns wide inside their single border.
  m_DensityFrame = new QFrame(grb_Histogram);
  m_DensityFrame->setFrameStyle(QFrame::Box | QFrame::Plain);
  // Two extra pixels for the border. With the bar at (1, 1) inside, column x of the bar stands for
  // the same density as column x of the drawing panel's own coordinates.
  m_DensityFrame->setFixedSize(PANELWIDTH + 2, 26);
  pan_Density = new ToolWinPanel(m_DensityFrame);
  pan_Density->setGeometry(1, 1, PANELWIDTH, 24);
  pan_Density->setAccessibleName(QStringLiteral("Density"));
  pan_Density->setPainter([this](QPainter& p) { paintDensity(p); });

  m_RGBFrame = new QFrame(grb_Histogram);
  m_RGBFrame->setFrameStyle(QFrame::Box | QFrame::Plain);
  m_RGBFrame->setFixedSize(PANELWIDTH + 2, 26);
  pan_RGB = new ToolWinPanel(m_RGBFrame);
  pan_RGB->setGeometry(1, 1, PANELWIDTH, 24);
  pan_RGB->setAccessibleName(QStringLiteral("Colors"));
  pan_RGB->setPainter([this](QPainter& p) { paintColorBar(p); });

  auto* histogram = new QVBoxLayout(grb_Histogram);
  histogram->setSpacing(6);
  histogram->addWidget(lab_Description);
  histogram->addWidget(pan_Histogram);
  histogram->addWidget(m_DensityFrame);
  histogram->addWidget(m_RGBFrame);

  but_OK = makeButton(QStringLiteral("OK"), this, QSize(112, 28));
  but_OK->setDefault(true);
  but_Cancel = makeButton(QStringLiteral("Cancel"), this, QSize(112, 28));
  grp_ColorControl = makeGroup(QStringLiteral("Funtion Control"), this);
  lab_ColorControl = new QLabel(QStringLiteral("Reset of:"), grp_ColorControl);
  but_Opacity = makeButton(QStringLiteral("Default Opacity"), grp_ColorControl, QSize(96, 28));
  but_Color = makeButton(QStringLiteral("Default Color"), grp_ColorControl, QSize(96, 28));
  but_ResetPoints = makeButton(QStringLiteral("Color Samples"), grp_ColorControl, QSize(96, 28));
  auto* control = new QVBoxLayout(grp_ColorControl);
  for (QWidget* w :
       std::initializer_list<QWidget*>{lab_ColorControl, but_Opacity, but_Color, but_ResetPoints})
    control->addWidget(w);
  grb_Interpolation = makeGroup(QStringLiteral("Interpolation"), this);
  trb_Interpolation = new QSlider(Qt::Horizontal, grb_Interpolation);
  trb_Interpolation->setRange(0, TRACKMAXIMUM);
  trb_Interpolation->setSingleStep(2);
  trb_Interpolation->setPageStep(5);
  trb_Interpolation->setTickPosition(QSlider::NoTicks);
  // Set before the signal is connected, so no colour bar is calculated from a half-built window.
  trb_Interpolation->setValue(TRACKMAXIMUM / 2);
  trb_Interpolation->setAccessibleName(QStringLiteral("Interpolation factor"));
  but_InterpolationReset = makeButton(QStringLiteral("Reset"), grb_Interpolation, QSize(64, 24));
  auto* interpolation = new QVBoxLayout(grb_Interpolation);
  interpolation->addWidget(trb_Interpolation);
  interpolation->addWidget(but_InterpolationReset, 0, Qt::AlignHCenter);

  colDia_ChoseColor = new QColorDialog(this);
  colDia_ChoseColor->setOption(QColorDialog::DontUseNativeDialog);
  colDia_ChoseColor->setAccessibleName(QStringLiteral("Choose a color"));

  // Between Cancel and the function controls: the transfer functions that come with the program.
  cob_Presets = new QComboBox(this);
  cob_Presets->setPlaceholderText(QStringLiteral("Presets"));
  cob_Presets->setToolTip(QStringLiteral("Load a transfer function that comes with the program"));
  cob_Presets->setAccessibleName(QStringLiteral("Transfer function presets"));
  cob_Presets->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // Stays disabled until setPresets() delivers at least one preset.
  cob_Presets->setEnabled(false);

  auto* side = new QVBoxLayout;
  side->addWidget(but_OK);
  side->addWidget(but_Cancel);
  side->addWidget(cob_Presets);
  side->addWidget(grp_ColorControl);
  side->addStretch();
  side->addWidget(grb_Interpolation);
  auto* window = new QHBoxLayout(this);
  window->setContentsMargins(8, 8, 8, 8);
  window->addWidget(grb_Histogram);
  window->addLayout(side);
  setMinimumSize(664, 406);
  // The layout fixes the window at its size hint, so the user cannot resize it.
  window->setSizeConstraint(QLayout::SetFixedSize);
  setTabOrder(but_Cancel, cob_Presets);

  connect(but_OK, &QPushButton::clicked, this, &TransferFuncWin::perform_ActionOKClick);
  connect(but_Cancel, &QPushButton::clicked, this, &TransferFuncWin::perform_ActionCancelClick);
  connect(but_Color, &QPushButton::clicked, this, &TransferFuncWin::perform_ActionColorClick);
  connect(but_Opacity, &QPushButton::clicked, this, &TransferFuncWin::perform_ActionOpacityClick);
  connect(but_ResetPoints, &QPushButton::clicked, this, &TransferFuncWin::perform_ActionResetPointsClick);
  connect(but_InterpolationReset, &QPushButton::clicked, this,
          &TransferFuncWin::perform_ActionInterpolationResetClick);
  connect(trb_Interpolation, &QSlider::valueChanged, this,
          &TransferFuncWin::perform_ActionInterpolationScroll);
  // activated() is emitted for a user's choice, also when the same entry is chosen again to reload
  // it. Filling the box in setPresets() does not trigger it.
  connect(cob_Presets, &QComboBox::activated, this, &TransferFuncWin::perform_ActionPresetChosen);

  if (m_RenderingMode == TF_MIP_LMIP) {
    // Only the opacity is edited.
    m_RGBFrame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    m_RGBFrame->setEnabled(false);
    pan_RGB->setEnabled(false);
    but_Color->setEnabled(false);
    but_ResetPoints->setEnabled(false);
    // Disabling the group disables the reset button inside it too.
    grb_Interpolation->setEnabled(false);
    trb_Interpolation->setEnabled(false);
  }

  // Comes last because it uses the slider, the colour dialog and the panels. The temporary shared
  // pointer keeps the function alive for the length of the call.
  showFunction(*chooseFunction(m_TransFuncInput));

  wheelOnlyWithFocus(this);
  // Lays the window out now, so that width() and height() are final for the centring.
  layout()->activate();
  if (QScreen* screen = n_Parent ? n_Parent->screen() : QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

TransferFuncWin::~TransferFuncWin() = default;

// Picks what the editor shows first: the given function if it is filled, else the one the selected
// object is already rendered with, else a general default. The result may be shared with a
// renderer, and the constructor passes it on as const.
std::shared_ptr<TransferFuncWin::Transferfunction> TransferFuncWin::chooseFunction(
    const std::shared_ptr<Transferfunction>& n_Given) const {
  // A length of 0 marks a function that has not been filled yet.
  if (n_Given && n_Given->FunctionLength() != 0) return n_Given;
  // The lookup takes a 16-bit number. Without the check, -1 would turn into 65535 and 65536 into
  // 0, and another object would be addressed.
  if (m_Dataset && selectedObjectID >= 0 && selectedObjectID <= 0xFFFF) {
    const auto* object = m_Dataset->getObjectMember(static_cast<uint16_t>(selectedObjectID));
    if (object != nullptr && object->RenderModel()) {
      const auto& pipeline = *object->RenderModel();
      // Gives null for any other kind of classification, which then leads to the default function.
      const auto* classification =
          dynamic_cast<const TFClassificationModelSW*>(pipeline.getClassificator().get());
      // The object's function is taken over only if its shading belongs to this editor's mode; a
      // function made for Phong is not offered in the tone mode, for example.
      if (classification != nullptr && classification->TransferFunc() &&
          shadesForMode(pipeline.getShader().get(), m_RenderingMode))
        return classification->TransferFunc();
    }
  }
  // Covers the whole density range, so the editor never starts without a function.
  return Transferfunction::CreateGeneralTransfer(Volume::DataLoader::DensityScope);
}

// Replaces the whole editing state by the given function, which itself is only read.
void TransferFuncWin::showFunction(const Transferfunction& n_Function) {
  m_Samples.load(n_Function);
  TransFunc_Length = PANELWIDTH;
  // Starts with the background colour in every column. Outside the MIP mode calculateColorBar()
  // then computes the real bar.
  c_TransferFunc.assign(PANELWIDTH, n_Function.BackColor());
  m_InterpolationFactor = n_Function.InterpolationFactor();
  default_RGBValue = n_Function.BackColor();
  colDia_ChoseColor->setCurrentColor(toQColor(default_RGBValue));
  {
    // The scroll handler would otherwise recalculate the colour bar and repaint before the lists
    // below are sorted.
    const QSignalBlocker blocker(trb_Interpolation);
    // The slider holds whole steps, so the factor is rounded to the nearest one; 0.5 lands in the
    // middle of the track.
    trb_Interpolation->setValue(static_cast<int>(std::nearbyint(TRACKMAXIMUM * m_InterpolationFactor)));
  }
  sortOpacity();
  // The MIP mode edits opacity alone, so its colour list stays without a value and
  // paintHistogram() skips the colour dots.
  if (m_RenderingMode != TF_MIP_LMIP) {
    sortColor();
    calculateColorBar();
  }
  repaintAll();
}

// A snapshot of everything the user can edit. It takes the slider's whole number instead of the
// factor, so comparing two states is exact.
TransferFuncWin::EditState TransferFuncWin::editState() const {
  return {m_Samples.opacitySamples(), m_Samples.colorSamples(), default_RGBValue, trb_Interpolation->value()};
}

// Replaces the list of presets. Entries keep the order of m_Presets, since a chosen index is used
// directly to look up the preset.
void TransferFuncWin::setPresets(std::vector<Preset> n_Presets) {
  m_Presets = std::move(n_Presets);
  cob_Presets->clear();
  for (const Preset& preset : m_Presets) {
    cob_Presets->addItem(preset.title);
    // The entry just added is the last one, hence count() - 1.
    cob_Presets->setItemData(cob_Presets->count() - 1, preset.purpose, Qt::ToolTipRole);
  }
  // Index -1 selects nothing, which makes the box show its placeholder text.
  cob_Presets->setCurrentIndex(-1);
  cob_Presets->setEnabled(!m_Presets.empty());
}

void TransferFuncWin::perform_ActionPresetChosen(int n_Index) {
  // Rejects -1 and anything past the list before the index is used.
  if (n_Index < 0 || static_cast<size_t>(n_Index) >= m_Presets.size()) return;
  const Preset& preset = m_Presets[static_cast<size_t>(n_Index)];
  // Reading and preparing come before showFunction(), so a file that cannot be loaded leaves the
  // editor as it was and just brings up the message.
  try {
    // Read as the main window's "Load  Transferfunction" reads a file.
    auto function = Tools::XMLParser(preset.file.toStdString()).load_Transferfunction();
    function->calculateOpacityFrequency(Volume::DataLoader::DensityScope);
    function->calculateColorFrequency(Volume::DataLoader::DensityScope);
    showFunction(*function);
    // Kept whole, because the editor's own samples are tied to the panel's pixels and the slider's
    // steps.
    m_ChosenPreset = function;
    // Must follow showFunction(): the snapshot has to describe the preset as the editor shows it,
    // or OK would take it for edited.
    m_PresetState = editState();
  } catch (const std::exception& e) {
    QMessageBox::critical(this, QStringLiteral("Error by reading the Transfer Function-File"),
                          QString::fromStdString(fullMessage(e)));
  }
}

void TransferFuncWin::setTitleAddition(const QString& n_Text) {
  // Builds on the fixed title each time, so a second call replaces the addition instead of
  // extending it.
  setWindowTitle(QString::fromLatin1(MAINTITLE) + QStringLiteral(" ") + n_Text);
}

void TransferFuncWin::set_selectedObjectID(int32_t n_ObjectID) {
  // Another object changes the histogram behind the curve; the edited function stays as it is.
  selectedObjectID = n_ObjectID;
  pan_Histogram->update();
}

// Has to run after every change to the opacity samples and before the next painting, which looks
// up each listed column with at().
void TransferFuncWin::sortOpacity() { sortedIndicesOpacity = SortOpacityIndices(m_Samples.opacitySamples()); }

// Gives the optional list its value, which paintHistogram() tests before drawing colour dots.
void TransferFuncWin::sortColor() { sortedIndicesColor = SortColorIndices(m_Samples.colorSamples()); }

// Recomputes the colour of each panel column from the samples, the background colour and the
// slider. Callers repaint afterwards.
void TransferFuncWin::calculateColorBar() {
  // With no samples to interpolate between, the bar is plain background colour and the factor is
  // left alone.
  if (m_Samples.colorSamples().empty()) {
    c_TransferFunc.assign(PANELWIDTH, default_RGBValue);
    return;
  }
  // Slider position over maximum gives a factor from 0 to 1. The casts avoid an integer division,
  // which would give 0 for all but the last step.
  m_InterpolationFactor =
      static_cast<double>(trb_Interpolation->value()) / static_cast<double>(trb_Interpolation->maximum());
  c_TransferFunc = TransferFuncDrawing::calculateColorBar(m_Samples.colorSamples(), default_RGBValue,
                                                          m_InterpolationFactor, PANELWIDTH);
}

// The density bar is left out because its grey ramp does not depend on the edited function.
void TransferFuncWin::repaintAll() {
  pan_Histogram->update();
  pan_RGB->update();
}

// ---- painting ----

void TransferFuncWin::paintHistogram(QPainter& n_Painter) const {
  // Paints from back to front: background, histogram, curve with its colour dots, and finally the
  // opacity points.
  const int w = PANELWIDTH;
  const int h = PANELHEIGHT;
  n_Painter.fillRect(0, 0, w, h, BEIGE);

  // The number is looked up at each painting, so an object that no longer exists simply leaves the
  // histogram out.
  if (m_Dataset && selectedObjectID >= 0 && selectedObjectID <= 0xFFFF) {
    if (const auto* object = m_Dataset->getObjectMember(static_cast<uint16_t>(selectedObjectID))) {
      const auto buckets = object->DensityHistogram().getDownSampledHistogramValues(SAMPLE_FACTOR);
      const auto heights = TransferFuncDrawing::histogramBarHeights(buckets, w, h);
      n_Painter.setPen(QPen(LIGHTGREY, 1));
      for (size_t x = 0; x < heights.size(); ++x) {
        // Without this an empty column would still make a drawLine() call with both ends on the
        // same point.
        if (heights[x] <= 0) continue;
        const int column = static_cast<int>(x);
        // Row 0 is at the top, so a bar starts at h and grows towards smaller rows.
        n_Painter.drawLine(column, h, column, h - heights[x]);
      }
    }
  }

  const auto& opacity = m_Samples.opacitySamples();
  const auto& colors = m_Samples.colorSamples();
  const bool withColors = m_RenderingMode != TF_MIP_LMIP && sortedIndicesColor.has_value();
  // Written as k + 1 < size because size - 1 would wrap around for an empty list. Fewer than two
  // points give no segment.
  for (size_t k = 0; k + 1 < sortedIndicesOpacity.size(); ++k) {
    const int32_t xa = sortedIndicesOpacity[k];
    const int32_t xb = sortedIndicesOpacity[k + 1];
    const int32_t ya = opacity.at(xa);
    const int32_t yb = opacity.at(xb);
    // Set again for each segment, since drawing the colour dots below switches the pen off.
    n_Painter.setPen(QPen(GREY, 2));
    n_Painter.drawLine(xa, ya, xb, yb);
    if (!withColors) continue;
    n_Painter.setPen(Qt::NoPen);
    for (const int32_t c : *sortedIndicesColor) {
      // The columns are in ascending order, so the first one past this segment ends the search.
      // For a segment from 100 to 200, a sample at 200 is drawn here and once more by the next
      // segment, which starts there.
      if (c > xb) break;
      if (c < xa) continue;
      // Colour samples have no height of their own; the dot is placed on the opacity curve at its
      // column.
      const int32_t row = TransferFuncDrawing::curveRow(xa, ya, xb, yb, c);
      // The samples hold the packed ARGB value as a signed number: opaque red, 0xFFFF0000, is
      // stored as -65536. The cast restores the bits.
      const auto argb = static_cast<QRgb>(colors.at(c));
      n_Painter.setBrush(QColor(qRed(argb), qGreen(argb), qBlue(argb)));
      n_Painter.drawEllipse(
          QRect(c - POINT_SIZE_HALF, row - POINT_SIZE_HALF, POINT_SIZE_BIG, POINT_SIZE_BIG));
    }
  }
  // Drawn last, so the points that can be grabbed lie on top of lines and dots.
  for (const auto& [column, row] : opacity)
    n_Painter.fillRect(column - POINT_SIZE_HALF, row - POINT_SIZE_HALF, POINT_SIZE_BIG, POINT_SIZE_BIG,
                       DARKGREY);
}

void TransferFuncWin::paintDensity(QPainter& n_Painter) const {
  const int h = pan_Density->height();
  // 256 greys of two columns each fill the 512 columns: grey 100 covers columns 200 and 201.
  for (int k = 0; k < 256; ++k) n_Painter.fillRect(2 * k, 0, 2, h, QColor(k, k, k));
}

void TransferFuncWin::paintColorBar(QPainter& n_Painter) const {
  const int h = pan_RGB->height();
  // Light grey marks the bar as not in use in the mode that edits opacity alone.
  if (m_RenderingMode == TF_MIP_LMIP) {
    n_Painter.fillRect(pan_RGB->rect(), LIGHTGREY);
    return;
  }
  // Without samples the whole bar has the background colour.
  if (m_Samples.colorSamples().empty()) {
    n_Painter.fillRect(pan_RGB->rect(), toQColor(default_RGBValue));
    return;
  }
  for (size_t x = 0; x < c_TransferFunc.size(); ++x)
    n_Painter.fillRect(static_cast<int>(x), 0, 1, h, toQColor(c_TransferFunc[x]));
}

// ---- mouse ----

void TransferFuncWin::perform_ActionHistogramMouseDown(QMouseEvent& n_Event) {
  const QPoint p = n_Event.position().toPoint();
  if (n_Event.button() == Qt::LeftButton) {
    // A false result means there is nothing to sort or repaint.
    if (m_Samples.pressOpacity(p.x(), p.y())) {
      sortOpacity();
      pan_Histogram->update();
    }
  } else if (n_Event.button() == Qt::RightButton && m_RenderingMode != TF_MIP_LMIP) {
    // Asked before the dialog opens, so the user does not choose a colour for a column that cannot
    // take a sample.
    if (!m_Samples.mayAddColorSample(p.x())) return;
    // Starts from the dialog's current colour, so several samples of similar colour are quick to
    // set. Cancelling changes nothing.
    const auto chosen = chooseColor(colDia_ChoseColor->currentColor());
    if (!chosen) return;
    // Uses the column of the original click, however long the dialog was open.
    m_Samples.setColorSample(p.x(), static_cast<int32_t>(chosen->rgba()));
    sortColor();
    calculateColorBar();
    repaintAll();
  }
}

void TransferFuncWin::perform_ActionHistogramMouseMove(QMouseEvent& n_Event) {
  const QPoint p = n_Event.position().toPoint();
  // A move event reports no single button, so the mask of held buttons is tested. With both held,
  // the left one wins and the opacity is dragged.
  if (n_Event.buttons() & Qt::LeftButton) {
    // A drag that began on the panel keeps sending positions when the pointer leaves it, so p may
    // be negative or beyond the panel's size here.
    if (m_Samples.dragOpacity(p.x(), p.y())) {
      sortOpacity();
      pan_Histogram->update();
    }
  } else if ((n_Event.buttons() & Qt::RightButton) && m_RenderingMode != TF_MIP_LMIP) {
    // Without a colour bar the colour samples stay as they are: only the opacity is edited then.
    if (m_Samples.dragColor(p.x())) {
      sortColor();
      calculateColorBar();
      repaintAll();
    }
  }
}

std::optional<QColor> TransferFuncWin::chooseColor(const QColor& n_Start) {
  // The one dialog is reused, so each call sets the colour it opens with. An empty result stands
  // for a cancelled dialog.
  colDia_ChoseColor->setCurrentColor(n_Start);
  if (colDia_ChoseColor->exec() != QDialog::Accepted) return std::nullopt;
  return colDia_ChoseColor->selectedColor();
}

// ---- buttons ----

void TransferFuncWin::perform_ActionOKClick() {
  // The function's tables are read by running renderings; rebuilding them now could tear them.
  if (m_BusyCheck && m_BusyCheck()) {
    QMessageBox::warning(
        this, QStringLiteral("Transfer function setting error"),
        QStringLiteral("Please wait until the rendering process has finished to avoid possible "
                       "data inconsistency!"));
    // The window stays open with the edits in place, so OK can be pressed again later.
    return;
  }
  const int32_t scope = Volume::DataLoader::DensityScope;
  // Written in place rather than replaced, so every holder of the shared function sees the new
  // values.
  Transferfunction& tf = *m_TransFuncInput;
  // A length other than 0 also makes chooseFunction() accept this function when an editor is
  // opened with it again.
  tf.FunctionLength(scope);
  // Compares the content, not whether something was touched: moving the slider one step and back
  // still counts as the unchanged preset.
  if (m_ChosenPreset && editState() == m_PresetState) {
    // A preset as chosen goes in as its file holds it, not rounded to the panel's pixels.
    tf.BackColor(m_ChosenPreset->BackColor());
    tf.ColorSamples(m_ChosenPreset->ColorSamples());
    tf.OpacitySamples(m_ChosenPreset->OpacitySamples());
    tf.InterpolationFactor(m_ChosenPreset->InterpolationFactor());
  } else {
    tf.BackColor(default_RGBValue);
    // The samples are kept in panel coordinates while editing; the save-mode getters supply them
    // in the form the function stores.
    tf.ColorSamples(m_Samples.colorSamplesInSaveMode());
    tf.OpacitySamples(m_Samples.opacitySamplesInSaveMode());
    tf.InterpolationFactor(static_cast<float>(m_InterpolationFactor));
  }
  // These tables are computed from the samples, so they are rebuilt after the samples have been
  // assigned.
  tf.calculateOpacityFrequency(scope);
  tf.calculateColorFrequency(scope);
  // The preview is refreshed in the Phong mode alone, and only if a panel has been set.
  if (m_RenderingMode == TF_PHONG_DVR && m_PreviewPanel) m_PreviewPanel->update();
  closeWindow();
}

void TransferFuncWin::perform_ActionCancelClick() {
  // The edits are dropped just by not copying them: m_TransFuncInput has not been changed since
  // the window opened.
  if (m_RenderingMode == TF_PHONG_DVR && m_PreviewPanel) m_PreviewPanel->update();
  closeWindow();
}

// Takes the Cancel path, so pending edits are discarded without asking.
void TransferFuncWin::closeWithoutQuestion() { perform_ActionCancelClick(); }

bool TransferFuncWin::closeOnDeletionOf(int32_t n_DeletedObjectID) {
  // Closes when the deleted number equals the selected one or lies below it. With object 3
  // selected, deleting 2 or 3 closes the editor and returns true; deleting 5 leaves it open.
  if (selectedObjectID < n_DeletedObjectID) return false;
  perform_ActionCancelClick();
  return true;
}

void TransferFuncWin::perform_ActionColorClick() {
  const auto chosen = chooseColor(toQColor(default_RGBValue));
  if (!chosen) return;
  // The background colour enters the bar both with and without samples, so the bar is rebuilt in
  // either case.
  default_RGBValue = fromQColor(*chosen);
  calculateColorBar();
  repaintAll();
}

void TransferFuncWin::perform_ActionOpacityClick() {
  // Only the opacity points are reset; colours and interpolation stay, so the colour bar needs no
  // new calculation.
  m_Samples.defaultOpacity();
  sortOpacity();
  pan_Histogram->update();
}

void TransferFuncWin::perform_ActionResetPointsClick() {
  // Once the samples are gone, calculateColorBar() fills the bar with the background colour.
  m_Samples.clearColorSamples();
  sortColor();
  calculateColorBar();
  repaintAll();
}

void TransferFuncWin::perform_ActionInterpolationScroll(int) {
  // The signal's value is not needed, as calculateColorBar() reads the slider itself.
  calculateColorBar();
  repaintAll();
}

void TransferFuncWin::perform_ActionInterpolationResetClick() {
  {
    // Blocked so that the bar is calculated and painted once, by the calls below.
    const QSignalBlocker blocker(trb_Interpolation);
    trb_Interpolation->setValue(trb_Interpolation->maximum() / 2);
  }
  // Set explicitly because calculateColorBar() does not read the slider when there are no colour
  // samples.
  m_InterpolationFactor = 0.5;
  calculateColorBar();
  repaintAll();
}

// Closing by a button gets here twice, from closeWindow() and from closeEvent(). The second call
// finds the items already unchecked and changes nothing.
void TransferFuncWin::uncheckItems() {
  if (m_SubItem_EditTransferFuntion) m_SubItem_EditTransferFuntion->setChecked(false);
  if (m_TbSubItem_EditTransferFuntion) m_TbSubItem_EditTransferFuntion->setChecked(false);
}

void TransferFuncWin::closeWindow() {
  uncheckItems();
  close();
}

void TransferFuncWin::closeEvent(QCloseEvent* n_Event) {
  // Needed here too, because the title bar's close button does not pass through closeWindow().
  // Closing that way leaves the function unchanged, as Cancel does.
  uncheckItems();
  n_Event->accept();
}

}  // namespace Pramo
