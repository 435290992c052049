// The animation editor in a real window: the length table, the folder dialog, the worker with its
// progress window, the questions and refusals, and frames equal to pramo-cli animate's.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <regex>

#include "GuiTestSupport.h"
#include "ToolWindowSupport.h"
#include "engine/ImagePlane.h"
#include "models/Light.h"
#include "render/RenderMachineSW.h"
#include "scene/AnimationStepper.h"
#include "scene/RenderSetup.h"
#include "support/TempDir.h"
#include "tools/Phantom.h"
#include "ui/AnimationWin.h"
#include "ui/ProgressWin.h"

namespace Pramo::Testing {
namespace {

namespace fs = std::filesystem;
using Tools::Color;
using VolumeRenderer::SWVolumeRenderer::AnimationStepper;
using VolumeRenderer::SWVolumeRenderer::RenderSetup;

/// The progress window of the running animation, if one is open.
ProgressWinWindow* animationProgressWindow() {
  // Found by type, visibility and title together, so a progress window that is closed but not yet
  // deleted does not count as open.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<ProgressWinWindow*>(w);
        p != nullptr && p->isVisible() && p->windowTitle() == AnimationWin::PROGRESSTITLE)
      return p;
  return nullptr;
}

/// The names of this process's threads.
std::vector<std::string> threadNames() {
  std::vector<std::string> names;
  // Linux lists one directory per thread here, and its comm file holds the name, cut to 15
  // characters. A thread that ends before its file is opened adds an empty name.
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names.push_back(name);
  }
  return names;
}

/// The scene as the main window holds it once the data set is ready (standard view along +Z,
/// the ready light, the default pipelines), and the editor on the machine it prepares.
struct Scene {
  // Mask names without the extension; open() adds ".mask" and looks in the suite's data directory.
  std::vector<std::string> masks;
  // Switches two-level and importance-driven rendering on together.
  bool importance = false;
  // Pairs of object key and importance, set on the loaded data set before the machine is prepared.
  std::vector<std::pair<uint16_t, uint16_t>> importances;
};

// Fixture around one editor per test. The phantom files are shared by the whole suite, while
// output folders and settings live in a directory of the test's own. The usual order is open(),
// chooseFolder(), threeFrames(), startAndWait(), after which the written frames are compared with
// a command line run or checked by name.
class AnimationWinTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Generated once and only read afterwards, so every test loads the same 32-voxel phantom.
    s_Data = new TempDir;
    Tools::Phantom phantom(32);
    ASSERT_TRUE(phantom.generate());
    phantom.write(s_Data->path().string());
  }
  static void TearDownTestSuite() {
    delete s_Data;
    s_Data = nullptr;
  }
  void SetUp() override {
    // Keeps the remembered folder out of the user's own settings. The path affects only QSettings
    // objects created later, so it has to be set before an editor opens.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(m_Dir.file("settings")));
    QSettings().remove(QString::fromLatin1(AnimationWin::DIRECTORYKEY));
  }
  void TearDown() override {
    // The pointer is already null when a test closed the window and it deleted itself; only an
    // editor that is still alive is deleted here.
    if (m_Editor) delete m_Editor.data();
    processEvents();
  }
  static std::string data(const std::string& n_Name) { return s_Data->file(n_Name); }
  fs::path folder(const std::string& n_Name) {
    const fs::path dir = m_Dir / n_Name;
    fs::create_directories(dir);
    return dir;
  }

  // Builds the editor from a freshly loaded volume. The resolution of 32 and the canvas of 48 must
  // agree with cliArguments(), or the frame comparisons fail. Only the latest editor is tracked,
  // so a test that opens several closes each one first. The returned reference dies with the
  // window; after closing, ask m_Editor instead.
  AnimationWin& open(const Scene& n_Scene = {}) {
    std::vector<std::string> maskFiles;
    for (const auto& m : n_Scene.masks) maskFiles.push_back(data(m + ".mask"));
    auto loader = loadReadyVolume(data("head.dat"), maskFiles);
    auto dataset = loader->getDataset();
    for (const auto& [key, value] : n_Scene.importances) dataset->getObjectMember(key)->Importance(value);
    auto plane =
        RenderSetup::createStandardView(RenderSetup::StandardView::AlongZ, dataset->VolumeDimension(), 32);
    auto light = RenderSetup::createReadyLight(Color(255, 255, 255).ToArgb());
    auto settings = RenderSetup::MachineSettings::fromDefaults();
    settings.TwoLevelRendering = n_Scene.importance;
    settings.ImportanceDrivenRendering = n_Scene.importance;
    auto preparation = AnimationStepper::prepare(dataset, *plane, 32, Color(0, 0, 0), settings, *light);
    m_Editor = new AnimationWin(preparation.Machine, "head.dat", 48, 48, preparation.AnimationLight);
    m_Editor->show();
    // A non-fatal check, because ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_Editor.data()));
    return *m_Editor;
  }
  static void chooseFolder(AnimationWin& n_Editor, const fs::path& n_Folder) {
    // Set up before the click, since the dialog has to be answered while mouseClick is still
    // running; the next check reads the result right after it returns.
    auto answer = answerFolderDialog(n_Folder.string());
    QTest::mouseClick(n_Editor.but_SaveDirectory, Qt::LeftButton);
    ASSERT_TRUE(answer->answered);
  }
  /// Three frames of 10 degrees about y.
  static void threeFrames(AnimationWin& n_Editor) {
    // 30 degrees in steps of 10 last 3 seconds, and one frame per second makes 3 frames. Index 1
    // is matched by "--axis y" in cliArguments().
    n_Editor.cob_RotationAxis->setCurrentIndex(1);
    n_Editor.nud_RotationAngle->setValue(10.0);
    n_Editor.nud_AnimationScope->setValue(30);
    n_Editor.nud_FramesPerSec->setValue(1);
  }
  /// Start, and wait until the animation has ended; the frames it wrote.
  static int startAndWait(AnimationWin& n_Editor, bool* n_Cancelled = nullptr) {
    // The spy exists before the click so that an end signalled during the click is not missed.
    // wait() only sees later signals, which is why it is skipped when one has already arrived.
    // Returns -1 when two minutes pass without an end.
    QSignalSpy finished(&n_Editor, &AnimationWin::animationFinished);
    QTest::mouseClick(n_Editor.but_Start, Qt::LeftButton);
    if (finished.isEmpty()) {
      EXPECT_TRUE(finished.wait(120000));
    }
    if (finished.isEmpty()) return -1;
    // The signal carries the number of frames written, whether the run was cancelled, and an error
    // text.
    if (n_Cancelled) *n_Cancelled = finished.front().at(1).toBool();
    return finished.front().at(0).toInt();
  }
  // The command line twin of open() and threeFrames(): a change to the view, canvas, axis, angle,
  // scope or frame rate there has to be repeated here.
  std::vector<std::string> cliArguments(const fs::path& n_Folder, std::vector<std::string> n_More) {
    std::vector<std::string> args = {"animate",      data("head.dat"),
                                     "--output-dir", n_Folder.string(),
                                     "--resolution", "32",
                                     "--canvas",     "48",
                                     "--axis",       "y",
                                     "--angle",      "10",
                                     "--scope",      "30",
                                     "--fps",        "1",
                                     "--quiet"};
    args.insert(args.end(), n_More.begin(), n_More.end());
    return args;
  }
  /// Same names and the same decoded pixels.
  static void expectSameFrames(const fs::path& n_A, const fs::path& n_B, size_t n_Count) {
    const auto names = namesIn(n_A);
    EXPECT_EQ(names, namesIn(n_B));
    // The expected count keeps two empty folders from passing as equal.
    EXPECT_EQ(names.size(), n_Count);
    for (const auto& name : names) {
      const QImage a = decoded(n_A / name), b = decoded(n_B / name);
      // Two images that both failed to decode would compare equal as null images; the size check
      // catches that.
      EXPECT_EQ(a.size(), QSize(48, 48)) << name;
      EXPECT_TRUE(a == b) << name << " differs";
    }
  }

  // Owned by the suite: created in SetUpTestSuite and deleted, files included, in
  // TearDownTestSuite.
  static inline TempDir* s_Data = nullptr;
  TempDir m_Dir;
  // Turns null when the window is deleted, which is how tests see that closing really destroyed
  // it.
  QPointer<AnimationWin> m_Editor;
};

TEST_F(AnimationWinTest, LengthTableInTheStatusBar) {
  auto& w = open();
  EXPECT_EQ(w.windowTitle(), "Animation Editor - [loaded dataset] head.dat");
  EXPECT_EQ(w.size(), QSize(450, 296));
  struct Case {
    double angle;
    int scope, fps, seconds, frames;
  };
  // Seconds are scope / angle rounded to the nearest whole number, and frames are those rounded
  // seconds times the rate. 100 / 7 = 14.29 gives 14 and 14 * 35 = 490; 9999 / 360 = 27.8 gives
  // 28. The half in 20 / 8 = 2.5 goes to the even 2, so rounding halves up would fail here.
  const Case cases[] = {{1, 360, 24, 360, 8640}, {10, 90, 10, 9, 90}, {7, 100, 35, 14, 490},
                        {8, 20, 24, 2, 48},      {1.25, 5, 3, 4, 12}, {360, 9999, 0, 28, 0}};
  for (const Case& c : cases) {
    w.nud_RotationAngle->setValue(c.angle);
    w.nud_AnimationScope->setValue(c.scope);
    w.nud_FramesPerSec->setValue(c.fps);
    EXPECT_EQ(w.LengthInSeconds(), c.seconds) << c.angle << " " << c.scope;
    EXPECT_EQ(w.FrameCount(), c.frames) << c.angle << " " << c.scope;
    EXPECT_EQ(w.stp_FrameCount->text(), QString("Framecount to be rendered: %1").arg(c.frames));
    EXPECT_EQ(w.stp_LengthInSeconds->text(), QString("Length of Animation (sec): %1").arg(c.seconds));
  }
  EXPECT_EQ(w.stp_FrameCount->width(), 224);
  EXPECT_EQ(w.nud_RotationAngle->singleStep(), 0.25);
  EXPECT_EQ(w.nud_RotationAngle->decimals(), 2);
}

TEST_F(AnimationWinTest, FolderDialogStartsAtTheLastFolderElsePicturesElseHome) {
  // The environment belongs to the whole process, so both values are kept and put back at the end
  // for the tests that follow.
  const QByteArray home = qgetenv("HOME");
  const QByteArray config = qgetenv("XDG_CONFIG_HOME");
  const fs::path fakeHome = folder("home");
  qputenv("HOME", QByteArray::fromStdString(fakeHome.string()));
  // Qt reads the location of the Pictures folder from user-dirs.dirs in the configuration
  // directory. Without this variable that directory is looked for under the fake home, so the real
  // user's entry cannot interfere.
  qunsetenv("XDG_CONFIG_HOME");
  {
    auto& w = open();
    EXPECT_EQ(w.saveDirectory(), fakeHome);
    EXPECT_EQ(w.teb_SaveDirectory->text(), QString::fromStdString(fakeHome.string()) + "/");
    w.close();
    processEvents();
  }
  // Creating the folder is the only change before the second editor opens, so it alone moves the
  // start from home to Pictures.
  fs::create_directories(fakeHome / "Pictures");
  {
    auto& w = open();
    EXPECT_EQ(w.saveDirectory(), fakeHome / "Pictures");
    const fs::path chosen = folder("chosen");
    auto answer = answerFolderDialog(chosen.string());
    QTest::mouseClick(w.but_SaveDirectory, Qt::LeftButton);
    ASSERT_TRUE(answer->answered);
    EXPECT_EQ(answer->text.toStdString(), (fakeHome / "Pictures").string())
        << "the dialog starts at the folder";
    EXPECT_EQ(w.saveDirectory(), chosen);
    EXPECT_EQ(w.teb_SaveDirectory->text(), QString::fromStdString(chosen.string()) + "/");
    w.close();
    processEvents();
  }
  {
    auto& w = open();
    // Pictures still exists, so this also shows that the remembered folder takes precedence. The
    // settings are cleared in SetUp only and therefore last from one editor to the next within a
    // test.
    EXPECT_EQ(w.saveDirectory(), m_Dir / "chosen") << "the last folder is remembered";
  }
  qputenv("HOME", home);
  // A null value means the variable was not set before, and then it stays unset.
  if (!config.isNull()) qputenv("XDG_CONFIG_HOME", config);
}

// Runs the same animation in the window and through the command line, twice. Each run gets its own
// folder, which keeps the second Start from asking about existing frames.
TEST_F(AnimationWinTest, FramesEqualTheCommandLinesInTheWorldSystemAndASecondStartContinues) {
  auto& w = open();
  const fs::path editor = folder("editor"), second = folder("second");
  chooseFolder(w, editor);
  threeFrames(w);
  EXPECT_EQ(startAndWait(w), 3);
  const fs::path cli = folder("cli"), cliSecond = folder("cli-second");
  std::string err;
  ASSERT_EQ(runCli(cliArguments(cli, {}), m_Dir.path().string(), &err), 0) << err;
  expectSameFrames(editor, cli, 3);
  // Equal frames would also come from two renderers that never turn the view; this rules that out.
  EXPECT_FALSE(decoded(editor / "1.tiff") == decoded(editor / "3.tiff")) << "the head turns";

  // A second Start continues from the last view: --pre-steps 3.
  chooseFolder(w, second);
  EXPECT_EQ(startAndWait(w), 3);
  ASSERT_EQ(runCli(cliArguments(cliSecond, {"--pre-steps", "3"}), m_Dir.path().string(), &err), 0) << err;
  expectSameFrames(second, cliSecond, 3);
  // A second run that began again at the first view would repeat this frame.
  EXPECT_FALSE(decoded(second / "1.tiff") == decoded(editor / "1.tiff"));
}

TEST_F(AnimationWinTest, FramesEqualTheCommandLinesInTheObjectSystemNegativeLightFixedImportance) {
  // The scene's masks, rendering mode and importances have to match the --mask, --mode and
  // --importance arguments passed below.
  auto& w = open({{"skull", "lesion"}, true, {{1, 2}, {2, 8}}});
  const fs::path editor = folder("editor");
  chooseFolder(w, editor);
  threeFrames(w);
  QTest::mouseClick(w.rab_ObjectSystem, Qt::LeftButton);
  QTest::mouseClick(w.rab_NegativeRotation, Qt::LeftButton);
  QTest::mouseClick(w.chb_LightPosFixed, Qt::LeftButton);
  // Checks that the clicks reached the settings before rendering, so a missed click is told apart
  // from a wrong frame.
  const auto settings = w.currentSettings();
  EXPECT_TRUE(settings.ObjectSystem);
  EXPECT_TRUE(settings.NegativeRotation);
  EXPECT_TRUE(settings.LightPosFixed);
  const auto lightBefore = w.stepper().AnimationLight()->OffsetLightDirection();
  EXPECT_EQ(startAndWait(w), 3);
  EXPECT_EQ(w.stepper().AnimationLight()->OffsetLightDirection(), lightBefore) << "the light stays";

  const fs::path cli = folder("cli"), world = folder("world");
  std::string err;
  ASSERT_EQ(runCli(cliArguments(cli, {"--mode", "importance", "--mask", data("skull.mask"), "--mask",
                                      data("lesion.mask"), "--importance", "1=2", "--importance", "2=8",
                                      "--object-system", "--negative", "--light-fixed"}),
                   m_Dir.path().string(), &err),
            0)
      << err;
  expectSameFrames(editor, cli, 3);
  // The options matter: without them the frames differ.
  ASSERT_EQ(runCli(cliArguments(world, {"--mode", "importance", "--mask", data("skull.mask"), "--mask",
                                        data("lesion.mask"), "--importance", "1=2", "--importance", "2=8"}),
                   m_Dir.path().string(), &err),
            0);
  EXPECT_FALSE(decoded(world / "2.tiff") == decoded(editor / "2.tiff"));
}

// Leaves the start values in place, because a run of 8640 frames is long enough for the cancel to
// arrive in the middle of it.
TEST_F(AnimationWinTest, RunsOnItsThreadWithAProgressWindowAndACancelLeavesNoPartialFile) {
  auto& w = open();
  const fs::path frames = folder("frames");
  chooseFolder(w, frames);
  QSignalSpy busy(&w, &AnimationWin::busyChanged);
  QSignalSpy finished(&w, &AnimationWin::animationFinished);
  QTest::mouseClick(w.but_Start, Qt::LeftButton);  // the start values: 8640 frames
  ASSERT_TRUE(w.isBusy());
  EXPECT_FALSE(w.but_Start->isEnabled());
  EXPECT_FALSE(w.nud_FramesPerSec->isEnabled());
  ASSERT_EQ(busy.size(), 1);
  EXPECT_TRUE(busy.front().at(0).toBool());
  // Waiting for the second frame proves that rendering is under way and justifies the lower bound
  // of 2 on the count below.
  QTRY_VERIFY_WITH_TIMEOUT(fs::exists(frames / "2.tiff"), 60000);
  const auto names = threadNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "Animation rende"), names.end())
      << "the worker is named Animation renderer (15 characters shown)";
  ProgressWinWindow* progress = nullptr;
  // The assignment is evaluated again at each poll, so progress holds the window as soon as one is
  // found.
  QTRY_VERIFY_WITH_TIMEOUT((progress = animationProgressWindow()) != nullptr, 10000);
  QTRY_VERIFY_WITH_TIMEOUT(std::regex_match(progress->lab_ProgessbarDescritpion->text().toStdString(),
                                            std::regex("Frame number [0-9]+ of 8640 is being rendered\\.")),
                           10000);
  // The user closes the progress window: the animation stops after the frame being rendered.
  progress->close();
  QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 60000);
  EXPECT_FALSE(w.isBusy());
  EXPECT_TRUE(w.but_Start->isEnabled());
  EXPECT_TRUE(finished.front().at(1).toBool()) << "cancelled";
  const int written = finished.front().at(0).toInt();
  EXPECT_GE(written, 2);
  const auto files = namesIn(frames);
  // Frames are numbered from 1 without gaps. Together with the decoding loop, an equal count shows
  // that every file is a complete frame.
  ASSERT_EQ(static_cast<int>(files.size()), written) << "no partial or temporary file";
  for (int frame = 1; frame <= written; ++frame) {
    EXPECT_EQ(decoded(frames / (std::to_string(frame) + ".tiff")).size(), QSize(48, 48)) << frame;
  }
  // Exactly two changes: busy at the start and idle at the end.
  EXPECT_EQ(busy.size(), 2);
  EXPECT_FALSE(busy.back().at(0).toBool());
}

TEST_F(AnimationWinTest, StartAsksOnceBeforeReplacingFrames) {
  auto& w = open();
  const fs::path frames = folder("frames");
  chooseFolder(w, frames);
  threeFrames(w);
  // The temporary stream is closed at the end of the statement, so the text is on disk before
  // Start looks. It is no image, which lets the final decoding check prove that it was replaced.
  std::ofstream(frames / "2.tiff") << "an older animation";
  auto no = answerMessageBox(QMessageBox::No);
  QTest::mouseClick(w.but_Start, Qt::LeftButton);
  EXPECT_TRUE(no->answered);
  EXPECT_NE(no->text.indexOf("replace"), -1) << no->text.toStdString();
  EXPECT_FALSE(w.isBusy());
  // Answering No leaves the folder as it was, with no frame 1 written ahead of the refusal.
  EXPECT_EQ(namesIn(frames), (std::vector<std::string>{"2.tiff"}));
  auto yes = answerMessageBox(QMessageBox::Yes);
  EXPECT_EQ(startAndWait(w), 3);
  EXPECT_TRUE(yes->answered);
  EXPECT_EQ(namesIn(frames), (std::vector<std::string>{"1.tiff", "2.tiff", "3.tiff"}));
  EXPECT_EQ(decoded(frames / "2.tiff").size(), QSize(48, 48));
}

TEST_F(AnimationWinTest, AFolderThatCannotTakeTheFramesIsReported) {
  auto& w = open();
  const fs::path frames = folder("frames");
  chooseFolder(w, frames);
  threeFrames(w);
  // Gone before Start: refused with the folder's name.
  fs::remove_all(frames);
  auto missing = answerMessageBox(QMessageBox::Ok);
  QTest::mouseClick(w.but_Start, Qt::LeftButton);
  EXPECT_TRUE(missing->answered);
  EXPECT_NE(missing->text.indexOf("does not exist"), -1) << missing->text.toStdString();
  EXPECT_FALSE(w.isBusy());
  // Frame 2 cannot be written (a folder holds its name): the run ends with an error that names it.
  fs::create_directories(frames / "2.tiff");
  auto replace = answerMessageBox(QMessageBox::Yes);
  QSignalSpy finished(&w, &AnimationWin::animationFinished);
  QTest::mouseClick(w.but_Start, Qt::LeftButton);
  EXPECT_TRUE(replace->answered);
  // Set up only after the replace question is answered, so that each box gets its own reply; the
  // error box opens during the wait below.
  auto error = answerMessageBox(QMessageBox::Ok);
  QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 60000);
  EXPECT_TRUE(error->answered);
  EXPECT_NE(error->text.indexOf("2.tiff"), -1) << error->text.toStdString();
  // Frame 1 was written before the failure and frame 3 was never tried, as the list of names below
  // confirms.
  EXPECT_EQ(finished.front().at(0).toInt(), 1);
  EXPECT_FALSE(finished.front().at(2).toString().isEmpty());
  EXPECT_EQ(animationProgressWindow(), nullptr) << "the progress window is closed";
  EXPECT_EQ(namesIn(frames), (std::vector<std::string>{"1.tiff", "2.tiff"}));
  EXPECT_TRUE(fs::is_directory(frames / "2.tiff"));
}

TEST_F(AnimationWinTest, NoFramesStartNothing) {
  auto& w = open();
  const fs::path frames = folder("frames");
  chooseFolder(w, frames);
  w.nud_FramesPerSec->setValue(0);
  EXPECT_EQ(w.FrameCount(), 0);
  QSignalSpy busy(&w, &AnimationWin::busyChanged);
  auto message = answerMessageBox(QMessageBox::Ok, 300);
  QTest::mouseClick(w.but_Start, Qt::LeftButton);
  // Goes on processing events for a while, so that a box or a busy signal arriving late would
  // still be noticed.
  QTest::qWait(400);
  EXPECT_FALSE(message->answered) << "no window";
  EXPECT_FALSE(w.isBusy());
  EXPECT_TRUE(busy.isEmpty()) << "no thread";
  EXPECT_EQ(animationProgressWindow(), nullptr);
  EXPECT_TRUE(namesIn(frames).empty());
}

TEST_F(AnimationWinTest, StartIsRefusedWhileTheMainWindowIsBusy) {
  auto& w = open();
  const fs::path frames = folder("frames");
  chooseFolder(w, frames);
  threeFrames(w);
  // Stands in for the main window's state. Start asks it anew each time, so replacing it below is
  // enough for the same editor to run.
  w.setBusyCheck([] { return true; });
  auto warning = answerMessageBox(QMessageBox::Ok);
  QTest::mouseClick(w.but_Start, Qt::LeftButton);
  EXPECT_TRUE(warning->answered);
  EXPECT_NE(warning->text.indexOf("Please wait"), -1);
  EXPECT_FALSE(w.isBusy());
  EXPECT_TRUE(namesIn(frames).empty());
  w.setBusyCheck([] { return false; });
  EXPECT_EQ(startAndWait(w), 3);
}

TEST_F(AnimationWinTest, ClosingDuringAnAnimationAsksCancelsAndWaits) {
  auto& w = open();
  const fs::path frames = folder("frames");
  chooseFolder(w, frames);
  // Created before the run, so that the menu item can be compared after each answer: still checked
  // after No, unchecked once the editor has closed.
  CheckedItems items(w);
  QTest::mouseClick(w.but_Start, Qt::LeftButton);
  ASSERT_TRUE(w.isBusy());
  QTRY_VERIFY_WITH_TIMEOUT(fs::exists(frames / "1.tiff"), 60000);
  // "No": the editor stays open and the animation goes on.
  auto no = answerMessageBox(QMessageBox::No);
  // The Back button is tried here and close() further down; both must ask the question.
  QTest::mouseClick(w.but_Back, Qt::LeftButton);
  EXPECT_TRUE(no->answered);
  processEvents();
  // Fatal on purpose: the next lines use w, which would dangle if the window had gone.
  ASSERT_FALSE(m_Editor.isNull());
  EXPECT_TRUE(w.isBusy());
  EXPECT_TRUE(items.menu.isChecked());
  // "Yes": cancelled, the worker waited for, then closed.
  auto yes = answerMessageBox(QMessageBox::Yes);
  w.close();
  EXPECT_TRUE(yes->answered);
  processEvents();
  // From here on w refers to a deleted window, so only the pointer, the menu items and the folder
  // are examined.
  EXPECT_TRUE(m_Editor.isNull());
  EXPECT_FALSE(items.anyChecked());
  // The worker was waited for; the system may take a moment more to let its thread go.
  const auto workerGone = [] {
    const auto names = threadNames();
    return std::find(names.begin(), names.end(), "Animation rende") == names.end();
  };
  QTRY_VERIFY_WITH_TIMEOUT(workerGone(), 5000);
  // However many frames the cancel allowed, each file left behind must decode.
  for (const auto& name : namesIn(frames)) EXPECT_FALSE(decoded(frames / name).isNull()) << name;
}

TEST_F(AnimationWinTest, TheMainWindowCanStopAndCloseIt) {
  auto& w = open();
  const fs::path frames = folder("frames");
  chooseFolder(w, frames);
  EXPECT_TRUE(w.stopAnimation(true)) << "nothing runs: nothing to ask";
  QTest::mouseClick(w.but_Start, Qt::LeftButton);
  ASSERT_TRUE(w.isBusy());
  // No answer to a message box is set up, as this way of closing must not ask even while frames
  // are being rendered.
  w.closeWithoutQuestion();
  processEvents();
  EXPECT_TRUE(m_Editor.isNull());
}

}  // namespace
}  // namespace Pramo::Testing
