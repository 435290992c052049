// The tool windows from the main window: their menu and tool-bar entries with the check marks,
// the editor's function that no tab or object change may replace, the windows that must not
// outlive their data, and the animation worker in the busy rule.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

#include "AppTestSupport.h"
#include "app/DecimalSpinBox.h"
#include "app/TFPreviewPanel.h"
#include "display/OpenGLPreviewCanvas.h"
#include "scene/RenderSetup.h"
#include "ui/AboutWin.h"
#include "ui/AnimationWin.h"
#include "ui/SliceViewer.h"
#include "ui/TransferFuncWin.h"

namespace Pramo::Testing {
namespace {

using VolumeRenderer::SWVolumeRenderer::RenderSetup;

// The tests compare this text and the next one exactly, so a change of wording in the window has
// to be made here too.
const QString EDITOROPEN = QStringLiteral(
    "The Transferfunction Editor is editing the current transfer function, which this would replace. "
    "Please close the editor with OK or Cancel first.");
const QString WAIT = QStringLiteral(
    "Please wait until the rendering process has finished to avoid possible data inconsistency!");

// Fixture for the tests of the windows opened from the main window. Its helpers go through the
// same controls as a user, so a refused change shows in the control's index and in the recorded
// messages, not in a return value.
class ToolWindows : public SampleWindowTest {
 protected:
  // A failed ASSERT leaves a test early, possibly with the animation still running, so the worker
  // is stopped here before the base class tears down. Without a main window or an animation editor
  // the cast gives null and nothing is stopped.
  void TearDown() override {
    if (auto* animation = qobject_cast<AnimationWin*>(window ? window->animationEditor() : nullptr))
      animation->stopAnimation(false);
    SampleWindowTest::TearDown();
  }
  // Null when no editor is open, which the tests use as the sign that it was closed or never
  // opened.
  TransferFuncWin* editor() const { return qobject_cast<TransferFuncWin*>(window->transferFunctionEditor()); }
  /// Selects an object in the list as a user does, with the keyboard.
  void selectObject(int n_Index) {
    control<QComboBox>(*window, "cob_TransObj")->setFocus();
    // Each key press moves one entry, so the way from 0 to 3 selects 1 and 2 as well, and each of
    // these steps can be refused. An index that did not move ends the helper; without that check a
    // refusal would loop forever.
    while (control<QComboBox>(*window, "cob_TransObj")->currentIndex() < n_Index) {
      const int before = control<QComboBox>(*window, "cob_TransObj")->currentIndex();
      QTest::keyClick(control<QComboBox>(*window, "cob_TransObj"), Qt::Key_Down);
      if (control<QComboBox>(*window, "cob_TransObj")->currentIndex() == before) return;  // refused
    }
    while (control<QComboBox>(*window, "cob_TransObj")->currentIndex() > n_Index) {
      const int before = control<QComboBox>(*window, "cob_TransObj")->currentIndex();
      QTest::keyClick(control<QComboBox>(*window, "cob_TransObj"), Qt::Key_Up);
      if (control<QComboBox>(*window, "cob_TransObj")->currentIndex() == before) return;
    }
  }
  // Clicks the middle of the tab on the bar itself. The caller has to read the tab widget's
  // current index to learn whether the change was accepted.
  void clickTab(int n_Tab) {
    QTabBar* bar = control<QTabWidget>(*window, "tab_RenderControl")->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(n_Tab).center());
  }
  // Menu entry first, tool-bar entry second, in the order editor, slice viewer, animation editor.
  // The check mark test picks the last two by their index, so the order matters.
  std::vector<std::pair<QAction*, QAction*>> items() const {
    return {{control<QAction>(*window, "subItem_TransferFuncEditor"),
             control<QAction>(*window, "tbSubItem_TransferFuncEditor")},
            {control<QAction>(*window, "subItem_SliceViewer"),
             control<QAction>(*window, "tbSubItem_SliceViewer")},
            {control<QAction>(*window, "subItem_AnimationEditor"),
             control<QAction>(*window, "tbSubItem_AnimationEditor")}};
  }
};

TEST_F(ToolWindows, TheEditorRefusesWhatWouldReplaceItsFunction) {
  ASSERT_TRUE(addMask(*window, answers, sampleFile("skull.mask"), QStringLiteral("skull")));
  ASSERT_TRUE(addMask(*window, answers, sampleFile("brain.mask"), QStringLiteral("brain")));
  selectObject(1);
  // This value is set but not assigned. A refused action that still read the object's settings
  // back, or reset them, would replace it, and the loop below would notice.
  control<DecimalSpinBox>(*window, "nud_Ambient")->setValue(0.35);
  control<QAction>(*window, "subItem_TransferFuncEditor")->trigger();
  ASSERT_NE(editor(), nullptr);
  const auto function = window->inputTransferFunction();
  ASSERT_EQ(editor()->TransFuncInput(), function);
  // The list holds the general object at 0, the skull at 1 and the brain at 2. The editor is open
  // on 1, so the selections of 2 and 0 try one step in either direction.
  struct Case {
    const char* caption;
    std::function<void()> act;
  } cases[] = {
      {"Renderer Tab Change", [&] { clickTab(1); }},
      {"Renderer Tab Change", [&] { clickTab(3); }},
      {"Object Selection", [&] { selectObject(2); }},
      {"Object Selection", [&] { selectObject(0); }},
      {"Transfer Function loading process",
       [&] { control<QAction>(*window, "subItem_LoadTransFunc")->trigger(); }},
      {"DVR setting error",
       [&] { QTest::mouseClick(control<QPushButton>(*window, "but_DVRReset"), Qt::LeftButton); }},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that the count of one below belongs to this action alone.
    answers.clear();
    c.act();
    ASSERT_EQ(answers.messages.size(), 1u) << c.caption << " " << answers.captions();
    EXPECT_EQ(answers.messages[0].caption, QString::fromLatin1(c.caption));
    EXPECT_EQ(answers.messages[0].text, EDITOROPEN);
    EXPECT_EQ(answers.messages[0].icon, QMessageBox::Warning);
    // The controls stay as they were, and the editor's function stays the window's.
    EXPECT_EQ(control<QTabWidget>(*window, "tab_RenderControl")->currentIndex(), 0) << c.caption;
    // Both controls must be back at the values they had before the action, since the next case
    // starts from the same state.
    EXPECT_EQ(control<QComboBox>(*window, "cob_TransObj")->currentIndex(), 1) << c.caption;
    EXPECT_EQ(control<DecimalSpinBox>(*window, "nud_Ambient")->value(), 0.35) << c.caption;
    EXPECT_EQ(window->inputTransferFunction(), function) << c.caption;
    EXPECT_NE(editor(), nullptr) << c.caption;
  }
  // Once the editor is closed, the same changes go through.
  QTest::mouseClick(editor()->but_Cancel, Qt::LeftButton);
  // Drops the last refusal, so that the check for no messages covers just the two changes that
  // follow.
  answers.clear();
  clickTab(1);
  EXPECT_EQ(control<QTabWidget>(*window, "tab_RenderControl")->currentIndex(), 1);
  selectObject(2);
  EXPECT_EQ(control<QComboBox>(*window, "cob_TransObj")->currentIndex(), 2);
  EXPECT_TRUE(answers.messages.empty()) << answers.captions();
}

TEST_F(ToolWindows, AnObjectChangeThatKeepsTheFunctionGoesThrough) {
  // The general object is given the skull's function: the object list moves to it when the next
  // mask is added, without a read-back, and Assign builds its pipeline with that function.
  ASSERT_TRUE(addMask(*window, answers, sampleFile("skull.mask"), QStringLiteral("skull")));
  // Selecting the skull makes its function the window's current one, which the next added mask
  // leaves in place.
  selectObject(1);
  const auto skull = window->inputTransferFunction();
  ASSERT_TRUE(addMask(*window, answers, sampleFile("brain.mask"), QStringLiteral("brain")));
  ASSERT_EQ(control<QComboBox>(*window, "cob_TransObj")->currentIndex(), 0);
  // From here the general object and the skull share one function, and the editor is opened on the
  // general object.
  QTest::mouseClick(control<QPushButton>(*window, "but_DVRAssign"), Qt::LeftButton);
  control<QAction>(*window, "subItem_TransferFuncEditor")->trigger();
  ASSERT_NE(editor(), nullptr);
  answers.clear();
  selectObject(1);
  EXPECT_EQ(control<QComboBox>(*window, "cob_TransObj")->currentIndex(), 1);
  // The step from 0 to 1 is accepted because the function to be read is the one already being
  // edited.
  EXPECT_EQ(window->inputTransferFunction(), skull);
  EXPECT_TRUE(answers.messages.empty()) << answers.captions();
  // The brain has a function of its own, so this step is refused and the list stays on the skull.
  selectObject(2);
  EXPECT_EQ(control<QComboBox>(*window, "cob_TransObj")->currentIndex(), 1);
  ASSERT_EQ(answers.messages.size(), 1u);
  // Deleting an object after the editor's leaves the editor open.
  answers.clear();
  // The list is on the skull, object 1, so that is what gets deleted. The editor belongs to object
  // 0, whose number does not change, and the count falls from 3 to 2.
  QTest::mouseClick(control<QToolButton>(*window, "but_DeleteVolumeObject"), Qt::LeftButton);
  ASSERT_EQ(answers.messages.size(), 1u) << answers.captions();
  EXPECT_EQ(answers.messages[0].caption, QStringLiteral("Object Deletion Success"));
  EXPECT_EQ(window->loader()->getDataset()->ObjectCount(), 2);
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(editor()->get_selectedObjectID(), 0);
  EXPECT_TRUE(control<QAction>(*window, "subItem_TransferFuncEditor")->isChecked());
}

TEST_F(ToolWindows, ADeletionClosesAnEditorOnThatObjectOrALaterOne) {
  // Together with the general object at 0 this gives skull 1, brain 2 and lesion 3.
  for (const char* mask : {"skull", "brain", "lesion"})
    ASSERT_TRUE(
        addMask(*window, answers, sampleFile(std::string(mask) + ".mask"), QString::fromLatin1(mask)));
  // That object.
  selectObject(3);
  control<QAction>(*window, "subItem_TransferFuncEditor")->trigger();
  // A QPointer turns null when the widget is destroyed, so the end of the editor can be observed
  // without touching a dangling pointer.
  QPointer<QWidget> open = editor();
  ASSERT_NE(open, nullptr);
  QTest::mouseClick(control<QToolButton>(*window, "but_DeleteVolumeObject"), Qt::LeftButton);
  // The widget may be destroyed only once the event loop runs, hence the wait instead of a direct
  // check.
  ASSERT_TRUE(waitFor([&] { return open.isNull(); }, 2000));
  EXPECT_FALSE(control<QAction>(*window, "subItem_TransferFuncEditor")->isChecked());
  EXPECT_FALSE(control<QAction>(*window, "tbSubItem_TransferFuncEditor")->isChecked());
  // A later one: the brain's pipeline is given the skull's function, so that the list may move
  // from the brain to the skull while the editor is open on the brain; the skull's deletion
  // renumbers the brain.
  const auto& data = window->loader()->getDataset();
  // The skull has to be selected first, because the next statement takes the window's current
  // function and hands it to the brain.
  selectObject(1);
  data->getObjectMember(2)->RenderModel(RenderSetup::assignPipeline(
      0, RenderSetup::PipelineParameters::fromDefaults(), window->inputTransferFunction()));
  // Selecting the brain now reads back the shared function, and the editor opens on object 2.
  selectObject(2);
  control<QAction>(*window, "subItem_TransferFuncEditor")->trigger();
  open = editor();
  ASSERT_NE(open, nullptr);
  answers.clear();
  selectObject(1);
  // Guards the precondition: if the step from 2 to 1 were refused, the deletion would hit the
  // brain itself and the test would repeat its first half.
  ASSERT_EQ(control<QComboBox>(*window, "cob_TransObj")->currentIndex(), 1) << answers.captions();
  // Removing object 1 turns the brain from 2 into 1, so an editor that remembered object 2 would
  // point at the wrong place. It has to close although its own object survives.
  QTest::mouseClick(control<QToolButton>(*window, "but_DeleteVolumeObject"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return open.isNull(); }, 2000));
  EXPECT_FALSE(control<QAction>(*window, "subItem_TransferFuncEditor")->isChecked());
  EXPECT_EQ(data->ObjectCount(), 2);
}

TEST_F(ToolWindows, TheNoDataSwitchClosesAllThree) {
  control<QAction>(*window, "subItem_TransferFuncEditor")->trigger();
  control<QAction>(*window, "subItem_SliceViewer")->trigger();
  control<QAction>(*window, "subItem_AnimationEditor")->trigger();
  // Held as QPointers because the windows are expected to be destroyed while the test still refers
  // to them.
  QPointer<QWidget> open[3] = {window->transferFunctionEditor(), window->sliceViewer(),
                               window->animationEditor()};
  for (const auto& w : open) ASSERT_NE(w, nullptr);
  for (const auto& [menu, bar] : items()) {
    EXPECT_TRUE(menu->isChecked()) << menu->text().toStdString();
    EXPECT_TRUE(bar->isChecked()) << bar->text().toStdString();
  }
  // Loading a second data set over the first passes through the state without data, in which these
  // windows would keep showing the old volume.
  ASSERT_TRUE(loadThroughMenu(*window, answers, sampleFile("head.dat")));
  ASSERT_TRUE(waitFor([&] { return open[0].isNull() && open[1].isNull() && open[2].isNull(); }, 2000));
  for (const auto& [menu, bar] : items()) {
    EXPECT_FALSE(menu->isChecked()) << menu->text().toStdString();
    EXPECT_FALSE(bar->isChecked()) << bar->text().toStdString();
  }
}

TEST_F(ToolWindows, TheMenuAndToolBarEntriesAndTheirCheckMarks) {
  // Slice viewer and animation editor: either entry opens the window and checks both; a second
  // call does nothing; closing the window clears both.
  for (const auto& [menu, bar] : {items()[1], items()[2]}) {
    SCOPED_TRACE(menu->text().toStdString());
    bar->trigger();
    // The loop knows just the actions, so the menu entry decides which window to ask for.
    QWidget* opened = menu == control<QAction>(*window, "subItem_SliceViewer") ? window->sliceViewer()
                                                                               : window->animationEditor();
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(menu->isChecked());
    EXPECT_TRUE(bar->isChecked());
    // Triggering a checkable action toggles its mark. The window therefore has to set the marks
    // again when the tool is already open, and the next two checks would fail if it did not.
    menu->trigger();
    bar->trigger();
    EXPECT_TRUE(menu->isChecked());
    EXPECT_TRUE(bar->isChecked());
    // The same pointer as before shows that no second window replaced the first.
    EXPECT_EQ(menu == control<QAction>(*window, "subItem_SliceViewer") ? window->sliceViewer()
                                                                       : window->animationEditor(),
              opened);
    opened->close();
    // Checked directly after close(), without a wait: the marks must follow the closing itself and
    // not the later destruction of the widget.
    EXPECT_FALSE(menu->isChecked());
    EXPECT_FALSE(bar->isChecked());
  }
  control<QAction>(*window, "subItem_SliceViewer")->trigger();
  auto* viewer = qobject_cast<SliceViewer*>(window->sliceViewer());
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->windowTitle().contains(QStringLiteral("head.dat")))
      << viewer->windowTitle().toStdString();
  viewer->close();

  // The editor: from the preview panel or an edit button only the menu item is checked, and the
  // entries then do nothing.
  QTest::mouseClick(control<TFPreviewPanel>(*window, "pan_TFPreview"), Qt::LeftButton);
  ASSERT_NE(editor(), nullptr);
  EXPECT_TRUE(editor()->windowTitle().endsWith(QStringLiteral("of volume object \"Allgemein\"")));
  EXPECT_TRUE(control<QAction>(*window, "subItem_TransferFuncEditor")->isChecked());
  // The two marks differ here on purpose, unlike those of the other tools, where they go together.
  EXPECT_FALSE(control<QAction>(*window, "tbSubItem_TransferFuncEditor")->isChecked());
  // Neither trigger may bring the marks into line: the menu entry stays checked and the tool-bar
  // entry unchecked.
  control<QAction>(*window, "tbSubItem_TransferFuncEditor")->trigger();
  control<QAction>(*window, "subItem_TransferFuncEditor")->trigger();
  EXPECT_TRUE(control<QAction>(*window, "subItem_TransferFuncEditor")->isChecked());
  EXPECT_FALSE(control<QAction>(*window, "tbSubItem_TransferFuncEditor")->isChecked());
  QTest::mouseClick(editor()->but_Cancel, Qt::LeftButton);
  EXPECT_FALSE(control<QAction>(*window, "subItem_TransferFuncEditor")->isChecked());
  // The window must forget the editor at once, so that the next opening creates a new one.
  EXPECT_EQ(editor(), nullptr);
  // No editor is open at this point, so the tab change is not refused.
  control<QTabWidget>(*window, "tab_RenderControl")->setCurrentIndex(1);
  control<QRadioButton>(*window, "rab_MipTFClassification")->setChecked(true);
  QTest::mouseClick(control<QPushButton>(*window, "but_MipTransferFunc"), Qt::LeftButton);
  ASSERT_NE(editor(), nullptr);
  // The editor opened from this tab's button also works in the mode TF_PHONG_DVR.
  EXPECT_EQ(editor()->RenderingMode(), TransferFuncWin::TF_PHONG_DVR);
  EXPECT_FALSE(control<QAction>(*window, "tbSubItem_TransferFuncEditor")->isChecked());
  editor()->close();
  // From the tool bar both are checked.
  control<QAction>(*window, "tbSubItem_TransferFuncEditor")->trigger();
  ASSERT_NE(editor(), nullptr);
  EXPECT_TRUE(control<QAction>(*window, "subItem_TransferFuncEditor")->isChecked());
  EXPECT_TRUE(control<QAction>(*window, "tbSubItem_TransferFuncEditor")->isChecked());
  editor()->close();
  EXPECT_FALSE(control<QAction>(*window, "tbSubItem_TransferFuncEditor")->isChecked());
  // Without a selected object.
  control<QComboBox>(*window, "cob_TransObj")->setCurrentIndex(-1);
  answers.clear();
  // The trigger toggles the mark before the window refuses, so the refusal must also take the mark
  // back, as the last check of this block verifies.
  control<QAction>(*window, "subItem_TransferFuncEditor")->trigger();
  ASSERT_EQ(answers.messages.size(), 1u);
  EXPECT_EQ(answers.messages[0].caption, QStringLiteral("Loading error"));
  EXPECT_EQ(answers.messages[0].text, QStringLiteral("Please choose a specific object first."));
  EXPECT_EQ(editor(), nullptr);
  EXPECT_FALSE(control<QAction>(*window, "subItem_TransferFuncEditor")->isChecked());

  // The preview: either entry hides and shows it; closed for good, a new one gets the data set.
  QPointer<OpenGLPreviewCanvas> preview = window->previewCanvas();
  control<QAction>(*window, "subItem_PreviewCanvas")->trigger();
  // Hiding keeps the canvas alive, so the same object can be shown again below. close() is
  // different: it ends in the destruction of the canvas.
  EXPECT_FALSE(preview->isVisible());
  EXPECT_FALSE(control<QAction>(*window, "subItem_PreviewCanvas")->isChecked());
  EXPECT_FALSE(control<QAction>(*window, "tbSubItem_PreviewCanvas")->isChecked());
  control<QAction>(*window, "tbSubItem_PreviewCanvas")->trigger();
  EXPECT_TRUE(preview->isVisible());
  EXPECT_TRUE(control<QAction>(*window, "subItem_PreviewCanvas")->isChecked());
  EXPECT_TRUE(control<QAction>(*window, "tbSubItem_PreviewCanvas")->isChecked());
  // Moved away from the corner first; otherwise the default position could hold without the action
  // doing anything.
  preview->move(300, 200);
  control<QAction>(*window, "subItem_PreviewDefaultPosition")->trigger();
  EXPECT_EQ(preview->pos(), QPoint(0, 0));
  preview->close();
  ASSERT_TRUE(waitFor([&] { return preview.isNull(); }, 5000));
  EXPECT_FALSE(control<QAction>(*window, "subItem_PreviewCanvas")->isChecked());
  control<QAction>(*window, "subItem_PreviewCanvas")->trigger();
  // The old canvas is gone, so this is a new object that must have been given the window's current
  // data set to be ready.
  ASSERT_NE(window->previewCanvas(), nullptr);
  EXPECT_EQ(window->previewCanvas()->SystemStatus(), OpenGLPreviewCanvas::READY);
  EXPECT_EQ(window->previewCanvas()->Dataset(), window->loader()->getDataset());
  EXPECT_TRUE(control<QAction>(*window, "subItem_PreviewCanvas")->isChecked());
  EXPECT_TRUE(control<QAction>(*window, "tbSubItem_PreviewCanvas")->isChecked());

  // Counts relative to the number before, so the check does not depend on whether such a child
  // already exists.
  const int abouts = static_cast<int>(window->findChildren<AboutWin*>().size());
  control<QAction>(*window, "subItem_About")->trigger();
  EXPECT_EQ(static_cast<int>(window->findChildren<AboutWin*>().size()), abouts + 1);
}

TEST_F(ToolWindows, WithoutDataTheEntriesAreDisabled) {
  // The fixture's own window has data loaded, so a second one is opened without loading anything.
  auto fresh = openWindow();
  for (const auto& [menu, bar] : items()) {
    // items() returns the actions of the fixture's window. Their object names serve to find the
    // counterparts in the fresh window.
    EXPECT_FALSE(fresh->findChild<QAction*>(menu->objectName())->isEnabled()) << menu->text().toStdString();
    EXPECT_FALSE(fresh->findChild<QAction*>(bar->objectName())->isEnabled()) << bar->text().toStdString();
  }
  // The preview needs no data to be shown, so its entries are checked from the start.
  EXPECT_TRUE(control<QAction>(*fresh, "subItem_PreviewCanvas")->isChecked());
  EXPECT_TRUE(control<QAction>(*fresh, "tbSubItem_PreviewCanvas")->isChecked());
}

TEST_F(ToolWindows, TheAnimationCountsAsBusyBothWays) {
  TempDir frames;
  control<QAction>(*window, "subItem_AnimationEditor")->trigger();
  auto* animation = qobject_cast<AnimationWin*>(window->animationEditor());
  ASSERT_NE(animation, nullptr);
  animation->teb_SaveDirectory->setText(QString::fromStdString(frames.path().string()));
  // The editor is open on the general object while the animation runs.
  control<QAction>(*window, "subItem_TransferFuncEditor")->trigger();
  ASSERT_NE(editor(), nullptr);
  // The many frames keep the worker busy for the whole table of cases below. If it finished
  // earlier, the actions would go through instead of being refused.
  QTest::mouseClick(animation->but_Start, Qt::LeftButton);  // 8640 frames
  ASSERT_TRUE(animation->isBusy());
  ASSERT_TRUE(window->isBusy());
  struct Case {
    const char* caption;
    // An empty text means that only the caption is compared. The reference may bind to the
    // temporary QString() because brace initialisation of the aggregate extends its life to that
    // of the array.
    const QString& text;
    std::function<void()> act;
  } cases[] = {
      {"Load Datafile", WAIT, [&] { control<QAction>(*window, "subItem_LoadDataFile")->trigger(); }},
      {"Load Maskfile", WAIT, [&] { control<QAction>(*window, "subItem_LoadMaskFile")->trigger(); }},
      {"DVR setting error", WAIT, [&] { control<QPushButton>(*window, "but_DVRAssign")->click(); }},
      {"Standard View", WAIT, [&] { control<QComboBox>(*window, "tbc_ViewDirection")->setCurrentIndex(0); }},
      {"Start rendering", QString(), [&] { control<QPushButton>(*window, "but_Render")->click(); }},
      {"Start rendering", QString(),
       [&] { QTest::mouseClick(window->previewCanvas()->but_Render, Qt::LeftButton); }},
      {"Transfer function setting error", WAIT, [&] { QTest::mouseClick(editor()->but_OK, Qt::LeftButton); }},
  };
  for (const Case& c : cases) {
    answers.clear();
    c.act();
    // Exactly one message each: a refusal must neither stay silent nor be reported twice on the
    // way through several handlers.
    ASSERT_EQ(answers.messages.size(), 1u) << c.caption << " " << answers.captions();
    EXPECT_EQ(answers.messages[0].caption, QString::fromLatin1(c.caption));
    if (!c.text.isEmpty()) {
      EXPECT_EQ(answers.messages[0].text, c.text) << c.caption;
    }
  }
  EXPECT_NE(editor(), nullptr) << "the refused OK keeps the editor open";
  EXPECT_FALSE(window->previewCanvas()->isRendering());
  // The main window's own status is still READY, so its busy state came from the animation alone.
  EXPECT_EQ(window->systemStatus(), Neu::READY);
  // After a successful stop the window must be free at once, without a wait.
  ASSERT_TRUE(animation->stopAnimation(false));
  EXPECT_FALSE(window->isBusy());
  editor()->close();

  // The other way: while the main window renders, Start is refused and writes nothing.
  ASSERT_TRUE(loadThroughMenu(*window, answers, largeSampleFile("head.dat")));
  control<QAction>(*window, "subItem_AnimationEditor")->trigger();
  animation = qobject_cast<AnimationWin*>(window->animationEditor());
  ASSERT_NE(animation, nullptr);
  // A directory of its own, since the first half may already have left frames in the other one.
  TempDir none;
  animation->teb_SaveDirectory->setText(QString::fromStdString(none.path().string()));
  setTrack(control<QSlider>(*window, "trb_ImageRes"), 32);
  setTrack(control<QSlider>(*window, "trb_SamplingDist"), 1);
  QTest::mouseClick(control<QPushButton>(*window, "but_Render"), Qt::LeftButton);
  // The refusal can be tested only while the rendering is still running, so the test stops here if
  // it has already ended.
  ASSERT_TRUE(window->isBusy());
  answers.clear();
  QTest::mouseClick(animation->but_Start, Qt::LeftButton);
  ASSERT_EQ(answers.messages.size(), 1u) << answers.captions();
  EXPECT_EQ(answers.messages[0].caption, QStringLiteral("Start rendering"));
  EXPECT_FALSE(animation->isBusy());
  // The directory stays empty: the refusal comes before the first frame is written.
  EXPECT_EQ(none.entries(), 0u);
}

}  // namespace
}  // namespace Pramo::Testing
