/*
 * Draws one axis-aligned slice of a volume into an OpenGL panel inside a scroll area and keeps the
 * axis, magnification, colour and slice controls in step with it. The control handlers end in
 * drawSlice(), which gets RGB bytes from buildSliceImage() and hands them to one shared draw
 * model. A new axis runs updateMagnifications(), resizeCanvas() and drawSlice() in that order,
 * because the panel size depends on the magnification and the draw model on the panel size. The
 * slider holds the current slice number and the text box mirrors it; code that moves the slider
 * blocks its signals, so one action draws once.
 */
#include "ui/SliceViewer.h"

#include <GL/gl.h>

#include <QAction>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/LinearClassificationModelSW.h"
#include "engine/RaySample.h"
#include "math/Error.h"
#include "models/MipShadingModelSW.h"
#include "ui/WheelFocus.h"
#include "volume/DataLoader.h"

#ifndef GL_MAX_RENDERBUFFER_SIZE
// Headers that stop at OpenGL 1.1, such as the one on Windows, lack this token.
#define GL_MAX_RENDERBUFFER_SIZE 0x84E8
#endif

namespace Pramo {

namespace {

using Tools::OpenGLTools::ClearCanvasGL;
using Tools::OpenGLTools::DrawModelGLSW;

// A frame leaves its background to its parent by default, so the palette colour shows only with
// autoFillBackground switched on.
void showColor(QFrame& n_Panel, const QColor& n_Color) {
  QPalette palette = n_Panel.palette();
  palette.setColor(QPalette::Window, n_Color);
  n_Panel.setPalette(palette);
  n_Panel.setAutoFillBackground(true);
}

// The themed icon is null when the desktop theme has none of that name, as is common outside Linux
// desktops.
QIcon colorIcon() {
  const QIcon themed = QIcon::fromTheme(QStringLiteral("color-select"));
  if (!themed.isNull()) return themed;
  // Fallback: a small palette of swatches.
  QPixmap pixmap(16, 16);
  // A new pixmap has undefined content. The four 7 x 7 swatches cover pixels 1 to 14, so the rim
  // at 0 and 15 shows this fill.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.fillRect(1, 1, 7, 7, QColor(220, 40, 40));
  painter.fillRect(8, 1, 7, 7, QColor(40, 170, 40));
  painter.fillRect(1, 8, 7, 7, QColor(40, 80, 220));
  painter.fillRect(8, 8, 7, 7, QColor(240, 200, 40));
  return QIcon(pixmap);
}

}  // namespace

// Builds the controls, gives them their start values, connects them and then draws the first slice
// by explicit calls. The start values come before the connections, so no handler runs on a
// half-built window.
SliceViewer::SliceViewer(std::shared_ptr<VolumeData> n_VolumeData, const QString& n_Description,
                         QWidget* n_Parent)
    : QWidget(n_Parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                            Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      m_VolumeData(std::move(n_VolumeData)),
      m_DrawModel(std::make_shared<DrawModelGLSW>()),
      m_ClearCanvas(std::make_shared<ClearCanvasGL>()) {
  // Checked once here; the methods below dereference m_VolumeData without a test.
  if (!m_VolumeData) throw Error("The slice viewer needs a loaded data set.");
  // The window must be created with new, since Qt deletes it on closing.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromLatin1(MAINTITLE) + QStringLiteral(" - [loaded dataset] ") + n_Description);

  // The row of controls takes the room its texts need at the current font (the specified pixel
  // positions hold them only in a small font); the slice area stays 600 x 600.
  grb_SliceControl = new QGroupBox(QStringLiteral("Slice Control"), this);
  grb_SliceControl->setAccessibleName(grb_SliceControl->title());

  cob_SliceXYZ = new QComboBox(grb_SliceControl);
  cob_SliceXYZ->addItems(
      {QStringLiteral("X - Slices"), QStringLiteral("Y - Slices"), QStringLiteral("Z - Slices")});
  // The items stand in the order of the Axis values, because currentAxis() casts the index
  // straight to Axis.
  cob_SliceXYZ->setCurrentIndex(ZSLICES);
  cob_SliceXYZ->setAccessibleName(QStringLiteral("Slice axis"));

  but_SliceColor = new QPushButton(colorIcon(), QStringLiteral("Color"), grb_SliceControl);
  but_SliceColor->setIconSize(QSize(16, 16));
  but_SliceColor->setFlat(true);
  but_SliceColor->setAccessibleName(QStringLiteral("Color"));

  pan_SliceColor = new QFrame(grb_SliceControl);
  pan_SliceColor->setFixedSize(24, 21);
  pan_SliceColor->setFrameStyle(QFrame::Box | QFrame::Plain);
  pan_SliceColor->setAccessibleName(QStringLiteral("Slice color"));
  showColor(*pan_SliceColor, m_SliceColor);

  lab_SliceSize = new QLabel(QStringLiteral("Size:"), grb_SliceControl);
  cob_SliceSize = new QComboBox(grb_SliceControl);
  // Entry 0 is factor 1 and entry f - 1 is factor f; updateMagnifications() and
  // perform_ActionSliceSizeChanged() rely on this offset.
  cob_SliceSize->addItem(QStringLiteral("Original"));
  for (int f = 2; f <= MAXMAGNIFICATION; ++f)
    cob_SliceSize->addItem(QString::number(f) + QStringLiteral("x"));
  cob_SliceSize->setAccessibleName(QStringLiteral("Size"));
  lab_SliceSize->setBuddy(cob_SliceSize);

  trb_Slices = new QSlider(Qt::Horizontal, grb_SliceControl);
  trb_Slices->setMinimumWidth(100);
  trb_Slices->setTickPosition(QSlider::NoTicks);
  trb_Slices->setAccessibleName(QStringLiteral("Slice"));

  lab_SliceNumber = new QLabel(QStringLiteral("Slice Number:"), grb_SliceControl);
  tex_SliceNumber = new QLineEdit(grb_SliceControl);
  // Room for five digits plus 12 pixels of margin in the current font, but at least 44 pixels.
  tex_SliceNumber->setFixedWidth(
      std::max(44, tex_SliceNumber->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12));
  tex_SliceNumber->setAccessibleName(QStringLiteral("Slice Number"));
  lab_SliceNumber->setBuddy(tex_SliceNumber);

  auto* row = new QHBoxLayout(grb_SliceControl);
  row->addWidget(cob_SliceXYZ);
  row->addWidget(but_SliceColor);
  row->addWidget(pan_SliceColor);
  row->addSpacing(4);
  row->addWidget(lab_SliceSize);
  row->addWidget(cob_SliceSize);
  row->addWidget(trb_Slices, 1);
  row->addWidget(lab_SliceNumber);
  row->addWidget(tex_SliceNumber);

  pan_Slices = new QScrollArea(this);
  pan_Slices->setFixedSize(SCROLLSIDE, SCROLLSIDE);
  pan_Slices->setFrameStyle(QFrame::Box | QFrame::Plain);
  // resizeCanvas() sets the content's size itself; a resizable content would be stretched to the
  // view instead.
  pan_Slices->setWidgetResizable(false);
  pan_Slices->setAccessibleName(QStringLiteral("Slices"));
  // Created without a parent because setWidget() takes ownership of it.
  m_SliceContent = new QWidget;
  pan_Slices->setWidget(m_SliceContent);
  openGLPanel = new Tools::OpenGLTools::OpenGLPanel(m_SliceContent);
  openGLPanel->setAccessibleName(QStringLiteral("Slice"));

  colDia_SliceColor = new QColorDialog(Qt::white, this);
  colDia_SliceColor->setOption(QColorDialog::DontUseNativeDialog);

  // Asked once, for the device pixel ratio at construction. It must be known before
  // updateMagnifications(), which derives the largest factor from it.
  m_MaximumPanelSide = maximumPanelSide(devicePixelRatioF());

  connect(cob_SliceXYZ, &QComboBox::currentIndexChanged, this, &SliceViewer::perform_ActionSliceXYZChanged);
  connect(cob_SliceSize, &QComboBox::currentIndexChanged, this, &SliceViewer::perform_ActionSliceSizeChanged);
  connect(but_SliceColor, &QPushButton::clicked, this, &SliceViewer::perform_ActionSliceColorClick);
  connect(trb_Slices, &QSlider::valueChanged, this, &SliceViewer::perform_ActionSlicesScroll);
  connect(tex_SliceNumber, &QLineEdit::returnPressed, this, &SliceViewer::perform_ActionSliceNumberReturn);

  // Gives the panel something to draw even if the first drawSlice() fails to build an image and
  // returns early.
  openGLPanel->Code(m_ClearCanvas);
  openGLPanel->Refresh();
  updateMagnifications();
  resizeCanvas();
  drawSlice();

  auto* window = new QVBoxLayout(this);
  window->setContentsMargins(8, 8, 8, 6);
  window->addWidget(grb_SliceControl);
  window->addWidget(pan_Slices, 0, Qt::AlignHCenter);
  setMinimumSize(616, 678);
  // The layout now dictates the window size. Activating it at once makes width() and height()
  // final for the centring below.
  window->setSizeConstraint(QLayout::SetFixedSize);
  window->activate();
  wheelOnlyWithFocus(this);

  // Without any screen the window stays where the window system puts it.
  if (QScreen* screen = n_Parent ? n_Parent->screen() : QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

SliceViewer::~SliceViewer() = default;

// ---- rules ----

QSize SliceViewer::imageSize(Axis n_Axis, const Dimensions& n_Dimensions) {
  // For a volume of 256 x 128 x 64 voxels, X slices are 64 wide and 128 high, Y slices 256 x 64
  // and Z slices 256 x 128.
  switch (n_Axis) {
    case XSLICES:
      return QSize(n_Dimensions[2], n_Dimensions[1]);
    case YSLICES:
      return QSize(n_Dimensions[0], n_Dimensions[2]);
    default:
      return QSize(n_Dimensions[0], n_Dimensions[1]);
  }
}

// Gives the size on screen, whereas imageSize() gives the voxel counts. resizeCanvas() uses this
// one for the panel; drawSlice() uses imageSize() for the texture.
QSize SliceViewer::shownSize(Axis n_Axis, const VolumeData& n_Data) {
  const QSize image = imageSize(n_Axis, n_Data.VolumeDimension());
  const auto scale = n_Data.renderSpacing();
  if (scale == Volume::UNITSPACING) return image;
  // These must name the same volume axes as imageSize(): columns run along axis 2 for X slices,
  // otherwise axis 0; rows run along axis 2 for Y slices, otherwise axis 1.
  const int columnAxis = n_Axis == XSLICES ? 2 : 0;
  const int rowAxis = n_Axis == YSLICES ? 2 : 1;
  const auto stretched = [](int n_Side, double n_Scale) {
    // A side of 64 with scale 2.5 becomes 160. The lower bound of 1 keeps a thin side with a small
    // scale from vanishing.
    return std::max(1, static_cast<int>(std::nearbyint(n_Side * n_Scale)));
  };
  return QSize(stretched(image.width(), scale[columnAxis]), stretched(image.height(), scale[rowAxis]));
}

int SliceViewer::sliceCount(Axis n_Axis, const Dimensions& n_Dimensions) {
  // Takes the one dimension that imageSize() leaves out for the same axis.
  return n_Dimensions[n_Axis == XSLICES ? 0 : n_Axis == YSLICES ? 1 : 2];
}

// A 256-pixel side is placed at 172, a 601-pixel side at 0 and a 1024-pixel side at -212.
// resizeCanvas() turns a negative place into a scroll offset.
QPoint SliceViewer::panelPosition(const QSize& n_PanelSize) {
  // C++ division truncates towards zero, as the placement asks.
  return QPoint((SCROLLSIDE - n_PanelSize.width()) / 2, (SCROLLSIDE - n_PanelSize.height()) / 2);
}

// Runs each voxel of the slice through the linear classification and the MIP shading and stores
// the resulting channels as bytes. n_Slice must lie within the axis, since it is narrowed to 16
// bits and passed on as it is.
std::vector<uint8_t> SliceViewer::buildSliceImage(const VolumeData& n_Data, Axis n_Axis, int n_Slice,
                                                  const QColor& n_Color) {
  using VolumeRenderer::RenderPrimitives::RaySample;
  const uint16_t scope = Volume::DataLoader::DensityScope;
  const VolumeRenderer::SWVolumeRenderer::ClassificationModels::LinearClassificationModelSW classificator(
      scope);
  VolumeRenderer::SWVolumeRenderer::ShadingModels::MipShadingModelSW shader(
      scope, Tools::Color(static_cast<uint8_t>(n_Color.red()), static_cast<uint8_t>(n_Color.green()),
                          static_cast<uint8_t>(n_Color.blue())));
  const auto slice = n_Axis == XSLICES   ? n_Data.getVoxelSliceX(static_cast<uint16_t>(n_Slice))
                     : n_Axis == YSLICES ? n_Data.getVoxelSliceY(static_cast<uint16_t>(n_Slice))
                                         : n_Data.getVoxelSliceZ(static_cast<uint16_t>(n_Slice));
  const QSize size = imageSize(n_Axis, n_Data.VolumeDimension());
  const int width = size.width();
  const int height = size.height();
  // Widening to size_t before multiplying keeps the byte count out of int arithmetic. There is
  // room for three channels per pixel.
  std::vector<uint8_t> image(3 * static_cast<size_t>(width) * static_cast<size_t>(height));
  size_t i = 0;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      // The slice's first index is the image column, its second the row.
      const uint16_t word = slice[static_cast<size_t>(column)][static_cast<size_t>(row)];
      // A fresh sample per voxel, so nothing carries over from the previous pixel.
      RaySample sample;
      // The density is the low 12 bits of the voxel word; the upper four bits are masked off.
      sample.Density(static_cast<uint16_t>(word & 0x0FFF));
      classificator.doClassification(sample);
      shader.doShading(sample);
      for (float channel : sample.Color()) {
        const float byte = std::nearbyint(channel * 255.0f);
        // Clamped before the cast, because converting an out-of-range float to uint8_t is
        // undefined. A channel of 0.5 gives 127.5 and is stored as 128; 1.2 gives 306 and is
        // stored as 255.
        image[i++] = static_cast<uint8_t>(std::clamp(byte, 0.0f, 255.0f));
      }
    }
  }
  return image;
}

int SliceViewer::parseSliceNumber(const QString& n_Text, int n_Last) {
  const QString text = n_Text.trimmed();
  bool ok = false;
  // The user's locale comes first, so "1,024" is read as 1024 under an English one; the plain C
  // notation is the second try.
  qlonglong value = QLocale().toLongLong(text, &ok);
  if (!ok) value = text.toLongLong(&ok);
  if (!ok) {
    // A whole number too long for 64 bits still lies beyond one end of the range.
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (!digits.match(text).hasMatch()) return 0;
    // Reached by digits that overflow 64 bits: twenty nines give n_Last, and the same with a minus
    // sign gives 0.
    return text.startsWith(QLatin1Char('-')) ? 0 : n_Last;
  }
  // Clamped while still 64 bits wide, so the cast to int cannot cut off digits. With n_Last 255,
  // 300 becomes 255 and -5 becomes 0. n_Last must not be negative.
  return static_cast<int>(std::clamp<qlonglong>(value, 0, n_Last));
}

// Makes a throw-away context on an off-screen surface just to query the limits, so it works before
// any panel has been shown.
int SliceViewer::maximumPanelSide(double n_DevicePixelRatio) {
  // What every OpenGL implementation allows, for when no context can be made.
  int limit = 4096;
  QOpenGLContext context;
  QOffscreenSurface surface;
  surface.create();
  if (context.create() && context.makeCurrent(&surface)) {
    GLint texture = 0, viewport[2] = {0, 0}, renderbuffer = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    // The panel needs a texture and a viewport of its size, so the smallest limit decides.
    int found = std::min({texture, viewport[0], viewport[1]});
    // The panel draws into a frame-buffer object of its size.
    if (renderbuffer > 0) found = std::min(found, static_cast<int>(renderbuffer));
    // A query that failed leaves zeros, and then the default limit stays.
    if (found > 0) limit = found;
    // The surface is declared last and so destroyed first; the context has to let go of it before
    // that.
    context.doneCurrent();
  }
  // The draw model's sizes are 16-bit.
  limit = std::min(limit, static_cast<int>(std::numeric_limits<int16_t>::max()));
  // Guards the division against a ratio of zero or less.
  const double ratio = n_DevicePixelRatio > 0.0 ? n_DevicePixelRatio : 1.0;
  // Limits are in device pixels and widgets in logical ones: 16384 at a ratio of 1.5 gives 10922.
  // Rounding down keeps the panel within the limit.
  return std::max(1, static_cast<int>(std::floor(limit / ratio)));
}

SliceViewer::Axis SliceViewer::currentAxis() const { return static_cast<Axis>(cob_SliceXYZ->currentIndex()); }

int SliceViewer::largestMagnification() const {
  const QSize image = shownSize(currentAxis(), *m_VolumeData);
  // The 1 in the list prevents a division by zero for an empty image.
  const int side = std::max({image.width(), image.height(), 1});
  // With a limit of 4096 and a longer side of 700 the division gives 5, as 6 x 700 would exceed
  // it. A side beyond the limit gives 0, which is raised to factor 1.
  return std::clamp(m_MaximumPanelSide / side, 1, static_cast<int>(MAXMAGNIFICATION));
}

void SliceViewer::updateMagnifications() {
  // A combo box uses a QStandardItemModel unless given another; the cast yields null for any other
  // model and the greying is skipped.
  auto* model = qobject_cast<QStandardItemModel*>(cob_SliceSize->model());
  const int largest = largestMagnification();
  for (int f = 1; f <= MAXMAGNIFICATION; ++f)
    if (model != nullptr) model->item(f - 1)->setEnabled(f <= largest);
  // The factor is only ever lowered here. Returning to an axis with smaller slices does not bring
  // the earlier magnification back.
  if (m_SamplingFactor > largest) {
    m_SamplingFactor = static_cast<int16_t>(largest);
    // Without the blocker the size handler would resize and draw here, before the caller does both
    // itself.
    const QSignalBlocker blocker(cob_SliceSize);
    cob_SliceSize->setCurrentIndex(largest - 1);
  }
}

// ---- placing and drawing ----

void SliceViewer::resizeCanvas() {
  const QSize image = shownSize(currentAxis(), *m_VolumeData);
  const QSize panel(image.width() * m_SamplingFactor, image.height() * m_SamplingFactor);
  // Kept as a member because applyScrollOffsets() reads it again after the window is shown.
  m_PanelPosition = panelPosition(panel);
  // The content holds the whole panel; a panel larger than the view is scrolled to its middle.
  const int viewport = SCROLLSIDE - 2 * pan_Slices->frameWidth();
  // A 256-pixel panel at 172 ends at 428, so the content just fills the view and needs no
  // scrolling. A 1024-pixel panel makes the content 1024 wide, and the view starts 212 pixels in.
  m_SliceContent->resize(std::max(viewport, std::max(0, m_PanelPosition.x()) + panel.width()),
                         std::max(viewport, std::max(0, m_PanelPosition.y()) + panel.height()));
  openGLPanel->setGeometry(std::max(0, m_PanelPosition.x()), std::max(0, m_PanelPosition.y()), panel.width(),
                           panel.height());
  applyScrollOffsets();
  {
    // Range and value changes would otherwise trigger drawSlice() midway. The callers draw once
    // this method is done.
    const QSignalBlocker blocker(trb_Slices);
    trb_Slices->setRange(0, std::max(0, sliceCount(currentAxis(), m_VolumeData->VolumeDimension()) - 1));
    trb_Slices->setValue(trb_Slices->minimum());
  }
  // The blocked slider reports no change, so the text box is set by hand.
  tex_SliceNumber->setText(QString::number(trb_Slices->value()));
}

void SliceViewer::applyScrollOffsets() {
  // A panel that fits has a position of 0 or more, which gives offset 0.
  pan_Slices->horizontalScrollBar()->setValue(std::max(0, -m_PanelPosition.x()));
  pan_Slices->verticalScrollBar()->setValue(std::max(0, -m_PanelPosition.y()));
}

void SliceViewer::drawSlice() {
  const int n = trb_Slices->value();
  tex_SliceNumber->setText(QString::number(n));
  const QSize image = imageSize(currentAxis(), m_VolumeData->VolumeDimension());
  std::shared_ptr<Interfaces::FrameBuffer> pixels;
  // The image is built before the draw model is touched, so a failure cannot leave new sizes
  // paired with an old texture.
  try {
    pixels = std::make_shared<Interfaces::FrameBuffer>(
        buildSliceImage(*m_VolumeData, currentAxis(), n, m_SliceColor));
  } catch (const std::exception&) {
    // The last picture stays.
    return;
  }
  // One draw model for the window's life: its texture is replaced while the panel's context is current.
  m_DrawModel->CanvasWidth(static_cast<int16_t>(openGLPanel->width()));
  m_DrawModel->CanvasHeight(static_cast<int16_t>(openGLPanel->height()));
  // The texture has one texel per voxel, while the canvas above has the stretched and magnified
  // panel size.
  m_DrawModel->TextureWidth(static_cast<int16_t>(image.width()));
  m_DrawModel->TextureHeight(static_cast<int16_t>(image.height()));
  m_DrawModel->setFrameBuffer(std::move(pixels));
  m_DrawModel->CanvasBackColor(Tools::Color(0, 0, 0));
  // From the first successful drawing on, this replaces the clear-canvas model set in the
  // constructor.
  openGLPanel->Code(m_DrawModel);
  openGLPanel->Refresh();
}

// ---- events ----

void SliceViewer::perform_ActionSliceXYZChanged(int) {
  // The old factor may be too large for the new axis, so it is lowered before the panel is sized
  // with it.
  updateMagnifications();
  resizeCanvas();
  drawSlice();
}

void SliceViewer::perform_ActionSliceSizeChanged(int n_Index) {
  // A combo box reports -1 when nothing is selected.
  if (n_Index < 0) return;
  // Greying out an entry does not stop code from selecting its index, so the factor is limited
  // here as well.
  m_SamplingFactor = static_cast<int16_t>(std::min(n_Index + 1, largestMagnification()));
  // resizeCanvas() resets the slider to 0. The axis stays the same, so the saved number is still
  // in range afterwards.
  const int slice = trb_Slices->value();
  resizeCanvas();
  {
    const QSignalBlocker blocker(trb_Slices);
    trb_Slices->setValue(slice);
  }
  drawSlice();
}

void SliceViewer::perform_ActionSliceColorClick() {
  colDia_SliceColor->setCurrentColor(m_SliceColor);
  // exec() waits for the dialog; cancelling keeps the old colour.
  if (colDia_SliceColor->exec() == QDialog::Accepted)
    m_SliceColor = colDia_SliceColor->selectedColor().toRgb();
  showColor(*pan_SliceColor, m_SliceColor);
  drawSlice();
}

void SliceViewer::perform_ActionSlicesScroll(int) { drawSlice(); }

void SliceViewer::perform_ActionSliceNumberReturn() {
  const int n = parseSliceNumber(tex_SliceNumber->text(), trb_Slices->maximum());
  {
    // A changed value would draw through the signal and an unchanged one not at all. Blocking it
    // and drawing below gives one drawing in both cases.
    const QSignalBlocker blocker(trb_Slices);
    trb_Slices->setValue(n);
  }
  // Replaces what was typed by the number in use, for example "999" by the last slice.
  tex_SliceNumber->setText(QString::number(n));
  drawSlice();
}

void SliceViewer::showEvent(QShowEvent* n_Event) {
  QWidget::showEvent(n_Event);
  // The scroll ranges follow the content's size only once it is shown.
  QTimer::singleShot(0, this, &SliceViewer::applyScrollOffsets);
}

void SliceViewer::closeEvent(QCloseEvent* n_Event) {
  // The QPointers turn null when their action is destroyed, so the viewer may outlive the menu and
  // tool bar.
  if (m_SubItem_SliceViewer) m_SubItem_SliceViewer->setChecked(false);
  if (m_TbSubItem_SliceViewer) m_TbSubItem_SliceViewer->setChecked(false);
  n_Event->accept();
}

}  // namespace Pramo
