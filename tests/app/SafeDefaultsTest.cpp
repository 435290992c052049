// Defaults that keep a new user out of trouble: importance-driven rendering with every importance
// at 0 says that it shows nothing, and live rendering while dragging is on where a frame of the
// current size is fast, until the user chooses it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include "AppTestSupport.h"
#include "app/DecimalSpinBox.h"
#include "app/ImportanceGroup.h"
#include "display/OpenGLCanvas.h"

namespace Pramo::Testing {
namespace {

class SafeDefaults : public SampleWindowTest {};

TEST_F(SafeDefaults, ImportanceModeWithEveryImportanceAtZeroSaysSo) {
  ASSERT_TRUE(addMask(*window, answers, sampleFile("skull.mask"), QStringLiteral("skull")));
  ASSERT_TRUE(addMask(*window, answers, sampleFile("lesion.mask"), QStringLiteral("lesion")));
  auto* hint = control<QLabel>(*window, "sbp_Hint");
  auto* beside = control<QLabel>(*window, "lab_PramoHint");
  const auto shown = [&] { return hint->isVisible() && beside->isVisible(); };
  const auto hidden = [&] { return !hint->isVisible() && !beside->isVisible(); };
  EXPECT_TRUE(hidden());
  control<QCheckBox>(*window, "chb_Pramo")->setFocus();
  QTest::keyClick(control<QCheckBox>(*window, "chb_Pramo"), Qt::Key_Space);
  ASSERT_TRUE(control<QCheckBox>(*window, "chb_Pramo")->isChecked());
  EXPECT_TRUE(shown());
  EXPECT_EQ(beside->text(), ImportanceGroup::NOIMPORTANCEHINT);
  EXPECT_NE(hint->text().indexOf(QStringLiteral("importance")), -1);
  // One object with an importance: the hint goes; Reset sets them all to 0 again.
  control<QComboBox>(*window, "cob_PramoObject")->setCurrentIndex(2);
  control<DecimalSpinBox>(*window, "nud_PramoObjectImportance")->setValue(5);
  EXPECT_TRUE(hidden());
  QTest::mouseClick(control<QPushButton>(*window, "but_PramoReset"), Qt::LeftButton);
  EXPECT_TRUE(shown());
  // Off again: nothing to say.
  QTest::keyClick(control<QCheckBox>(*window, "chb_Pramo"), Qt::Key_Space);
  EXPECT_TRUE(hidden());
}

TEST_F(SafeDefaults, LiveRenderingFollowsTheLastFrameUntilTheUserChoosesIt) {
  QAction* live = control<QAction>(*window, "subItem_LiveRendering");
  EXPECT_FALSE(live->isChecked()) << "no frame has been measured yet";
  struct Case {
    double milliseconds;
    bool on;
  } cases[] = {{40, true}, {180, false}, {99.9, true}, {100, false}};
  for (const Case& c : cases) {
    window->applyLiveRenderingDefault(c.milliseconds);
    EXPECT_EQ(live->isChecked(), c.on) << c.milliseconds;
    EXPECT_EQ(window->canvas()->isLiveRendering(), c.on) << c.milliseconds;
  }
  // The user's choice stays.
  live->trigger();
  ASSERT_TRUE(live->isChecked());
  window->applyLiveRenderingDefault(500);
  EXPECT_TRUE(live->isChecked());
  live->trigger();
  window->applyLiveRenderingDefault(10);
  EXPECT_FALSE(live->isChecked());
}

}  // namespace
}  // namespace Pramo::Testing
