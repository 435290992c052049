/*
 * Casts a volume data set through an image plane into a frame buffer of three bytes per pixel.
 * start_Raycasting, or render when processes share an importance-driven frame, chooses the modes
 * and ends in finishRendering. Each mode goes through runPass, where setUpPass fills the shared
 * context, buildSkipping adds the structures for passing over empty space and castRows hands rows
 * to the workers. An importance pass needs a footprint from an earlier footprint pass, and its
 * skipping time and visited samples are added to that pass's figures. A cancelled pass drops the
 * frame buffer, and the next casting pass makes a new one.
 */
#include "render/RenderMachineSW.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/EmptySpaceMap.h"
#include "engine/EstimatedGradientBricks.h"
#include "engine/GradientInterpolationWithPreCalcSW.h"
#include "engine/GradientInterpolationWithoutPreCalcSW.h"
#include "engine/ImagePlane.h"
#include "engine/InterpolationSW.h"
#include "engine/RendererSW.h"
#include "math/Error.h"
#include "math/Parallel.h"
#include "models/DvrCompositingModelSW.h"
#include "models/Footprint.h"
#include "models/PramoColAndOpModulatorSW.h"
#include "models/PramoMImPCompositingModelSW.h"
#include "render/BrickFlags.h"
#include "render/Casters.h"
#include "render/FootprintRows.h"
#include "render/RenderPass.h"
#include "volume/DataLoader.h"
#include "volume/GradientEstimationSW.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

using CompositingModels::DvrCompositingModelSW;
using RenderCalculations::EmptySpaceMap;
using RenderCalculations::GradientEstimationSW;
using RenderCalculations::InterpolationSW;
using RenderCalculations::ShortGradientCells;

/// Everything one pass holds: what its casters share, and what it keeps alive for them.
/// Brick flags with the summary and the inputs they were built from.
struct RenderMachineSW::KeptFlags {
  // Holding the summary here keeps its address taken, so the pointer comparison in buildSkipping
  // cannot mistake a newer summary for this one.
  std::shared_ptr<const EmptySpaceMap> map;
  BrickFlagsInputs inputs;
  std::shared_ptr<const std::vector<uint8_t>> flags;
};

// Lives on the stack of runPass for one pass. The context points into the members beside it, so a
// PassState must stay where it was made, and the members must outlive the casting. Members are
// destroyed from the last to the first, so gradientPass ends before gradientBricks gives up its
// share of the bricks.
struct RenderMachineSW::PassState {
  RenderPass pass;
  // Holds plain pointers into the owners below and owns none of them; each is set only after its
  // owner has been filled.
  CastContext context;
  std::unique_ptr<DirectionSequence> directions;
  std::unique_ptr<RenderCalculations::GradientInterpolationWithoutPreCalcSW> storedGradients;
  std::unique_ptr<RenderCalculations::GradientInterpolationWithPreCalcSW> estimatedGradients;
  std::shared_ptr<const EmptySpaceMap> map;
  std::shared_ptr<const std::vector<uint8_t>> brickFlags;
  std::shared_ptr<const std::vector<uint8_t>> reach;
  std::shared_ptr<const ShortGradientCells> shortCells;
  std::shared_ptr<const RenderCalculations::EstimatedGradientBricks> gradientBricks;
  /// No brick of estimated gradients is let go of while the pass runs.
  std::optional<RenderCalculations::EstimatedGradientBricks::Pass> gradientPass;
  // Rows times columns of the ray grid. At zero buildSkipping builds nothing, since no ray could
  // use it.
  int64_t rayCount = 0;
};

// One switch for five options at once. The remaining options, such as viewDirections or
// directReads, keep their values.
void RenderMachineSW::setEmptySpaceSkipping(bool n_On) {
  m_Options.emptyBricks = m_Options.brickReach = m_Options.shortGradients = m_Options.shortBlocks = n_On;
  m_Options.settledPixels = n_On;
}

RenderMachineSW::RenderMachineSW() = default;

// A missing image plane is accepted here and gives resolution 0 with an empty frame buffer; the
// casting methods throw on it later. The resolution is read once, so a later change of the plane's
// resolution does not reach m_Resolution through this constructor.
RenderMachineSW::RenderMachineSW(std::shared_ptr<VolumeData> n_Dataset,
                                 std::shared_ptr<ImagePlaneType> n_ImagePlane, Tools::Color n_BackColor,
                                 std::shared_ptr<Interfaces::IOpenGLCanvas> n_Canvas)
    : m_DataSet(std::move(n_Dataset)),
      m_ImagePlane(std::move(n_ImagePlane)),
      m_BackColor(n_BackColor),
      m_Canvas(std::move(n_Canvas)) {
  m_Resolution = m_ImagePlane ? resolutionOf(*m_ImagePlane) : 0;
  // The product is widened to size_t before multiplying, because 3 * 65535 * 65535 is beyond the
  // range of a 32-bit integer.
  m_FrameBuffer =
      std::make_shared<FrameBuffer>(3 * static_cast<size_t>(m_Resolution) * m_Resolution, uint8_t{0});
}

RenderMachineSW::~RenderMachineSW() = default;

// Rounds the plane's resolution to a whole number and returns 0 for whatever lies outside 1 to
// 65535. NaN fails both comparisons and gives 0 too, so the cast to int32_t never sees a value it
// cannot hold.
int32_t RenderMachineSW::resolutionOf(const ImagePlaneType& n_Plane) {
  const double resolution = std::nearbyint(n_Plane.Resolution());
  return (resolution >= 1.0 && resolution <= 65535.0) ? static_cast<int32_t>(resolution) : 0;
}

// Turns the plane and the volume size into the ray grid and the box that rays are cut against. On
// an isotropic volume the lower corner and the scale keep the defaults of RenderPass.
void RenderMachineSW::describeRayGrid(const ImagePlaneType& n_Plane, int32_t n_Resolution,
                                      const Volume::DataStructures::Dimensions& n_Dimensions,
                                      double n_SamplingDistance, RenderPass& n_Pass,
                                      const Volume::Spacing& n_Scale) {
  n_Pass.resolution = n_Resolution;
  // The ray grid of the plane, never more than the frame buffer holds.
  auto gridCount = [n_Resolution](double n_Length, double n_Spacing) {
    // A width of 300 at a ray distance of 0.5 asks for 600 columns, which a resolution of 512 cuts
    // to 512. A spacing of zero gives infinity or NaN, and the full resolution is taken instead,
    // as neither may be cast to an integer.
    const double q = std::nearbyint(n_Length / n_Spacing);
    if (!std::isfinite(q)) return n_Resolution;
    return static_cast<int32_t>(std::clamp(q, 0.0, static_cast<double>(n_Resolution)));
  };
  n_Pass.columns = gridCount(n_Plane.Width(), n_Plane.RayDistanceWidth());
  n_Pass.rows = gridCount(n_Plane.Heigth(), n_Plane.RayDistanceHeigth());
  n_Pass.leftBottom = n_Plane.getCurrentLeftBottomPoint();
  n_Pass.horizontal = n_Plane.getHorizontalViewVector();
  n_Pass.vertical = n_Plane.getVerticalViewVector();
  // With 256 voxels the indices run from 0 to 255, so the upper bound of 254 leaves out the last
  // one.
  for (int a = 0; a < 3; ++a) n_Pass.upper[a] = static_cast<double>(n_Dimensions[a]) - 2.0;
  n_Pass.anisotropic = n_Scale != Volume::UNITSPACING;
  if (n_Pass.anisotropic) {
    // The same box, one voxel left out on every side, in render units.
    for (int a = 0; a < 3; ++a) {
      // With a spacing of 2 along an axis of 256 voxels, the bounds become 2 and 508. The upper
      // bound must already hold the voxel value from the loop above.
      n_Pass.scale[a] = n_Scale[a];
      n_Pass.lower[a] = n_Scale[a];
      n_Pass.upper[a] = n_Pass.upper[a] * n_Scale[a];
    }
  }
  n_Pass.samplingDistance = n_SamplingDistance;
}

// Connects the pass to the progress window. A grid without rays leaves progress and share
// untouched, which also keeps the division below from meeting a zero.
void RenderMachineSW::startProgress(RenderPass& n_Pass, Interfaces::IProgressWin& n_Window,
                                    bool n_ImportancePass) {
  const int64_t rays = static_cast<int64_t>(n_Pass.rows) * n_Pass.columns;
  if (rays > 0) {
    n_Pass.progress = &n_Window;
    // Rows over rays is one over the number of columns. Fifty columns give a share of 2 percent
    // and a step range of 2; 512 columns give 0.1953125, which leaves the window's step range as
    // it was.
    float share = static_cast<float>(n_Pass.rows) / static_cast<float>(rays);
    share = share * 100.0f;
    n_Pass.share = toDecimalUnits(share);
    if (share > 1.0f) n_Window.setProgressbarStepRange(static_cast<int>(std::nearbyint(share)));
  }
  if (n_ImportancePass) n_Window.resetGUIItems("Rendering Process Control", "The data is being rendered now");
}

// A value set explicitly wins, even zero, and zero makes setUpPass go without the bricks of
// estimated gradients. Otherwise the loader's limit counts in millions of bytes.
size_t RenderMachineSW::gradientMemoryBytes() const {
  if (m_GradientMemoryBytes) return *m_GradientMemoryBytes;
  return static_cast<size_t>(Volume::DataLoader::MaxUsableMemory) * 1000000u;
}

int RenderMachineSW::threadCount() const { return Tools::workerSlots(m_ThreadCount); }

// Converts a float to a whole number of 10^-12 units by way of its decimal text, so that shares
// can be summed as integers. For 0.1953125 the text is 1.953125e-01: the digits give 1953125, the
// exponent is -1, the shift is -1 - 6 + 12 = 5, and the result is 195312500000. Zero, NaN and
// infinity give 0.
int64_t RenderMachineSW::toDecimalUnits(float n_Value) {
  if (!std::isfinite(n_Value) || n_Value == 0.0f) return 0;
  char text[32];
  // d.dddddde±x: seven significant digits, rounded as a float → decimal conversion rounds them.
  const auto written = std::to_chars(text, text + sizeof text - 1, static_cast<double>(n_Value),
                                     std::chars_format::scientific, 6);
  *written.ptr = '\0';
  // The digits are gathered without the decimal point, which makes the mantissa 10^6 times too
  // large; the -6 in the shift makes up for it.
  const char* p = text;
  const bool negative = *p == '-';
  if (negative) ++p;
  int64_t mantissa = 0;
  for (; *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') mantissa = mantissa * 10 + (*p - '0');
  int exponent = 0;
  const char* e = p + 1;
  // from_chars accepts a minus sign but no plus sign, so the plus has to be stepped over.
  if (*e == '+') ++e;
  std::from_chars(e, text + std::strlen(text), exponent);
  int shift = exponent - 6 + 12;
  if (shift > 15) return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  for (; shift > 0; --shift) mantissa *= 10;
  // Very small values lose digits here, as integer division cuts towards zero.
  for (; shift < 0; ++shift) mantissa /= 10;
  return negative ? -mantissa : mantissa;
}

// Needed because a cancelled pass, or an exchange that did not complete, lets go of the buffer. A
// buffer still there is kept with its pixels, so rows outside the row selection show what they
// held before.
void RenderMachineSW::ensureFrameBuffer() {
  if (!m_FrameBuffer)
    m_FrameBuffer = std::make_shared<FrameBuffer>(3 * static_cast<size_t>(m_Resolution) * m_Resolution);
}

// Works in voxel units, without the render spacing that describeRayGrid applies. A ray that misses
// the box, or a machine without plane or data set, returns the result in its default state.
RenderMachineSW::IntersectionPoints RenderMachineSW::calculate_IntersectionPoints(
    const Vector3& n_StartPoint) {
  IntersectionPoints result;
  if (!m_ImagePlane || !m_DataSet) return result;
  // This is a reference to the plane's own vector, so normalising it changes the plane for later
  // callers as well.
  Vector3& direction = *m_ImagePlane->ViewDirection();
  direction.normalize();
  RenderPass pass;
  const auto& dims = m_DataSet->VolumeDimension();
  for (int a = 0; a < 3; ++a) pass.upper[a] = static_cast<double>(dims[a]) - 2.0;
  Vector3 entry, exit;
  if (pass.intersect(n_StartPoint, direction, entry, exit)) {
    result[ENTRYPOINT] = entry;
    result[EXITPOINT] = exit;
  }
  return result;
}

// Chooses the mode from two flags. Importance without two-level casts nothing, yet finishRendering
// still runs. A cancelled footprint comes back null and the importance pass is left out.
void RenderMachineSW::start_Raycasting() {
  if (m_IsTwoLevel && !m_IsImportance) {
    do_TwoLevelRayCasting();
  } else if (m_IsTwoLevel && m_IsImportance) {
    if (auto footprint = generateFootprint()) do_ImportanceDrivenRayCasting(std::move(footprint));
  } else if (!m_IsTwoLevel && !m_IsImportance) {
    do_NormalRayCasting();
  }
  finishRendering();
}

// Without an exchange function or importance this is plain start_Raycasting. Otherwise the
// footprint is completed with the rows of the other processes before the second pass, which needs
// it whole.
void RenderMachineSW::render() {
  if (!m_Exchange || !importanceDriven()) {
    start_Raycasting();
    return;
  }
  // Every process walks the footprint of its own rows; the rest comes from the others. A process
  // whose footprint was cancelled still takes part in the exchange, so that none waits for it.
  auto footprint = generateFootprint();
  const RowRange band = m_RowSelection.empty() ? RowRange{0, m_Resolution} : m_RowSelection.front();
  // The first byte tells whether this process finished its footprint. A finished one sends 1
  // followed by its packed rows, a cancelled one a single 0.
  Bytes mine{footprint ? uint8_t{1} : uint8_t{0}};
  if (footprint) {
    const Bytes rows = FootprintRows::pack(*footprint, band);
    mine.insert(mine.end(), rows.begin(), rows.end());
  }
  const std::vector<Bytes> all = m_Exchange(mine);
  // One part that is empty or starts with 0 is enough to give up the importance pass. Starting
  // from the local footprint also ensures that it is not null where it is unpacked into.
  bool complete = footprint != nullptr;
  for (const Bytes& part : all) complete = complete && !part.empty() && part[0] != 0;
  if (complete) {
    // This process's own rows come back as they went: setting them again changes nothing.
    for (const Bytes& part : all) FootprintRows::unpack(Bytes(part.begin() + 1, part.end()), *footprint);
    do_ImportanceDrivenRayCasting(std::move(footprint));
  } else {
    // When another process cancelled, this one's footprint pass ended normally and left the buffer
    // in place, so it has to be dropped here to mark the frame as missing.
    m_FrameBuffer.reset();
  }
  finishRendering();
}

// Runs at the end of a rendering whether or not it was cancelled, so m_FrameBuffer can be null
// here. The image is drawn only if a progress window was active, while the GUI handler is called
// regardless.
void RenderMachineSW::finishRendering() {
  if (m_ProgressWin && m_ProgressWin->isWindowActive()) {
    m_ProgressWin->Close();
    if (m_Canvas) {
      try {
        m_Canvas->drawImage(m_FrameBuffer);
      } catch (...) {
        // A canvas that fails to draw does not spoil the rendering.
      }
    }
  }
  if (m_GUIHandler) m_GUIHandler();
}

// Casts with the general object's own renderer as the global one and ignores the renderers of the
// single objects. Exceptions are thrown before any pass state exists.
void RenderMachineSW::do_NormalRayCasting() {
  if (!m_DataSet || !m_ImagePlane) throw Error("The render machine has no data set or no image plane");
  const auto& general = m_DataSet->getGeneralDataObject().RenderModel();
  if (!general) throw Error("The general object has no render pipeline");
  m_GlobalRenderer = general;
  const auto start = std::chrono::steady_clock::now();
  runPass(Mode::Normal, nullptr);
  m_CastMilliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The global level gets a fresh renderer that carries nothing but a DVR compositing model; the
// objects' own renderers are picked up in castRows.
void RenderMachineSW::do_TwoLevelRayCasting() {
  if (!m_DataSet || !m_ImagePlane) throw Error("The render machine has no data set or no image plane");
  m_GlobalRenderer =
      std::make_shared<RendererSW>(0, nullptr, nullptr, std::make_shared<DvrCompositingModelSW>());
  const auto start = std::chrono::steady_clock::now();
  runPass(Mode::TwoLevel, nullptr);
  m_CastMilliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Returns null when the pass was cancelled, which callers must test before going on. In that case
// castRows has also released the frame buffer.
std::shared_ptr<RenderMachineSW::Footprint> RenderMachineSW::generateFootprint() {
  if (!m_DataSet || !m_ImagePlane) throw Error("The render machine has no data set or no image plane");
  const auto start = std::chrono::steady_clock::now();
  auto footprint = std::make_shared<Footprint>(m_Resolution, m_Resolution, m_ImagePlane, m_SamplingDistance,
                                               std::const_pointer_cast<const VolumeData>(m_DataSet));
  const bool done = runPass(Mode::Footprint, footprint.get());
  m_FootprintMilliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!done) return nullptr;
  return footprint;
}

void RenderMachineSW::do_ImportanceDrivenRayCasting(std::shared_ptr<Footprint> n_Footprint) {
  if (!m_DataSet || !m_ImagePlane) throw Error("The render machine has no data set or no image plane");
  if (!n_Footprint) throw Error("Importance-driven ray casting needs a footprint");
  m_PramoCompositingModel = m_DataSet->getIPramoCompositingModel();
  if (!m_PramoCompositingModel) throw Error("The data set has no importance compositing model");
  m_GlobalRenderer =
      std::make_shared<RendererSW>(0, nullptr, nullptr, std::make_shared<DvrCompositingModelSW>());
  // Slope and scale factor come from the data set's importance model and are set before the
  // distance array is calculated. This preparation lies outside the time measured for casting.
  n_Footprint->setSlope(m_PramoCompositingModel->getCountersinkSlope());
  n_Footprint->setGradientScaleFactor(m_PramoCompositingModel->getGradientScaleFactor());
  n_Footprint->calculateDistanceArray();
  const auto start = std::chrono::steady_clock::now();
  runPass(Mode::Importance, n_Footprint.get());
  m_CastMilliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The order is fixed: buildSkipping reads the modes, thresholds, grid and ray count that setUpPass
// stores, and castRows reads what both left in the state. Returns false when the pass was
// cancelled.
bool RenderMachineSW::runPass(Mode n_Mode, Footprint* n_Footprint) {
  PassState state;
  setUpPass(n_Mode, n_Footprint, state);
  const auto skippingStart = std::chrono::steady_clock::now();
  buildSkipping(n_Mode, n_Footprint, state);
  const double skippingMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - skippingStart).count();
  // An importance pass follows the footprint pass of the same frame, so its time is added; the
  // other modes start the figure afresh.
  m_SkippingMilliseconds = n_Mode == Mode::Importance ? m_SkippingMilliseconds + skippingMs : skippingMs;
  // The footprint keeps no reference to the pass's summary beyond the pass.
  struct Unset {
    Footprint* footprint;
    // Being a destructor, this also runs when castRows throws. In the other modes the pointer is
    // null and nothing happens.
    ~Unset() {
      if (footprint) footprint->setEmptySpaceMap(nullptr);
    }
  } unset{n_Mode == Mode::Footprint ? n_Footprint : nullptr};
  return castRows(n_Mode, n_Footprint, state);
}

// Fills the pass and the context from the machine's settings. The footprint pass writes no pixels,
// so it neither creates a frame buffer nor gets a pixel pointer.
void RenderMachineSW::setUpPass(Mode n_Mode, Footprint* n_Footprint, PassState& n_State) {
  const VolumeData& data = *m_DataSet;
  ImagePlaneType& plane = *m_ImagePlane;
  const bool casting = n_Mode != Mode::Footprint;
  if (casting) ensureFrameBuffer();

  RenderPass& pass = n_State.pass;
  describeRayGrid(plane, m_Resolution, data.VolumeDimension(), m_SamplingDistance, pass,
                  data.renderSpacing());
  pass.backColor = m_BackColor;
  pass.background = Tools::toChannels(m_BackColor);
  pass.pixels = casting ? m_FrameBuffer->data() : nullptr;
  n_State.rayCount = static_cast<int64_t>(pass.rows) * pass.columns;

  CastContext& c = n_State.context;
  c.pass = &pass;
  c.data = &data;
  c.options = m_Options;
  c.grid = RenderCalculations::MarchGrid(data.VoxelDataset(), m_Options);
  c.grid.useClipping(&m_Clipping);
  c.planeDirection = plane.ViewDirection();
  if (m_Options.viewDirections) {
    // Built from the plane's direction as it stands before the first ray. Rays can then take their
    // direction by number instead of normalising the shared vector in turn, which is what lets
    // castRows use several threads.
    n_State.directions = std::make_unique<DirectionSequence>(*c.planeDirection);
    c.directions = n_State.directions.get();
  }
  c.thresholdOpacity = m_ThresholdOpacity;
  c.thresholdGradient = m_ThresholdGradient;
  // The casts to uint8_t turn a negative mode into a large number, -1 into 255, so that the
  // upper-bound tests further down reject it as well.
  c.densityMode = static_cast<uint8_t>(m_DensityInterpolationMode);
  c.gradientMode = static_cast<uint8_t>(m_GradientInterpolationMode);
  c.voxelIDMode = static_cast<uint8_t>(m_VoxelIDInterpolationMode);
  c.estimationMode = static_cast<uint8_t>(m_GradientEstimationMode);
  // Exactly one of the two interpolators is made. The code below tells stored from estimated
  // gradients by which pointer is set.
  if (data.GradientsPreCalculated()) {
    n_State.storedGradients = std::make_unique<RenderCalculations::GradientInterpolationWithoutPreCalcSW>();
    c.storedGradients = n_State.storedGradients.get();
  } else {
    n_State.estimatedGradients = std::make_unique<RenderCalculations::GradientInterpolationWithPreCalcSW>();
    c.estimatedGradients = n_State.estimatedGradients.get();
  }
  if (pass.anisotropic) {
    const auto scale = data.renderSpacing();
    if (n_State.storedGradients) n_State.storedGradients->RenderScale(scale);
    if (n_State.estimatedGradients) n_State.estimatedGradients->RenderScale(scale);
  }
  const bool direct = m_Options.directReads;
  c.fastDensity = direct && c.densityMode == InterpolationSW::BY_TRILINIEAR;
  c.fastObjectID = direct && c.voxelIDMode == InterpolationSW::BY_TRILINIEAR;
  // Direct reading of stored gradients needs the array itself and a known estimation code. The row
  // and slice steps are those of the volume: 256 by 128 voxels per slice give 256 and 32768.
  if (c.storedGradients && data.VoxelDataset().gradientData() != nullptr &&
      c.estimationMode <= GradientEstimationSW::BY_4DREGRESSION) {
    c.gradientScale = c.estimationMode == GradientEstimationSW::BY_DIFFERENCES
                          ? c.storedGradients->scaleFactorDifferences()
                          : c.storedGradients->scaleFactorRegression();
    c.fastGradient = direct && c.gradientMode == InterpolationSW::BY_TRILINIEAR;
    c.gradientRow = data.VoxelDataset().VolumeDimension()[0];
    c.gradientSlice = data.VoxelDataset().VoxelCountOfSlice();
  }
  const size_t budget = gradientMemoryBytes();
  if (c.estimatedGradients && m_Options.gradientBricks && c.gradientMode == InterpolationSW::BY_TRILINIEAR &&
      c.estimationMode <= GradientEstimationSW::BY_4DREGRESSION && budget > 0 && n_Mode != Mode::Footprint) {
    // The estimates kept per brick within the memory limit, read as stored gradients are.
    using RenderCalculations::EstimatedGradientBricks;
    n_State.gradientBricks =
        EstimatedGradientBricks::of(data.VoxelDataset(), static_cast<int8_t>(c.estimationMode), budget);
    // Opened before the context gets its pointer, so the bricks are held from the first read to
    // the end of the pass.
    n_State.gradientPass.emplace(*n_State.gradientBricks);
    c.gradientBricks = n_State.gradientBricks.get();
    // Inside a brick the neighbouring row and slice lie at the brick's own distances, so these
    // replace the volume's. Mixing the two would read the wrong voxels.
    c.gradientRow = EstimatedGradientBricks::ROW;
    c.gradientSlice = EstimatedGradientBricks::SLICE;
    c.gradientScale = c.estimationMode == GradientEstimationSW::BY_DIFFERENCES
                          ? c.estimatedGradients->scaleFactorDifferences()
                          : c.estimatedGradients->scaleFactorRegression();
    c.fastGradient = true;
  }
  if (c.fastGradient && m_Options.shortGradients) {
    // Lengths are compared squared, which saves a root. The factor just below 1 keeps rounding
    // from calling a gradient at the threshold short: a limit of 10 gives slightly under 100. The
    // bounds of 1e-100 and 1e100 keep the square within the range of a double and also turn away
    // NaN.
    const double limit = c.thresholdGradient * c.gradientScale;
    if (limit > 1e-100 && limit < 1e100) c.shortSquared = limit * limit * (1.0 - 1e-9);
  }
  if (n_Mode == Mode::Importance) {
    const GradientEstimationSW estimator;
    c.countersinkScale = m_GradientEstimationMode == 1 ? estimator.scaleFactorRegression()
                                                       : estimator.scaleFactorDifferences();
    c.rotation = plane.RotMatrix();
    c.footprint = n_Footprint;
  }
  if (n_Mode == Mode::Footprint) {
    n_Footprint->setClipping(&m_Clipping);
    n_Footprint->setCastingOptions(m_Options);
  }

  // Comes last because the share is worked out from the rows and columns set above.
  if (m_ProgressWin) startProgress(pass, *m_ProgressWin, n_Mode == Mode::Importance);
}

namespace {

/// The length below which a stored gradient certainly falls below the gradient threshold: the
/// threshold times the scale factor of the estimation code; 0 where gradients bound nothing
/// (estimated while casting, or codes without stored gradients).
double gradientLimitOf(const Volume::DataStructures::VolumeData& n_Data, uint8_t n_GradientMode,
                       uint8_t n_EstimationMode, double n_Threshold) {
  // The codes are unsigned here, so one comparison rejects both unknown and formerly negative
  // modes. Callers treat the 0 as no limit at all.
  if (!n_Data.GradientsPreCalculated() || n_Data.VoxelDataset().gradientData() == nullptr ||
      n_GradientMode > 1 || n_EstimationMode > 1)
    return 0.0;
  const RenderCalculations::GradientInterpolationWithoutPreCalcSW stored;
  const double scale = n_EstimationMode == GradientEstimationSW::BY_DIFFERENCES
                           ? stored.scaleFactorDifferences()
                           : stored.scaleFactorRegression();
  return n_Threshold * scale;
}

}  // namespace

// Makes the same requests ahead of time as buildSkipping does for a pass. The limit comes from the
// same helper, so that both ask for the same number; the results are not kept here.
void RenderMachineSW::prepareSkipping(const VolumeData& n_Data, double n_ThresholdGradient,
                                      int8_t n_GradientInterpolationMode, int8_t n_GradientEstimationMode,
                                      int n_Threads) {
  const auto& voxels = n_Data.VoxelDataset();
  EmptySpaceMap::of(voxels, n_Threads);
  const double limit = gradientLimitOf(n_Data, static_cast<uint8_t>(n_GradientInterpolationMode),
                                       static_cast<uint8_t>(n_GradientEstimationMode), n_ThresholdGradient);
  if (n_GradientInterpolationMode == InterpolationSW::BY_TRILINIEAR && limit > 0.0 && std::isfinite(limit))
    ShortGradientCells::of(voxels, limit, n_Threads);
}

// Adds to the context what lets rays pass over space without effect. Each structure is optional,
// and its pointer stays unset when its option is off or there is no ray to cast.
void RenderMachineSW::buildSkipping(Mode n_Mode, Footprint* n_Footprint, PassState& n_State) {
  const VolumeData& data = *m_DataSet;
  CastContext& c = n_State.context;
  const bool casting = n_Mode != Mode::Footprint;
  const bool bricks = m_Options.emptyBricks && n_State.rayCount > 0;
  const double gradientLimit = gradientLimitOf(data, c.gradientMode, c.estimationMode, c.thresholdGradient);
  const bool limited = gradientLimit > 0.0 && std::isfinite(gradientLimit);

  if (bricks) {
    n_State.map = EmptySpaceMap::of(data.VoxelDataset(), m_ThreadCount);
    if (n_Mode == Mode::Footprint) {
      // The footprint passes over bricks whose IDs its ray has met already.
      n_Footprint->setEmptySpaceMap(n_State.map.get());
    } else {
      // Kept from the machine's last pass where the summary and what the flags are made of are
      // the same (a camera that moves changes none of it).
      auto inputs = BrickFlagsInputs::of(data, n_Mode == Mode::Normal ? m_GlobalRenderer.get() : nullptr,
                                         gradientLimit);
      // Rebuilt when nothing was kept, when the summary is another object or when the inputs
      // differ. The kept set is replaced as a whole and not altered, so flags already handed to a
      // pass stay valid.
      if (!m_KeptFlags || m_KeptFlags->map != n_State.map || !(m_KeptFlags->inputs == inputs)) {
        auto flags = std::make_shared<const std::vector<uint8_t>>(
            buildBrickFlags(*n_State.map, inputs, m_ThreadCount));
        m_KeptFlags = std::make_shared<const KeptFlags>(KeptFlags{n_State.map, std::move(inputs), flags});
      }
      n_State.brickFlags = m_KeptFlags->flags;
      // Reach is worked out for normal casting alone; the other casting modes give the grid a null
      // pointer in its place.
      if (n_Mode == Mode::Normal && m_Options.brickReach)
        n_State.reach = brickReach(data.VoxelDataset(), *n_State.map, *n_State.brickFlags);
      c.grid.useBricks(n_State.map.get(), n_State.brickFlags->data(),
                       n_State.reach ? n_State.reach->data() : nullptr);
    }
  }
  // Cells whose trilinear stored gradients are certainly short.
  const bool trilinear = c.gradientMode == InterpolationSW::BY_TRILINIEAR;
  // For gradients estimated while casting the limit is 0, so limited is false and no cells are
  // built.
  if (casting && m_Options.shortGradients && trilinear && limited && n_State.rayCount > 0) {
    n_State.shortCells = ShortGradientCells::of(data.VoxelDataset(), gradientLimit, m_ThreadCount);
    c.grid.shortCells = n_State.shortCells.get();
  }
  if (casting) {
    // Capacity equals bytes here because the vectors hold uint8_t. A footprint pass leaves the
    // figure of the last casting pass standing.
    m_SkippingMemoryBytes = (n_State.map ? n_State.map->memoryBytes() : 0) +
                            (n_State.brickFlags ? n_State.brickFlags->capacity() : 0) +
                            (n_State.reach ? n_State.reach->capacity() : 0) +
                            (n_State.shortCells ? n_State.shortCells->memoryBytes() : 0);
  }
}

// Hands the rows to the workers, gathers their counts and puts the plane's direction right
// afterwards. Returns false after a cancellation.
bool RenderMachineSW::castRows(Mode n_Mode, Footprint* n_Footprint, PassState& n_State) {
  const VolumeData& data = *m_DataSet;
  RenderPass& pass = n_State.pass;
  const CastContext& c = n_State.context;

  // Per-worker copies, made once per worker per pass.
  std::array<std::shared_ptr<Interfaces::IRenderer>, CastWorker::MAXOBJECTS> sources;
  if (n_Mode == Mode::TwoLevel || n_Mode == Mode::Importance) {
    // Collected once before the workers start. An ID without an object keeps a null entry, which
    // makeWorker skips.
    for (uint16_t id = 0; id < CastWorker::MAXOBJECTS; ++id)
      if (const auto* object = data.getObjectMember(id)) sources[id] = object->RenderModel();
  }
  const bool resolve = m_Options.resolvedModels;
  // Called by a worker thread when it gets its first row, so several calls may run at once; it
  // reads shared state and writes only to the new worker. A footprint worker needs no renderers, a
  // normal one just the global renderer.
  auto makeWorker = [&]() {
    auto worker = std::make_unique<CastWorker>();
    if (n_Mode == Mode::Footprint) return worker;
    worker->global.adopt(*m_GlobalRenderer, resolve, c.planeDirection, worker->direction);
    if (n_Mode == Mode::Normal) return worker;
    for (int id = 0; id < CastWorker::MAXOBJECTS; ++id) {
      if (!sources[id]) continue;
      auto& object = worker->objects[id];
      object.adopt(*sources[id], resolve, c.planeDirection, worker->direction);
      // Every object's compositor starts the casting in its reset state.
      object.reset();
    }
    if (n_Mode == Mode::Importance) {
      // Each worker composites with its own clone, so rays on different threads do not share
      // compositing state.
      worker->importance = m_PramoCompositingModel->clone();
      worker->footprintList.reserve(Footprint::MAXELEMENTS);
    }
    // The streamed second level can end a ray whose pixel is settled where every object's samples
    // are bounded and the importance modulation only scales opacities by levels of 0 or 1.
    bool settles = m_Options.settledPixels && m_Options.streamedSecondLevel && worker->global.concreteDvr();
    // The class of both the compositing model and its modulation model must be known. Any other
    // class, or a null modulation model, fails the cast and rays are then not ended early.
    if (n_Mode == Mode::Importance) {
      const auto* model =
          dynamic_cast<const PramoCompositingModels::PramoMImPCompositingModelSW*>(worker->importance.get());
      settles = settles && model != nullptr &&
                dynamic_cast<const PramoModulationModels::PramoColAndOpModulatorSW*>(
                    model->getIPramoModulationModel().get()) != nullptr;
    }
    // One number has to serve every object present, so the largest floor is kept: 0.1 and 0.3 give
    // 0.3. A single object without bounds switches settling off for the whole worker.
    float floor = 0.0f;
    for (const auto& object : worker->objects) {
      if (!object.present()) continue;
      settles = settles && object.bounded();
      floor = std::max(floor, object.colourFloor());
    }
    if (settles) {
      worker->settlingSecond = worker->global.concreteDvr();
      worker->secondFloor = floor;
    }
    return worker;
  };
  // Without the directions worked out ahead, rays go one after another.
  const int threads = m_Options.viewDirections ? m_ThreadCount : 1;
  const int slots = Tools::workerSlots(threads);
  // One slot per worker number. The same thread count goes to parallelFor, and a slot is touched
  // only by the worker with its number, so no lock is needed.
  std::vector<std::unique_ptr<CastWorker>> workers(static_cast<size_t>(slots));

  auto castRow = [&](CastWorker& w, int32_t j) {
    for (int32_t i = 0; i < pass.columns; ++i) {
      switch (n_Mode) {
        case Mode::Footprint:
          castFootprintRay(c, w, *n_Footprint, i, j);
          break;
        case Mode::Normal:
          castNormalRay(c, w, i, j);
          break;
        default:
          castObjectRay(c, w, i, j, n_Mode == Mode::Importance);
          break;
      }
    }
  };
  // A share of the frame: the rows chosen. Without the directions worked out ahead every row
  // still passes in order, and a row left out normalises the plane's vector once per ray as its
  // casting would have.
  const bool share = !m_RowSelection.empty();
  std::vector<uint8_t> chosen;
  std::vector<int32_t> chosenRows;
  if (share) {
    // Flags make overlapping ranges count once. Last is exclusive and ranges are cut to the grid:
    // 2 to 5 picks rows 2, 3 and 4, and with four rows just 2 and 3.
    chosen.assign(static_cast<size_t>(pass.rows), 0);
    for (const RowRange& range : m_RowSelection)
      for (int32_t j = std::max(range.First, 0); j < std::min(range.Last, pass.rows); ++j)
        chosen[static_cast<size_t>(j)] = 1;
    if (n_State.directions)
      for (int32_t j = 0; j < pass.rows; ++j)
        if (chosen[static_cast<size_t>(j)] != 0) chosenRows.push_back(j);
  }
  // With directions ready only the chosen rows are handed out; otherwise the loop goes through the
  // whole grid and sorts out the rest by flag.
  const bool everyRow = !share || !n_State.directions;
  const int count = everyRow ? pass.rows : static_cast<int>(chosenRows.size());
  const bool footprintPass = n_Mode == Mode::Footprint;

  // Rows are handed out one at a time, so the expensive rows through the middle of the volume
  // spread over every worker.
  Tools::parallelFor(count, threads, [&](int n_Index, int n_Worker) {
    const int32_t row = everyRow ? n_Index : chosenRows[static_cast<size_t>(n_Index)];
    // Rows already under way are finished after a cancellation; those not yet begun return here.
    if (pass.cancelled.load(std::memory_order_relaxed)) return;
    if (share && chosen[static_cast<size_t>(row)] == 0) {
      for (int32_t i = 0; i < pass.columns; ++i) c.planeDirection->normalize();
      return;
    }
    // Asked before each row that is cast, on the thread of the worker, so the callback must bear
    // calls from several threads at once.
    if (m_CancelCheck && m_CancelCheck()) {
      pass.cancelled.store(true);
      return;
    }
    auto& slot = workers[static_cast<size_t>(n_Worker)];
    if (!slot) slot = makeWorker();
    if (n_Mode == Mode::TwoLevel || n_Mode == Mode::Importance) {
      // A failing interpolation in object casting is raised again as a general error.
      try {
        castRow(*slot, row);
      } catch (...) {
        rethrowAsError();
      }
    } else {
      castRow(*slot, row);
    }
    // The observer also runs on worker threads. Its argument is true during a footprint pass.
    if (pass.rowDone() && m_RowObserver) m_RowObserver(footprintPass);
  });

  uint64_t samples = 0, shaded = 0;
  for (const auto& w : workers) {
    if (!w) continue;
    samples += w->samples;
    shaded += w->shaded;
  }
  // The importance pass adds its samples to those the footprint pass left, while the shaded count
  // is simply replaced.
  m_SamplesVisited = n_Mode == Mode::Importance ? m_SamplesVisited + samples : samples;
  m_SamplesShaded = shaded;

  // The plane keeps the direction that normalising it once per ray cast leaves behind.
  // A share of the frame leaves it as the whole frame does.
  if (n_State.directions) {
    // A share of 100 rows out of 400 with 600 columns counts as 400 * 600 = 240000 rays, since
    // completedRows would cover the chosen rows alone. After a cancellation only completed rows
    // count.
    const int64_t rows = share && !pass.cancelled.load() ? pass.rows : pass.completedRows;
    *c.planeDirection = n_State.directions->normalised(static_cast<uint64_t>(rows) * pass.columns);
  }

  // Dropped in every mode, so a half-finished image cannot be taken for a frame.
  if (pass.cancelled.load()) {
    m_FrameBuffer.reset();
    return false;
  }
  if (m_ProgressWin) m_ProgressWin->setProgressbarToMaximum();
  return true;
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
