/*
 * Checks how the canvas turns mouse, wheel and direct calls into matrices, label texts and pixels.
 * The fixture shows a canvas with a proxy, an arrow, an image plane, a light and two read-out
 * labels, and sets it to READY, the state in which input has an effect. Tests then send events to
 * the inner panel and compare the shared plane and light, the canvas's own objects and a grabbed
 * picture with expected values. Expected view rotations are computed with a separate ArcBall. Work
 * handed over from another thread, and layout changes, show up after events have been processed.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <numbers>
#include <thread>

#include "GuiTestSupport.h"
#include "display/OpenGLCanvas.h"
#include "math/ArcBall.h"

using Pramo::OpenGLCanvas;
using Pramo::Tools::ArcBall;
using Pramo::Tools::Color;
using Pramo::Tools::Matrix4;
using Pramo::Tools::Vector3;
using Pramo::Tools::Vector4;
using Pramo::VolumeRenderer::RenderPrimitives::ImagePlane;
using Pramo::VolumeRenderer::RenderPrimitives::Light;
namespace T = Pramo::Testing;

namespace {

// Edge of the square panel in logical pixels. The window is L + 44 = 300 wide, which leaves the
// margin of (300 - 256) / 2 = 22 passed to the constructor.
constexpr int L = 256;

// The assertion leaves this helper at the first element that differs, so a wrong matrix gives one
// message instead of up to sixteen; the calling test goes on.
void expectMatrixNear(const Matrix4& actual, const Matrix4& expected, double tolerance = 1e-12) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      ASSERT_NEAR(actual.getItem(i, j), expected.getItem(i, j), tolerance)
          << "element (" << i << ", " << j << ") of\n"
          << actual << "\nexpected\n"
          << expected;
}

/// The step rotation of one arcball drag, applied twice, as the canvas forms it.
Matrix4 doubledStep(ArcBall::PointF n_From, ArcBall::PointF n_To) {
  // The ball needs the size of the panel to map pixels onto its sphere, so the result holds for a
  // canvas of L × L. The click fixes the start point and must come before the drag, which writes
  // the rotation from there to n_To into q. Multiplying r by itself doubles the angle and keeps
  // the axis.
  ArcBall ball(static_cast<float>(L), static_cast<float>(L));
  ball.click(n_From);
  Vector4 q;
  ball.drag(n_To, &q);
  Matrix4 r;
  ArcBall::CreateRotationMatrixFromVector4(r, q);
  return Matrix4::MultiplyMatices(r, r);
}

// A delta of 120 is one notch of a usual mouse wheel in Qt; the sign gives the direction.
void wheel(QWidget* n_Target, int n_Delta) {
  const QPointF pos(L / 2.0, L / 2.0);
  QWheelEvent event(pos, n_Target->mapToGlobal(pos), QPoint(), QPoint(0, n_Delta), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(n_Target, &event);
}

/// A move with a button held, as the window system delivers it during a drag.
void dragTo(QWidget* n_Target, Qt::MouseButton n_Button, QPoint n_Pos) {
  // A move is not caused by a button, so the button argument is NoButton and the held one goes
  // into the button state. sendEvent returns after the handler has run, so results can be checked
  // at once.
  QMouseEvent event(QEvent::MouseMove, QPointF(n_Pos), n_Target->mapToGlobal(QPointF(n_Pos)), Qt::NoButton,
                    n_Button, Qt::NoModifier);
  QCoreApplication::sendEvent(n_Target, &event);
}

class OpenGLCanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The labels print numbers in the default locale. It is fixed here so that the expected texts
    // do not depend on the machine, and TearDown puts it back because it applies to the whole
    // process.
    QLocale::setDefault(QLocale::c());
    canvas = std::make_unique<OpenGLCanvas>(22, 22, L + 44, L + 44, L, L, Color(0, 0, 0));
    // The corners span a 256 × 256 square at z = -256, with (0, 0, -256) as the left bottom point
    // that the view reset must bring back.
    plane = std::make_shared<ImagePlane>(Vector3(0, 256, -256), Vector3(256, 256, -256), Vector3(0, 0, -256),
                                         Vector3(256, 0, -256), int16_t{64},
                                         Pramo::Volume::DataStructures::Dimensions{256, 256, 200});
    // 0xFFFFFFFF does not fit a signed 32-bit integer; the cast keeps all bits set, which gives
    // -1.
    light = std::make_shared<Light>(static_cast<int32_t>(0xFFFFFFFF), Vector3(0, 0, 1));
    T::addProxyAndLight(*canvas, L, {1.0f, 1.0f, 0.5f}, plane, light);
    canvas->setViewDirectionPanel(&viewPanel);
    canvas->setLightDirectionPanel(&lightPanel);
    canvas->SystemStatus(OpenGLCanvas::READY);
    canvas->show();
    // Grabbing and mouse events need a window that is really on screen. If this fails, the test
    // body is not run.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(canvas.get()));
    panel = canvas->getCanvas();
    T::processEvents();
  }
  void TearDown() override { QLocale::setDefault(QLocale::system()); }

  QImage shown() { return T::grab(*panel); }

  // The canvas holds pointers to these labels. They are declared before it, and members are
  // destroyed in reverse order, so they outlive it.
  QLabel viewPanel, lightPanel;
  std::unique_ptr<OpenGLCanvas> canvas;
  std::shared_ptr<ImagePlane> plane;
  std::shared_ptr<Light> light;
  Pramo::Tools::OpenGLTools::OpenGLPanel* panel = nullptr;
};

}  // namespace

TEST_F(OpenGLCanvasTest, StartsClearedAndShowsTheProxyAndTheArrowOnRequest) {
  EXPECT_FALSE(canvas->IsProxyObjectDrawn() || canvas->IsResultDrawn() || canvas->IsLightObjectDrawn());
  EXPECT_EQ(canvas->windowTitle(), "Pramo Canvas");
  EXPECT_EQ(panel->pos(), QPoint(22, 22));
  // Draws and grabs in one step, so that the picture is taken before the arrow is requested.
  const QColor centre = [&] {
    canvas->drawProxy();
    return shown().pixelColor(L / 2, L / 2);
  }();
  EXPECT_GT(centre.blue(), 200);
  EXPECT_TRUE(canvas->LightObject()->ProxyDrawnMode());

  canvas->drawLightArrow();
  const QImage both = shown();
  EXPECT_GT(both.pixelColor(L / 2, L / 2).blue(), 200);
  // The arrow is anchored at 0.85 L from the left and 0.15 L from the bottom. With L = 256 this
  // reads pixel (217, 256 - 38) = (217, 218), and with tolerance 0 the slightest difference from
  // black counts.
  EXPECT_FALSE(T::sameColor(both.pixelColor(static_cast<int>(0.85 * L), L - static_cast<int>(0.15 * L)),
                            QColor(0, 0, 0), 0));
  canvas->clearCanvas();
  EXPECT_EQ(shown().pixelColor(L / 2, L / 2), QColor(0, 0, 0));
}

// Two moves are sent so that the test also covers how steps add up: a single one could not show
// whether a step starts at the previous point or at the press.
TEST_F(OpenGLCanvasTest, LeftDragTurnsThePlaneOnlyAtMouseUpByTheDoubledStep) {
  const QPoint start(128, 128), step1(148, 120), step2(170, 110);
  const QString viewBefore = viewPanel.text();
  QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, start);
  dragTo(panel, Qt::LeftButton, step1);
  dragTo(panel, Qt::LeftButton, step2);

  // The proxy follows at once, the image plane not yet.
  const auto toPoint = [](QPoint p, bool world) {
    // The proxy works in panel coordinates with y pointing down, the image plane in world
    // coordinates with y pointing up. For the world the y values 128, 120 and 110 become 128, 136
    // and 146.
    return ArcBall::PointF{static_cast<float>(p.x()), static_cast<float>(world ? L - p.y() : p.y())};
  };
  // A later step is multiplied from the left, and each step runs from the previous mouse position,
  // not from the press.
  const Matrix4 proxyExpected =
      Matrix4::MultiplyMatices(doubledStep(toPoint(step1, false), toPoint(step2, false)),
                               doubledStep(toPoint(start, false), toPoint(step1, false)));
  expectMatrixNear(canvas->ProxyObject()->TransformationMatrix(), proxyExpected);
  // The plane and its label wait for the release; until then the drag shows on the proxy alone.
  EXPECT_EQ(plane->RotMatrix(), Matrix4::CreateIdentityMatrix());
  EXPECT_EQ(viewPanel.text(), viewBefore);

  QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, step2);
  const Matrix4 worldExpected =
      Matrix4::MultiplyMatices(doubledStep(toPoint(step1, true), toPoint(step2, true)),
                               doubledStep(toPoint(start, true), toPoint(step1, true)));
  // The same world rotation goes to the plane and to the base rotation of the light, which keeps
  // the light fixed relative to the viewer.
  expectMatrixNear(plane->RotMatrix(), worldExpected);
  expectMatrixNear(light->BaseRotation(), worldExpected);
  EXPECT_NE(*plane->ViewDirection(), Vector3(0, 0, 1));
  EXPECT_TRUE(viewPanel.text().startsWith("View:   "));
  EXPECT_NE(viewPanel.text(), "View:   0  |  0  |  1");
  // The main light turns with the view.
  EXPECT_NE(lightPanel.text(), "Light:   0  |  0  |  1");
  EXPECT_TRUE(canvas->IsLightObjectDrawn());
}

// A drag of length zero must give exactly the identity. The matrices are compared without a
// tolerance, so even a rounding residue would fail.
TEST_F(OpenGLCanvasTest, LeftDragBackToTheStartLeavesTheViewUnchanged) {
  QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  dragTo(panel, Qt::LeftButton, QPoint(100, 100));
  QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  EXPECT_EQ(plane->RotMatrix(), Matrix4::CreateIdentityMatrix());
  EXPECT_EQ(*plane->ViewDirection(), Vector3(0, 0, 1));
  EXPECT_EQ(viewPanel.text(), "View:   0  |  0  |  1");
}

TEST_F(OpenGLCanvasTest, RightDragAcrossThePanelTurnsTheArrowByHalfATurnAboutY) {
  // The arrow is already visible in the first picture, so a difference later comes from its turn
  // and not from its first appearance.
  canvas->drawLightArrow();
  const QImage before = shown();
  QTest::mousePress(panel, Qt::RightButton, Qt::NoModifier, QPoint(0, 100));
  dragTo(panel, Qt::RightButton, QPoint(L, 100));
  QTest::mouseRelease(panel, Qt::RightButton, Qt::NoModifier, QPoint(L, 100));

  // The angle is the distance divided by the panel width, times pi: 256 / 256 gives half a turn.
  // The arrow, the main light and the proxy's light all take it with the same sign about y.
  expectMatrixNear(canvas->LightObject()->OffsetRotation(), Matrix4::CreateRotYMatrix(std::numbers::pi));
  expectMatrixNear(light->OffsetRotation(), Matrix4::CreateRotYMatrix(std::numbers::pi));
  expectMatrixNear(canvas->ProxyLight()->OffsetRotation(), Matrix4::CreateRotYMatrix(std::numbers::pi));
  // Half a turn about y takes (0, 0, 1) to (0, 0, -1); the tiny x value left by the sine of pi is
  // rounded to 0.
  EXPECT_EQ(lightPanel.text(), "Light:   0  |  0  |  -1");
  EXPECT_NE(shown(), before);
  // The view stays.
  EXPECT_EQ(plane->RotMatrix(), Matrix4::CreateIdentityMatrix());
}

TEST_F(OpenGLCanvasTest, VerticalRightDragTurnsTheMainLightTheOtherWayAboutX) {
  QTest::mousePress(panel, Qt::RightButton, Qt::NoModifier, QPoint(50, 0));
  dragTo(panel, Qt::RightButton, QPoint(50, L / 2));
  // 128 of 256 pixels give a quarter turn. The arrow lives in a y-down view of the drag and the
  // main light in the world, so about x their signs are opposite. No release is sent: unlike the
  // view, the light follows during the move.
  expectMatrixNear(canvas->LightObject()->OffsetRotation(), Matrix4::CreateRotXMatrix(std::numbers::pi / 2));
  expectMatrixNear(light->OffsetRotation(), Matrix4::CreateRotXMatrix(-std::numbers::pi / 2));
}

TEST_F(OpenGLCanvasTest, WheelStepsScaleThePlaneAndTheProxy) {
  const Vector3 p = plane->NullPoint();
  wheel(panel, 120);
  // One notch shrinks the plane to 0.9 about its own null point, so that it covers less of the
  // volume, and enlarges the proxy by 1 / 0.9 = 1.111… to match.
  expectMatrixNear(plane->ScaleMatrix(), Matrix4::CreateScaleUniformMatrix(0.9, p));
  expectMatrixNear(canvas->ProxyObject()->TransformationMatrix(),
                   Matrix4::CreateScaleUniformMatrix(1.1111111111111112));
  EXPECT_TRUE(canvas->IsProxyObjectDrawn());

  wheel(panel, -120);
  // The opposite notch uses the reciprocal factors, so 0.9 × 1.111… brings both matrices back to
  // the identity within rounding.
  expectMatrixNear(plane->ScaleMatrix(), Matrix4::CreateIdentityMatrix(), 1e-12);
  expectMatrixNear(canvas->ProxyObject()->TransformationMatrix(), Matrix4::CreateIdentityMatrix(), 1e-15);

  const Matrix4 scaleBefore = plane->ScaleMatrix();
  // A delta of zero counts as neither direction and must leave the matrix exactly as it was.
  wheel(panel, 0);
  EXPECT_EQ(plane->ScaleMatrix(), scaleBefore);
}

TEST_F(OpenGLCanvasTest, DoubleClickResetsWhatItsButtonLastTouched) {
  // Turn the view and the light.
  QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, QPoint(128, 128));
  dragTo(panel, Qt::LeftButton, QPoint(160, 140));
  QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, QPoint(160, 140));
  QTest::mousePress(panel, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
  dragTo(panel, Qt::RightButton, QPoint(60, 30));
  QTest::mouseRelease(panel, Qt::RightButton, Qt::NoModifier, QPoint(60, 30));
  const Matrix4 viewRotation = plane->RotMatrix();
  // Both rotations have to differ from the identity here, or the reset checks below would pass
  // without a reset.
  ASSERT_NE(viewRotation, Matrix4::CreateIdentityMatrix());
  ASSERT_NE(light->OffsetRotation(), Matrix4::CreateIdentityMatrix());

  // Right button last: only the light goes back.
  QTest::mouseDClick(panel, Qt::RightButton, Qt::NoModifier, QPoint(60, 30));
  // Just the offset of the light goes back, on the main light and on the arrow; the view keeps the
  // rotation saved above.
  EXPECT_EQ(light->OffsetRotation(), Matrix4::CreateIdentityMatrix());
  EXPECT_EQ(canvas->LightObject()->OffsetRotation(), Matrix4::CreateIdentityMatrix());
  EXPECT_EQ(plane->RotMatrix(), viewRotation);
  EXPECT_FALSE(canvas->IsRightMouseButton());

  // Turn the light again, then a left double click resets only the view.
  QTest::mousePress(panel, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
  dragTo(panel, Qt::RightButton, QPoint(60, 30));
  QTest::mouseRelease(panel, Qt::RightButton, Qt::NoModifier, QPoint(60, 30));
  // Saved to show that the view reset leaves the user's own turn of the light alone.
  const Matrix4 lightOffset = light->OffsetRotation();
  QTest::mouseDClick(panel, Qt::LeftButton, Qt::NoModifier, QPoint(90, 90));
  // A view reset covers all that a left drag has built up: the plane, the proxy, the accumulated
  // world transform and the base rotation of the light. The light's offset belongs to the right
  // button and stays.
  EXPECT_EQ(plane->RotMatrix(), Matrix4::CreateIdentityMatrix());
  EXPECT_EQ(canvas->ProxyObject()->TransformationMatrix(), Matrix4::CreateIdentityMatrix());
  EXPECT_EQ(canvas->CurrentTransformWorld(), Matrix4::CreateIdentityMatrix());
  EXPECT_EQ(light->BaseRotation(), Matrix4::CreateIdentityMatrix());
  EXPECT_EQ(light->OffsetRotation(), lightOffset);
  EXPECT_EQ(viewPanel.text(), "View:   0  |  0  |  1");
  EXPECT_EQ(plane->getCurrentLeftBottomPoint(), Vector3(0, 0, -256));
}

TEST_F(OpenGLCanvasTest, NothingMovesOutsideReady) {
  for (const uint8_t status : {OpenGLCanvas::NODATALOADED, OpenGLCanvas::RENDERING}) {
    SCOPED_TRACE(int(status));
    // Each round starts from READY again, because the previous one left the canvas in another
    // state.
    canvas->SystemStatus(OpenGLCanvas::READY);
    canvas->drawProxy();
    canvas->SystemStatus(status);
    // The picture and the label texts are saved after the status change, so the comparison covers
    // the input alone.
    const QImage before = shown();
    const Matrix4 proxyBefore = canvas->ProxyObject()->TransformationMatrix();
    const QString viewBefore = viewPanel.text(), lightBefore = lightPanel.text();

    QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    dragTo(panel, Qt::LeftButton, QPoint(150, 140));
    QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, QPoint(150, 140));
    QTest::mousePress(panel, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    dragTo(panel, Qt::RightButton, QPoint(200, 90));
    QTest::mouseRelease(panel, Qt::RightButton, Qt::NoModifier, QPoint(200, 90));
    wheel(panel, 120);
    QTest::mouseDClick(panel, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    // The reset methods are also called directly, since the rule has to hold for callers other
    // than the mouse.
    canvas->resetViewPointPosition();
    canvas->resetLightDirection();

    // The plane and light matrices can be compared with the identity, because neither round is
    // allowed to move them.
    EXPECT_EQ(canvas->ProxyObject()->TransformationMatrix(), proxyBefore);
    EXPECT_EQ(plane->RotMatrix(), Matrix4::CreateIdentityMatrix());
    EXPECT_EQ(plane->ScaleMatrix(), Matrix4::CreateIdentityMatrix());
    EXPECT_EQ(light->OffsetRotation(), Matrix4::CreateIdentityMatrix());
    EXPECT_EQ(light->BaseRotation(), Matrix4::CreateIdentityMatrix());
    EXPECT_EQ(canvas->LightObject()->OffsetRotation(), Matrix4::CreateIdentityMatrix());
    EXPECT_EQ(viewPanel.text(), viewBefore);
    EXPECT_EQ(lightPanel.text(), lightBefore);
    EXPECT_EQ(shown(), before);
  }
}

TEST_F(OpenGLCanvasTest, DrawImageFromAWorkerShowsTheFrameBufferOnTheWindowsThread) {
  canvas->drawProxy();
  // The worker can be joined although this thread handles no events meanwhile, so drawImage must
  // hand the drawing over and return without waiting for it.
  std::thread worker([&] { canvas->drawImage(T::halvesFrameBuffer(64)); });
  worker.join();
  EXPECT_FALSE(canvas->IsResultDrawn());  // not before the window's thread runs it
  // Runs the handed-over drawing. From then on the result replaces the proxy as the content of the
  // canvas.
  T::processEvents();
  EXPECT_TRUE(canvas->IsResultDrawn());
  EXPECT_FALSE(canvas->IsProxyObjectDrawn());
  EXPECT_EQ(canvas->DrawModel()->TextureWidth(), 64);
  const QImage image = shown();
  // The frame buffer is red in its upper half and green in its lower one. Rows 10 and 245 of 256
  // lie well inside the halves and would swap if the picture were upside down.
  EXPECT_TRUE(T::sameColor(image.pixelColor(128, 10), QColor(255, 0, 0)));
  EXPECT_TRUE(T::sameColor(image.pixelColor(128, 245), QColor(0, 255, 0)));

  // A buffer too small for the resolution is ignored.
  canvas->drawImage(std::make_shared<std::vector<uint8_t>>(10, 0));
  canvas->drawImage(nullptr);
  // Neither the 10-byte buffer nor the null pointer may disturb the picture already shown.
  EXPECT_EQ(shown(), image);
}

TEST_F(OpenGLCanvasTest, CanvasSizeRedrawsTheImageOrClearsAndCentresThePanel) {
  canvas->drawImage(T::halvesFrameBuffer(64));
  canvas->set_OpenGLCanvasSize(128, 128);
  T::processEvents();
  EXPECT_EQ(panel->size(), QSize(128, 128));
  // Centred in the window of 300: (300 - 128) / 2 = 86 on both sides.
  EXPECT_EQ(panel->pos(), QPoint((L + 44 - 128) / 2, (L + 44 - 128) / 2));
  EXPECT_EQ(canvas->DrawModel()->CanvasWidth(), 128);
  QImage image = shown();
  // The grabbed picture counts device pixels, so its width is the logical 128 times the ratio;
  // pixelAt takes logical positions and needs no such factor.
  EXPECT_EQ(image.width(), static_cast<int>(128 * panel->devicePixelRatioF()));
  EXPECT_TRUE(T::sameColor(T::pixelAt(image, *panel, 64, 5), QColor(255, 0, 0)));
  EXPECT_TRUE(T::sameColor(T::pixelAt(image, *panel, 64, 122), QColor(0, 255, 0)));

  canvas->clearCanvas();
  // With no result on display, a new size must bring back neither the old image nor the flag for
  // it.
  canvas->set_OpenGLCanvasSize(200, 200);
  image = shown();
  EXPECT_EQ(T::pixelAt(image, *panel, 100, 100), QColor(0, 0, 0));
  EXPECT_FALSE(canvas->IsResultDrawn());

  canvas->set_Size(400, 300);
  // The window can change as well: for a panel of 200 the margins are (400 - 200) / 2 = 100 and
  // (300 - 200) / 2 = 50.
  EXPECT_EQ(panel->pos(), QPoint(100, 50));
}

TEST_F(OpenGLCanvasTest, ScrollsAutomaticallyWhileThePanelReachesBeyondTheWindow) {
  QScrollArea* area = canvas->getScrollArea();
  QScrollBar* horizontal = area->horizontalScrollBar();
  QScrollBar* vertical = area->verticalScrollBar();
  EXPECT_FALSE(horizontal->isVisible());
  EXPECT_FALSE(vertical->isVisible());

  // Larger than the window (L + 44): the panel starts at the window's edge and scrolls.
  const int big = L + 100;
  canvas->drawImage(T::halvesFrameBuffer(64));
  canvas->set_OpenGLCanvasSize(big, big);
  T::processEvents();
  // Centring would give (300 - 356) / 2 = -28, which would put the left and top edges out of reach
  // of the scroll bars, so the position stops at 0.
  EXPECT_EQ(panel->pos(), QPoint(0, 0));
  ASSERT_TRUE(horizontal->isVisible());
  ASSERT_TRUE(vertical->isVisible());
  EXPECT_GT(horizontal->maximum(), 0);
  EXPECT_GT(vertical->maximum(), 0);

  // Mouse positions stay the panel's own: a right drag across its whole width is half a turn.
  QTest::mousePress(panel, Qt::RightButton, Qt::NoModifier, QPoint(0, 20));
  dragTo(panel, Qt::RightButton, QPoint(big, 20));
  QTest::mouseRelease(panel, Qt::RightButton, Qt::NoModifier, QPoint(big, 20));
  // The angle is measured against the current panel width of 356, not against the initial L.
  expectMatrixNear(canvas->LightObject()->OffsetRotation(), Matrix4::CreateRotYMatrix(std::numbers::pi));

  // Scrolled to the end, the panel's lower right corner is in view.
  horizontal->setValue(horizontal->maximum());
  vertical->setValue(vertical->maximum());
  T::processEvents();
  // The last pixel of the panel has index big - 1 = 355 and is mapped into the visible part of the
  // scroll area.
  const QPoint corner = panel->mapTo(area->viewport(), QPoint(big - 1, big - 1));
  EXPECT_TRUE(area->viewport()->rect().contains(corner)) << corner.x() << ", " << corner.y();

  // Small again: centred, nothing to scroll.
  canvas->set_OpenGLCanvasSize(128, 128);
  T::processEvents();
  EXPECT_EQ(panel->pos(), QPoint((L + 44 - 128) / 2, (L + 44 - 128) / 2));
  // Equal positions in the window and in the panel's parent mean that no scroll offset is left
  // over from the larger size.
  EXPECT_EQ(panel->mapTo(canvas.get(), QPoint(0, 0)), panel->pos());
  EXPECT_FALSE(horizontal->isVisible());
  EXPECT_FALSE(vertical->isVisible());
}

TEST_F(OpenGLCanvasTest, ToolBarOperationsChangeProxyAndArrow) {
  const Matrix4 r = Matrix4::CreateRotXMatrix(0.3);
  canvas->modifyProxyObjectTransMatrix(Matrix4::CreateScaleUniformMatrix(2.0));
  canvas->modifyProxyObjectTransMatrix(r);
  expectMatrixNear(canvas->ProxyObject()->TransformationMatrix(),
                   Matrix4::MultiplyMatices(Matrix4::CreateScaleUniformMatrix(2.0), r));
  canvas->modifyLightObjectGLBaseRotation(r);
  expectMatrixNear(canvas->ProxyLight()->BaseRotation(), r);
  // The arrow takes the inverse of the base rotation, while the proxy's light takes it as it is.
  expectMatrixNear(canvas->LightObject()->BaseRotation(), Matrix4::InvertMatrix(r));
  canvas->modifyLightObjectGLOffsetRotation(Matrix4::CreateRotYMatrix(0.2));
  canvas->modifyLightObjectGLOffsetRotation(r);
  // Rotations about different axes do not commute, so these two checks fix the order: the proxy's
  // light takes the new rotation on the right, the arrow takes it on the left.
  expectMatrixNear(canvas->ProxyLight()->OffsetRotation(),
                   Matrix4::MultiplyMatices(Matrix4::CreateRotYMatrix(0.2), r));
  expectMatrixNear(canvas->LightObject()->OffsetRotation(),
                   Matrix4::MultiplyMatices(r, Matrix4::CreateRotYMatrix(0.2)));
  // The main light is the tool bar's own business.
  EXPECT_EQ(light->OffsetRotation(), Matrix4::CreateIdentityMatrix());

  canvas->setLightViewMode(Light::RELATIVLIGHTVIEW);
  EXPECT_EQ(canvas->ProxyLight()->LightViewMode(), Light::RELATIVLIGHTVIEW);
  EXPECT_EQ(canvas->LightObject()->LightViewMode(), Light::RELATIVLIGHTVIEW);
}

TEST(OpenGLCanvasReadOutTest, DirectionsAreRoundedToOneDecimalInTheCurrentNumberFormat) {
  struct Case {
    const char* description;
    QLocale locale;
    Vector3 direction;
    const char* expected;
  };
  // Values are rounded as tenths, with ties going to the even digit: 0.25 is 2.5 tenths and
  // becomes 0.2, -0.75 becomes -0.8 and 0.05 becomes 0. A whole result prints without a decimal
  // part, so 0.96 reads 1.
  const Case cases[] = {
      {"whole numbers", QLocale::c(), {0, 0, 1}, "View:   0  |  0  |  1"},
      {"ties to even", QLocale::c(), {0.25, -0.75, 0.05}, "View:   0.2  |  -0.8  |  0"},
      {"negative zero prints as 0", QLocale::c(), {-0.04, 0.96, -1}, "View:   0  |  1  |  -1"},
      {"decimal comma",
       QLocale(QLocale::German, QLocale::Germany),
       {0.707, 0, -0.707},
       "View:   0,7  |  0  |  -0,7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    // The formatter looks up the default locale when it is called, so it has to be set before each
    // case.
    QLocale::setDefault(c.locale);
    EXPECT_EQ(OpenGLCanvas::formatDirection("View:   ", c.direction).toStdString(), c.expected);
  }
  // The default locale outlives the test and would otherwise leave the decimal comma to later
  // ones.
  QLocale::setDefault(QLocale::system());
}
