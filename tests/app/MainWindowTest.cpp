// The main window at start, after a load, in its two-level state and while busy.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <fstream>

#include "AppTestSupport.h"
#include "app/DecimalSpinBox.h"
#include "app/EnterLineEdit.h"
#include "display/OpenGLCanvas.h"
#include "display/OpenGLPreviewCanvas.h"
#include "ui/ProgressWin.h"

namespace Pramo::Testing {
namespace {

// The index counts the bar's actions from the left, starting at 0. QList::at does no range
// handling, so it must be smaller than the number of menus. The returned text keeps the mnemonic
// mark, hence "&File" and not "File" below.
QString menuText(QMenuBar* n_Bar, int n_Index) { return n_Bar->actions().at(n_Index)->text(); }

// Nothing is loaded here, so this pins the built-in defaults and the disabled state. Texts are
// compared exactly: a changed caption, shortcut or default in the window has to be changed here as
// well.
TEST(MainWindow, StartsWithTheSpecifiedControls) {
  auto w = openWindow();
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Pramo RayCaster"));
  EXPECT_EQ(menuText(control<QMenuBar>(*w, "mam_MenueBar"), 0), QStringLiteral("&File"));
  EXPECT_EQ(menuText(control<QMenuBar>(*w, "mam_MenueBar"), 1), QStringLiteral("Settings"));
  EXPECT_EQ(menuText(control<QMenuBar>(*w, "mam_MenueBar"), 2), QStringLiteral("&View"));
  EXPECT_EQ(menuText(control<QMenuBar>(*w, "mam_MenueBar"), 3), QStringLiteral("Tools"));
  EXPECT_EQ(menuText(control<QMenuBar>(*w, "mam_MenueBar"), 4), QStringLiteral("&Help"));
  // The two spaces between the words belong to the expected caption, as do the four leading ones
  // of the next entry; tidying them makes the comparison fail.
  EXPECT_EQ(control<QAction>(*w, "subItem_LoadTransFunc")->text(), QStringLiteral("Load  Transferfunction"));
  EXPECT_EQ(control<QAction>(*w, "subItem_PreviewDefaultPosition")->text(),
            QStringLiteral("    Default Position"));
  EXPECT_EQ(control<QAction>(*w, "subItem_LoadDataFile")->shortcut(), QKeySequence(QStringLiteral("Ctrl+D")));
  EXPECT_EQ(control<QAction>(*w, "subItem_SaveRenderedPicture")->shortcut(),
            QKeySequence(QStringLiteral("Ctrl+S")));
  EXPECT_EQ(control<QAction>(*w, "subItem_AnimationEditor")->shortcut(),
            QKeySequence(QStringLiteral("Ctrl+A")));
  // The two light views are checked as a pair: relative is on and absolute is off at the start.
  EXPECT_TRUE(control<QAction>(*w, "subItem_RelativeLightView")->isChecked());
  EXPECT_FALSE(control<QAction>(*w, "subItem_AbsoluteLightView")->isChecked());
  EXPECT_TRUE(control<QAction>(*w, "subItem_PreviewCanvas")->isChecked());
  EXPECT_TRUE(control<QAction>(*w, "subItem_4DRegression")->isChecked());
  EXPECT_TRUE(control<QAction>(*w, "subItem_VoxelIDNN")->isChecked());
  EXPECT_TRUE(control<QAction>(*w, "subItem_DensityTL")->isChecked());
  EXPECT_FALSE(control<QAction>(*w, "subItem_LiveRendering")->isChecked());
  // Expects a window that found no hardware renderer: the action stays in place but disabled, and
  // its tool tip gives the reason.
  EXPECT_FALSE(control<QAction>(*w, "subItem_HardwareRenderer")->isEnabled());
  EXPECT_EQ(control<QAction>(*w, "subItem_HardwareRenderer")->toolTip(),
            QStringLiteral("No hardware renderer is available"));

  // The Basics tab with the built-in defaults.
  EXPECT_EQ(control<QSlider>(*w, "trb_ImageRes")->value(), 16);
  EXPECT_EQ(control<QSlider>(*w, "trb_CanvasSize")->value(), 16);
  // The slider's value is not the pixel count: position 16 goes with 512 pixels in the label, a
  // ratio of 32.
  EXPECT_EQ(control<QLabel>(*w, "lab_ImageRes")->text(), QStringLiteral("Image Resolution: 512 x 512"));
  EXPECT_EQ(control<QLabel>(*w, "lab_CanvasSize")->text(), QStringLiteral("Canvas Size: 512 x 512"));
  EXPECT_EQ(control<QComboBox>(*w, "cob_SamplingFactor")->currentText(), QStringLiteral("Normalsampling"));
  EXPECT_EQ(control<EnterLineEdit>(*w, "tex_SamplingDist")->text(), QStringLiteral("0.7"));
  // A QSlider holds whole numbers, so the 0.7 of the text box appears here as 7. The two have to
  // be kept in step by a factor of ten.
  EXPECT_EQ(control<QSlider>(*w, "trb_SamplingDist")->value(), 7);
  // EXPECT_EQ compares floating-point values without a tolerance, so the box has to return
  // precisely the value of the literal, for 0.01 as well.
  EXPECT_EQ(control<DecimalSpinBox>(*w, "nud_OpacityThreshold")->value(), 1.0);
  EXPECT_EQ(control<DecimalSpinBox>(*w, "nud_GradientThreshold")->value(), 0.01);
  // These two compare the shown text instead of the value, which also fixes the number of
  // decimals: two for "0.50", none for "10".
  EXPECT_EQ(control<DecimalSpinBox>(*w, "nud_Ambient")->text(), QStringLiteral("0.50"));
  EXPECT_EQ(control<DecimalSpinBox>(*w, "nud_SpExponent")->text(), QStringLiteral("10"));
  EXPECT_EQ(control<EnterLineEdit>(*w, "tex_MipThreshold")->text(), QStringLiteral("255"));
  EXPECT_EQ(control<EnterLineEdit>(*w, "tex_ContourThreshold")->text(), QStringLiteral("1"));
  // The suffix matters: 5.12 has no exact binary form, so a float result compared with the double
  // 5.12 would not be equal.
  EXPECT_EQ(w->stepLength(), 5.12f);

  // Status bar and the no-data state.
  EXPECT_EQ(control<QLabel>(*w, "sbp_Status")->text(), QStringLiteral("No data is loaded"));
  // The gradient and voxel labels must agree with the menu entries found checked above,
  // 4DRegression and VoxelIDNN.
  EXPECT_EQ(control<QLabel>(*w, "sbp_Gradient")->text(), QStringLiteral("4DLinReg"));
  EXPECT_EQ(control<QLabel>(*w, "sbp_VoxelIDMode")->text(), QStringLiteral("VoxelID: NN"));
  // The width is held to a range with both ends allowed: 177 and 222 pass, 176 and 223 fail.
  EXPECT_LE(control<QLabel>(*w, "sbp_VolumeDimension")->width(), 222);
  EXPECT_GE(control<QLabel>(*w, "sbp_VolumeDimension")->width(), 177);
  EXPECT_LE(control<QLabel>(*w, "sbp_RenderMode")->width(), 30);
  // For a widget, isEnabled is also false when one of its parents is disabled, so this tells that
  // the user cannot reach it, not which widget was switched off.
  EXPECT_FALSE(control<QTabWidget>(*w, "tab_RenderControl")->isEnabled());
  EXPECT_FALSE(control<QPushButton>(*w, "but_Render")->isEnabled());
  EXPECT_FALSE(control<QAction>(*w, "subItem_LoadMaskFile")->isEnabled());
  EXPECT_FALSE(control<QAction>(*w, "subItem_SaveRenderedPicture")->isEnabled());
  EXPECT_FALSE(control<QToolButton>(*w, "tbMenuItem_Rendering")->isEnabled());
  EXPECT_EQ(control<QComboBox>(*w, "tbc_ViewDirection")->currentText(), QStringLiteral("along pos. Z"));
  EXPECT_EQ(control<QComboBox>(*w, "tbc_RenderLevel")->currentText(), QStringLiteral("Standard"));

  // The canvas sub-window and its panel keep their geometry.
  EXPECT_EQ(w->canvasWindow()->size(), QSize(786, 799));
  // The drawing area has to match the 512 x 512 that the canvas size label shows.
  EXPECT_EQ(w->canvas()->getCanvas()->size(), QSize(512, 512));
  EXPECT_EQ(control<QDockWidget>(*w, "ctb_RenderControl")->width(), 225);
  // An ASSERT ends the test here if there is no preview, because the next two lines dereference
  // the pointer.
  ASSERT_NE(w->previewCanvas(), nullptr);
  EXPECT_EQ(w->previewCanvas()->panel()->size(), QSize(200, 200));
  EXPECT_EQ(w->previewCanvas()->SystemStatus(), OpenGLPreviewCanvas::NODATALOADED);
}

// Offenders are collected and reported together with object name and class, so one run shows the
// whole list instead of stopping at the first.
TEST(MainWindow, EveryControlHasAnAccessibleName) {
  auto w = openWindow();
  QStringList unnamed;
  // findChildren searches recursively, so controls deep inside panels and held windows are visited
  // too; unlike the object name test, this one does not leave the held windows out.
  for (QWidget* child : w->findChildren<QWidget*>()) {
    // qobject_cast also matches derived classes: QAbstractSlider covers sliders and scroll bars,
    // which is why scroll bars have to be taken out again below.
    const bool control = qobject_cast<QAbstractButton*>(child) || qobject_cast<QComboBox*>(child) ||
                         qobject_cast<QAbstractSlider*>(child) || qobject_cast<QAbstractSpinBox*>(child) ||
                         qobject_cast<QLineEdit*>(child);
    // isVisibleTo asks whether the child would show if the window did, so the window itself may be
    // hidden. Controls on a tab page that is not in front are hidden by Qt and therefore skipped.
    if (!control || !child->isVisibleTo(w.get())) continue;
    // Qt's own parts (scroll bars, the tool bars' extension buttons) are named by Qt.
    if (child->objectName().startsWith(QLatin1String("qt_")) || qobject_cast<QScrollBar*>(child)) continue;
    // Qt names buttons by their text; everything else needs one of its own.
    const auto* button = qobject_cast<QAbstractButton*>(child);
    // A button with only an icon has an empty text, falls through here and must have an accessible
    // name.
    if (button && !button->text().isEmpty()) continue;
    // Spin boxes and editable combo boxes contain a line edit of their own as a direct child. The
    // outer control is visited separately and carries the name, so the inner edit is passed over.
    if (qobject_cast<QLineEdit*>(child) && qobject_cast<QAbstractSpinBox*>(child->parentWidget())) continue;
    if (qobject_cast<QLineEdit*>(child) && qobject_cast<QComboBox*>(child->parentWidget())) continue;
    if (child->accessibleName().isEmpty())
      unnamed << child->objectName() + QStringLiteral(" (") + child->metaObject()->className() + ")";
  }
  EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();
}

// Unlike the accessible name test, this does not ask for visibility, so controls on hidden tab
// pages count as well. Widgets and actions are gathered into one list and reported at the end.
TEST(MainWindow, EveryControlHasItsObjectName) {
  auto w = openWindow();
  // Matching is literal and case-sensitive, so both spellings, tbMenuItem_ and tbMenueItem_, need
  // their own entry. A control with a new kind of prefix fails until the prefix is added here.
  static const char* const PREFIXES[] = {
      "lab_", "but_", "nud_", "trb_", "cob_", "chb_",        "rab_",         "tex_",     "pan_",      "grb_",
      "tab_", "sbp_", "tbl_", "tbc_", "tbb_", "tbMenuItem_", "tbMenueItem_", "subItem_", "tbSubItem_"};
  // An object without a name matches no prefix and so counts as unnamed.
  const auto named = [](const QObject* n_Object) {
    return std::any_of(std::begin(PREFIXES), std::end(PREFIXES), [n_Object](const char* n_Prefix) {
      return n_Object->objectName().startsWith(QLatin1String(n_Prefix));
    });
  };
  // The main window's own controls, not those of the windows it holds (preview, canvas, dialogs).
  const auto ours = [&w](const QObject* n_Object) {
    // The walk begins at the parent, so the object itself is not examined; the widget loop asks
    // child->isWindow() for that. A label inside an MDI sub-window meets that sub-window on the
    // way up and is rejected, while one in a docked panel reaches the main window and is accepted.
    for (const QObject* up = n_Object->parent(); up && up != w.get(); up = up->parent())
      if (const auto* widget = qobject_cast<const QWidget*>(up);
          widget && (widget->isWindow() || qobject_cast<const QMdiSubWindow*>(widget)))
        return false;
    return true;
  };
  QStringList unnamed;
  for (QWidget* child : w->findChildren<QWidget*>()) {
    // Labels, tab widgets and group boxes count here too. The inner line edits of spin boxes and
    // combo boxes are ruled out within the condition itself.
    const bool control =
        qobject_cast<QAbstractButton*>(child) || qobject_cast<QComboBox*>(child) ||
        qobject_cast<QAbstractSlider*>(child) || qobject_cast<QAbstractSpinBox*>(child) ||
        qobject_cast<QLabel*>(child) || qobject_cast<QTabWidget*>(child) || qobject_cast<QGroupBox*>(child) ||
        (qobject_cast<QLineEdit*>(child) && !qobject_cast<QAbstractSpinBox*>(child->parentWidget()) &&
         !qobject_cast<QComboBox*>(child->parentWidget()));
    // Qt's own parts (scroll bars, a tab bar's scroll buttons) are named by Qt.
    if (!control || !ours(child) || child->isWindow() ||
        child->objectName().startsWith(QLatin1String("qt_")) ||
        child->objectName().startsWith(QLatin1String("Scroll")) || qobject_cast<QScrollBar*>(child))
      continue;
    // A tool bar's button for an action is Qt's; the action carries the name.
    if (auto* button = qobject_cast<QToolButton*>(child); button && button->defaultAction()) continue;
    if (!named(child))
      unnamed << child->objectName() + QStringLiteral(" (") + child->metaObject()->className() + ")";
  }
  // Besides Qt's own items, the condition skips actions with an empty text, such as plain
  // separators, and actions that have not been added to any widget or menu.
  for (QAction* action : w->findChildren<QAction*>()) {
    // A submenu's own item and Qt's view toggles are named by Qt.
    if (action->menu() || !ours(action) || action->text().isEmpty() || !action->associatedObjects().size() ||
        qobject_cast<QDockWidget*>(action->parent()) || qobject_cast<QToolBar*>(action->parent()))
      continue;
    if (!named(action))
      unnamed << action->objectName() + QStringLiteral(" (QAction \"") + action->text() + "\")";
  }
  EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();
}

TEST(MainWindow, LoadingTheSampleMakesItReady) {
  auto w = openWindow();
  ModalAnswerer answers;
  // The remaining checks depend on loaded data, so a failed load ends the test, and the captions
  // of the dialogs met on the way are printed as a hint.
  ASSERT_TRUE(loadThroughMenu(*w, answers, sampleFile("head.dat"))) << answers.captions();
  // The trailing [*] is Qt's placeholder for the modified mark. windowTitle returns it as it was
  // set, even though the title bar does not show it literally.
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Pramo RayCaster - [loaded dataset] head.dat[*]"));
  EXPECT_EQ(control<QLabel>(*w, "sbp_VolumeDimension")->text(),
            QStringLiteral("Current Volume Dimension: 40 x 40 x 40"));
  EXPECT_EQ(control<QLabel>(*w, "sbp_Status")->text(), QStringLiteral("Ready"));
  EXPECT_EQ(control<QLabel>(*w, "sbp_ViewDirection")->text(), QStringLiteral("View:   0  |  0  |  1"));
  EXPECT_EQ(control<QLabel>(*w, "sbp_LightDirection")->text(), QStringLiteral("Light:   0  |  0  |  1"));
  // Only the beginning is compared, so later digits are free: 0.0781 passes, 0.079 does not.
  EXPECT_TRUE(
      control<QLabel>(*w, "sbp_RayDistance")->text().startsWith(QStringLiteral("Ray Distance: 0.078")));
  EXPECT_TRUE(control<QTabWidget>(*w, "tab_RenderControl")->isEnabled());
  EXPECT_TRUE(control<QPushButton>(*w, "but_Render")->isEnabled());
  EXPECT_TRUE(control<QToolButton>(*w, "but_LoadMaskFile")->isEnabled());
  // With no mask loaded the general object is the sole entry, so there is neither a second level
  // to switch on nor an object that may be deleted.
  EXPECT_FALSE(control<QCheckBox>(*w, "chb_TwoLevelVR")->isEnabled());
  EXPECT_FALSE(control<QToolButton>(*w, "but_DeleteVolumeObject")->isEnabled());
  EXPECT_FALSE(control<QAction>(*w, "tbSubItem_StopRendering")->isEnabled());
  // Loading alone does not enable saving; the rendering test shows it enabled once a picture has
  // been drawn.
  EXPECT_FALSE(control<QAction>(*w, "subItem_SaveRenderedPicture")->isEnabled());
  EXPECT_EQ(control<QComboBox>(*w, "tbc_FilePath")->count(), 1);
  EXPECT_EQ(control<QComboBox>(*w, "cob_TransObj")->currentText(), QStringLiteral("Allgemein"));
  EXPECT_EQ(control<QComboBox>(*w, "cob_PramoCompositing")->currentText(),
            QStringLiteral("Maximum Importance"));
  EXPECT_EQ(control<QComboBox>(*w, "cob_PramoModulation")->currentText(),
            QStringLiteral("Color and Opacity"));
  EXPECT_EQ(w->previewCanvas()->SystemStatus(), OpenGLPreviewCanvas::READY);
  EXPECT_EQ(w->previewCanvas()->OriginalImagePlane(), w->imagePlane());
  EXPECT_TRUE(answers.messages.empty()) << answers.captions();

  // The same file again: no second entry in the path list, and it stays selected.
  ASSERT_TRUE(loadThroughMenu(*w, answers, sampleFile("head.dat")));
  EXPECT_EQ(control<QComboBox>(*w, "tbc_FilePath")->count(), 1);
  EXPECT_EQ(control<QComboBox>(*w, "tbc_FilePath")->currentIndex(), 0);
}

TEST(MainWindow, RenderingReturnsToReadyAndEnablesSaving) {
  auto w = openWindow();
  ModalAnswerer answers;
  ASSERT_TRUE(loadThroughMenu(*w, answers, sampleFile("head.dat")))
      << answers.captions() << " status " << int(w->systemStatus()) << " busy " << w->isBusy();
  QTest::mouseClick(control<QPushButton>(*w, "but_Render"), Qt::LeftButton);
  // Nothing waits between the click and this check, so the click handler must have set the state
  // before it returned.
  EXPECT_EQ(w->systemStatus(), Neu::RENDERING);
  EXPECT_TRUE(control<QAction>(*w, "tbSubItem_StopRendering")->isEnabled());
  // Both conditions are awaited together, so the checks below do not run while a worker is still
  // busy or before the status has gone back to ready.
  ASSERT_TRUE(waitFor([&] { return !w->isBusy() && w->systemStatus() == Neu::READY; }));
  EXPECT_EQ(control<QLabel>(*w, "sbp_Status")->text(), QStringLiteral("Ready"));
  EXPECT_TRUE(w->canvas()->IsResultDrawn());
  EXPECT_TRUE(control<QAction>(*w, "subItem_SaveRenderedPicture")->isEnabled());
  EXPECT_FALSE(control<QAction>(*w, "tbSubItem_StopRendering")->isEnabled());
  EXPECT_TRUE(answers.messages.empty()) << answers.captions();
}

// The entries of cob_TransObj follow the order of adding: 0 is the general object, 1 is skull, 2
// is brain. The deletions below rely on these positions.
TEST(MainWindow, MasksMakeItTwoLevelAndDeletionReturns) {
  auto w = openWindow();
  ModalAnswerer answers;
  ASSERT_TRUE(loadThroughMenu(*w, answers, sampleFile("head.dat")));
  ASSERT_TRUE(addMask(*w, answers, sampleFile("skull.mask"), QStringLiteral("skull"))) << answers.captions();
  // Adding the first mask switches two-level on by itself; after a plain load the same box is
  // disabled.
  EXPECT_TRUE(control<QCheckBox>(*w, "chb_TwoLevelVR")->isChecked());
  EXPECT_TRUE(control<QCheckBox>(*w, "chb_TwoLevelVR")->isEnabled());
  EXPECT_TRUE(control<QToolButton>(*w, "but_DeleteVolumeObject")->isEnabled());
  EXPECT_TRUE(control<QCheckBox>(*w, "chb_Pramo")->isEnabled());
  // The mask makes this box available but does not tick it, in contrast to the two-level box.
  EXPECT_FALSE(control<QCheckBox>(*w, "chb_Pramo")->isChecked());
  EXPECT_EQ(control<QComboBox>(*w, "cob_TransObj")->count(), 2);
  EXPECT_EQ(control<QComboBox>(*w, "cob_TransObj")->itemText(1), QStringLiteral("skull"));
  EXPECT_NE(w->loader()->getDataset()->getIPramoCompositingModel(), nullptr);
  ASSERT_TRUE(addMask(*w, answers, sampleFile("brain.mask"), QStringLiteral("brain")));
  // Two masks give three entries, so this list has one entry beyond the masks as well.
  EXPECT_EQ(control<QComboBox>(*w, "cob_PramoObject")->count(), 3);

  // Deleting the general object is refused; deleting one mask keeps two-level.
  control<QComboBox>(*w, "cob_TransObj")->setCurrentIndex(0);
  // The button acts on the entry selected in cob_TransObj. It stays enabled for the general
  // object, so the refusal arrives as a message.
  QTest::mouseClick(control<QToolButton>(*w, "but_DeleteVolumeObject"), Qt::LeftButton);
  // This has to be an ASSERT: with an empty list, messages[0] below would read out of range.
  ASSERT_EQ(answers.messages.size(), 1u);
  EXPECT_EQ(answers.messages[0].caption, QStringLiteral("Object could not be deleted"));
  EXPECT_EQ(answers.messages[0].text, QStringLiteral("The overall object must not be deleted."));
  // Messages accumulate in the answerer; without clearing, the next count would be 2 instead of 1.
  answers.clear();
  // Brain, the last entry, goes first, so skull keeps index 1 for the second deletion.
  control<QComboBox>(*w, "cob_TransObj")->setCurrentIndex(2);
  QTest::mouseClick(control<QToolButton>(*w, "but_DeleteVolumeObject"), Qt::LeftButton);
  ASSERT_EQ(answers.messages.size(), 1u);
  EXPECT_EQ(answers.messages[0].caption, QStringLiteral("Object Deletion Success"));
  EXPECT_EQ(answers.messages[0].text,
            QStringLiteral("The deletion of the object \"brain\" has finished successfully."));
  EXPECT_TRUE(control<QCheckBox>(*w, "chb_TwoLevelVR")->isChecked());
  control<QComboBox>(*w, "cob_TransObj")->setCurrentIndex(1);
  QTest::mouseClick(control<QToolButton>(*w, "but_DeleteVolumeObject"), Qt::LeftButton);
  // With the last mask gone, the controls must return to their state after a plain load: two-level
  // off and disabled, nothing to delete, one entry left.
  EXPECT_FALSE(control<QCheckBox>(*w, "chb_TwoLevelVR")->isChecked());
  EXPECT_FALSE(control<QCheckBox>(*w, "chb_TwoLevelVR")->isEnabled());
  EXPECT_FALSE(control<QCheckBox>(*w, "chb_Pramo")->isEnabled());
  EXPECT_FALSE(control<QToolButton>(*w, "but_DeleteVolumeObject")->isEnabled());
  EXPECT_EQ(control<QComboBox>(*w, "cob_TransObj")->count(), 1);
}

}  // namespace
}  // namespace Pramo::Testing
