/*
 * Drives the mask-loading dialog against a real session and checks the name it proposes, when OK
 * is enabled, and what each outcome leaves behind. The fixture writes a small volume and a mask to
 * a temporary directory and loads the volume before a test opens the dialog. The callbacks given
 * to the dialog record into fixture members, so a test presses a button and then reads the errors,
 * the handler count and the session's object count. The about window is checked separately,
 * without the fixture.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "scene/Session.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "support/VolumeFiles.h"
#include "ui/AboutWin.h"
#include "ui/ObjectDescriptionInput.h"
#include "ui/ProgressWin.h"
#include "volume/VolumeData.h"

using Pramo::ObjectDescriptionInput;
using Pramo::Scenes::Session;
namespace T = Pramo::Testing;

namespace {

/// A 4 × 4 × 2 volume and a mask marking its first half.
class ObjectDescriptionInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto volume = directory / "volume.dat";
    std::vector<uint16_t> words;
    // 4 × 4 × 2 = 32 voxels, so the values run from 0 to 3100 in steps of 100.
    for (uint16_t v = 0; v < 32; ++v) words.push_back(static_cast<uint16_t>(v * 100));
    T::writeVolumeFile(volume, 4, 4, 2, words);
    mask = directory.file("liver.mask");
    // Four bytes hold one bit for each of the 32 voxels. The explicit length is needed because the
    // literal contains zero bytes: without it the string would end after the two 0xFF bytes.
    T::writeFile(mask, std::string("\xFF\xFF\x00\x00", 4));

    session = std::make_shared<Session>();
    ASSERT_TRUE(session->loadVolume(volume.string(), 1, nullptr));
  }

  ObjectDescriptionInput* makeDialog() { return makeDialog(mask); }
  ObjectDescriptionInput* makeDialog(const std::string& n_Mask) {
    // Created without a parent and held by the tests in a QPointer, which turns null once the
    // dialog is destroyed. Both callbacks capture the fixture, so they must not run after it is
    // gone.
    auto* dialog = new ObjectDescriptionInput(
        session, n_Mask, [this] { ++handlerRuns; }, nullptr, nullptr);
    // Caption and message are joined into one string, so a single comparison covers both.
    dialog->setErrorReporter([this](const QString& caption, const QString& message) {
      errors.push_back((caption + " | " + message).toStdString());
    });
    dialog->show();
    return dialog;
  }

  // Declared first and so destroyed last, after the fixture has released its session.
  T::TempDir directory;
  std::string mask;
  std::shared_ptr<Session> session;
  int handlerRuns = 0;
  std::vector<std::string> errors;
};

}  // namespace

TEST(ObjectDescriptionInputNameTest, ProposesTheFileNameWithoutDirectoryAndExtension) {
  struct Case {
    const char* path;
    const char* name;
  };
  // Both separator styles count, only the last extension is dropped (left.kidney.mask gives
  // left.kidney), and a dot in a directory name is not an extension.
  const Case cases[] = {{R"(C:\data\liver.mask)", "liver"},
                        {"/data/masks/left.kidney.mask", "left.kidney"},
                        {"tumour.mask", "tumour"},
                        {"/data.dir/vessels", "vessels"},
                        {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(ObjectDescriptionInput::proposeObjectName(c.path), c.name) << c.path;
}

TEST_F(ObjectDescriptionInputTest, ProposesTheNameAndEnablesOkOnlyWithAName) {
  QPointer<ObjectDescriptionInput> dialog = makeDialog();
  EXPECT_EQ(dialog->windowTitle(), "Open Mask (.MASK) File");
  EXPECT_EQ(dialog->teb_MaskFile->text().toStdString(), mask);
  EXPECT_TRUE(dialog->teb_MaskFile->isReadOnly());
  EXPECT_EQ(dialog->teb_Description->text(), "liver");
  EXPECT_TRUE(dialog->but_OK->isEnabled());
  // Real key events empty the field, so the button must follow the user's typing.
  dialog->teb_Description->selectAll();
  QTest::keyClick(dialog->teb_Description, Qt::Key_Backspace);
  EXPECT_FALSE(dialog->but_OK->isEnabled());
  QTest::keyClicks(dialog->teb_Description, "x");
  EXPECT_TRUE(dialog->but_OK->isEnabled());
  dialog->close();
}

TEST_F(ObjectDescriptionInputTest, RefusesAnExistingNameButAcceptsOneDifferingInCase) {
  QPointer<ObjectDescriptionInput> dialog = makeDialog();
  // Loading the volume already created one object with this name.
  dialog->teb_Description->setText("Allgemein");
  QTest::mouseClick(dialog->but_OK, Qt::LeftButton);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(
      errors[0],
      "Error by reading the .MASK File | The given object name is already used. Please choose a different "
      "name for this object.");
  EXPECT_EQ(session->dataset()->ObjectCount(), 1);
  // Nothing switches, and the dialog stays open for another name.
  EXPECT_EQ(handlerRuns, 0);
  // A close that was merely queued would take effect here, so the checks below would notice it.
  T::processEvents();
  ASSERT_FALSE(dialog.isNull());
  EXPECT_TRUE(dialog->isVisible());

  dialog->teb_Description->setText("allgemein");
  auto progress = std::make_shared<Pramo::ProgressWin>(
      "Loading Process Control", "The mask data is being loaded into the datastructure now");
  dialog->setProgressBarDisplay(progress);
  QTest::mouseClick(dialog->but_OK, Qt::LeftButton);
  EXPECT_EQ(errors.size(), 1u);
  ASSERT_EQ(session->dataset()->ObjectCount(), 2);
  // Index 0 is the object that came with the volume; the mask's object follows it.
  const auto* object = session->dataset()->getObjectMember(1);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->ObjectDescription(), "allgemein");
  EXPECT_EQ(handlerRuns, 1);
  EXPECT_FALSE(progress->isWindowActive());  // the loader closed it
  // The session knows where the object came from.
  ASSERT_EQ(session->objects().size(), 2u);
  EXPECT_EQ(session->objects()[1].MaskFile, mask);
  // Deletion may wait for the event loop, so events run before the pointer is checked.
  T::processEvents();
  EXPECT_TRUE(dialog.isNull());
}

TEST_F(ObjectDescriptionInputTest, AFailedReadShowsTheErrorAndDoesNotStartTheHandler) {
  // The directory exists but this file was never written, so the name is accepted and the read
  // itself fails.
  QPointer<ObjectDescriptionInput> dialog = makeDialog((directory / "missing.mask").string());
  QTest::mouseClick(dialog->but_OK, Qt::LeftButton);
  ASSERT_EQ(errors.size(), 1u);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(errors[0].rfind("Error by reading the .MASK File | ", 0), 0u);
  EXPECT_NE(errors[0].find("missing.mask"), std::string::npos);
  EXPECT_EQ(handlerRuns, 0);
  EXPECT_EQ(session->dataset()->ObjectCount(), 1);
}

TEST_F(ObjectDescriptionInputTest, CancelAddsNothing) {
  QPointer<ObjectDescriptionInput> dialog = makeDialog();
  QTest::mouseClick(dialog->but_Cancel, Qt::LeftButton);
  T::processEvents();
  EXPECT_TRUE(dialog.isNull());
  EXPECT_EQ(handlerRuns, 0);
  EXPECT_EQ(session->dataset()->ObjectCount(), 1);
}

TEST(AboutWinTest, ShowsItsTextsAndOkCloses) {
  QPointer<Pramo::AboutWin> about = new Pramo::AboutWin;
  about->show();
  EXPECT_EQ(about->windowTitle(), "About Pramo Volume RayCaster");
  EXPECT_EQ(about->size(), QSize(292, 266));
  EXPECT_TRUE(about->lab_Names->font().bold());
  EXPECT_FALSE(about->lab_GeneralInfo->text().isEmpty());
  QTest::mouseClick(about->but_Close, Qt::LeftButton);
  T::processEvents();
  EXPECT_TRUE(about.isNull());
}
