#pragma once

#include <pybind11/pybind11.h>

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "python/PythonScene.h"
#include "python/WaitProgress.h"
#include "scene/AnimationStepper.h"

namespace Pramo::Python {

namespace py = pybind11;

/// scene.animate(): the animation editor's rotation sequence, frame by frame, as an iterator of
/// frames. A thread of its own drives the AnimationStepper as pramo-cli animate drives it (the same
/// pre-steps, turns and frame range); each frame is rendered when Python asks for it, copied, and
/// handed over. Between frames the volume is free for other renderings: before each frame the
/// scene's pipelines are put on the data set again.
class PythonAnimation {
 public:
  using Stepper = VolumeRenderer::SWVolumeRenderer::AnimationStepper;

  PythonAnimation(const std::shared_ptr<PythonScene>& n_Scene, const Scenes::Scene& n_Value,
                  const Stepper::Settings& n_Settings, int32_t n_PreSteps,
                  std::optional<Stepper::FrameRange> n_Range, int n_Threads, py::object n_Progress);
  /// Stops the thread at its next row and waits for it.
  ~PythonAnimation();
  PythonAnimation(const PythonAnimation&) = delete;
  PythonAnimation& operator=(const PythonAnimation&) = delete;

  /// The next frame as a (R, R, 3) uint8 array; StopIteration after the last.
  py::object next();
  /// Ends the animation (no more frames).
  void close();

  int32_t frameCount() const { return m_FrameCount; }
  int32_t lengthInSeconds() const { return m_LengthInSeconds; }
  /// The frames this iterator gives, in all.
  int32_t frames() const { return m_Range.Last - m_Range.First + 1; }
  /// The number of the frame `next` gives next (1-based, the animation's own).
  int32_t nextFrame() const { return m_NextFrame; }

  /// What the thread and Python share, under `mutex`.
  struct Handoff {
    std::mutex mutex;
    std::condition_variable changed;
    bool wanted = false;
    bool cancel = false;
    bool finished = false;
    std::shared_ptr<Interfaces::FrameBuffer> frame;
    std::exception_ptr error;
  };

 private:
  void run(Scenes::Scene n_Value, Stepper::Settings n_Settings, int32_t n_PreSteps,
           std::optional<Stepper::FrameRange> n_Range, int n_Threads);
  void stop();

  std::shared_ptr<PythonScene> m_Scene;
  py::object m_Progress;
  std::shared_ptr<WaitProgress> m_Rows = std::make_shared<WaitProgress>();
  Handoff m_Handoff;
  int32_t m_Resolution = 0;
  int32_t m_FrameCount = 0;
  int32_t m_LengthInSeconds = 0;
  Stepper::FrameRange m_Range;
  int32_t m_NextFrame = 0;
  bool m_Done = false;
  std::thread m_Thread;
};

}  // namespace Pramo::Python
