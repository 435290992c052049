/*
 * Splits the casting of one frame by rows over the processes of a job and puts the picture
 * together on process 0. Before the volume is read, the rows are measured for the camera it will
 * get, and the loader is limited to what this process's band samples; after it, the partial
 * histograms are summed; the cast then renders the band and gathers the pixels. Each process works
 * out the split for itself from the same geometry, so the band limits are not sent. The rows and
 * their geometry are kept between the steps. The exchanges wait for all processes, so each process
 * must make them in the same order.
 */
#include "cli/FrameSplit.h"

#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "cli/ProgressBar.h"
#include "cli/VolumeSession.h"
#include "engine/ImagePlane.h"
#include "render/RenderPass.h"
#include "render/RowBands.h"
#include "scene/MachineFactory.h"
#include "volume/DataLoader.h"
#include "volume/VolumeData.h"

namespace Pramo::Cli {

namespace {

using Scenes::MachineFactory;
using VolumeRenderer::SWVolumeRenderer::RenderPass;
using VolumeRenderer::SWVolumeRenderer::RowBands;
using Bytes = Distribution::Bytes;

// Every message here is a run of 8-byte numbers, with pixel bytes after them in the gathered
// bands, so offsets into them count in steps of 8.
constexpr auto putNumber = Distribution::putNumber;
constexpr auto numberAt = Distribution::numberAt;

/// What the rows' measure depends on, bit for bit: the ray grid, the view direction, the volume.
std::vector<double> geometryOf(const MachineFactory::ImagePlane& n_Plane, int32_t n_Resolution,
                               const Volume::DataStructures::Dimensions& n_Dimensions, double n_Sampling,
                               const Volume::Spacing& n_Scale) {
  // The pass serves only to carry the grid that describeRayGrid() works out; no row is cast with
  // it.
  RenderPass pass;
  MachineFactory::describeRayGrid(n_Plane, n_Resolution, n_Dimensions, n_Sampling, pass, n_Scale);
  // cast() compares this list with memcmp, so its order and length must come out the same for
  // equal inputs. Whatever else comes to influence the row measure has to be added here, or rows
  // measured for another geometry would be reused.
  std::vector<double> values = {double(pass.rows), double(pass.columns), n_Sampling};
  for (const auto* v : {&pass.leftBottom, &pass.horizontal, &pass.vertical, n_Plane.ViewDirection().get()})
    values.insert(values.end(), {v->X(), v->Y(), v->Z()});
  for (int a = 0; a < 3; ++a) values.push_back(n_Dimensions[a]);
  values.insert(values.end(), n_Scale.begin(), n_Scale.end());
  return values;
}

// The ending is compared without regard to ASCII case, so HEAD.DAT counts. With the error code, a
// path that cannot be examined gives false instead of an exception, and a folder named x.dat gives
// false too.
bool isVolumeFile(const std::string& n_Name) {
  std::string ending = std::filesystem::path(n_Name).extension().string();
  for (char& c : ending) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  std::error_code ec;
  return ending == ".dat" && std::filesystem::is_regular_file(n_Name, ec);
}

}  // namespace

int64_t FrameSplit::peakMemoryKB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void FrameSplit::prepareLoad(VolumeSession& n_Session, const std::string& n_Volume, const CameraOf& n_Camera,
                             double n_SamplingDistance, int n_Threads, const Volume::Spacing& n_Scale) {
  // Other inputs are imported into a volume file first; they are read whole.
  if (!isVolumeFile(n_Volume)) return;
  // Only the dimensions are needed here: the rows, and from them the part, must be settled before
  // any voxels are read.
  Dimensions dims{};
  try {
    dims = Volume::DataLoader::checkDataFile(n_Volume);
  } catch (const Error&) {
    return;  // the load refuses the file with its own message
  }
  // The camera sees the dimensions scaled by the spacing, while the measure below takes the voxel
  // dimensions and the spacing separately.
  const auto plane = n_Camera(Volume::renderDimensions(dims, n_Scale));
  const int32_t resolution = MachineFactory::resolutionOf(*plane);
  m_Rows = RowBands::measure(*plane, resolution, dims, n_SamplingDistance, n_Threads, n_Scale);
  m_Geometry = geometryOf(*plane, resolution, dims, n_SamplingDistance, n_Scale);
  const auto& rows = m_Rows;
  const auto bands = RowBands::split(rows, m_Job.size());
  // The box covers the samples of this process's own band only; cast() checks the band it really
  // casts against the part chosen from it.
  const auto box = RowBands::sampleBox(rows, bands[static_cast<size_t>(m_Job.rank())], dims);
  m_Part = Volume::VolumePart::forSamples(box, dims, m_Job.rank(), m_Job.size());
  n_Session.loader().Part(m_Part);
}

void FrameSplit::completeLoad(Volume::DataStructures::VolumeData& n_Data) {
  // Without a part this process read the whole volume, so its histograms are complete already and
  // there is nothing to add up.
  if (!m_Part) return;
  Bytes mine;
  const auto ids = n_Data.getObjectIDs();
  for (const uint16_t id : ids) {
    const auto& values = n_Data.getObjectMember(id)->DensityHistogram().HistogramValues();
    // Each object is written as its bin count followed by its bins. Two objects with 3 and 2 bins
    // take 4 + 3 numbers, 56 bytes, and the second object starts at byte 32.
    putNumber(mine, static_cast<int64_t>(values.size()));
    for (const int32_t value : values) putNumber(mine, value);
  }
  const auto all = m_Job.exchange(mine);
  for (size_t k = 0, offset = 0; k < ids.size(); ++k) {
    auto& histogram = n_Data.getObjectMember(ids[k])->DensityHistogram();
    std::vector<int32_t> sums(histogram.HistogramValues().size(), 0);
    for (const Bytes& part : all) {
      // A differing length would shift the offsets of all later objects, so the sums stop here
      // rather than mix bins of different densities or objects.
      if (static_cast<size_t>(numberAt(part, offset)) != sums.size())
        throw Error("The processes' histograms of object " + std::to_string(ids[k]) + " differ in length");
      for (size_t d = 0; d < sums.size(); ++d)
        sums[d] += static_cast<int32_t>(numberAt(part, offset + 8 * (d + 1)));
    }
    offset += 8 * (sums.size() + 1);
    // Taken before the call below, which moves from sums: the order in which a call's arguments
    // are evaluated is not fixed.
    const auto length = static_cast<int32_t>(sums.size());
    histogram = Volume::DataStructures::Histogram(std::move(sums), length);
  }
}

std::shared_ptr<Interfaces::FrameBuffer> FrameSplit::cast(Interfaces::IRenderMachine& n_Machine,
                                                          ProgressBar& n_Progress, int n_Threads) {
  const auto& plane = *n_Machine.ImagePlane();
  const Dimensions& dims = n_Machine.Data()->VolumeDimension();
  const int32_t resolution = MachineFactory::resolutionOf(plane);
  const double sampling = n_Machine.samplingDistance();
  const Volume::Spacing scale = n_Machine.Data()->renderSpacing();
  // The rows were measured before the volume was read, for the same camera.
  const auto geometry = geometryOf(plane, resolution, dims, sampling, scale);
  // Equal bits mean that the split below is the one the part was chosen for. The rows are measured
  // here when nothing was measured before the load, as for an imported input, or when the geometry
  // changed. The length is tested first so that memcmp stays within both lists; 0.0 and -0.0 count
  // as different, which costs only a new measure.
  if (m_Rows.empty() || geometry.size() != m_Geometry.size() ||
      std::memcmp(geometry.data(), m_Geometry.data(), geometry.size() * sizeof(double)) != 0)
    m_Rows = RowBands::measure(plane, resolution, dims, sampling, n_Threads, scale);
  const auto& rows = m_Rows;
  // Process 0 also uses these bands to place the rows of the others, so the split must come out
  // alike in every process.
  const auto bands = RowBands::split(rows, m_Job.size());
  const RowRange band = bands[static_cast<size_t>(m_Job.rank())];
  // The part was chosen before the camera and the machine existed: it must hold what they cast.
  if (m_Part && !m_Part->Gradients.contains(RowBands::sampleBox(rows, band, dims)))
    throw Error("The part of the volume that was read does not hold the rays of rows " +
                std::to_string(band.First) + " to " + std::to_string(band.Last));

  const bool importance = n_Machine.importanceDriven();
  // Process 0 shows every process's rows as one caster's.
  RenderPass footprintRows, castRows;
  for (RenderPass* pass : {&footprintRows, &castRows})
    MachineFactory::describeRayGrid(plane, resolution, dims, sampling, *pass, scale);
  bool castStarted = false;
  // The sink below refers to local variables and runs on the messages' thread. This guard is
  // declared after them and so is destroyed before them, which removes the sink on every way out,
  // exceptions included.
  struct Unsink {
    Distribution& job;
    ~Unsink() { job.setCounterSink(nullptr); }
  } unsink{m_Job};
  if (m_Job.rank() == 0) {
    // An importance-driven frame walks the footprint first, so the bar begins with those rows;
    // otherwise it begins with the casting rows at once.
    MachineFactory::startProgress(importance ? footprintRows : castRows, n_Progress, false);
    castStarted = !importance;
    m_Job.setCounterSink([&](int n_Counter, int64_t n_Count) {
      RenderPass& pass = n_Counter == FOOTPRINTROWS ? footprintRows : castRows;
      // The first cast row reported by any process fills the footprint's bar and starts the
      // casting one; castStarted lets this happen once.
      if (n_Counter == CASTROWS && !castStarted) {
        n_Progress.setProgressbarToMaximum();
        MachineFactory::startProgress(castRows, n_Progress, true);
        castStarted = true;
      }
      for (int64_t k = 0; k < n_Count; ++k) pass.rowDone();
    });
  }

  n_Machine.setRowSelection({band});
  n_Machine.setRowObserver(
      [this](bool n_Footprint) { m_Job.add(n_Footprint ? FOOTPRINTROWS : CASTROWS, 1); });
  n_Machine.setCancelCheck([this] { return ProgressBar::interrupted() || m_Job.stopped(); });
  // Every process walks the footprint of its own rows; the rest comes from the others.
  n_Machine.setExchange([this](Bytes n_Mine) { return m_Job.exchange(std::move(n_Mine)); });
  n_Machine.render();
  const auto frame = n_Machine.getFrameBuffer();
  // Thrown before the gather, so that a band cut short does not enter the picture.
  if (!frame || ProgressBar::interrupted() || m_Job.stopped()) throw Cancelled();

  // Process 0 takes every band into its frame.
  const size_t rowBytes = 3 * static_cast<size_t>(resolution);
  Bytes mine;
  putNumber(mine, peakMemoryKB());
  putNumber(mine, static_cast<int64_t>(n_Machine.samplesVisited()));
  putNumber(mine, static_cast<int64_t>(
                      std::nearbyint(n_Machine.castMilliseconds() + n_Machine.footprintMilliseconds())));
  // A pixel has 3 bytes and Last is exclusive. At resolution 512 a row has 1536 bytes, so rows 100
  // to 200 are the bytes from 153600 up to, but not including, 307200.
  mine.insert(mine.end(), frame->begin() + static_cast<std::ptrdiff_t>(band.First * rowBytes),
              frame->begin() + static_cast<std::ptrdiff_t>(band.Last * rowBytes));
  const auto parts = m_Job.gather(std::move(mine));
  if (m_Job.rank() != 0) return nullptr;
  // Cleared so that a second cast() replaces the figures of the first instead of adding to them.
  m_PeakKB.clear();
  m_CastMs.clear();
  m_Samples = 0;
  constexpr size_t HEAD = 24;  // peak memory, samples, milliseconds
  for (int r = 0; r < m_Job.size(); ++r) {
    const Bytes& part = parts[static_cast<size_t>(r)];
    const RowRange& other = bands[static_cast<size_t>(r)];
    m_PeakKB.push_back(numberAt(part, 0));
    m_Samples += static_cast<uint64_t>(numberAt(part, 8));
    m_CastMs.push_back(numberAt(part, 16));
    const size_t size = static_cast<size_t>(other.Last - other.First) * rowBytes;
    // The expected size comes from process 0's own split, so a process that split the rows
    // differently is noticed before its bytes are copied.
    if (part.size() != HEAD + size)
      throw Error("Process " + std::to_string(r) + " handed over a band of another size");
    std::memcpy(frame->data() + static_cast<size_t>(other.First) * rowBytes, part.data() + HEAD, size);
  }
  n_Progress.setProgressbarToMaximum();
  n_Progress.Close();
  return frame;
}

std::string FrameSplit::statsText() const {
  std::string text = " processes=" + std::to_string(m_Job.size()) +
                     " samples_all=" + std::to_string(m_Samples) + " peak_rss_kb=";
  // The numbers are joined in rank order with a comma before all but the first: 900 and 880 give
  // "900,880".
  for (size_t r = 0; r < m_PeakKB.size(); ++r) text += (r ? "," : "") + std::to_string(m_PeakKB[r]);
  text += " cast_ms_each=";
  for (size_t r = 0; r < m_CastMs.size(); ++r) text += (r ? "," : "") + std::to_string(m_CastMs[r]);
  return text;
}

}  // namespace Pramo::Cli
