/*
 * Turns the camera and light of a small lit volume step by step and checks the arithmetic, the
 * pictures and the stops of such a run. Scene builds the volume, view and light, and its stepper()
 * prepares a machine with its own camera and light, so steppers from one Scene start from the same
 * view. A run reports to a RecordingDriver, which keeps the frames in memory and can cancel or
 * fail at a chosen frame. Expected pictures come from plain one-turn-at-a-time code or from a
 * second stepper, and are compared exactly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <map>
#include <set>

#include "engine/ImagePlane.h"
#include "math/Error.h"
#include "models/Light.h"
#include "render/RenderMachineFixtures.h"
#include "render/RenderMachineSW.h"
#include "scene/AnimationStepper.h"
#include "scene/RenderSetup.h"
#include "support/ErrorMessage.h"
#include "support/TempDir.h"

namespace Pramo::Testing {
namespace {

using VolumeRenderer::RenderPrimitives::Light;
using VolumeRenderer::SWVolumeRenderer::AnimationStepper;
using VolumeRenderer::SWVolumeRenderer::RenderMachineSW;
using VolumeRenderer::SWVolumeRenderer::RenderSetup;
using Axis = AnimationStepper::Axis;
using Tools::Matrix4;

// The seconds are scope * 100 / angleHundredths, rounded with halves to even, and the frames are
// those rounded seconds times the rate. With 700, 100 and 35 that is 10000 / 700 = 14.28, so 14
// seconds and 490 frames, not the 500 that unrounded seconds would give.
TEST(AnimationStepper, LengthAndFrameCountInExactArithmetic) {
  struct Case {
    int32_t angleHundredths, scope, fps, seconds, frames;
  };
  // Besides the rounding, the rows hold the outermost accepted values: angles 100 and 36000,
  // scopes 1 and 9999, rates 0 and 35. The row with 36000 gives 999900 / 36000 = 27.775, so 28
  // seconds and 28 * 35 = 980 frames.
  const Case cases[] = {
      {100, 360, 24, 360, 8640},                            // the start values
      {1000, 90, 10, 9, 90},      {700, 100, 35, 14, 490},  // 14.2857… rounds down
      {800, 20, 24, 2, 48},                                 // 2.5 rounds to the even 2
      {800, 60, 1, 8, 8},                                   // 7.5 rounds to the even 8
      {25 * 4 * 3, 1, 30, 0, 0},                            // 1 / 3 rounds to 0 seconds
      {36000, 9999, 35, 28, 980}, {100, 9999, 35, 9999, 349965},
      {125, 5, 0, 4, 0},  // no frames at 0 frames per second
  };
  for (const Case& c : cases) {
    const auto length = AnimationStepper::calculateLength(c.angleHundredths, c.scope, c.fps);
    // The inputs are streamed into the message because a failure inside the loop would not tell
    // which row it came from.
    EXPECT_EQ(length.LengthInSeconds, c.seconds) << c.angleHundredths << " " << c.scope << " " << c.fps;
    EXPECT_EQ(length.FrameCount, c.frames) << c.angleHundredths << " " << c.scope << " " << c.fps;
  }
  // Each call is one step outside a limit while its other two arguments are valid, so only the
  // value under test can cause the throw. Together with the table this pins the ranges 100 to
  // 36000, 1 to 9999 and 0 to 35.
  EXPECT_THROW(AnimationStepper::calculateLength(99, 360, 24), Error);
  EXPECT_THROW(AnimationStepper::calculateLength(36001, 360, 24), Error);
  EXPECT_THROW(AnimationStepper::calculateLength(100, 0, 24), Error);
  EXPECT_THROW(AnimationStepper::calculateLength(100, 10000, 24), Error);
  EXPECT_THROW(AnimationStepper::calculateLength(100, 360, 36), Error);
  EXPECT_THROW(AnimationStepper::calculateLength(100, 360, -1), Error);
}

TEST(AnimationStepper, StepAngleAndRotation) {
  // 1 degree per second at 24 frames: 1/24 degree per frame.
  EXPECT_EQ(AnimationStepper::stepAngle(100, 24), (1.0 / 24.0) * 0.017453292519943295);
  // 1025 hundredths are 10.25 degrees per second, or 1.025 degrees per frame at 10 frames. The
  // comparison is exact: the degrees per frame are formed first and then turned into radians, and
  // another grouping could differ in the last bit.
  EXPECT_EQ(AnimationStepper::stepAngle(1025, 10), 1.025 * 0.017453292519943295);
  // A rate of 0 is valid for calculateLength but has no angle per frame, so a run of zero frames
  // has to end without needing one.
  EXPECT_THROW(AnimationStepper::stepAngle(100, 0), Error);

  AnimationStepper::Settings s;
  s.AngleHundredths = 1000;
  s.FramesPerSecond = 10;
  // 1000 hundredths at 10 frames per second make 1 degree per frame, about 0.01745 radians.
  const double a = AnimationStepper::stepAngle(1000, 10);
  const std::pair<Axis, Matrix4> axes[] = {{Axis::X, Matrix4::CreateRotXMatrix(a)},
                                           {Axis::Y, Matrix4::CreateRotYMatrix(a)},
                                           {Axis::Z, Matrix4::CreateRotZMatrix(a)}};
  for (const auto& [axis, expected] : axes) {
    s.RotationAxis = axis;
    s.NegativeRotation = false;
    EXPECT_EQ(AnimationStepper::stepRotation(s), expected);
    s.NegativeRotation = true;
    // The negative turn is the same axis matrix built from -a. It is compared exactly, so a sign
    // error on a single axis shows up here.
    const Matrix4 negative = axis == Axis::X   ? Matrix4::CreateRotXMatrix(-a)
                             : axis == Axis::Y ? Matrix4::CreateRotYMatrix(-a)
                                               : Matrix4::CreateRotZMatrix(-a);
    EXPECT_EQ(AnimationStepper::stepRotation(s), negative);
  }
}

TEST(AnimationStepper, ProgressBarSteps) {
  // The start values: the bar steps by 1 every 86 or 87 frames.
  AnimationStepper::FrameProgress start(8640);
  // 100 / 8640 is about 0.012 of the bar per frame, so the bar moves by its smallest step of 1 and
  // frameDone() is true only when such a step is due, about every 86.4 frames.
  EXPECT_EQ(start.stepSize(), 1);
  int last = 0, steps = 0;
  for (int frame = 1; frame <= 8640; ++frame) {
    if (!start.frameDone()) continue;
    // The first step has no earlier one to measure from, as last is still 0, so the gaps are
    // checked from the second step on.
    if (steps > 0) {
      EXPECT_TRUE(frame - last == 86 || frame - last == 87) << frame - last;
    }
    last = frame;
    ++steps;
  }
  // Gaps of 86 or 87 frames fit about 100 times into 8640. The lower bound of 99 leaves room for a
  // last step that falls just beyond the end.
  EXPECT_GE(steps, 99);
  // 90 frames: s = 1.11 > 1, a step of 1 after every frame.
  AnimationStepper::FrameProgress ninety(90);
  EXPECT_EQ(ninety.stepSize(), 1);
  for (int frame = 1; frame <= 90; ++frame) EXPECT_TRUE(ninety.frameDone()) << frame;
  // 100 frames: s = 1 exactly, every second frame.
  AnimationStepper::FrameProgress hundred(100);
  // Exactly 1 does not count as more than 1: the bar moves at frames 2, 4 and 6 here, while the
  // 90-frame run above moves at every frame.
  for (int frame = 1; frame <= 6; ++frame) EXPECT_EQ(hundred.frameDone(), frame % 2 == 0) << frame;
  // 8 frames: steps of 12.5 rounded to 12 (halves to even).
  EXPECT_EQ(AnimationStepper::FrameProgress(8).stepSize(), 12);
  EXPECT_EQ(AnimationStepper::FrameProgress(40).stepSize(), 2);  // 2.5 → 2
}

/// A small lit ramp with the default pipeline, its standard view and the ready light.
struct Scene {
  std::shared_ptr<VolumeData> data;
  std::shared_ptr<ImagePlane> plane;
  std::shared_ptr<Light> light;

  Scene() {
    // Three different side lengths, so that a mix-up of axes changes the picture.
    const Dimensions dims{12, 10, 8};
    data = makeVolume(dims,
                      [](int x, int y, int z) {
                        // The three faces at index 0 are empty; inside, the values rise at a
                        // different rate along each axis, from 735 at (1, 1, 1) to 3865 at (11, 9,
                        // 7). The uneven slopes make turned views differ, which the picture
                        // comparisons need.
                        const int d = (x == 0 || y == 0 || z == 0) ? 0 : 400 + 250 * x + 60 * y + 25 * z;
                        return std::pair<uint16_t, uint16_t>{static_cast<uint16_t>(d), 0};
                      },
                      {RenderSetup::createDefaultPipeline(RenderSetup::PipelineParameters::fromDefaults())});
    plane = RenderSetup::createStandardView(RenderSetup::StandardView::AlongZ, dims, 16);
    // The literal is unsigned and does not fit a signed 32-bit value, so the cast is explicit; all
    // four bytes stay 255.
    light = RenderSetup::createReadyLight(static_cast<int32_t>(0xFFFFFFFF));
  }
  // Each call prepares anew, so the returned stepper turns its own copies and leaves the scene's
  // view and light where they were. The canvas is square and may be larger than the fixed
  // resolution of 16.
  AnimationStepper stepper(int32_t n_Canvas = 16) {
    auto preparation = AnimationStepper::prepare(data, *plane, 16, Tools::Color(10, 20, 30),
                                                 RenderSetup::MachineSettings::fromDefaults(), *light);
    // Two threads here against one in the reference rendering: equal pictures then also show that
    // the thread count does not matter.
    preparation.Machine->setThreadCount(2);
    return AnimationStepper(preparation.Machine, preparation.AnimationLight, n_Canvas, n_Canvas);
  }
};

/// Keeps the written frames in memory; cancels once told to.
class RecordingDriver : public AnimationStepper::Driver {
 public:
  // The flag is atomic, so it may be read here while another thread sets it.
  bool cancelRequested() const override { return cancel.load(); }
  // Setting the flag here makes the cancel fall between the start of a frame and its end, so the
  // rendering itself has to notice it.
  void frameStarted(int32_t n_Frame, int32_t n_Count) override {
    started.push_back(n_Frame);
    count = n_Count;
    if (n_Frame == cancelAtStartOf) cancel = true;
  }
  // Copies the pixels, so a later frame cannot change what was kept. The copy is made before the
  // planned failure, so a failed frame is in frames but not in written.
  void writeFrame(int32_t n_Frame, const AnimationStepper::FramePicture& n_Picture) override {
    ASSERT_TRUE(n_Picture.FrameBuffer);
    frames[n_Frame] = *n_Picture.FrameBuffer;
    if (n_Frame == failAt) throw Error("cannot write " + AnimationStepper::frameFileName(n_Frame));
  }
  // Called after a successful write, so a cancel set here leaves this frame counted and stops the
  // run before the next one.
  void frameWritten(int32_t n_Frame, int32_t) override {
    written.push_back(n_Frame);
    if (n_Frame == cancelAfter) cancel = true;
  }

  std::atomic<bool> cancel{false};
  // Frames count from 1, so -1 matches none and the driver neither cancels nor fails unless a test
  // sets a number.
  int32_t cancelAfter = -1, cancelAtStartOf = -1, failAt = -1, count = 0;
  std::vector<int32_t> started, written;
  std::map<int32_t, Interfaces::FrameBuffer> frames;
};

// 40 degrees at 10 per second take 4 seconds, and 1 frame per second gives 4 frames, each 10
// degrees on from the last. Tests rely on that 4 for their frame lists and for the range 3 to 5
// being refused.
AnimationStepper::Settings tenDegreeSteps(Axis n_Axis) {
  AnimationStepper::Settings s;
  s.RotationAxis = n_Axis;
  s.AngleHundredths = 1000;  // 10 degrees per second
  s.AnimationScope = 40;     // 4 seconds
  s.FramesPerSecond = 1;     // 4 frames
  return s;
}

TEST(AnimationStepper, PreparationCopiesCameraAndLight) {
  Scene scene;
  // An offset turn gives the light a direction of its own, so a preparation that made a fresh
  // light instead of copying this one would fail the comparison below.
  scene.light->modifyOffsetRotation(Matrix4::CreateRotYMatrix(0.3));
  // The rotation has been changed, so the direction is computed again before the light is copied.
  scene.light->calculateLightDirection();
  auto preparation = AnimationStepper::prepare(scene.data, *scene.plane, 32, Tools::Color(1, 2, 3),
                                               RenderSetup::MachineSettings::fromDefaults(), *scene.light);
  // The view was made with 16 and the preparation asks for 32, so both this camera and the copy
  // must show the new value.
  EXPECT_EQ(scene.plane->Resolution(), 32.0);  // the window's camera gets the resolution
  ASSERT_TRUE(preparation.Machine->ImagePlane());
  EXPECT_NE(preparation.Machine->ImagePlane(), scene.plane);  // a copy
  EXPECT_EQ(preparation.Machine->ImagePlane()->Resolution(), 32.0);
  EXPECT_NE(preparation.AnimationLight, scene.light);
  EXPECT_EQ(preparation.AnimationLight->OffsetLightDirection(), scene.light->OffsetLightDirection());
  EXPECT_EQ(preparation.AnimationLight->LightViewMode(), Light::ABSOLUTELIGHTVIEW);
  // The canvas must be square, and 16 by 17 misses that by one pixel. The constructor also refuses
  // a missing light or machine.
  EXPECT_THROW(AnimationStepper(preparation.Machine, preparation.AnimationLight, 16, 17), Error);
  EXPECT_THROW(AnimationStepper(preparation.Machine, nullptr, 16, 16), Error);
  EXPECT_THROW(AnimationStepper(nullptr, preparation.AnimationLight, 16, 16), Error);
}

TEST(AnimationStepper, AdvanceTurnsCameraInTheChosenSystemAndTheLightUnlessFixed) {
  Scene scene;
  // A start turn about Y and a step about X do not commute, so the two orders of multiplication
  // give different matrices. With no start turn both systems would pass with either order.
  const Matrix4 start = Matrix4::CreateRotYMatrix(0.4);
  scene.plane->RotMatrix(start);
  scene.plane->transformImagePlane();
  const Matrix4 r = Matrix4::CreateRotXMatrix(0.1);
  for (const bool objectSystem : {false, true}) {
    for (const bool fixed : {false, true}) {
      AnimationStepper stepper = scene.stepper();
      AnimationStepper::Settings s;
      s.ObjectSystem = objectSystem;
      s.LightPosFixed = fixed;
      const auto lightBefore = stepper.AnimationLight()->OffsetLightDirection();
      const Matrix4 baseBefore = stepper.AnimationLight()->BaseRotation();
      stepper.advance(s, r);
      const auto& camera = *stepper.RayCaster()->ImagePlane();
      // In the object system the step stands left of the current rotation, otherwise right of it.
      EXPECT_EQ(camera.RotMatrix(),
                objectSystem ? Matrix4::MultiplyMatices(r, start) : Matrix4::MultiplyMatices(start, r));
      // Built from the scene's untouched camera with the new rotation and transformed by hand.
      // Equal corner points show that advance() also moves the plane's points and does not just
      // store the matrix.
      ImagePlane expected(*scene.plane);
      expected.RotMatrix(camera.RotMatrix());
      expected.transformImagePlane();
      EXPECT_EQ(camera.getCurrentLeftUpperPoint(), expected.getCurrentLeftUpperPoint());
      if (fixed) {
        EXPECT_EQ(stepper.AnimationLight()->OffsetLightDirection(), lightBefore);
        EXPECT_EQ(stepper.AnimationLight()->BaseRotation(), baseBefore);
      } else {
        // The light's step stands on the right in both systems; ObjectSystem changes the order for
        // the camera only.
        EXPECT_EQ(stepper.AnimationLight()->BaseRotation(), Matrix4::MultiplyMatices(baseBefore, r));
        EXPECT_NE(stepper.AnimationLight()->OffsetLightDirection(), lightBefore);
      }
    }
  }
}

TEST(AnimationStepper, FramesAreTheMachinesRenderingsOfTheTurnedViews) {
  Scene scene;
  AnimationStepper stepper = scene.stepper();
  const auto settings = tenDegreeSteps(Axis::Y);
  RecordingDriver driver;
  // No steps before the first frame and no range, so all 4 frames are rendered.
  const auto result = stepper.run(settings, 0, std::nullopt, driver);
  EXPECT_EQ(result.FramesWritten, 4);
  EXPECT_FALSE(result.Cancelled);
  EXPECT_EQ(driver.written, (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(driver.count, 4);

  // Straightforward: frame i is a new machine's rendering of the camera turned i times.
  const Matrix4 r = AnimationStepper::stepRotation(settings);
  // These local copies gather the turns from frame to frame, as the stepper does with its own. The
  // turn comes before the rendering, so frame 1 is already 10 degrees on and frame 4 is at 40.
  ImagePlane camera(*scene.plane);
  Light light(*scene.light);
  for (int32_t frame = 1; frame <= 4; ++frame) {
    camera.RotMatrix(Matrix4::MultiplyMatices(camera.RotMatrix(), r));
    camera.transformImagePlane();
    light.modifyBaseRotation(r);
    light.calculateLightDirection();
    auto plane = std::make_shared<ImagePlane>(camera);
    auto machine = RenderSetup::createMachine(scene.data, plane, Tools::Color(10, 20, 30), nullptr,
                                              RenderSetup::MachineSettings::fromDefaults());
    machine->setThreadCount(1);
    // The volume is shared with the stepper, whose last view was frame 4, so what depends on the
    // view and light must be refreshed before the rays are cast.
    RenderSetup::refreshViewDependent(*scene.data, *plane, light);
    machine->start_Raycasting();
    EXPECT_EQ(driver.frames.at(frame), *machine->getFrameBuffer()) << "frame " << frame;
  }
  EXPECT_NE(driver.frames.at(1), driver.frames.at(4)) << "the view turns";
}

TEST(AnimationStepper, FrameRangeAndPreStepsEqualTheFullRunAndASecondStart) {
  Scene scene;
  const auto settings = tenDegreeSteps(Axis::X);
  AnimationStepper full = scene.stepper();
  RecordingDriver first, second;
  full.run(settings, 0, std::nullopt, first);
  // The first run ends at 40 degrees and the stepper keeps that view, so frame 1 of this run is at
  // 50.
  full.run(settings, 0, std::nullopt, second);  // a second Start continues from the last view

  AnimationStepper ranged = scene.stepper();
  RecordingDriver part;
  // Frame 1 is skipped but its turn is not: frame 2 must be at 20 degrees as in the full run.
  ranged.run(settings, 0, AnimationStepper::FrameRange{2, 3}, part);
  EXPECT_EQ(part.written, (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(part.frames.at(2), first.frames.at(2));
  EXPECT_EQ(part.frames.at(3), first.frames.at(3));

  AnimationStepper pre = scene.stepper();
  RecordingDriver continued;
  // Four steps before the first frame bring a fresh stepper to 40 degrees, where the second run
  // above began.
  pre.run(settings, 4, std::nullopt, continued);
  for (int32_t frame = 1; frame <= 4; ++frame)
    EXPECT_EQ(continued.frames.at(frame), second.frames.at(frame)) << frame;
  EXPECT_NE(second.frames.at(1), first.frames.at(1));

  RecordingDriver refused;
  // The run has 4 frames counted from 1, so a range ending at 5 or starting at 0 is refused, and
  // so is a negative number of steps. The empty list below shows that nothing was written first.
  EXPECT_THROW(scene.stepper().run(settings, 0, AnimationStepper::FrameRange{3, 5}, refused), Error);
  EXPECT_THROW(scene.stepper().run(settings, 0, AnimationStepper::FrameRange{0, 2}, refused), Error);
  EXPECT_THROW(scene.stepper().run(settings, -1, std::nullopt, refused), Error);
  EXPECT_TRUE(refused.written.empty());
}

// Many turns at once give the camera and light of as many single turns, bit for bit, about every
// axis, in both systems, with the light turning or fixed; and then the same picture.
TEST(AnimationStepper, TurnsAtOnceEqualTurnsOneByOne) {
  Scene scene;
  scene.plane->RotMatrix(Matrix4::CreateRotYMatrix(0.4));
  // Sides of exactly n + 1/2 voxel units: the rounding noise of every turn moves the rounded width
  // (and with it the ray distances that the next transformation reads) between n and n + 1.
  const double side = scene.plane->Width();
  // For a side of 20 the factor is 20.5 / 20 = 1.025, which puts the side at 20.5, right on the
  // edge between two whole widths.
  scene.plane->modifyScaleMatrix(Matrix4::CreateScaleUniformMatrix((side + 0.5) / side));
  scene.plane->transformImagePlane();
  // Compares without tolerance, and includes the ray distances and light directions because a
  // later turn or rendering builds on them.
  const auto expectSame = [](AnimationStepper& n_One, AnimationStepper& n_Many) {
    const ImagePlane& a = *n_One.RayCaster()->ImagePlane();
    const ImagePlane& b = *n_Many.RayCaster()->ImagePlane();
    EXPECT_EQ(a.RotMatrix(), b.RotMatrix());
    EXPECT_EQ(a.TransformedPoints(), b.TransformedPoints());
    EXPECT_EQ(*a.ViewDirection(), *b.ViewDirection());
    EXPECT_EQ(a.Width(), b.Width());
    EXPECT_EQ(a.Heigth(), b.Heigth());
    EXPECT_EQ(a.RayDistanceWidth(), b.RayDistanceWidth());
    EXPECT_EQ(a.RayDistanceHeigth(), b.RayDistanceHeigth());
    EXPECT_EQ(n_One.AnimationLight()->BaseRotation(), n_Many.AnimationLight()->BaseRotation());
    EXPECT_EQ(n_One.AnimationLight()->BaseLightDirection(), n_Many.AnimationLight()->BaseLightDirection());
    EXPECT_EQ(n_One.AnimationLight()->OffsetLightDirection(),
              n_Many.AnimationLight()->OffsetLightDirection());
  };
  for (const Axis axis : {Axis::X, Axis::Y, Axis::Z}) {
    for (const bool objectSystem : {false, true}) {
      for (const bool fixed : {false, true}) {
        // Covers no turn, a few turns, one more than the interval between cancel checks, and a run
        // long enough for rounding noise to build up.
        for (const int64_t steps : {0, 1, 2, 3, AnimationStepper::CANCELCHECKSTEPS + 1, 20000}) {
          SCOPED_TRACE(std::to_string(static_cast<int>(axis)) + (objectSystem ? " object" : " world") +
                       (fixed ? " fixed " : " turning ") + std::to_string(steps));
          AnimationStepper::Settings s = tenDegreeSteps(axis);
          // 777 hundredths at 7 frames per second are 1.11 degrees per step, so 20000 steps go
          // round more than 61 times.
          s.AngleHundredths = 777;
          s.FramesPerSecond = 7;
          // Only Y turns backwards, so both signs are covered without another loop.
          s.NegativeRotation = axis == Axis::Y;
          s.ObjectSystem = objectSystem;
          s.LightPosFixed = fixed;
          const Matrix4 rotation = AnimationStepper::stepRotation(s);
          AnimationStepper one = scene.stepper(), many = scene.stepper();
          // Gathers the distinct widths of the one-by-one run, to prove below that the scaling
          // really makes the width flip. With a single width the hardest case would go untested.
          std::set<double> widths;
          for (int64_t k = 0; k < steps; ++k) {
            one.advance(s, rotation);
            widths.insert(one.RayCaster()->ImagePlane()->Width());
          }
          if (steps == 20000) {
            EXPECT_EQ(widths.size(), 2u) << "the width moves between two values";
          }
          // The last argument is left empty as nothing cancels here, and true means that all the
          // turns were made.
          EXPECT_TRUE(many.advanceBy(s, rotation, steps, {}));
          expectSame(one, many);
          // Pictures are compared only after the longest run, with the world system and a turning
          // light, which is once per axis; rendering every combination would cost much more time.
          if (steps != 20000 || objectSystem || fixed) continue;
          ASSERT_TRUE(one.renderFrame({}));
          ASSERT_TRUE(many.renderFrame({}));
          EXPECT_EQ(*one.picture().FrameBuffer, *many.picture().FrameBuffer);
        }
      }
    }
  }
}

// Ctrl-C during the turns before the first frame stops them at once; more turns than the most are
// refused before the first.
TEST(AnimationStepper, CancelStopsTheTurnsBeforeTheFirstFrame) {
  Scene scene;
  // Says yes to the third question and notes whether the camera had already moved at the first.
  // The members are mutable because cancelRequested() is const.
  class Asking final : public RecordingDriver {
   public:
    explicit Asking(const ImagePlane& n_Camera) : m_Camera(n_Camera), m_Start(n_Camera.RotMatrix()) {}
    bool cancelRequested() const override {
      if (++questions == 1) turnedBeforeTheFirstQuestion = m_Camera.RotMatrix() != m_Start;
      return questions >= 3;
    }
    mutable int questions = 0;
    mutable bool turnedBeforeTheFirstQuestion = false;

   private:
    const ImagePlane& m_Camera;
    Matrix4 m_Start;
  };
  AnimationStepper stepper = scene.stepper();
  // The driver holds a reference to the stepper's own camera, so the stepper must be declared
  // first and outlive it.
  Asking driver(*stepper.RayCaster()->ImagePlane());
  const auto result =
      stepper.run(tenDegreeSteps(Axis::Y), AnimationStepper::MAX_PRESTEPS, std::nullopt, driver);
  EXPECT_TRUE(result.Cancelled);
  // Exactly 3: the two refusals let the turning go on, and after the yes nothing asks again.
  EXPECT_EQ(driver.questions, 3);
  EXPECT_FALSE(driver.turnedBeforeTheFirstQuestion) << "asked before the first turn, not after the last";
  EXPECT_TRUE(driver.started.empty());

  RecordingDriver refused;
  EXPECT_EQ(
      errorMessage([&] {
        scene.stepper().run(tenDegreeSteps(Axis::Y), AnimationStepper::MAX_PRESTEPS + 1, std::nullopt,
                            refused);
      }),
      "The 100000001 steps before the first frame are more than 100000000, the most that are turned one "
      "by one.");
}

TEST(AnimationStepper, CancelStopsBeforeTheNextFrameOrWithinTheRunningOne) {
  Scene scene;
  const auto settings = tenDegreeSteps(Axis::Z);
  RecordingDriver after;
  after.cancelAfter = 2;
  auto result = scene.stepper().run(settings, 0, std::nullopt, after);
  EXPECT_TRUE(result.Cancelled);
  EXPECT_EQ(result.FramesWritten, 2);
  // Frame 3 is not even started, so the flag is looked at before frameStarted().
  EXPECT_EQ(after.started, (std::vector<int32_t>{1, 2}));

  // Cancelled while frame 3 renders: the machine stops at its next row check, frame 3 is not written.
  RecordingDriver within;
  within.cancelAtStartOf = 3;
  result = scene.stepper().run(settings, 0, std::nullopt, within);
  EXPECT_TRUE(result.Cancelled);
  EXPECT_EQ(result.FramesWritten, 2);
  // Looks in frames and not in written, so it also rules out that the half-finished picture was
  // handed to writeFrame().
  EXPECT_EQ(within.frames.count(3), 0u);
}

TEST(AnimationStepper, ZeroFramesDoNothingAndAFailedWriteEndsTheRun) {
  Scene scene;
  auto settings = tenDegreeSteps(Axis::X);
  settings.FramesPerSecond = 0;
  AnimationStepper stepper = scene.stepper();
  const auto before = stepper.RayCaster()->ImagePlane()->RotMatrix();
  RecordingDriver none;
  // Three steps before the first frame are asked for as well, but with no frame to show they must
  // not be made; the unchanged rotation below proves it.
  EXPECT_EQ(stepper.run(settings, 3, std::nullopt, none).FramesWritten, 0);
  EXPECT_TRUE(none.started.empty());
  EXPECT_EQ(stepper.RayCaster()->ImagePlane()->RotMatrix(), before);

  RecordingDriver failing;
  failing.failAt = 2;
  // The driver's error passes out through run(). Frame 2 failed, so it is not reported as written,
  // and frames 3 and 4 do not follow.
  EXPECT_THROW(scene.stepper().run(tenDegreeSteps(Axis::X), 0, std::nullopt, failing), Error);
  EXPECT_EQ(failing.written, (std::vector<int32_t>{1}));
}

TEST(AnimationStepper, PictureIsTheCanvasSize) {
  Scene scene;
  // The canvas is three times the resolution. The picture names both sizes, while its buffer stays
  // at 16 * 16 pixels with 3 values each, 768 in all, and is not enlarged.
  AnimationStepper stepper = scene.stepper(48);
  ASSERT_TRUE(stepper.renderFrame([] { return false; }));
  const auto picture = stepper.picture();
  EXPECT_EQ(picture.CanvasWidth, 48);
  EXPECT_EQ(picture.CanvasHeight, 48);
  EXPECT_EQ(picture.Resolution, 16);
  ASSERT_TRUE(picture.FrameBuffer);
  EXPECT_EQ(picture.FrameBuffer->size(), 3u * 16 * 16);
  // The same stepper can render again, and false tells that the cancel question stopped the frame.
  EXPECT_FALSE(stepper.renderFrame([] { return true; }));
}

TEST(AnimationStepper, FrameFilesAndFolderChecks) {
  EXPECT_EQ(AnimationStepper::frameFileName(1), "1.tiff");
  EXPECT_EQ(AnimationStepper::frameFileName(8640), "8640.tiff");
  TempDir dir;
  EXPECT_EQ(AnimationStepper::framePath(dir.path(), 12), dir.path() / "12.tiff");
  EXPECT_NO_THROW(AnimationStepper::checkFolder(dir.path()));
  EXPECT_EQ(dir.entries(), 0u) << "the write test leaves nothing behind";
  EXPECT_THROW(AnimationStepper::checkFolder(dir.path() / "missing"), Error);
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // check. A path that exists but is no folder is refused too.
  std::ofstream(dir.file("plain")) << "x";
  EXPECT_THROW(AnimationStepper::checkFolder(dir.path() / "plain"), Error);
  // Not even root can create a file there.
  EXPECT_THROW(AnimationStepper::checkFolder("/proc"), Error);

  std::ofstream(dir.file("2.tiff")) << "x";
  std::ofstream(dir.file("5.tiff")) << "x";
  // Both ends of the range count: 1 to 4 finds only frame 2, 3 to 4 finds none, and 1 to 5 takes
  // in frame 5 as well.
  EXPECT_EQ(AnimationStepper::existingFrames(dir.path(), 1, 4),
            (std::vector<std::filesystem::path>{dir.path() / "2.tiff"}));
  EXPECT_EQ(AnimationStepper::existingFrames(dir.path(), 3, 4).size(), 0u);
  EXPECT_EQ(AnimationStepper::existingFrames(dir.path(), 1, 5).size(), 2u);
}

}  // namespace
}  // namespace Pramo::Testing
