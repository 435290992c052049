// The first minute with a scan in a real window: the scan's preset and its first picture at once,
// the label objects in their table's colours (else the palette's) with the general object as a
// veil, each picture the bytes pramo-cli render gives for the same input; the presets one click
// away in the File menu and on the DVR tab; the setting that keeps the first picture back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QSettings>

#include "AppTestSupport.h"
#include "ImportFiles.h"
#include "display/OpenGLCanvas.h"
#include "engine/TFClassificationModelSW.h"
#include "import/TransferFunctionPresets.h"
#include "scene/FirstLook.h"
#include "settings/XMLParser.h"
#include "ui/TransferFuncWin.h"

namespace Pramo::Testing {
namespace {

namespace fs = std::filesystem;
using Scenes::FirstLook;
using VolumeRenderer::SWVolumeRenderer::ClassificationModels::TFClassificationModelSW;

/// The frame buffer pramo-cli render writes for the arguments.
std::string cliFrame(const QStringList& n_Arguments) {
  TempDir out;
  QProcess cli;
  cli.start(QStringLiteral(PRAMO_BINARY_DIR "/pramo-cli"),
            QStringList{QStringLiteral("render")} + n_Arguments +
                QStringList{QStringLiteral("-o"), QString::fromStdString(out.file("cli.png")),
                            QStringLiteral("--raw"), QString::fromStdString(out.file("cli.raw")),
                            QStringLiteral("--quiet")});
  if (!cli.waitForFinished(300000) || cli.exitCode() != 0) {
    ADD_FAILURE() << QString::fromLocal8Bit(cli.readAllStandardError()).toStdString();
    return {};
  }
  std::ifstream raw(out.file("cli.raw"), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(raw), {});
}

std::string windowFrame(Neu& n_Window) {
  const auto& model = n_Window.canvas()->DrawModel();
  if (!model || !model->getFrameBuffer()) return {};
  const auto& frame = *model->getFrameBuffer();
  return std::string(frame.begin(), frame.end());
}

/// The transfer function of an object's pipeline.
std::shared_ptr<Volume::DataStructures::Transferfunction> functionOf(Neu& n_Window, uint16_t n_Object) {
  const auto& pipeline = n_Window.loader()->getDataset()->getObjectMember(n_Object)->RenderModel();
  const auto* classification =
      dynamic_cast<const TFClassificationModelSW*>(pipeline->getClassificator().get());
  return classification ? classification->TransferFunc() : nullptr;
}

/// The test scan and its label map in a folder of their own, with a FreeSurfer colour table that
/// gives the shell and the core their colours (the corner has none).
class FirstLookWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    const ImportFiles& files = ImportFiles::get();
    fs::copy_file(files.nifti, scan);
    fs::copy_file(files.labelMap, labels);
    std::ofstream(dir.file("labels.nii.txt")) << "1 shell 200 40 30 0\n2 core 20 90 220 0\n3 corner\n";
    // The setting as a new user has it.
    QSettings().remove(QStringLiteral("window/renderAfterLoading"));
    window = openWindow();
    // 64 rays on a 64-pixel canvas keep the renderings short.
    setTrack(control<QSlider>(*window, "trb_ImageRes"), 2);
    ASSERT_EQ(control<QSlider>(*window, "trb_CanvasSize")->value(), 2);
  }
  void TearDown() override {
    waitFor([&] { return !window || !window->isBusy(); });
    Volume::ConfigurationDefaults::reset();
  }
  TempDir dir;
  const std::string scan = dir.file("scan.nii.gz");
  const std::string labels = dir.file("labels.nii.gz");
  std::unique_ptr<Neu> window;
  ModalAnswerer answers;
};

TEST_F(FirstLookWindow, TheScanAndItsLabelsShowAtOnceAsTheCommandLineRendersThem) {
  ASSERT_TRUE(loadThroughMenu(*window, answers, scan)) << answers.captions();
  // Rendered without a click, with the scan's preset, which the status bar names.
  EXPECT_TRUE(window->canvas()->IsResultDrawn());
  const auto choice = FirstLook::presetFor(Import::DensityRule::minMax(), true,
                                           FirstLook::volumeHistogram(*window->loader()->getDataset()));
  ASSERT_TRUE(choice.has_value());
  EXPECT_EQ(control<QLabel>(*window, "sbp_Hint")->text(), QString::fromStdString(choice->reportLine()));
  EXPECT_EQ(Scenes::TransferFunctionState::of(*functionOf(*window, 0)), *FirstLook::presetFunction(*choice));
  EXPECT_EQ(windowFrame(*window),
            cliFrame({QString::fromStdString(scan), QStringLiteral("--resolution"), QStringLiteral("64")}));

  // The label map: every label an object, rendered two-level at once.
  answers.queueFile(labels);
  answers.queuePick(ModalAnswerer::pressOK);
  control<QAction>(*window, "subItem_LoadMaskFile")->trigger();
  ASSERT_TRUE(waitFor([&] {
    return !window->isBusy() && window->loader()->getDataset()->ObjectCount() == 4 &&
           window->canvas()->IsResultDrawn();
  })) << answers.captions();
  EXPECT_TRUE(control<QCheckBox>(*window, "chb_TwoLevelVR")->isChecked());
  EXPECT_EQ(functionOf(*window, 1)->BackColor(), Tools::Color(200, 40, 30));
  EXPECT_EQ(functionOf(*window, 2)->BackColor(), Tools::Color(20, 90, 220));
  EXPECT_EQ(functionOf(*window, 3)->BackColor(), FirstLook::paletteColor(3));
  EXPECT_EQ(Scenes::TransferFunctionState::of(*functionOf(*window, 0)),
            FirstLook::veil(*FirstLook::presetFunction(*choice)));
  const std::string both = windowFrame(*window);
  EXPECT_EQ(both,
            cliFrame({QString::fromStdString(scan), QStringLiteral("--label-map"),
                      QString::fromStdString(labels), QStringLiteral("--resolution"), QStringLiteral("64")}));
  EXPECT_NE(both.find_first_not_of('\0'), std::string::npos);
}

TEST_F(FirstLookWindow, APresetIsOneClickAwayInTheMenuAndOnTheDVRTab) {
  ASSERT_TRUE(loadThroughMenu(*window, answers, scan)) << answers.captions();
  const auto expectPreset = [&](const char* n_Id) {
    auto file = Import::presetFile(n_Id);
    ASSERT_TRUE(file.has_value());
    auto preset = Tools::XMLParser(*file).load_Transferfunction();
    preset->calculateOpacityFrequency(Volume::DataLoader::DensityScope);
    preset->calculateColorFrequency(Volume::DataLoader::DensityScope);
    EXPECT_EQ(Scenes::TransferFunctionState::of(*functionOf(*window, 0)),
              Scenes::TransferFunctionState::of(*preset))
        << n_Id;
    // The editor and the preview show the object's function: the window's input is it.
    EXPECT_EQ(window->inputTransferFunction(), functionOf(*window, 0)) << n_Id;
  };
  QMenu* presets = window->menus()->presetMenu();
  ASSERT_GE(presets->actions().size(), 6);
  ASSERT_EQ(presets->objectName(), QStringLiteral("subItem_Presets"));
  const auto item = [&](const char* n_Name) {
    QAction* found = presets->findChild<QAction*>(QString::fromLatin1(n_Name));
    if (!found) ADD_FAILURE() << "no item " << n_Name;
    return found;
  };
  item("subItem_Preset_ct-bone")->trigger();
  expectPreset("ct-bone");
  auto* list = control<QComboBox>(*window, "cob_DVRPresets");
  ASSERT_EQ(list->currentIndex(), -1);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);
  ASSERT_EQ(list->findData(QStringLiteral("ct-bone")), 0);
  expectPreset("ct-bone");
  const int greyscale = list->findData(QStringLiteral("greyscale"));
  ASSERT_GE(greyscale, 0);
  emit list->activated(greyscale);
  expectPreset("greyscale");
  EXPECT_EQ(list->currentIndex(), -1) << "the list shows its placeholder again";
  // With the editor open the function it writes into stays.
  control<QAction>(*window, "subItem_TransferFuncEditor")->trigger();
  ASSERT_NE(window->transferFunctionEditor(), nullptr);
  answers.clear();
  item("subItem_Preset_mr-t1-skin")->trigger();
  ASSERT_EQ(answers.messages.size(), 1u) << answers.captions();
  EXPECT_EQ(answers.messages[0].caption, QStringLiteral("Transfer Function Preset"));
  expectPreset("greyscale");
}

TEST_F(FirstLookWindow, TheSettingKeepsTheFirstPictureBack) {
  QAction* render = control<QAction>(*window, "subItem_RenderAfterLoading");
  ASSERT_TRUE(render->isChecked()) << "on by default";
  render->trigger();
  ASSERT_TRUE(loadThroughMenu(*window, answers, scan)) << answers.captions();
  EXPECT_FALSE(window->canvas()->IsResultDrawn());
  render->trigger();
  // A .dat file waits for the user as before.
  ASSERT_TRUE(loadThroughMenu(*window, answers, ImportFiles::get().dat)) << answers.captions();
  EXPECT_FALSE(window->canvas()->IsResultDrawn());
}

}  // namespace
}  // namespace Pramo::Testing
