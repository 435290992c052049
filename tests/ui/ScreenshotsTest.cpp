// Makes the README's pictures of the render canvas: the sample head phantom rendered, the proxy
// cube and the light arrow. Always rendered and checked, from a small phantom; when
// PRAMO_SCREENSHOT_DIR names a directory (for example docs/images) the phantom is larger and the
// pictures are written there as PNG files.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <numbers>
#include <set>

#include "GuiTestSupport.h"
#include "display/OpenGLCanvas.h"
#include "render/RenderMachineSW.h"
#include "scene/RenderSetup.h"
#include "support/TempDir.h"
#include "tools/Phantom.h"
#include "volume/DataLoader.h"
#include "volume/Transferfunction.h"

using Pramo::OpenGLCanvas;
using Pramo::Tools::Color;
using Pramo::Tools::Matrix4;
using Pramo::Tools::Vector3;
using Pramo::VolumeRenderer::RenderPrimitives::Light;
using Pramo::VolumeRenderer::SWVolumeRenderer::RenderSetup;
namespace T = Pramo::Testing;

namespace {

constexpr int L = 256;

/// Skin faint and warm, the eyes pale blue, bone nearly white and dense (densities between
/// brain and bone stay clear, or the skull's inner edge would take their colour):
/// linear between the control points (density, opacity, colour).
std::shared_ptr<Pramo::Volume::DataStructures::Transferfunction> headTransferFunction() {
  struct Point {
    int density;
    float opacity;
    std::array<float, 3> colour;
  };
  const Point points[] = {{0, 0.0f, {0.0f, 0.0f, 0.0f}},        {950, 0.0f, {0.90f, 0.67f, 0.51f}},
                          {1100, 0.01f, {0.90f, 0.67f, 0.51f}}, {1200, 0.0f, {0.90f, 0.67f, 0.51f}},
                          {1280, 0.05f, {0.60f, 0.75f, 0.95f}}, {1380, 0.0f, {0.86f, 0.59f, 0.59f}},
                          {2300, 0.0f, {0.95f, 0.90f, 0.80f}},  {2850, 0.3f, {0.98f, 0.96f, 0.90f}},
                          {4095, 0.3f, {1.0f, 1.0f, 1.0f}}};
  auto tf = std::make_shared<Pramo::Volume::DataStructures::Transferfunction>(4096);
  for (size_t k = 0; k + 1 < std::size(points); ++k) {
    const Point& a = points[k];
    const Point& b = points[k + 1];
    for (int d = a.density; d <= b.density; ++d) {
      const float t = static_cast<float>(d - a.density) / static_cast<float>(b.density - a.density);
      tf->addNewOpacityValue(d, a.opacity + (b.opacity - a.opacity) * t);
      std::array<float, 3> colour{};
      for (int c = 0; c < 3; ++c) colour[c] = a.colour[c] + (b.colour[c] - a.colour[c]) * t;
      tf->addNewColorValue(d, colour);
    }
  }
  return tf;
}

int distinctColours(const QImage& n_Image) {
  std::set<QRgb> colours;
  for (int y = 0; y < n_Image.height(); y += 2)
    for (int x = 0; x < n_Image.width(); x += 2) colours.insert(n_Image.pixel(x, y));
  return static_cast<int>(colours.size());
}

void save(const QImage& n_Image, const char* n_Name) {
  const char* directory = std::getenv("PRAMO_SCREENSHOT_DIR");
  if (directory == nullptr) return;
  std::filesystem::create_directories(directory);
  const std::string path = (std::filesystem::path(directory) / n_Name).string();
  EXPECT_TRUE(n_Image.save(QString::fromStdString(path), "PNG")) << path;
}

}  // namespace

TEST(ScreenshotsTest, CanvasWithRenderedFrameProxyCubeAndLightArrow) {
  const bool saving = std::getenv("PRAMO_SCREENSHOT_DIR") != nullptr;
  const T::TempDir directory;
  Pramo::Tools::Phantom phantom(saving ? 160 : 48);
  ASSERT_TRUE(phantom.generate());
  phantom.write(directory.path().string());

  auto loader = std::make_shared<Pramo::Volume::DataLoader>();
  loader->FileName((directory / Pramo::Tools::Phantom::VOLUMEFILENAME).string());
  loader->readDataFile();
  auto data = loader->getDataset();
  ASSERT_TRUE(data);
  RenderSetup::PipelineParameters parameters = RenderSetup::PipelineParameters::fromDefaults();
  data->getGeneralDataObject().RenderModel(
      RenderSetup::createPipeline(0, parameters, headTransferFunction()));

  // A little from the side and from above, so that the face and the skull show their shape.
  auto plane = RenderSetup::createStandardView(RenderSetup::StandardView::AlongZ, data->VolumeDimension(), L);
  plane->RotMatrix(
      Matrix4::MultiplyMatices(Matrix4::CreateRotXMatrix(-0.25), Matrix4::CreateRotYMatrix(0.45)));
  plane->transformImagePlane();
  auto light = std::make_shared<Light>(static_cast<int32_t>(0xFFFFFFFF), Vector3(0, 0, 1));
  light->BaseRotation(plane->RotMatrix());
  light->calculateLightDirection();
  RenderSetup::refreshViewDependent(*data, *plane, *light);
  auto machine = RenderSetup::createMachine(data, plane, Color(0, 0, 0), nullptr,
                                            RenderSetup::MachineSettings::fromDefaults());
  machine->start_Raycasting();
  ASSERT_TRUE(machine->getFrameBuffer());

  OpenGLCanvas canvas(16, 16, L + 32, L + 32, L, L, Color(0, 0, 0));
  T::addProxyAndLight(canvas, L, {1.0f, 1.0f, 1.0f}, plane, light);
  canvas.SystemStatus(OpenGLCanvas::READY);
  canvas.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
  auto* panel = canvas.getCanvas();

  canvas.drawImage(machine->getFrameBuffer());
  const QImage frame = T::grab(*panel);
  EXPECT_GT(distinctColours(frame), 20);
  save(frame, "canvas-rendered-frame.png");

  // A turned cube: a short left drag as the user makes it.
  QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, QPoint(128, 128));
  QMouseEvent move(QEvent::MouseMove, QPointF(170, 100), panel->mapToGlobal(QPointF(170, 100)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(panel, &move);
  const QImage cube = T::grab(*panel);
  EXPECT_GT(distinctColours(cube), 3);
  save(cube, "canvas-proxy-cube.png");

  // Mouse up shows the arrow over the cube; a right drag turns the light, and the cube's shading
  // with it.
  QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, QPoint(170, 100));
  QTest::mousePress(panel, Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
  QMouseEvent turn(QEvent::MouseMove, QPointF(80, 115), panel->mapToGlobal(QPointF(80, 115)), Qt::NoButton,
                   Qt::RightButton, Qt::NoModifier);
  QCoreApplication::sendEvent(panel, &turn);
  QTest::mouseRelease(panel, Qt::RightButton, Qt::NoModifier, QPoint(80, 115));
  const QImage arrow = T::grab(*panel);
  EXPECT_GT(distinctColours(arrow), 3);
  EXPECT_NE(arrow, cube);
  save(arrow, "canvas-light-arrow.png");
}
