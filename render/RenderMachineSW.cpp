#include "render/RenderMachineSW.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <vector>

#include "engine/EmptySpaceMap.h"
#include "engine/ExactSteps.h"
#include "engine/FastInterpolationSW.h"
#include "engine/GradientInterpolationWithPreCalcSW.h"
#include "engine/GradientInterpolationWithoutPreCalcSW.h"
#include "engine/ImagePlane.h"
#include "engine/InterpolationSW.h"
#include "engine/LinearClassificationModelSW.h"
#include "engine/RendererSW.h"
#include "engine/TFClassificationModelSW.h"
#include "math/Error.h"
#include "math/Parallel.h"
#include "models/ContourShadingModelSW.h"
#include "models/DvrCompositingModelSW.h"
#include "models/Footprint.h"
#include "models/LMipCompositingModelSW.h"
#include "models/MipShadingModelSW.h"
#include "models/PhongShadingModelSW.h"
#include "models/ToneShadingModelSW.h"
#include "volume/GradientEstimationSW.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

using CompositingModels::DvrCompositingModelSW;
using CompositingModels::LMipCompositingModelSW;
using RenderCalculations::InterpolationSW;
using RenderPrimitives::RaySample;

namespace {

constexpr int MAXOBJECTS = 16;
constexpr int64_t DECIMAL_ONE = 1'000'000'000'000;  // 1 in units of 1e-12
constexpr double NOSHIFT = -std::numeric_limits<double>::max();

bool sameBits(const Tools::Vector3& a, const Tools::Vector3& b) {
  const double av[3] = {a.X(), a.Y(), a.Z()};
  const double bv[3] = {b.X(), b.Y(), b.Z()};
  return std::memcmp(av, bv, sizeof(av)) == 0;
}

int signOf(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

uint8_t toByte(float n_Channel) {
  const float scaled = n_Channel * 255.0f;
  if (!(scaled > 0.0f)) return 0;  // also NaN
  const float rounded = std::nearbyint(scaled);
  return rounded >= 255.0f ? uint8_t{255} : static_cast<uint8_t>(rounded);
}

/// True when nothing that can still happen to a front-to-back ray changes a byte of its pixel.
/// A later sample adds x ≤ fl((1 − A)·α) to a channel (its colour lies in [0, 1]), and that same
/// product is what the opacity grows by, less at most half a spacing of its rounding; so all the
/// additions left sum to at most (1 − A) plus that rounding per sample, each addition rounding by
/// at most half a spacing itself, and the background adds at most fl(B·background) (B only
/// shrinks). Intensities only grow (up to the clamp at 1): a channel whose byte that upper bound
/// leaves as it is, is settled. Needs every opacity in [0, 1].
bool dvrSettled(const CompositingModels::DvrCompositingModelSW& n_Dvr, int64_t n_Remaining,
                const Interfaces::Color3& n_Background) {
  constexpr double OPACITYROUNDING = 0x1p-25;  // half the spacing of floats in [0.5, 1)
  constexpr double ADDROUNDING = 0x1p-24;      // half the spacing of floats in [1, 2)
  const double rest = 1.0 - static_cast<double>(n_Dvr.Opacity());
  const double perSample = OPACITYROUNDING + ADDROUNDING;
  const float background = n_Dvr.BackgroundOpacity();
  const auto& intensity = n_Dvr.Intensity();
  for (int c = 0; c < 3; ++c) {
    const float value = intensity[c];
    const float last = background * n_Background[c];
    double upper = static_cast<double>(value) + rest + static_cast<double>(n_Remaining) * perSample +
                   (static_cast<double>(last) + ADDROUNDING);
    upper += 1e-9;
    float high = upper >= 1.0 ? 1.0f : static_cast<float>(upper);
    if (static_cast<double>(high) < upper) high = std::nextafter(high, 2.0f);
    if (toByte(value) != toByte(high)) return false;
  }
  return true;
}

/// ⌊v⌋ and ⌈v⌉ (⌊v⌋ + 1 when equal). In the range every sample of the clipping box lies in, the
/// truncation is ⌊v⌋ exactly and the upper bound is always ⌊v⌋ + 1; elsewhere the library does it.
inline void cellBounds(double n_Value, double& n_Down, double& n_Up) {
  if (n_Value >= 0.0 && n_Value < 2147483648.0) {
    n_Down = static_cast<double>(static_cast<int32_t>(n_Value));
    n_Up = n_Down + 1.0;
    return;
  }
  n_Down = std::floor(n_Value);
  n_Up = std::ceil(n_Value);
  if (n_Down == n_Up) n_Up = n_Down + 1.0;
}

/// The bounds of a sample's cell and, inside the grid, its corner weights.
inline void prepareCell(bool n_Inside, const Tools::Vector3& n_Position,
                        RenderCalculations::FastInterpolationSW::Cell& n_Cell, double& xd, double& xu,
                        double& yd, double& yu, double& zd, double& zu) {
  if (n_Inside) {
    n_Cell.bounds(xd, xu, yd, yu, zd, zu);
    n_Cell.weighAt(n_Position);
  } else {
    cellBounds(n_Position.X(), xd, xu);
    cellBounds(n_Position.Y(), yd, yu);
    cellBounds(n_Position.Z(), zd, zu);
  }
}

/// The view direction each call of the intersection normalises in place, ahead of time: element
/// i is the start value normalised i times; the sequence ends in a fixed point or a short cycle.
class DirectionSequence {
 public:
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
    if (n < m_Values.size()) return m_Values[n];
    return m_Values[m_CycleStart + (n - m_CycleStart) % m_Period];
  }
  /// Direction of ray k of a pass (its own call is the (k+1)-th normalisation).
  const Tools::Vector3& ray(uint64_t k) const { return normalised(k + 1); }

 private:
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
  double lower[3] = {1.0, 1.0, 1.0};
  double upper[3] = {0.0, 0.0, 0.0};
  const DirectionSequence* directions = nullptr;
  double samplingDistance = 1.0;
  double thresholdOpacity = 1.0;
  double thresholdGradient = 0.01;
  uint8_t densityMode = 1, gradientMode = 1, voxelIDMode = 0, estimationMode = 0;
  Interfaces::Color3 background{0.0f, 0.0f, 0.0f};
  InterpolationSW interpolation;
  const Interfaces::IGradientInterpolation* gradients = nullptr;
  // Direct reads for cells inside the grid, with the interpolators' arithmetic.
  RenderCalculations::FastInterpolationSW fast;
  bool fastDensity = false;   // trilinear densities
  bool fastObjectID = false;  // trilinear object IDs
  bool fastGradient = false;  // trilinear stored gradients with a known estimation code
  double gradientScale = 1.0;
  // Squared lengths below this certainly give a scaled length below the gradient threshold (0:
  // no such shortcut).
  double shortSquared = 0.0;
  // Cells whose every sample certainly gets a gradient below the threshold (null: not known).
  const RenderCalculations::ShortGradientCells* shortCells = nullptr;
  // Per brick: every sample there has opacity 0 (null when skipping is off).
  const uint8_t* emptyBricks = nullptr;
  // Per brick of normal casting: the distance (in bricks, on the farthest axis, at most 255) to
  // the nearest brick that is not skipped.
  const uint8_t* emptyReach = nullptr;
  size_t bricksX = 0, bricksXY = 0;
  double gridInside[3] = {0.0, 0.0, 0.0};  // a cell is inside while ⌊x⌋ + 1 < dimension
  /// A number of further steps from n_Position that certainly stay in the block of bricks reaching
  /// n_Around voxels beyond the brick of n_Cell on every side, clipped to the grid (where cells lie
  /// inside): the distance to the block's faces less a margin far above the rounding of the
  /// accumulated positions. n_Inverse holds 1 / n_Step per axis (the product's rounding is far
  /// inside the margin).
  int64_t stepsWithin(const Vector3& n_Position, const Vector3& n_Step, const double (&n_Inverse)[3],
                      const RenderCalculations::FastInterpolationSW::Cell& n_Cell, double n_Around,
                      int n_Shift = RenderCalculations::EmptySpaceMap::BRICKSHIFT) const {
    constexpr double MARGIN = 1e-6;
    const double size = static_cast<double>(1 << n_Shift);
    const int32_t lower[3] = {n_Cell.xd, n_Cell.yd, n_Cell.zd};
    const double p[3] = {n_Position.X(), n_Position.Y(), n_Position.Z()};
    const double v[3] = {n_Step.X(), n_Step.Y(), n_Step.Z()};
    double t = 1e18;
    for (int a = 0; a < 3; ++a) {
      const double brickLow = static_cast<double>((lower[a] >> n_Shift) << n_Shift);
      if (v[a] > 0.0) {
        const double high = std::min(brickLow + size + n_Around, gridInside[a]);
        t = std::min(t, (high - MARGIN - p[a]) * n_Inverse[a]);
      } else if (v[a] < 0.0) {
        const double low = std::max(brickLow - n_Around, 0.0);
        t = std::min(t, (p[a] - low - MARGIN) * -n_Inverse[a]);
      }
    }
    return t >= 1.0 ? static_cast<int64_t>(t) : 0;
  }
  /// Where the short cell n_Cell lies in a block of short cells, moves n_Position over the further
  /// steps (at most n_Left) that certainly stay in the block; the number of steps taken.
  int64_t passShortBlock(Vector3& n_Position, const Vector3& n_Step, const double (&n_Inverse)[3],
                         const RenderCalculations::FastInterpolationSW::Cell& n_Cell, int64_t n_Left) const {
    if (!shortCells->isShortBlock(n_Cell.xd, n_Cell.yd, n_Cell.zd)) return 0;
    const int64_t sure = std::min<int64_t>(stepsWithin(n_Position, n_Step, n_Inverse, n_Cell, 0.0,
                                                       RenderCalculations::ShortGradientCells::BLOCKSHIFT),
                                           n_Left);
    if (sure <= 0) return 0;
    n_Position = RenderCalculations::addRepeatedly(n_Position, n_Step, sure);
    return sure;
  }
  /// Steps that certainly stay in the brick of n_Cell.
  int64_t stepsInBrick(const Vector3& n_Position, const Vector3& n_Step, const double (&n_Inverse)[3],
                       const RenderCalculations::FastInterpolationSW::Cell& n_Cell) const {
    return stepsWithin(n_Position, n_Step, n_Inverse, n_Cell, 0.0);
  }
  /// Steps that certainly stay among the skipped bricks around the brick of n_Cell: every brick
  /// less than emptyReach of it away (on the farthest axis) is skipped.
  int64_t stepsInReach(const Vector3& n_Position, const Vector3& n_Step, const double (&n_Inverse)[3],
                       const RenderCalculations::FastInterpolationSW::Cell& n_Cell, size_t n_Brick) const {
    using Map = RenderCalculations::EmptySpaceMap;
    return stepsWithin(n_Position, n_Step, n_Inverse, n_Cell,
                       static_cast<double>(emptyReach[n_Brick] - 1) * Map::BRICK);
  }
  /// 1 / n_Step per axis, 0 where the step does not move.
  static void inverseOf(const Vector3& n_Step, double (&n_Inverse)[3]) {
    const double v[3] = {n_Step.X(), n_Step.Y(), n_Step.Z()};
    for (int a = 0; a < 3; ++a) n_Inverse[a] = v[a] != 0.0 ? 1.0 / v[a] : 0.0;
  }
  size_t brickOf(const RenderCalculations::FastInterpolationSW::Cell& n_Cell) const {
    using Map = RenderCalculations::EmptySpaceMap;
    return static_cast<size_t>(n_Cell.zd >> Map::BRICKSHIFT) * bricksXY +
           static_cast<size_t>(n_Cell.yd >> Map::BRICKSHIFT) * bricksX +
           static_cast<size_t>(n_Cell.xd >> Map::BRICKSHIFT);
  }
  Footprint* footprint = nullptr;
  double countersinkScale = 1.0;
  Tools::Matrix4 rotation;
  uint8_t* pixels = nullptr;
  std::shared_ptr<Tools::Vector3> planeDirection;

  // Progress.
  Interfaces::IProgressWin* progress = nullptr;
  int64_t share = 0;
  int64_t accumulator = 0;
  int64_t completedRows = 0;
  std::mutex progressMutex;
  std::atomic<bool> cancelled{false};

  /// Rays of the pass in grid order, counting from 0.
  uint64_t rayIndex(int32_t i, int32_t j) const {
    return static_cast<uint64_t>(j) * static_cast<uint64_t>(columns) + static_cast<uint64_t>(i);
  }
  Vector3 origin(int32_t i, int32_t j) const {
    return Vector3::Addition(Vector3::Addition(leftBottom, horizontal.multSkalar(i + 0.5)),
                             vertical.multSkalar(j + 0.5));
  }
  /// The plane's signed distance with ray k's normal.
  double distance(const Vector3& n, const Vector3& p) const { return n.dotProd(p) - n.dotProd(leftBottom); }

  /// Entry and exit of the ray from n_Origin along the unit n_Direction; false on a miss.
  bool intersect(const Vector3& n_Origin, const Vector3& n_Direction, Vector3& n_Entry,
                 Vector3& n_Exit) const {
    Vector3 candidates[6];
    int count = 0;
    for (int face = 0; face < 6; ++face) {
      const int axis = face / 2;
      const double coordinate = (face % 2 == 0) ? lower[axis] : upper[axis];
      const double da = n_Direction.getItem(axis);
      if (da == 0.0) continue;
      const double t = (coordinate - n_Origin.getItem(axis)) / da;
      if (!(t >= 0.0)) continue;
      const Vector3 p = Vector3::Addition(n_Origin, n_Direction.multSkalar(t));
      bool inside = true;
      for (int other = 0; other < 3; ++other) {
        if (other == axis) continue;
        const double v = p.getItem(other);
        if (!(v >= lower[other] && v <= upper[other])) inside = false;
      }
      if (inside) candidates[count++] = p;
    }
    if (count < 2) return false;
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
    const double q = std::floor(Vector3::Subtraction(n_Exit, n_Entry).magnitude() / samplingDistance);
    if (!(q >= 0.0)) return 0;
    if (q >= static_cast<double>(std::numeric_limits<int32_t>::max()))
      return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(q);
  }

  void writeBackground(int32_t i, int32_t j, Tools::Color n_Color) const {
    uint8_t* px =
        pixels + 3 * (static_cast<size_t>(j) * static_cast<size_t>(resolution) + static_cast<size_t>(i));
    px[0] = n_Color.R;
    px[1] = n_Color.G;
    px[2] = n_Color.B;
  }
  void writePixel(int32_t i, int32_t j, const Interfaces::Color3& n_Intensity) const {
    uint8_t* px =
        pixels + 3 * (static_cast<size_t>(j) * static_cast<size_t>(resolution) + static_cast<size_t>(i));
    px[0] = toByte(n_Intensity[0]);
    px[1] = toByte(n_Intensity[1]);
    px[2] = toByte(n_Intensity[2]);
  }

  /// A completed row, in the order rows complete: the accumulator and the bar as a sequential
  /// caster advances them. Returns false once the casting is cancelled.
  bool rowDone() {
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

/// One worker's own copies of everything that holds per-ray state, with the concrete classes of
/// each pipeline resolved once per pass so that the sample loops call them directly.
struct RenderMachineSW::Worker {
  enum class ClassKind : uint8_t { None, TF, Linear, Other, Renderer };
  enum class ShadeKind : uint8_t { None, Phong, Contour, Tone, Mip, Other, Renderer };
  enum class CompKind : uint8_t { None, Dvr, LMip, Other, Renderer };

  struct Object {
    std::unique_ptr<Interfaces::IRenderer> renderer;
    LMipCompositingModelSW* lmip = nullptr;
    bool needGradient = true;
    ClassKind classKind = ClassKind::Renderer;
    ShadeKind shadeKind = ShadeKind::Renderer;
    CompKind compKind = CompKind::Renderer;
    const Interfaces::IClassificationModel* classifier = nullptr;
    Interfaces::IShadingModel* shader = nullptr;
    Interfaces::ICompositingModel* compositor = nullptr;
    const float* opacities = nullptr;
    size_t opacityCount = 0;
    float densityScope = 1.0f;
    // Phong-shaded DVR whose opacities all lie in [0, 1]: a ray can end once its pixel is settled.
    bool settles = false;
    const DvrCompositingModelSW* dvr = nullptr;

    RaySample& classify(RaySample& n_Sample) const {
      switch (classKind) {
        case ClassKind::TF: {
          const uint16_t density = n_Sample.Density();
          n_Sample.Opacity(density < opacityCount ? opacities[density] : 0.0f);
          return n_Sample;
        }
        case ClassKind::Linear:
          n_Sample.Opacity(static_cast<float>(n_Sample.Density()) / densityScope);
          return n_Sample;
        case ClassKind::None:
          return n_Sample;
        case ClassKind::Other:
          return classifier->doClassification(n_Sample);
        default:
          return renderer->doClassification(n_Sample);
      }
    }
    RaySample& shade(RaySample& n_Sample) const {
      switch (shadeKind) {
        case ShadeKind::Phong:
          return static_cast<ShadingModels::PhongShadingModelSW*>(shader)->doShading(n_Sample);
        case ShadeKind::Contour:
          return static_cast<ShadingModels::ContourShadingModelSW*>(shader)->doShading(n_Sample);
        case ShadeKind::Tone:
          return static_cast<ShadingModels::ToneShadingModelSW*>(shader)->doShading(n_Sample);
        case ShadeKind::Mip:
          return static_cast<ShadingModels::MipShadingModelSW*>(shader)->doShading(n_Sample);
        case ShadeKind::None:
          return n_Sample;
        case ShadeKind::Other:
          return shader->doShading(n_Sample);
        default:
          return renderer->doShading(n_Sample);
      }
    }
    void composite(const RaySample& n_Sample) const {
      switch (compKind) {
        case CompKind::Dvr:
          static_cast<DvrCompositingModelSW*>(compositor)->doCompositing(n_Sample);
          return;
        case CompKind::LMip:
          static_cast<LMipCompositingModelSW*>(compositor)->doCompositing(n_Sample);
          return;
        case CompKind::None:
          return;
        case CompKind::Other:
          compositor->doCompositing(n_Sample);
          return;
        default:
          renderer->doCompositing(n_Sample);
          return;
      }
    }
    float opacity() const {
      switch (compKind) {
        case CompKind::Dvr:
          return static_cast<const DvrCompositingModelSW*>(compositor)->Opacity();
        case CompKind::LMip:
          return static_cast<const LMipCompositingModelSW*>(compositor)->Opacity();
        case CompKind::None:
          return 0.0f;
        case CompKind::Other:
          return compositor->Opacity();
        default:
          return renderer->getOpacity();
      }
    }
  };
  Object global;
  std::array<Object, MAXOBJECTS> objects;
  std::unique_ptr<Interfaces::IPramoCompositingModel> importance;
  // The pixel's footprint list, refilled per ray within its reserved capacity.
  Interfaces::FootprintArrayList footprintList;
  std::shared_ptr<Tools::Vector3> direction = std::make_shared<Tools::Vector3>();
  uint64_t samples = 0;

  void adopt(Object& n_Object, const Interfaces::IRenderer& n_Source, const Pass& n_Pass) {
    n_Object.renderer = n_Source.clone();
    n_Object.lmip = dynamic_cast<LMipCompositingModelSW*>(n_Object.renderer->getCompositor().get());
    n_Object.needGradient = n_Object.renderer->need_GradientEstimation();
    if (const auto& shader = n_Object.renderer->getShader())
      shader->rebindViewDirection(n_Pass.planeDirection, direction);
    resolve(n_Object);
  }

  /// The concrete stages of a RendererSW; anything else goes through the renderer's own slots.
  static void resolve(Object& n_Object) {
    auto* concrete = dynamic_cast<RendererSW*>(n_Object.renderer.get());
    if (concrete == nullptr) return;
    using ClassificationModels::LinearClassificationModelSW;
    using ClassificationModels::TFClassificationModelSW;
    const auto& classifier = concrete->getClassificator();
    n_Object.classifier = classifier.get();
    if (!classifier) {
      n_Object.classKind = ClassKind::None;
    } else if (const auto* tf = dynamic_cast<const TFClassificationModelSW*>(classifier.get())) {
      n_Object.classKind = ClassKind::TF;
      if (const auto& function = tf->TransferFunc()) {
        n_Object.opacities = function->OpacityFrequency().data();
        n_Object.opacityCount = function->OpacityFrequency().size();
      }
    } else if (const auto* linear = dynamic_cast<const LinearClassificationModelSW*>(classifier.get())) {
      n_Object.classKind = ClassKind::Linear;
      n_Object.densityScope = static_cast<float>(linear->DensityScope());
    } else {
      n_Object.classKind = ClassKind::Other;
    }
    Interfaces::IShadingModel* shader = concrete->getShader().get();
    n_Object.shader = shader;
    if (shader == nullptr)
      n_Object.shadeKind = ShadeKind::None;
    else if (dynamic_cast<ShadingModels::PhongShadingModelSW*>(shader))
      n_Object.shadeKind = ShadeKind::Phong;
    else if (dynamic_cast<ShadingModels::ContourShadingModelSW*>(shader))
      n_Object.shadeKind = ShadeKind::Contour;
    else if (dynamic_cast<ShadingModels::ToneShadingModelSW*>(shader))
      n_Object.shadeKind = ShadeKind::Tone;
    else if (dynamic_cast<ShadingModels::MipShadingModelSW*>(shader))
      n_Object.shadeKind = ShadeKind::Mip;
    else
      n_Object.shadeKind = ShadeKind::Other;
    Interfaces::ICompositingModel* compositor = concrete->getCompositor().get();
    n_Object.compositor = compositor;
    if (compositor == nullptr)
      n_Object.compKind = CompKind::None;
    else if (dynamic_cast<DvrCompositingModelSW*>(compositor))
      n_Object.compKind = CompKind::Dvr;
    else if (dynamic_cast<LMipCompositingModelSW*>(compositor))
      n_Object.compKind = CompKind::LMip;
    else
      n_Object.compKind = CompKind::Other;

    // Phong clamps its colours into [0, 1]; the densities are 12-bit.
    if (n_Object.compKind == CompKind::Dvr && n_Object.shadeKind == ShadeKind::Phong) {
      bool bounded = false;
      if (n_Object.classKind == ClassKind::TF) {
        bounded = std::all_of(n_Object.opacities, n_Object.opacities + n_Object.opacityCount,
                              [](float o) { return o <= 1.0f; });  // NaN and +inf fail: no early end
      } else if (n_Object.classKind == ClassKind::Linear) {
        bounded = n_Object.densityScope >= 4095.0f;
      }
      if (bounded) {
        n_Object.settles = true;
        n_Object.dvr = static_cast<const DvrCompositingModelSW*>(compositor);
      }
    }
  }
};

RenderMachineSW::RenderMachineSW() = default;

RenderMachineSW::RenderMachineSW(std::shared_ptr<VolumeData> n_Dataset,
                                 std::shared_ptr<ImagePlaneType> n_ImagePlane, Tools::Color n_BackColor,
                                 std::shared_ptr<Interfaces::IOpenGLCanvas> n_Canvas)
    : m_DataSet(std::move(n_Dataset)),
      m_ImagePlane(std::move(n_ImagePlane)),
      m_BackColor(n_BackColor),
      m_Canvas(std::move(n_Canvas)) {
  const double resolution = m_ImagePlane ? std::nearbyint(m_ImagePlane->Resolution()) : 0.0;
  m_Resolution = (resolution >= 1.0 && resolution <= 65535.0) ? static_cast<int32_t>(resolution) : 0;
  m_FrameBuffer =
      std::make_shared<FrameBuffer>(3 * static_cast<size_t>(m_Resolution) * m_Resolution, uint8_t{0});
}

RenderMachineSW::~RenderMachineSW() = default;

int RenderMachineSW::threadCount() const { return Tools::workerSlots(m_ThreadCount); }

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
  if (*e == '+') ++e;
  std::from_chars(e, text + std::strlen(text), exponent);
  int shift = exponent - 6 + 12;
  if (shift > 15) return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  for (; shift > 0; --shift) mantissa *= 10;
  for (; shift < 0; ++shift) mantissa /= 10;
  return negative ? -mantissa : mantissa;
}

void RenderMachineSW::ensureFrameBuffer() {
  if (!m_FrameBuffer)
    m_FrameBuffer = std::make_shared<FrameBuffer>(3 * static_cast<size_t>(m_Resolution) * m_Resolution);
}

RenderMachineSW::IntersectionPoints RenderMachineSW::calculate_IntersectionPoints(
    const Vector3& n_StartPoint) {
  IntersectionPoints result;
  if (!m_ImagePlane || !m_DataSet) return result;
  Vector3& direction = *m_ImagePlane->ViewDirection();
  direction.normalize();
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
    if (auto footprint = generateFootprint()) do_ImportanceDrivenRayCasting(std::move(footprint));
  } else if (!m_IsTwoLevel && !m_IsImportance) {
    do_NormalRayCasting();
  }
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
  m_GlobalRenderer = general;
  const auto start = std::chrono::steady_clock::now();
  runPass(Mode::Normal, nullptr);
  m_CastMilliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void RenderMachineSW::do_TwoLevelRayCasting() {
  if (!m_DataSet || !m_ImagePlane) throw Error("The render machine has no data set or no image plane");
  m_GlobalRenderer =
      std::make_shared<RendererSW>(0, nullptr, nullptr, std::make_shared<DvrCompositingModelSW>());
  const auto start = std::chrono::steady_clock::now();
  runPass(Mode::TwoLevel, nullptr);
  m_CastMilliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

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
  n_Footprint->setSlope(m_PramoCompositingModel->getCountersinkSlope());
  n_Footprint->setGradientScaleFactor(m_PramoCompositingModel->getGradientScaleFactor());
  n_Footprint->calculateDistanceArray();
  const auto start = std::chrono::steady_clock::now();
  runPass(Mode::Importance, n_Footprint.get());
  m_CastMilliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

namespace {

/// Which densities a pipeline's classification can make visible (opacity > 0), for the empty-space
/// flags: transfer functions through a count of visible entries, linear classification above 0;
/// any other classification might make anything visible.
struct Visibility {
  enum class Kind { Anything, Table, AboveZero } kind = Kind::Anything;
  std::vector<uint32_t> prefix;  // prefix[d] = entries below d with opacity > 0

  static Visibility of(const Interfaces::IRenderer* n_Renderer) {
    Visibility v;
    const auto* concrete = dynamic_cast<const RendererSW*>(n_Renderer);
    if (concrete == nullptr || !concrete->getClassificator()) return v;
    const auto* classifier = concrete->getClassificator().get();
    if (const auto* tf = dynamic_cast<const ClassificationModels::TFClassificationModelSW*>(classifier)) {
      v.kind = Kind::Table;
      v.prefix.assign(1, 0);
      if (const auto& function = tf->TransferFunc()) {
        const auto& opacities = function->OpacityFrequency();
        v.prefix.reserve(opacities.size() + 1);
        for (const float o : opacities) v.prefix.push_back(v.prefix.back() + (o > 0.0f ? 1u : 0u));
      }
    } else if (dynamic_cast<const ClassificationModels::LinearClassificationModelSW*>(classifier)) {
      v.kind = Kind::AboveZero;
    }
    return v;
  }
  /// True when every density in [n_Min, n_Max] gets an opacity above 0 (known for tables only).
  bool allVisible(uint16_t n_Min, uint16_t n_Max) const {
    if (kind != Kind::Table || n_Min > n_Max) return false;
    const size_t entries = prefix.size() - 1;
    if (n_Max >= entries) return false;
    return prefix[static_cast<size_t>(n_Max) + 1] - prefix[n_Min] == static_cast<uint32_t>(n_Max - n_Min + 1);
  }
  /// True when no density in [n_Min, n_Max] can get an opacity above 0.
  bool invisible(uint16_t n_Min, uint16_t n_Max) const {
    switch (kind) {
      case Kind::Table: {
        const size_t entries = prefix.size() - 1;
        if (n_Min >= entries) return true;
        const size_t hi = std::min<size_t>(n_Max, entries - 1);
        return prefix[hi + 1] == prefix[n_Min];
      }
      case Kind::AboveZero:
        return n_Max == 0;
      default:
        return false;
    }
  }
};

}  // namespace

namespace {

/// Per brick the chessboard distance to the nearest brick without n_Bit among its flags (0 for
/// those, at most 255), by two raster passes over the 26 neighbours.
void reachOfEmptyBricks(const std::vector<uint8_t>& n_Flags, uint8_t n_Bit,
                        const RenderCalculations::EmptySpaceMap& n_Map, std::vector<uint8_t>& n_Reach) {
  const int X = n_Map.bricksX(), Y = n_Map.bricksY(), Z = n_Map.bricksZ();
  n_Reach.resize(n_Flags.size());
  for (size_t b = 0; b < n_Flags.size(); ++b) n_Reach[b] = (n_Flags[b] & n_Bit) != 0 ? 255 : 0;
  const auto sweep = [&](int n_Direction) {
    for (int zi = 0; zi < Z; ++zi)
      for (int yi = 0; yi < Y; ++yi)
        for (int xi = 0; xi < X; ++xi) {
          const int x = n_Direction > 0 ? xi : X - 1 - xi, y = n_Direction > 0 ? yi : Y - 1 - yi,
                    z = n_Direction > 0 ? zi : Z - 1 - zi;
          uint8_t& here = n_Reach[n_Map.brickIndex(x, y, z)];
          if (here <= 1) continue;
          // The 13 neighbours the sweep has passed already.
          for (int dz = -1; dz <= 0; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
              for (int dx = -1; dx <= 1; ++dx) {
                if (dz == 0 && (dy > 0 || (dy == 0 && dx >= 0))) continue;
                const int nx = x + n_Direction * dx, ny = y + n_Direction * dy, nz = z + n_Direction * dz;
                if (nx < 0 || ny < 0 || nz < 0 || nx >= X || ny >= Y || nz >= Z) continue;
                const uint8_t other = n_Reach[n_Map.brickIndex(nx, ny, nz)];
                if (other + 1 < here) here = static_cast<uint8_t>(other + 1);
              }
        }
  };
  sweep(1);
  sweep(-1);
}

/// reachOfEmptyBricks(), kept while the flags stay the same (a camera that moves changes none of
/// them).
std::shared_ptr<const std::vector<uint8_t>> reachOf(const std::vector<uint8_t>& n_Flags, uint8_t n_Bit,
                                                    const RenderCalculations::EmptySpaceMap& n_Map) {
  static std::mutex s_Mutex;
  static std::vector<uint8_t> s_Flags;
  static int s_Dims[3] = {0, 0, 0};
  static uint8_t s_Bit = 0;
  static std::shared_ptr<const std::vector<uint8_t>> s_Reach;
  const int dims[3] = {n_Map.bricksX(), n_Map.bricksY(), n_Map.bricksZ()};
  std::lock_guard lock(s_Mutex);
  if (!s_Reach || s_Bit != n_Bit || s_Flags != n_Flags || !std::equal(dims, dims + 3, s_Dims)) {
    auto reach = std::make_shared<std::vector<uint8_t>>();
    reachOfEmptyBricks(n_Flags, n_Bit, n_Map, *reach);
    s_Reach = std::move(reach);
    s_Flags = n_Flags;
    s_Bit = n_Bit;
    std::copy(dims, dims + 3, s_Dims);
  }
  return s_Reach;
}

}  // namespace

void RenderMachineSW::buildEmptyBricks(bool n_ByObject, double n_GradientLimit,
                                       std::vector<uint8_t>& n_Flags) {
  const VolumeData& data = *m_DataSet;
  std::array<Visibility, MAXOBJECTS> objects;
  std::array<bool, MAXOBJECTS> present{};
  // Pipelines whose every visible sample goes through the gradient threshold.
  std::array<bool, MAXOBJECTS> thresholded{};
  const auto gradientBound = [](const Interfaces::IRenderer* n_Renderer) {
    return dynamic_cast<const RendererSW*>(n_Renderer) != nullptr && n_Renderer->need_GradientEstimation();
  };
  if (n_ByObject) {
    for (uint16_t id = 0; id < MAXOBJECTS; ++id) {
      const auto* object = data.getObjectMember(id);
      if (object == nullptr || !object->RenderModel()) continue;
      present[id] = true;
      objects[id] = Visibility::of(object->RenderModel().get());
      thresholded[id] = gradientBound(object->RenderModel().get());
    }
  } else {
    objects[0] = Visibility::of(m_GlobalRenderer.get());
    thresholded[0] = gradientBound(m_GlobalRenderer.get());
  }
  const bool byGradient = n_GradientLimit > 0.0 && std::isfinite(n_GradientLimit) &&
                          std::any_of(thresholded.begin(), thresholded.end(), [](bool b) { return b; });
  m_EmptySpaceMap = RenderCalculations::EmptySpaceMap::current(data.VoxelDataset(), m_ThreadCount);
  const auto& map = *m_EmptySpaceMap;
  const bool bounds = byGradient && map.hasGradientBounds();
  n_Flags.assign(map.brickCount(), 0);
  // Every brick on its own, in chunks over the workers.
  constexpr size_t CHUNK = 4096;
  const int chunks = static_cast<int>((map.brickCount() + CHUNK - 1) / CHUNK);
  Tools::parallelFor(chunks, m_ThreadCount, [&](int n_Chunk, int) {
    for (size_t b = static_cast<size_t>(n_Chunk) * CHUNK;
         b < std::min(map.brickCount(), (n_Chunk + 1) * CHUNK); ++b) {
      const auto& brick = map.brick(b);
      // The interpolated length is at most the bound up to rounding, which the bound's own margin
      // covers: a skipped sample lies certainly below the threshold.
      const bool shortGradients = bounds && map.maxGradient(b) < n_GradientLimit;
      bool empty = true, useless = true;
      const uint32_t mask = n_ByObject ? brick.objectMask : 1u;
      // The sample's object decides the pipeline; it is one of the brick's IDs.
      for (int id = 0; id < MAXOBJECTS && useless; ++id) {
        if ((mask & (1u << id)) == 0 || (n_ByObject && !present[id])) continue;
        const bool invisible = objects[id].invisible(brick.minDensity, brick.maxDensity);
        empty = empty && invisible;
        useless = invisible || (thresholded[id] && shortGradients);
      }
      const bool seen = !n_ByObject && objects[0].allVisible(brick.minDensity, brick.maxDensity);
      bool allThresholded = n_ByObject;
      for (int id = 0; id < MAXOBJECTS && allThresholded; ++id)
        if ((mask & (1u << id)) != 0 && present[id] && !thresholded[id]) allThresholded = false;
      n_Flags[b] = static_cast<uint8_t>((useless ? SKIPALWAYS : 0) | (empty && useless ? SKIPSHIFTED : 0) |
                                        (seen ? ALLVISIBLE : 0) | (allThresholded ? ALLTHRESHOLDED : 0));
    }
  });
}

bool RenderMachineSW::runPass(Mode n_Mode, Footprint* n_Footprint) {
  const VolumeData& data = *m_DataSet;
  ImagePlaneType& plane = *m_ImagePlane;
  const bool casting = n_Mode != Mode::Footprint;
  if (casting) ensureFrameBuffer();

  Pass pass;
  pass.mode = n_Mode;
  pass.data = &data;
  pass.resolution = m_Resolution;
  // The ray grid of the plane, never more than the frame buffer holds.
  auto gridCount = [this](double n_Length, double n_Spacing) {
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

  std::unique_ptr<RenderCalculations::GradientInterpolationWithoutPreCalcSW> storedGradients;
  std::unique_ptr<RenderCalculations::GradientInterpolationWithPreCalcSW> estimatedGradients;
  if (data.GradientsPreCalculated()) {
    storedGradients = std::make_unique<RenderCalculations::GradientInterpolationWithoutPreCalcSW>();
    pass.gradients = storedGradients.get();
  } else {
    estimatedGradients = std::make_unique<RenderCalculations::GradientInterpolationWithPreCalcSW>();
    pass.gradients = estimatedGradients.get();
  }
  pass.fast = RenderCalculations::FastInterpolationSW(data.VoxelDataset());
  pass.fastDensity = pass.densityMode == InterpolationSW::BY_TRILINIEAR;
  pass.fastObjectID = pass.voxelIDMode == InterpolationSW::BY_TRILINIEAR;
  if (storedGradients && data.VoxelDataset().gradientData() != nullptr &&
      pass.gradientMode == InterpolationSW::BY_TRILINIEAR &&
      (pass.estimationMode == RenderCalculations::GradientEstimationSW::BY_DIFFERENCES ||
       pass.estimationMode == RenderCalculations::GradientEstimationSW::BY_4DREGRESSION)) {
    pass.fastGradient = true;
    pass.gradientScale = pass.estimationMode == RenderCalculations::GradientEstimationSW::BY_DIFFERENCES
                             ? storedGradients->scaleFactorDifferences()
                             : storedGradients->scaleFactorRegression();
  }
  // Part of the skipping: with it off the straightforward test runs for every sample.
  if (pass.fastGradient && m_EmptySpaceSkipping) {
    const double limit = pass.thresholdGradient * pass.gradientScale;
    if (limit > 1e-100 && limit < 1e100) pass.shortSquared = limit * limit * (1.0 - 1e-9);
  }
  if (n_Mode == Mode::Importance) {
    const RenderCalculations::GradientEstimationSW estimator;
    pass.countersinkScale = m_GradientEstimationMode == 1 ? estimator.scaleFactorRegression()
                                                          : estimator.scaleFactorDifferences();
    pass.rotation = plane.RotMatrix();
  }

  // Progress set-up.
  const int64_t rayCount = static_cast<int64_t>(pass.rows) * pass.columns;
  if (m_ProgressWin && rayCount > 0) {
    pass.progress = m_ProgressWin.get();
    float share = static_cast<float>(pass.rows) / static_cast<float>(rayCount);
    share = share * 100.0f;
    pass.share = toDecimalUnits(share);
    if (share > 1.0f) m_ProgressWin->setProgressbarStepRange(static_cast<int>(std::nearbyint(share)));
  }
  if (n_Mode == Mode::Importance && m_ProgressWin)
    m_ProgressWin->resetGUIItems("Rendering Process Control", "The data is being rendered now");

  // The footprint passes over bricks whose IDs its ray has met already.
  if (n_Mode == Mode::Footprint && m_EmptySpaceSkipping && rayCount > 0) {
    m_EmptySpaceMap = RenderCalculations::EmptySpaceMap::current(data.VoxelDataset(), m_ThreadCount);
    n_Footprint->setEmptySpaceMap(m_EmptySpaceMap.get());
  }
  struct Unset {
    Footprint* footprint;
    ~Unset() {
      if (footprint) footprint->setEmptySpaceMap(nullptr);
    }
  } unset{n_Mode == Mode::Footprint ? n_Footprint : nullptr};

  // Empty-space flags of this pass's pipelines.
  std::vector<uint8_t> emptyBricks;
  std::shared_ptr<const std::vector<uint8_t>> emptyReach;
  std::shared_ptr<const RenderCalculations::ShortGradientCells> shortCells;
  if (casting && m_EmptySpaceSkipping && rayCount > 0) {
    // Stored gradients bound every gradient a sample can get; estimated ones are not bounded here.
    double gradientLimit = 0.0;
    if (storedGradients && data.VoxelDataset().gradientData() != nullptr && pass.gradientMode <= 1 &&
        pass.estimationMode <= 1) {
      const double scale = pass.estimationMode == RenderCalculations::GradientEstimationSW::BY_DIFFERENCES
                               ? storedGradients->scaleFactorDifferences()
                               : storedGradients->scaleFactorRegression();
      gradientLimit = pass.thresholdGradient * scale;
    }
    buildEmptyBricks(n_Mode != Mode::Normal, gradientLimit, emptyBricks);
    if (pass.fastGradient && gradientLimit > 0.0 && std::isfinite(gradientLimit)) {
      shortCells =
          RenderCalculations::ShortGradientCells::current(data.VoxelDataset(), gradientLimit, m_ThreadCount);
      pass.shortCells = shortCells.get();
    }
    if (!emptyBricks.empty()) {
      pass.emptyBricks = emptyBricks.data();
      if (n_Mode == Mode::Normal) {
        emptyReach = reachOf(emptyBricks, SKIPALWAYS, *m_EmptySpaceMap);
        pass.emptyReach = emptyReach->data();
      }
      pass.bricksX = static_cast<size_t>(m_EmptySpaceMap->bricksX());
      pass.bricksXY = pass.bricksX * static_cast<size_t>(m_EmptySpaceMap->bricksY());
      for (int a = 0; a < 3; ++a) pass.gridInside[a] = static_cast<double>(dims[a]) - 1.0;
    }
  }

  if (casting) {
    m_SkippingMemoryBytes = (m_EmptySpaceMap ? m_EmptySpaceMap->memoryBytes() : 0) + emptyBricks.capacity() +
                            (emptyReach ? emptyReach->capacity() : 0) +
                            (shortCells ? shortCells->memoryBytes() : 0);
  }

  // Per-worker copies, made once per worker per pass.
  std::array<std::shared_ptr<Interfaces::IRenderer>, MAXOBJECTS> sources;
  if (n_Mode == Mode::TwoLevel || n_Mode == Mode::Importance) {
    for (uint16_t id = 0; id < MAXOBJECTS; ++id)
      if (const auto* object = data.getObjectMember(id)) sources[id] = object->RenderModel();
  }
  auto makeWorker = [&]() {
    auto worker = std::make_unique<Worker>();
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
    if (n_Mode == Mode::Importance) {
      worker->importance = m_PramoCompositingModel->clone();
      worker->footprintList.reserve(Footprint::MAXELEMENTS);
    }
    return worker;
  };
  const int slots = Tools::workerSlots(m_ThreadCount);
  std::vector<std::unique_ptr<Worker>> workers(static_cast<size_t>(slots));
  auto workerAt = [&](int n_Slot) -> Worker& {
    auto& slot = workers[static_cast<size_t>(n_Slot)];
    if (!slot) slot = makeWorker();
    return *slot;
  };

  // Density (and for the object casters the object ID) of one sample; the fast reads where the
  // whole cell lies inside the grid.
  auto interpolateDensity = [&](RaySample& n_Sample, bool n_Inside,
                                const RenderCalculations::FastInterpolationSW::Cell& n_Cell, double xd,
                                double xu, double yd, double yu, double zd, double zu) {
    if (n_Inside && pass.fastDensity) {
      n_Sample.Density(pass.fast.trilinearDensity(n_Cell));
    } else if (n_Inside && pass.densityMode == InterpolationSW::BY_NEARESTNEIGHBOUR) {
      const int k = RenderCalculations::FastInterpolationSW::nearestCorner(n_Sample.Coords(), n_Cell, xd, xu,
                                                                           yd, yu, zd, zu);
      n_Sample.Density(
          Volume::DataStructures::VoxelData::getVoxelDensity(pass.fast.word(pass.fast.corner(n_Cell, k))));
    } else {
      n_Sample.Density(
          pass.interpolation.interpolate_Density(pass.densityMode, n_Sample, data, xd, xu, yd, yu, zd, zu));
    }
  };
  auto interpolateGradient = [&](const RaySample& n_Sample, bool n_Inside,
                                 const RenderCalculations::FastInterpolationSW::Cell& n_Cell, double xd,
                                 double xu, double yd, double yu, double zd,
                                 double zu) -> std::optional<Tools::Gradient> {
    if (n_Inside && pass.fastGradient) return pass.fast.trilinearStoredGradient(n_Cell, pass.gradientScale);
    if (storedGradients)
      return storedGradients->interpolateGradient(pass.gradientMode, pass.estimationMode, n_Sample, data, xd,
                                                  xu, yd, yu, zd, zu);
    return estimatedGradients->interpolateGradient(pass.gradientMode, pass.estimationMode, n_Sample, data, xd,
                                                   xu, yd, yu, zd, zu);
  };

  // ---- one ray of each kind ----
  auto castFootprintRay = [&](Worker& w, int32_t i, int32_t j) {
    const Vector3& d = directions.ray(pass.rayIndex(i, j));
    const Vector3 origin = pass.origin(i, j);
    Vector3 entry, exit;
    if (!pass.intersect(origin, d, entry, exit)) return;
    const int32_t n = pass.sampleCount(entry, exit);
    n_Footprint->createFootprint(i, j, exit, n, 0, d);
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
    const Worker::Object& object = w.global;
    Interfaces::IRenderer& renderer = *object.renderer;
    LMipCompositingModelSW* lmip = object.lmip;
    const bool needGradient = object.needGradient;
    const uint8_t* emptyBricks = pass.emptyBricks;
    const double thresholdOpacity = pass.thresholdOpacity;
    // Ends the ray once its pixel is settled (part of the skipping).
    const bool settle = emptyBricks != nullptr && object.settles;
    renderer.reset_Compositor();
    if (lmip) lmip->LocalMaximumFound(false);
    bool terminated = false;
    const Vector3 step = d.multSkalar(pass.samplingDistance);
    double inverse[3];
    Pass::inverseOf(step, inverse);
    Vector3 position = entry;
    uint64_t visited = 0;
    // What the checks before each sample read changes only when the compositor takes a sample, so
    // they run before the first sample and after every sample taken that has one after it.
    const auto endsBefore = [&](int32_t n_Next) {
      if (n_Next >= n) return false;
      if (object.opacity() > thresholdOpacity) {
        terminated = true;
        return true;
      }
      return lmip != nullptr && lmip->LocalMaximumFound();
    };
    const bool endsAtOnce = endsBefore(0);
    for (int32_t k = 0; k < n && !endsAtOnce; ++k, position = Vector3::Addition(position, step)) {
      ++visited;
      RenderCalculations::FastInterpolationSW::Cell cell;
      bool inside = pass.fast.locate(position, cell);
      if (emptyBricks && inside && (emptyBricks[pass.brickOf(cell)] & SKIPALWAYS) != 0) {
        // Every density such a cell can yield has opacity 0, so nothing the checks above read
        // changes: walk on, one addition per step, to the first position outside empty bricks.
        do {
          // Positions certainly in this brick need no look at all.
          const int64_t sure = std::min<int64_t>(
              pass.stepsInReach(position, step, inverse, cell, pass.brickOf(cell)), n - 1 - k);
          if (sure > 0) {
            position = RenderCalculations::addRepeatedly(position, step, sure);
            k += static_cast<int32_t>(sure);
            visited += static_cast<uint64_t>(sure);
          }
          ++k;
          position = Vector3::Addition(position, step);
          if (k >= n) break;
          ++visited;
          inside = pass.fast.locate(position, cell);
        } while (inside && (emptyBricks[pass.brickOf(cell)] & SKIPALWAYS) != 0);
        if (k >= n) break;
      }
      // Every gradient this cell can give is below the threshold: the sample is dropped whatever
      // its density, and so is every sample certainly in a block of such cells.
      if (inside && needGradient && pass.shortCells && pass.shortCells->isShort(cell.base)) {
        const int64_t passed = pass.passShortBlock(position, step, inverse, cell, n - 1 - k);
        k += static_cast<int32_t>(passed);
        visited += static_cast<uint64_t>(passed);
        continue;
      }
      pass.fast.prefetch(Vector3::Addition(position, step), needGradient && pass.fastGradient);
      double xd, xu, yd, yu, zd, zu;
      prepareCell(inside, position, cell, xd, xu, yd, yu, zd, zu);
      // Where every density of the brick is visible the sample certainly gets an opacity above 0,
      // so a gradient certainly below the threshold drops it before its density is read.
      double sums[3] = {0.0, 0.0, 0.0};
      const bool gradientFirst = inside && needGradient && pass.shortSquared > 0.0 && emptyBricks &&
                                 (emptyBricks[pass.brickOf(cell)] & ALLVISIBLE) != 0;
      if (gradientFirst) {
        pass.fast.trilinearStoredSums(cell, sums);
        if (RenderCalculations::FastInterpolationSW::squaredLength(sums) < pass.shortSquared) continue;
      }
      RaySample sample(position);
      interpolateDensity(sample, inside, cell, xd, xu, yd, yu, zd, zu);
      RaySample& s = object.classify(sample);
      if (!(s.Opacity() > 0.0f)) continue;
      if (needGradient) {
        if (inside && pass.fastGradient) {
          if (!gradientFirst) {
            pass.fast.trilinearStoredSums(cell, sums);
            // Certainly below the threshold: no need to form the gradient.
            if (RenderCalculations::FastInterpolationSW::squaredLength(sums) < pass.shortSquared) continue;
          }
          s.Gradient(RenderCalculations::FastInterpolationSW::gradientOf(sums, pass.gradientScale));
        } else {
          const auto g = interpolateGradient(s, inside, cell, xd, xu, yd, yu, zd, zu);
          if (!g) continue;
          s.Gradient(*g);
        }
        if (s.Gradient().ScaledLength() < pass.thresholdGradient) continue;
      }
      RaySample& shaded = object.shade(s);
      object.composite(shaded);
      // Cheap first: what is left to add is worth less than half a byte.
      if (settle && object.dvr->Opacity() > 0.998f && dvrSettled(*object.dvr, n - 1 - k, pass.background))
        break;
      if (endsBefore(k + 1)) break;
    }
    w.samples += visited;
    if (!terminated) renderer.doCompositingBackground(pass.background);
    pass.writePixel(i, j, renderer.getIntensity());
  };

  // Two-level and importance-driven rays share the first and the second level.
  auto castObjectRay = [&](Worker& w, int32_t i, int32_t j) {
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
    const int32_t n = pass.sampleCount(entry, exit);
    const Worker::Object& second = w.global;
    second.renderer->reset_Compositor();
    bool terminated = false;
    if (importance) {
      const bool listed = pass.footprint->getFootprintArrayList(i, j, w.footprintList);
      w.importance->setFootprintArrayList(listed ? &w.footprintList : nullptr);
      w.importance->doCompositing();
      depthMax = pass.footprint->calculateDepthOfObjectWithMaxImpAlongFootprintAL(i, j);
    }
    const uint8_t* emptyBricks = pass.emptyBricks;
    // A shifted ray takes every visible sample whatever its gradient.
    const uint8_t skipBit = shifted ? SKIPSHIFTED : SKIPALWAYS;
    // The plane term of the depth, the same for every sample of the ray.
    const double planeTerm = d.dotProd(pass.leftBottom);

    const Vector3 step = d.multSkalar(pass.samplingDistance);
    double inverse[3];
    Pass::inverseOf(step, inverse);
    Vector3 position = entry;
    uint32_t used = 0;  // objects whose compositor took a sample
    int32_t k = 0;
    for (; k < n; ++k, position = Vector3::Addition(position, step)) {
      RenderCalculations::FastInterpolationSW::Cell cell;
      const bool inside = pass.fast.locate(position, cell);
      // No object of this brick can see anything here: its sample would change nothing, and
      // neither would those of the positions that certainly stay in the brick.
      if (emptyBricks && inside && (emptyBricks[pass.brickOf(cell)] & skipBit) != 0) {
        const int64_t sure = std::min<int64_t>(pass.stepsInBrick(position, step, inverse, cell), n - 1 - k);
        if (sure > 0) {
          position = RenderCalculations::addRepeatedly(position, step, sure);
          k += static_cast<int32_t>(sure);
        }
        continue;
      }
      // Whichever object the sample turns out to belong to drops it: every gradient this cell can
      // give is short. Its density and object need no reading, nor do the samples certainly in a
      // block of such cells.
      if (emptyBricks && inside && !shifted && pass.shortCells &&
          (emptyBricks[pass.brickOf(cell)] & ALLTHRESHOLDED) != 0 && pass.shortCells->isShort(cell.base)) {
        k += static_cast<int32_t>(pass.passShortBlock(position, step, inverse, cell, n - 1 - k));
        continue;
      }
      pass.fast.prefetch(Vector3::Addition(position, step), pass.fastGradient);
      double xd, xu, yd, yu, zd, zu;
      prepareCell(inside, position, cell, xd, xu, yd, yu, zd, zu);
      RaySample sample(position);
      try {
        interpolateDensity(sample, inside, cell, xd, xu, yd, yu, zd, zu);
        if (inside && pass.fastObjectID) {
          sample.ObjectID(pass.fast.trilinearObjectID(cell));
        } else if (inside && pass.voxelIDMode == InterpolationSW::BY_NEARESTNEIGHBOUR) {
          const int corner =
              RenderCalculations::FastInterpolationSW::nearestCorner(position, cell, xd, xu, yd, yu, zd, zu);
          sample.ObjectID(Volume::DataStructures::VoxelData::getVoxelObjectID(
              pass.fast.word(pass.fast.corner(cell, corner))));
        } else {
          sample.ObjectID(pass.interpolation.interpolate_ObjectID(pass.voxelIDMode, sample, data, xd, xu, yd,
                                                                  yu, zd, zu));
        }
      } catch (...) {
        rethrowAsError();
      }
      const uint16_t id = sample.ObjectID();
      // An ID without an object record has no pipeline to take its sample.
      if (id >= MAXOBJECTS || !w.objects[id].renderer) continue;
      const Worker::Object& object = w.objects[id];
      if (inside && !shifted && object.needGradient && pass.shortCells && pass.shortCells->isShort(cell.base))
        continue;
      if (object.lmip && object.lmip->LocalMaximumFound()) continue;
      RaySample& s = object.classify(sample);
      if (!(s.Opacity() > 0.0f)) continue;
      if (object.needGradient) {
        std::optional<Tools::Gradient> g;
        try {
          if (importance && k == 0 && shifted && s.Density() != 0) {
            g = pass.footprint->modifyGradient(i, j, pass.countersinkScale, pass.rotation);
          } else if (!shifted && inside && pass.fastGradient) {
            double sums[3];
            pass.fast.trilinearStoredSums(cell, sums);
            // Certainly below the threshold: no need to form the gradient.
            if (RenderCalculations::FastInterpolationSW::squaredLength(sums) < pass.shortSquared) continue;
            g = RenderCalculations::FastInterpolationSW::gradientOf(sums, pass.gradientScale);
          } else {
            g = interpolateGradient(s, inside, cell, xd, xu, yd, yu, zd, zu);
          }
        } catch (...) {
          rethrowAsError();
        }
        if (!g) continue;
        s.Gradient(*g);
        if (!shifted && s.Gradient().ScaledLength() < pass.thresholdGradient) continue;
      }
      RaySample* shaded = &object.shade(s);
      if (importance && d.dotProd(shaded->Coords()) - planeTerm < depthMax)
        shaded = &w.importance->modifyRaySample(*shaded);
      object.composite(*shaded);
      used |= uint32_t{1} << id;
      // The second level takes the ray's samples in order as they come: once it is opaque enough
      // it takes no more, and nothing the first level does afterwards shows.
      if (second.opacity() >= pass.thresholdOpacity) {
        terminated = true;
        break;
      }
      second.composite(RaySample(shaded->Color(), shaded->Opacity(), shaded->ObjectID()));
    }
    w.samples += static_cast<uint64_t>(terminated ? k + 1 : std::max(n, 0));
    if (!terminated) second.renderer->doCompositingBackground(pass.background);
    pass.writePixel(i, j, second.renderer->getIntensity());

    // Every object whose compositor took a sample starts the next ray reset again.
    for (int id = 0; id < MAXOBJECTS; ++id) {
      if ((used & (uint32_t{1} << id)) == 0) continue;
      Worker::Object& object = w.objects[id];
      object.renderer->reset_Compositor();
      if (object.lmip) object.lmip->LocalMaximumFound(false);
    }
  };

  auto castRay = [&](Worker& w, int32_t i, int32_t j) {
    switch (n_Mode) {
      case Mode::Footprint:
        castFootprintRay(w, i, j);
        break;
      case Mode::Normal:
        castNormalRay(w, i, j);
        break;
      default:
        castObjectRay(w, i, j);
        break;
    }
  };
  auto castRow = [&](Worker& w, int32_t j) {
    for (int32_t i = 0; i < pass.columns; ++i) castRay(w, i, j);
  };

  // Rows are handed out one at a time, so the expensive rows through the middle of the volume
  // spread over every worker.
  Tools::parallelFor(pass.rows, m_ThreadCount, [&](int n_Row, int n_Worker) {
    if (pass.cancelled.load(std::memory_order_relaxed)) return;
    castRow(workerAt(n_Worker), n_Row);
    pass.rowDone();
  });

  uint64_t samples = 0;
  for (const auto& w : workers)
    if (w) samples += w->samples;
  m_SamplesVisited = n_Mode == Mode::Importance ? m_SamplesVisited + samples : samples;

  // The plane keeps the direction that normalising it once per ray cast leaves behind.
  *pass.planeDirection = directions.normalised(static_cast<uint64_t>(pass.completedRows) * pass.columns);

  if (pass.cancelled.load()) {
    m_FrameBuffer.reset();
    return false;
  }
  if (m_ProgressWin) m_ProgressWin->setProgressbarToMaximum();
  return true;
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
