// The README's pictures of the main window: before loading, after loading, during a rendering and
// with a rendered image. Always made and checked; when PRAMO_SCREENSHOT_DIR names a directory
// (for example docs/images) the phantom is larger and the pictures are written there.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <cstdlib>

#include "AppTestSupport.h"
#include "app/DecimalSpinBox.h"
#include "display/DrawModelGLSW.h"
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

/// The colours of a picture's pixels (every 4th row and column).
QSet<QRgb> coloursOf(const QImage& n_Picture) {
  QSet<QRgb> colours;
  for (int y = 0; y < n_Picture.height(); y += 4)
    for (int x = 0; x < n_Picture.width(); x += 4) colours.insert(n_Picture.pixel(x, y));
  return colours;
}

TEST(Screenshots, TheFirstLookOfARealScanAndItsAtlas) {
  // Debian's mricron-data: the ch2 template and its AAL atlas.
  const std::string templates = "/usr/share/mricron/templates";
  if (!std::filesystem::exists(templates + "/ch2.nii.gz") ||
      !std::filesystem::exists(templates + "/aal.nii.gz"))
    GTEST_SKIP() << "mricron-data is not installed (scripts/setup.sh installs it)";
  const bool forReadme = std::getenv("PRAMO_SCREENSHOT_DIR") != nullptr;
  QSettings().remove(QStringLiteral("window/renderAfterLoading"));
  auto window = openWindow();
  ModalAnswerer answers;
  // The window as it opens; quicker renderings where no README picture is made.
  if (!forReadme) setTrack(control<QSlider>(*window, "trb_ImageRes"), 6);
  ASSERT_TRUE(loadThroughMenu(*window, answers, templates + "/ch2.nii.gz")) << answers.captions();
  ASSERT_TRUE(window->canvas()->IsResultDrawn()) << "rendered without a click";
  const QImage scan = shot(*window);
  keep(scan, "app-first-look-scan.png");
  // The hippocampi, the caudate nuclei and the thalami of the atlas, as a user picks them.
  answers.queueFile(templates + "/aal.nii.gz");
  answers.queuePick([](PickDialog& n_Dialog) {
    n_Dialog.checkAll(false);
    for (int row = 0; row < n_Dialog.lst_Items->count(); ++row) {
      QListWidgetItem* item = n_Dialog.lst_Items->item(row);
      for (const char* value : {"37: ", "38: ", "71: ", "72: ", "77: ", "78: "})
        if (item->text().startsWith(QLatin1String(value))) item->setCheckState(Qt::Checked);
    }
    ModalAnswerer::pressOK(n_Dialog);
  });
  control<QAction>(*window, "subItem_LoadMaskFile")->trigger();
  ASSERT_TRUE(waitFor([&] {
    const auto& data = window->loader()->getDataset();
    return data && data->ObjectCount() == 7 && !window->isBusy() && window->canvas()->IsResultDrawn();
  })) << answers.captions();
  const QImage atlas = shot(*window);
  keep(atlas, "app-first-look-atlas.png");
  // The rendered picture alone, as "Save Rendered Picture" writes it.
  const auto& model = window->canvas()->DrawModel();
  ASSERT_TRUE(model && model->getFrameBuffer());
  const QImage picture = Tools::OpenGLTools::DrawModelGLSW::GetBitmap(
      *model->getFrameBuffer(), window->canvas()->getCanvas()->width(),
      window->canvas()->getCanvas()->height(),
      static_cast<int>(std::nearbyint(window->imagePlane()->Resolution())));
  keep(picture, "first-look-atlas.png");
  // The regions in their colours on the veiled head: many colours, and the two pictures differ.
  EXPECT_GT(coloursOf(picture).size(), 50);
  EXPECT_NE(scan, atlas);
}

}  // namespace
}  // namespace Pramo::Testing
