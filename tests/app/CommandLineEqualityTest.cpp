// A picture rendered and saved from the window has the pixels that pramo-cli render writes with
// the same settings: right after loading, for a two-level scene with masks and for an
// importance scene.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>

#include "AppTestSupport.h"
#include "ImportFiles.h"
#include "app/DecimalSpinBox.h"
#include "display/OpenGLCanvas.h"
#include "ui/TransferFuncWin.h"

namespace Pramo::Testing {
namespace {

/// Runs pramo-cli render in n_Directory; its exit status.
int runCli(const QStringList& n_Arguments, const QString& n_Directory, QString* n_Error) {
  QProcess cli;
  cli.setWorkingDirectory(n_Directory);
  cli.start(QStringLiteral(PRAMO_BINARY_DIR "/pramo-cli"),
            QStringList{QStringLiteral("render")} + n_Arguments);
  // waitForFinished gives false both when five minutes (300000 ms) pass and when the program can't
  // start. Either way the caller gets -1 and n_Error stays as it was, so a failure with an empty
  // message points here and not at an error reported by the command line.
  if (!cli.waitForFinished(300000)) return -1;
  *n_Error = QString::fromLocal8Bit(cli.readAllStandardError());
  return cli.exitCode();
}

/// Saves the window's picture through its dialog and compares it with the command line's on
/// n_Input (the sample volume by default).
void expectSamePixels(Neu& n_Window, ModalAnswerer& n_Answers, const QStringList& n_CliArguments,
                      const std::string& n_Input = sampleFile("head.dat")) {
  TempDir out;
  const std::string windowPicture = out.file("window.png");
  // The answer is queued before the action is triggered, because the picture is read back right
  // after trigger() returns, with no wait in between.
  n_Answers.queueFile(windowPicture);
  control<QAction>(n_Window, "subItem_SaveRenderedPicture")->trigger();
  // Messages must be empty on entry too, so a test that provokes one has to clear it first. A
  // failed ASSERT leaves only this helper; the calling test carries on.
  ASSERT_TRUE(n_Answers.messages.empty()) << n_Answers.captions();
  const QImage fromWindow(QString::fromStdString(windowPicture));
  ASSERT_FALSE(fromWindow.isNull());

  QString error;
  const QString cliPicture = QString::fromStdString(out.file("cli.png"));
  ASSERT_EQ(runCli(QStringList{QString::fromStdString(n_Input), QStringLiteral("-o"), cliPicture,
                               QStringLiteral("--quiet")} +
                       n_CliArguments,
                   QString::fromStdString(out.path().string()), &error),
            0)
      << error.toStdString();
  const QImage fromCli(cliPicture);
  // The loops below index both pictures with the width and height of the first, so the sizes have
  // to agree before any row is read.
  ASSERT_EQ(fromWindow.size(), fromCli.size());
  // One common format, three bytes per pixel without alpha, keeps a different storage format of
  // the two loaded files from counting as a difference.
  const QImage a = fromWindow.convertToFormat(QImage::Format_RGB888);
  const QImage b = fromCli.convertToFormat(QImage::Format_RGB888);
  for (int y = 0; y < a.height(); ++y) {
    // Whole rows are compared first, and single pixels are looked at only in a row that differs.
    // The length is width * 3, for example 384 bytes for 128 pixels, which leaves out the padding
    // Qt may put at the end of a row.
    const int differs =
        std::memcmp(a.constScanLine(y), b.constScanLine(y), static_cast<size_t>(a.width()) * 3);
    if (differs == 0) continue;
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) {
        // FAIL returns at once, so just the first difference is reported. std::hex comes after the
        // coordinates: these print in decimal, the colours as ffrrggbb.
        FAIL() << "first differing pixel (" << x << ", " << y << "): window " << std::hex << a.pixel(x, y)
               << ", cli " << b.pixel(x, y);
      }
  }
  // The picture is no empty frame.
  int lit = 0;
  // pixel() sets alpha to 255 for this format, so without the mask a black pixel would count as
  // lit as well.
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) lit += (a.pixel(x, y) & 0xFFFFFF) != 0;
  // Two equally black pictures would pass the comparison above. At 128 x 128 pixels more than
  // 16384 / 20 = 819 must be lit.
  EXPECT_GT(lit, a.width() * a.height() / 20);
}

/// Counts the paint events a widget receives.
struct PaintCounter : QObject {
  explicit PaintCounter(QWidget* n_Widget) { n_Widget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* n_Event) override {
    if (n_Event->type() == QEvent::Paint) ++count;
    // False passes the event on, so the watched widget still paints itself.
    return false;
  }
  // Grabbing the widget sends it a paint event too, so a test resets this just before the step it
  // watches and grabs only after reading it.
  int count = 0;
};

// Each test gets its own window with the sample volume loaded, sets up a scene through the
// controls, renders it and hands expectSamePixels the options that describe the same scene.
// Controls and options must be changed together.
class CommandLineEquality : public ::testing::Test {
 protected:
  // A failed ASSERT in here makes gtest skip the test's body, so no test runs on a window without
  // a volume.
  void SetUp() override {
    window = openWindow();
    ASSERT_TRUE(loadThroughMenu(*window, answers, sampleFile("head.dat"))) << answers.captions();
    // 128 rays on a 128-pixel canvas keep the renderings short.
    setTrack(control<QSlider>(*window, "trb_ImageRes"), 4);
    // The canvas slider is only checked, not set: the tests rely on its starting position. The 128
    // rays are what every test passes on as --resolution 128.
    ASSERT_EQ(control<QSlider>(*window, "trb_CanvasSize")->value(), 4);
  }
  std::unique_ptr<Neu> window;
  ModalAnswerer answers;
};

TEST_F(CommandLineEquality, SettingsRightAfterLoading) {
  ASSERT_TRUE(renderAndWait(*window));
  // No option but the resolution is given, so this compares the window's starting settings with
  // the command line's defaults.
  expectSamePixels(*window, answers, {QStringLiteral("--resolution"), QStringLiteral("128")});
}

TEST_F(CommandLineEquality, TwoLevelSceneWithMasks) {
  // The order of adding numbers the objects: skull is 1 and brain 2. The --mask options below
  // follow the same order, as the --pipeline options refer to these numbers.
  ASSERT_TRUE(addMask(*window, answers, sampleFile("skull.mask"), QStringLiteral("skull")));
  ASSERT_TRUE(addMask(*window, answers, sampleFile("brain.mask"), QStringLiteral("brain")));
  // The box is expected to be on already once masks are there; the command line has to be told
  // with --mode two-level.
  ASSERT_TRUE(control<QCheckBox>(*window, "chb_TwoLevelVR")->isChecked());
  // The skull as a tone-shaded local MIP with a cooler warm share, the brain as a linear MIP.
  control<QComboBox>(*window, "cob_TransObj")->setCurrentIndex(1);
  control<QTabWidget>(*window, "tab_RenderControl")->setCurrentIndex(2);
  control<DecimalSpinBox>(*window, "nud_ToneKW")->setValue(0.3);
  // The assign button applies to the object chosen in cob_TransObj, so the object is selected
  // first, then the value set, then the button clicked. This becomes 1=...,tone-kwarm=0.3 below.
  QTest::mouseClick(control<QPushButton>(*window, "but_ToneAssign"), Qt::LeftButton);
  control<QComboBox>(*window, "cob_TransObj")->setCurrentIndex(2);
  control<QTabWidget>(*window, "tab_RenderControl")->setCurrentIndex(1);
  control<EnterLineEdit>(*window, "tex_MipThreshold")->setText(QStringLiteral("1000"));
  // The text is confirmed with Return, as a user does, before the assign button is clicked.
  QTest::keyClick(control<EnterLineEdit>(*window, "tex_MipThreshold"), Qt::Key_Return);
  QTest::mouseClick(control<QPushButton>(*window, "but_MipAssign"), Qt::LeftButton);
  ASSERT_TRUE(renderAndWait(*window));
  expectSamePixels(*window, answers,
                   {QStringLiteral("--resolution"), QStringLiteral("128"), QStringLiteral("--mode"),
                    QStringLiteral("two-level"), QStringLiteral("--mask"),
                    QString::fromStdString(sampleFile("skull.mask")), QStringLiteral("--mask"),
                    QString::fromStdString(sampleFile("brain.mask")), QStringLiteral("--pipeline"),
                    QStringLiteral("1=LIN_TONE_LMIP,tone-kwarm=0.3"), QStringLiteral("--pipeline"),
                    QStringLiteral("2=LIN_MIP_LMIP,mip-threshold=1000")});
}

TEST_F(CommandLineEquality, ImportanceScene) {
  ASSERT_TRUE(addMask(*window, answers, sampleFile("skull.mask"), QStringLiteral("skull")));
  ASSERT_TRUE(addMask(*window, answers, sampleFile("lesion.mask"), QStringLiteral("lesion")));
  control<QCheckBox>(*window, "chb_Pramo")->setFocus();
  // A key press goes through the box's click handling and emits clicked(), which setChecked()
  // would not.
  QTest::keyClick(control<QCheckBox>(*window, "chb_Pramo"), Qt::Key_Space);
  ASSERT_TRUE(control<QCheckBox>(*window, "chb_Pramo")->isChecked());
  // The importance field belongs to the object selected at the time, so each selection precedes
  // its value: object 2 (lesion) gets 10, object 1 (skull) gets 2, matching 2=10 and 1=2.
  control<QComboBox>(*window, "cob_PramoObject")->setCurrentIndex(2);
  control<DecimalSpinBox>(*window, "nud_PramoObjectImportance")->setValue(10);
  control<QComboBox>(*window, "cob_PramoObject")->setCurrentIndex(1);
  control<DecimalSpinBox>(*window, "nud_PramoObjectImportance")->setValue(2);
  control<DecimalSpinBox>(*window, "nud_PramoCountersinkSlope")->setValue(2.0);
  QTest::mouseClick(control<QPushButton>(*window, "but_PramoAssign"), Qt::LeftButton);
  ASSERT_TRUE(renderAndWait(*window));
  expectSamePixels(*window, answers,
                   {QStringLiteral("--resolution"), QStringLiteral("128"), QStringLiteral("--mode"),
                    QStringLiteral("importance"), QStringLiteral("--mask"),
                    QString::fromStdString(sampleFile("skull.mask")), QStringLiteral("--mask"),
                    QString::fromStdString(sampleFile("lesion.mask")), QStringLiteral("--importance"),
                    QStringLiteral("2=10"), QStringLiteral("--importance"), QStringLiteral("1=2"),
                    QStringLiteral("--slope"), QStringLiteral("2")});
}

TEST_F(CommandLineEquality, ClippedSceneWithAnObjectKeptWhole) {
  ASSERT_TRUE(addMask(*window, answers, sampleFile("skull.mask"), QStringLiteral("skull")));
  ASSERT_TRUE(addMask(*window, answers, sampleFile("brain.mask"), QStringLiteral("brain")));
  // Just two of the six bounds are moved. The others stay at the ends 0 and 39, which gives
  // 6:39,0:39,0:30 on the command line. No assign button is needed for clipping.
  control<QGroupBox>(*window, "grb_CropBox")->setChecked(true);
  control<QSlider>(*window, "trb_CropX0")->setValue(6);
  control<QSlider>(*window, "trb_CropZ1")->setValue(30);
  control<QCheckBox>(*window, "chb_ClipPlane1")->setChecked(true);
  control<QComboBox>(*window, "cob_ClipNormal1")->setCurrentIndex(2);  // keep y above
  // The offset is set after the normal, since the normal decides what the offset measures: here y,
  // so the plane is 0,1,0,17.
  control<QSlider>(*window, "trb_ClipOffset1")->setValue(17);
  // Row 2 is the second mask added, the brain, which the command line selects by name.
  control<QListWidget>(*window, "lst_ClipKeepWhole")->item(2)->setCheckState(Qt::Checked);
  ASSERT_TRUE(renderAndWait(*window));
  expectSamePixels(*window, answers,
                   {QStringLiteral("--resolution"), QStringLiteral("128"), QStringLiteral("--mode"),
                    QStringLiteral("two-level"), QStringLiteral("--mask"),
                    QString::fromStdString(sampleFile("skull.mask")), QStringLiteral("--mask"),
                    QString::fromStdString(sampleFile("brain.mask")), QStringLiteral("--crop"),
                    QStringLiteral("6:39,0:39,0:30"), QStringLiteral("--clip"), QStringLiteral("0,1,0,17"),
                    QStringLiteral("--clip-keep"), QStringLiteral("brain")});
}

TEST_F(CommandLineEquality, APresetChosenInTheEditor) {
  control<QAction>(*window, "subItem_TransferFuncEditor")->trigger();
  auto* editor = qobject_cast<TransferFuncWin*>(window->transferFunctionEditor());
  ASSERT_NE(editor, nullptr);
  editor->cob_Presets->setFocus();
  // The key steps to the next entry and emits activated() as a user's choice does;
  // setCurrentIndex() would not.
  QTest::keyClick(editor->cob_Presets, Qt::Key_Down);  // "CT bone"
  ASSERT_EQ(editor->cob_Presets->currentText(), QStringLiteral("CT bone"));
  QTest::mouseClick(editor->but_OK, Qt::LeftButton);
  // OK closes the work in the editor; the object is then given the function with the assign button
  // before rendering.
  QTest::mouseClick(control<QPushButton>(*window, "but_DVRAssign"), Qt::LeftButton);
  ASSERT_TRUE(renderAndWait(*window));
  expectSamePixels(*window, answers,
                   {QStringLiteral("--resolution"), QStringLiteral("128"), QStringLiteral("--pipeline"),
                    QStringLiteral("0=TF_PHONG_DVR,tf=preset:ct-bone")});
}

TEST_F(CommandLineEquality, TheEditorsMouseEditsReachTheNextRendering) {
  // Right after loading, as a user does: render, click the preview, edit with the mouse, OK.
  ASSERT_TRUE(renderAndWait(*window));
  // Returns a copy of the pixels, so the first frame survives the second rendering.
  const auto frame = [&] { return *window->canvas()->DrawModel()->getFrameBuffer(); };
  const std::vector<uint8_t> before = frame();
  auto* band = control<QWidget>(*window, "pan_TFPreviewColor");
  // The strip's paintings, and its colour as it paints now.
  PaintCounter paints(band);
  const auto bandColor = [&](int n_X) { return band->grab().toImage().pixelColor(n_X, band->height() / 2); };
  // Column 42 is a quarter of the strip's 170 pixels (42.5, cut off). It has to be blue first, or
  // the red found later would prove nothing.
  ASSERT_EQ(bandColor(42), QColor(Qt::blue));
  QTest::mouseClick(control<QWidget>(*window, "pan_TFPreview"), Qt::LeftButton);
  auto* editor = qobject_cast<TransferFuncWin*>(window->transferFunctionEditor());
  ASSERT_NE(editor, nullptr);
  // An opacity handle at half the densities with opacity 0.75 and a red colour sample at a
  // quarter: positions and opacities that the function file holds exactly.
  QTest::mouseClick(editor->pan_Histogram, Qt::LeftButton, Qt::NoModifier, QPoint(256, 66));
  // The colour is queued before the right press that asks for it. The sample is awaited before the
  // release is sent.
  answers.queueColor(Qt::red);
  QTest::mousePress(editor->pan_Histogram, Qt::RightButton, Qt::NoModifier, QPoint(128, 200));
  ASSERT_TRUE(waitFor([&] { return editor->colorSamples().size() == 1; }, 5000));
  QTest::mouseRelease(editor->pan_Histogram, Qt::RightButton, Qt::NoModifier, QPoint(128, 200));
  // The clicked handle comes on top of the two the function already had.
  ASSERT_EQ(editor->opacitySamples().size(), 3u);
  // Away from the strip, so that the editor's closing exposes nothing of it.
  editor->move(band->mapToGlobal(QPoint(0, 0)).x() + 500, 0);
  // Lets paint events caused by moving the editor arrive before the counter is reset.
  QTest::qWait(50);
  paints.count = 0;
  QTest::mouseClick(editor->but_OK, Qt::LeftButton);
  // The editor is gone from here on, so its pointer must not be used again.
  ASSERT_EQ(window->transferFunctionEditor(), nullptr);
  // The colour strip is painted anew: red at a quarter of its width (170 pixels).
  ASSERT_TRUE(waitFor([&] { return paints.count > 0; }, 2000));
  EXPECT_EQ(bandColor(42), QColor(Qt::red));

  ASSERT_TRUE(renderAndWait(*window));
  EXPECT_NE(frame(), before);
  // The object's pipeline holds the edited function: saved from the window, it renders the same.
  TempDir functions;
  const std::string edited = functions.file("edited.xml");
  answers.queueFile(edited);
  control<QAction>(*window, "subItem_SaveTransFunc")->trigger();
  ASSERT_TRUE(waitFor([&] { return !answers.messages.empty(); }, 5000));
  ASSERT_EQ(answers.messages[0].caption, QStringLiteral("Transfer Function saving process"));
  // The saving message was expected, but expectSamePixels fails on any message left over.
  answers.clear();
  // The command line reads the saved function here, so its temporary directory has to live until
  // this call returns.
  expectSamePixels(*window, answers,
                   {QStringLiteral("--resolution"), QStringLiteral("128"), QStringLiteral("--pipeline"),
                    QStringLiteral("0=TF_PHONG_DVR,tf=") + QString::fromStdString(edited)});
}

TEST_F(CommandLineEquality, ImportedScanWithItsLabelMap) {
  const ImportFiles& files = ImportFiles::get();
  ASSERT_TRUE(loadThroughMenu(*window, answers, files.nifti)) << answers.captions();
  answers.queueFile(files.labelMap);
  answers.queuePick(ModalAnswerer::pressOK);
  control<QAction>(*window, "subItem_LoadMaskFile")->trigger();
  ASSERT_TRUE(waitFor([&] {
    // Being idle is not enough, as the window may not have started loading yet; the object count
    // shows that the label map has arrived.
    return !window->isBusy() && window->loader()->getDataset()->ObjectCount() == 4;
  })) << answers.captions();
  ASSERT_TRUE(renderAndWait(*window));
  // The label map takes the place of the --mask options, and the last argument replaces the sample
  // volume as input.
  expectSamePixels(
      *window, answers,
      {QStringLiteral("--resolution"), QStringLiteral("128"), QStringLiteral("--mode"),
       QStringLiteral("two-level"), QStringLiteral("--label-map"), QString::fromStdString(files.labelMap)},
      files.nifti);
}

TEST_F(CommandLineEquality, AThickSliceScanInItsProportions) {
  // The sample volume has no spacing of its own: nothing to show.
  EXPECT_TRUE(control<QLabel>(*window, "sbp_VoxelSpacing")->isHidden());
  // Slices three times as thick as the voxels are wide; the grid's y is the file's third axis.
  TempDir dir;
  TestImage image = ImportFiles::scan();
  image.spacing = {1.0, 1.0, 3.0};
  const std::string scan = dir.file("thick.nii.gz");
  writeWithItk(scan, image);
  ASSERT_TRUE(loadThroughMenu(*window, answers, scan)) << answers.captions();
  const auto* spacing = control<QLabel>(*window, "sbp_VoxelSpacing");
  EXPECT_FALSE(spacing->isHidden());
  // The file's spacing 1, 1, 3 is shown in grid order, with the third axis as y.
  EXPECT_EQ(spacing->text(), QStringLiteral("Spacing: 1 x 3 x 1"));
  // The y extent is stretched by its spacing: 48 stands for 16 slices of thickness 3, while x and
  // z keep their size.
  EXPECT_EQ(window->loader()->getDataset()->renderDimensions(),
            (Volume::DataStructures::Dimensions{24, 48, 20}));
  ASSERT_TRUE(renderAndWait(*window));
  expectSamePixels(*window, answers, {QStringLiteral("--resolution"), QStringLiteral("128")}, scan);
}

}  // namespace
}  // namespace Pramo::Testing
