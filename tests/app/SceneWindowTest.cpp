// Scenes in the window: a picture saved from the window equals pramo-cli render --scene of the
// scene saved from the same state, on built-up states; a window that opens the scene shows that
// state again and saves the same file; bookmarks, recent scenes, the modified mark and the
// question before unsaved changes are lost; hostile scene files change nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QTabWidget>
#include <QWheelEvent>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "AppTestSupport.h"
#include "app/BookmarksMenu.h"
#include "app/DecimalSpinBox.h"
#include "app/RenderControlsDock.h"
#include "display/OpenGLCanvas.h"
#include "scene/SceneFile.h"
#include "scene/Session.h"
#include "ui/TransferFuncWin.h"

namespace Pramo::Testing {
namespace {

// Builds up states through the window's own controls, saves them and checks that the file alone
// brings them back. The helpers press controls, queue dialog answers and compare files byte for
// byte; the SceneEquality fixture chains them into a round trip through pramo-cli and a second
// window. Later tests start from files instead: written by the command line, damaged on purpose or
// listed as recent. Loading and rendering go on while the event loop runs, so the tests wait for
// an idle window before they look at the result.
const std::string CH2 = "/usr/share/mricron/templates/ch2.nii.gz";
// The label map loaded over CH2; the one test that needs the pair skips itself when either file is
// missing.
const std::string AAL = "/usr/share/mricron/templates/aal.nii.gz";

// A missing file gives an empty string, just as an empty file does, so callers that compare two
// results need one of them known to be non-empty.
std::string bytesOf(const std::string& n_Path) {
  std::ifstream in(n_Path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

/// Runs pramo-cli with n_Arguments in n_Directory: its exit status, and its messages in n_Error.
int runCli(const QStringList& n_Arguments, const std::string& n_Directory, QString* n_Error) {
  QProcess cli;
  // Relative names among the arguments, such as "cli.png", end up in the test's temporary
  // directory.
  cli.setWorkingDirectory(QString::fromStdString(n_Directory));
  cli.start(QStringLiteral(PRAMO_BINARY_DIR "/pramo-cli"), n_Arguments);
  // -1 also covers a program that could not be started; n_Error then keeps its earlier text.
  if (!cli.waitForFinished(300000)) return -1;
  *n_Error = QString::fromLocal8Bit(cli.readAllStandardError());
  return cli.exitCode();
}

/// The same picture file, byte for byte; else the first pixel that differs.
::testing::AssertionResult samePicture(const std::string& n_A, const std::string& n_B) {
  const std::string a = bytesOf(n_A);
  const std::string b = bytesOf(n_B);
  // Two missing files would otherwise count as the same picture. A missing n_B needs no check of
  // its own: its bytes differ from those of n_A, and a null image has the size 0 by 0.
  if (a.empty()) return ::testing::AssertionFailure() << n_A << " is empty or missing";
  if (a == b) return ::testing::AssertionSuccess();
  // One common format without alpha, so that the pixel comparison is about colours and not about
  // how the files store them.
  const QImage x = QImage(QString::fromStdString(n_A)).convertToFormat(QImage::Format_RGB888);
  const QImage y = QImage(QString::fromStdString(n_B)).convertToFormat(QImage::Format_RGB888);
  if (x.size() != y.size())
    return ::testing::AssertionFailure() << "sizes " << x.width() << " and " << y.width();
  for (int r = 0; r < x.height(); ++r)
    for (int c = 0; c < x.width(); ++c)
      if (x.pixel(c, r) != y.pixel(c, r))
        return ::testing::AssertionFailure()
               << "first differing pixel (" << c << ", " << r << "): " << std::hex << x.pixel(c, r) << " and "
               << y.pixel(c, r);
  // Still a failure, since the promise is the same file; the message points at the encoding and
  // not at the renderer.
  return ::testing::AssertionFailure() << "the pixels agree, the file bytes do not";
}

/// A picture that shows something: more than a twentieth of its pixels are lit.
bool showsSomething(const std::string& n_Picture) {
  const QImage image = QImage(QString::fromStdString(n_Picture)).convertToFormat(QImage::Format_RGB888);
  int lit = 0;
  // pixel() reports an RGB888 pixel with full alpha, so the mask is needed: without it a black
  // pixel would count as lit.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) lit += (image.pixel(x, y) & 0xFFFFFF) != 0;
  // For a picture of 128 by 128 the limit is 16384 / 20 = 819 in whole numbers, so 820 lit pixels
  // are enough. A file that cannot be read gives a null image and false.
  return !image.isNull() && lit > image.width() * image.height() / 20;
}

// The slots run before trigger returns, dialogs included, but work they start in the background
// may still be going on. A disabled action does nothing.
void trigger(Neu& n_Window, const char* n_Action) { control<QAction>(n_Window, n_Action)->trigger(); }

// The path must be queued first, because the save dialog takes it while the action is running.
void savePicture(Neu& n_Window, ModalAnswerer& n_Answers, const std::string& n_Path) {
  n_Answers.queueFile(n_Path);
  trigger(n_Window, "subItem_SaveRenderedPicture");
}

void saveSceneAs(Neu& n_Window, ModalAnswerer& n_Answers, const std::string& n_Path) {
  n_Answers.queueFile(n_Path);
  trigger(n_Window, "subItem_SaveSceneAs");
}

/// Opens a scene as "pramo FILE" does; true once the window holds it.
bool openScene(Neu& n_Window, const std::string& n_Path) {
  n_Window.openFile(QString::fromStdString(n_Path));
  // The window holds an absolute path, so n_Path is made absolute for the comparison. A refused
  // scene leaves sceneFile as it was, so the wait runs out and the result is false.
  return waitFor([&] {
    return !n_Window.isBusy() && n_Window.systemStatus() == Neu::READY &&
           n_Window.sceneFile() == QFileInfo(QString::fromStdString(n_Path)).absoluteFilePath();
  });
}

/// Chooses a renderer tab and presses its Assign for the object n_Object.
void chooseObjectAndTab(Neu& n_Window, int n_Object, int n_Tab) {
  // The object comes before the tab, because selecting an object brings up the tab of its own
  // pipeline and would undo an earlier choice. Pressing the tab's Assign is left to the caller.
  control<QComboBox>(n_Window, "cob_TransObj")->setCurrentIndex(n_Object);
  control<QTabWidget>(n_Window, "tab_RenderControl")->setCurrentIndex(n_Tab);
}
void click(Neu& n_Window, const char* n_Button) {
  QTest::mouseClick(control<QPushButton>(n_Window, n_Button), Qt::LeftButton);
}

/// A left or right drag across the render canvas.
void dragOnCanvas(Neu& n_Window, Qt::MouseButton n_Button, QPoint n_From, QPoint n_To) {
  auto* panel = n_Window.canvas()->getCanvas();
  QTest::mousePress(panel, n_Button, Qt::NoModifier, n_From);
  for (int i = 1; i <= 8; ++i) {
    // Multiplying before dividing makes the eighth step land exactly on n_To. From (40, 60) to
    // (85, 72) the difference is (45, 12): step 4 adds (180, 48) / 8, rounded to (23, 6), and
    // gives (63, 66); step 8 gives (85, 72).
    const QPoint p = n_From + (n_To - n_From) * i / 8;
    // QTest::mouseMove takes no button, so the event is built by hand. A move changes no button,
    // hence NoButton; the one held down goes in as the set of pressed buttons.
    QMouseEvent move(QEvent::MouseMove, QPointF(p), panel->mapToGlobal(QPointF(p)), Qt::NoButton, n_Button,
                     Qt::NoModifier);
    QApplication::sendEvent(panel, &move);
  }
  QTest::mouseRelease(panel, n_Button, Qt::NoModifier, n_To);
}

void wheelOnCanvas(Neu& n_Window, int n_Steps) {
  auto* panel = n_Window.canvas()->getCanvas();
  // 120 is Qt's angle delta for one notch of a usual wheel, so n_Steps counts notches and a
  // negative number turns the other way.
  QWheelEvent wheel(QPointF(20, 20), panel->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, 120 * n_Steps),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(panel, &wheel);
}

/// A window on the sample at 128 rays per side on a 128-pixel canvas, which keeps renderings short.
std::unique_ptr<Neu> sampleWindow(ModalAnswerer& n_Answers) {
  auto window = openWindow();
  // Callers assert on the pointer before they use the window.
  if (!loadThroughMenu(*window, n_Answers, sampleFile("head.dat"))) return nullptr;
  // Position 4 of this slider stands for 128 rays, as position 3 does for 96 in the tests further
  // down.
  setTrack(control<QSlider>(*window, "trb_ImageRes"), 4);
  return window;
}

// A test builds its state in window and then calls expectTheSceneReproducesThePicture, which does
// the saving and comparing. The files of both sides go to out under fixed names, so a test can
// load state.pramo afterwards to look at single values.
class SceneEquality : public ::testing::Test {
 protected:
  void TearDown() override {
    // A test that stopped at a failed ASSERT may leave a load or a rendering running. A skipped
    // test has no window at all.
    if (window) waitFor([&] { return !window->isBusy(); });
    // Puts the shared defaults back, so that settings changed in one test, such as the gradient
    // estimation, do not carry over to the next in this process.
    Volume::ConfigurationDefaults::reset();
  }

  /// Renders the state, saves its picture and its scene from the window and checks: pramo-cli
  /// render --scene gives the picture byte for byte; a new window that opens the scene holds the
  /// same state, renders the same picture and saves the same file.
  void expectTheSceneReproducesThePicture(const QStringList& n_MoreCli = {}) {
    // Rendering comes before both saves, so that the picture belongs to the state written into the
    // scene.
    ASSERT_TRUE(renderAndWait(*window)) << answers.captions();
    const std::string picture = out.file("window.png");
    const std::string scene = out.file("state.pramo");
    savePicture(*window, answers, picture);
    saveSceneAs(*window, answers, scene);
    ASSERT_TRUE(answers.messages.empty()) << answers.captions();
    // Guards the comparisons below: two black pictures would agree and prove nothing.
    ASSERT_TRUE(showsSomething(picture));
    EXPECT_FALSE(window->isSceneModified());
    // "[*]" is Qt's placeholder for the modified mark; windowTitle() returns it as it was set,
    // whether the mark shows or not.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Pramo RayCaster - [scene] state.pramo[*]"));

    QString error;
    ASSERT_EQ(runCli({QStringLiteral("render"), QStringLiteral("--scene"), QString::fromStdString(scene),
                      QStringLiteral("-o"), QStringLiteral("cli.png"), QStringLiteral("--quiet")},
                     out.path().string(), &error),
              0)
        << error.toStdString();
    EXPECT_TRUE(samePicture(picture, out.file("cli.png"))) << "pramo-cli render --scene";
    // n_MoreCli holds pairs of an option and its value, and each pair is rendered on its own.
    // {"--view", "turned"} makes one run, with i = 0, that writes cli-0.png.
    for (int i = 0; i + 1 < n_MoreCli.size(); i += 2) {
      const std::string more = out.file("cli-" + std::to_string(i) + ".png");
      ASSERT_EQ(runCli({QStringLiteral("render"), QStringLiteral("--scene"), QString::fromStdString(scene),
                        n_MoreCli[i], n_MoreCli[i + 1], QStringLiteral("-o"), QString::fromStdString(more),
                        QStringLiteral("--quiet")},
                       out.path().string(), &error),
                0)
          << error.toStdString();
      EXPECT_TRUE(samePicture(picture, more))
          << n_MoreCli[i].toStdString() << " " << n_MoreCli[i + 1].toStdString();
    }

    // The scene opened in a window of its own: the same state, picture and file.
    const Scenes::Scene state = window->currentScene();
    ModalAnswerer otherAnswers;
    auto other = openWindow();
    ASSERT_TRUE(openScene(*other, scene)) << otherAnswers.captions();
    EXPECT_TRUE(otherAnswers.messages.empty()) << otherAnswers.captions();
    EXPECT_FALSE(other->isSceneModified());
    EXPECT_TRUE(other->currentScene() == state) << "the window's full state";
    // The controls are compared on their own: the scene may be right while the dock shows
    // something else.
    EXPECT_EQ(other->renderControls()->state().imageTrack, window->renderControls()->state().imageTrack);
    EXPECT_EQ(other->renderControls()->state().samplingFactor,
              window->renderControls()->state().samplingFactor);
    ASSERT_TRUE(renderAndWait(*other));
    const std::string again = out.file("again.png");
    savePicture(*other, otherAnswers, again);
    EXPECT_TRUE(samePicture(picture, again)) << "the reopened scene";
    const std::string resaved = out.file("resaved.pramo");
    saveSceneAs(*other, otherAnswers, resaved);
    // Closes the circle: a value that changes slightly on each load or save would show here even
    // if the picture hid it.
    EXPECT_EQ(bytesOf(resaved), bytesOf(scene)) << "file, window, file";
    EXPECT_TRUE(otherAnswers.messages.empty()) << otherAnswers.captions();
  }

  // Null until a test makes one, since the label map test needs another volume than the sample.
  std::unique_ptr<Neu> window;
  ModalAnswerer answers;
  TempDir out;
};

TEST_F(SceneEquality, TwoLevelWithObjectsOfALabelMap) {
  if (!std::filesystem::exists(CH2) || !std::filesystem::exists(AAL)) GTEST_SKIP() << "no mricron-data";
  window = openWindow();
  ASSERT_TRUE(loadThroughMenu(*window, answers, CH2)) << answers.captions();
  setTrack(control<QSlider>(*window, "trb_ImageRes"), 2);
  // Both hippocampi and the left caudate nucleus.
  answers.queueFile(AAL);
  // The dialog for choosing labels opens during the load, so its answer has to be a function that
  // is queued beforehand and gets the dialog.
  answers.queuePick([](PickDialog& n_Dialog) {
    for (int row = 0; row < n_Dialog.lst_Items->count(); ++row) {
      QListWidgetItem* item = n_Dialog.lst_Items->item(row);
      // The rows begin with the label value and a colon. Taking the whole part before the colon
      // keeps "137" from matching "37".
      const QString value = item->text().section(QLatin1Char(':'), 0, 0);
      const bool pick =
          value == QLatin1String("37") || value == QLatin1String("38") || value == QLatin1String("71");
      // Sets the other rows to unchecked as well, so the result does not depend on what the dialog
      // has ticked at first.
      item->setCheckState(pick ? Qt::Checked : Qt::Unchecked);
    }
    ModalAnswerer::pressOK(n_Dialog);
  });
  trigger(*window, "subItem_LoadMaskFile");
  // Four objects: the head and the three labels picked.
  ASSERT_TRUE(waitFor([&] {
    return !window->isBusy() && window->loader()->getDataset()->ObjectCount() == 4;
  })) << answers.captions();
  // The test has not touched this box; loading the objects must have switched it on.
  ASSERT_TRUE(control<QCheckBox>(*window, "chb_TwoLevelVR")->isChecked());
  // The head as a contour, the left hippocampus tone-shaded.
  chooseObjectAndTab(*window, 0, 3);
  QTest::mouseClick(control<QRadioButton>(*window, "rab_ContourDvr"), Qt::LeftButton);
  click(*window, "but_ContourAssign");
  chooseObjectAndTab(*window, 1, 2);
  control<DecimalSpinBox>(*window, "nud_ToneKW")->setValue(0.3);
  click(*window, "but_ToneAssign");
  const auto& objects = window->session()->objects();
  // Has to hold before objects[3] is read. The picked labels follow the head in the order of the
  // list, so 71 comes last.
  ASSERT_EQ(objects.size(), 4u);
  EXPECT_EQ(objects[3].SourceKind, Scenes::Scene::Object::Kind::Label);
  EXPECT_EQ(objects[3].Label, 71);
  expectTheSceneReproducesThePicture();
  const Scenes::Scene saved = Scenes::SceneFile::load(out.file("state.pramo"));
  // The scene names the label map by its path, which is how pramo-cli finds the labels again.
  EXPECT_EQ(saved.VolumeSource.Import.labelMap, std::optional<std::string>(AAL));
  EXPECT_EQ(saved.Objects[1].Name, "Hippocampus_L");
}

TEST_F(SceneEquality, ImportanceDriven) {
  window = sampleWindow(answers);
  ASSERT_TRUE(window);
  ASSERT_TRUE(addMask(*window, answers, sampleFile("skull.mask"), QStringLiteral("skull")));
  ASSERT_TRUE(addMask(*window, answers, sampleFile("lesion.mask"), QStringLiteral("lesion")));
  control<QCheckBox>(*window, "chb_Pramo")->setFocus();
  QTest::keyClick(control<QCheckBox>(*window, "chb_Pramo"), Qt::Key_Space);
  // Checked here because the keystroke needs the focus: without it the rest would render in
  // another mode and still compare as equal.
  ASSERT_TRUE(control<QCheckBox>(*window, "chb_Pramo")->isChecked());
  control<QComboBox>(*window, "cob_PramoObject")->setCurrentIndex(2);
  // The value goes to the object chosen in cob_PramoObject, so the box is set before each number:
  // 10 for the lesion, 3 for the skull. With both at 0 the picture would show nothing.
  control<DecimalSpinBox>(*window, "nud_PramoObjectImportance")->setValue(10);
  control<QComboBox>(*window, "cob_PramoObject")->setCurrentIndex(1);
  control<DecimalSpinBox>(*window, "nud_PramoObjectImportance")->setValue(3);
  control<DecimalSpinBox>(*window, "nud_PramoCountersinkSlope")->setValue(2.5);
  control<DecimalSpinBox>(*window, "nud_PramoGScale")->setValue(1.5);
  click(*window, "but_PramoAssign");
  expectTheSceneReproducesThePicture();
}

TEST_F(SceneEquality, TurnedAndZoomedViewsAndABookmark) {
  window = sampleWindow(answers);
  ASSERT_TRUE(window);
  // The axis box decides what the rotation buttons turn about, so it is set before them and
  // changed between the turns.
  control<QComboBox>(*window, "tbc_VPRotationAxis")->setCurrentIndex(1);
  for (int i = 0; i < 3; ++i) trigger(*window, "tbb_VPCCWRotation");
  control<QComboBox>(*window, "tbc_VPRotationAxis")->setCurrentIndex(0);
  trigger(*window, "tbb_VPCWRotation");
  trigger(*window, "tbb_ZoomIn");
  trigger(*window, "tbb_ZoomIn");
  trigger(*window, "tbb_TranslateLeft");
  // The drag and the wheel come on top of the buttons' steps, so the file has to carry a camera
  // that the buttons alone do not give.
  dragOnCanvas(*window, Qt::LeftButton, QPoint(40, 60), QPoint(85, 72));
  wheelOnCanvas(*window, 1);
  // The view kept as a bookmark, then left for a standard view, then taken again.
  answers.queueText(QStringLiteral("turned"));
  trigger(*window, "subItem_AddBookmark");
  ASSERT_EQ(window->bookmarks()->views().size(), 1u);
  // Taken while the view is still the one just bookmarked, to compare with once the bookmark has
  // been used.
  const Scenes::CameraState turned = Scenes::CameraState::of(*window->imagePlane());
  trigger(*window, "subItem_ViewAlongNegX");
  // Without this check the equality below would also hold for a bookmark that does nothing.
  EXPECT_FALSE(Scenes::CameraState::of(*window->imagePlane()) == turned);
  EXPECT_EQ(control<QLabel>(*window, "sbp_ViewDirection")->text(), QStringLiteral("View:   -1  |  0  |  0"));
  trigger(*window, "subItem_Bookmark1");
  EXPECT_TRUE(Scenes::CameraState::of(*window->imagePlane()) == turned);
  // The command line takes the bookmark by its name as well.
  expectTheSceneReproducesThePicture({QStringLiteral("--view"), QStringLiteral("turned")});
}

TEST_F(SceneEquality, AChangedLightAndColoursAndSettings) {
  window = sampleWindow(answers);
  ASSERT_TRUE(window);
  ASSERT_TRUE(addMask(*window, answers, sampleFile("brain.mask"), QStringLiteral("brain")));
  control<QComboBox>(*window, "tbc_LightRotationAxis")->setCurrentIndex(1);
  trigger(*window, "tbb_LightCWRotation");
  trigger(*window, "tbb_LightCWRotation");
  control<QComboBox>(*window, "tbc_LightRotationAxis")->setCurrentIndex(0);
  trigger(*window, "tbb_LightCCWRotation");
  dragOnCanvas(*window, Qt::RightButton, QPoint(60, 60), QPoint(30, 90));
  answers.queueColor(QColor(255, 200, 120));
  trigger(*window, "subItem_LightColor");
  answers.queueColor(QColor(20, 30, 60));
  trigger(*window, "subItem_BackColor");
  // Two rays per pixel, central differences, a lower opacity threshold.
  control<QComboBox>(*window, "cob_SamplingFactor")->setCurrentIndex(1);
  // The canvas follows from the other two settings: 128 rays at two per pixel make 64 pixels,
  // which the slider holds as 2 and the scene as Canvas 64.
  ASSERT_EQ(control<QSlider>(*window, "trb_CanvasSize")->value(), 2);
  trigger(*window, "subItem_CentralDifferences");
  // Another gradient estimation keeps the window busy for a while; the steps after it need an idle
  // window.
  ASSERT_TRUE(waitFor([&] { return !window->isBusy(); }));
  control<DecimalSpinBox>(*window, "nud_OpacityThreshold")->setValue(0.95);
  expectTheSceneReproducesThePicture();
  const Scenes::Scene saved = Scenes::SceneFile::load(out.file("state.pramo"));
  EXPECT_EQ(saved.Canvas, std::optional<int64_t>(64));
  EXPECT_EQ(saved.Background, Tools::Color(20, 30, 60));
  // 0 is the value that goes with the central differences chosen above.
  EXPECT_EQ(saved.Settings.GradientEstimationMode, 0);
}

TEST_F(SceneEquality, AnEditedTransferFunction) {
  window = sampleWindow(answers);
  ASSERT_TRUE(window);
  ASSERT_TRUE(addMask(*window, answers, sampleFile("skull.mask"), QStringLiteral("skull")));
  // Object 1 is the skull and tab 0 the one with but_DVRAssign, so the edited function goes to the
  // skull and not to the head.
  chooseObjectAndTab(*window, 1, 0);
  trigger(*window, "subItem_TransferFuncEditor");
  auto* editor = qobject_cast<TransferFuncWin*>(window->transferFunctionEditor());
  ASSERT_NE(editor, nullptr);
  // A left click in the panel sets an opacity sample, while the right click below asks for a
  // colour. The two points differ in x, so they make two samples.
  QTest::mouseClick(editor->pan_Histogram, Qt::LeftButton, Qt::NoModifier, QPoint(300, 40));
  QTest::mouseClick(editor->pan_Histogram, Qt::LeftButton, Qt::NoModifier, QPoint(150, 220));
  answers.queueColor(QColor(250, 120, 40));
  QTest::mouseClick(editor->pan_Histogram, Qt::RightButton, Qt::NoModifier, QPoint(320, 100));
  // The colour arrives through a dialog, so the sample may not be there when the click returns.
  ASSERT_TRUE(waitFor([&] { return editor->colorSamples().size() >= 1; }, 5000));
  QTest::mouseClick(editor->but_OK, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return window->transferFunctionEditor() == nullptr; }, 5000));
  // OK only makes the function the window's input function; the object gets it with Assign.
  click(*window, "but_DVRAssign");
  EXPECT_TRUE(answers.messages.empty()) << answers.captions();
  expectTheSceneReproducesThePicture();
  const Scenes::Scene saved = Scenes::SceneFile::load(out.file("state.pramo"));
  ASSERT_TRUE(saved.Objects[1].TransferFunction);
  // Two of the four samples come from the left clicks, the others from the function the editor
  // opened with. The single colour sample is the right click's.
  EXPECT_EQ(saved.Objects[1].TransferFunction->OpacitySamples.size(), 4u);
  EXPECT_EQ(saved.Objects[1].TransferFunction->ColorSamples.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Scenes made elsewhere

TEST(SceneFiles, ASceneOfTheCommandLineOpensAndSavesAsItWas) {
  TempDir dir;
  QString error;
  // One run writes both the picture and the scene, so cli.png is what the window has to match. The
  // masks are numbered in the order given, skull 1 and brain 2, and the pipelines and --clip-keep
  // refer to those numbers.
  ASSERT_EQ(runCli({QStringLiteral("render"),
                    QString::fromStdString(sampleFile("head.dat")),
                    QStringLiteral("-o"),
                    QStringLiteral("cli.png"),
                    QStringLiteral("--quiet"),
                    QStringLiteral("--mode"),
                    QStringLiteral("two-level"),
                    QStringLiteral("--mask"),
                    QString::fromStdString(sampleFile("skull.mask")),
                    QStringLiteral("--mask"),
                    QString::fromStdString(sampleFile("brain.mask")),
                    QStringLiteral("--resolution"),
                    QStringLiteral("96"),
                    QStringLiteral("--rotate"),
                    QStringLiteral("y:-35"),
                    QStringLiteral("--light-rotate"),
                    QStringLiteral("x:-25"),
                    QStringLiteral("--pipeline"),
                    QStringLiteral("1=TF_CONTOUR_DVR,contour-ktf=0.3"),
                    QStringLiteral("--pipeline"),
                    QStringLiteral("2=LIN_TONE_LMIP,tone-kwarm=0.3"),
                    QStringLiteral("--crop"),
                    QStringLiteral("2:37,0:39,5:34"),
                    QStringLiteral("--clip"),
                    QStringLiteral("0,0,-1,-30"),
                    QStringLiteral("--clip"),
                    QStringLiteral("0.6,0.8,0,10"),
                    QStringLiteral("--clip-keep"),
                    QStringLiteral("2"),
                    QStringLiteral("--save-view"),
                    QStringLiteral("side"),
                    QStringLiteral("--save-scene"),
                    QStringLiteral("cli.pramo")},
                   dir.path().string(), &error),
            0)
      << error.toStdString();
  ModalAnswerer answers;
  auto window = openWindow();
  ASSERT_TRUE(openScene(*window, dir.file("cli.pramo"))) << answers.captions();
  EXPECT_TRUE(answers.messages.empty()) << answers.captions();
  EXPECT_FALSE(window->isSceneModified());
  EXPECT_EQ(window->loader()->getDataset()->ObjectCount(), 3);
  EXPECT_TRUE(control<QCheckBox>(*window, "chb_TwoLevelVR")->isChecked());
  // Position 3 is the 96 rays of --resolution.
  EXPECT_EQ(control<QSlider>(*window, "trb_ImageRes")->value(), 3);
  ASSERT_EQ(window->bookmarks()->views().size(), 1u);
  EXPECT_EQ(control<QAction>(*window, "subItem_Bookmark1")->text(), QStringLiteral("side"));
  // The clipping panel shows the box, the planes and the object kept whole.
  EXPECT_TRUE(window->currentScene().Settings.Clipping.CropBox.has_value());
  // One plane for each --clip; the box comes from --crop.
  EXPECT_EQ(window->currentScene().Settings.Clipping.Planes.size(), 2u);
  EXPECT_TRUE(window->currentScene().Objects[2].KeepWhole);
  // The tab of the selected object shows its pipeline.
  control<QComboBox>(*window, "cob_TransObj")->setCurrentIndex(2);
  // Tab 2 is the tone tab, the right one for the LIN_TONE_LMIP given to object 2.
  EXPECT_EQ(control<QTabWidget>(*window, "tab_RenderControl")->currentIndex(), 2);
  EXPECT_DOUBLE_EQ(control<DecimalSpinBox>(*window, "nud_ToneKW")->value(), 0.3);
  ASSERT_TRUE(renderAndWait(*window));
  savePicture(*window, answers, dir.file("window.png"));
  EXPECT_TRUE(samePicture(dir.file("window.png"), dir.file("cli.png")));
  // Unchanged, it is written as its file had it; "Save Scene" writes to the file it came from.
  saveSceneAs(*window, answers, dir.file("copy.pramo"));
  // Saving an untouched scene must not reorder or reformat anything, even though the file was
  // written by another program.
  EXPECT_EQ(bytesOf(dir.file("copy.pramo")), bytesOf(dir.file("cli.pramo")));
  const std::string before = bytesOf(dir.file("copy.pramo"));
  trigger(*window, "tbb_ZoomIn");
  // The mark follows the state with a delay, so the test waits for it to appear; after saving it
  // has to be gone at once.
  ASSERT_TRUE(waitFor([&] { return window->isWindowModified(); }, 5000));
  // Saving under a new name made copy.pramo the window's file, so this writes there without asking
  // for a name.
  trigger(*window, "subItem_SaveScene");
  EXPECT_FALSE(window->isWindowModified());
  EXPECT_NE(bytesOf(dir.file("copy.pramo")), before);
  EXPECT_TRUE(answers.messages.empty()) << answers.captions();
}

TEST(SceneFiles, ValuesTheControlsCannotHoldAreNamed) {
  TempDir dir;
  QString error;
  // Both values lie between positions of the window's controls: 100 rays become 96, and a sampling
  // distance of 0.55 becomes 0.6.
  ASSERT_EQ(runCli({QStringLiteral("render"), QString::fromStdString(sampleFile("head.dat")),
                    QStringLiteral("-o"), QStringLiteral("cli.png"), QStringLiteral("--quiet"),
                    QStringLiteral("--resolution"), QStringLiteral("100"), QStringLiteral("--sampling"),
                    QStringLiteral("0.55"), QStringLiteral("--save-scene"), QStringLiteral("odd.pramo")},
                   dir.path().string(), &error),
            0)
      << error.toStdString();
  ModalAnswerer answers;
  auto window = openWindow();
  // The scene still opens, with the nearest values the controls can hold, and a single message
  // names both of them.
  ASSERT_TRUE(openScene(*window, dir.file("odd.pramo")));
  ASSERT_EQ(answers.messages.size(), 1u) << answers.captions();
  EXPECT_EQ(answers.messages[0].caption, QStringLiteral("Open Scene"));
  EXPECT_TRUE(
      answers.messages[0].text.contains(QStringLiteral("image resolution of 100 rays per side (now 96)")))
      << answers.captions();
  EXPECT_TRUE(answers.messages[0].text.contains(QStringLiteral("sampling distance 0.55 (now 0.6)")))
      << answers.captions();
  // The window's state is not the file's.
  EXPECT_TRUE(window->isSceneModified());
  EXPECT_EQ(control<QSlider>(*window, "trb_ImageRes")->value(), 3);
  EXPECT_EQ(window->imagePlane()->Resolution(), 96.0);
}

// ---------------------------------------------------------------------------------------------
// Refused scene files change nothing

TEST(SceneFaults, ACorruptOrHostileSceneFileIsRefusedAndChangesNothing) {
  TempDir dir;
  ModalAnswerer answers;
  auto window = sampleWindow(answers);
  ASSERT_TRUE(window);
  ASSERT_TRUE(addMask(*window, answers, sampleFile("skull.mask"), QStringLiteral("skull")));
  const std::string good = dir.file("good.pramo");
  saveSceneAs(*window, answers, good);
  ASSERT_TRUE(answers.messages.empty()) << answers.captions();
  // The zoom is made after saving, so the window has unsaved changes and differs from good.pramo:
  // a load that goes through by mistake shows in the state.
  trigger(*window, "tbb_ZoomIn");
  const Scenes::Scene before = window->currentScene();
  const std::string text = bytesOf(good);

  const auto write = [&](const std::string& n_Name, const std::string& n_Text) {
    // The temporary stream closes at the end of the statement, so the file is complete when its
    // path is returned.
    std::ofstream(dir.file(n_Name), std::ios::binary) << n_Text;
    return dir.file(n_Name);
  };
  std::string missingMask = text;
  // If the text is not found, replace throws std::out_of_range, so a change of the file format
  // cannot quietly leave a case undamaged. The same holds for the replacements below.
  missingMask.replace(missingMask.find("skull.mask"), 10, "gone.mask");
  std::string otherGrid = text;
  // The 14 characters are the whole piece including its closing quote, so 40 becomes 41 and the
  // XML stays well formed.
  otherGrid.replace(otherGrid.find("<volume x=\"40\""), 14, "<volume x=\"41\"");
  // Opening a FIFO for reading normally blocks until someone writes to it, and nobody does here,
  // so the loader must turn it away without waiting.
  mkfifo(dir.file("fifo.pramo").c_str(), 0600);
  // what names the case in a failure and says is text the message must contain. The version case
  // replaces 22 characters, the 21 of the pattern and the first digit of the number, so the file
  // claims version 9. The ambient case puts a 7 before the value, so 0.3 would become 70.3. The
  // noise is built with a length because it contains zero bytes, at which a plain C string would
  // end.
  const struct {
    const char* what;
    std::string file;
    const char* says;
  } cases[] = {
      {"a truncated file", write("half.pramo", text.substr(0, text.size() / 2)), "half.pramo"},
      {"no XML", write("noise.pramo", std::string("\x89PNG\r\n\x1a\n\0\0garbage", 18)), "noise.pramo"},
      {"a later version",
       write("later.pramo",
             std::string(text).replace(text.find("<pramoScene version=\""), 22, "<pramoScene version=\"9")),
       "version 9"},
      {"an unknown element",
       write("unknown.pramo", std::string(text).replace(text.find("<objects>"), 9, "<objects><surprise/>")),
       "surprise"},
      {"a value out of range",
       write("range.pramo", std::string(text).replace(text.find("ambient=\""), 9, "ambient=\"7")), "ambient"},
      {"a FIFO", dir.file("fifo.pramo"), "fifo.pramo"},
      {"a missing file", dir.file("missing.pramo"), "missing.pramo"},
      {"a missing mask", write("mask.pramo", missingMask), "gone.mask"},
      {"a camera of another grid", write("grid.pramo", otherGrid), "other dimensions"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Makes the count of one message below belong to this case alone.
    answers.clear();
    window->openSceneFile(QString::fromStdString(c.file));
    ASSERT_TRUE(waitFor([&] { return !window->isBusy() && !answers.messages.empty(); }, 30000));
    ASSERT_EQ(answers.messages.size(), 1u) << answers.captions();
    EXPECT_EQ(answers.messages[0].caption, QStringLiteral("Scene Loading Error"));
    EXPECT_TRUE(answers.messages[0].text.contains(QString::fromLatin1(c.says))) << answers.captions();
    EXPECT_EQ(window->systemStatus(), Neu::READY);
    EXPECT_TRUE(window->currentScene() == before);
    // The window still belongs to the scene saved last, so Save Scene would not write over the
    // refused file.
    EXPECT_EQ(window->sceneFile(), QFileInfo(QString::fromStdString(good)).absoluteFilePath());
    EXPECT_EQ(window->loader()->getDataset()->ObjectCount(), 2);
    // DensityScope is shared and not part of the window, so a load given up halfway could leave it
    // changed even though the scene looks the same.
    EXPECT_EQ(Volume::DataLoader::DensityScope, 4096);
  }
  // A load the user cancels changes nothing either.
  {
    // The file opened here is the good one, so nothing but the cancelling can keep it from
    // loading.
    CancelOnShow cancel;
    answers.clear();
    window->openSceneFile(QString::fromStdString(good));
    ASSERT_TRUE(waitFor([&] { return cancel.shown >= 1 && !window->isBusy(); }));
    // Gives a late message or a late result of the cancelled load time to show up before the
    // checks.
    QTest::qWait(50);
    EXPECT_TRUE(answers.messages.empty()) << answers.captions();
    EXPECT_TRUE(window->currentScene() == before);
    EXPECT_EQ(window->systemStatus(), Neu::READY);
  }
  // The unsaved zoom stays, though the user was ready to discard it for the scenes that could not
  // be loaded (a file that is not read asks nothing).
  EXPECT_EQ(answers.unsavedQuestions.size(), 3u);
  EXPECT_TRUE(window->isSceneModified());
}

// ---------------------------------------------------------------------------------------------
// The modified mark, the question, recent scenes, bookmarks

TEST(SceneDocument, TheMarkFollowsTheStateAndUnsavedChangesAreAskedFor) {
  TempDir dir;
  ModalAnswerer answers;
  auto window = openWindow();
  ASSERT_TRUE(loadThroughMenu(*window, answers, sampleFile("head.dat")));
  // A volume just loaded has nothing to lose yet; adding the mask is the first change.
  EXPECT_FALSE(window->isWindowModified());
  EXPECT_FALSE(control<QAction>(*window, "subItem_SaveScene")->shortcut().isEmpty());
  ASSERT_TRUE(addMask(*window, answers, sampleFile("skull.mask"), QStringLiteral("skull")));
  ASSERT_TRUE(waitFor([&] { return window->isWindowModified(); }, 5000));
  // Save Scene asks for a file the first time, and the ending is added.
  answers.queueFile(dir.file("first"));
  trigger(*window, "subItem_SaveScene");
  // "first" was given and "first.pramo" is the file.
  EXPECT_EQ(window->sceneFile(), QString::fromStdString(dir.file("first.pramo")));
  EXPECT_FALSE(window->isWindowModified());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Pramo RayCaster - [scene] first.pramo[*]"));
  // A rendering is no change, though the machine normalises the camera's direction as it casts.
  control<QComboBox>(*window, "tbc_VPRotationAxis")->setCurrentIndex(1);
  trigger(*window, "tbb_VPCCWRotation");
  // The scene has a file by now, so no path is queued. It clears the mark that the rotation set,
  // so that only the rendering could bring it back.
  trigger(*window, "subItem_SaveScene");
  ASSERT_TRUE(renderAndWait(*window));
  // The mark is updated late, so the check waits a moment; otherwise it might pass before a wrong
  // mark appears.
  QTest::qWait(20);
  EXPECT_FALSE(window->isWindowModified());
  trigger(*window, "tbb_ZoomIn");
  ASSERT_TRUE(waitFor([&] { return window->isWindowModified(); }, 5000));

  // Closing asks; Cancel keeps the window.
  answers.queueUnsavedAnswer(QMessageBox::Cancel);
  // close() gives false when the window refuses the close event, as it must after Cancel.
  EXPECT_FALSE(window->close());
  ASSERT_EQ(answers.unsavedQuestions.size(), 1u);
  EXPECT_EQ(answers.unsavedQuestions[0].caption, QStringLiteral("Unsaved Changes"));
  EXPECT_TRUE(answers.unsavedQuestions[0].text.contains(QStringLiteral("first.pramo")));
  EXPECT_TRUE(window->isVisible());
  // Another volume: Cancel keeps everything, Save saves first.
  answers.queueUnsavedAnswer(QMessageBox::Cancel);
  window->openVolumeFile(QString::fromStdString(sampleFile("head.dat")));
  // The count covers the whole test: one question from closing and one from this call.
  EXPECT_EQ(answers.unsavedQuestions.size(), 2u);
  EXPECT_EQ(window->loader()->getDataset()->ObjectCount(), 2);
  // Kept before the next load replaces the state, to compare with the file that Save writes on the
  // way.
  const Scenes::Scene changed = window->currentScene();
  answers.queueUnsavedAnswer(QMessageBox::Save);
  ASSERT_TRUE(loadThroughMenu(*window, answers, sampleFile("head.dat")));
  EXPECT_EQ(answers.unsavedQuestions.size(), 3u);
  EXPECT_TRUE(Scenes::SceneFile::load(dir.file("first.pramo")) == changed);
  EXPECT_EQ(window->loader()->getDataset()->ObjectCount(), 1);
  // The new volume has no scene file, so the next save cannot overwrite first.pramo unasked.
  EXPECT_TRUE(window->sceneFile().isEmpty());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Pramo RayCaster - [loaded dataset] head.dat[*]"));
  // Nothing to save, nothing asked.
  EXPECT_TRUE(answers.messages.empty()) << answers.captions();
}

/// Settings of this process alone while it lives (the tests run in parallel processes).
class OwnSettings {
 public:
  OwnSettings() : m_Name(QCoreApplication::applicationName()) {
    // QSettings finds its store by the application name, so the process id added here gives this
    // process a store of its own: a name "x" becomes "x-4711" in process 4711.
    QCoreApplication::setApplicationName(m_Name +
                                         QStringLiteral("-%1").arg(QCoreApplication::applicationPid()));
  }
  ~OwnSettings() {
    // Has to come before the name is put back, or it would clear the settings under the usual
    // name.
    QSettings().clear();
    QCoreApplication::setApplicationName(m_Name);
  }

 private:
  QString m_Name;
};

TEST(SceneDocument, RecentScenesOpenWithTheirState) {
  // Declared first and so destroyed last: the window reads and writes its lists under the changed
  // name for as long as it lives.
  const OwnSettings settings;
  TempDir dir;
  ModalAnswerer answers;
  auto window = sampleWindow(answers);
  ASSERT_TRUE(window);
  EXPECT_FALSE(control<QAction>(*window, "subItem_ClearRecentScenes")->isEnabled());
  ASSERT_TRUE(addMask(*window, answers, sampleFile("eyes.mask"), QStringLiteral("eyes")));
  saveSceneAs(*window, answers, dir.file("one.pramo"));
  trigger(*window, "tbb_ZoomIn");
  saveSceneAs(*window, answers, dir.file("two.pramo"));
  // The newest scene comes first. The "&" makes the number the item's menu key.
  EXPECT_EQ(control<QAction>(*window, "subItem_RecentScene1")->text(), QStringLiteral("&1 two.pramo"));
  EXPECT_EQ(control<QAction>(*window, "subItem_RecentScene2")->text(), QStringLiteral("&2 one.pramo"));
  const Scenes::Scene one = Scenes::SceneFile::load(dir.file("one.pramo"));

  // A fresh window lists them too and opens one.
  window.reset();
  window = openWindow();
  trigger(*window, "subItem_RecentScene2");
  ASSERT_TRUE(waitFor([&] { return !window->isBusy() && !window->sceneFile().isEmpty(); }));
  EXPECT_TRUE(window->currentScene() == one);
  // Opening a scene moves it to the top, which makes two.pramo the second entry that is triggered
  // next.
  EXPECT_EQ(control<QAction>(*window, "subItem_RecentScene1")->text(), QStringLiteral("&1 one.pramo"));
  // A file gone since is named and leaves the list.
  std::filesystem::remove(dir.file("two.pramo"));
  trigger(*window, "subItem_RecentScene2");
  ASSERT_EQ(answers.messages.size(), 1u) << answers.captions();
  EXPECT_TRUE(answers.messages[0].text.contains(QStringLiteral("two.pramo")));
  // The menu is rebuilt once the event loop runs, not while its own item is being triggered.
  QTest::qWait(10);
  // Uses findChild directly because nullptr is the expected answer here.
  EXPECT_EQ(window->findChild<QAction*>(QStringLiteral("subItem_RecentScene2")), nullptr);
}

TEST(SceneDocument, BookmarksAreNamedReplacedAndDeleted) {
  ModalAnswerer answers;
  auto window = sampleWindow(answers);
  ASSERT_TRUE(window);
  answers.queueText(QStringLiteral("front"));
  trigger(*window, "subItem_AddBookmark");
  // Turns the view so that the two bookmarks hold different cameras and cannot be mistaken for
  // each other.
  trigger(*window, "tbb_VPCCWRotation");
  answers.queueText(QStringLiteral("tilted & turned"));
  trigger(*window, "subItem_AddBookmark");
  ASSERT_EQ(window->bookmarks()->views().size(), 2u);
  // A single "&" in a menu text marks a key, so it is doubled for display; the bookmark's own name
  // keeps one, as the check at the end shows.
  EXPECT_EQ(control<QAction>(*window, "subItem_Bookmark2")->text(), QStringLiteral("tilted && turned"));
  EXPECT_EQ(control<QAction>(*window, "subItem_Bookmark2")->shortcut(),
            QKeySequence(QStringLiteral("Alt+2")));
  // A standard view's name is refused; an existing name is replaced only when the user agrees.
  answers.queueText(QStringLiteral("-y"));
  trigger(*window, "subItem_AddBookmark");
  ASSERT_EQ(answers.messages.size(), 1u) << answers.captions();
  EXPECT_TRUE(answers.messages[0].text.contains(QStringLiteral("standard view")));
  // Moves away from both bookmarks, so that replacing "front" despite the answer No would store a
  // camera the next check notices.
  trigger(*window, "tbb_VPCCWRotation");
  answers.queueText(QStringLiteral("front"));
  answers.queueAnswer(QMessageBox::No);
  trigger(*window, "subItem_AddBookmark");
  const Scenes::CameraState front = window->bookmarks()->views()[0].Camera;
  EXPECT_FALSE(Scenes::CameraState::of(*window->imagePlane()) == front);
  trigger(*window, "subItem_Bookmark1");
  EXPECT_TRUE(Scenes::CameraState::of(*window->imagePlane()) == front);
  // The direction of the untouched first view, which proves that "front" still holds what it was
  // made from.
  EXPECT_EQ(control<QLabel>(*window, "sbp_ViewDirection")->text(), QStringLiteral("View:   0  |  0  |  1"));
  trigger(*window, "subItem_DeleteBookmark1");
  // The item that was triggered sits in the menu being rebuilt, so the event loop gets a moment
  // first.
  QTest::qWait(10);
  ASSERT_EQ(window->bookmarks()->views().size(), 1u);
  // After the deletion the second bookmark moves up to index 0.
  EXPECT_EQ(window->bookmarks()->views()[0].Name, "tilted & turned");
  EXPECT_TRUE(window->isSceneModified());
  // The bookmarks belong to the data set.
  ASSERT_TRUE(loadThroughMenu(*window, answers, sampleFile("head.dat")));
  EXPECT_TRUE(window->bookmarks()->views().empty());
}

TEST(SceneDocument, NoTwoItemsShareAShortcut) {
  auto window = openWindow();
  // Maps a key sequence, as text, to the item that was met first with it.
  std::map<QString, QString> owners;
  for (QAction* item : window->findChildren<QAction*>()) {
    // The window's own items (the file dialogs it owns have theirs).
    const QString name = item->objectName();
    // Keeps the menu items and the toolbar's, whose names begin with "tb".
    if (!name.startsWith(QLatin1String("subItem_")) && !name.startsWith(QLatin1String("tb"))) continue;
    for (const QKeySequence& keys : item->shortcuts()) {
      // emplace does not overwrite: for a key already taken, added is false and it points to the
      // earlier owner, so the message can name both items.
      const auto [it, added] = owners.emplace(keys.toString(), item->objectName());
      EXPECT_TRUE(added) << keys.toString().toStdString() << ": " << it->second.toStdString() << " and "
                         << item->objectName().toStdString();
    }
  }
  // at() throws when no item has the key, so a lost shortcut fails the test as well.
  EXPECT_EQ(owners.at(QStringLiteral("Ctrl+O")), QStringLiteral("subItem_OpenScene"));
  EXPECT_EQ(owners.at(QStringLiteral("Ctrl+S")), QStringLiteral("subItem_SaveRenderedPicture"));
  for (int i = 1; i <= 6; ++i) EXPECT_TRUE(owners.count(QStringLiteral("Ctrl+%1").arg(i))) << i;
}

}  // namespace
}  // namespace Pramo::Testing
