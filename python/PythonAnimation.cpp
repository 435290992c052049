/*
 * Renders an animation on its own thread and hands the frames to a Python iterator, one per
 * request. next() sets wanted; HandoffDriver wakes, locks the volume for the rendering, leaves a
 * copy of the picture in the Handoff and clears wanted, while next() polls without the GIL and
 * wraps the copy in an array. The Handoff's mutex guards the flags, and its condition variable
 * wakes the other side. Both ends of the iteration, the last frame and an early close, go through
 * stop(), which joins the thread.
 */
#include "python/PythonAnimation.h"

#include <chrono>
#include <cmath>

#include "python/Errors.h"
#include "scene/MachineFactory.h"
#include "scene/SceneSetup.h"
#include "volume/DataLoader.h"

namespace Pramo::Python {

namespace {

using Stepper = PythonAnimation::Stepper;

/// The command line's face of the animation turned towards Python: a frame is rendered once Python
/// asks for it, with the scene's pipelines on the data set and the volume held; its copy is handed
/// over and the volume let go.
class HandoffDriver final : public Stepper::Driver {
 public:
  HandoffDriver(PythonAnimation::Handoff& n_Handoff, PythonVolume& n_Volume, const Scenes::Scene& n_Scene,
                std::shared_ptr<WaitProgress> n_Rows)
      : m_Handoff(n_Handoff), m_Volume(n_Volume), m_Scene(n_Scene), m_Rows(std::move(n_Rows)) {}

  bool cancelRequested() const override {
    std::lock_guard lock(m_Handoff.mutex);
    return m_Handoff.cancel;
  }
  void frameStarted(int32_t n_Frame, int32_t n_FrameCount) override {
    {
      // The inner scope frees the Handoff before the volume is taken. Cancelling must end this
      // wait too, or stop() would join a thread that waits for a request nobody makes.
      std::unique_lock lock(m_Handoff.mutex);
      m_Handoff.changed.wait(lock, [&] { return m_Handoff.wanted || m_Handoff.cancel; });
    }
    // Taken only once a frame is wanted, so an idle animation keeps no other rendering from the
    // volume.
    m_Data = std::unique_lock(m_Volume.lock);
    // Another rendering of the volume may have given the objects its own pipelines since.
    Scenes::prepareScene(m_Scene, m_Volume.session.dataset());
    m_Rows->resetGUIItems("", "Frame number " + std::to_string(n_Frame) + " of " +
                                  std::to_string(n_FrameCount) + " is being rendered.");
  }
  void writeFrame(int32_t, const Stepper::FramePicture& n_Picture) override {
    // The machine casts the next frame into the same buffer.
    auto frame = std::make_shared<Interfaces::FrameBuffer>(*n_Picture.FrameBuffer);
    // The picture is copied by now, so others may use the volume before Python fetches the frame.
    m_Data.unlock();
    {
      std::lock_guard lock(m_Handoff.mutex);
      m_Handoff.frame = std::move(frame);
      // Makes the next frameStarted() wait for a new request, so at most one finished frame lies
      // ready.
      m_Handoff.wanted = false;
    }
    m_Handoff.changed.notify_all();
  }
  void frameWritten(int32_t, int32_t) override {}
  std::shared_ptr<Interfaces::IProgressWin> rowProgress() override { return m_Rows; }

 private:
  // Borrowed, not owned: the driver lives on the stack of run(), as does the scene it refers to.
  PythonAnimation::Handoff& m_Handoff;
  PythonVolume& m_Volume;
  const Scenes::Scene& m_Scene;
  std::shared_ptr<WaitProgress> m_Rows;
  // Held from frameStarted() to writeFrame(). If a frame is broken off in between, the driver's
  // destruction releases it.
  std::unique_lock<std::mutex> m_Data;
};

}  // namespace

PythonAnimation::PythonAnimation(const std::shared_ptr<PythonScene>& n_Scene, const Scenes::Scene& n_Value,
                                 const Stepper::Settings& n_Settings, int32_t n_PreSteps,
                                 std::optional<Stepper::FrameRange> n_Range, int n_Threads,
                                 py::object n_Progress)
    : m_Scene(n_Scene), m_Progress(std::move(n_Progress)), m_Resolution(n_Value.resolution()) {
  const auto length = guarded(Failure::Value, [&] { return Stepper::calculateLength(n_Settings); });
  m_FrameCount = length.FrameCount;
  m_LengthInSeconds = length.LengthInSeconds;
  // An empty run must not look like a success.
  if (m_FrameCount == 0) {
    raise(PyExc_ValueError, "The animation has no frames: " + std::to_string(length.LengthInSeconds) +
                                " seconds at " + std::to_string(n_Settings.FramesPerSecond) +
                                " frames per second.");
  }
  // Without a range every frame is meant. Frames 10 to 12 of 48 pass the test below and make
  // frames() return 3.
  m_Range = n_Range.value_or(Stepper::FrameRange{1, m_FrameCount});
  if (m_Range.First < 1 || m_Range.Last < m_Range.First || m_Range.Last > m_FrameCount) {
    raise(PyExc_ValueError, "The frames " + std::to_string(m_Range.First) + " to " +
                                std::to_string(m_Range.Last) + " do not lie within the " +
                                std::to_string(m_FrameCount) + " frames of the animation.");
  }
  if (n_PreSteps < 0) raise(PyExc_ValueError, "pre_steps= cannot be negative.");
  m_NextFrame = m_Range.First;
  // Started last: the checks have passed and the members are set. An exception after this would
  // destroy a joinable std::thread, which ends the process. std::thread copies the arguments, so
  // the caller's scene is not shared.
  m_Thread = std::thread(&PythonAnimation::run, this, n_Value, n_Settings, n_PreSteps, n_Range, n_Threads);
}

PythonAnimation::~PythonAnimation() { stop(); }

// The thread's body, which works on its own copy of the scene and hands its outcome over through
// m_Handoff alone.
void PythonAnimation::run(Scenes::Scene n_Value, Stepper::Settings n_Settings, int32_t n_PreSteps,
                          std::optional<Stepper::FrameRange> n_Range, int n_Threads) {
  try {
    PythonVolume& volume = *m_Scene->volume;
    // Covers the whole preparation, which reads the session's objects and puts the scene's
    // pipelines on the data set.
    std::unique_lock data(volume.lock);
    PythonScene::appendNewObjects(n_Value, volume.session.objects(), volume.session.sceneSource(),
                                  volume.importances);
    // As pramo-cli animate prepares its frames.
    const Scenes::PreparedScene prepared = Scenes::prepareScene(n_Value, volume.session.dataset());
    Scenes::MachineFactory::prepareSkipping(*prepared.Data, prepared.Settings, n_Threads);
    const auto preparation =
        Stepper::prepare(prepared.Data, *prepared.Plane, static_cast<int16_t>(prepared.Resolution),
                         prepared.Background, prepared.Settings, *prepared.Light);
    preparation.Machine->setThreadCount(n_Threads);
    const auto side = static_cast<int32_t>(n_Value.Canvas.value_or(Volume::DataLoader::CanvasSize));
    Stepper stepper(preparation.Machine, preparation.AnimationLight, side, side);
    // frameStarted() locks this same mutex on this same thread, so keeping it here would deadlock
    // at the first frame.
    data.unlock();
    HandoffDriver driver(m_Handoff, volume, n_Value, m_Rows);
    stepper.run(n_Settings, n_PreSteps, n_Range, driver);
  } catch (...) {
    // An exception must not leave a thread's function; it is kept here for next() to rethrow on
    // Python's side.
    std::lock_guard lock(m_Handoff.mutex);
    m_Handoff.error = std::current_exception();
  }
  {
    // Set after success, cancel and failure alike, and after error, so next() neither waits for a
    // thread that has ended nor misses its failure.
    std::lock_guard lock(m_Handoff.mutex);
    m_Handoff.finished = true;
  }
  m_Handoff.changed.notify_all();
}

// Can be called repeatedly; later calls find nothing to join. The cancel flag wakes a driver that
// waits for a request, and m_Rows->cancel() reaches a frame being rendered.
void PythonAnimation::stop() {
  {
    std::lock_guard lock(m_Handoff.mutex);
    m_Handoff.cancel = true;
  }
  m_Handoff.changed.notify_all();
  m_Rows->cancel();
  m_Done = true;
  if (!m_Thread.joinable()) return;
  // Lets other Python threads run during the join.
  py::gil_scoped_release release;
  m_Thread.join();
}

void PythonAnimation::close() { stop(); }

py::object PythonAnimation::next() {
  if (m_Done) throw py::stop_iteration();
  {
    std::lock_guard lock(m_Handoff.mutex);
    m_Handoff.wanted = true;
  }
  m_Handoff.changed.notify_all();
  // Last revision reported to the callback, so a poll without news does not call it.
  uint64_t shown = 0;
  while (true) {
    std::shared_ptr<Interfaces::FrameBuffer> frame;
    bool finished = false;
    {
      // Destruction runs in reverse, so the mutex is unlocked before the GIL is awaited again, and
      // the rendering thread is not held up by it. The signal check and the callback below need
      // the GIL.
      py::gil_scoped_release release;
      std::unique_lock lock(m_Handoff.mutex);
      m_Handoff.changed.wait_for(lock, std::chrono::milliseconds(20),
                                 [&] { return m_Handoff.frame != nullptr || m_Handoff.finished; });
      frame = std::move(m_Handoff.frame);
      m_Handoff.frame.reset();
      // Read under the same lock as the frame. Both may arrive together; the frame is then
      // returned first, and the following call finds the end.
      finished = m_Handoff.finished;
    }
    try {
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      if (!m_Progress.is_none()) {
        const WaitProgress::Reading reading = m_Rows->read();
        if (reading.Revision != shown) {
          shown = reading.Revision;
          m_Progress(reading.Fraction, reading.Description);
        }
      }
    } catch (...) {
      // Ctrl-C or a callback that raises ends the whole animation, not just this frame; the thread
      // is joined before the exception travels on.
      stop();
      throw;
    }
    if (frame) {
      ++m_NextFrame;
      return frameArray(std::move(frame), m_Resolution);
    }
    if (finished) break;
  }
  // After the join nothing else writes error, so it is read without the lock.
  stop();
  if (m_Handoff.error) guarded(Failure::Value, [&] { std::rethrow_exception(m_Handoff.error); });
  throw py::stop_iteration();
}

// __iter__ and __enter__ return the object itself; __exit__ returns None, so an exception raised
// in a `with` block still reaches the caller.
void bindAnimation(py::module_& n_Module) {
  py::class_<PythonAnimation>(n_Module, "Animation", R"doc(
The frames of Scene.animate(), rendered one at a time as they are asked for: each a (R, R, 3) uint8
array, the frame buffer of pramo-cli animate's frame of that number. close() (or the end of a `with`
block) stops it; Ctrl-C stops the frame being rendered.)doc")
      .def(
          "__iter__", [](PythonAnimation& n_Animation) -> PythonAnimation& { return n_Animation; },
          py::return_value_policy::reference_internal)
      .def("__next__", &PythonAnimation::next)
      .def("__len__", &PythonAnimation::frames, "The frames it gives in all.")
      .def("close", &PythonAnimation::close, "Stops the animation: no more frames.")
      .def(
          "__enter__", [](PythonAnimation& n_Animation) -> PythonAnimation& { return n_Animation; },
          py::return_value_policy::reference_internal)
      .def("__exit__", [](PythonAnimation& n_Animation, const py::args&) { n_Animation.close(); })
      .def_property_readonly("frame_count", &PythonAnimation::frameCount,
                             "The animation's frames: its length in seconds times the frames per second.")
      .def_property_readonly(
          "length_seconds", &PythonAnimation::lengthInSeconds,
          "The animation's length: scope / angle seconds, rounded to whole seconds (halves to even).")
      .def_property_readonly("next_frame", &PythonAnimation::nextFrame,
                             "The number (1-based) of the frame given next.");
}

}  // namespace Pramo::Python
