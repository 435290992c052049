#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Distribution.h"
#include "ports/Ports.h"
#include "render/IRenderMachine.h"
#include "render/RowBands.h"
#include "volume/VolumePart.h"

namespace Pramo::Cli {

class ProgressBar;
class VolumeSession;

/// render's frame over the processes of a job (sort-first): the rows are split into contiguous
/// bands of about equal cost, estimated from the geometry; each process reads only the part of a
/// volume file that its band's rays read, casts its band, and process 0 puts the bands together.
/// The bytes are those of one process, whatever the number of processes.
class FrameSplit {
 public:
  using ImagePlane = VolumeRenderer::RenderPrimitives::ImagePlane;
  using Dimensions = Volume::DataStructures::Dimensions;
  using RowRange = Interfaces::IRenderMachine::RowRange;
  /// The camera that render builds for a volume of the given dimensions.
  using CameraOf = std::function<std::shared_ptr<ImagePlane>(const Dimensions&)>;

  /// The job's counters.
  static constexpr int FOOTPRINTROWS = 0;
  static constexpr int CASTROWS = 1;

  explicit FrameSplit(Distribution& n_Job) : m_Job(n_Job) {}

  /// Before the volume is read: for a volume file, the part of it that this process's rays read
  /// becomes the part n_Session's loader reads (other inputs are read whole); n_Scale: the render
  /// spacing the volume will have (its camera is made for its renderDimensions).
  void prepareLoad(VolumeSession& n_Session, const std::string& n_Volume, const CameraOf& n_Camera,
                   double n_SamplingDistance, int n_Threads, const Volume::Spacing& n_Scale);
  /// After the volume and its masks were read: a part's histograms become the whole volume's, the
  /// sums of every process's.
  void completeLoad(Volume::DataStructures::VolumeData& n_Data);
  /// Casts this process's band with n_Machine (configured, with its camera) and hands it to
  /// process 0, where n_Progress shows the rows of every process. Returns the whole frame on
  /// process 0 and null on the others. Throws Cancelled when the job stops.
  std::shared_ptr<Interfaces::FrameBuffer> cast(Interfaces::IRenderMachine& n_Machine,
                                                ProgressBar& n_Progress, int n_Threads);

  /// Process 0, after cast: " processes=N samples_all=S peak_rss_kb=a,b,... cast_ms_each=a,b,..."
  /// for the --stats line (the samples of every process, the peak memory and the casting time of
  /// each).
  std::string statsText() const;
  /// The peak resident memory of this process so far, in kB (getrusage).
  static int64_t peakMemoryKB();

 private:
  Distribution& m_Job;
  std::optional<Volume::VolumePart> m_Part;
  std::vector<VolumeRenderer::SWVolumeRenderer::RowBands::Row> m_Rows;
  std::vector<double> m_Geometry;
  std::vector<int64_t> m_PeakKB;
  std::vector<int64_t> m_CastMs;
  uint64_t m_Samples = 0;
};

}  // namespace Pramo::Cli
