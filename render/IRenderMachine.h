#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/CastingOptions.h"
#include "ports/Ports.h"
#include "volume/VolumeData.h"

namespace Pramo::VolumeRenderer::RenderPrimitives {
class ImagePlane;
}

namespace Pramo::Interfaces {

/// The seam between the faces and the machines: a machine renders the data set (with its objects'
/// pipelines) as its camera sees it into a frame buffer, which it hands to its canvas, reporting
/// to its progress window and stopping when asked. A face gets one from the factory
/// (`Scenes::MachineFactory`) and never names a concrete machine; what a machine needs beyond this
/// (the software machine's footprint pass, its casting shortcuts) stays behind it.
class IRenderMachine {
 public:
  using ImagePlaneType = VolumeRenderer::RenderPrimitives::ImagePlane;
  using Bytes = std::vector<uint8_t>;
  /// Rows [First, Last) of the ray grid, counted from the plane's LBottom edge.
  struct RowRange {
    int32_t First = 0;
    int32_t Last = 0;
  };
  /// Hands this process's bytes to every process of a job and returns every process's bytes, in
  /// process order (this one's included).
  using Exchange = std::function<std::vector<Bytes>(Bytes n_Mine)>;

  virtual ~IRenderMachine() = default;

  //! @{ \name what it renders
  virtual const std::shared_ptr<ImagePlaneType>& ImagePlane() const = 0;
  virtual void ImagePlane(std::shared_ptr<ImagePlaneType> n_ImagePlane) = 0;
  virtual const std::shared_ptr<Volume::DataStructures::VolumeData>& Data() const = 0;
  virtual double samplingDistance() const = 0;
  /// Whether it casts importance-driven (a footprint pass, then the casting).
  virtual bool importanceDriven() const = 0;
  //! @}

  //! @{ \name where the picture goes, progress and cancel
  /// Receives the frame when the rendering ends with the progress window still open.
  virtual void setOpenGLCanvas(std::shared_ptr<IOpenGLCanvas> n_Canvas) = 0;
  virtual void setProgressWin(std::shared_ptr<IProgressWin> n_ProgressWin) = 0;
  /// Started once after every rendering, finished or cancelled.
  virtual void setGUIHandler(GUIHandler n_GUIHandler) = 0;
  /// Asked from the workers before every row (null for none); yes stops the rendering there.
  virtual void setCancelCheck(std::function<bool()> n_Cancelled) = 0;
  //! @}

  //! @{ \name how (none of these changes the picture)
  /// Worker threads; 0 uses every core.
  virtual void setThreadCount(int n_Threads) = 0;
  virtual int threadCount() const = 0;
  virtual void setCastingOptions(const VolumeRenderer::SWVolumeRenderer::CastingOptions& n_Options) = 0;
  virtual void setEmptySpaceSkipping(bool n_On) = 0;
  /// Renders only these rows (every row when empty); the others keep their bytes, and progress and
  /// the camera's final state are those of the whole frame.
  virtual void setRowSelection(std::vector<RowRange> n_Rows) = 0;
  /// Called after each row rendered (from the workers), with true in a first pass; null for none.
  virtual void setRowObserver(std::function<void(bool n_FirstPass)> n_Observer) = 0;
  /// For a frame whose rows several processes render: what one process learns in a first pass
  /// that the others' rows need goes through n_Exchange (null: one process).
  virtual void setExchange(Exchange n_Exchange) = 0;
  //! @}

  /// The one call: renders the frame, then closes the progress window, hands the frame to the
  /// canvas (when the window is still open) and starts the GUI handler. Runs on the caller's
  /// thread and blocks until the frame is done or cancelled.
  virtual void render() = 0;
  /// The last frame (3·R·R bytes, first row nearest the plane's LBottom corner); null after a
  /// cancelled rendering.
  virtual const std::shared_ptr<FrameBuffer>& getFrameBuffer() const = 0;

  //! @{ \name statistics of the last rendering
  virtual uint64_t samplesVisited() const = 0;
  virtual uint64_t samplesShaded() const = 0;
  virtual double footprintMilliseconds() const = 0;
  virtual double castMilliseconds() const = 0;
  virtual double skippingMilliseconds() const = 0;
  virtual size_t skippingMemoryBytes() const = 0;
  //! @}
};

}  // namespace Pramo::Interfaces
