/*
 * Turns a camera and a light step by step about one axis and renders a picture after each turn for
 * a driver to write out. A run derives its frame count and the rotation of one frame from the
 * settings, makes the turns that precede the first frame, then repeats turn, render and write
 * until the range ends or the driver cancels. The views are cumulative: each turn builds on the
 * matrices left by the one before, so skipped frames must still be turned. Camera and light stay
 * turned after a run, since they belong to the render machine and the stepper and not to the run.
 */
#include "scene/AnimationStepper.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>

#include "engine/ImagePlane.h"
#include "math/Error.h"
#include "models/Light.h"
#include "render/RenderMachineSW.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

namespace {

constexpr int64_t DECIMAL_ONE = 1'000'000'000'000;  // 1 in the units of RenderMachineSW::toDecimalUnits

// Both limits are themselves allowed.
void requireWithin(int32_t n_Value, int32_t n_Min, int32_t n_Max, const char* n_What) {
  if (n_Value < n_Min || n_Value > n_Max) {
    throw Error(std::string("The ") + n_What + " " + std::to_string(n_Value) + " lies outside " +
                std::to_string(n_Min) + " to " + std::to_string(n_Max) + ".");
  }
}

/// The machine's progress window during a frame: the cancel flag, and the rows passed on to the
/// driver's progress when it has one.
class FrameCancelProgress final : public Interfaces::IProgressWin {
 public:
  FrameCancelProgress(const std::function<bool()>& n_Cancelled,
                      std::shared_ptr<Interfaces::IProgressWin> n_Rows)
      : m_Cancelled(n_Cancelled), m_Rows(std::move(n_Rows)) {}

  void setProgressbarStepRange(int n_Step) override {
    if (m_Rows) m_Rows->setProgressbarStepRange(n_Step);
  }
  void setProgressbarStep() override {
    if (m_Rows) m_Rows->setProgressbarStep();
  }
  void setProgressbarToMaximum() override {
    if (m_Rows) m_Rows->setProgressbarToMaximum();
  }
  bool isWindowActive() const override {
    // Cancellation is asked first, so it wins over a driver window that is still active. With
    // neither a cancel function nor a window the frame always counts as active.
    if (m_Cancelled && m_Cancelled()) return false;
    return m_Rows ? m_Rows->isWindowActive() : true;
  }
  void resetGUIItems(const std::string& n_Title, const std::string& n_Description) override {
    if (m_Rows) m_Rows->resetGUIItems(n_Title, n_Description);
  }
  void Show() override {
    if (m_Rows) m_Rows->Show();
  }
  void Hide() override {
    if (m_Rows) m_Rows->Hide();
  }
  void Refresh() override {
    if (m_Rows) m_Rows->Refresh();
  }
  void Close() override {
    if (m_Rows) m_Rows->Close();
  }

 private:
  // A copy and not a reference, because the machine shares ownership of this object and may hold
  // it longer than the caller's function lives.
  std::function<bool()> m_Cancelled;
  std::shared_ptr<Interfaces::IProgressWin> m_Rows;
};

}  // namespace

AnimationStepper::Length AnimationStepper::calculateLength(int32_t n_AngleHundredths,
                                                           int32_t n_AnimationScope,
                                                           int32_t n_FramesPerSecond) {
  requireWithin(n_AngleHundredths, MIN_ANGLE, MAX_ANGLE, "rotation angle (hundredths of a degree)");
  requireWithin(n_AnimationScope, MIN_SCOPE, MAX_SCOPE, "animation scope");
  requireWithin(n_FramesPerSecond, MIN_FPS, MAX_FPS, "frame rate");
  // scope / (angle / 100) = scope · 100 / angle, rounded to nearest with halves to even.
  const int64_t numerator = int64_t{n_AnimationScope} * 100;
  const int64_t denominator = n_AngleHundredths;
  int64_t seconds = numerator / denominator;
  const int64_t twiceRemainder = 2 * (numerator % denominator);
  // With 200 hundredths per second, a scope of 5 gives 500 / 200 = 2 remainder 100, a tie that
  // stays at the even 2; a scope of 7 gives 3 remainder 100, a tie that goes up to 4. A scope of 1
  // at 36000 hundredths gives 0 seconds and so no frames.
  if (twiceRemainder > denominator || (twiceRemainder == denominator && seconds % 2 != 0)) ++seconds;
  Length length;
  length.LengthInSeconds = static_cast<int32_t>(seconds);
  // The limits checked above keep this at 9999 * 35 = 349965 at most, well within 32 bits.
  length.FrameCount = static_cast<int32_t>(seconds * n_FramesPerSecond);
  return length;
}

double AnimationStepper::stepAngle(int32_t n_AngleHundredths, int32_t n_FramesPerSecond) {
  if (n_FramesPerSecond <= 0) throw Error("The frame rate must be positive for a step angle.");
  // One division by the whole product rounds once; dividing by 100 and then by the frame rate
  // would round twice. 100 hundredths at 24 frames per second give 100 / 2400, about 0.0417
  // degrees per frame.
  const double perFrame =
      static_cast<double>(n_AngleHundredths) / static_cast<double>(100 * n_FramesPerSecond);
  return perFrame * DEGREE;
}

Tools::Matrix4 AnimationStepper::stepRotation(const Settings& n_Settings) {
  double angle = stepAngle(n_Settings.AngleHundredths, n_Settings.FramesPerSecond);
  if (n_Settings.NegativeRotation) angle = -angle;
  switch (n_Settings.RotationAxis) {
    case Axis::X:
      return Matrix4::CreateRotXMatrix(angle);
    case Axis::Y:
      return Matrix4::CreateRotYMatrix(angle);
    // Takes Z and also any value outside the enumeration.
    default:
      return Matrix4::CreateRotZMatrix(angle);
  }
}

AnimationStepper::Preparation AnimationStepper::prepare(std::shared_ptr<VolumeData> n_Data,
                                                        ImagePlane& n_WindowPlane, int16_t n_Resolution,
                                                        Tools::Color n_BackColor,
                                                        const RenderSetup::MachineSettings& n_Settings,
                                                        const Light& n_WindowLight) {
  if (!n_Data) throw Error("An animation needs a loaded data set.");
  // This changes the caller's plane for good. The copy is made afterwards so that it has the new
  // resolution too, and only the copy is transformed.
  n_WindowPlane.Resolution(n_Resolution);
  auto camera = std::make_shared<ImagePlane>(n_WindowPlane);
  camera->transformImagePlane();
  Preparation preparation;
  preparation.Machine =
      RenderSetup::createMachine(std::move(n_Data), std::move(camera), n_BackColor, nullptr, n_Settings);
  preparation.AnimationLight = std::make_shared<Light>(n_WindowLight);
  return preparation;
}

AnimationStepper::AnimationStepper(std::shared_ptr<Interfaces::IRenderMachine> n_RayCaster,
                                   std::shared_ptr<Light> n_Light, int32_t n_CanvasWidth,
                                   int32_t n_CanvasHeight)
    : m_RayCaster(std::move(n_RayCaster)),
      m_Light(std::move(n_Light)),
      m_CanvasWidth(n_CanvasWidth),
      m_CanvasHeight(n_CanvasHeight) {
  // The members are tested, not the parameters, which are empty after the move in the initializer
  // list.
  if (!m_RayCaster || !m_RayCaster->ImagePlane() || !m_RayCaster->Data())
    throw Error("An animation needs a render machine with a data set and a camera.");
  if (!m_Light) throw Error("An animation needs a light.");
  // The picture is read from a square frame buffer along the width.
  if (n_CanvasWidth <= 0 || n_CanvasHeight <= 0 || n_CanvasHeight > n_CanvasWidth || n_CanvasWidth > 65535) {
    throw Error("The animation's picture size " + std::to_string(n_CanvasWidth) + " x " +
                std::to_string(n_CanvasHeight) + " is not a size from 1 to 65535 no taller than wide.");
  }
}

// The camera is transformed only once its matrix is turned, since the transformation works from
// that matrix. The objects' shading models do not follow here; renderFrame() refreshes them.
// advanceBy() repeats these matrix products, so a change to one must be made in the other as well.
void AnimationStepper::advance(const Settings& n_Settings, const Matrix4& n_Rotation) {
  ImagePlane& camera = *m_RayCaster->ImagePlane();
  if (n_Settings.ObjectSystem) {
    camera.modifyRotMatrix(n_Rotation);
  } else {
    camera.RotMatrix(Matrix4::MultiplyMatices(camera.RotMatrix(), n_Rotation));
  }
  camera.transformImagePlane();
  if (!n_Settings.LightPosFixed) {
    m_Light->modifyBaseRotation(n_Rotation);
    m_Light->calculateLightDirection();
  }
}

bool AnimationStepper::advanceBy(const Settings& n_Settings, const Matrix4& n_Rotation, int64_t n_Steps,
                                 const std::function<bool()>& n_Cancelled) {
  ImagePlane& camera = *m_RayCaster->ImagePlane();
  // The light's rotation is gathered in a local matrix and stored once at the end, so its
  // direction is not computed for every turn.
  Matrix4 lightRotation = m_Light->BaseRotation();
  const auto turn = [&] {
    if (n_Settings.ObjectSystem)
      camera.modifyRotMatrix(n_Rotation);
    else
      camera.RotMatrix(Matrix4::MultiplyMatices(camera.RotMatrix(), n_Rotation));
    if (!n_Settings.LightPosFixed) lightRotation = Matrix4::MultiplyMatices(lightRotation, n_Rotation);
  };
  bool complete = true;
  int64_t step = 0;
  // Makes all turns but the last. For 3 steps it turns twice, the camera is transformed, and the
  // third turn follows with its own transformation. For 1 step it does not run at all, and
  // cancellation is not asked.
  for (; step + 1 < n_Steps; ++step) {
    // Asked at steps 0, 4096, 8192 and so on. A cancel at step 0 leaves the camera as it was; a
    // later one keeps the turns made so far.
    if (step % CANCELCHECKSTEPS == 0 && n_Cancelled && n_Cancelled()) {
      complete = false;
      break;
    }
    turn();
  }
  // The state of the step before the last: the last transformation reads its ray distances.
  if (step > 0) camera.transformImagePlane();
  if (complete && n_Steps > 0) {
    turn();
    camera.transformImagePlane();
  }
  // Runs after a cancel too, so that the light has made the same number of turns as the camera.
  if (!n_Settings.LightPosFixed && n_Steps > 0) {
    m_Light->BaseRotation(lightRotation);
    m_Light->calculateLightDirection();
  }
  return complete;
}

// Must run after the last turn and before the machine renders, or the objects would be shaded for
// the previous view.
void AnimationStepper::actualizeRenderModels() {
  RenderSetup::refreshViewDependent(*m_RayCaster->Data(), *m_RayCaster->ImagePlane(), *m_Light);
}

bool AnimationStepper::renderFrame(const std::function<bool()>& n_Cancelled,
                                   std::shared_ptr<Interfaces::IProgressWin> n_RowProgress) {
  actualizeRenderModels();
  m_RayCaster->setGUIHandler(nullptr);
  m_RayCaster->setProgressWin(std::make_shared<FrameCancelProgress>(n_Cancelled, std::move(n_RowProgress)));
  // The running frame stops at its next row.
  m_RayCaster->setCancelCheck(n_Cancelled);
  // Releases the callbacks on every way out, also when render() throws. The machine outlives this
  // call, and the function that run() passes in refers to a driver that may be gone by then.
  struct Detach {
    Interfaces::IRenderMachine& machine;
    ~Detach() {
      machine.setProgressWin(nullptr);
      machine.setCancelCheck(nullptr);
    }
  } detach{*m_RayCaster};
  m_RayCaster->render();
  // render() returns normally from a stopped frame as well, so the question is asked again. A
  // cancel that comes just after the last row therefore also discards the finished frame.
  return !(n_Cancelled && n_Cancelled()) && m_RayCaster->getFrameBuffer() != nullptr;
}

AnimationStepper::FramePicture AnimationStepper::picture() const {
  FramePicture picture;
  picture.FrameBuffer = m_RayCaster->getFrameBuffer();
  picture.CanvasWidth = m_CanvasWidth;
  picture.CanvasHeight = m_CanvasHeight;
  // The plane's resolution is rounded to the nearest integer, halves to even, not cut off.
  picture.Resolution = static_cast<int32_t>(std::nearbyint(m_RayCaster->ImagePlane()->Resolution()));
  return picture;
}

// Frame n shows the start view after n_PreSteps + n turns, so the start view itself is not among
// the frames. An exception from the machine or the driver passes through, and the count of written
// frames is lost with it.
AnimationStepper::RunResult AnimationStepper::run(const Settings& n_Settings, int32_t n_PreSteps,
                                                  std::optional<FrameRange> n_Range, Driver& n_Driver) {
  RunResult result;
  const int32_t frameCount = calculateLength(n_Settings).FrameCount;
  // Nothing to render: return before the step angle divides by the frame rate.
  if (frameCount == 0) return result;
  // Checked only when there are frames: a run of length 0 returns above, even with a range that
  // would be refused here.
  const FrameRange range = n_Range.value_or(FrameRange{1, frameCount});
  if (range.First < 1 || range.Last < range.First || range.Last > frameCount) {
    throw Error("The frames " + std::to_string(range.First) + "-" + std::to_string(range.Last) +
                " do not lie within 1 to " + std::to_string(frameCount) + ".");
  }
  if (n_PreSteps < 0) throw Error("The number of steps before the first frame cannot be negative.");
  if (n_PreSteps > MAX_PRESTEPS) {
    throw Error("The " + std::to_string(n_PreSteps) + " steps before the first frame are more than " +
                std::to_string(MAX_PRESTEPS) + ", the most that are turned one by one.");
  }
  const Matrix4 rotation = stepRotation(n_Settings);
  const std::function<bool()> cancelled = [&n_Driver] { return n_Driver.cancelRequested(); };
  if (!advanceBy(n_Settings, rotation, n_PreSteps, cancelled)) {
    result.Cancelled = true;
    return result;
  }
  // Starts at 1 and not at range.First, because the frames before the range have to be turned
  // through. For the range 3 to 5 frames 1 and 2 are only turned, 3 to 5 are written, and the view
  // ends after turn 5.
  for (int32_t frame = 1; frame <= range.Last; ++frame) {
    if (cancelled()) {
      result.Cancelled = true;
      return result;
    }
    advance(n_Settings, rotation);
    // The driver is not asked about frames before the range.
    if (frame < range.First || !n_Driver.takesFrame(frame)) continue;
    n_Driver.frameStarted(frame, frameCount);
    if (!renderFrame(cancelled, n_Driver.rowProgress())) {
      result.Cancelled = true;
      return result;
    }
    n_Driver.writeFrame(frame, picture());
    // Counted only once writeFrame() has returned, so a cancelled run reports just the frames that
    // were handed over completely.
    ++result.FramesWritten;
    n_Driver.frameWritten(frame, frameCount);
  }
  return result;
}

std::string AnimationStepper::frameFileName(int32_t n_Frame) { return std::to_string(n_Frame) + ".tiff"; }

std::filesystem::path AnimationStepper::framePath(const std::filesystem::path& n_Directory, int32_t n_Frame) {
  return n_Directory / frameFileName(n_Frame);
}

void AnimationStepper::checkFolder(const std::filesystem::path& n_Directory) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Follows links, so a link to a folder is accepted.
  const auto status = fs::status(n_Directory, ec);
  if (!fs::exists(status)) throw Error("The folder " + n_Directory.string() + " does not exist.");
  if (!fs::is_directory(status)) throw Error(n_Directory.string() + " is not a folder.");
  // Permissions alone do not tell (read-only mounts, access lists): try it.
  std::string probe = (n_Directory / ".pramo-write-test-XXXXXX").string();
  // Replaces the X's in place by a unique ending, so no existing file is touched; that is why it
  // needs the string's writable buffer.
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) {
    // Saved first, because building the message may itself change errno.
    const int error = errno;
    throw Error("The folder " + n_Directory.string() + " cannot be written to: " + std::strerror(error) +
                ".");
  }
  ::close(fd);
  ::unlink(probe.c_str());
}

std::vector<std::filesystem::path> AnimationStepper::existingFrames(const std::filesystem::path& n_Directory,
                                                                    int32_t n_First, int32_t n_Last) {
  std::vector<std::filesystem::path> existing;
  for (int32_t frame = n_First; frame <= n_Last; ++frame) {
    std::error_code ec;
    auto path = framePath(n_Directory, frame);
    // Looks at the link itself, so a dangling link under a frame's name is reported as existing.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
      existing.push_back(std::move(path));
  }
  return existing;
}

AnimationStepper::FrameProgress::FrameProgress(int32_t n_FrameCount) {
  // Leaves the share at 0, so that frameDone() never reports a step.
  if (n_FrameCount <= 0) return;
  const float share = 100.0f / static_cast<float>(n_FrameCount);
  m_Share = RenderMachineSW::toDecimalUnits(share);
  // 24 frames give a share of about 4.17 and a step size of 4.
  if (share > 1.0f) m_StepSize = static_cast<int>(std::nearbyint(share));
}

bool AnimationStepper::FrameProgress::frameDone() {
  m_Accumulator += m_Share;
  // A sum of exactly 1 does not step yet. With 200 frames the share is 0.5: the sums are 0.5, 1.0
  // and 1.5, so the bar first steps after frame 3 and 0.5 is carried on.
  if (m_Accumulator <= DECIMAL_ONE) return false;
  m_Accumulator %= DECIMAL_ONE;
  return true;
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
