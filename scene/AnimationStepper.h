#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "math/Color.h"
#include "math/Matrix4.h"
#include "ports/Ports.h"
#include "render/IRenderMachine.h"
#include "scene/RenderSetup.h"

namespace Pramo::VolumeRenderer::RenderPrimitives {
class ImagePlane;
class Light;
}  // namespace Pramo::VolumeRenderer::RenderPrimitives

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

class RenderMachineSW;

/// A rotation animation without a window: its length and frame count, the per-frame rotation,
/// the machine it renders with, the advance of camera and light per frame and the frame's
/// picture. The animation editor's thread and `pramo-cli animate` both only drive it, so their
/// frames are the same bytes.
class AnimationStepper {
 public:
  using ImagePlane = RenderPrimitives::ImagePlane;
  using Light = RenderPrimitives::Light;
  using Matrix4 = Tools::Matrix4;
  using VolumeData = Volume::DataStructures::VolumeData;

  enum class Axis : int { X = 0, Y = 1, Z = 2 };

  /// π/180: degrees to radians.
  static constexpr double DEGREE = 0.017453292519943295;
  /// Rotation angle per second in hundredths of a degree: 1.00 … 360.00.
  static constexpr int32_t MIN_ANGLE = 100;
  static constexpr int32_t MAX_ANGLE = 36000;
  static constexpr int32_t MIN_SCOPE = 1;
  static constexpr int32_t MAX_SCOPE = 9999;
  static constexpr int32_t MIN_FPS = 0;
  static constexpr int32_t MAX_FPS = 35;
  /// The most turns before the first frame. Each is multiplied in on its own, as the frames of an
  /// earlier run turned (a power of the rotation would round otherwise), so they are bounded:
  /// about 280 runs of the longest animation, a second or two of turning.
  static constexpr int32_t MAX_PRESTEPS = 100'000'000;
  /// How many turns before the first frame go by between two questions whether to cancel.
  static constexpr int32_t CANCELCHECKSTEPS = 4096;

  /// The editor's settings, with its start values.
  struct Settings {
    Axis RotationAxis = Axis::X;
    /// Degrees per second, in hundredths.
    int32_t AngleHundredths = 100;
    /// Degrees.
    int32_t AnimationScope = 360;
    int32_t FramesPerSecond = 24;
    bool NegativeRotation = false;
    bool ObjectSystem = false;
    bool LightPosFixed = false;
  };

  struct Length {
    int32_t LengthInSeconds = 0;
    int32_t FrameCount = 0;
  };

  /// Length = scope / angle rounded to an integer (halves to even) in exact integer arithmetic,
  /// frame count = length × frames per second. Throws Pramo::Error for values outside the
  /// editor's ranges.
  static Length calculateLength(int32_t n_AngleHundredths, int32_t n_AnimationScope,
                                int32_t n_FramesPerSecond);
  static Length calculateLength(const Settings& n_Settings) {
    return calculateLength(n_Settings.AngleHundredths, n_Settings.AnimationScope, n_Settings.FramesPerSecond);
  }
  /// The angle of one frame in radians: (angle per second / frames per second) × π/180, the
  /// quotient the double nearest to the exact one. Needs frames per second > 0.
  static double stepAngle(int32_t n_AngleHundredths, int32_t n_FramesPerSecond);
  /// The rotation of one frame about the chosen axis, by the negated angle for a negative rotation.
  static Matrix4 stepRotation(const Settings& n_Settings);

  /// The machine the main window hands to the editor: the window's camera gets the image
  /// resolution, a copy of it is transformed, and a machine on the data set, the copy, the
  /// background colour and no canvas is configured as a render start configures it; with a copy
  /// of the window's light.
  struct Preparation {
    std::shared_ptr<Interfaces::IRenderMachine> Machine;
    std::shared_ptr<Light> AnimationLight;
  };
  static Preparation prepare(std::shared_ptr<VolumeData> n_Data, ImagePlane& n_WindowPlane,
                             int16_t n_Resolution, Tools::Color n_BackColor,
                             const RenderSetup::MachineSettings& n_Settings, const Light& n_WindowLight);

  /// The frame's picture: the frame buffer and the sizes that DrawModelGLSW::GetBitmap takes.
  struct FramePicture {
    std::shared_ptr<const Interfaces::FrameBuffer> FrameBuffer;
    int32_t CanvasWidth = 0;
    int32_t CanvasHeight = 0;
    int32_t Resolution = 0;
  };

  /// What drives an animation: the editor's thread or the command line. Called on the thread
  /// that runs `run`, except cancelRequested(), which the machine's workers may call too.
  class Driver {
   public:
    virtual ~Driver() = default;
    /// True once the user asked to stop (thread-safe).
    virtual bool cancelRequested() const = 0;
    virtual void frameStarted(int32_t n_Frame, int32_t n_FrameCount) = 0;
    /// Writes the frame; throws Pramo::Error naming the file when it cannot.
    virtual void writeFrame(int32_t n_Frame, const FramePicture& n_Picture) = 0;
    virtual void frameWritten(int32_t n_Frame, int32_t n_FrameCount) = 0;
    /// Whether this run renders frame n_Frame of the range (every one by default); the frames it
    /// leaves out are turned to but not rendered, as the frames before the range are (several
    /// processes share the frames so). Asked once per frame, in order.
    virtual bool takesFrame(int32_t) { return true; }
    /// Where the machine reports the rows of a frame (none by default).
    virtual std::shared_ptr<Interfaces::IProgressWin> rowProgress() { return nullptr; }
  };

  /// Frames to write, 1-based and inclusive.
  struct FrameRange {
    int32_t First = 1;
    int32_t Last = 1;
  };

  struct RunResult {
    int32_t FramesWritten = 0;
    bool Cancelled = false;
  };

  /// n_Machine: a machine with a camera; n_Light: the light it turns. The canvas size is the size
  /// of the saved pictures (height at most the width). Throws Pramo::Error on a missing machine,
  /// camera or light or a bad size.
  AnimationStepper(std::shared_ptr<Interfaces::IRenderMachine> n_RayCaster, std::shared_ptr<Light> n_Light,
                   int32_t n_CanvasWidth, int32_t n_CanvasHeight);

  const std::shared_ptr<Interfaces::IRenderMachine>& RayCaster() const { return m_RayCaster; }
  const std::shared_ptr<Light>& AnimationLight() const { return m_Light; }
  int32_t CanvasWidth() const { return m_CanvasWidth; }
  int32_t CanvasHeight() const { return m_CanvasHeight; }

  /// One frame's turn: the camera (world system: rotation × R, R applied first; object system:
  /// R × rotation) and transformed; the light's base rotation × R unless it is fixed.
  void advance(const Settings& n_Settings, const Matrix4& n_Rotation);
  /// n_Steps turns, with the camera and light that n_Steps calls of advance() give, bit for bit,
  /// and faster: every rotation is multiplied in, but the camera is transformed only after the
  /// last two (a transformation depends on the matrices and on the ray distances of the one before
  /// it alone) and the light's direction computed once. Asks n_Cancelled (may be empty) every
  /// CANCELCHECKSTEPS turns and returns false as soon as it holds, the turns half done.
  bool advanceBy(const Settings& n_Settings, const Matrix4& n_Rotation, int64_t n_Steps,
                 const std::function<bool()>& n_Cancelled);
  /// Every object's shading model gets the machine's camera and the light.
  void actualizeRenderModels();
  /// Renders the current view on this thread; the machine stops at its next row check once
  /// n_Cancelled turns true. False when cancelled (no picture then).
  bool renderFrame(const std::function<bool()>& n_Cancelled,
                   std::shared_ptr<Interfaces::IProgressWin> n_RowProgress = nullptr);
  /// The last rendered frame.
  FramePicture picture() const;

  /// The animation: n_PreSteps turns first (a second Start continues from the last view; at most
  /// MAX_PRESTEPS), then frames 1 … N, each turned and, within n_Range (all frames by default),
  /// rendered and written. Cancellation is checked during the turns before the first frame and
  /// before every frame. N = 0 does nothing. Throws what the driver's writeFrame or the machine
  /// throws.
  RunResult run(const Settings& n_Settings, int32_t n_PreSteps, std::optional<FrameRange> n_Range,
                Driver& n_Driver);

  //! @{ \name frame files
  /// "1.tiff", "2.tiff", …
  static std::string frameFileName(int32_t n_Frame);
  static std::filesystem::path framePath(const std::filesystem::path& n_Directory, int32_t n_Frame);
  /// Throws Pramo::Error naming the folder when it does not exist, is no folder or cannot be
  /// written to (a file is created in it and removed again).
  static void checkFolder(const std::filesystem::path& n_Directory);
  /// The frame files of [first, last] that exist already.
  static std::vector<std::filesystem::path> existingFrames(const std::filesystem::path& n_Directory,
                                                           int32_t n_First, int32_t n_Last);
  //! @}

  /// The editor's progress bar over the frames: share s = 100 / N (a float held as a decimal);
  /// after a frame the share is added, and when the sum exceeds 1 the bar steps and keeps the
  /// remainder.
  class FrameProgress {
   public:
    explicit FrameProgress(int32_t n_FrameCount);
    /// The bar's step size: s rounded (halves to even) when s > 1, else 1.
    int stepSize() const { return m_StepSize; }
    /// After a frame: true when the bar steps.
    bool frameDone();

   private:
    int64_t m_Share = 0;
    int64_t m_Accumulator = 0;
    int m_StepSize = 1;
  };

 private:
  std::shared_ptr<Interfaces::IRenderMachine> m_RayCaster;
  std::shared_ptr<Light> m_Light;
  int32_t m_CanvasWidth;
  int32_t m_CanvasHeight;
};

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
