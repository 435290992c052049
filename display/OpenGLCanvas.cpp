/*
 * Turns mouse input on an embedded OpenGL panel into rotations and zooms, and picks what the panel
 * shows: background, rendered image, proxy or light arrow. An event filter receives the panel's
 * mouse events; a left drag turns the proxy step by step and hands the accumulated rotation to the
 * image plane at release, while a right drag turns the lights at every step. Pictures go through
 * install(), and three flags remember what is drawn so that a resize can restore it. World
 * matrices serve the plane and main light, proxy matrices the cube, its light and the arrow, with
 * the mouse's y mirrored between the two.
 */
#include "display/OpenGLCanvas.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QThread>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "scene/RenderSetup.h"
#include "volume/DataLoader.h"

namespace Pramo {

using Tools::ArcBall;
using Tools::Vector3;
using Tools::Vector4;

namespace {
// The wheel zooms the proxy by the reciprocal of the plane's step.
constexpr double ZOOM_IN = 0.9;
constexpr double ZOOM_OUT = 1.1111111111111112;
}  // namespace

// The panel is built as a child of m_ScrollContent, so the members must stay declared in this
// order: scroll area, content, panel. The content has no parent until setWidget() gives it to the
// scroll area, which owns it from then on.
OpenGLCanvas::OpenGLCanvas(int n_LoactionX, int n_LocationY, int n_Width, int n_Heigth, int n_CanvasWidth,
                           int n_CanvasHeight, const Color& n_CanvasBackColor, QWidget* n_Parent)
    : QWidget(n_Parent, Qt::FramelessWindowHint),
      m_ScrollArea(new QScrollArea(this)),
      m_ScrollContent(new QWidget),
      m_OpenGLPanel(new OpenGLPanel(m_ScrollContent)),
      m_Self(this),
      m_ImagePlane(std::make_shared<ImagePlane>()),
      m_DrawModel(std::make_shared<DrawModelGLSW>(static_cast<int16_t>(n_CanvasWidth),
                                                  static_cast<int16_t>(n_CanvasHeight), n_CanvasBackColor)),
      m_ClearCanvasGL(std::make_shared<ClearCanvasGL>()),
      m_CanvasBackColor(n_CanvasBackColor),
      m_ArcBallProxy(static_cast<float>(n_CanvasWidth), static_cast<float>(n_CanvasHeight)),
      m_ArcBallWorld(static_cast<float>(n_CanvasWidth), static_cast<float>(n_CanvasHeight)),
      m_ThisRotProxy(Matrix4::CreateIdentityMatrix()),
      m_TransformMatrixProxy(Matrix4::CreateIdentityMatrix()),
      m_ThisRotWorld(Matrix4::CreateIdentityMatrix()),
      m_TransformMatrixWorld(Matrix4::CreateIdentityMatrix()),
      m_CurrentTransformWorld(Matrix4::CreateIdentityMatrix()) {
  setWindowTitle(QStringLiteral("Pramo Canvas"));
  // The panel lives in a scrolled area that fills the window, so that a panel larger than the
  // window can still be reached; panel positions are the window's while nothing is scrolled.
  m_ScrollArea->setFrameShape(QFrame::NoFrame);
  // The content keeps the size updateScrollExtent() gives it; a resizable widget would be
  // stretched by the scroll area and the extent lost.
  m_ScrollArea->setWidgetResizable(false);
  // Content smaller than the window stays at the top left corner, so that the panel's position in
  // it equals its position in the window.
  m_ScrollArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_ScrollArea->setWidget(m_ScrollContent);
  resize(n_Width, n_Heigth);
  m_ScrollArea->setGeometry(0, 0, n_Width, n_Heigth);
  m_OpenGLPanel->setGeometry(n_LoactionX, n_LocationY, n_CanvasWidth, n_CanvasHeight);
  updateScrollExtent();
  // Mouse events go to the panel, not to this widget; the filter is what brings them to
  // eventFilter().
  m_OpenGLPanel->installEventFilter(this);
  m_ClearCanvasGL->CanvasBackColor(n_CanvasBackColor);
  clearCanvas();
}

// Child widgets are deleted only after this body, in the base class, so the panel and its context
// can still be used here. An object that a caller still holds through DrawModel(), ProxyObject()
// or LightObject() survives the resets below and is then destroyed without this context being made
// current.
OpenGLCanvas::~OpenGLCanvas() {
  // The callbacks hold textures and display lists of the panel's context: free them while it
  // is current.
  m_OpenGLPanel->removeEventFilter(this);
  if (m_OpenGLPanel->isValid()) m_OpenGLPanel->makeCurrent();
  // The panel is told to drop its current code before the objects are released, so that it is not
  // left with one that is going away.
  m_OpenGLPanel->Code(nullptr);
  m_DrawModel.reset();
  m_ProxyObject.reset();
  m_LightObject.reset();
  m_ClearCanvasGL.reset();
  if (m_OpenGLPanel->isValid()) m_OpenGLPanel->doneCurrent();
}

// ---------------------------------------------------------------------------------------------
// What the panel shows

void OpenGLCanvas::install(const std::shared_ptr<Tools::OpenGLTools::OpenGLCode>& n_Code) {
  m_OpenGLPanel->Code(n_Code);
  m_OpenGLPanel->Refresh();
}

// On the application's thread the image is shown at once; from another thread the call is posted.
// The posted lambda holds a shared pointer, which keeps the buffer alive until it runs.
void OpenGLCanvas::drawImage(std::shared_ptr<Interfaces::FrameBuffer> n_FramBuffer) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app != nullptr && QThread::currentThread() == app->thread()) {
    showImage(n_FramBuffer);
    return;
  }
  // Without an application object there is no event loop to deliver the call, so the image is
  // dropped.
  if (app == nullptr) return;
  // Queued on the application object, like the progress window's calls, so that a worker's
  // calls on both arrive in the order issued; a canvas closed meanwhile is skipped.
  QPointer<OpenGLCanvas> self = m_Self;
  // The guarded pointer is tested when the lambda runs on the application's thread, not here, so a
  // canvas destroyed between posting and delivery reads as null.
  QMetaObject::invokeMethod(
      app,
      [self, buffer = std::move(n_FramBuffer)] {
        if (self) self->showImage(buffer);
      },
      Qt::QueuedConnection);
}

void OpenGLCanvas::showImage(const std::shared_ptr<Interfaces::FrameBuffer>& n_FrameBuffer) {
  // The image keeps the resolution it was cast at, whatever the camera holds by now.
  if (!n_FrameBuffer || n_FrameBuffer->empty() || n_FrameBuffer->size() % 3 != 0) return;
  // Three bytes make a pixel and the image must be square: 786432 bytes are 262144 pixels, side
  // 512. 3000 bytes are 1000 pixels, whose whole root 31 gives only 961, so that buffer is
  // ignored.
  const size_t pixels = n_FrameBuffer->size() / 3;
  // The double root can land beside the true whole root for large counts; the two loops correct it
  // to the largest side whose square does not exceed the pixel count.
  auto side = static_cast<size_t>(std::sqrt(static_cast<double>(pixels)));
  while (side * side > pixels) --side;
  while ((side + 1) * (side + 1) <= pixels) ++side;
  // The draw model takes its sizes as int16_t, hence the upper limit of 32767.
  if (side * side != pixels || side > 32767) return;
  const auto texture = static_cast<int16_t>(side);
  // The panel's width serves as both canvas width and height, so the image is laid out for a
  // square panel.
  const auto canvas = static_cast<int16_t>(m_OpenGLPanel->width());
  if (m_DrawModel) {
    m_DrawModel->CanvasWidth(canvas);
    m_DrawModel->CanvasHeight(canvas);
    m_DrawModel->TextureWidth(texture);
    m_DrawModel->TextureHeight(texture);
    m_DrawModel->setFrameBuffer(n_FrameBuffer);
    m_DrawModel->CanvasBackColor(m_CanvasBackColor);
  } else {
    m_DrawModel =
        std::make_shared<DrawModelGLSW>(canvas, canvas, texture, texture, n_FrameBuffer, m_CanvasBackColor);
  }
  // A result excludes proxy and arrow; set_OpenGLCanvasSize() later reads these flags to decide
  // what to draw again.
  m_IsProxyObjectDrawn = false;
  m_IsLightObjectDrawn = false;
  m_IsResultDrawn = true;
  if (m_LightObject) m_LightObject->ProxyDrawnMode(false);
  install(m_DrawModel);
}

// The flags and the arrow's mode change even when no proxy object exists; the panel then keeps its
// picture. m_IsLightObjectDrawn is left alone, so that a resize can put the arrow back over the
// proxy.
void OpenGLCanvas::drawProxy() {
  m_IsProxyObjectDrawn = true;
  m_IsResultDrawn = false;
  if (m_LightObject) m_LightObject->ProxyDrawnMode(true);
  if (m_ProxyObject) install(m_ProxyObject);
}

void OpenGLCanvas::drawLightArrow() {
  // In proxy-drawn mode the arrow is painted over the picture already there, so the proxy is
  // refreshed first. Without this step the arrow would go over whatever was drawn last, such as
  // its own earlier position.
  if (m_ProxyObject && m_IsProxyObjectDrawn) drawProxy();
  m_IsLightObjectDrawn = true;
  m_IsResultDrawn = false;
  if (m_LightObject) install(m_LightObject);
}

void OpenGLCanvas::clearCanvas() {
  m_IsProxyObjectDrawn = false;
  m_IsResultDrawn = false;
  m_IsLightObjectDrawn = false;
  if (m_LightObject) m_LightObject->ProxyDrawnMode(false);
  install(m_ClearCanvasGL);
}

// ---------------------------------------------------------------------------------------------
// Sizes

void OpenGLCanvas::centrePanel() {
  // A panel larger than the window starts at its edge; the scroll bars reach the rest.
  m_OpenGLPanel->move(std::max(0, (width() - m_OpenGLPanel->width()) / 2),
                      std::max(0, (height() - m_OpenGLPanel->height()) / 2));
  // The extent is derived from the panel's geometry, so it must be renewed after each move or
  // resize of the panel. In a window 800 wide a panel of 512 goes to x = 144 and the content ends
  // at 656; a panel of 1000 goes to x = 0 and needs scrolling.
  updateScrollExtent();
}

void OpenGLCanvas::updateScrollExtent() {
  const QRect panel = m_OpenGLPanel->geometry();
  m_ScrollContent->resize(panel.x() + panel.width(), panel.y() + panel.height());
}

void OpenGLCanvas::resizeEvent(QResizeEvent* n_Event) {
  QWidget::resizeEvent(n_Event);
  m_ScrollArea->setGeometry(rect());
  // The first layout keeps the panel where the constructor put it; real size changes centre it.
  if (n_Event->oldSize().isValid() && n_Event->oldSize() != n_Event->size()) centrePanel();
}

void OpenGLCanvas::set_Size(int n_Width, int n_Height) {
  resize(n_Width, n_Height);
  // resizeEvent() centres only on a real change from a valid size, and a hidden window gets its
  // event later, so the panel is centred here as well.
  centrePanel();
}

void OpenGLCanvas::set_OpenGLCanvasSize(int n_Width, int n_Height) {
  m_OpenGLPanel->resize(n_Width, n_Height);
  centrePanel();
  // Both arc balls map mouse positions by the panel's size; with stale bounds the same drag would
  // give another rotation.
  m_ArcBallProxy.setBounds(static_cast<float>(n_Width), static_cast<float>(n_Height));
  m_ArcBallWorld.setBounds(static_cast<float>(n_Width), static_cast<float>(n_Height));
  if (m_ProxyObject) m_ProxyObject->NewCanvasSize(n_Width);
  if (m_LightObject) m_LightObject->NewCanvasSize(static_cast<int16_t>(n_Width));
  // The proxy is tested first because the arrow can be drawn on top of it; the arrow then follows
  // as the second layer.
  if (m_IsProxyObjectDrawn) {
    drawProxy();
    if (m_IsLightObjectDrawn) drawLightArrow();
    m_OpenGLPanel->update();
  } else if (m_IsResultDrawn && m_DrawModel) {
    // Only the canvas size changes. The texture size still belongs to the held frame buffer, so
    // the old image can be shown until another one arrives.
    m_DrawModel->CanvasWidth(static_cast<int16_t>(n_Width));
    m_DrawModel->CanvasHeight(static_cast<int16_t>(n_Height));
    install(m_DrawModel);
  } else {
    clearCanvas();
  }
}

// ---------------------------------------------------------------------------------------------
// Properties and factories

void OpenGLCanvas::ImagePlaneModel(std::shared_ptr<ImagePlane> n_ImagePlane) {
  // The draw model's texture size follows only its frame buffer: a held image keeps its size.
  m_ImagePlane = n_ImagePlane ? std::move(n_ImagePlane) : std::make_shared<ImagePlane>();
}

void OpenGLCanvas::LightModel(std::shared_ptr<Light> n_Light) {
  m_MainLight = std::move(n_Light);
  // The proxy gets its own copy because the two lights are turned by different matrices, see
  // turnLight(). The copy is taken once: later changes made directly to the main light do not
  // reach it, and the modifyLightObjectGL methods exist to bring it along. A null light clears
  // both.
  m_ProxyLight = m_MainLight ? std::make_shared<Light>(*m_MainLight) : nullptr;
  if (m_ProxyObject) m_ProxyObject->setLightModel(m_ProxyLight);
  if (m_LightObject) m_LightObject->setLightModel(m_ProxyLight);
  if (m_IsProxyObjectDrawn) {
    drawProxy();
  } else if (m_IsLightObjectDrawn) {
    drawLightArrow();
  }
}

void OpenGLCanvas::CanvasBackColor(const Color& n_Color) {
  m_CanvasBackColor = n_Color;
  if (m_ProxyObject) m_ProxyObject->CanvasBackColor(n_Color);
  // The arrow alone stands on the background too.
  if (m_LightObject) m_LightObject->CanvasBackColor(n_Color);
  if (m_DrawModel) m_DrawModel->CanvasBackColor(n_Color);
  // Needs no null check: the constructor creates this object and only the destructor releases it.
  // No install() follows, so the panel is not refreshed from here.
  m_ClearCanvasGL->CanvasBackColor(n_Color);
}

void OpenGLCanvas::setLightDirectionPanel(QLabel* n_Label) {
  // The label may be destroyed before the canvas; the guarded pointer then turns null and the
  // read-out is skipped. A null label likewise gives a callback that does nothing.
  QPointer<QLabel> label = n_Label;
  m_LightDirectionPanel = [label](const QString& n_Text) {
    if (label) label->setText(n_Text);
  };
}

void OpenGLCanvas::setViewDirectionPanel(QLabel* n_Label) {
  QPointer<QLabel> label = n_Label;
  m_ViewDirectionPanel = [label](const QString& n_Text) {
    if (label) label->setText(n_Text);
  };
}

void OpenGLCanvas::setLightViewMode(uint8_t n_Mode) {
  // Kept as well as passed on, so that an arrow created later by createLightObjectGL() starts in
  // the same mode. The main light's mode is not touched here.
  m_LightViewMode = n_Mode;
  if (m_ProxyLight) {
    m_ProxyLight->LightViewMode(n_Mode);
    m_ProxyLight->calculateLightDirection();
  }
  if (m_LightObject) m_LightObject->LightViewMode(n_Mode);
  // Proxy first, then arrow, for the layering described in drawLightArrow(). A rendered image on
  // the panel is replaced by them.
  if (m_ProxyObject) drawProxy();
  if (m_LightObject) drawLightArrow();
}

void OpenGLCanvas::setProxyObjectTransMatrix(const Matrix4& n_Matrix) {
  if (m_ProxyObject) m_ProxyObject->TransformationMatrix(n_Matrix);
}

void OpenGLCanvas::createProxyObjectGL(int32_t n_CanvasLength, const std::array<float, 3>& n_RelLength,
                                       const std::optional<Matrix4>& n_TransMatrix) {
  // Assigning the new object can release the last reference to the previous one, whose OpenGL
  // resources must be freed with this context current. The other two factories do the same.
  if (m_OpenGLPanel->isValid()) m_OpenGLPanel->makeCurrent();
  m_ProxyObject = n_TransMatrix ? std::make_shared<ProxyObjectGL>(n_CanvasLength, n_RelLength, *n_TransMatrix)
                                : std::make_shared<ProxyObjectGL>(n_CanvasLength, n_RelLength);
  // Only the background is handed over here; m_ProxyLight reaches the proxy through LightModel(),
  // so a proxy created after that call does not get it from this method.
  m_ProxyObject->CanvasBackColor(m_CanvasBackColor);
  if (m_OpenGLPanel->isValid()) m_OpenGLPanel->doneCurrent();
}

void OpenGLCanvas::createLightObjectGL(int16_t n_CanvasLength, std::shared_ptr<Light> n_Light,
                                       const std::optional<Matrix4>& n_DefaultRotation) {
  if (m_OpenGLPanel->isValid()) m_OpenGLPanel->makeCurrent();
  m_LightObject = n_DefaultRotation ? std::make_shared<LightObjectGL>(n_CanvasLength, std::move(n_Light),
                                                                      *n_DefaultRotation)
                                    : std::make_shared<LightObjectGL>(n_CanvasLength, std::move(n_Light));
  m_LightObject->CanvasBackColor(m_CanvasBackColor);
  m_LightObject->LightViewMode(m_LightViewMode);
  if (m_OpenGLPanel->isValid()) m_OpenGLPanel->doneCurrent();
}

void OpenGLCanvas::createDrawModelGLSW(int16_t n_Width, int16_t n_Height, int16_t n_Resolution) {
  if (m_OpenGLPanel->isValid()) m_OpenGLPanel->makeCurrent();
  // The single resolution is used for both sides of the texture, independent of the canvas size.
  m_DrawModel = std::make_shared<DrawModelGLSW>(n_Width, n_Height, n_Resolution, n_Resolution);
  m_DrawModel->CanvasBackColor(m_CanvasBackColor);
  if (m_OpenGLPanel->isValid()) m_OpenGLPanel->doneCurrent();
}

void OpenGLCanvas::modifyProxyObjectTransMatrix(const Matrix4& n_Matrix) {
  if (m_ProxyObject)
    m_ProxyObject->TransformationMatrix(
        Matrix4::MultiplyMatices(m_ProxyObject->TransformationMatrix(), n_Matrix));
}

void OpenGLCanvas::modifyLightObjectGLOffsetRotation(const Matrix4& n_Matrix) {
  if (m_ProxyLight) {
    m_ProxyLight->modifyOffsetRotation(n_Matrix);
    // Each rotation or mode change made to a light in this class is followed by this call, which
    // brings the direction up to date; the light's reset methods are called without it.
    m_ProxyLight->calculateLightDirection();
  }
  if (m_LightObject) m_LightObject->modifyOffsetRotation(n_Matrix);
}

void OpenGLCanvas::modifyLightObjectGLBaseRotation(const Matrix4& n_Matrix) {
  if (m_ProxyLight) {
    m_ProxyLight->modifyBaseRotation(n_Matrix);
    m_ProxyLight->calculateLightDirection();
  }
  // The arrow's base is kept as the inverse of the proxy light's base, as perform_MouseUp() sets
  // it. Since inverse(B × M) = inverse(M) × inverse(B), the inverse goes on the left here while
  // the light takes M on the right.
  if (m_LightObject) m_LightObject->modifyBaseRotation(Matrix4::InvertMatrix(n_Matrix));
}

// ---------------------------------------------------------------------------------------------
// Read-outs

QString OpenGLCanvas::formatDirection(const QString& n_Prefix, const Vector3& n_Direction) {
  const QLocale locale;
  QString text = n_Prefix;
  for (int i = 0; i < 3; ++i) {
    // One decimal, ties to even; + 0.0 turns a negative zero into 0.
    const double rounded = std::nearbyint(n_Direction.getItem(i) * 10.0) / 10.0 + 0.0;
    if (i > 0) text += QStringLiteral("  |  ");
    // Format 'g' drops trailing zeros and the locale sets the decimal sign. With a point, 0.25
    // becomes 2.5, rounds to 2 and reads 0.2; 1.0 reads 1; -0.04 reads 0.
    text += locale.toString(rounded, 'g', 15);
  }
  return text;
}

void OpenGLCanvas::showViewDirection() {
  if (m_ViewDirectionPanel)
    m_ViewDirectionPanel(formatDirection(QStringLiteral("View:   "), *m_ImagePlane->ViewDirection()));
}

void OpenGLCanvas::showLightDirection() {
  if (m_LightDirectionPanel && m_MainLight)
    m_LightDirectionPanel(formatDirection(QStringLiteral("Light:   "), m_MainLight->OffsetLightDirection()));
}

// ---------------------------------------------------------------------------------------------
// Resets

void OpenGLCanvas::resetViewPointPosition() {
  if (m_Status != READY) return;
  m_ThisRotProxy = Matrix4::CreateIdentityMatrix();
  m_TransformMatrixProxy = Matrix4::CreateIdentityMatrix();
  m_ThisRotWorld = Matrix4::CreateIdentityMatrix();
  m_TransformMatrixWorld = Matrix4::CreateIdentityMatrix();
  // Must be the identity too: the button release that follows a double click writes this matrix
  // into the image plane and would otherwise bring the old rotation back.
  m_CurrentTransformWorld = Matrix4::CreateIdentityMatrix();

  m_ImagePlane->resetMatrices();
  m_ImagePlane->resetPoints();
  m_ImagePlane->ViewDirection(Vector3(Volume::DataLoader::Default_Viewdirection_X,
                                      Volume::DataLoader::Default_Viewdirection_Y,
                                      Volume::DataLoader::Default_Viewdirection_Z));
  // The plane's direction, size and ray spacing follow from its default corners again; a zoom
  // or a standard view along another axis would otherwise leave them stale.
  if (m_ImagePlane->hasGeometry()) m_ImagePlane->calculateNewParameters();
  showViewDirection();

  if (m_MainLight) m_MainLight->resetBaseLightDirection();
  showLightDirection();
  if (m_ProxyLight) m_ProxyLight->resetBaseLightDirection();

  // Only the base rotation is reset. The offset, which holds the light direction set by right
  // drags, stays until resetLightDirection().
  if (m_LightObject) m_LightObject->BaseRotation(Matrix4::CreateIdentityMatrix());
  drawLightArrow();

  if (m_ProxyObject) m_ProxyObject->TransformationMatrix(Matrix4::CreateIdentityMatrix());
  drawProxy();

  m_IsLeftMouseButton = false;
}

// Unlike resetViewPointPosition() this works in any status, leaves the image plane alone and draws
// nothing, so the caller must see to the camera and the picture.
void OpenGLCanvas::resetTransformations() {
  m_ThisRotProxy = Matrix4::CreateIdentityMatrix();
  m_TransformMatrixProxy = Matrix4::CreateIdentityMatrix();
  m_ThisRotWorld = Matrix4::CreateIdentityMatrix();
  m_TransformMatrixWorld = Matrix4::CreateIdentityMatrix();
  m_CurrentTransformWorld = Matrix4::CreateIdentityMatrix();
  if (m_MainLight) m_MainLight->resetBaseLightDirection();
  if (m_ProxyLight) m_ProxyLight->resetBaseLightDirection();
  if (m_LightObject) m_LightObject->BaseRotation(Matrix4::CreateIdentityMatrix());
  if (m_ProxyObject) m_ProxyObject->TransformationMatrix(Matrix4::CreateIdentityMatrix());
  showLightDirection();
}

void OpenGLCanvas::resetLightDirection() {
  if (m_Status != READY) return;
  // Resets the offset alone, so the light keeps following the current view through its base
  // rotation.
  if (m_MainLight) m_MainLight->resetOffsetLightDirection();
  showLightDirection();
  if (m_ProxyLight) m_ProxyLight->resetOffsetLightDirection();
  if (m_LightObject) m_LightObject->resetToBaseLightDirection();
  drawLightArrow();
  m_IsRightMouseButton = false;
}

// ---------------------------------------------------------------------------------------------
// Mouse

bool OpenGLCanvas::eventFilter(QObject* n_Watched, QEvent* n_Event) {
  // Handled mouse events return true and so never reach the panel's own handlers; other events,
  // painting included, pass on.
  if (n_Watched != m_OpenGLPanel) return QWidget::eventFilter(n_Watched, n_Event);
  switch (n_Event->type()) {
    case QEvent::MouseButtonPress: {
      const auto* e = static_cast<QMouseEvent*>(n_Event);
      perform_MouseDown(e->button(), static_cast<float>(e->position().x()),
                        static_cast<float>(e->position().y()));
      return true;
    }
    case QEvent::MouseButtonDblClick: {
      // The second press of a double click is a press as well, then the double click.
      const auto* e = static_cast<QMouseEvent*>(n_Event);
      perform_MouseDown(e->button(), static_cast<float>(e->position().x()),
                        static_cast<float>(e->position().y()));
      perform_DoubleClick();
      return true;
    }
    case QEvent::MouseMove: {
      const auto* e = static_cast<QMouseEvent*>(n_Event);
      perform_MouseMove(e->buttons(), static_cast<float>(e->position().x()),
                        static_cast<float>(e->position().y()));
      return true;
    }
    case QEvent::MouseButtonRelease: {
      perform_MouseUp(static_cast<QMouseEvent*>(n_Event)->button());
      return true;
    }
    case QEvent::Wheel: {
      perform_MouseWheel(static_cast<QWheelEvent*>(n_Event)->angleDelta().y());
      return true;
    }
    default:
      return QWidget::eventFilter(n_Watched, n_Event);
  }
}

void OpenGLCanvas::perform_MouseDown(Qt::MouseButton n_Button, float n_X, float n_Y) {
  if (m_Status != READY) return;
  if (n_Button == Qt::LeftButton) {
    // The world arc ball takes y upwards, the proxy's downwards: on a panel 512 high, y = 100
    // becomes 412.
    const float worldY = static_cast<float>(m_OpenGLPanel->height()) - n_Y;
    m_ArcBallProxy.click({n_X, n_Y});
    m_ArcBallWorld.click({n_X, worldY});
    // The drag goes on from the camera's rotation, so that tool-bar rotations survive it.
    if (m_ImagePlane->hasGeometry()) m_CurrentTransformWorld = m_ImagePlane->RotMatrix();
    if (!m_LiveRendering) drawProxy();
    m_IsLeftMouseButton = true;
    m_IsRightMouseButton = false;
  } else if (n_Button == Qt::RightButton) {
    m_BeginPointLightRotation = {n_X, n_Y};
    drawLightArrow();
    m_IsRightMouseButton = true;
    m_IsLeftMouseButton = false;
  }
}

void OpenGLCanvas::perform_MouseMove(Qt::MouseButtons n_Buttons, float n_X, float n_Y) {
  if (m_Status != READY) return;
  // Tests the buttons held during the move, and the left one wins when both are down.
  if (n_Buttons & Qt::LeftButton) {
    turnView(n_X, n_Y);
  } else if (n_Buttons & Qt::RightButton) {
    turnLight(n_X, n_Y);
  }
}

void OpenGLCanvas::turnView(float n_X, float n_Y) {
  const ArcBall::PointF proxyPoint{n_X, n_Y};
  const ArcBall::PointF worldPoint{n_X, static_cast<float>(m_OpenGLPanel->height()) - n_Y};

  Vector4 quaternion;
  Matrix4 rotation;
  m_ArcBallProxy.drag(proxyPoint, &quaternion);
  ArcBall::CreateRotationMatrixFromVector4(rotation, quaternion);
  // Each mouse step is applied twice.
  m_ThisRotProxy = Matrix4::MultiplyMatices(rotation, rotation);
  // The step goes on the left of what the proxy holds, while the wheel multiplies its scale on the
  // right, so turning and zooming can be mixed in one matrix.
  ArcBall::SetRotationFromMatrix(m_TransformMatrixProxy, m_ThisRotProxy);
  if (m_ProxyObject)
    m_ProxyObject->TransformationMatrix(
        Matrix4::MultiplyMatices(m_TransformMatrixProxy, m_ProxyObject->TransformationMatrix()));

  m_ArcBallWorld.drag(worldPoint, &quaternion);
  ArcBall::CreateRotationMatrixFromVector4(rotation, quaternion);
  m_ThisRotWorld = Matrix4::MultiplyMatices(rotation, rotation);
  ArcBall::SetRotationFromMatrix(m_TransformMatrixWorld, m_ThisRotWorld);
  m_CurrentTransformWorld = Matrix4::MultiplyMatices(m_TransformMatrixWorld, m_CurrentTransformWorld);

  // With live rendering the plane is still unchanged here; the handler receives the rotation
  // reached so far and the plane takes it only at release.
  if (m_LiveRendering) {
    if (m_ViewDragHandler) m_ViewDragHandler(m_CurrentTransformWorld);
  } else {
    drawProxy();
  }
  // The next step measures from here.
  m_ArcBallProxy.resetVectors();
  // Each step is already multiplied into the matrices, so the next must start at this point.
  // Measuring from the first click again would count the earlier movement twice.
  m_ArcBallProxy.click(proxyPoint);
  m_ArcBallWorld.resetVectors();
  m_ArcBallWorld.click(worldPoint);
}

void OpenGLCanvas::turnLight(float n_X, float n_Y) {
  m_EndPointLightRotation = {n_X, n_Y};
  const double dx = static_cast<double>(m_EndPointLightRotation.X - m_BeginPointLightRotation.X);
  const double dy = static_cast<double>(m_EndPointLightRotation.Y - m_BeginPointLightRotation.Y);
  // Dragging across the whole panel turns by half a turn.
  const double a = dy / static_cast<double>(m_OpenGLPanel->height()) * std::numbers::pi;
  const double b = dx / static_cast<double>(m_OpenGLPanel->width()) * std::numbers::pi;
  const Matrix4 m = Matrix4::MultiplyMatices(Matrix4::CreateRotXMatrix(a), Matrix4::CreateRotYMatrix(b));
  // The main light turns the other way about X, because mirroring y reverses a rotation about X
  // and leaves one about Y as it is; turnView() mirrors y for the world arc ball likewise.
  // Dragging 128 pixels down a panel 512 high gives a = π/4 for arrow and proxy light, and -π/4
  // here.
  const Matrix4 mainM = Matrix4::MultiplyMatices(Matrix4::CreateRotXMatrix(-a), Matrix4::CreateRotYMatrix(b));

  if (m_LightObject) m_LightObject->modifyOffsetRotation(m);
  if (m_MainLight) {
    m_MainLight->modifyOffsetRotation(mainM);
    m_MainLight->calculateLightDirection();
  }
  if (m_ProxyLight) {
    m_ProxyLight->modifyOffsetRotation(m);
    m_ProxyLight->calculateLightDirection();
  }
  showLightDirection();
  drawLightArrow();
  // Without moving the start point, moves to 10 and then 20 pixels would turn the light by 30
  // pixels' worth.
  m_BeginPointLightRotation = m_EndPointLightRotation;
}

void OpenGLCanvas::perform_MouseUp(Qt::MouseButton n_Button) {
  // A right drag needs no commit, since turnLight() has applied every step already.
  if (m_Status != READY || n_Button != Qt::LeftButton) return;
  m_ArcBallProxy.resetVectors();
  m_ArcBallWorld.resetVectors();

  // The accumulated mouse rotation replaces the image plane's rotation.
  if (m_ImagePlane->hasGeometry()) {
    m_ImagePlane->RotMatrix(m_CurrentTransformWorld);
    // Has to come before showViewDirection(), which reads the direction from the plane.
    m_ImagePlane->transformImagePlane();
  }
  showViewDirection();

  if (m_MainLight) {
    m_MainLight->BaseRotation(m_CurrentTransformWorld);
    m_MainLight->calculateLightDirection();
  }
  showLightDirection();

  if (m_ProxyObject) {
    const Matrix4& proxyMatrix = m_ProxyObject->TransformationMatrix();
    if (m_ProxyLight) {
      m_ProxyLight->BaseRotation(proxyMatrix);
      m_ProxyLight->calculateLightDirection();
    }
    if (m_LightObject) m_LightObject->BaseRotation(Matrix4::InvertMatrix(proxyMatrix));
  }
  if (m_LiveRendering) {
    if (m_ViewCommitHandler) m_ViewCommitHandler();
  } else {
    drawLightArrow();
  }
}

void OpenGLCanvas::perform_MouseWheel(int n_Delta) {
  // A purely horizontal scroll has a vertical delta of 0 and is ignored. Otherwise only the sign
  // counts: each wheel event is one step, however large its delta.
  if (m_Status != READY || n_Delta == 0) return;
  const bool zoomIn = n_Delta > 0;
  // The constants are named for the plane's step, so zooming in takes ZOOM_OUT: the cube grows by
  // 1.111 as the plane shrinks by 0.9. One step in and one out cancel, as 1.111… × 0.9 = 1.
  const double proxyScale = zoomIn ? ZOOM_OUT : ZOOM_IN;
  if (m_ImagePlane->hasGeometry()) {
    // A step that would leave the plane without a size (every ray from one point) is not taken;
    // the plane takes the zoom at once, as the tool bar's zoom does.
    if (!VolumeRenderer::SWVolumeRenderer::RenderSetup::tryZoomStep(*m_ImagePlane, zoomIn)) return;
  }
  if (m_ProxyObject)
    m_ProxyObject->TransformationMatrix(Matrix4::MultiplyMatices(
        m_ProxyObject->TransformationMatrix(), Matrix4::CreateScaleUniformMatrix(proxyScale)));
  drawProxy();
}

void OpenGLCanvas::perform_DoubleClick() {
  // The flags tell which button was pressed, since perform_MouseDown() runs just before this for
  // the second press.
  if (m_IsLeftMouseButton) {
    resetViewPointPosition();
  } else if (m_IsRightMouseButton) {
    resetLightDirection();
  }
}

}  // namespace Pramo
