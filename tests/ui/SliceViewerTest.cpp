// The slice viewer in a real window: axes and ranges, magnifications and the panel's place, the
// grey levels and colours it shows, the text box's fallbacks and closing.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStandardItemModel>
#include <QTest>
#include <cmath>

#include "GuiTestSupport.h"
#include "ToolWindowSupport.h"
#include "display/DrawModelGLSW.h"
#include "support/Volumes.h"
#include "ui/SliceViewer.h"
#include "volume/VolumeData.h"

namespace Pramo::Testing {
namespace {

/// X × Y × Z voxels of density f(x, y, z), the voxels with x < n_MaskedBelowX in object 1.
std::shared_ptr<VolumeData> volume(uint16_t n_X, uint16_t n_Y, uint16_t n_Z,
                                   const std::function<uint16_t(int, int, int)>& f, int n_MaskedBelowX = 0) {
  // Object 0 takes the voxels outside the mask. The second object is added only when a mask is
  // asked for, so index 1 is used only when it exists.
  std::vector<SceneObject> objects = {{"Allgemein", 0, nullptr}};
  if (n_MaskedBelowX > 0) objects.push_back({"mask", 0, nullptr});
  // The callback returns the density first and the object index second.
  return segmentedDataSet(Dimensions{n_X, n_Y, n_Z}, objects, [&](int x, int y, int z) {
    return std::pair<uint16_t, uint16_t>{f(x, y, z), static_cast<uint16_t>(x < n_MaskedBelowX ? 1 : 0)};
  });
}

// The expected grey level, computed apart from the viewer. Dividing by 4096 still lets the highest
// density reach white: 4095 gives 254.94, rounded to 255. Halves go to the even neighbour in the
// default rounding mode.
uint8_t grey(int n_Density) { return static_cast<uint8_t>(std::nearbyint(255.0 * n_Density / 4096.0)); }

class SliceViewerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The viewer may have deleted itself on closing; the pointer is null then and nothing is
    // deleted twice.
    if (m_Viewer) delete m_Viewer.data();
    processEvents();
  }
  // Opens the viewer on the heap and waits until it is exposed and laid out, since the tests read
  // sizes and pixels straight away. The returned reference is good until the viewer closes.
  SliceViewer& open(std::shared_ptr<VolumeData> n_Data) {
    m_Viewer = new SliceViewer(std::move(n_Data), "head.dat");
    m_Viewer->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_Viewer.data()));
    processEvents(5);
    return *m_Viewer;
  }
  /// The panel's place in the visible part of the scrolling panel.
  static QPoint placeInView(SliceViewer& n_Viewer) {
    // Lets pending layout and scroll changes settle before the position is read.
    processEvents(5);
    // Measured from the viewport, so the result turns negative where the panel reaches beyond the
    // left or upper edge.
    return n_Viewer.openGLPanel->mapTo(n_Viewer.pan_Slices->viewport(), QPoint(0, 0));
  }
  static void choose(QComboBox& n_List, int n_Index) {
    // Qt reports a change only when the index differs, so choosing the current entry again would
    // not reach the viewer.
    n_List.setCurrentIndex(n_Index);
    processEvents();
  }
  static void enterSliceNumber(SliceViewer& n_Viewer, const QString& n_Text) {
    // Without clearing, the typed digits would join the number already in the box.
    n_Viewer.tex_SliceNumber->clear();
    QTest::keyClicks(n_Viewer.tex_SliceNumber, n_Text);
    // Return commits the text; typing alone is not what the tests rely on.
    QTest::keyClick(n_Viewer.tex_SliceNumber, Qt::Key_Return);
    processEvents();
  }

  // A QPointer, because it becomes null by itself when the viewer is destroyed.
  QPointer<SliceViewer> m_Viewer;
};

TEST_F(SliceViewerTest, AxesRangesAndTheStartState) {
  auto& v = open(volume(256, 256, 100, [](int x, int, int) { return static_cast<uint16_t>(x * 16); }));
  EXPECT_EQ(v.windowTitle(), "Slice Viewer - [loaded dataset] head.dat");
  // At least the specified size; wider where the current font needs it for the row of controls.
  EXPECT_GE(v.width(), 616);
  EXPECT_GE(v.height(), 678);
  EXPECT_EQ(v.pan_Slices->size(), QSize(600, 600));
  EXPECT_EQ(v.cob_SliceXYZ->currentText(), "Z - Slices");
  EXPECT_EQ(v.cob_SliceSize->currentText(), "Original");
  EXPECT_EQ(v.SliceColor(), QColor(255, 255, 255));
  // Z slices: 256 × 256, slices 0 … 99.
  EXPECT_EQ(v.openGLPanel->size(), QSize(256, 256));
  EXPECT_EQ(v.trb_Slices->minimum(), 0);
  EXPECT_EQ(v.trb_Slices->maximum(), 99);
  EXPECT_EQ(v.tex_SliceNumber->text(), "0");
  EXPECT_EQ(v.DrawModel()->TextureWidth(), 256);
  // X slices: Z × Y = 100 × 256, slices 0 … 255.
  choose(*v.cob_SliceXYZ, SliceViewer::XSLICES);
  EXPECT_EQ(v.openGLPanel->size(), QSize(100, 256));
  EXPECT_EQ(v.trb_Slices->maximum(), 255);
  EXPECT_EQ(v.DrawModel()->TextureWidth(), 100);
  EXPECT_EQ(v.DrawModel()->TextureHeight(), 256);
  // Y slices: X × Z = 256 × 100.
  choose(*v.cob_SliceXYZ, SliceViewer::YSLICES);
  EXPECT_EQ(v.openGLPanel->size(), QSize(256, 100));
  EXPECT_EQ(v.trb_Slices->maximum(), 255);
  EXPECT_EQ(placeInView(v), QPoint(172, 250));
}

TEST_F(SliceViewerTest, MagnificationsCentreThePanelAndKeepTheSlice) {
  auto& v = open(volume(256, 256, 100, [](int, int, int) { return uint16_t{1000}; }));
  EXPECT_EQ(placeInView(v), QPoint(172, 172));
  // Any slice but 0, so that a magnification which reset the slider would be noticed.
  v.trb_Slices->setValue(42);
  choose(*v.cob_SliceSize, 1);  // 2x
  EXPECT_EQ(v.SamplingFactor(), 2);
  EXPECT_EQ(v.openGLPanel->size(), QSize(512, 512));
  EXPECT_EQ(placeInView(v), QPoint(44, 44));
  EXPECT_EQ(v.trb_Slices->value(), 42) << "the magnification keeps the slice";
  EXPECT_EQ(v.tex_SliceNumber->text(), "42");
  choose(*v.cob_SliceSize, 2);  // 3x: larger than the scrolling panel, centred at negative offsets
  EXPECT_EQ(v.openGLPanel->size(), QSize(768, 768));
  // The same centring formula with a panel too large for the view: (600 - 768) / 2 = -84.
  EXPECT_EQ(placeInView(v), QPoint(-84, -84));
  EXPECT_EQ(v.trb_Slices->value(), 42);
  // The whole panel can be scrolled into view.
  v.pan_Slices->horizontalScrollBar()->setValue(v.pan_Slices->horizontalScrollBar()->maximum());
  processEvents();
  const QPoint scrolled = placeInView(v);
  // At the end of the scroll range the panel's right edge meets the view's right edge, so no
  // column stays out of reach.
  EXPECT_EQ(scrolled.x() + 768, v.pan_Slices->viewport()->width());
  v.pan_Slices->horizontalScrollBar()->setValue(0);
  // The other end of the range: the left edge is reachable too, although the panel started 84
  // pixels beyond it.
  EXPECT_EQ(placeInView(v).x(), 0);
  // The axis resets the slice.
  choose(*v.cob_SliceXYZ, SliceViewer::XSLICES);
  EXPECT_EQ(v.trb_Slices->value(), 0);
  // Changing the axis resets the slice but keeps 3x: 100 × 3 = 300 wide and 256 × 3 = 768 high.
  EXPECT_EQ(v.openGLPanel->size(), QSize(300, 768));
  EXPECT_EQ(placeInView(v), QPoint(150, -84));
}

TEST_F(SliceViewerTest, GreyLevelsColoursAndMaskVoxelsInPixels) {
  // Row y of slice z holds densities 16·x + y within a 256 × 16 × 4 volume; voxels with x < 64
  // belong to a mask object.
  const auto density = [](int x, int y, int z) { return static_cast<uint16_t>((16 * x + y + z) % 4096); };
  // The mask covers the left quarter of each row. Its voxels must show the same grey formula as
  // the rest, so the loop below makes no exception for them.
  auto data = volume(256, 16, 4, density, 64);
  // The one density whose grey level is a half: 2048 → 127.5 → 128.
  EXPECT_EQ(grey(2048), 128);
  auto& v = open(data);
  v.trb_Slices->setValue(2);
  processEvents();
  // Builds the picture directly for the slice chosen on the slider, so the bytes and the pixels on
  // screen can be checked separately against the same formula.
  const auto image = SliceViewer::buildSliceImage(*data, SliceViewer::ZSLICES, 2, Qt::white);
  // Three bytes per voxel, without padding at the row ends.
  ASSERT_EQ(image.size(), 3u * 256 * 16);
  const QImage shown = grab(*v.openGLPanel);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 256; ++x) {
      const uint8_t g = grey(density(x, y, 2));
      // Rows follow each other, so voxel (x, y) starts at byte 3 × (y × 256 + x). The assertions
      // are fatal to stop at the first wrong voxel instead of reporting up to 4096 of them.
      ASSERT_EQ(image[3 * (y * 256 + x)], g) << x << "," << y;
      // At the original size one voxel is one pixel, and white gives three equal channels.
      ASSERT_EQ(pixelAt(shown, *v.openGLPanel, x, y), QColor(g, g, g)) << x << "," << y;
    }
  // The slice compared above holds this density as well, at (127, 14): 2032 + 14 + 2 = 2048.
  EXPECT_EQ(grey(density(128, 0, 0)), 128) << "density 2048 is in the picture";

  // Pure red: shades of red, density 0 black.
  auto red = answerColorDialog(QColor(255, 0, 0));
  QTest::mouseClick(v.but_SliceColor, Qt::LeftButton);
  processEvents();
  EXPECT_TRUE(red->answered);
  EXPECT_EQ(v.SliceColor(), QColor(255, 0, 0));
  EXPECT_EQ(v.pan_SliceColor->palette().color(QPalette::Window), QColor(255, 0, 0));
  v.trb_Slices->setValue(0);
  processEvents();
  const QImage redShown = grab(*v.openGLPanel);
  EXPECT_EQ(pixelAt(redShown, *v.openGLPanel, 0, 0), QColor(0, 0, 0));
  // Columns 1 and 63 lie in the mask, 64 and 200 outside it. Column 63 has density 1008 + 3 =
  // 1011, which gives red 63.
  for (int x : {1, 63, 64, 200})
    EXPECT_EQ(pixelAt(redShown, *v.openGLPanel, x, 3), QColor(grey(density(x, 3, 0)), 0, 0)) << x;
  // A cancelled dialog keeps the colour.
  auto cancelled = answerColorDialog(QColor(0, 255, 0), false);
  QTest::mouseClick(v.but_SliceColor, Qt::LeftButton);
  EXPECT_TRUE(cancelled->answered);
  EXPECT_EQ(v.SliceColor(), QColor(255, 0, 0));
}

TEST_F(SliceViewerTest, ThickSlicesShowInTheirProportions) {
  // 40 x 30 x 10 voxels of 0.5 x 0.5 x 1.5: each slice along z three times as thick; slice z has
  // density 400·z.
  auto data = volume(40, 30, 10, [](int, int, int z) { return static_cast<uint16_t>(400 * z); });
  data->VoxelSpacing({0.5, 0.5, 1.5});
  auto& v = open(data);
  EXPECT_EQ(v.openGLPanel->size(), QSize(40, 30));
  choose(*v.cob_SliceXYZ, SliceViewer::XSLICES);
  // Columns z, rows y: ten slices over 30 pixels, each in the middle of its three (the stretched
  // texture is filtered: within a few levels of its grey, 25 from the next slice's; the outer
  // slices blend with the edge).
  EXPECT_EQ(v.openGLPanel->size(), QSize(30, 30));
  const QImage shown = grab(*v.openGLPanel);
  for (int z = 1; z < 9; ++z)
    EXPECT_NEAR(pixelAt(shown, *v.openGLPanel, 3 * z + 1, 15).red(), grey(400 * z), 8) << z;
  choose(*v.cob_SliceSize, 1);
  EXPECT_EQ(v.openGLPanel->size(), QSize(60, 60));
  choose(*v.cob_SliceXYZ, SliceViewer::YSLICES);
  EXPECT_EQ(v.openGLPanel->size(), QSize(80, 60));
  // In voxel units the slices are square again.
  data->VoxelUnits(true);
  EXPECT_EQ(SliceViewer::shownSize(SliceViewer::YSLICES, *data), QSize(40, 10));
}

TEST_F(SliceViewerTest, TheTextBoxFallsBackToTheRange) {
  auto& v = open(volume(8, 8, 100, [](int, int, int z) { return static_cast<uint16_t>(z * 40); }));
  struct Case {
    const char* text;
    int shown;
  };
  // Text that is no whole number goes to slice 0, not back to the previous slice: "abc" follows 37
  // and shows 0. Numbers outside the range go to the nearer end, even one too long for any integer
  // type, and blanks around a number are ignored.
  const Case cases[] = {{"37", 37}, {"abc", 0},   {"1000", 99},
                        {"-3", 0},  {" 12 ", 12}, {"99999999999999999999999", 99},
                        {"", 0},    {"4.5", 0}};
  for (const Case& c : cases) {
    enterSliceNumber(v, c.text);
    EXPECT_EQ(v.trb_Slices->value(), c.shown) << c.text;
    // The box is rewritten as well, so it never keeps showing text that was not accepted.
    EXPECT_EQ(v.tex_SliceNumber->text(), QString::number(c.shown)) << c.text;
  }
  enterSliceNumber(v, "50");
  const QImage shown = grab(*v.openGLPanel);
  // Slice 50 has density 50 × 40 = 2000, grey 125, which ties the typed number to the picture and
  // not just to the slider.
  EXPECT_EQ(pixelAt(shown, *v.openGLPanel, 4, 4), QColor(grey(2000), grey(2000), grey(2000)));
  // The second argument is the highest slice allowed: 7 is cut to 5, while "x7" is no number and
  // gives 0.
  EXPECT_EQ(SliceViewer::parseSliceNumber("7", 5), 5);
  EXPECT_EQ(SliceViewer::parseSliceNumber("x7", 5), 0);
}

TEST_F(SliceViewerTest, OnlyMagnificationsThatOpenGLCanDrawAreOffered) {
  // A 4095-voxel side: 8x would be a panel of 32760 pixels.
  auto& v = open(volume(4095, 2, 2, [](int x, int, int) { return static_cast<uint16_t>(x); }));
  const int limit = SliceViewer::maximumPanelSide(v.devicePixelRatioF());
  // Whole-number division gives the largest factor that fits: a limit of 16384 would allow 4x, as
  // 4 × 4095 = 16380. The clamp keeps it among the offered 1x to 8x.
  const int largest = std::clamp(limit / 4095, 1, 8);
  // With a higher limit no entry would be disabled and the test would check nothing.
  ASSERT_LT(largest, 8) << "the test needs an OpenGL limit below 32760 pixels";
  EXPECT_EQ(v.largestMagnification(), largest);
  auto* model = qobject_cast<QStandardItemModel*>(v.cob_SliceSize->model());
  ASSERT_NE(model, nullptr);
  // Entry f - 1 of the list stands for factor f; the ones too large stay listed but disabled.
  for (int f = 1; f <= 8; ++f) EXPECT_EQ(model->item(f - 1)->isEnabled(), f <= largest) << f << "x";
  // Stepping through the list with the keyboard stops at the largest one offered.
  v.cob_SliceSize->setFocus();
  // Eight presses are one more than the way from the first entry to the last, so it is the
  // disabled entries that stop the selection.
  for (int i = 0; i < 8; ++i) QTest::keyClick(v.cob_SliceSize, Qt::Key_Down);
  processEvents();
  EXPECT_EQ(v.cob_SliceSize->currentIndex(), largest - 1);
  EXPECT_EQ(v.openGLPanel->width(), 4095 * largest);
  EXPECT_LE(v.openGLPanel->width() * v.devicePixelRatioF(), limit);
  // X slices are 2 × 2: every magnification fits again.
  choose(*v.cob_SliceXYZ, SliceViewer::XSLICES);
  // The limits depend on the axis and are worked out anew: 2 × 8 is far below the limit, so the
  // disabled entries must come back.
  for (int f = 1; f <= 8; ++f) EXPECT_TRUE(model->item(f - 1)->isEnabled()) << f << "x";
}

TEST_F(SliceViewerTest, ClosingClearsTheCheckMarks) {
  auto& v = open(volume(4, 4, 4, [](int, int, int) { return uint16_t{0}; }));
  // Takes the viewer while it still exists; the marks are read after it is gone.
  CheckedItems items(v);
  v.closeWithoutQuestion();
  processEvents();
  // The viewer deletes itself once events are processed. From here v refers to a destroyed object,
  // so the checks use m_Viewer and items instead.
  EXPECT_TRUE(m_Viewer.isNull());
  EXPECT_FALSE(items.anyChecked());
}

}  // namespace
}  // namespace Pramo::Testing
