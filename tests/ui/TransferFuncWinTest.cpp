// The transfer-function editor in a real window: what it shows, its painting in pixels, the mouse
// rules and the buttons.
#include <gtest/gtest.h>

#include <QAction>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <cmath>

#include "GuiTestSupport.h"
#include "ToolWindowSupport.h"
#include "engine/RendererSW.h"
#include "scene/RenderSetup.h"
#include "support/TempDir.h"
#include "ui/TransferFuncWin.h"
#include "volume/DataLoader.h"
#include "volume/TransferFuncDrawing.h"
#include "volume/Transferfunction.h"

namespace Pramo::Testing {
namespace {

using Tools::Color;
using Volume::DataStructures::TransferFuncDrawing;
using Volume::DataStructures::Transferfunction;
using VolumeRenderer::SWVolumeRenderer::RenderSetup;
using Table = Transferfunction::DrawOpacitySampleTable;

// Drives the editor through its own widgets with synthetic clicks, drags and keys, then checks the
// sample tables, the painted pixels and the function that OK writes. The fixture writes and loads
// a small volume with a known histogram and follows the window through a QPointer, so a closed
// editor shows as a null pointer. Two units meet here: the editor's samples are columns 0 … 512
// and rows 0 … 264, with row 0 as opacity 1, while a Transferfunction stores both as fractions
// from 0 to 1. Closing takes effect only after events are processed, so processEvents precedes the
// null checks.
const QColor BEIGE(0xF5, 0xF5, 0xDC);
// Shared by the histogram's bars and by the colour bar when MIP mode disables it.
const QColor LIGHTGREY(0xD3, 0xD3, 0xD3);
const QColor DARKGREY(0xA9, 0xA9, 0xA9);

// The expected value of one colour channel at fraction t between two colours, rounded to the
// nearest level: mixed(0, 255, 0.5) is 127.5 and gives 128.
uint8_t mixed(double c1, double c2, double t) {
  return static_cast<uint8_t>(std::nearbyint((1.0 - t) * c1 + t * c2));
}

/// A 32 × 32 × 8 volume whose general histogram, down-sampled by 8, has the buckets 1 → 518 (the
/// largest), 3 → 259 and nothing else: bars of 259 and 129.5 → 130 pixels.
class TransferFuncWinTest : public ::testing::Test {
 protected:
  // Of the 8192 voxels, 4144 get density 8 and 2072 get density 24; the other 1976 stay at 0.
  // Dividing by 8 puts them in buckets 1, 3 and 0, and the counts become 518, 259 and 247. Bucket
  // 0 must not be drawn, which the histogram test checks in column 0.
  void SetUp() override {
    std::vector<uint16_t> words(32 * 32 * 8, 0);
    size_t i = 0;
    for (int k = 0; k < 8 * 518; ++k) words[i++] = 8;
    for (int k = 0; k < 8 * 259; ++k) words[i++] = 24;
    writeVolumeFile(m_Dir.file("ramp.dat"), 32, 32, 8, words);
    m_Loader = loadReadyVolume(m_Dir.file("ramp.dat"));
  }
  // A test may already have closed its editor, which leaves the QPointer null; otherwise the
  // window is deleted here, before the loader it was given goes away with the fixture. The events
  // then run any deletion still pending.
  void TearDown() override {
    if (m_Window) delete m_Window.data();
    processEvents();
  }

  // Only the latest window is tracked, so a test that opens a second editor closes the first one
  // before. The exposure check is an EXPECT because ASSERT macros need a function returning void.
  TransferFuncWin& open(std::shared_ptr<Transferfunction> n_Function,
                        int8_t n_Mode = TransferFuncWin::TF_PHONG_DVR, int32_t n_Object = 0) {
    m_Window = new TransferFuncWin(m_Loader, n_Object, n_Mode, std::move(n_Function));
    m_Window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_Window.data()));
    return *m_Window;
  }
  /// The general object's pipeline, as an Assign of that code builds it with that function.
  void assignPipeline(int8_t n_Code, std::shared_ptr<Transferfunction> n_Function) {
    // Called before open, so that the editor finds this pipeline and can show its function instead
    // of the one it is given.
    m_Loader->getDataset()->getGeneralDataObject().RenderModel(RenderSetup::createPipeline(
        n_Code, RenderSetup::PipelineParameters::fromDefaults(), std::move(n_Function)));
  }
  // A click without movement. The release matters as much as the press: it ends any drag the press
  // began, so the next action starts with no sample held.
  static void press(QWidget& n_Panel, Qt::MouseButton n_Button, QPoint n_At) {
    QTest::mousePress(&n_Panel, n_Button, Qt::NoModifier, n_At);
    QTest::mouseRelease(&n_Panel, n_Button, Qt::NoModifier, n_At);
  }

  TempDir m_Dir;
  std::shared_ptr<Volume::DataLoader> m_Loader;
  // Turns null by itself when the window is destroyed, which is how the tests recognise a closed
  // editor.
  QPointer<TransferFuncWin> m_Window;
};

// Builds a function from samples given as fractions. The tables are computed last, since they are
// derived from the samples; without them a comparison of tables or a call of getOpacity would not
// reflect this curve.
std::shared_ptr<Transferfunction> functionOf(Transferfunction::OpacitySampleTable n_Opacity,
                                             Transferfunction::ColorSampleTable n_Colors = {}) {
  auto tf = std::make_shared<Transferfunction>(4096);
  tf->OpacitySamples(std::move(n_Opacity));
  tf->ColorSamples(std::move(n_Colors));
  tf->calculateOpacityFrequency(4096);
  tf->calculateColorFrequency(4096);
  return tf;
}

TEST_F(TransferFuncWinTest, OpensOnTheDefaultDiagonalWithTheBlueBar) {
  auto& w = open(std::make_shared<Transferfunction>());
  EXPECT_EQ(w.windowTitle(), "Edit Transferfunction ");
  w.setTitleAddition("of volume object \"Allgemein\"");
  EXPECT_EQ(w.windowTitle(), "Edit Transferfunction  of volume object \"Allgemein\"");
  EXPECT_EQ(w.size(), QSize(664, 406));
  EXPECT_EQ(w.pan_Histogram->size(), QSize(512, 264));
  EXPECT_EQ(w.trb_Interpolation->value(), 20);
  // Column 512 and row 264 lie one past the last pixels, 511 and 263, so that fractions 1 and 0
  // map onto the panel's edges exactly.
  EXPECT_EQ(w.opacitySamples(), (Table{{0, 264}, {512, 0}}));
  EXPECT_TRUE(w.colorSamples().empty());
  // Without colour samples the result is an empty optional, not an empty list.
  EXPECT_FALSE(w.getSortedIndicesColor().has_value());
  for (const Color& c : w.getColorBar()) ASSERT_EQ(c, Color(0, 0, 255));

  const QImage bar = w.pan_RGB->grab().toImage();
  for (int x : {0, 255, 511}) EXPECT_EQ(bar.pixelColor(x, 12), QColor(0, 0, 255)) << x;
  const QImage panel = w.pan_Histogram->grab().toImage();
  // The diagonal from bottom left to top right, 2 pixels wide, over the beige panel.
  for (int x : {64, 200, 300, 448}) {
    // Column 64 gives 264 - 33 = 231. One row either side is accepted because the line is 2 pixels
    // wide and may fall on either side of the exact row.
    const int row = 264 - x * 264 / 512;
    bool grey = false;
    for (int dy = -1; dy <= 1; ++dy) grey = grey || panel.pixelColor(x, row + dy) == QColor(0x80, 0x80, 0x80);
    EXPECT_TRUE(grey) << x;
    EXPECT_EQ(panel.pixelColor(x, row - 20), BEIGE) << x;
  }
  // A handle reaches 4 pixels around its sample, so at the panel's corners only a quarter of it is
  // visible; both points lie inside that quarter.
  EXPECT_EQ(panel.pixelColor(2, 262), DARKGREY);  // the handles at the ends
  EXPECT_EQ(panel.pixelColor(510, 2), DARKGREY);
  for (auto* control : std::initializer_list<QWidget*>{w.but_Color, w.but_ResetPoints, w.trb_Interpolation})
    EXPECT_TRUE(control->isEnabled());
}

TEST_F(TransferFuncWinTest, PaintsTheHistogramAndTheDensityBarInPixels) {
  // The curve runs along the bottom from column 256 on, away from the bars.
  auto& again = open(functionOf({{0.5f, 0.0f}, {1.0f, 0.0f}}));
  const QImage panel = again.pan_Histogram->grab().toImage();
  // Bucket 1: 518 of 518 → 259 pixels up from the bottom edge; bucket 3: 259 → 129.5 → 130.
  EXPECT_EQ(panel.pixelColor(1, 263), LIGHTGREY);
  // A bar of 259 pixels fills rows 5 … 263: row 5 is its top and row 4 must already be background.
  // The bar of 130 pixels likewise ends at row 134.
  EXPECT_EQ(panel.pixelColor(1, 264 - 259), LIGHTGREY);
  EXPECT_EQ(panel.pixelColor(1, 264 - 260), BEIGE);
  EXPECT_EQ(panel.pixelColor(3, 264 - 130), LIGHTGREY);
  EXPECT_EQ(panel.pixelColor(3, 264 - 131), BEIGE);
  // Row 200 crosses both real bars, so beige here means that the column has none at all. Column 0
  // is included although 1976 voxels have density 0.
  for (int x : {0, 2, 4, 100, 255, 510}) EXPECT_EQ(panel.pixelColor(x, 200), BEIGE) << x;
  // Density bar: columns 2k and 2k + 1 in grey k.
  const QImage density = again.pan_Density->grab().toImage();
  ASSERT_EQ(density.width(), 512);
  for (int k : {0, 1, 100, 127, 254, 255})
    for (int x : {2 * k, 2 * k + 1})
      for (int y : {0, 23}) EXPECT_EQ(density.pixelColor(x, y), QColor(k, k, k)) << x << "," << y;
}

TEST_F(TransferFuncWinTest, ShowsThePipelinesFunctionAndOKWritesIntoTheGivenOne) {
  auto pipelineFunction =
      functionOf({{0.25f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.5f}}, {{0.5f, Color(255, 0, 0).ToArgb()}});
  assignPipeline(0, pipelineFunction);
  auto given = std::make_shared<Transferfunction>();
  auto& w = open(given);
  // Columns are fraction · 512 and rows (1 - opacity) · 264: position 0.25 with opacity 0 becomes
  // (128, 264), and position 1 with opacity 0.5 becomes (512, 132).
  EXPECT_EQ(w.opacitySamples(), (Table{{128, 264}, {256, 0}, {512, 132}}));
  EXPECT_EQ(w.colorSamples(), (Transferfunction::DrawColorSampleTable{{256, Color(255, 0, 0).ToArgb()}}));
  press(*w.pan_Histogram, Qt::LeftButton, {400, 30});
  CheckedItems items(w);
  QTest::mouseClick(w.but_OK, Qt::LeftButton);
  processEvents();
  EXPECT_TRUE(m_Window.isNull()) << "OK closes the editor";
  EXPECT_FALSE(items.anyChecked());
  EXPECT_EQ(given->FunctionLength(), 4096);
  // Floats are compared exactly, so the new sample is written as the same quotients the conversion
  // back from column 400 and row 30 gives, not as rounded decimals.
  EXPECT_EQ(given->OpacitySamples(),
            (Transferfunction::OpacitySampleTable{
                {0.25f, 0.0f}, {0.5f, 1.0f}, {400.0f / 512.0f, 1.0f - 30.0f / 264.0f}, {1.0f, 0.5f}}));
  EXPECT_EQ(given->ColorSamples(), (Transferfunction::ColorSampleTable{{0.5f, Color(255, 0, 0).ToArgb()}}));
  EXPECT_EQ(given->OpacityFrequency().size(), 4096u);
  EXPECT_EQ(given->getOpacity(2048), 1.0f);
  // The left press added a fourth sample to the editor's own table; three here proves that the
  // editor works on a copy of what it shows.
  EXPECT_EQ(pipelineFunction->OpacitySamples().size(), 3u) << "the pipeline's own function stays";

  // A pipeline that does not shade with the mode's model is shown with the default function.
  open(std::make_shared<Transferfunction>(), TransferFuncWin::TF_CONTOUR_DVR);
  // The pipeline assigned above is still in place, yet its samples do not appear in contour mode.
  EXPECT_EQ(m_Window->opacitySamples(), (Table{{0, 264}, {512, 0}}));
}

TEST_F(TransferFuncWinTest, MipModeEditsOnlyTheOpacity) {
  auto mipFunction = functionOf({{0.0f, 0.0f}, {1.0f, 1.0f}}, {{0.25f, Color(0, 255, 0).ToArgb()}});
  assignPipeline(6, mipFunction);  // transfer-function classification with MIP colouring
  auto& w = open(std::make_shared<Transferfunction>(), TransferFuncWin::TF_MIP_LMIP);
  EXPECT_EQ(w.colorSamples().size(), 1u) << "the pipeline's function is shown";
  for (auto* control : std::initializer_list<QWidget*>{w.pan_RGB, w.but_Color, w.but_ResetPoints,
                                                       w.grb_Interpolation, w.trb_Interpolation})
    EXPECT_FALSE(control->isEnabled());
  EXPECT_TRUE(w.but_Opacity->isEnabled());
  EXPECT_EQ(w.pan_RGB->grab().toImage().pixelColor(100, 10), LIGHTGREY);
  // No colour dots on the curve, and a right click opens no dialog.
  const QImage panel = w.pan_Histogram->grab().toImage();
  // The green sample at 0.25 would have its dot at column 128 on the diagonal, 66 rows up from the
  // bottom, so this pixel would be green if dots were painted.
  EXPECT_NE(panel.pixelColor(128, 264 - 66), QColor(0, 255, 0));
  auto dialog = answerColorDialog(Qt::red, true, 300);
  press(*w.pan_Histogram, Qt::RightButton, {300, 100});
  // The wait is longer than the 300 ms given to the helper, so its timer has expired before the
  // check and cannot answer a dialog opened later.
  QTest::qWait(400);
  EXPECT_FALSE(dialog->answered);
  EXPECT_EQ(w.colorSamples().size(), 1u);
  press(*w.pan_Histogram, Qt::LeftButton, {300, 50});
  EXPECT_EQ(w.opacitySamples().size(), 3u);
}

// The distance is taken per axis, not as a straight line: (196, 104) is more than 5 pixels from
// (200, 100) diagonally but only 4 in each direction, so it still hits the handle. Being 5 away in
// one direction is enough to add a sample, as (210, 96) shows next to (205, 100).
TEST_F(TransferFuncWinTest, LeftPressAddsOnlyFivePixelsAwayFromAHandle) {
  auto& w = open(std::make_shared<Transferfunction>());
  press(*w.pan_Histogram, Qt::LeftButton, {200, 100});
  EXPECT_EQ(w.opacitySamples(), (Table{{0, 264}, {200, 100}, {512, 0}}));
  for (QPoint p : {QPoint(204, 100), QPoint(196, 104), QPoint(200, 96)}) {
    press(*w.pan_Histogram, Qt::LeftButton, p);
    EXPECT_EQ(w.opacitySamples().size(), 3u) << p.x() << "," << p.y() << ": 4 pixels away adds nothing";
  }
  press(*w.pan_Histogram, Qt::LeftButton, {205, 100});
  EXPECT_EQ(w.opacitySamples().count(205), 1u) << "5 pixels away adds a sample";
  press(*w.pan_Histogram, Qt::LeftButton, {210, 96});
  EXPECT_EQ(w.opacitySamples().count(210), 1u);
  EXPECT_EQ(w.getSortedIndicesOpacity(), (std::vector<int32_t>{0, 200, 205, 210, 512}));
  processEvents();
  const QImage panel = w.pan_Histogram->grab().toImage();
  EXPECT_EQ(panel.pixelColor(205 - 3, 100 + 3), DARKGREY) << "the new handle, 8 × 8 around its sample";
  EXPECT_EQ(panel.pixelColor(205 + 3, 100 - 4), DARKGREY);
}

TEST_F(TransferFuncWinTest, DragRulesClampingEndsAndCollisions) {
  auto& w = open(std::make_shared<Transferfunction>());
  ToolWinPanel& panel = *w.pan_Histogram;
  press(panel, Qt::LeftButton, {100, 100});
  press(panel, Qt::LeftButton, {120, 150});
  press(panel, Qt::LeftButton, {90, 40});
  // Right onto the sample in column 120 (50 rows away, out of reach): one column further right.
  drag(panel, Qt::LeftButton, {100, 100}, {120, 100});
  // A column holds one sample at most, since the table is keyed by column. The sample at (120,
  // 150) must survive the collision, so the dragged one gives way to 121.
  EXPECT_EQ(w.opacitySamples(), (Table{{0, 264}, {90, 40}, {120, 150}, {121, 100}, {512, 0}}));
  // Left across column 120 and onto column 90: one column further left each time.
  drag(panel, Qt::LeftButton, {121, 100}, {90, 100});
  EXPECT_EQ(w.opacitySamples(), (Table{{0, 264}, {89, 100}, {90, 40}, {120, 150}, {512, 0}}));
  // The ends move only up and down (a press within 5 pixels of a handle adds nothing).
  drag(panel, Qt::LeftButton, {509, 2}, {509, 60});
  // The held sample takes the pointer's row itself, not the distance moved: pressed at row 2 on a
  // sample in row 0, it ends at 60 and not at 58.
  EXPECT_EQ(w.opacitySamples().at(512), 60);
  drag(panel, Qt::LeftButton, {509, 60}, {503, 62}, 1);
  // The pointer ends 9 columns from the sample, beyond the reach for grabbing, but a sample once
  // held follows until the release. Its column stays 512.
  EXPECT_EQ(w.opacitySamples().at(512), 62);
  EXPECT_EQ(w.opacitySamples().rbegin()->first, 512);
  drag(panel, Qt::LeftButton, {2, 262}, {2, 150});
  drag(panel, Qt::LeftButton, {2, 150}, {8, 151}, 1);
  EXPECT_EQ(w.opacitySamples().begin()->first, 0);
  EXPECT_EQ(w.opacitySamples().at(0), 151);
  // Clamping: dragged below the panel the sample stops at the last row, left of it at column 1
  // (column 0 holds the end).
  drag(panel, Qt::LeftButton, {120, 150}, {120, 400});
  // Row 400 is limited to 263, the panel's last pixel row.
  EXPECT_EQ(w.opacitySamples().at(120), 263);
  press(panel, Qt::LeftButton, {8, 200});
  drag(panel, Qt::LeftButton, {8, 200}, {-30, 200});
  EXPECT_EQ(w.opacitySamples().at(1), 200);
  EXPECT_EQ(w.opacitySamples().at(0), 151);

  EXPECT_EQ(w.opacitySamples().size(), 6u) << "0, 1, 89, 90, 120 and 512";
}

TEST_F(TransferFuncWinTest, OKWithTheSpecifiedExample) {
  auto tf = functionOf({{0.0f, 0.0f}, {1.0f, 0.0f}});
  auto& w = open(tf);
  EXPECT_EQ(w.opacitySamples(), (Table{{0, 264}, {512, 264}}));
  press(*w.pan_Histogram, Qt::LeftButton, {256, 0});
  // Column 256 of 512 is position 0.5 and row 0 is opacity 1, which OK turns into the middle
  // sample below.
  EXPECT_EQ(w.opacitySamples(), (Table{{0, 264}, {256, 0}, {512, 264}}));
  QTest::mouseClick(w.but_OK, Qt::LeftButton);
  EXPECT_EQ(tf->OpacitySamples(),
            (Transferfunction::OpacitySampleTable{{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}}));
  EXPECT_EQ(tf->getOpacity(2048), 1.0f);
  EXPECT_EQ(tf->getOpacity(0), 0.0f);
}

TEST_F(TransferFuncWinTest, CancelAndClosingLeaveTheFunctionUnchanged) {
  auto tf = functionOf({{0.0f, 0.0f}, {0.3f, 0.7f}, {1.0f, 1.0f}}, {{0.6f, Color(0, 200, 0).ToArgb()}});
  // These are copies taken before any editing, so later changes to the function cannot alter the
  // values it is compared with.
  const auto opacity = tf->OpacitySamples();
  const auto colors = tf->ColorSamples();
  const auto table = tf->OpacityFrequency();
  const auto colorTable = tf->ColorFrequency();
  for (const bool byTitleBar : {false, true}) {
    auto& w = open(tf);
    press(*w.pan_Histogram, Qt::LeftButton, {300, 20});
    // The colour sample at 0.6 sits in column 307 (0.6 · 512 = 307.2), so this right press grabs
    // it and opens no colour dialog.
    drag(*w.pan_Histogram, Qt::RightButton, {307, 20}, {330, 20});
    QTest::keyClick(w.trb_Interpolation, Qt::Key_Home);
    QTest::mouseClick(w.but_Opacity, Qt::LeftButton);
    if (byTitleBar) {
      w.close();
    } else {
      QTest::mouseClick(w.but_Cancel, Qt::LeftButton);
    }
    processEvents();
    EXPECT_TRUE(m_Window.isNull());
    EXPECT_EQ(tf->OpacitySamples(), opacity);
    EXPECT_EQ(tf->ColorSamples(), colors);
    EXPECT_EQ(tf->OpacityFrequency(), table);
    EXPECT_EQ(tf->ColorFrequency(), colorTable);
    // Home moved the editor's track bar to 0, but the function keeps its own factor until OK.
    EXPECT_EQ(tf->InterpolationFactor(), 0.5f);
  }
}

TEST_F(TransferFuncWinTest, ColourSamplesAndTheColourBarInPixels) {
  auto& w = open(std::make_shared<Transferfunction>());
  // Right click on column 100, red chosen, back colour blue, track bar at 20.
  auto dialog = answerColorDialog(QColor(255, 0, 0));
  // The press does not return until the modal colour dialog has closed, so the answer has to be
  // armed before it.
  press(*w.pan_Histogram, Qt::RightButton, {100, 30});
  EXPECT_TRUE(dialog->answered);
  processEvents();
  EXPECT_EQ(w.colorSamples(), (Transferfunction::DrawColorSampleTable{{100, Color(255, 0, 0).ToArgb()}}));
  QImage bar = w.pan_RGB->grab().toImage();
  // The bar runs from the back colour at column 0 to red at 100 and back again over the remaining
  // 412 columns. Column 50 is halfway, (128, 0, 128); the last column, 511, is at 411/412 and so
  // still just short of pure blue.
  for (int x = 0; x < 512; ++x) {
    const double t = x < 100 ? x / 100.0 : (x - 100) / 412.0;
    const QColor expected = x < 100 ? QColor(mixed(0, 255, t), 0, mixed(255, 0, t))
                                    : QColor(mixed(255, 0, t), 0, mixed(0, 255, t));
    ASSERT_EQ(bar.pixelColor(x, 12), expected) << "column " << x;
  }
  EXPECT_EQ(bar.pixelColor(100, 0), QColor(255, 0, 0));
  // The dot sits on the curve at column 100: row round(264 − 100 · 264 / 512) = 212.
  EXPECT_EQ(TransferFuncDrawing::curveRow(0, 264, 512, 0, 100), 212);
  EXPECT_EQ(w.pan_Histogram->grab().toImage().pixelColor(100, 212), QColor(255, 0, 0));

  // A second right click within 4 pixels of the sample opens nothing.
  auto none = answerColorDialog(Qt::green, true, 300);
  // For colour samples only the column counts: this press is at row 30, far from the dot in row
  // 212, and still belongs to the sample in column 100.
  press(*w.pan_Histogram, Qt::RightButton, {104, 30});
  QTest::qWait(400);
  EXPECT_FALSE(none->answered);
  EXPECT_EQ(w.colorSamples().size(), 1u);

  // Track bar at 0: each range takes its right-hand colour from its first column; at 40 it keeps
  // its left-hand colour to its last column.
  QTest::keyClick(w.trb_Interpolation, Qt::Key_Home);
  processEvents();
  // The factor is the track bar's value divided by its maximum of 40, so 0, 20 and 40 give 0, 0.5
  // and 1.
  EXPECT_EQ(w.InterpolationFactor(), 0.0);
  bar = w.pan_RGB->grab().toImage();
  for (int x : {0, 99}) EXPECT_EQ(bar.pixelColor(x, 5), QColor(255, 0, 0)) << x;
  for (int x : {100, 511}) EXPECT_EQ(bar.pixelColor(x, 5), QColor(0, 0, 255)) << x;
  QTest::keyClick(w.trb_Interpolation, Qt::Key_End);
  processEvents();
  EXPECT_EQ(w.InterpolationFactor(), 1.0);
  bar = w.pan_RGB->grab().toImage();
  for (int x : {0, 99}) EXPECT_EQ(bar.pixelColor(x, 5), QColor(0, 0, 255)) << x;
  for (int x : {100, 511}) EXPECT_EQ(bar.pixelColor(x, 5), QColor(255, 0, 0)) << x;
  QTest::mouseClick(w.but_InterpolationReset, Qt::LeftButton);
  EXPECT_EQ(w.trb_Interpolation->value(), 20);
  EXPECT_EQ(w.InterpolationFactor(), 0.5);

  // Moving the sample with the right button keeps its colour.
  drag(*w.pan_Histogram, Qt::RightButton, {102, 200}, {140, 200});
  EXPECT_EQ(w.colorSamples(), (Transferfunction::DrawColorSampleTable{{140, Color(255, 0, 0).ToArgb()}}));

  // "Default Color": cancelled changes nothing; green becomes the back colour.
  auto cancelled = answerColorDialog(Qt::yellow, false);
  QTest::mouseClick(w.but_Color, Qt::LeftButton);
  EXPECT_TRUE(cancelled->answered);
  EXPECT_EQ(w.BackColor(), Color(0, 0, 255));
  auto green = answerColorDialog(QColor(0, 255, 0));
  QTest::mouseClick(w.but_Color, Qt::LeftButton);
  EXPECT_EQ(w.BackColor(), Color(0, 255, 0));
  // The bar follows the new back colour at its left end, while the red sample still exists.
  EXPECT_EQ(w.getColorBar()[0], Color(0, 255, 0));
  // "Color Samples" removes them all: the bar shows the back colour.
  QTest::mouseClick(w.but_ResetPoints, Qt::LeftButton);
  processEvents();
  EXPECT_TRUE(w.colorSamples().empty());
  EXPECT_EQ(w.pan_RGB->grab().toImage().pixelColor(300, 10), QColor(0, 255, 0));
}

TEST_F(TransferFuncWinTest, OKIsRefusedWhileTheMainWindowIsBusy) {
  auto tf = functionOf({{0.0f, 0.0f}, {1.0f, 1.0f}});
  auto& w = open(tf);
  bool busy = true;
  // The check captures busy by reference, so changing the variable later changes what the editor
  // sees at the next click on OK.
  w.setBusyCheck([&busy] { return busy; });
  press(*w.pan_Histogram, Qt::LeftButton, {256, 20});
  auto warning = answerMessageBox(QMessageBox::Ok);
  QTest::mouseClick(w.but_OK, Qt::LeftButton);
  processEvents();
  EXPECT_TRUE(warning->answered);
  EXPECT_NE(warning->text.indexOf("Please wait"), -1) << warning->text.toStdString();
  ASSERT_FALSE(m_Window.isNull()) << "the editor stays open with its edits";
  EXPECT_EQ(w.opacitySamples().size(), 3u);
  // The refusal must come before anything is written: the editor holds three samples while the
  // function still has two.
  EXPECT_EQ(tf->OpacitySamples().size(), 2u);
  busy = false;
  // The same click now succeeds without the edit being repeated, so the refusal lost nothing.
  QTest::mouseClick(w.but_OK, Qt::LeftButton);
  processEvents();
  EXPECT_TRUE(m_Window.isNull());
  EXPECT_EQ(tf->OpacitySamples().size(), 3u);
}

TEST_F(TransferFuncWinTest, ADeletionClosesAnEditorOnThatObjectOrALaterOne) {
  struct Case {
    int32_t editedObject, deletedObject;
    bool closes;
  };
  // The editor closes when its object's number is at least the deleted one: 2 and 3 close for a
  // deletion of 2, whereas 1 stays open for 2 and 0 for 1.
  const Case cases[] = {{1, 2, false}, {2, 2, true}, {3, 2, true}, {0, 1, false}};
  for (const Case& c : cases) {
    auto tf = functionOf({{0.0f, 0.0f}, {1.0f, 1.0f}});
    auto& w = open(tf, TransferFuncWin::TF_PHONG_DVR, c.editedObject);
    CheckedItems items(w);
    press(*w.pan_Histogram, Qt::LeftButton, {256, 20});
    // The return value reports whether the editor closes; the window itself disappears only once
    // the events below have run.
    EXPECT_EQ(w.closeOnDeletionOf(c.deletedObject), c.closes) << c.editedObject << " " << c.deletedObject;
    processEvents();
    EXPECT_EQ(m_Window.isNull(), c.closes);
    EXPECT_EQ(items.anyChecked(), !c.closes);
    EXPECT_EQ(tf->OpacitySamples().size(), 2u) << "closed as Cancel: the function unchanged";
    // A surviving editor is closed before the next round, because open would otherwise replace the
    // only pointer to it.
    if (m_Window) m_Window->close();
    processEvents();
  }
}

TEST_F(TransferFuncWinTest, TheMainWindowCanCloseIt) {
  auto tf = functionOf({{0.0f, 0.0f}, {1.0f, 1.0f}});
  auto& w = open(tf, TransferFuncWin::TF_PHONG_DVR, 0);
  EXPECT_EQ(w.get_selectedObjectID(), 0);
  // Shared pointers compare by address, so this checks that the editor hands back the very
  // function it was given, not an equal copy.
  EXPECT_EQ(w.TransFuncInput(), tf);
  press(*w.pan_Histogram, Qt::LeftButton, {256, 20});
  w.closeWithoutQuestion();
  processEvents();
  EXPECT_TRUE(m_Window.isNull());
  // Closing from outside acts like Cancel: the sample added at column 256 is dropped and no
  // question is asked.
  EXPECT_EQ(tf->OpacitySamples().size(), 2u);
}

}  // namespace
}  // namespace Pramo::Testing
