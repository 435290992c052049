/*
 * Opens a fixed-size tool window that renders a small preview on a worker thread and shows it in
 * an embedded OpenGL panel. A click on the render button leads to startRenderingProcess(), which
 * builds a machine around this window as its canvas. Frames and the end notice are posted back to
 * the user-interface thread as queued calls. Each call carries the operation number of its run,
 * and one whose number no longer equals m_Operation is dropped. The counter changes only before a
 * worker starts or after it is joined, so the worker can read it in drawImage().
 */
#include "display/OpenGLPreviewCanvas.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QThread>
#include <QToolButton>

#include "scene/MachineFactory.h"
#include "scene/RenderSetup.h"

namespace Pramo {

using VolumeRenderer::SWVolumeRenderer::RenderSetup;

namespace {

/// The two pictures of the window's 28 × 28 image list: a play triangle and a cross.
QIcon buttonPicture(bool n_Render) {
  QPixmap pixmap(28, 28);
  // A new pixmap has undefined contents, so it is cleared before the shape is painted.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  if (n_Render) {
    painter.setBrush(QColor(60, 170, 80));
    painter.setPen(Qt::NoPen);
    const QPointF triangle[3] = {{8, 5}, {23, 14}, {8, 23}};
    painter.drawPolygon(triangle, 3);
  } else {
    // The round 4-pixel pen reaches 2 pixels past the end points, so lines from 7 to 21 cover
    // about 5 to 23, close to the triangle's extent.
    painter.setPen(QPen(QColor(200, 60, 50), 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(7, 7, 21, 21);
    painter.drawLine(21, 7, 7, 21);
  }
  return QIcon(pixmap);
}

}  // namespace

// The status stays NODATALOADED here, so both buttons do nothing until SystemStatus(READY) is set.
// m_Self is made once on the user-interface thread; drawImage() then only copies it, possibly on
// the worker.
OpenGLPreviewCanvas::OpenGLPreviewCanvas(int n_X, int n_Y, const Color& n_CanvasBackColor,
                                         float n_OpacityThreshold, float n_GradientThreshold,
                                         QWidget* n_ParentForm)
    : QWidget(n_ParentForm, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                                Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      m_Self(this),
      m_ClearCanvas(std::make_shared<Tools::OpenGLTools::ClearCanvasGL>()),
      m_CanvasBackColor(n_CanvasBackColor),
      m_OpacityThreshold(n_OpacityThreshold),
      m_GradientThreshold(n_GradientThreshold),
      m_ParentForm(n_ParentForm) {
  build(n_X, n_Y);
}

// Delegates first, so the window is fully built before the data set is stored and the status turns
// READY. A null data set is also accepted: startRenderingProcess() then returns without doing
// anything.
OpenGLPreviewCanvas::OpenGLPreviewCanvas(int n_X, int n_Y, const Color& n_CanvasBackColor,
                                         std::shared_ptr<VolumeData> n_Dataset, float n_OpacityThreshold,
                                         float n_GradientThreshold, QWidget* n_ParentForm)
    : OpenGLPreviewCanvas(n_X, n_Y, n_CanvasBackColor, n_OpacityThreshold, n_GradientThreshold,
                          n_ParentForm) {
  m_Dataset = std::move(n_Dataset);
  m_Status = READY;
}

void OpenGLPreviewCanvas::build(int n_X, int n_Y) {
  setWindowTitle(QStringLiteral("Preview Image"));
  setToolTip(QStringLiteral("Preview Canvas Window"));
  // The panel takes the left 200 pixels. The buttons start at x = 204 and are 36 wide, which
  // leaves a 4-pixel margin on both sides (204 + 36 + 4 = 244).
  setFixedSize(244, 200);
  move(n_X, n_Y);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, palette().color(QPalette::Dark));
  setPalette(p);

  panGL_Preview = new Tools::OpenGLTools::OpenGLPanel(this);
  panGL_Preview->setObjectName(QStringLiteral("panGL_Preview"));
  panGL_Preview->setGeometry(0, 0, PANELSIZE, PANELSIZE);
  panGL_Preview->setToolTip(QStringLiteral("Preview Canvas"));
  panGL_Preview->setAccessibleName(QStringLiteral("Preview Canvas"));

  const auto makeButton = [this](const char* n_Name, const QString& n_Tip, bool n_Render, int n_Y) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(n_Name));
    button->setGeometry(204, n_Y, 36, 36);
    button->setAutoRaise(true);
    button->setIcon(buttonPicture(n_Render));
    button->setIconSize(QSize(28, 28));
    button->setToolTip(n_Tip);
    button->setAccessibleName(n_Tip);
    return button;
  };
  but_Render = makeButton("but_Render", QStringLiteral("Start Rendering"), true, 4);
  but_Clear = makeButton("but_Clear", QStringLiteral("Delete Image"), false, 48);
  // The slots test the status on each click; the buttons themselves stay enabled in every state.
  connect(but_Render, &QToolButton::clicked, this, [this] {
    if (m_Status == READY) startRenderingProcess();
  });
  connect(but_Clear, &QToolButton::clicked, this, [this] {
    if (m_Status == READY) clearCanvas();
  });

  m_ClearCanvas->CanvasBackColor(m_CanvasBackColor);
  // The panel has no context yet, so its Refresh() only marks Init() as pending and the clearing
  // runs at the first paint. The colour has to be set before that.
  clearCanvas();
}

OpenGLPreviewCanvas::~OpenGLPreviewCanvas() {
  // The machine holds this window as a canvas without owning it, so its worker must have ended
  // before any member goes away.
  cancelAndWait();
  if (panGL_Preview->isValid()) panGL_Preview->makeCurrent();
  panGL_Preview->Code(nullptr);
  m_DrawModel.reset();
  m_ClearCanvas.reset();
  if (panGL_Preview->isValid()) panGL_Preview->doneCurrent();
}

// Colours both callbacks, because either may be the installed one. No refresh is requested here.
void OpenGLPreviewCanvas::CanvasBackColor(const Color& n_Color) {
  m_CanvasBackColor = n_Color;
  m_ClearCanvas->CanvasBackColor(n_Color);
  if (m_DrawModel) m_DrawModel->CanvasBackColor(n_Color);
}

void OpenGLPreviewCanvas::SystemStatus(uint8_t n_Status) {
  // A rendering preview returns to READY only through its own end.
  if (isRendering() && n_Status != NODATALOADED) return;
  // During a rendering the status stays RENDERING after this block. finishRendering() later finds
  // no data set and turns it into NODATALOADED.
  if (n_Status == NODATALOADED) {
    if (m_ProgressWin) m_ProgressWin->Close();
    m_Dataset.reset();
    m_OriginalImagePlane.reset();
    m_TwoLevelRendering = false;
    m_Pramo = false;
    clearCanvas();
  }
  if (!isRendering()) m_Status = n_Status;
  updateCursor();
}

// Installs the clearing callback but keeps m_DrawModel, which lives on until the next frame
// replaces it or the window is destroyed.
void OpenGLPreviewCanvas::clearCanvas() {
  panGL_Preview->Code(m_ClearCanvas);
  panGL_Preview->Refresh();
}

void OpenGLPreviewCanvas::drawImage(std::shared_ptr<Interfaces::FrameBuffer> n_FrameBuffer) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  QPointer<OpenGLPreviewCanvas> self = m_Self;
  const uint64_t operation = m_Operation;
  // The call is posted to the application object, which does not depend on this window's lifetime.
  // The QPointer is tested on the user-interface thread, where the window is destroyed, so it
  // cannot vanish between the test and the call.
  QMetaObject::invokeMethod(
      app,
      [self, buffer = std::move(n_FrameBuffer), operation] {
        if (self) self->showImage(buffer, operation);
      },
      Qt::QueuedConnection);
}

void OpenGLPreviewCanvas::showImage(const std::shared_ptr<Interfaces::FrameBuffer>& n_FrameBuffer,
                                    uint64_t n_Operation) {
  // The preview plane exists only during a run, so a frame that arrives after setReadyStatus() is
  // ignored.
  if (!m_PreviewImagePlane || n_Operation != m_Operation || !n_FrameBuffer) return;
  const auto texture = static_cast<int16_t>(std::nearbyint(m_PreviewImagePlane->Resolution()));
  // The buffer must hold three entries per pixel: at resolution 100 that is 3 * 100 * 100 = 30000.
  // A shorter one is ignored rather than read past its end.
  if (texture <= 0 || n_FrameBuffer->size() < 3u * size_t(texture) * size_t(texture)) return;
  // The assignment below may destroy the previous model, which needs a current context. If that
  // model is still installed in the panel, the panel keeps it alive and Code() releases it with
  // the context current.
  if (panGL_Preview->isValid()) panGL_Preview->makeCurrent();
  m_DrawModel = std::make_shared<Tools::OpenGLTools::DrawModelGLSW>(
      static_cast<int16_t>(panGL_Preview->width()), static_cast<int16_t>(panGL_Preview->height()), texture,
      texture, n_FrameBuffer, m_CanvasBackColor);
  if (panGL_Preview->isValid()) panGL_Preview->doneCurrent();
  panGL_Preview->Code(m_DrawModel);
  panGL_Preview->Refresh();
}

void OpenGLPreviewCanvas::startRenderingProcess() {
  if (m_Status != READY || isRendering() || !m_Dataset || !m_OriginalImagePlane ||
      !m_OriginalImagePlane->hasGeometry())
    return;
  // The guard is asked last, so the user hears a refusal only when the preview could otherwise
  // start.
  if (m_StartGuard && !m_StartGuard()) return;
  m_Status = RENDERING;
  const uint64_t operation = ++m_Operation;

  // Works on a copy, so the lower resolution does not reach the main window's camera. The
  // 200-pixel panel gives 200 / 2 = 100 rays per side, and each ray covers 2 x 2 logical pixels.
  m_PreviewImagePlane = std::make_shared<ImagePlane>(*m_OriginalImagePlane);
  m_PreviewImagePlane->Resolution(static_cast<int16_t>(panGL_Preview->width() / 2));
  m_PreviewImagePlane->transformImagePlane();

  // The modes and the sampling distance are fixed for a preview; the two switches and the
  // thresholds are the values last set on this window.
  RenderSetup::MachineSettings settings;
  settings.DensityInterpolationMode = 0;
  settings.GradientEstimationMode = 0;
  settings.VoxelIDInterpolationMode = 0;
  settings.SamplingDistance = 1.0;
  settings.TwoLevelRendering = m_TwoLevelRendering;
  settings.ImportanceDrivenRendering = m_Pramo;
  settings.OpacityThreshold = m_OpacityThreshold;
  settings.GradientThreshold = m_GradientThreshold;
  // The canvas is this window; the machine holds it without owning it.
  std::shared_ptr<Interfaces::IOpenGLCanvas> canvas(std::shared_ptr<Interfaces::IOpenGLCanvas>(), this);
  auto machine =
      Scenes::MachineFactory::create(m_Dataset, m_PreviewImagePlane, m_CanvasBackColor, canvas, settings);
  // The shading models are the main window's own; the busy rule keeps a main rendering away.
  if (m_LightModel) RenderSetup::refreshViewDependent(*m_Dataset, *m_OriginalImagePlane, *m_LightModel);

  // Without a factory there is no progress window, so the pointer may be null and is tested before
  // each Show() or Close().
  m_ProgressWin = m_ProgressFactory ? m_ProgressFactory("Rendering Process Control",
                                                        m_Pramo ? "The footprint is being generated now"
                                                                : "The data is being rendered now")
                                    : nullptr;
  if (m_ProgressWin) m_ProgressWin->Show();
  QPointer<OpenGLPreviewCanvas> self = m_Self;
  // finishRendering() joins the worker, and a thread cannot join itself. The handler therefore
  // only posts the call to the user-interface thread.
  machine->setGUIHandler([self, operation] {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    QMetaObject::invokeMethod(
        app,
        [self, operation] {
          if (self) self->finishRendering(operation);
        },
        Qt::QueuedConnection);
  });
  machine->setProgressWin(m_ProgressWin);
  setCursor(Qt::WaitCursor);
  if (m_ParentForm) m_ParentForm->setCursor(Qt::WaitCursor);
  emit renderingStarted();
  // The lambda shares ownership of the machine and keeps it alive until render() has returned. If
  // the handler has already posted an end, a second one from the catch block is ignored by the
  // checks in finishRendering().
  m_Worker.start([machine, self, operation] {
    try {
      machine->render();
    } catch (...) {
      // Nothing is drawn; the window still returns to READY.
      QCoreApplication* app = QCoreApplication::instance();
      if (app != nullptr)
        QMetaObject::invokeMethod(
            app,
            [self, operation] {
              if (self) self->finishRendering(operation);
            },
            Qt::QueuedConnection);
    }
  });
}

void OpenGLPreviewCanvas::finishRendering(uint64_t n_Operation) {
  if (n_Operation != m_Operation || m_Status != RENDERING) return;
  // The join comes before the status change, so listeners of renderingFinished() can rely on the
  // worker having ended.
  m_Worker.join();
  setReadyStatus();
  emit renderingFinished();
  // A close request was held back by closeEvent(). With the worker joined and the status changed,
  // this second close() goes through.
  if (m_CloseWhenEnded) {
    m_CloseWhenEnded = false;
    close();
  }
}

void OpenGLPreviewCanvas::setReadyStatus() {
  // The data set may have been dropped while the preview ran, so READY is not a given.
  m_Status = m_Dataset ? READY : NODATALOADED;
  m_PreviewImagePlane.reset();
  m_ProgressWin.reset();
  unsetCursor();
  updateCursor();
  // A window hidden by a held-back close must not be activated.
  if (isVisible()) activateWindow();
  if (m_ParentForm) m_ParentForm->unsetCursor();
}

// Blocks the calling thread until the worker has returned, and does nothing when no preview runs.
// The progress window is closed first to cancel the rendering, which keeps the wait short.
void OpenGLPreviewCanvas::cancelAndWait() {
  if (!m_Worker.running() && m_Status != RENDERING) return;
  if (m_ProgressWin) m_ProgressWin->Close();
  m_Worker.join();
  // The hand-over the worker posted is now stale.
  ++m_Operation;
  // Resets the state as setReadyStatus() does, but without activating the window, since the
  // destructor also comes through here.
  if (m_Status == RENDERING) {
    m_Status = m_Dataset ? READY : NODATALOADED;
    m_PreviewImagePlane.reset();
    m_ProgressWin.reset();
    unsetCursor();
    if (m_ParentForm) m_ParentForm->unsetCursor();
    emit renderingFinished();
  }
}

void OpenGLPreviewCanvas::updateCursor() {
  switch (m_Status) {
    case NODATALOADED:
      setCursor(Qt::ForbiddenCursor);
      break;
    case RENDERING:
      setCursor(Qt::WaitCursor);
      break;
    default:
      setCursor(Qt::ArrowCursor);
  }
}

void OpenGLPreviewCanvas::enterEvent(QEnterEvent* n_Event) {
  // Sets the cursor anew on entry, so it matches the current status even if it was unset in the
  // meantime.
  updateCursor();
  QWidget::enterEvent(n_Event);
}

void OpenGLPreviewCanvas::closeEvent(QCloseEvent* n_Event) {
  // The menu and tool bar items are weak pointers, because the main window may have deleted them
  // already.
  if (m_SubItem_PreviewCanvas) m_SubItem_PreviewCanvas->setChecked(false);
  if (m_TbSubItem_PreviewCanvas) m_TbSubItem_PreviewCanvas->setChecked(false);
  if (isRendering()) {
    // Cancelled; the window stays hidden until its worker has ended, then closes.
    if (m_ProgressWin) m_ProgressWin->Close();
    m_CloseWhenEnded = true;
    hide();
    // An ignored event keeps the widget from closing; finishRendering() calls close() again later.
    n_Event->ignore();
    return;
  }
  QWidget::closeEvent(n_Event);
}

}  // namespace Pramo
