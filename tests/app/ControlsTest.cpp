// The view and control actions, the files of the File menu and the live rendering.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <fstream>

#include "AppTestSupport.h"
#include "app/DecimalSpinBox.h"
#include "display/OpenGLCanvas.h"
#include "engine/RendererSW.h"
#include "settings/XMLParser.h"
#include "support/Files.h"

namespace Pramo::Testing {
namespace {

using VolumeRenderer::SWVolumeRenderer::RendererSW;

// Drives a real main window with the sample volume loaded through its widgets and menu actions,
// then checks what the other controls, the status texts, the data set and the written files show.
// File and colour dialogs are answered from queues in the fixture, so an answer has to be queued
// before the action that opens the dialog. Message boxes are recorded in the same place, and a
// test clears them before it counts again. Rendering runs in a worker, so tests that need a
// picture wait for the window to be idle.
class Controls : public SampleWindowTest {
 protected:
  int8_t generalCode() const {
    return window->loader()->getDataset()->getGeneralDataObject().RenderModel()->getRenderMode();
  }
};

TEST_F(Controls, TheCoupledBasicsControls) {
  // The canvas follows the image resolution divided by the sampling factor: 512 / 4 = 128 pixels,
  // which the slider shows as step 4 of 32 pixels.
  window->cob_SamplingFactor->setCurrentIndex(Neu::SUPERSAMPLING4);
  EXPECT_EQ(window->trb_CanvasSize->value(), 4);
  EXPECT_EQ(window->lab_CanvasSize->text(), QStringLiteral("Canvas Size: 128 x 128"));
  EXPECT_EQ(window->canvas()->getCanvas()->width(), 128);
  // triggerAction() takes the path of a user's action and emits actionTriggered, which setValue()
  // does not. With factor 4, image step 4 is the one that leaves a canvas of a single step.
  window->trb_ImageRes->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(window->trb_ImageRes->value(), 4);  // snapped back
  // Step 10 is 10 * 32 = 320 pixels. A quarter of it is 80 pixels, or 2.5 canvas steps; the slider
  // holds whole numbers, and 2 is expected.
  window->trb_ImageRes->setSliderPosition(10);
  EXPECT_EQ(window->trb_CanvasSize->value(), 2);
  EXPECT_EQ(window->lab_ImageRes->text(), QStringLiteral("Image Resolution: 320 x 320"));
  EXPECT_EQ(window->imagePlane()->Resolution(), 320.0);
  EXPECT_FLOAT_EQ(window->stepLength(), 0.64f);
}

TEST_F(Controls, PresetsSetTheControlsAndMenus) {
  window->tbc_RenderLevel->setCurrentIndex(2);
  // The slider counts tenths, so 15 and the text 1.5 are the same distance.
  EXPECT_EQ(window->trb_SamplingDist->value(), 15);
  EXPECT_EQ(window->tex_SamplingDist->text(), QStringLiteral("1.5"));
  EXPECT_EQ(window->nud_OpacityThreshold->value(), 0.9);
  EXPECT_EQ(window->nud_GradientThreshold->value(), 0.1);
  EXPECT_TRUE(window->subItem_NNForAll->isChecked());
  EXPECT_FALSE(window->subItem_TLForAll->isChecked());
  EXPECT_EQ(window->sbp_DenityMode->text(), QStringLiteral("Density: NN"));
  // Ready with regression gradients: central differences, recomputed.
  EXPECT_TRUE(window->subItem_CentralDifferences->isChecked());
  EXPECT_EQ(window->sbp_Gradient->text(), QStringLiteral("CentralD"));
  EXPECT_EQ(window->modes()[3], 0);
  EXPECT_TRUE(window->loader()->getDataset()->GradientsPreCalculated());

  // Going back to the first level has to undo the other preset in every control checked below,
  // including the gradient method, which returns to regression.
  window->tbc_RenderLevel->setCurrentIndex(0);
  EXPECT_EQ(window->cob_SamplingFactor->currentText(), QStringLiteral("Supersampling 2"));
  EXPECT_EQ(window->tex_SamplingDist->text(), QStringLiteral("0.5"));
  EXPECT_TRUE(window->subItem_TLForAll->isChecked());
  EXPECT_EQ(window->sbp_VoxelIDMode->text(), QStringLiteral("VoxelID: TL"));
  EXPECT_EQ(window->sbp_Gradient->text(), QStringLiteral("4DLinReg"));
  EXPECT_EQ(window->sbp_Gradient->toolTip(), QStringLiteral("Current GradientEstimation by 4D Reggression"));

  // A single item: its pair swaps and "TriLinear for all" goes off.
  window->subItem_GradientNN->trigger();
  EXPECT_TRUE(window->subItem_GradientNN->isChecked());
  EXPECT_FALSE(window->subItem_GradientTL->isChecked());
  EXPECT_FALSE(window->subItem_TLForAll->isChecked());
  EXPECT_EQ(window->sbp_GradientMode->toolTip(), QStringLiteral("Current GradientMode is Nearest Neighbour"));
  // An item that is checked already does nothing.
  window->subItem_GradientNN->trigger();
  // Qt flips a checkable action that is in no exclusive group before its slot runs, so a second
  // trigger would uncheck the item unless the window checks it again.
  EXPECT_TRUE(window->subItem_GradientNN->isChecked());
  // Entry 1 of modes() follows the gradient item: 0 stands for nearest neighbour.
  EXPECT_EQ(window->modes()[1], 0);
}

TEST_F(Controls, AssignResetAndReadBack) {
  // MIP with transfer-function classification: code 6; selecting the object shows the MIP tab.
  window->tab_RenderControl->setCurrentIndex(1);
  window->rab_MipTFClassification->setChecked(true);
  EXPECT_TRUE(window->but_MipTransferFunc->isEnabled());
  // The radio button only changes the tab; the object takes the pipeline over when Assign is
  // clicked, so the code is read after the click.
  window->but_MipAssign->click();
  EXPECT_EQ(generalCode(), RendererSW::TF_MIP_LMIP);
  window->tab_RenderControl->setCurrentIndex(0);
  // The signal is emitted by hand because the general object is already selected:
  // setCurrentIndex(0) would change nothing and emit nothing.
  emit window->cob_TransObj->currentIndexChanged(0);
  EXPECT_EQ(window->tab_RenderControl->currentIndex(), 1);
  EXPECT_TRUE(window->rab_MipTFClassification->isChecked());
  // Reset on another tab changes nothing; on the MIP tab it gives code 1.
  window->but_DVRReset->click();
  EXPECT_EQ(generalCode(), RendererSW::TF_MIP_LMIP);
  window->but_MipReset->click();
  EXPECT_EQ(generalCode(), RendererSW::LIN_MIP_LMIP);
  EXPECT_TRUE(window->rab_MipLinClassification->isChecked());
  EXPECT_FALSE(window->but_MipTransferFunc->isEnabled());
  // The Tone tab for a code-1 object shows the tone defaults.
  window->nud_ToneKW->setValue(0.1);
  window->tab_RenderControl->setCurrentIndex(2);
  EXPECT_EQ(window->nud_ToneKW->value(), 0.5);
  EXPECT_TRUE(window->rab_ToneLMip->isChecked());
  EXPECT_FALSE(window->but_ToneTransferFunc->isEnabled());
  // Falling back to the defaults also leaves the input transfer function empty, in line with the
  // disabled button.
  EXPECT_EQ(window->inputTransferFunction()->FunctionLength(), 0);
}

TEST_F(Controls, FilesOfTheFileMenu) {
  TempDir out;
  // A rendered picture in every format; an unknown ending is named.
  ASSERT_TRUE(renderAndWait(*window));
  for (const char* name : {"shot.JPG", "shot.gif", "shot.tiff", "shot.png", "shot.bmp"}) {
    answers.queueFile(out.file(name));
    window->subItem_SaveRenderedPicture->trigger();
    QImageReader reader(QString::fromStdString(out.file(name)));
    // QImageReader gives an invalid size for a missing or unreadable file, so this check also
    // covers a save that failed without a message.
    EXPECT_EQ(reader.size(), QSize(512, 512)) << name;
  }
  EXPECT_TRUE(answers.messages.empty()) << answers.captions();
  answers.queueFile(out.file("shot.tif"));
  window->subItem_SaveRenderedPicture->trigger();
  // ASSERT rather than EXPECT, since messages[0] below must not be read from an empty list.
  ASSERT_EQ(answers.messages.size(), 1u);
  EXPECT_EQ(answers.messages[0].caption, QStringLiteral("Image Saving Error"));
  EXPECT_EQ(answers.messages[0].text,
            QStringLiteral("The choosen file format \".tif\" is an unknown image file format."));
  answers.clear();

  // The configuration: saved, changed, loaded again.
  answers.queueFile(out.file("config.xml"));
  window->subItem_SaveConfigFile->trigger();
  ASSERT_EQ(answers.messages.size(), 1u);
  EXPECT_EQ(answers.messages[0].text, QStringLiteral("The configuration data is saved successfully!"));
  // With the controls at their start values the window writes what the settings writer writes
  // from the defaults.
  Tools::XMLParser(out.file("start.xml")).save_ConfigFile(Tools::XMLParser::CreateStartConfigValues());
  EXPECT_EQ(readFile(out.file("config.xml")), readFile(out.file("start.xml")));
  // The file holds the start value 0.5, so moving the control away first makes the load visible.
  window->nud_Ambient->setValue(0.2);
  answers.queueFile(out.file("config.xml"));
  window->subItem_LoadConfigFile->trigger();
  EXPECT_EQ(window->nud_Ambient->value(), 0.5);
  answers.clear();

  // A transfer function: the general object's saved and loaded as the input function.
  answers.queueFile(out.file("general.xml"));
  // This works because the general object starts with a transfer function; the last part of the
  // test takes it away and expects a refusal.
  window->subItem_SaveTransFunc->trigger();
  ASSERT_EQ(answers.messages.size(), 1u) << answers.captions();
  EXPECT_EQ(answers.messages[0].text,
            QStringLiteral("The selected transfer function of the object Allgemein is saved successfully!"));
  answers.clear();
  window->tab_RenderControl->setCurrentIndex(3);
  answers.queueFile(out.file("general.xml"));
  window->subItem_LoadTransFunc->trigger();
  ASSERT_EQ(answers.messages.size(), 1u);
  EXPECT_EQ(answers.messages[0].caption, QStringLiteral("Transfer Function loading process"));
  EXPECT_TRUE(window->rab_ContourDvr->isChecked());
  EXPECT_NE(window->inputTransferFunction()->FunctionLength(), 0);
  // Loading filled only the input function and switched the tab to classification by transfer
  // function. The object gets both with this click.
  window->but_ContourAssign->click();
  EXPECT_EQ(generalCode(), RendererSW::TF_CONTOUR_DVR);
  answers.clear();

  // A linear pipeline has no function to save.
  window->tab_RenderControl->setCurrentIndex(1);
  window->rab_MipLinClassification->setChecked(true);
  // The linear pipeline must be assigned before saving, because the contour pipeline assigned
  // above still has a function to save.
  window->but_MipAssign->click();
  answers.queueFile(out.file("none.xml"));
  window->subItem_SaveTransFunc->trigger();
  ASSERT_EQ(answers.messages.size(), 1u);
  EXPECT_EQ(answers.messages[0].text,
            QStringLiteral("Please choose an object with a valid included transfer function!"));
}

TEST_F(Controls, ColoursAndLightView) {
  answers.queueColor(QColor(10, 20, 30));
  window->tbb_BackColor->trigger();
  // The tool bar label shows the colour in its text, the MIP label further down in its background,
  // hence the different palette roles.
  EXPECT_EQ(window->tbl_BackColor->palette().color(QPalette::WindowText), QColor(10, 20, 30));
  answers.queueColor(QColor(200, 100, 50));
  window->subItem_LightColor->trigger();
  EXPECT_EQ(window->light()->LightColor(), Tools::Color(200, 100, 50).ToArgb());
  answers.queueColor(QColor(1, 2, 3));
  window->but_MipColor->click();
  EXPECT_EQ(window->lab_MipColor->palette().color(QPalette::Window), QColor(1, 2, 3));
  window->subItem_AbsoluteLightView->trigger();
  EXPECT_TRUE(window->subItem_AbsoluteLightView->isChecked());
  EXPECT_FALSE(window->subItem_RelativeLightView->isChecked());
  // Triggering the active item again must not leave both light views unchecked.
  window->subItem_AbsoluteLightView->trigger();
  EXPECT_TRUE(window->subItem_AbsoluteLightView->isChecked());
}

TEST_F(Controls, ToolBarStepsAndReadOuts) {
  window->tbc_VPRotationAxis->setCurrentIndex(1);
  // Eight equal steps make a quarter turn from the start view 0 | 0 | 1, which works out at 90 / 8
  // = 11.25 degrees a step.
  for (int i = 0; i < 8; ++i) window->tbb_VPCCWRotation->trigger();
  EXPECT_EQ(window->sbp_ViewDirection->text(), QStringLiteral("View:   1  |  0  |  0"));
  window->tbb_TranslateLeft->trigger();
  window->tbb_ZoomIn->trigger();
  window->tbb_ZoomOut->trigger();
  // One step in and one step out need not cancel exactly, so any width from 39 to 41 passes.
  EXPECT_NEAR(window->imagePlane()->Width(), 40.0, 1.0);
  window->tbc_LightRotationAxis->setCurrentIndex(1);
  window->tbb_LightCWRotation->trigger();
  EXPECT_NE(window->sbp_LightDirection->text(), QStringLiteral("Light:   1  |  0  |  0"));
}

TEST_F(Controls, LiveRenderingWhileDragging) {
  window->subItem_LiveRendering->trigger();
  ASSERT_TRUE(window->canvas()->isLiveRendering());
  auto* panel = window->canvas()->getCanvas();
  QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, QPoint(200, 256));
  // A move event names no button as its cause; the held left button goes into the buttons
  // argument, and that marks it as a drag. The global position has to match the local one.
  QMouseEvent move(QEvent::MouseMove, QPointF(260, 256), panel->mapToGlobal(QPointF(260, 256)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(panel, &move);
  // A frame of a quarter of the resolution comes from the worker while the button is down.
  ASSERT_TRUE(waitFor([&] {
    const auto& m = window->canvas()->DrawModel();
    // The model can still be null before the first frame. The width tells the frames apart: 512 /
    // 4 = 128 while dragging, 512 after the release.
    return m && m->TextureWidth() == 128 && !window->isBusy();
  }));
  // With live rendering the drag shows rendered frames in place of the proxy object.
  EXPECT_FALSE(window->canvas()->IsProxyObjectDrawn());
  QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, QPoint(260, 256));
  // The full frame at mouse-up.
  ASSERT_TRUE(waitFor([&] {
    const auto& m = window->canvas()->DrawModel();
    return m && m->TextureWidth() == 512 && !window->isBusy();
  }));
  // The drag of 60 pixels to the right must have turned the view away from its start direction.
  EXPECT_NE(window->sbp_ViewDirection->text(), QStringLiteral("View:   0  |  0  |  1"));
}

}  // namespace
}  // namespace Pramo::Testing
