// The view and control actions, the files of the File menu and the live rendering.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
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
#include "app/PanelWidgets.h"
#include "app/RenderControlsDock.h"
#include "display/OpenGLCanvas.h"
#include "engine/RendererSW.h"
#include "scene/MachineFactory.h"
#include "settings/XMLParser.h"
#include "support/Files.h"
#include "support/FrameBufferDifference.h"

namespace Pramo::Testing {
namespace {

using VolumeRenderer::SWVolumeRenderer::RendererSW;

// Fixture for the tests that work the window as a user would: they look widgets and actions up by
// object name, operate them, and read the result back from other widgets, the canvas or the data
// set. Renaming a widget in the window therefore means renaming it here too.
class Controls : public SampleWindowTest {
 protected:
  // Reads the render-mode code from the pipeline of the general object, so a test sees what an
  // Assign or Reset click stored in the data set and not merely which radio button is checked.
  int8_t generalCode() const {
    return window->loader()->getDataset()->getGeneralDataObject().RenderModel()->getRenderMode();
  }
};

TEST_F(Controls, TheCoupledBasicsControls) {
  // Both sliders count in steps of 32. With factor 4 the canvas gets a quarter of the image
  // resolution, so 512 rays give 128 pixels, which is canvas step 4.
  control<QComboBox>(*window, "cob_SamplingFactor")->setCurrentIndex(Neu::SUPERSAMPLING4);
  EXPECT_EQ(control<QSlider>(*window, "trb_CanvasSize")->value(), 4);
  EXPECT_EQ(control<QLabel>(*window, "lab_CanvasSize")->text(), QStringLiteral("Canvas Size: 128 x 128"));
  EXPECT_EQ(window->canvas()->getCanvas()->width(), 128);
  // triggerAction and setSliderPosition emit actionTriggered as a key press or drag does; a plain
  // setValue would emit only valueChanged. At factor 4 the image slider cannot stay below step 4:
  // 128 rays divided by 4 are 32 pixels, the first canvas step.
  control<QSlider>(*window, "trb_ImageRes")->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(control<QSlider>(*window, "trb_ImageRes")->value(), 4);  // snapped back
  // Step 10 is 320 rays, and a quarter of that is 80 pixels. This lies between canvas steps 2 (64)
  // and 3 (96), and the slider settles on the lower one.
  control<QSlider>(*window, "trb_ImageRes")->setSliderPosition(10);
  EXPECT_EQ(control<QSlider>(*window, "trb_CanvasSize")->value(), 2);
  EXPECT_EQ(control<QLabel>(*window, "lab_ImageRes")->text(), QStringLiteral("Image Resolution: 320 x 320"));
  EXPECT_EQ(window->imagePlane()->Resolution(), 320.0);
  EXPECT_FLOAT_EQ(window->stepLength(), 0.64f);
}

TEST_F(Controls, PresetsSetTheControlsAndMenus) {
  // One preset has to reach sliders, text fields, menu checks, status labels and the data set
  // alike, so each place is checked. The sampling slider counts tenths: position 15 reads as 1.5.
  control<QComboBox>(*window, "tbc_RenderLevel")->setCurrentIndex(2);
  EXPECT_EQ(control<QSlider>(*window, "trb_SamplingDist")->value(), 15);
  EXPECT_EQ(control<EnterLineEdit>(*window, "tex_SamplingDist")->text(), QStringLiteral("1.5"));
  EXPECT_EQ(control<DecimalSpinBox>(*window, "nud_OpacityThreshold")->value(), 0.9);
  EXPECT_EQ(control<DecimalSpinBox>(*window, "nud_GradientThreshold")->value(), 0.1);
  EXPECT_TRUE(control<QAction>(*window, "subItem_NNForAll")->isChecked());
  EXPECT_FALSE(control<QAction>(*window, "subItem_TLForAll")->isChecked());
  EXPECT_EQ(control<QLabel>(*window, "sbp_DenityMode")->text(), QStringLiteral("Density: NN"));
  // Ready with regression gradients: central differences, recomputed.
  EXPECT_TRUE(control<QAction>(*window, "subItem_CentralDifferences")->isChecked());
  EXPECT_EQ(control<QLabel>(*window, "sbp_Gradient")->text(), QStringLiteral("CentralD"));
  // The last entry of modes() is the gradient estimation: 0 for central differences, 1 for the 4D
  // regression. The entries before it hold interpolation modes, where 0 is nearest neighbour and 1
  // trilinear.
  EXPECT_EQ(window->modes()[3], 0);
  EXPECT_TRUE(window->loader()->getDataset()->GradientsPreCalculated());

  // Going back to the first preset shows that a preset sets its values outright: the interpolation
  // and the gradient estimation that the preset above changed must both return.
  control<QComboBox>(*window, "tbc_RenderLevel")->setCurrentIndex(0);
  EXPECT_EQ(control<QComboBox>(*window, "cob_SamplingFactor")->currentText(),
            QStringLiteral("Supersampling 2"));
  EXPECT_EQ(control<EnterLineEdit>(*window, "tex_SamplingDist")->text(), QStringLiteral("0.5"));
  EXPECT_TRUE(control<QAction>(*window, "subItem_TLForAll")->isChecked());
  EXPECT_EQ(control<QLabel>(*window, "sbp_VoxelIDMode")->text(), QStringLiteral("VoxelID: TL"));
  EXPECT_EQ(control<QLabel>(*window, "sbp_Gradient")->text(), QStringLiteral("4DLinReg"));
  EXPECT_EQ(control<QLabel>(*window, "sbp_Gradient")->toolTip(),
            QStringLiteral("Current GradientEstimation by 4D Reggression"));

  // A single item: its pair swaps and "TriLinear for all" goes off.
  control<QAction>(*window, "subItem_GradientNN")->trigger();
  EXPECT_TRUE(control<QAction>(*window, "subItem_GradientNN")->isChecked());
  EXPECT_FALSE(control<QAction>(*window, "subItem_GradientTL")->isChecked());
  EXPECT_FALSE(control<QAction>(*window, "subItem_TLForAll")->isChecked());
  EXPECT_EQ(control<QLabel>(*window, "sbp_GradientMode")->toolTip(),
            QStringLiteral("Current GradientMode is Nearest Neighbour"));
  // An item that is checked already does nothing.
  control<QAction>(*window, "subItem_GradientNN")->trigger();
  // A checkable QAction outside an exclusive group flips its check on every trigger. The second
  // trigger must leave the item checked and the mode at 0, or menu and renderer would disagree.
  EXPECT_TRUE(control<QAction>(*window, "subItem_GradientNN")->isChecked());
  EXPECT_EQ(window->modes()[1], 0);
}

TEST_F(Controls, AssignResetAndReadBack) {
  // MIP with transfer-function classification: code 6; selecting the object shows the MIP tab.
  control<QTabWidget>(*window, "tab_RenderControl")->setCurrentIndex(1);
  // setChecked on a radio button emits toggled but not clicked, so the transfer function button
  // has to follow the toggled state for the next check to hold.
  control<QRadioButton>(*window, "rab_MipTFClassification")->setChecked(true);
  EXPECT_TRUE(control<QPushButton>(*window, "but_MipTransferFunc")->isEnabled());
  control<QPushButton>(*window, "but_MipAssign")->click();
  EXPECT_EQ(generalCode(), RendererSW::TF_MIP_LMIP);
  control<QTabWidget>(*window, "tab_RenderControl")->setCurrentIndex(0);
  // Setting a combo box to the row it already shows emits nothing, so the signal is sent by hand
  // to run the selection handler. The tab was moved to 0 beforehand, which makes the jump back to
  // the MIP tab visible.
  emit control<QComboBox>(*window, "cob_TransObj")->currentIndexChanged(0);
  EXPECT_EQ(control<QTabWidget>(*window, "tab_RenderControl")->currentIndex(), 1);
  EXPECT_TRUE(control<QRadioButton>(*window, "rab_MipTFClassification")->isChecked());
  // Reset on another tab changes nothing; on the MIP tab it gives code 1.
  control<QPushButton>(*window, "but_DVRReset")->click();
  EXPECT_EQ(generalCode(), RendererSW::TF_MIP_LMIP);
  control<QPushButton>(*window, "but_MipReset")->click();
  EXPECT_EQ(generalCode(), RendererSW::LIN_MIP_LMIP);
  EXPECT_TRUE(control<QRadioButton>(*window, "rab_MipLinClassification")->isChecked());
  EXPECT_FALSE(control<QPushButton>(*window, "but_MipTransferFunc")->isEnabled());
  // The Tone tab for a code-1 object shows the tone defaults.
  control<DecimalSpinBox>(*window, "nud_ToneKW")->setValue(0.1);
  control<QTabWidget>(*window, "tab_RenderControl")->setCurrentIndex(2);
  EXPECT_EQ(control<DecimalSpinBox>(*window, "nud_ToneKW")->value(), 0.5);
  EXPECT_TRUE(control<QRadioButton>(*window, "rab_ToneLMip")->isChecked());
  EXPECT_FALSE(control<QPushButton>(*window, "but_ToneTransferFunc")->isEnabled());
  EXPECT_EQ(window->inputTransferFunction()->FunctionLength(), 0);
}

TEST_F(Controls, FilesOfTheFileMenu) {
  TempDir out;
  // A rendered picture in every format; an unknown ending is named.
  ASSERT_TRUE(renderAndWait(*window));
  // The upper-case ending shows that the format is chosen without regard to case.
  // QImageReader::size takes the size from the written file itself, so a file that is missing or
  // cannot be read as an image fails here.
  for (const char* name : {"shot.JPG", "shot.gif", "shot.tiff", "shot.png", "shot.bmp"}) {
    answers.queueFile(out.file(name));
    control<QAction>(*window, "subItem_SaveRenderedPicture")->trigger();
    QImageReader reader(QString::fromStdString(out.file(name)));
    EXPECT_EQ(reader.size(), QSize(512, 512)) << name;
  }
  EXPECT_TRUE(answers.messages.empty()) << answers.captions();
  answers.queueFile(out.file("shot.tif"));
  control<QAction>(*window, "subItem_SaveRenderedPicture")->trigger();
  ASSERT_EQ(answers.messages.size(), 1u);
  EXPECT_EQ(answers.messages[0].caption, QStringLiteral("Image Saving Error"));
  EXPECT_EQ(answers.messages[0].text,
            QStringLiteral("The choosen file format \".tif\" is an unknown image file format."));
  // The message list grows until it is cleared, and the checks below expect exactly one message
  // for each action. Dropping a clear between two steps would break the count of the next.
  answers.clear();

  // The configuration: saved, changed, loaded again.
  answers.queueFile(out.file("config.xml"));
  control<QAction>(*window, "subItem_SaveConfigFile")->trigger();
  ASSERT_EQ(answers.messages.size(), 1u);
  EXPECT_EQ(answers.messages[0].text, QStringLiteral("The configuration data is saved successfully!"));
  // With the controls at their start values the window writes what the settings writer writes
  // from the defaults.
  Tools::XMLParser(out.file("start.xml")).save_ConfigFile(Tools::XMLParser::CreateStartConfigValues());
  EXPECT_EQ(readFile(out.file("config.xml")), readFile(out.file("start.xml")));
  control<DecimalSpinBox>(*window, "nud_Ambient")->setValue(0.2);
  answers.queueFile(out.file("config.xml"));
  control<QAction>(*window, "subItem_LoadConfigFile")->trigger();
  EXPECT_EQ(control<DecimalSpinBox>(*window, "nud_Ambient")->value(), 0.5);
  answers.clear();

  // A transfer function: the general object's saved and loaded as the input function.
  answers.queueFile(out.file("general.xml"));
  control<QAction>(*window, "subItem_SaveTransFunc")->trigger();
  ASSERT_EQ(answers.messages.size(), 1u) << answers.captions();
  EXPECT_EQ(answers.messages[0].text,
            QStringLiteral("The selected transfer function of the object Allgemein is saved successfully!"));
  answers.clear();
  // The tab is chosen before loading because the loaded function goes to the pipeline shown there:
  // the Contour tab switches to its DVR mode. The general object takes it over only with the
  // Assign click.
  control<QTabWidget>(*window, "tab_RenderControl")->setCurrentIndex(3);
  answers.queueFile(out.file("general.xml"));
  control<QAction>(*window, "subItem_LoadTransFunc")->trigger();
  ASSERT_EQ(answers.messages.size(), 1u);
  EXPECT_EQ(answers.messages[0].caption, QStringLiteral("Transfer Function loading process"));
  EXPECT_TRUE(control<QRadioButton>(*window, "rab_ContourDvr")->isChecked());
  EXPECT_NE(window->inputTransferFunction()->FunctionLength(), 0);
  control<QPushButton>(*window, "but_ContourAssign")->click();
  EXPECT_EQ(generalCode(), RendererSW::TF_CONTOUR_DVR);
  answers.clear();

  // A linear pipeline has no function to save.
  control<QTabWidget>(*window, "tab_RenderControl")->setCurrentIndex(1);
  control<QRadioButton>(*window, "rab_MipLinClassification")->setChecked(true);
  // Assigning the linear MIP replaces the contour pipeline set above, which did have a transfer
  // function. Without this click the save below would find one and succeed.
  control<QPushButton>(*window, "but_MipAssign")->click();
  answers.queueFile(out.file("none.xml"));
  control<QAction>(*window, "subItem_SaveTransFunc")->trigger();
  ASSERT_EQ(answers.messages.size(), 1u);
  EXPECT_EQ(answers.messages[0].text,
            QStringLiteral("Please choose an object with a valid included transfer function!"));
}

TEST_F(Controls, ColoursAndLightView) {
  answers.queueColor(QColor(10, 20, 30));
  control<QAction>(*window, "tbb_BackColor")->trigger();
  EXPECT_EQ(control<QLabel>(*window, "tbl_BackColor")->palette().color(QPalette::WindowText),
            QColor(10, 20, 30));
  answers.queueColor(QColor(200, 100, 50));
  control<QAction>(*window, "subItem_LightColor")->trigger();
  EXPECT_EQ(window->light()->LightColor(), Tools::Color(200, 100, 50).ToArgb());
  answers.queueColor(QColor(1, 2, 3));
  control<QPushButton>(*window, "but_MipColor")->click();
  // This label shows its colour as its background, the Window role, while the label for the back
  // colour shows it as text colour, the WindowText role.
  EXPECT_EQ(control<QLabel>(*window, "lab_MipColor")->palette().color(QPalette::Window), QColor(1, 2, 3));
  control<QAction>(*window, "subItem_AbsoluteLightView")->trigger();
  EXPECT_TRUE(control<QAction>(*window, "subItem_AbsoluteLightView")->isChecked());
  EXPECT_FALSE(control<QAction>(*window, "subItem_RelativeLightView")->isChecked());
  // Absolute and relative view exclude each other, so triggering the checked one again must not
  // leave both unchecked.
  control<QAction>(*window, "subItem_AbsoluteLightView")->trigger();
  EXPECT_TRUE(control<QAction>(*window, "subItem_AbsoluteLightView")->isChecked());
}

TEST_F(Controls, ToolBarStepsAndReadOuts) {
  control<QComboBox>(*window, "tbc_VPRotationAxis")->setCurrentIndex(1);
  // Eight equal steps take the view from 0 | 0 | 1 to 1 | 0 | 0, a quarter turn, which fits 11.25
  // degrees a step.
  for (int i = 0; i < 8; ++i) control<QAction>(*window, "tbb_VPCCWRotation")->trigger();
  EXPECT_EQ(control<QLabel>(*window, "sbp_ViewDirection")->text(), QStringLiteral("View:   1  |  0  |  0"));
  control<QAction>(*window, "tbb_TranslateLeft")->trigger();
  control<QAction>(*window, "tbb_ZoomIn")->trigger();
  control<QAction>(*window, "tbb_ZoomOut")->trigger();
  // Zooming in and out again need not cancel exactly, hence the tolerance of 1 around the width of
  // 40.
  EXPECT_NEAR(window->imagePlane()->Width(), 40.0, 1.0);
  control<QComboBox>(*window, "tbc_LightRotationAxis")->setCurrentIndex(1);
  control<QAction>(*window, "tbb_LightCWRotation")->trigger();
  EXPECT_NE(control<QLabel>(*window, "sbp_LightDirection")->text(), QStringLiteral("Light:   1  |  0  |  0"));
}

TEST_F(Controls, LiveRenderingWhileDragging) {
  control<QAction>(*window, "subItem_LiveRendering")->trigger();
  ASSERT_TRUE(window->canvas()->isLiveRendering());
  auto* panel = window->canvas()->getCanvas();
  QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, QPoint(200, 256));
  // A move event has no button of its own, so NoButton comes first and the held left button goes
  // into the button state. That state is what tells a drag from hovering.
  QMouseEvent move(QEvent::MouseMove, QPointF(260, 256), panel->mapToGlobal(QPointF(260, 256)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(panel, &move);
  // A frame of a quarter of the resolution comes from the worker while the button is down.
  ASSERT_TRUE(waitFor([&] {
    const auto& m = window->canvas()->DrawModel();
    return m && m->TextureWidth() == 128 && !window->isBusy();
  }));
  EXPECT_FALSE(window->canvas()->IsProxyObjectDrawn());
  QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, QPoint(260, 256));
  // The full frame at mouse-up.
  ASSERT_TRUE(waitFor([&] {
    const auto& m = window->canvas()->DrawModel();
    return m && m->TextureWidth() == 512 && !window->isBusy();
  }));
  EXPECT_NE(control<QLabel>(*window, "sbp_ViewDirection")->text(), QStringLiteral("View:   0  |  0  |  1"));
}

/// The frame a fresh machine renders of the window's camera turned by the canvas's drag so far,
/// n_Side rays per side, with the window's light turned along, settings and background.
std::vector<uint8_t> freshFrame(const Neu& n_Window, int n_Side) {
  using VolumeRenderer::RenderPrimitives::ImagePlane;
  using VolumeRenderer::RenderPrimitives::Light;
  const auto& data = n_Window.loader()->getDataset();
  const Tools::Matrix4& turn = n_Window.canvas()->CurrentTransformWorld();
  // The plane and the light below are copies, so turning them and changing the resolution leaves
  // the window's own camera and light as they were. The rotation and resolution must be set before
  // transformImagePlane, which works them into the plane.
  auto plane = std::make_shared<ImagePlane>(*n_Window.imagePlane());
  plane->RotMatrix(turn);
  plane->Resolution(n_Side);
  plane->transformImagePlane();
  Light light(*n_Window.light());
  light.BaseRotation(turn);
  light.calculateLightDirection();
  const auto m = n_Window.modes();
  // modes() runs density, gradient, voxel ID, gradient estimation, but the estimation is passed
  // second here and the gradient interpolation last. The indices 0, 3, 2, 1 are therefore
  // intended; putting them in ascending order would mix up the modes.
  const auto settings = n_Window.controlValues().machineSettings(m[0], m[3], m[2], m[1], false, false);
  auto machine = Scenes::MachineFactory::create(
      data, plane,
      PanelWidgets::colorOf(control<QColorDialog>(const_cast<Neu&>(n_Window), "colDia_BackColor")), nullptr,
      settings);
  // The view-dependent data must match the turned plane and light, so it is refreshed after both
  // are final and before the machine renders.
  VolumeRenderer::SWVolumeRenderer::RenderSetup::refreshViewDependent(*data, *plane, light);
  machine->render();
  // Returned by value, so the bytes outlive the local machine and its buffer.
  return *machine->getFrameBuffer();
}

// Every live frame of a drag comes from one machine whose camera turns between frames; each has the
// bytes a machine built for it renders, and so has the full frame at mouse-up.
TEST_F(Controls, LiveFramesOfOneMachineKeepTheirBytes) {
  control<QAction>(*window, "subItem_LiveRendering")->trigger();
  auto* panel = window->canvas()->getCanvas();
  QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, QPoint(200, 256));
  // Gives the address of the buffer on show, or null before there is one. The address serves as
  // the frame's identity: the loop below waits for it to change. The pointer owns nothing, so it
  // is good only while the canvas keeps that model.
  const auto shown = [&]() -> const Interfaces::FrameBuffer* {
    const auto& m = window->canvas()->DrawModel();
    return m && m->getFrameBuffer() ? m->getFrameBuffer().get() : nullptr;
  };
  const Interfaces::FrameBuffer* last = shown();
  int x = 200;
  for (int step = 0; step < 3; ++step) {
    x += 25;
    QMouseEvent move(QEvent::MouseMove, QPointF(x, 240 + 7 * step),
                     panel->mapToGlobal(QPointF(x, 240 + 7 * step)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(panel, &move);
    // Three conditions together mark the new live frame: the worker has finished, the buffer is
    // another one than last time, and its width is 128, a quarter of the full 512.
    ASSERT_TRUE(waitFor([&] {
      return !window->isBusy() && shown() != last && window->canvas()->DrawModel()->TextureWidth() == 128;
    })) << "live frame "
        << step;
    last = shown();
    // Rendered while the button is still down and the window is idle, so the canvas's current
    // transform is the one the live frame was made with.
    const std::vector<uint8_t> expected = freshFrame(*window, 128);
    ASSERT_EQ(shown()->size(), expected.size());
    // Compared with == inside EXPECT_TRUE so that a failure reports the first difference rather
    // than printing the buffers. The sizes were asserted equal just before.
    EXPECT_TRUE(*shown() == expected) << "live frame " << step << ": " << firstDifference(*shown(), expected);
  }
  // The full frame's camera as the release gives it, before its casting settles the plane's vector.
  const std::vector<uint8_t> full = freshFrame(*window, 512);
  // The release falls on the point of the last move, x = 200 + 3 * 25 = 275 and y = 240 + 7 * 2 =
  // 254, so it adds no further turn and the frame computed above stays the right reference.
  QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, QPoint(x, 254));
  ASSERT_TRUE(
      waitFor([&] { return !window->isBusy() && window->canvas()->DrawModel()->TextureWidth() == 512; }));
  ASSERT_NE(shown(), nullptr);
  EXPECT_TRUE(*shown() == full) << firstDifference(*shown(), full);
}

}  // namespace
}  // namespace Pramo::Testing

namespace Pramo::Testing {
namespace {

TEST(RenderControlsState, WhatIsSetInOnePlaceIsWhatTheControlsShowAndGive) {
  auto window = openWindow();
  ModalAnswerer answers;
  ASSERT_TRUE(loadThroughMenu(*window, answers, sampleFile("head.dat")));
  ASSERT_TRUE(addMask(*window, answers, sampleFile("skull.mask"), QStringLiteral("skull")));
  RenderControlsDock* dock = window->renderControls();
  // Starting from the dock's present state leaves the fields not set below, such as the sampling
  // factor, at valid values. They must come back unchanged as well.
  RenderControlsDock::State s = dock->state();
  s.values.Optimation = {12, 0.75, 0.05};
  s.values.Dvr = {0.3, 0.6, 0.25, 20.0, 0.5, 0.2};
  s.values.Mip = {true, 1000, Tools::Color(10, 20, 30)};
  s.values.Contour = {true, 35, 0.5, 6.0, 0.25, Tools::Color(200, 0, 0)};
  s.values.Tone = {true, 40, 0.3, 0.35, 0.65, 0.8, Tools::Color(1, 2, 3), Tools::Color(4, 5, 6)};
  // Both tracks are set to the same step, 8 * 32 = 256, which means 256 rays on 256 pixels. The
  // two sliders are coupled through the sampling factor, so a pair that does not fit it could be
  // moved.
  s.imageTrack = 8;
  s.canvasTrack = 8;
  // The first entry is the density mode, here nearest neighbour, and the other two are trilinear.
  // A mixed choice shows that the entries are applied one by one.
  s.interpolation = {0, 1, 1};
  s.twoLevel = true;
  s.importance = true;
  dock->setState(s);

  const RenderControlsDock::State back = dock->state();
  EXPECT_EQ(back.values.configValues(), s.values.configValues());
  EXPECT_TRUE(back.values.Mip.TFClassification && back.values.Contour.DvrCompositing &&
              back.values.Tone.DvrCompositing);
  EXPECT_EQ(back.imageTrack, 8);
  EXPECT_EQ(back.canvasTrack, 8);
  EXPECT_EQ(back.samplingFactor, s.samplingFactor);
  EXPECT_EQ(back.interpolation, s.interpolation);
  EXPECT_TRUE(back.twoLevel && back.importance);
  // The controls show the values, and the window renders with them.
  EXPECT_EQ(control<QSlider>(*window, "trb_MipThreshold")->value(), 1000);
  EXPECT_EQ(control<EnterLineEdit>(*window, "tex_MipThreshold")->text(), QStringLiteral("1000"));
  // The sampling distance of 12 is a slider position in tenths and reads 1.2, whereas the MIP
  // threshold above is shown as it is.
  EXPECT_EQ(control<EnterLineEdit>(*window, "tex_SamplingDist")->text(), QStringLiteral("1.2"));
  EXPECT_EQ(control<QLabel>(*window, "sbp_DenityMode")->text(), QStringLiteral("Density: NN"));
  EXPECT_EQ(control<QLabel>(*window, "sbp_VoxelIDMode")->text(), QStringLiteral("VoxelID: TL"));
  EXPECT_TRUE(control<QAction>(*window, "subItem_GradientTL")->isChecked());
  EXPECT_TRUE(control<QPushButton>(*window, "but_PramoAssign")->isEnabled());
  EXPECT_EQ(window->controlValues().configValues(), s.values.configValues());
  // The first three entries come from the interpolation set above; the fourth is the gradient
  // estimation, which the test leaves at regression.
  EXPECT_EQ(window->modes(), (std::array<uint8_t, 4>{0, 1, 1, 1}));
}

}  // namespace
}  // namespace Pramo::Testing
