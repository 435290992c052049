// The README's pictures of the main window: before loading, after loading, during a rendering and
// with a rendered image. Always made and checked; when PRAMO_SCREENSHOT_DIR names a directory
// (for example docs/images) the phantom is larger and the pictures are written there.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <cstdlib>

#include "AppTestSupport.h"
#include "app/DecimalSpinBox.h"
#include "display/OpenGLCanvas.h"
#include "ui/GuiTestSupport.h"
#include "ui/ProgressWin.h"

namespace Pramo::Testing {
namespace {

void keep(const QImage& n_Picture, const char* n_Name) {
  const char* directory = std::getenv("PRAMO_SCREENSHOT_DIR");
  if (directory == nullptr) return;
  std::filesystem::create_directories(directory);
  const QString path = QString::fromStdString((std::filesystem::path(directory) / n_Name).string());
  EXPECT_TRUE(n_Picture.save(path, "PNG")) << path.toStdString();
}

QImage shot(Neu& n_Window) {
  QTest::qWait(200);
  return windowPicture(n_Window, n_Window.canvas()->getCanvas());
}

TEST(Screenshots, TheMainWindowInItsStates) {
  const bool forReadme = std::getenv("PRAMO_SCREENSHOT_DIR") != nullptr;
  TempDir large;
  std::string volume = sampleFile("head.dat");
  if (forReadme) {
    Tools::Phantom phantom(128);
    phantom.generate();
    phantom.write(large.path().string());
    volume = large.file("head.dat");
  }
  auto window = openWindow();
  ModalAnswerer answers;
  const QImage empty = shot(*window);
  EXPECT_EQ(control<QLabel>(*window, "sbp_Status")->text(), QStringLiteral("No data is loaded"));
  keep(empty, "app-no-data.png");

  ASSERT_TRUE(loadThroughMenu(*window, answers, volume));
  // The head's transfer function on the general object, the view turned a little.
  answers.queueFile(PRAMO_SOURCE_DIR "/examples/head.xml");
  control<QAction>(*window, "subItem_LoadTransFunc")->trigger();
  ASSERT_EQ(answers.messages.size(), 1u) << answers.captions();
  control<DecimalSpinBox>(*window, "nud_Ambient")->setValue(0.9);
  control<DecimalSpinBox>(*window, "nud_Diffuse")->setValue(0.4);
  control<DecimalSpinBox>(*window, "nud_Specular")->setValue(0.2);
  control<QPushButton>(*window, "but_DVRAssign")->click();
  control<QComboBox>(*window, "tbc_VPRotationAxis")->setCurrentIndex(1);
  for (int i = 0; i < 3; ++i) control<QAction>(*window, "tbb_VPCWRotation")->trigger();
  control<QComboBox>(*window, "tbc_VPRotationAxis")->setCurrentIndex(0);
  for (int i = 0; i < 2; ++i) control<QAction>(*window, "tbb_VPCCWRotation")->trigger();
  const QImage loaded = shot(*window);
  keep(loaded, "app-loaded.png");
  EXPECT_NE(loaded, empty);

  QTest::mouseClick(control<QPushButton>(*window, "but_Render"), Qt::LeftButton);
  ASSERT_TRUE(window->isBusy());
  keep(shot(*window), "app-rendering.png");
  ASSERT_TRUE(waitFor([&] { return !window->isBusy(); }));
  const QImage rendered = shot(*window);
  keep(rendered, "app-rendered.png");
  ASSERT_TRUE(window->canvas()->IsResultDrawn());
  // The canvas shows the picture: more than a handful of colours inside its panel.
  const QRect panel(window->canvas()->getCanvas()->mapTo(window.get(), QPoint(0, 0)),
                    window->canvas()->getCanvas()->size());
  QSet<QRgb> colours;
  const QImage inside = rendered.copy(panel);
  for (int y = 0; y < inside.height(); y += 4)
    for (int x = 0; x < inside.width(); x += 4) colours.insert(inside.pixel(x, y));
  EXPECT_GT(colours.size(), 20);
}

}  // namespace
}  // namespace Pramo::Testing
