// A scene that the Python module wrote opens in the window, shows the picture Python rendered of it
// and is saved again as the same file.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "AppTestSupport.h"

namespace Pramo::Testing {
namespace {

// Runs a Python script that writes a scene and its picture into a temporary directory, then takes
// both files as the expected bytes for what the window saves. The order counts: the process must
// have ended with status 0 before its files are read, and the window must be idle with the scene
// loaded before it is checked and rendered.
std::string bytesOf(const std::string& n_Path) {
  std::ifstream in(n_Path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The volume is object 0, skull.mask 1 and brain.mask 2, so keep_whole on objects[2] is what the
// window shows later as Objects[2].KeepWhole. The paths come in as arguments, so the text needs no
// substitution.
constexpr const char* SCRIPT = R"(import sys, pramo
sample, out = sys.argv[1], sys.argv[2]
volume = pramo.Volume.from_file(sample + "/head.dat")
volume.add_object(sample + "/skull.mask", importance=2)
volume.add_object(sample + "/brain.mask")
scene = pramo.Scene(volume, "two-level", resolution=96)
scene.objects[1].pipeline = pramo.Pipeline("TF_CONTOUR_DVR", contour_ktf=0.3)
scene.objects[2].pipeline.code = "LIN_TONE_LMIP"
scene.objects[2].pipeline.tone_kwarm = 0.3
scene.camera.rotate("y", -35).zoom(1)
scene.light.rotate("x", -25)
scene.crop_box = ((2, 37), (0, 39), (5, 34))
scene.objects[2].keep_whole = True
scene.save_view("side")
scene.save(out + "/python.pramo")
scene.save_picture(out + "/python.png")
)";

TEST(PythonScenes, AScenePythonWroteOpensInTheWindowAndIsSavedAsItWas) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the Python module of a sanitizer build runs only with its run-time preloaded";
#endif
  const std::string module = PRAMO_BINARY_DIR "/python";
  if (!std::filesystem::exists(module)) GTEST_SKIP() << "no Python module in " << module;
  TempDir dir;
  { std::ofstream(dir.file("scene.py")) << SCRIPT; }
  QProcess python;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Lets "import pramo" find the module of this build; an inherited PYTHONPATH is replaced.
  environment.insert(QStringLiteral("PYTHONPATH"), QString::fromStdString(module));
  python.setProcessEnvironment(environment);
  python.setWorkingDirectory(QString::fromStdString(dir.path().string()));
  python.start(QStringLiteral("/usr/bin/python3"), {QString::fromStdString(dir.file("scene.py")),
                                                    QString::fromStdString(sampleDirectory().string()),
                                                    QString::fromStdString(dir.path().string())});
  ASSERT_TRUE(python.waitForFinished(300000));
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  // bytesOf gives an empty string for a missing file, so without this check two missing pictures
  // would compare as equal below.
  ASSERT_FALSE(bytesOf(dir.file("python.png")).empty());

  ModalAnswerer answers;
  auto window = openWindow();
  window->openFile(QString::fromStdString(dir.file("python.pramo")));
  ASSERT_TRUE(waitFor([&] {
    return !window->isBusy() && window->systemStatus() == Neu::READY &&
           window->sceneFile() == QString::fromStdString(dir.file("python.pramo"));
  })) << answers.captions();
  EXPECT_TRUE(answers.messages.empty()) << answers.captions();
  // The head itself and the two masks.
  EXPECT_EQ(window->loader()->getDataset()->ObjectCount(), 3);
  EXPECT_TRUE(window->currentScene().Objects[2].KeepWhole);
  ASSERT_TRUE(renderAndWait(*window));
  // The answer is queued before the action is triggered, because the file dialog asks for it while
  // the action runs.
  answers.queueFile(dir.file("window.png"));
  control<QAction>(*window, "subItem_SaveRenderedPicture")->trigger();
  EXPECT_EQ(bytesOf(dir.file("window.png")), bytesOf(dir.file("python.png")));
  answers.queueFile(dir.file("window.pramo"));
  control<QAction>(*window, "subItem_SaveSceneAs")->trigger();
  EXPECT_EQ(bytesOf(dir.file("window.pramo")), bytesOf(dir.file("python.pramo")));
  EXPECT_TRUE(answers.messages.empty()) << answers.captions();
}

}  // namespace
}  // namespace Pramo::Testing
