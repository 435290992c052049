// The Type menu's hardware renderer in the real window (Mesa's llvmpipe under Xvfb): it renders,
// drags, zooms and previews on the card, saves what the card drew, keeps the busy rules, and is
// disabled with its reason where OpenGL 3.3 core cannot be had.

#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QSpinBox>
#include <QWheelEvent>
#include <cstring>

#include "AppTestSupport.h"
#include "app/RenderControlsDock.h"
#include "display/OpenGLCanvas.h"
#include "support/Files.h"
#include "support/FrameDifference.h"
#include "ui/AnimationWin.h"

namespace Pramo::Testing {
namespace {

class HardwareWindow : public SampleWindowTest {
 protected:
  QAction* item(const char* n_Name) { return control<QAction>(*window, n_Name); }
  void choose(const char* n_Type) { item(n_Type)->trigger(); }
  /// The frame the canvas shows.
  std::vector<uint8_t> frame() const {
    const auto& model = window->canvas()->DrawModel();
    return model && model->getFrameBuffer() ? *model->getFrameBuffer() : std::vector<uint8_t>();
  }
  /// The frame buffer the canvas shows (each rendering hands over a new one).
  const void* shownModel() const {
    const auto& model = window->canvas()->DrawModel();
    return model ? model->getFrameBuffer().get() : nullptr;
  }
  QString statusOf(const char* n_Panel) { return control<QLabel>(*window, n_Panel)->text(); }
  /// Runs the test program again, with n_Environment, for one test of its own.
  static int runSelf(const QString& n_Filter, const QStringList& n_Environment) {
    QProcess self;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : n_Environment)
      environment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    self.setProcessEnvironment(environment);
    self.setProcessChannelMode(QProcess::ForwardedChannels);
    self.start(QStringLiteral(PRAMO_BINARY_DIR "/tests/test_app"),
               QStringList{QStringLiteral("--gtest_filter=") + n_Filter});
    if (!self.waitForFinished(300000)) return -1;
    return self.exitStatus() == QProcess::NormalExit ? self.exitCode() : -1;
  }
};

// Available here: "Hardware Renderer" is enabled with what renders in its tool tip; choosing it
// shows "HW" and changes nothing else; the software item takes it back.
TEST_F(HardwareWindow, TheTypeMenuSwitchesTheMachineAndNothingElse) {
  if (std::getenv("PRAMO_EXPECT_NO_GL") != nullptr) GTEST_SKIP() << "run where OpenGL 3.3 core is available";
  QAction* hardware = item("subItem_HardwareRenderer");
  QAction* software = item("subItem_SoftwareRenderer");
  ASSERT_TRUE(hardware->isEnabled()) << hardware->toolTip().toStdString();
  EXPECT_TRUE(hardware->toolTip().startsWith(QStringLiteral("Render on the graphics card: OpenGL")))
      << hardware->toolTip().toStdString();
  const auto state = window->renderControls()->state();
  const auto modes = window->modes();
  const QString view = statusOf("sbp_ViewDirection"), light = statusOf("sbp_LightDirection"),
                status = statusOf("sbp_Status");
  const Tools::Matrix4 rotation = window->imagePlane()->RotMatrix();
  EXPECT_EQ(statusOf("sbp_RenderMode"), QStringLiteral("SW"));

  choose("subItem_HardwareRenderer");
  EXPECT_EQ(window->renderType(), Neu::HARDWARE);
  EXPECT_TRUE(hardware->isChecked());
  EXPECT_FALSE(software->isChecked());
  EXPECT_EQ(statusOf("sbp_RenderMode"), QStringLiteral("HW"));
  EXPECT_EQ(control<QLabel>(*window, "sbp_RenderMode")->toolTip(),
            QStringLiteral("Hardware renderer is activated"));
  choose("subItem_HardwareRenderer");  // already checked: nothing
  EXPECT_TRUE(hardware->isChecked());
  EXPECT_EQ(window->previewCanvas()->MachineKind(), Scenes::Scene::Machine::Hardware);

  const auto after = window->renderControls()->state();
  const auto same = [](const RenderControlsDock::State& x, const RenderControlsDock::State& y) {
    const auto& a = x.values;
    const auto& b = y.values;
    return a.Optimation.SamplingTrack == b.Optimation.SamplingTrack &&
           a.Optimation.OpacityThreshold == b.Optimation.OpacityThreshold &&
           a.Optimation.GradientThreshold == b.Optimation.GradientThreshold &&
           a.Dvr.Ambient == b.Dvr.Ambient && a.Dvr.Diffuse == b.Dvr.Diffuse &&
           a.Dvr.Specular == b.Dvr.Specular && a.Dvr.SpExponent == b.Dvr.SpExponent &&
           x.imageTrack == y.imageTrack && x.canvasTrack == y.canvasTrack &&
           x.samplingFactor == y.samplingFactor && x.interpolation == y.interpolation &&
           x.twoLevel == y.twoLevel && x.importance == y.importance;
  };
  EXPECT_TRUE(same(after, state));
  EXPECT_EQ(window->modes(), modes);
  EXPECT_EQ(statusOf("sbp_ViewDirection"), view);
  EXPECT_EQ(statusOf("sbp_LightDirection"), light);
  EXPECT_EQ(statusOf("sbp_Status"), status);
  EXPECT_EQ(window->imagePlane()->RotMatrix(), rotation);
  EXPECT_EQ(window->systemStatus(), Neu::READY);

  choose("subItem_SoftwareRenderer");
  EXPECT_EQ(window->renderType(), Neu::SOFTWARE);
  EXPECT_TRUE(software->isChecked());
  EXPECT_FALSE(hardware->isChecked());
  EXPECT_EQ(statusOf("sbp_RenderMode"), QStringLiteral("SW"));
  EXPECT_EQ(window->previewCanvas()->MachineKind(), Scenes::Scene::Machine::Software);
}

// "Render Volume" renders on the card: the picture is the command line's hardware picture to the
// byte (which differs from its software one on this scene), within the tolerance of the software
// frame, and "Save Rendered Picture" writes exactly what the card drew.
TEST_F(HardwareWindow, RendersOnTheCardAndSavesWhatItDrew) {
  TempDir out;
  const auto cli = [&](const char* n_Renderer) {
    const std::string raw = out.file(std::string(n_Renderer) + ".raw");
    QProcess process;
    process.start(
        QStringLiteral(PRAMO_BINARY_DIR "/pramo-cli"),
        {QStringLiteral("render"), QString::fromStdString(sampleFile("head.dat")), QStringLiteral("-o"),
         QString::fromStdString(out.file("cli.png")), QStringLiteral("--raw"), QString::fromStdString(raw),
         QStringLiteral("--renderer"), QString::fromLatin1(n_Renderer), QStringLiteral("--quiet")});
    EXPECT_TRUE(process.waitForFinished(300000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const std::string bytes = readFile(raw);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  };
  const auto cliHardware = cli("hardware"), cliSoftware = cli("software");
  ASSERT_NE(cliHardware, cliSoftware) << "the scene must tell the two machines apart";

  choose("subItem_HardwareRenderer");
  ASSERT_TRUE(renderAndWait(*window));
  const auto hardware = frame();
  EXPECT_EQ(hardware, cliHardware);
  EXPECT_TRUE(item("subItem_SaveRenderedPicture")->isEnabled());
  const std::string saved = out.file("window.png");
  answers.queueFile(saved);
  item("subItem_SaveRenderedPicture")->trigger();
  ASSERT_TRUE(answers.messages.empty()) << answers.captions();
  const QImage picture = QImage(QString::fromStdString(saved)).convertToFormat(QImage::Format_RGB888);
  ASSERT_EQ(picture.width(), 512);
  for (int y = 0; y < picture.height(); ++y)
    ASSERT_EQ(std::memcmp(picture.constScanLine(y), hardware.data() + size_t(y) * 512 * 3, 512 * 3), 0)
        << "row " << y;

  choose("subItem_SoftwareRenderer");
  ASSERT_TRUE(renderAndWait(*window));
  EXPECT_EQ(frame(), cliSoftware);
  const FrameDifference d = compareFrames(frame(), hardware);
  EXPECT_TRUE(NORMALTOLERANCE.admits(d)) << d;
}

// Dragging with live rendering shows frames of the whole resolution from the card while the
// button is down; at mouse-up the frame after interaction is the card's, or with "Exact frame
// after interaction" the software machine's, each the bytes "Render Volume" gives for that view.
TEST_F(HardwareWindow, DraggingShowsWholeFramesAndTheExactFrameAfterwards) {
  choose("subItem_HardwareRenderer");
  item("subItem_LiveRendering")->trigger();
  ASSERT_FALSE(item("subItem_ExactFrameAfterInteraction")->isChecked());
  auto* panel = window->canvas()->getCanvas();
  for (const bool exact : {false, true}) {
    if (exact) item("subItem_ExactFrameAfterInteraction")->trigger();
    const void* before = shownModel();
    QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, QPoint(200, 256));
    QMouseEvent move(QEvent::MouseMove, QPointF(exact ? 150 : 260, 256),
                     panel->mapToGlobal(QPointF(exact ? 150 : 260, 256)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(panel, &move);
    // A live frame while the button is down, of the whole resolution.
    ASSERT_TRUE(waitFor([&] { return shownModel() != before && !window->isBusy(); })) << "exact " << exact;
    EXPECT_EQ(window->canvas()->DrawModel()->TextureWidth(), 512);
    EXPECT_EQ(window->systemStatus(), Neu::READY);
    const void* live = shownModel();
    QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, QPoint(exact ? 150 : 260, 256));
    ASSERT_TRUE(waitFor(
        [&] { return shownModel() != live && !window->isBusy() && window->systemStatus() == Neu::READY; }));
    const auto committed = frame();
    // The same view once more with "Render Volume" on each machine; the view tells them apart.
    ASSERT_TRUE(renderAndWait(*window));
    const auto hardware = frame();
    choose("subItem_SoftwareRenderer");
    ASSERT_TRUE(renderAndWait(*window));
    const auto software = frame();
    choose("subItem_HardwareRenderer");
    ASSERT_NE(hardware, software);
    EXPECT_EQ(committed, exact ? software : hardware) << "exact " << exact;
  }
}

// The wheel zooms on the card: a live frame of the zoomed camera, then once the wheel rests the
// frame after interaction, the bytes "Render Volume" gives for the zoomed view.
TEST_F(HardwareWindow, ZoomingRendersOnTheCard) {
  choose("subItem_HardwareRenderer");
  item("subItem_LiveRendering")->trigger();
  ASSERT_TRUE(renderAndWait(*window));
  const auto unzoomed = frame();
  const void* before = shownModel();
  auto* panel = window->canvas()->getCanvas();
  QWheelEvent wheel(QPointF(10, 10), panel->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(panel, &wheel);
  EXPECT_FALSE(window->canvas()->IsProxyObjectDrawn());
  ASSERT_TRUE(waitFor([&] { return shownModel() != before; }));
  // The frame after interaction follows once the wheel rests (it takes the live frame's place when
  // the rest comes before the live frame ends): wait until nothing has changed for a second.
  const void* shown = shownModel();
  QElapsedTimer quiet;
  quiet.start();
  ASSERT_TRUE(waitFor([&] {
    if (shownModel() != shown || window->isBusy() || window->systemStatus() != Neu::READY) {
      shown = shownModel();
      quiet.restart();
    }
    return quiet.elapsed() > 1000;
  }));
  const auto zoomed = frame();
  EXPECT_NE(zoomed, unzoomed);
  ASSERT_TRUE(renderAndWait(*window));
  EXPECT_EQ(frame(), zoomed);
}

// The busy rules hold for the hardware renderer: while it renders, what it reads stays.
TEST_F(HardwareWindow, TheBusyRulesHold) {
  choose("subItem_HardwareRenderer");
  setTrack(control<QSlider>(*window, "trb_ImageRes"), 32);
  setTrack(control<QSlider>(*window, "trb_SamplingDist"), 1);
  QTest::mouseClick(control<QPushButton>(*window, "but_Render"), Qt::LeftButton);
  ASSERT_TRUE(window->isBusy());
  answers.clear();
  control<QPushButton>(*window, "but_DVRAssign")->click();
  control<QPushButton>(*window, "but_Render")->click();
  ASSERT_EQ(answers.messages.size(), 2u) << answers.captions();
  EXPECT_EQ(answers.messages[0].caption, QStringLiteral("DVR setting error"));
  EXPECT_EQ(answers.messages[1].caption, QStringLiteral("Start rendering"));
  // Switching machines meanwhile changes only the next rendering.
  choose("subItem_SoftwareRenderer");
  EXPECT_EQ(window->renderType(), Neu::SOFTWARE);
  ASSERT_TRUE(waitFor([&] { return !window->isBusy() && window->systemStatus() == Neu::READY; }));
  EXPECT_EQ(window->canvas()->DrawModel()->TextureWidth(), 1024);

  // "Stop Rendering" stops the card between two bands: the canvas keeps what it showed.
  choose("subItem_HardwareRenderer");
  const void* before = shownModel();
  QTest::mouseClick(control<QPushButton>(*window, "but_Render"), Qt::LeftButton);
  ASSERT_TRUE(window->isBusy());
  item("tbSubItem_StopRendering")->trigger();
  ASSERT_TRUE(waitFor([&] { return !window->isBusy() && window->systemStatus() == Neu::READY; }));
  EXPECT_EQ(shownModel(), before);
  EXPECT_TRUE(answers.messages.size() == 2u) << answers.captions();
}

// The preview and the animation editor render on the card too, within the tolerance of the
// software machine's frames.
TEST_F(HardwareWindow, ThePreviewAndTheAnimationEditor) {
  auto* preview = window->previewCanvas();
  const auto previewFrame = [&] {
    QTest::mouseClick(preview->but_Render, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return !preview->isRendering() && !window->isBusy(); }));
    const auto& model = preview->DrawModel();
    return model ? *model->getFrameBuffer() : std::vector<uint8_t>();
  };
  const auto softwarePreview = previewFrame();
  choose("subItem_HardwareRenderer");
  const auto hardwarePreview = previewFrame();
  ASSERT_FALSE(hardwarePreview.empty());
  EXPECT_TRUE(NORMALTOLERANCE.admits(compareFrames(softwarePreview, hardwarePreview)))
      << compareFrames(softwarePreview, hardwarePreview);

  const auto animate = [&](const TempDir& n_Folder) {
    item("subItem_AnimationEditor")->trigger();
    auto* animation = qobject_cast<AnimationWin*>(window->animationEditor());
    EXPECT_NE(animation, nullptr);
    if (!animation) return std::vector<uint8_t>();
    animation->teb_SaveDirectory->setText(QString::fromStdString(n_Folder.path().string()));
    animation->nud_RotationAngle->setValue(90);
    animation->nud_AnimationScope->setValue(180);
    animation->nud_FramesPerSec->setValue(1);
    bool ended = false;
    QObject::connect(animation, &AnimationWin::animationFinished, [&ended] { ended = true; });
    QTest::mouseClick(animation->but_Start, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return ended; }));
    animation->close();
    const QImage picture =
        QImage(QString::fromStdString(n_Folder.file("2.tiff"))).convertToFormat(QImage::Format_RGB888);
    std::vector<uint8_t> bytes;
    for (int y = 0; y < picture.height(); ++y)
      bytes.insert(bytes.end(), picture.constScanLine(y), picture.constScanLine(y) + 3 * picture.width());
    return bytes;
  };
  TempDir hardwareFrames, softwareFrames;
  const auto hardware = animate(hardwareFrames);
  ASSERT_FALSE(hardware.empty());
  choose("subItem_SoftwareRenderer");
  const auto software = animate(softwareFrames);
  EXPECT_TRUE(NORMALTOLERANCE.admits(compareFrames(software, hardware))) << compareFrames(software, hardware);
}

// Where no OpenGL 3.3 core context can be had (Mesa told to offer 3.0, in a process of its own),
// the entry is disabled with the reason in its tool tip, cannot be chosen, and nothing else
// changes: the window renders with the software machine as before.
TEST_F(HardwareWindow, UnavailableTheEntryIsDisabledWithTheReason) {
  if (std::getenv("PRAMO_EXPECT_NO_GL") == nullptr) {
    EXPECT_EQ(
        runSelf(QStringLiteral("HardwareWindow.UnavailableTheEntryIsDisabledWithTheReason"),
                {QStringLiteral("MESA_GL_VERSION_OVERRIDE=3.0"), QStringLiteral("PRAMO_EXPECT_NO_GL=1")}),
        0);
    return;
  }
  QAction* hardware = item("subItem_HardwareRenderer");
  EXPECT_FALSE(hardware->isEnabled());
  EXPECT_TRUE(hardware->toolTip().startsWith(QStringLiteral("OpenGL 3.3 core is not available")))
      << hardware->toolTip().toStdString();
  hardware->trigger();
  EXPECT_EQ(window->renderType(), Neu::SOFTWARE);
  EXPECT_TRUE(item("subItem_SoftwareRenderer")->isChecked());
  EXPECT_EQ(statusOf("sbp_RenderMode"), QStringLiteral("SW"));
  ASSERT_TRUE(renderAndWait(*window));
  EXPECT_EQ(window->canvas()->DrawModel()->TextureWidth(), 512);
}

}  // namespace
}  // namespace Pramo::Testing
