// The transfer-function presets in the editor, and where the install puts them.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QProcess>
#include <cstdlib>
#include <fstream>

#include "AppTestSupport.h"
#include "import/TransferFunctionPresets.h"
#include "settings/XMLParser.h"
#include "ui/TransferFuncWin.h"

namespace Pramo::Testing {
namespace {

namespace fs = std::filesystem;
using Volume::DataStructures::Transferfunction;

// Drives the transfer function editor with mouse clicks and compares what it and the window hold
// with the same preset files read directly through XMLParser. The fixture opens the editor and
// picks rows, while presetFunction supplies the expected function, so no sample values are written
// into the tests. OK has to hand the chosen samples to the window; Cancel and a broken file have
// to leave things as they were. The last test needs no window: it installs the presets under a
// temporary prefix, lets a copied pramo-cli render with them and compares the raw output.
std::string readAll(const std::string& n_Path) {
  std::ifstream in(n_Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives nullptr for an id without a file, so the caller asserts on the result before using it.
std::shared_ptr<Transferfunction> presetFunction(const char* n_Id) {
  const auto file = Import::presetFile(n_Id);
  if (!file) return nullptr;
  return Tools::XMLParser(*file).load_Transferfunction();
}

class Presets : public SampleWindowTest {
 protected:
  void TearDown() override {
    // TearDown runs even after a failed ASSERT, so the directory set by the broken-file test
    // cannot reach a later test in the same process.
    unsetenv("PRAMO_PRESET_DIR");
    SampleWindowTest::TearDown();
  }
  TransferFuncWin& openEditor() {
    control<QAction>(*window, "subItem_TransferFuncEditor")->trigger();
    auto* editor = qobject_cast<TransferFuncWin*>(window->transferFunctionEditor());
    // The ASSERT macros return without a value and need a void function; this one returns a
    // reference, so it can only use EXPECT.
    EXPECT_NE(editor, nullptr);
    return *editor;
  }
  /// Chooses the preset of that row in the list's popup, with the mouse.
  static void choose(TransferFuncWin& n_Editor, int n_Row) {
    QComboBox* list = n_Editor.cob_Presets;
    list->showPopup();
    QAbstractItemView* view = list->view();
    // The popup is a window of its own, and a click sent before it is exposed could miss the row.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    // visualRect answers in viewport coordinates, which is why the click goes to the viewport and
    // not to the view.
    const QRect row = view->visualRect(view->model()->index(n_Row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    // The closed popup tells that the click was taken. A failed ASSERT ends only this helper, not
    // the test that called it.
    ASSERT_TRUE(waitFor([&] { return !view->window()->isVisible(); }, 5000));
  }
};

TEST_F(Presets, TheEditorListsThemAndOKTakesOneAsItsFileHoldsIt) {
  TransferFuncWin& editor = openEditor();
  QStringList titles;
  for (int row = 0; row < editor.cob_Presets->count(); ++row) titles << editor.cob_Presets->itemText(row);
  // The order matters beyond this test, since the others choose by row: 2 is "CT lung" and 5 is
  // "Greyscale ramp".
  EXPECT_EQ(titles, (QStringList{"CT bone", "CT soft tissue", "CT lung", "MR T1 brain", "MR T1 skin",
                                 "Greyscale ramp"}));
  EXPECT_TRUE(editor.cob_Presets->isEnabled());
  // No row is current in a fresh editor, so opening it does not look as if a preset had been
  // taken.
  EXPECT_EQ(editor.cob_Presets->currentIndex(), -1);
  EXPECT_EQ(editor.cob_Presets->itemData(0, Qt::ToolTipRole).toString(),
            QStringLiteral("bone above 200 HU, ivory to white"));

  choose(editor, 0);
  const auto bone = presetFunction("ct-bone");
  ASSERT_NE(bone, nullptr);
  // The editor shows the file's samples in its panel's pixels.
  EXPECT_EQ(editor.opacitySamples(),
            Transferfunction::convertOpacitySamplesToDrawMode(
                bone->OpacitySamples(), TransferFuncWin::PANELWIDTH, TransferFuncWin::PANELHEIGHT));
  EXPECT_EQ(editor.BackColor(), bone->BackColor());
  QTest::mouseClick(editor.but_OK, Qt::LeftButton);
  QTest::qWait(20);
  EXPECT_EQ(window->transferFunctionEditor(), nullptr);
  // The window's input function is the file's, as "Load  Transferfunction" of it gives.
  const auto& input = window->inputTransferFunction();
  // The samples must equal the file's exactly, although the editor works in panel pixels: an
  // unedited preset may not lose precision on the way through them.
  EXPECT_EQ(input->OpacitySamples(), bone->OpacitySamples());
  EXPECT_EQ(input->ColorSamples(), bone->ColorSamples());
  EXPECT_EQ(input->BackColor(), bone->BackColor());
  EXPECT_EQ(input->InterpolationFactor(), bone->InterpolationFactor());
  EXPECT_EQ(input->FunctionLength(), Volume::DataLoader::DensityScope);
  // The frequencies depend on the length they are calculated for, so the file's function gets
  // DensityScope too before the tables are compared.
  bone->calculateOpacityFrequency(Volume::DataLoader::DensityScope);
  bone->calculateColorFrequency(Volume::DataLoader::DensityScope);
  EXPECT_EQ(input->OpacityFrequency(), bone->OpacityFrequency());
  EXPECT_EQ(input->ColorFrequency(), bone->ColorFrequency());
}

TEST_F(Presets, CancelKeepsTheFunctionAndEditsGoThroughThePanel) {
  // Copies the function object; a second pointer to it would compare the function with itself if
  // it were changed in place.
  const auto before = *window->inputTransferFunction();
  {
    // The block ends the life of this reference with the editor that Cancel closes; the second
    // half opens the editor anew.
    TransferFuncWin& editor = openEditor();
    choose(editor, 2);
    QTest::mouseClick(editor.but_Cancel, Qt::LeftButton);
    QTest::qWait(20);
  }
  EXPECT_EQ(window->inputTransferFunction()->OpacitySamples(), before.OpacitySamples());
  EXPECT_EQ(window->inputTransferFunction()->FunctionLength(), before.FunctionLength());

  // Chosen, then edited: OK writes what the panel shows.
  TransferFuncWin& editor = openEditor();
  choose(editor, 5);
  QTest::mouseClick(editor.pan_Histogram, Qt::LeftButton, Qt::NoModifier, QPoint(300, 40));
  // Samples are keyed by panel x, so the click at x = 300 must have made the key 300. Without it
  // the rest would test an unedited preset.
  ASSERT_EQ(editor.opacitySamples().count(300), 1u);
  const auto shown = editor.opacitySamples();
  QTest::mouseClick(editor.but_OK, Qt::LeftButton);
  QTest::qWait(20);
  // After an edit the expected samples are the panel's pixels converted back, not the file's own
  // as in the test before.
  EXPECT_EQ(window->inputTransferFunction()->OpacitySamples(),
            Transferfunction::convertOpacitySamplesToSaveMode(shown, TransferFuncWin::PANELWIDTH,
                                                              TransferFuncWin::PANELHEIGHT));
}

TEST_F(Presets, ABrokenPresetFileIsReportedAndChangesNothing) {
  TempDir dir;
  // An element that is never closed is not well-formed XML. The temporary stream closes at the end
  // of the statement, so the file is complete before the editor reads it.
  std::ofstream(dir.file("ct-lung.xml")) << "<Transferfunction functionLength=\"4096\">";
  setenv("PRAMO_PRESET_DIR", dir.path().c_str(), 1);
  TransferFuncWin& editor = openEditor();
  const auto shown = editor.opacitySamples();
  answers.clear();
  // Row 2 is "CT lung", the preset whose broken file was written above.
  choose(editor, 2);
  ASSERT_EQ(answers.messages.size(), 1u) << answers.captions();
  EXPECT_EQ(answers.messages[0].caption, QStringLiteral("Error by reading the Transfer Function-File"));
  EXPECT_TRUE(answers.messages[0].text.contains(QStringLiteral("ct-lung.xml"))) << answers.captions();
  EXPECT_EQ(editor.opacitySamples(), shown);
  editor.close();
}

/// Runs a program; its exit status (and its standard error in n_Error).
int run(const QString& n_Program, const QStringList& n_Arguments, QString* n_Error) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // A value inherited from the shell would send the started pramo-cli to another directory than
  // the prefix.
  environment.remove(QStringLiteral("PRAMO_PRESET_DIR"));
  process.setProcessEnvironment(environment);
  process.start(n_Program, n_Arguments);
  // -1 stands for a program that did not start or took longer than 300 seconds; n_Error is then
  // left as it was.
  if (!process.waitForFinished(300000)) return -1;
  *n_Error = QString::fromLocal8Bit(process.readAllStandardError() + process.readAllStandardOutput());
  return process.exitCode();
}

TEST(PresetsInstalled, TheInstallPutsThemWhereTheInstalledProgramFindsThem) {
  TempDir prefix;
  QString output;
  ASSERT_EQ(run(QStringLiteral("cmake"),
                {QStringLiteral("--install"), QStringLiteral(PRAMO_BINARY_DIR), QStringLiteral("--prefix"),
                 QString::fromStdString(prefix.path().string()), QStringLiteral("--component"),
                 QStringLiteral("presets")},
                &output),
            0)
      << output.toStdString();
  const fs::path presets = prefix / "share" / "pramo" / "presets";
  for (const auto& preset : Import::transferFunctionPresets()) {
    const std::string name = std::string(preset.id) + ".xml";
    ASSERT_TRUE(fs::is_regular_file(presets / name)) << name;
    EXPECT_EQ(readAll((presets / name).string()), readAll(PRAMO_SOURCE_DIR "/examples/presets/" + name));
  }

  // A program in the prefix's bin/ reads the presets there: with the installed "ct-bone" made a
  // greyscale ramp, its picture is the ramp's and not the source tree's bone.
  fs::create_directories(prefix / "bin");
  const fs::path cli = prefix / "bin" / "pramo-cli";
  fs::copy_file(PRAMO_BINARY_DIR "/pramo-cli", cli);
  // Has to follow the loop above, which expects the installed file to equal the source tree's.
  fs::copy_file(PRAMO_SOURCE_DIR "/examples/presets/greyscale.xml", presets / "ct-bone.xml",
                fs::copy_options::overwrite_existing);
  // n_Raw names both outputs: "ramp.raw" gives ramp.raw and ramp.raw.png in the prefix.
  const auto render = [&](const std::string& n_Tf, const std::string& n_Raw) {
    return run(QString::fromStdString(cli.string()),
               {QStringLiteral("render"), QString::fromStdString(sampleFile("head.dat")),
                QStringLiteral("-o"), QString::fromStdString(prefix.file(n_Raw + ".png")),
                QStringLiteral("--raw"), QString::fromStdString(prefix.file(n_Raw)),
                QStringLiteral("--resolution"), QStringLiteral("64"), QStringLiteral("--quiet"),
                QStringLiteral("--pipeline"), QString::fromStdString("0=TF_PHONG_DVR,tf=" + n_Tf)},
               &output);
  };
  ASSERT_EQ(render("preset:ct-bone", "installed.raw"), 0) << output.toStdString();
  ASSERT_EQ(render(PRAMO_SOURCE_DIR "/examples/presets/greyscale.xml", "ramp.raw"), 0)
      << output.toStdString();
  ASSERT_EQ(render(PRAMO_SOURCE_DIR "/examples/presets/ct-bone.xml", "bone.raw"), 0) << output.toStdString();
  EXPECT_EQ(readAll(prefix.file("installed.raw")), readAll(prefix.file("ramp.raw")));
  // Gives the equality above its meaning: if both functions drew the same picture, it could not
  // tell which file was read.
  EXPECT_NE(readAll(prefix.file("installed.raw")), readAll(prefix.file("bone.raw")));
}

}  // namespace
}  // namespace Pramo::Testing
