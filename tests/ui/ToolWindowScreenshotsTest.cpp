// Makes the README's pictures of the transfer-function editor and the slice viewer on the sample
// head phantom. Always shown and checked, from a small phantom; when PRAMO_SCREENSHOT_DIR names a
// directory (for example docs/images) the phantom has its full size and the pictures are written
// there as PNG files.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPainter>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "GuiTestSupport.h"
#include "ToolWindowSupport.h"
#include "render/RenderMachineSW.h"
#include "scene/AnimationStepper.h"
#include "scene/RenderSetup.h"
#include "support/TempDir.h"
#include "tools/Phantom.h"
#include "ui/AnimationWin.h"
#include "ui/SliceViewer.h"
#include "ui/TransferFuncWin.h"
#include "volume/Transferfunction.h"

namespace Pramo::Testing {
namespace {

using Tools::Color;
using Volume::DataStructures::Transferfunction;

// Carries one head phantom from generation through a temporary file to a loaded volume, then opens
// the transfer-function editor, the slice viewer and the animation editor on it in turn. A
// window's pixels are read only after it has been exposed, and the first two are also checked for
// visible content. The loader's data set is shared by all three, and each window is closed or
// deleted before the next is made. Pictures go through save, which returns at once when
// PRAMO_SCREENSHOT_DIR is unset.
void save(const QImage& n_Image, const char* n_Name) {
  const char* directory = std::getenv("PRAMO_SCREENSHOT_DIR");
  if (directory == nullptr) return;
  std::filesystem::create_directories(directory);
  const std::string path = (std::filesystem::path(directory) / n_Name).string();
  EXPECT_TRUE(n_Image.save(QString::fromStdString(path), "PNG")) << path;
}

TEST(ToolWindowScreenshots, TransferFunctionEditorAndSliceViewer) {
  const bool saving = std::getenv("PRAMO_SCREENSHOT_DIR") != nullptr;
  TempDir dir;
  Tools::Phantom phantom(saving ? Tools::Phantom::DEFAULT_SIZE : 48);
  ASSERT_TRUE(phantom.generate());
  phantom.write(dir.path().string());
  auto loader = loadReadyVolume(dir.file(Tools::Phantom::VOLUMEFILENAME));

  // Skin faint and warm, brain pink, bone nearly white.
  auto tf = std::make_shared<Transferfunction>(4096);
  // Positions are fractions of the density range and opacities run from 0 to 1: in this function
  // of 4096 entries, position 0.25 is density 1024.
  tf->OpacitySamples({{0.0f, 0.0f},
                      {0.22f, 0.0f},
                      {0.27f, 0.3f},
                      {0.33f, 0.05f},
                      {0.37f, 0.4f},
                      {0.45f, 0.08f},
                      {0.66f, 0.1f},
                      {0.71f, 0.85f},
                      {1.0f, 0.9f}});
  tf->ColorSamples({{0.25f, Color(230, 170, 130).ToArgb()},
                    {0.41f, Color(220, 120, 140).ToArgb()},
                    {0.56f, Color(230, 60, 40).ToArgb()},
                    {0.85f, Color(250, 245, 230).ToArgb()}});
  tf->BackColor(Color(40, 40, 120));
  // The tables per density are computed from the samples, so both calls come after the last change
  // to the samples and the back colour.
  tf->calculateOpacityFrequency(4096);
  tf->calculateColorFrequency(4096);

  QPointer<TransferFuncWin> editor = new TransferFuncWin(loader, 0, TransferFuncWin::TF_PHONG_DVR, tf);
  editor->setTitleAddition("of volume object \"Allgemein\"");
  editor->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.data()));
  processEvents();
  const QImage panel = editor->pan_Histogram->grab().toImage().convertToFormat(QImage::Format_RGB888);
  int bars = 0;
  // The bars stand on the bottom edge, so the lowest row meets even a short one; a light grey
  // pixel there counts as one column of the histogram.
  for (int x = 0; x < panel.width(); ++x)
    if (panel.pixelColor(x, panel.height() - 1) == QColor(0xD3, 0xD3, 0xD3)) ++bars;
  EXPECT_GT(bars, 20) << "the histogram shows";
  const QImage editorPicture = windowPicture(*editor);
  // The picture is in device pixels, so the window's logical 664 × 406 is scaled: at a ratio of 2
  // it must be 1328 × 812.
  EXPECT_EQ(editorPicture.size(), QSize(664, 406) * editorPicture.devicePixelRatio());
  save(editorPicture, "transfer-function-editor.png");
  editor->close();

  QPointer<SliceViewer> viewer = new SliceViewer(loader->getDataset(), "head.dat");
  viewer->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.data()));
  // List entry i stands for magnification i + 1, hence the - 1. The small phantom of 48 voxels
  // asks for 8x, 384 pixels a side; when saving, 2x selects entry 1. A lower limit from
  // largestMagnification wins over either.
  viewer->cob_SliceSize->setCurrentIndex(std::min(viewer->largestMagnification(), saving ? 2 : 8) - 1);
  // The middle slice, 24 of 48 for the small phantom, cuts through the head and so has several
  // tissues to count below.
  viewer->trb_Slices->setValue(phantom.size() / 2);
  processEvents(5);
  const QImage shown = grab(*viewer->openGLPanel);
  std::set<QRgb> greys;
  for (int y = 0; y < shown.height(); y += 3)
    for (int x = 0; x < shown.width(); x += 3) greys.insert(shown.pixel(x, y));
  EXPECT_GT(greys.size(), 5u) << "the slice shows its tissues";
  save(windowPicture(*viewer, viewer->openGLPanel), "slice-viewer.png");
  delete viewer.data();
  processEvents();

  using VolumeRenderer::SWVolumeRenderer::AnimationStepper;
  using VolumeRenderer::SWVolumeRenderer::RenderSetup;
  auto plane = RenderSetup::createStandardView(RenderSetup::StandardView::AlongZ,
                                               loader->getDataset()->VolumeDimension(), 64);
  auto light = RenderSetup::createReadyLight(Color(255, 255, 255).ToArgb());
  // The side of 64 matches the one the plane was created with.
  auto preparation = AnimationStepper::prepare(loader->getDataset(), *plane, 64, Color(0, 0, 0),
                                               RenderSetup::MachineSettings::fromDefaults(), *light);
  QPointer<AnimationWin> animation =
      new AnimationWin(preparation.Machine, "head.dat", 512, 512, preparation.AnimationLight);
  animation->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(animation.data()));
  processEvents();
  save(windowPicture(*animation), "animation-editor.png");
  delete animation.data();
  processEvents();
}

}  // namespace
}  // namespace Pramo::Testing
