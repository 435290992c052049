// The render canvas on a screen with a device-pixel ratio above 1. The scale factor must be
// known before the application object exists, so the test runs itself again as a child process
// with QT_SCALE_FACTOR=2 unless the whole run already has a ratio above 1.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <cstdlib>
#include <numbers>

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

constexpr const char* CHILDVARIABLE = "PRAMO_HIGHDPI_CHILD";
constexpr int L = 128;
const QColor BACKGROUND(0, 0, 64);

/// Runs this test again in a child process whose screens have a device-pixel ratio of 2.
void runInChildWithScaleFactorTwo() {
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_SCALE_FACTOR", "2");
  environment.insert(CHILDVARIABLE, "1");
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  child.start(QStringLiteral("/proc/self/exe"),
              {QStringLiteral("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())});
  ASSERT_TRUE(child.waitForStarted());
  ASSERT_TRUE(child.waitForFinished(120000));
  const QString output = QString::fromLocal8Bit(child.readAll());
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

bool isBackground(const QColor& n_Colour) { return T::sameColor(n_Colour, BACKGROUND, 3); }

/// The number of device pixels of a logical rectangle that differ from the background.
int foregroundPixels(const QImage& n_Image, double n_Ratio, const QRectF& n_Logical) {
  const QRect device(
      static_cast<int>(n_Logical.left() * n_Ratio), static_cast<int>(n_Logical.top() * n_Ratio),
      static_cast<int>(n_Logical.width() * n_Ratio), static_cast<int>(n_Logical.height() * n_Ratio));
  int count = 0;
  for (int y = device.top(); y <= device.bottom(); ++y)
    for (int x = device.left(); x <= device.right(); ++x)
      if (!isBackground(n_Image.pixelColor(x, y))) ++count;
  return count;
}

Matrix4 doubledStep(ArcBall::PointF n_From, ArcBall::PointF n_To) {
  ArcBall ball(static_cast<float>(L), static_cast<float>(L));
  ball.click(n_From);
  Vector4 q;
  ball.drag(n_To, &q);
  Matrix4 r;
  ArcBall::CreateRotationMatrixFromVector4(r, q);
  return Matrix4::MultiplyMatices(r, r);
}

void dragTo(QWidget* n_Target, Qt::MouseButton n_Button, QPoint n_Pos) {
  QMouseEvent event(QEvent::MouseMove, QPointF(n_Pos), n_Target->mapToGlobal(QPointF(n_Pos)), Qt::NoButton,
                    n_Button, Qt::NoModifier);
  QCoreApplication::sendEvent(n_Target, &event);
}

}  // namespace

TEST(HighDpiTest, PicturesFillThePanelAndTheMouseStaysInLogicalPixels) {
  if (QGuiApplication::primaryScreen()->devicePixelRatio() <= 1.0) {
    ASSERT_EQ(std::getenv(CHILDVARIABLE), nullptr) << "QT_SCALE_FACTOR=2 gave no device-pixel ratio above 1";
    runInChildWithScaleFactorTwo();
    return;
  }

  OpenGLCanvas canvas(22, 22, L + 44, L + 44, L, L,
                      Color(BACKGROUND.red(), BACKGROUND.green(), BACKGROUND.blue()));
  auto plane = std::make_shared<ImagePlane>(Vector3(0, 256, -256), Vector3(256, 256, -256),
                                            Vector3(0, 0, -256), Vector3(256, 0, -256), int16_t{64},
                                            Pramo::Volume::DataStructures::Dimensions{256, 256, 256});
  auto light = std::make_shared<Light>(static_cast<int32_t>(0xFFFFFFFF), Vector3(0, 0, 1));
  T::addProxyAndLight(canvas, L, {1.0f, 1.0f, 1.0f}, plane, light);
  canvas.SystemStatus(OpenGLCanvas::READY);
  canvas.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
  auto* panel = canvas.getCanvas();
  T::processEvents();
  const double ratio = panel->devicePixelRatioF();
  ASSERT_GT(ratio, 1.0);
  EXPECT_EQ(panel->size(), QSize(L, L)) << "sizes stay logical";

  // A frame buffer covers every device pixel, first row on top.
  canvas.drawImage(T::halvesFrameBuffer(64));
  QImage image = T::grab(*panel);
  ASSERT_EQ(image.size(), QSize(static_cast<int>(L * ratio), static_cast<int>(L * ratio)));
  const int last = image.width() - 3;
  for (const QPoint p : {QPoint(2, 2), QPoint(last, 2), QPoint(image.width() / 2, image.height() / 4)})
    EXPECT_TRUE(T::sameColor(image.pixelColor(p), QColor(255, 0, 0), 8)) << p.x() << ", " << p.y();
  for (const QPoint p :
       {QPoint(2, last), QPoint(last, last), QPoint(image.width() / 2, 3 * image.height() / 4)})
    EXPECT_TRUE(T::sameColor(image.pixelColor(p), QColor(0, 255, 0), 8)) << p.x() << ", " << p.y();

  // Cleared after the image: the background everywhere.
  canvas.clearCanvas();
  image = T::grab(*panel);
  for (const QPoint p : {QPoint(0, 0), QPoint(last, last), QPoint(image.width() / 2, image.height() / 2)})
    EXPECT_TRUE(isBackground(image.pixelColor(p))) << p.x() << ", " << p.y();

  // The cube keeps its size as a fraction of the logical canvas: a third of L, centred.
  canvas.drawProxy();
  image = T::grab(*panel);
  const double half = L / 6.0;
  EXPECT_GT(T::pixelAt(image, *panel, L / 2.0, L / 2.0).blue(), 150);
  for (const double d : {-(half - 3), half - 3}) {
    EXPECT_FALSE(isBackground(T::pixelAt(image, *panel, L / 2.0 + d, L / 2.0))) << d;
    EXPECT_FALSE(isBackground(T::pixelAt(image, *panel, L / 2.0, L / 2.0 + d))) << d;
  }
  for (const double d : {-(half + 4), half + 4}) {
    EXPECT_TRUE(isBackground(T::pixelAt(image, *panel, L / 2.0 + d, L / 2.0))) << d;
    EXPECT_TRUE(isBackground(T::pixelAt(image, *panel, L / 2.0, L / 2.0 + d))) << d;
  }

  // The arrow alone stands in the lower right corner (anchor at 0.85 L, 0.15 L from the bottom).
  canvas.clearCanvas();
  QTest::mousePress(panel, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
  image = T::grab(*panel);
  const double anchor = 0.85 * L;
  EXPECT_GT(foregroundPixels(image, ratio, QRectF(anchor - 14, anchor - 14, 28, 28)), 50);
  EXPECT_EQ(foregroundPixels(image, ratio, QRectF(0, 0, L, L / 2.0)), 0);
  EXPECT_EQ(foregroundPixels(image, ratio, QRectF(0, 0, L / 2.0, L)), 0);

  // A right drag across the logical width is half a turn.
  dragTo(panel, Qt::RightButton, QPoint(10 + L, 10));
  QTest::mouseRelease(panel, Qt::RightButton, Qt::NoModifier, QPoint(10 + L, 10));
  const Matrix4 halfTurn = Matrix4::CreateRotYMatrix(std::numbers::pi);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(canvas.LightObject()->OffsetRotation().getItem(i, j), halfTurn.getItem(i, j), 1e-12);

  // A left drag reaches the arcball in logical pixels.
  canvas.resetLightDirection();
  const QPoint start(64, 64), end(84, 56);
  QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, start);
  dragTo(panel, Qt::LeftButton, end);
  const Matrix4 expected = doubledStep({static_cast<float>(start.x()), static_cast<float>(start.y())},
                                       {static_cast<float>(end.x()), static_cast<float>(end.y())});
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(canvas.ProxyObject()->TransformationMatrix().getItem(i, j), expected.getItem(i, j), 1e-12);
  QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, end);
}
