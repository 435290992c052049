/*
 * Casts one ray per cell of the image plane through a voxel volume and turns the samples along it
 * into an RGB frame buffer. start_Raycasting picks the kind of cast, and runPass does the work: it
 * gathers the settings in a Pass, gives each thread a Worker with cloned pipelines, and casts rows
 * in parallel. Workers share the Pass and write different pixels, so the only lock on the normal
 * path is the one around progress and cancellation. Importance-driven casting needs two passes in
 * order, first the footprint pass and then the cast that reads it. View directions are worked out
 * ahead of time so that a parallel pass matches a sequential one that normalises the vector once
 * per ray.
 */
#include "engine/RenderMachineSW.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <charconv>
#include <cstring>
#include <limits>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include "engine/GradientInterpolationWithPreCalcSW.h"
#include "engine/GradientInterpolationWithoutPreCalcSW.h"
#include "engine/ImagePlane.h"
#include "engine/InterpolationSW.h"
#include "engine/Ray.h"
#include "engine/RendererSW.h"
#include "math/Error.h"
#include "models/DvrCompositingModelSW.h"
#include "models/Footprint.h"
#include "models/LMipCompositingModelSW.h"
#include "volume/GradientEstimationSW.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

using RenderPrimitives::RaySample;
using RenderPrimitives::Ray;
using CompositingModels::LMipCompositingModelSW;
using CompositingModels::DvrCompositingModelSW;
using RenderCalculations::InterpolationSW;

namespace {

// Object IDs index the per-worker array directly, and castObjectRay keeps a 32-bit mask with one
// bit per ID, so a value above 32 would also need a wider mask.
constexpr int MAXOBJECTS = 16;
constexpr int64_t DECIMAL_ONE = 1'000'000'000'000;  // 1 in units of 1e-12
// Marks "no depth given". It is compared exactly, so it has to stay the same value that the
// footprint returns for a pixel without a new starting point.
constexpr double NOSHIFT = -std::numeric_limits<double>::max();

// Compares bit patterns instead of using ==. A NaN direction can then still match itself and close
// the cycle search, while 0.0 and -0.0 count as different values.
bool sameBits(const Tools::Vector3& a, const Tools::Vector3& b) {
  const double av[3] = {a.X(), a.Y(), a.Z()};
  const double bv[3] = {b.X(), b.Y(), b.Z()};
  return std::memcmp(av, bv, sizeof(av)) == 0;
}

int signOf(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

// Maps 0..1 to 0..255 with clamping at both ends: 0.2 gives 51, 1.2 scales to 306 and becomes 255,
// and a negative value becomes 0. The clamp comes before the cast because converting an
// out-of-range float to uint8_t is undefined.
uint8_t toByte(float n_Channel) {
  const float scaled = n_Channel * 255.0f;
  if (!(scaled > 0.0f)) return 0;  // also NaN
  const float rounded = std::nearbyint(scaled);
  return rounded >= 255.0f ? uint8_t{255} : static_cast<uint8_t>(rounded);
}

// Gives the two grid coordinates around a value, always one apart: 3.25 gives 3 and 4, and so does
// exactly 3.0. Without the adjustment a position on a grid plane would give a cell of zero width.
void cellBounds(double n_Value, double& n_Down, double& n_Up) {
  n_Down = std::floor(n_Value);
  n_Up = std::ceil(n_Value);
  if (n_Down == n_Up) n_Up = n_Down + 1.0;
}

/// The view direction each call of the intersection normalises in place, ahead of time: element
/// i is the start value normalised i times; the sequence ends in a fixed point or a short cycle.
class DirectionSequence {
 public:
  // Normalises repeatedly until a value turns up that is already stored. If (0, 0, 2) becomes (0,
  // 0, 1) and then stays there, the list holds two values, m_CycleStart is 1 and m_Period is 1.
  explicit DirectionSequence(const Tools::Vector3& n_Start) {
    m_Values.push_back(n_Start);
    for (int guard = 0; guard < 256; ++guard) {
      Tools::Vector3 next = m_Values.back();
      next.normalize();
      for (size_t j = 0; j < m_Values.size(); ++j) {
        if (sameBits(m_Values[j], next)) {
          m_CycleStart = j;
          m_Period = m_Values.size() - j;
          return;
        }
      }
      m_Values.push_back(next);
    }
    // Never seen in practice: treat the last value as settled.
    m_CycleStart = m_Values.size() - 1;
    m_Period = 1;
  }
  /// The start value normalised n times.
  const Tools::Vector3& normalised(uint64_t n) const {
    // Past the stored values the index wraps inside the cycle. With m_CycleStart 2 and m_Period 2
    // four values are stored, and n = 7 maps to 2 + (7 - 2) % 2 = 3.
    if (n < m_Values.size()) return m_Values[n];
    return m_Values[m_CycleStart + (n - m_CycleStart) % m_Period];
  }
  /// Direction of ray k of a pass (its own call is the (k+1)-th normalisation).
  const Tools::Vector3& ray(uint64_t k) const { return normalised(k + 1); }
  /// The first ray from which every direction is the same; max() when the sequence cycles.
  uint64_t settledFromRay() const {
    // Ray k uses element k + 1, so a fixed point at element 3 is first seen by ray 2. The
    // subtraction is guarded because a start value that is already settled has m_CycleStart 0.
    if (m_Period != 1) return std::numeric_limits<uint64_t>::max();
    return m_CycleStart == 0 ? 0 : m_CycleStart - 1;
  }

 private:
  // Holds the start value first and no value twice; the cycle runs from m_CycleStart to the end of
  // the list.
  std::vector<Tools::Vector3> m_Values;
  size_t m_CycleStart = 0;
  size_t m_Period = 1;
};

}  // namespace

/// What one pass shares read-only between its workers, plus the progress accounting.
struct RenderMachineSW::Pass {
  Mode mode = Mode::Normal;
  const VolumeData* data = nullptr;
  int32_t rows = 0;
  int32_t columns = 0;
  int32_t resolution = 0;
  Vector3 leftBottom, horizontal, vertical;
  // The box that rays are clipped to. The defaults are an empty box, with lower above upper, so
  // every ray misses until upper is filled from the volume dimensions. With dimension 64 upper is
  // 62, and the cell around a sample there reaches coordinate 63.
  double lower[3] = {1.0, 1.0, 1.0};
  double upper[3] = {0.0, 0.0, 0.0};
  // Points to a local of runPass, so it is valid only while that call runs.
  const DirectionSequence* directions = nullptr;
  double samplingDistance = 1.0;
  double thresholdOpacity = 1.0;
  double thresholdGradient = 0.01;
  uint8_t densityMode = 1, gradientMode = 1, voxelIDMode = 0, estimationMode = 0;
  Interfaces::Color3 background{0.0f, 0.0f, 0.0f};
  InterpolationSW interpolation;
  const Interfaces::IGradientInterpolation* gradients = nullptr;
  Footprint* footprint = nullptr;
  double countersinkScale = 1.0;
  Tools::Matrix4 rotation;
  uint8_t* pixels = nullptr;
  // The plane's own vector. Workers hand it to their shaders together with their private
  // direction, so that shading on one thread does not depend on the ray of another.
  std::shared_ptr<Tools::Vector3> planeDirection;

  // Progress.
  Interfaces::IProgressWin* progress = nullptr;
  // Percentage points of the image that one row adds, in units of 1e-12. Integer sums stay exact,
  // so the bar advances the same way whatever order the rows finish in.
  int64_t share = 0;
  int64_t accumulator = 0;
  // Counted even without a progress window, because runPass derives the plane's final direction
  // from it.
  int64_t completedRows = 0;
  std::mutex progressMutex;
  // Atomic because castRows reads it without taking progressMutex.
  std::atomic<bool> cancelled{false};

  /// Rays of the pass in grid order, counting from 0.
  uint64_t rayIndex(int32_t i, int32_t j) const {
    // Both factors are widened before the multiplication, so a large grid cannot overflow 32 bits.
    return static_cast<uint64_t>(j) * static_cast<uint64_t>(columns) + static_cast<uint64_t>(i);
  }
  // The half steps put the ray through the middle of its grid cell, which takes horizontal and
  // vertical to be the vectors from one cell to the next.
  Vector3 origin(int32_t i, int32_t j) const {
    return Vector3::Addition(Vector3::Addition(leftBottom, horizontal.multSkalar(i + 0.5)),
                             vertical.multSkalar(j + 0.5));
  }
  /// The plane's signed distance with ray k's normal.
  double distance(const Vector3& n, const Vector3& p) const { return n.dotProd(p) - n.dotProd(leftBottom); }

  /// Entry and exit of the ray from n_Origin along the unit n_Direction; false on a miss.
  bool intersect(const Vector3& n_Origin, const Vector3& n_Direction, Vector3& n_Entry, Vector3& n_Exit) const {
    // One slot per face. A ray through an edge or corner can hit several faces at the same point;
    // all of them are kept, and the entry and exit may then coincide and give no samples.
    Vector3 candidates[6];
    int count = 0;
    for (int face = 0; face < 6; ++face) {
      const int axis = face / 2;
      const double coordinate = (face % 2 == 0) ? lower[axis] : upper[axis];
      const double da = n_Direction.getItem(axis);
      // A ray parallel to this pair of faces cannot cross them, and dividing by zero would give an
      // infinite or NaN t.
      if (da == 0.0) continue;
      const double t = (coordinate - n_Origin.getItem(axis)) / da;
      // Drops faces behind the origin; the negated test drops NaN as well.
      if (!(t >= 0.0)) continue;
      const Vector3 p = Vector3::Addition(n_Origin, n_Direction.multSkalar(t));
      bool inside = true;
      // The hit must lie within the other two ranges, borders included. The face's own axis is
      // left out because rounding in t can move the point slightly off its plane.
      for (int other = 0; other < 3; ++other) {
        if (other == axis) continue;
        const double v = p.getItem(other);
        if (!(v >= lower[other] && v <= upper[other])) inside = false;
      }
      if (inside) candidates[count++] = p;
    }
    // Two hits are needed for an entry and an exit. An origin strictly inside the box has a single
    // face ahead in the ordinary case and so counts as a miss.
    if (count < 2) return false;
    // Faces are tested in axis order, not in ray order, so the entry and exit are chosen by their
    // distance from the origin.
    int nearest = 0, farthest = 0;
    double nearestDistance = Vector3::Subtraction(candidates[0], n_Origin).magnitude();
    double farthestDistance = nearestDistance;
    for (int c = 1; c < count; ++c) {
      const double d = Vector3::Subtraction(candidates[c], n_Origin).magnitude();
      if (d < nearestDistance) {
        nearestDistance = d;
        nearest = c;
      }
      if (d > farthestDistance) {
        farthestDistance = d;
        farthest = c;
      }
    }
    n_Entry = candidates[nearest];
    n_Exit = candidates[farthest];
    return true;
  }

  /// ⌊length(exit − entry) / sampling distance⌋, 0 for a sampling distance that gives no count.
  int32_t sampleCount(const Vector3& n_Entry, const Vector3& n_Exit) const {
    // A length of 10 with sampling distance 3 gives 3 samples, at 0, 3 and 6 from the entry. Zero
    // divided by zero gives NaN and falls to 0, and quotients too large for int32_t are capped
    // because the cast would be undefined.
    const double q = std::floor(Vector3::Subtraction(n_Exit, n_Entry).magnitude() / samplingDistance);
    if (!(q >= 0.0)) return 0;
    if (q >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(q);
  }

  void writeBackground(int32_t i, int32_t j, Tools::Color n_Color) const {
    // Rows are resolution pixels apart, even when the grid has fewer columns. At resolution 512
    // pixel (2, 1) starts at byte 3 * (512 + 2) = 1542.
    uint8_t* px = pixels + 3 * (static_cast<size_t>(j) * static_cast<size_t>(resolution) + static_cast<size_t>(i));
    px[0] = n_Color.R;
    px[1] = n_Color.G;
    px[2] = n_Color.B;
  }
  void writePixel(int32_t i, int32_t j, const Interfaces::Color3& n_Intensity) const {
    uint8_t* px = pixels + 3 * (static_cast<size_t>(j) * static_cast<size_t>(resolution) + static_cast<size_t>(i));
    px[0] = toByte(n_Intensity[0]);
    px[1] = toByte(n_Intensity[1]);
    px[2] = toByte(n_Intensity[2]);
  }

  /// A completed row, in the order rows complete: the accumulator and the bar as a sequential
  /// caster advances them. Returns false once the casting is cancelled.
  bool rowDone() {
    // With 512 columns a row is worth 0.1953125 percent. Five rows give 0.9765625, which is not
    // enough; the sixth gives 1.171875, so the bar takes one step and 0.171875 is carried over.
    // The window is asked whether it is still active only at such a step, so closing it takes
    // effect at the next one.
    std::lock_guard lock(progressMutex);
    if (cancelled.load(std::memory_order_relaxed)) return false;
    ++completedRows;
    if (progress == nullptr) return true;
    accumulator += share;
    if (accumulator > DECIMAL_ONE) {
      if (!progress->isWindowActive()) {
        cancelled.store(true, std::memory_order_relaxed);
        return false;
      }
      progress->setProgressbarStep();
      accumulator %= DECIMAL_ONE;
    }
    return true;
  }
};

/// One worker's own copies of everything that holds per-ray state.
struct RenderMachineSW::Worker {
  struct Object {
    std::unique_ptr<Interfaces::IRenderer> renderer;
    // Points into renderer's compositor and is null for other compositor types. It is owned by
    // renderer and must not be used after that is replaced.
    LMipCompositingModelSW* lmip = nullptr;
    bool needGradient = true;
  };
  Object global;
  std::array<Object, MAXOBJECTS> objects;
  // Reused from ray to ray to keep its storage; castObjectRay clears it once the samples are used
  // up.
  Ray ray;
  std::unique_ptr<Interfaces::IPramoCompositingModel> importance;
  // Shaders are bound to this vector in adopt, so the cast functions change its value in place
  // before each ray and must not replace the pointer.
  std::shared_ptr<Tools::Vector3> direction = std::make_shared<Tools::Vector3>();
  uint64_t samples = 0;

  // The clone comes first because everything below is taken from it. Reading the compositor or the
  // shader from the source instead would share per-ray state between threads.
  void adopt(Object& n_Object, const Interfaces::IRenderer& n_Source, const Pass& n_Pass) {
    n_Object.renderer = n_Source.clone();
    n_Object.lmip = dynamic_cast<LMipCompositingModelSW*>(n_Object.renderer->getCompositor().get());
    n_Object.needGradient = n_Object.renderer->need_GradientEstimation();
    if (const auto& shader = n_Object.renderer->getShader()) shader->rebindViewDirection(n_Pass.planeDirection, direction);
  }
};

RenderMachineSW::RenderMachineSW() = default;

RenderMachineSW::RenderMachineSW(std::shared_ptr<VolumeData> n_Dataset, std::shared_ptr<ImagePlaneType> n_ImagePlane,
                                 Tools::Color n_BackColor, std::shared_ptr<Interfaces::IOpenGLCanvas> n_Canvas)
    : m_DataSet(std::move(n_Dataset)),
      m_ImagePlane(std::move(n_ImagePlane)),
      m_BackColor(n_BackColor),
      m_Canvas(std::move(n_Canvas)) {
  // Reads the member because the parameter has been moved from. A missing plane, a NaN or a value
  // outside 1 to 65535 gives resolution 0 and an empty buffer; 512.4 gives 512.
  const double resolution = m_ImagePlane ? std::nearbyint(m_ImagePlane->Resolution()) : 0.0;
  m_Resolution = (resolution >= 1.0 && resolution <= 65535.0) ? static_cast<int32_t>(resolution) : 0;
  m_FrameBuffer = std::make_shared<FrameBuffer>(3 * static_cast<size_t>(m_Resolution) * m_Resolution, uint8_t{0});
}

RenderMachineSW::~RenderMachineSW() = default;

// Converts by way of the decimal text. 0.1953125 prints as 1.953125e-01, so the mantissa is
// 1953125, the exponent -1 and the shift -1 - 6 + 12 = 5, which gives 195312500000 units.
int64_t RenderMachineSW::toDecimalUnits(float n_Value) {
  if (!std::isfinite(n_Value) || n_Value == 0.0f) return 0;
  char text[32];
  // d.dddddde±x: seven significant digits, rounded as a float → decimal conversion rounds them.
  const auto written = std::to_chars(text, text + sizeof text - 1, static_cast<double>(n_Value),
                                     std::chars_format::scientific, 6);
  *written.ptr = '\0';
  const char* p = text;
  const bool negative = *p == '-';
  if (negative) ++p;
  int64_t mantissa = 0;
  for (; *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') mantissa = mantissa * 10 + (*p - '0');
  int exponent = 0;
  const char* e = p + 1;
  // std::from_chars accepts a minus sign but not a plus, and the scientific format writes one for
  // exponents of zero and above.
  if (*e == '+') ++e;
  std::from_chars(e, text + std::strlen(text), exponent);
  int shift = exponent - 6 + 12;
  if (shift > 15) return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  for (; shift > 0; --shift) mantissa *= 10;
  // Digits below 1e-12 are cut off, not rounded.
  for (; shift < 0; ++shift) mantissa /= 10;
  return negative ? -mantissa : mantissa;
}

// Needed because a cancelled pass releases the buffer. A buffer that still exists is reused
// without clearing, so pixels outside the ray grid keep their earlier content.
void RenderMachineSW::ensureFrameBuffer() {
  if (!m_FrameBuffer) m_FrameBuffer = std::make_shared<FrameBuffer>(3 * static_cast<size_t>(m_Resolution) * m_Resolution);
}

RenderMachineSW::IntersectionPoints RenderMachineSW::calculate_IntersectionPoints(const Vector3& n_StartPoint) {
  IntersectionPoints result;
  if (!m_ImagePlane || !m_DataSet) return result;
  // A reference to the plane's own vector, so each call changes the plane. This repeated
  // normalising in place is what DirectionSequence reproduces for a whole pass.
  Vector3& direction = *m_ImagePlane->ViewDirection();
  direction.normalize();
  // intersect reads only lower and upper, so the rest of the Pass can keep its defaults.
  Pass pass;
  const auto& dims = m_DataSet->VolumeDimension();
  for (int a = 0; a < 3; ++a) pass.upper[a] = static_cast<double>(dims[a]) - 2.0;
  Vector3 entry, exit;
  if (pass.intersect(n_StartPoint, direction, entry, exit)) {
    result[ENTRYPOINT] = entry;
    result[EXITPOINT] = exit;
  }
  return result;
}

void RenderMachineSW::start_Raycasting() {
  if (m_IsTwoLevel && !m_IsImportance) {
    do_TwoLevelRayCasting();
  } else if (m_IsTwoLevel && m_IsImportance) {
    // A null footprint means that the first pass was cancelled, and the second is then skipped.
    if (auto footprint = generateFootprint()) do_ImportanceDrivenRayCasting(std::move(footprint));
  } else if (!m_IsTwoLevel && !m_IsImportance) {
    do_NormalRayCasting();
  }
  // Cancelling starts from a window found inactive, so this block normally passes over a cancelled
  // cast, whose frame buffer has been released.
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

void RenderMachineSW::do_NormalRayCasting() {
  if (!m_DataSet || !m_ImagePlane) throw Error("The render machine has no data set or no image plane");
  const auto& general = m_DataSet->getGeneralDataObject().RenderModel();
  if (!general) throw Error("The general object has no render pipeline");
  // Serves as the prototype that runPass clones for each worker.
  m_GlobalRenderer = general;
  const auto start = std::chrono::steady_clock::now();
  runPass(Mode::Normal, nullptr);
  m_CastMilliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void RenderMachineSW::do_TwoLevelRayCasting() {
  if (!m_DataSet || !m_ImagePlane) throw Error("The render machine has no data set or no image plane");
  // The second level only composites samples that the object pipelines have already classified and
  // shaded, so this renderer gets nothing but a compositor.
  m_GlobalRenderer = std::make_shared<RendererSW>(0, nullptr, nullptr, std::make_shared<DvrCompositingModelSW>());
  const auto start = std::chrono::steady_clock::now();
  runPass(Mode::TwoLevel, nullptr);
  m_CastMilliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::shared_ptr<RenderMachineSW::Footprint> RenderMachineSW::generateFootprint() {
  if (!m_DataSet || !m_ImagePlane) throw Error("The render machine has no data set or no image plane");
  const auto start = std::chrono::steady_clock::now();
  auto footprint = std::make_shared<Footprint>(m_Resolution, m_Resolution, m_ImagePlane, m_SamplingDistance,
                                               std::const_pointer_cast<const VolumeData>(m_DataSet));
  const bool done = runPass(Mode::Footprint, footprint.get());
  m_FootprintMilliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // The caller tells cancellation from success by this null, so a partly filled footprint is not
  // passed on.
  if (!done) return nullptr;
  return footprint;
}

void RenderMachineSW::do_ImportanceDrivenRayCasting(std::shared_ptr<Footprint> n_Footprint) {
  if (!m_DataSet || !m_ImagePlane) throw Error("The render machine has no data set or no image plane");
  if (!n_Footprint) throw Error("Importance-driven ray casting needs a footprint");
  m_PramoCompositingModel = m_DataSet->getIPramoCompositingModel();
  if (!m_PramoCompositingModel) throw Error("The data set has no importance compositing model");
  m_GlobalRenderer = std::make_shared<RendererSW>(0, nullptr, nullptr, std::make_shared<DvrCompositingModelSW>());
  // Slope and scale factor are set first so that they are in place when the distance array is
  // calculated. This preparation lies before the clock starts and is not part of
  // m_CastMilliseconds.
  n_Footprint->setSlope(m_PramoCompositingModel->getCountersinkSlope());
  n_Footprint->setGradientScaleFactor(m_PramoCompositingModel->getGradientScaleFactor());
  n_Footprint->calculateDistanceArray();
  const auto start = std::chrono::steady_clock::now();
  runPass(Mode::Importance, n_Footprint.get());
  m_CastMilliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs one pass and returns false if it was cancelled. The pass and its helpers refer to locals
// here, so all worker threads must have finished before this returns.
bool RenderMachineSW::runPass(Mode n_Mode, Footprint* n_Footprint) {
  const VolumeData& data = *m_DataSet;
  ImagePlaneType& plane = *m_ImagePlane;
  const bool casting = n_Mode != Mode::Footprint;
  // A footprint pass writes no pixels. For the others the buffer must exist before its data
  // pointer is taken further down.
  if (casting) ensureFrameBuffer();

  Pass pass;
  pass.mode = n_Mode;
  pass.data = &data;
  pass.resolution = m_Resolution;
  // The ray grid of the plane, never more than the frame buffer holds.
  auto gridCount = [this](double n_Length, double n_Spacing) {
    // Clamping comes before the integer cast. A zero spacing gives infinity or NaN and falls back
    // to the full resolution, and a negative quotient gives an empty grid.
    const double q = std::nearbyint(n_Length / n_Spacing);
    if (!std::isfinite(q)) return m_Resolution;
    return static_cast<int32_t>(std::clamp(q, 0.0, static_cast<double>(m_Resolution)));
  };
  pass.columns = gridCount(plane.Width(), plane.RayDistanceWidth());
  pass.rows = gridCount(plane.Heigth(), plane.RayDistanceHeigth());
  pass.leftBottom = plane.getCurrentLeftBottomPoint();
  pass.horizontal = plane.getHorizontalViewVector();
  pass.vertical = plane.getVerticalViewVector();
  const auto& dims = data.VolumeDimension();
  for (int a = 0; a < 3; ++a) pass.upper[a] = static_cast<double>(dims[a]) - 2.0;
  pass.planeDirection = plane.ViewDirection();
  // Works from a copy of the plane's vector, so the writes to that vector during the pass do not
  // disturb the sequence.
  const DirectionSequence directions(*pass.planeDirection);
  pass.directions = &directions;
  pass.samplingDistance = m_SamplingDistance;
  pass.thresholdOpacity = m_ThresholdOpacity;
  pass.thresholdGradient = m_ThresholdGradient;
  pass.densityMode = static_cast<uint8_t>(m_DensityInterpolationMode);
  pass.gradientMode = static_cast<uint8_t>(m_GradientInterpolationMode);
  pass.voxelIDMode = static_cast<uint8_t>(m_VoxelIDInterpolationMode);
  pass.estimationMode = static_cast<uint8_t>(m_GradientEstimationMode);
  pass.background = {static_cast<float>(m_BackColor.R) / 255.0f, static_cast<float>(m_BackColor.G) / 255.0f,
                     static_cast<float>(m_BackColor.B) / 255.0f};
  pass.footprint = n_Footprint;
  pass.pixels = casting ? m_FrameBuffer->data() : nullptr;

  std::unique_ptr<Interfaces::IGradientInterpolation> gradients;
  if (data.GradientsPreCalculated())
    gradients = std::make_unique<RenderCalculations::GradientInterpolationWithoutPreCalcSW>();
  else
    gradients = std::make_unique<RenderCalculations::GradientInterpolationWithPreCalcSW>();
  pass.gradients = gradients.get();
  if (n_Mode == Mode::Importance) {
    const RenderCalculations::GradientEstimationSW estimator;
    pass.countersinkScale =
        m_GradientEstimationMode == 1 ? estimator.scaleFactorRegression() : estimator.scaleFactorDifferences();
    pass.rotation = plane.RotMatrix();
  }

  // Progress set-up.
  const int64_t rayCount = static_cast<int64_t>(pass.rows) * pass.columns;
  if (m_ProgressWin && rayCount > 0) {
    pass.progress = m_ProgressWin.get();
    // Equals 100 / columns. Below 100 columns a row is worth more than one percent, so the step
    // range is widened: 40 columns give 2.5, rounded to 2 under the default half-to-even mode.
    float share = static_cast<float>(pass.rows) / static_cast<float>(rayCount);
    share = share * 100.0f;
    pass.share = toDecimalUnits(share);
    if (share > 1.0f) m_ProgressWin->setProgressbarStepRange(static_cast<int>(std::nearbyint(share)));
  }
  if (n_Mode == Mode::Importance && m_ProgressWin)
    m_ProgressWin->resetGUIItems("Rendering Process Control", "The data is being rendered now");

  // Per-worker copies, made once per worker per pass.
  const int64_t maxSamples = [&] {
    // Takes the box diagonal as the longest path. With dimension 64 on all axes and sampling
    // distance 1 that is sqrt(3 * 61 * 61), about 105.7, and the 2 added as slack makes 107. It
    // only sizes the ray storage up front; castObjectRay sets the capacity again for each ray.
    double diagonal = 0.0;
    for (int a = 0; a < 3; ++a) diagonal += std::max(0.0, pass.upper[a] - 1.0) * std::max(0.0, pass.upper[a] - 1.0);
    const double q = std::sqrt(diagonal) / m_SamplingDistance + 2.0;
    return (q > 0.0 && q < 65536.0) ? static_cast<int64_t>(q) : int64_t{65536};
  }();
  // Entries stay null for IDs without an object or pipeline. The shared pointers keep the
  // pipelines alive while workers clone them.
  std::array<std::shared_ptr<Interfaces::IRenderer>, MAXOBJECTS> sources;
  if (n_Mode == Mode::TwoLevel || n_Mode == Mode::Importance) {
    for (uint16_t id = 0; id < MAXOBJECTS; ++id)
      if (const auto* object = data.getObjectMember(id)) sources[id] = object->RenderModel();
  }
  // May run on several threads at once, so clone() on the shared prototypes has to tolerate
  // concurrent calls.
  auto makeWorker = [&]() {
    auto worker = std::make_unique<Worker>();
    // A footprint ray uses nothing of the worker but its sample counter.
    if (n_Mode == Mode::Footprint) return worker;
    worker->adopt(worker->global, *m_GlobalRenderer, pass);
    if (n_Mode == Mode::Normal) return worker;
    for (int id = 0; id < MAXOBJECTS; ++id) {
      if (!sources[id]) continue;
      auto& object = worker->objects[id];
      worker->adopt(object, *sources[id], pass);
      // Every object's compositor starts the casting in its reset state.
      object.renderer->reset_Compositor();
      if (object.lmip) object.lmip->LocalMaximumFound(false);
    }
    worker->ray.setRayCapacity(static_cast<int32_t>(maxSamples));
    if (n_Mode == Mode::Importance) worker->importance = m_PramoCompositingModel->clone();
    return worker;
  };
  tbb::enumerable_thread_specific<std::unique_ptr<Worker>> workers;
  // Each thread fills its slot on first use, so no more workers are made than there are threads
  // taking part.
  auto localWorker = [&]() -> Worker& {
    auto& slot = workers.local();
    if (!slot) slot = makeWorker();
    return *slot;
  };

  // ---- one ray of each kind ----
  auto castFootprintRay = [&](Worker& w, int32_t i, int32_t j) {
    // The direction depends only on the ray's index, not on which thread casts it or when. Rays
    // that miss the box leave no footprint.
    const Vector3& d = directions.ray(pass.rayIndex(i, j));
    const Vector3 origin = pass.origin(i, j);
    Vector3 entry, exit;
    if (!pass.intersect(origin, d, entry, exit)) return;
    const int32_t n = pass.sampleCount(entry, exit);
    n_Footprint->createFootprint(i, j, exit, n, 0);
    w.samples += static_cast<uint64_t>(n);
  };

  auto castNormalRay = [&](Worker& w, int32_t i, int32_t j) {
    const Vector3& d = directions.ray(pass.rayIndex(i, j));
    *w.direction = d;
    const Vector3 origin = pass.origin(i, j);
    Vector3 entry, exit;
    if (!pass.intersect(origin, d, entry, exit)) {
      pass.writeBackground(i, j, m_BackColor);
      return;
    }
    const int32_t n = pass.sampleCount(entry, exit);
    Interfaces::IRenderer& renderer = *w.global.renderer;
    LMipCompositingModelSW* lmip = w.global.lmip;
    // The previous ray of this worker left its colour and opacity in the compositor, so it is
    // cleared before the first sample.
    renderer.reset_Compositor();
    if (lmip) lmip->LocalMaximumFound(false);
    bool terminated = false;
    const Vector3 step = d.multSkalar(pass.samplingDistance);
    Vector3 position = entry;
    // The step sits in the loop header so that every continue still advances. Positions come from
    // repeated addition; computing entry + k * step would round differently and could change
    // pixels.
    for (int32_t k = 0; k < n; ++k, position = Vector3::Addition(position, step)) {
      // An opaque enough ray stops and hides the background. A ray stopped by a found local
      // maximum leaves terminated false and still gets the background.
      if (renderer.getOpacity() > pass.thresholdOpacity) {
        terminated = true;
        break;
      }
      if (lmip && lmip->LocalMaximumFound()) break;
      ++w.samples;
      RaySample sample(position);
      double xd, xu, yd, yu, zd, zu;
      cellBounds(position.X(), xd, xu);
      cellBounds(position.Y(), yd, yu);
      cellBounds(position.Z(), zd, zu);
      sample.Density(pass.interpolation.interpolate_Density(pass.densityMode, sample, data, xd, xu, yd, yu, zd, zu));
      // Later stages work on the returned reference, so they must use s and not assume that it is
      // the local sample.
      RaySample& s = renderer.doClassification(sample);
      if (!(s.Opacity() > 0.0f)) continue;
      // Pipelines that need no gradient skip the gradient threshold too. Where one is needed, a
      // sample without a gradient or with one that is too short adds nothing to the ray.
      if (w.global.needGradient) {
        const auto g = pass.gradients->interpolateGradient(pass.gradientMode, pass.estimationMode, s, data, xd, xu,
                                                           yd, yu, zd, zu);
        if (!g) continue;
        s.Gradient(*g);
        if (s.Gradient().ScaledLength() < pass.thresholdGradient) continue;
      }
      RaySample& shaded = renderer.doShading(s);
      renderer.doCompositing(shaded);
    }
    if (!terminated) renderer.doCompositingBackground(pass.background);
    pass.writePixel(i, j, renderer.getIntensity());
  };

  // Two-level and importance-driven rays share the first and the second level.
  auto castObjectRay = [&](Worker& w, int32_t i, int32_t j) {
    // First level: each sample goes through the pipeline of its own object and is stored in the
    // ray. Second level: the stored samples are composited front to back into one pixel.
    const bool importance = n_Mode == Mode::Importance;
    const Vector3& d = directions.ray(pass.rayIndex(i, j));
    *w.direction = d;
    const Vector3 origin = pass.origin(i, j);
    Vector3 entry, exit;
    if (!pass.intersect(origin, d, entry, exit)) {
      pass.writeBackground(i, j, m_BackColor);
      return;
    }
    bool shifted = false;
    double depthMax = NOSHIFT;
    if (importance) {
      const double entryDepth = pass.distance(d, entry);
      const double newDepth = pass.footprint->calculateDistanceOfNewStartingPoint(i, j);
      // The start moves only if the new depth has the same sign as the entry depth and lies
      // strictly between entry and exit. With entry 10 and exit 50, a new depth of 30 is taken,
      // while 5, 60 and -30 leave the ray as it was.
      if (newDepth != NOSHIFT && signOf(entryDepth) == signOf(newDepth)) {
        Vector3 unit = d;
        unit.normalize();
        const Vector3 q = Vector3::Addition(origin, unit.multSkalar(newDepth));
        const double qDepth = pass.distance(d, q);
        if (qDepth < pass.distance(d, exit) && qDepth > entryDepth) {
          entry = q;
          shifted = true;
        }
      }
    }
    // Counted after the shift, so that a ray that starts later does not run past its exit.
    const int32_t n = pass.sampleCount(entry, exit);
    Ray& ray = w.ray;
    ray.setRayCapacity(n);
    Interfaces::IRenderer& second = *w.global.renderer;
    second.reset_Compositor();
    bool terminated = false;
    if (importance) {
      // The importance model gets this pixel's list before it composites, and both happen before
      // any sample of the ray can reach modifyRaySample.
      w.importance->setFootprintArrayList(pass.footprint->getFootprintArrayList(i, j));
      w.importance->doCompositing();
      depthMax = pass.footprint->calculateDepthOfObjectWithMaxImpAlongFootprintAL(i, j);
    }

    const Vector3 step = d.multSkalar(pass.samplingDistance);
    Vector3 position = entry;
    for (int32_t k = 0; k < n; ++k, position = Vector3::Addition(position, step)) {
      ++w.samples;
      RaySample sample(position);
      double xd, xu, yd, yu, zd, zu;
      cellBounds(position.X(), xd, xu);
      cellBounds(position.Y(), yd, yu);
      cellBounds(position.Z(), zd, zu);
      try {
        sample.Density(pass.interpolation.interpolate_Density(pass.densityMode, sample, data, xd, xu, yd, yu, zd, zu));
        sample.ObjectID(
            pass.interpolation.interpolate_ObjectID(pass.voxelIDMode, sample, data, xd, xu, yd, yu, zd, zu));
      } catch (...) {
        rethrowAsError();
      }
      const uint16_t id = sample.ObjectID();
      // An ID without an object record has no pipeline to take its sample.
      if (id >= MAXOBJECTS || !w.objects[id].renderer) continue;
      Worker::Object& object = w.objects[id];
      Interfaces::IRenderer& renderer = *object.renderer;
      // Only this object is finished with the ray. Other objects further along still contribute,
      // hence continue and not break.
      if (object.lmip && object.lmip->LocalMaximumFound()) continue;
      RaySample& s = renderer.doClassification(sample);
      if (!(s.Opacity() > 0.0f)) continue;
      if (object.needGradient) {
        std::optional<Tools::Gradient> g;
        try {
          // The first sample of a shifted ray lies on the surface of the cut, so its gradient
          // comes from the footprint and not from the voxels around it. Zero density and all later
          // samples use the normal interpolation.
          if (importance && k == 0 && shifted && s.Density() != 0)
            g = pass.footprint->modifyGradient(i, j, pass.countersinkScale, pass.rotation);
          else
            g = pass.gradients->interpolateGradient(pass.gradientMode, pass.estimationMode, s, data, xd, xu, yd, yu,
                                                    zd, zu);
        } catch (...) {
          rethrowAsError();
        }
        if (!g) continue;
        s.Gradient(*g);
        // On a shifted ray the gradient threshold is waived for all samples, not just the first.
        if (!shifted && s.Gradient().ScaledLength() < pass.thresholdGradient) continue;
      }
      RaySample* shaded = &renderer.doShading(s);
      // Applies to samples nearer to the plane than the object of greatest importance; those at or
      // behind that depth pass unchanged.
      if (importance && pass.distance(d, shaded->Coords()) < depthMax) shaded = &w.importance->modifyRaySample(*shaded);
      renderer.doCompositing(*shaded);
      // Stored after the object's compositor has seen the sample. The copy leaves out density,
      // gradient and position, which the second level does not need.
      ray.insertSample(RaySample(shaded->Color(), shaded->Opacity(), shaded->ObjectID()));
    }

    const auto& collected = ray.samples();
    for (const RaySample& s : collected) {
      // Stops at equality, unlike castNormalRay: with a threshold of 1.0 an opacity of exactly 1.0
      // ends this loop but not the one there.
      if (second.getOpacity() >= pass.thresholdOpacity) {
        terminated = true;
        break;
      }
      second.doCompositing(s);
    }
    if (!terminated) second.doCompositingBackground(pass.background);
    pass.writePixel(i, j, second.getIntensity());

    // Compositing in an object is followed by an insertion into the ray, so an empty ray means
    // that every object is still in its reset state.
    if (!collected.empty()) {
      // Resetting an object twice equals resetting it once.
      uint32_t done = 0;
      for (uint16_t id : ray.usedObjectIDs()) {
        // The range test must come first, because it keeps the shift below the width of the mask.
        // ID 3, for example, sets bit value 8.
        if (id >= MAXOBJECTS || (done & (uint32_t{1} << id)) != 0) continue;
        done |= uint32_t{1} << id;
        Worker::Object& object = w.objects[id];
        object.renderer->reset_Compositor();
        if (object.lmip) object.lmip->LocalMaximumFound(false);
      }
      // Cleared last, since the loop above still reads the used IDs from the ray.
      ray.clearRay();
    }
  };

  auto castRay = [&](Worker& w, int32_t i, int32_t j) {
    switch (n_Mode) {
      case Mode::Footprint: castFootprintRay(w, i, j); break;
      case Mode::Normal: castNormalRay(w, i, j); break;
      default: castObjectRay(w, i, j); break;
    }
  };
  auto castRow = [&](Worker& w, int32_t j, int32_t n_FirstColumn) {
    for (int32_t i = n_FirstColumn; i < pass.columns; ++i) castRay(w, i, j);
  };

  // The footprint reads the plane's own vector, so its rays run in parallel only where every ray
  // sees the same direction; the rays before that are cast here, in order, on the plane itself.
  uint64_t sequentialRays = 0;
  if (n_Mode == Mode::Footprint) {
    // If the direction settles at ray 3 of a 512-column grid, rays 0 to 2 are cast here and the
    // rest in parallel. A cycling direction makes every ray sequential.
    sequentialRays = std::min<uint64_t>(directions.settledFromRay(), static_cast<uint64_t>(rayCount));
    // The parallel part can start partway only through row 0, so a later settling point turns the
    // whole pass sequential.
    if (sequentialRays > static_cast<uint64_t>(pass.columns)) sequentialRays = static_cast<uint64_t>(rayCount);
  }

  int32_t firstParallelRow = 0;
  int32_t firstColumnOfFirstRow = 0;
  if (sequentialRays > 0) {
    Worker& w = localWorker();
    if (sequentialRays == static_cast<uint64_t>(rayCount)) {
      for (int32_t j = 0; j < pass.rows; ++j) {
        for (int32_t i = 0; i < pass.columns; ++i) {
          *pass.planeDirection = directions.ray(pass.rayIndex(i, j));
          castRay(w, i, j);
        }
        if (!pass.rowDone()) break;
      }
      // Leaves no rows for the parallel part, also after a cancellation.
      firstParallelRow = pass.rows;
    } else {
      for (int32_t i = 0; i < static_cast<int32_t>(sequentialRays); ++i) {
        *pass.planeDirection = directions.ray(pass.rayIndex(i, 0));
        castRay(w, i, 0);
      }
      *pass.planeDirection = directions.ray(sequentialRays);
      // Row 0 is not reported as done here. castRows finishes it from this column and counts it
      // once, even if no columns remain.
      firstColumnOfFirstRow = static_cast<int32_t>(sequentialRays);
    }
  }
  // Returns false to stop the calling thread. The flag is tested before a row starts, so rows
  // already under way are finished but no new ones begin.
  auto castRows = [&](Worker& w, int32_t n_Row) {
    if (pass.cancelled.load(std::memory_order_relaxed)) return false;
    castRow(w, n_Row, n_Row == 0 ? firstColumnOfFirstRow : 0);
    return pass.rowDone();
  };
  // Filled only in the ThreadSanitizer build. It is declared outside the branch so that the sample
  // count below can add up both kinds of worker.
  std::vector<std::unique_ptr<Worker>> threadWorkers;
  if (firstParallelRow < pass.rows) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer cannot see oneTBB's own synchronisation; plain threads give it the same
    // rows to check.
    const unsigned threads = m_ThreadCount > 0 ? static_cast<unsigned>(m_ThreadCount)
                                               : std::max(1u, std::thread::hardware_concurrency());
    threadWorkers.resize(threads);
    std::atomic<int32_t> nextRow{firstParallelRow};
    std::vector<std::thread> pool;
    std::mutex errorMutex;
    std::exception_ptr error;
    for (unsigned t = 0; t < threads; ++t) {
      pool.emplace_back([&, t] {
        try {
          // The atomic increment hands out every row to exactly one thread.
          for (int32_t j = nextRow++; j < pass.rows; j = nextRow++) {
            if (!threadWorkers[t]) threadWorkers[t] = makeWorker();
            if (!castRows(*threadWorkers[t], j)) return;
          }
        } catch (...) {
          // The first exception is kept and later ones are dropped. Setting cancelled makes the
          // other threads stop at their next row, and the error is rethrown only after all have
          // been joined, because they use locals of this function.
          std::lock_guard lock(errorMutex);
          if (!error) error = std::current_exception();
          pass.cancelled.store(true);
        }
      });
    }
    for (auto& thread : pool) thread.join();
    if (error) std::rethrow_exception(error);
#else
    // A count of zero or less leaves the number of threads to oneTBB.
    const int threads = m_ThreadCount > 0 ? m_ThreadCount : tbb::task_arena::automatic;
    tbb::task_arena arena(threads);
    arena.execute([&] {
      // A grain of 1 with simple_partitioner makes each row its own task, which evens out rows of
      // unequal cost. The return inside ends just that task; the others stop through the shared
      // flag.
      tbb::parallel_for(
          tbb::blocked_range<int32_t>(firstParallelRow, pass.rows, 1),
          [&](const tbb::blocked_range<int32_t>& range) {
            for (int32_t j = range.begin(); j != range.end(); ++j)
              if (!castRows(localWorker(), j)) return;
          },
          tbb::simple_partitioner());
    });
#endif
  }

  // The workers are idle by now, so their plain counters can be read without locking.
  uint64_t samples = 0;
  for (const auto& w : workers)
    if (w) samples += w->samples;
  for (const auto& w : threadWorkers)
    if (w) samples += w->samples;
  // The footprint pass has already stored its count, and the importance pass adds to it: 1000 and
  // then 800 samples report 1800. Other passes start afresh.
  m_SamplesVisited = n_Mode == Mode::Importance ? m_SamplesVisited + samples : samples;

  // The plane keeps the direction that normalising it once per ray cast leaves behind.
  *pass.planeDirection = directions.normalised(static_cast<uint64_t>(pass.completedRows) * pass.columns);

  // The unfinished image is dropped, also when a footprint pass is cancelled, so m_FrameBuffer is
  // null until the next casting pass creates it again.
  if (pass.cancelled.load()) {
    m_FrameBuffer.reset();
    return false;
  }
  if (m_ProgressWin) m_ProgressWin->setProgressbarToMaximum();
  return true;
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
