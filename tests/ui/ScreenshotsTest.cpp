// Makes the README's pictures of the render canvas: a rendered frame, the proxy cube and the
// light arrow. Always rendered and checked; written as PNG files when PRAMO_SCREENSHOT_DIR names
// a directory (for example docs/images).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>

#include "display/OpenGLCanvas.h"
#include "engine/RenderMachineSW.h"
#include "engine/RenderSetup.h"
#include "GuiTestSupport.h"
#include "volume/DataLoader.h"

using Pramo::OpenGLCanvas;
using Pramo::Tools::Color;
using Pramo::Tools::Matrix4;
using Pramo::Tools::Vector3;
using Pramo::VolumeRenderer::RenderPrimitives::Light;
using Pramo::VolumeRenderer::SWVolumeRenderer::RenderSetup;
namespace T = Pramo::Testing;

namespace {

constexpr int L = 256;
constexpr int N = 48;

/// A ball of dense tissue with a denser core in a 48³ volume.
std::filesystem::path writePhantom(const std::filesystem::path& n_Directory) {
  const auto path = n_Directory / "phantom.dat";
  std::ofstream out(path, std::ios::binary);
  const uint16_t header[3] = {N, N, N};
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  for (int z = 0; z < N; ++z)
    for (int y = 0; y < N; ++y)
      for (int x = 0; x < N; ++x) {
        const double r = std::hypot(x - N / 2.0, y - N / 2.0, z - N / 2.0);
        const uint16_t d = r < 8 ? 3000 : (r < 18 ? 1500 : 0);
        out.write(reinterpret_cast<const char*>(&d), 2);
      }
  return path;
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
  const auto directory = std::filesystem::temp_directory_path() / "pramo_screenshots";
  std::filesystem::create_directories(directory);
  auto loader = std::make_shared<Pramo::Volume::DataLoader>();
  loader->FileName(writePhantom(directory).string());
  loader->readDataFile();
  auto data = loader->getDataset();
  ASSERT_TRUE(data);
  data->getGeneralDataObject().RenderModel(
      RenderSetup::createDefaultPipeline(RenderSetup::PipelineParameters::fromDefaults()));

  auto plane = RenderSetup::createStandardView(RenderSetup::StandardView::AlongZ, data->VolumeDimension(), 128);
  auto light = std::make_shared<Light>(static_cast<int32_t>(0xFFFFFFFF), Vector3(0, 0, 1));
  RenderSetup::refreshViewDependent(*data, *plane, *light);
  auto machine = RenderSetup::createMachine(data, plane, Color(0, 0, 0), nullptr,
                                            RenderSetup::MachineSettings::fromDefaults());
  machine->start_Raycasting();
  ASSERT_TRUE(machine->getFrameBuffer());

  OpenGLCanvas canvas(16, 16, L + 32, L + 32, L, L, Color(0, 0, 0));
  canvas.createProxyObjectGL(L, {1.0f, 1.0f, 1.0f});
  canvas.createLightObjectGL(static_cast<int16_t>(L), light,
                             Matrix4::MultiplyMatices(Matrix4::CreateRotZMatrix(std::numbers::pi / 2),
                                                      Matrix4::CreateRotYMatrix(std::numbers::pi / 2)));
  canvas.ImagePlaneModel(plane);
  canvas.LightModel(light);
  canvas.SystemStatus(OpenGLCanvas::READY);
  canvas.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
  auto* panel = canvas.getCanvas();

  canvas.drawImage(machine->getFrameBuffer());
  const QImage frame = T::grab(*panel);
  EXPECT_GT(distinctColours(frame), 3);
  save(frame, "canvas-rendered-frame.png");

  // A turned cube: a short left drag as the user makes it.
  QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, QPoint(128, 128));
  QMouseEvent move(QEvent::MouseMove, QPointF(170, 100), panel->mapToGlobal(QPointF(170, 100)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(panel, &move);
  const QImage cube = T::grab(*panel);
  EXPECT_GT(distinctColours(cube), 3);
  save(cube, "canvas-proxy-cube.png");
  QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, QPoint(170, 100));

  canvas.clearCanvas();
  QTest::mousePress(panel, Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
  QMouseEvent turn(QEvent::MouseMove, QPointF(160, 130), panel->mapToGlobal(QPointF(160, 130)), Qt::NoButton,
                   Qt::RightButton, Qt::NoModifier);
  QCoreApplication::sendEvent(panel, &turn);
  const QImage arrow = T::grab(*panel);
  EXPECT_GT(distinctColours(arrow), 2);
  save(arrow, "canvas-light-arrow.png");
  std::filesystem::remove_all(directory);
}
