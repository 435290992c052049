#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The core's ports to the outside: what a worker calls on progress windows, canvases and the
// user interface. The desktop application and the command line implement them.

namespace Pramo::Interfaces {

/// The frame buffer: 3·R·R bytes, red, green, blue per pixel, shared by reference.
using FrameBuffer = std::vector<uint8_t>;

/// The progress-and-cancel window of a long operation, as a worker sees it. The desktop
/// application implements it with a window (calls take effect on the window's thread, in the
/// order issued); the command line with a progress bar on stderr. Every operation may be called
/// from a worker thread; callers serialise their own calls.
class IProgressWin {
 public:
  virtual ~IProgressWin() = default;

  /// Sets the amount by which one `setProgressbarStep()` advances the 0…100 bar (default 1).
  virtual void setProgressbarStepRange(int n_Step) = 0;
  /// Advances the bar by one step (stopping at 100) and shows the value as a percentage.
  virtual void setProgressbarStep() = 0;
  virtual void setProgressbarToMaximum() = 0;
  /// False once the user has closed the window: the request to cancel. Safe from any thread.
  virtual bool isWindowActive() const = 0;
  /// New title and description; puts the bar back to its start.
  virtual void resetGUIItems(const std::string& n_Title, const std::string& n_Description) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void Refresh() = 0;
  virtual void Close() = 0;
};

/// A completion action that the user interface hands to a worker; the worker starts it when it
/// ends (the interface makes it take effect on its own thread).
using GUIHandler = std::function<void()>;

/// Receives a finished frame buffer (implemented by the canvases). Called from the render worker.
class IOpenGLCanvas {
 public:
  virtual ~IOpenGLCanvas() = default;
  virtual void drawImage(std::shared_ptr<FrameBuffer> n_FrameBuffer) = 0;
};

}  // namespace Pramo::Interfaces
