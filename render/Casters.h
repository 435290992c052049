#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "engine/CastingOptions.h"
#include "engine/EstimatedGradientBricks.h"
#include "engine/FootprintElement.h"
#include "engine/GradientInterpolationWithPreCalcSW.h"
#include "engine/GradientInterpolationWithoutPreCalcSW.h"
#include "engine/IPramoCompositingModel.h"
#include "engine/InterpolationSW.h"
#include "engine/Ray.h"
#include "engine/RayMarch.h"
#include "math/Gradient.h"
#include "math/Matrix4.h"
#include "models/Footprint.h"
#include "render/RenderPass.h"
#include "render/ResolvedPipeline.h"
#include "volume/VolumeData.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

/// What the casters of one pass share read-only: the pass, the grid with its skipping structures,
/// the interpolators and the settings, and the reads that pick the direct path where it applies.
struct CastContext {
  using Vector3 = Tools::Vector3;
  using RaySample = RenderPrimitives::RaySample;
  using MarchPoint = RenderCalculations::MarchPoint;

  RenderPass* pass = nullptr;
  const Volume::DataStructures::VolumeData* data = nullptr;
  CastingOptions options;
  RenderCalculations::MarchGrid grid;
  /// Each ray's view direction ahead of time; null: the plane's own vector, normalised in place
  /// once per ray (one ray after another).
  const DirectionSequence* directions = nullptr;
  std::shared_ptr<Vector3> planeDirection;

  double thresholdOpacity = 1.0;
  double thresholdGradient = 0.01;
  uint8_t densityMode = 1, gradientMode = 1, voxelIDMode = 0, estimationMode = 0;
  RenderCalculations::InterpolationSW interpolation;
  const RenderCalculations::GradientInterpolationWithoutPreCalcSW* storedGradients = nullptr;
  const RenderCalculations::GradientInterpolationWithPreCalcSW* estimatedGradients = nullptr;
  bool fastDensity = false;   // trilinear densities read directly
  bool fastObjectID = false;  // trilinear object IDs read directly
  bool fastGradient = false;  // trilinear gradients read directly (stored, or kept per brick)
  /// Gradients estimated while casting, kept per brick (null: stored gradients, or none kept).
  const RenderCalculations::EstimatedGradientBricks* gradientBricks = nullptr;
  /// The strides of the corner gradients gradientCorners() points at, in voxels.
  size_t gradientRow = 0, gradientSlice = 0;
  double gradientScale = 1.0;
  /// Squared lengths below this certainly give a scaled length below the gradient threshold (0:
  /// no such shortcut).
  double shortSquared = 0.0;

  // Importance-driven casting.
  const RenderPrimitives::Footprint* footprint = nullptr;
  double countersinkScale = 1.0;
  Tools::Matrix4 rotation;

  const Vector3& rayDirection(int32_t i, int32_t j) const {
    if (directions) return directions->ray(pass->rayIndex(i, j));
    planeDirection->normalize();
    return *planeDirection;
  }
  /// The weights a direct read needs, once the position is to be read.
  void weigh(MarchPoint& n_Point) const {
    if (n_Point.inside && (options.directReads || gradientBricks != nullptr))
      n_Point.cell.weighAt(n_Point.position);
  }
  /// Corner 0's gradient of a cell inside the grid, where fastGradient reads it directly (the
  /// others at the strides gradientRow and gradientSlice); null where it is not to be had so.
  [[gnu::always_inline]] const float* gradientCorners(
      const RenderCalculations::FastInterpolationSW::Cell& n_Cell) const {
    if (gradientBricks) return gradientBricks->corners(n_Cell.xd, n_Cell.yd, n_Cell.zd);
    return grid.fast.gradients() + 3 * n_Cell.base;
  }
  /// The weighted sums of the corner gradients of a cell inside the grid (after weigh()), where
  /// fastGradient reads them directly, in render units (each divided by its axis' scale in an
  /// anisotropic pass, as the interpolators do); false where they are not to be had so.
  [[gnu::always_inline]] bool gradientSums(const RenderCalculations::FastInterpolationSW::Cell& n_Cell,
                                           double (&n_Sums)[3]) const {
    const float* corners = gradientCorners(n_Cell);
    if (corners == nullptr) return false;
    RenderCalculations::FastInterpolationSW::trilinearSums(corners, gradientRow, gradientSlice, n_Cell,
                                                           n_Sums);
    // Dividing by a scale of at least 1 only shortens a gradient (each quotient rounds to no more
    // than the component), so whatever counted as certainly short in voxel units stays so.
    if (pass->anisotropic)
      for (int a = 0; a < 3; ++a) n_Sums[a] = n_Sums[a] / pass->scale[a];
    return true;
  }
  uint16_t density(const MarchPoint& n_Point, const RaySample& n_Sample) const;
  /// The sample's object ID (objectIDAt with the pass's grid, mode and reads).
  uint16_t objectID(const MarchPoint& n_Point, const RaySample& n_Sample) const;
  std::optional<Tools::Gradient> gradient(const MarchPoint& n_Point, const RaySample& n_Sample) const;
  /// Whether the object at a clipped position (as the pass's voxel-ID lookup finds it) is kept whole.
  bool keptWhole(MarchPoint& n_Point) const;
};

inline uint16_t CastContext::density(const MarchPoint& n_Point, const RaySample& n_Sample) const {
  if (n_Point.inside && fastDensity) return grid.fast.trilinearDensity(n_Point.cell);
  double xd, xu, yd, yu, zd, zu;
  n_Point.bounds(xd, xu, yd, yu, zd, zu);
  if (n_Point.inside && options.directReads &&
      densityMode == RenderCalculations::InterpolationSW::BY_NEARESTNEIGHBOUR) {
    const int k = RenderCalculations::FastInterpolationSW::nearestCorner(n_Sample.Coords(), n_Point.cell, xd,
                                                                         xu, yd, yu, zd, zu);
    return Volume::DataStructures::VoxelData::getVoxelDensity(
        grid.fast.word(grid.fast.corner(n_Point.cell, k)));
  }
  return interpolation.interpolate_Density(densityMode, n_Sample, *data, xd, xu, yd, yu, zd, zu);
}

/// The object ID at a marched position, as every caster reads it: directly (the nearest corner, or
/// the trilinear weights) where the reads may be direct, otherwise through the interpolator with a
/// sample at the position (built only then). A direct read needs the cell's axes (nearest) or
/// weights (trilinear) computed first.
[[gnu::always_inline]] inline uint16_t objectIDAt(const RenderCalculations::MarchGrid& n_Grid,
                                                  const RenderCalculations::InterpolationSW& n_Interpolation,
                                                  const Volume::DataStructures::VolumeData& n_Data,
                                                  bool n_DirectReads, uint8_t n_Mode,
                                                  const RenderCalculations::MarchPoint& n_Point) {
  using RenderCalculations::InterpolationSW;
  if (n_Point.inside && n_DirectReads && n_Mode == InterpolationSW::BY_TRILINIEAR)
    return n_Grid.fast.trilinearObjectID(n_Point.cell);
  double xd, xu, yd, yu, zd, zu;
  n_Point.bounds(xd, xu, yd, yu, zd, zu);
  if (n_Point.inside && n_DirectReads && n_Mode == InterpolationSW::BY_NEARESTNEIGHBOUR) {
    const int k = RenderCalculations::FastInterpolationSW::nearestCorner(n_Point.position, n_Point.cell, xd,
                                                                         xu, yd, yu, zd, zu);
    return Volume::DataStructures::VoxelData::getVoxelObjectID(
        n_Grid.fast.word(n_Grid.fast.corner(n_Point.cell, k)));
  }
  return n_Interpolation.interpolate_ObjectID(n_Mode, RenderPrimitives::RaySample(n_Point.position), n_Data,
                                              xd, xu, yd, yu, zd, zu);
}

[[gnu::always_inline]] inline uint16_t CastContext::objectID(const MarchPoint& n_Point,
                                                             const RaySample& n_Sample) const {
  // The sample stands at the point.
  assert(n_Sample.Coords() == n_Point.position);
  (void)n_Sample;
  return objectIDAt(grid, interpolation, *data, options.directReads, voxelIDMode, n_Point);
}

inline bool CastContext::keptWhole(MarchPoint& n_Point) const {
  weigh(n_Point);
  return grid.clip->keptWhole(
      objectIDAt(grid, interpolation, *data, options.directReads, voxelIDMode, n_Point));
}

inline std::optional<Tools::Gradient> CastContext::gradient(const MarchPoint& n_Point,
                                                            const RaySample& n_Sample) const {
  double sums[3];
  if (n_Point.inside && fastGradient && gradientSums(n_Point.cell, sums))
    return RenderCalculations::FastInterpolationSW::gradientOf(sums, gradientScale);
  double xd, xu, yd, yu, zd, zu;
  n_Point.bounds(xd, xu, yd, yu, zd, zu);
  if (storedGradients)
    return storedGradients->interpolateGradient(gradientMode, estimationMode, n_Sample, *data, xd, xu, yd, yu,
                                                zd, zu);
  return estimatedGradients->interpolateGradient(gradientMode, estimationMode, n_Sample, *data, xd, xu, yd,
                                                 yu, zd, zu);
}

/// One render worker's own copies of everything that holds per-ray state.
struct CastWorker {
  static constexpr int MAXOBJECTS = 16;

  ResolvedPipeline global;
  std::array<ResolvedPipeline, MAXOBJECTS> objects;
  std::unique_ptr<Interfaces::IPramoCompositingModel> importance;
  /// The pixel's footprint list, refilled per ray within its reserved capacity.
  Interfaces::FootprintArrayList footprintList;
  /// The first level's shaded samples, where the second level takes them after the ray.
  RenderPrimitives::Ray ray;
  /// The second level's DVR where a streamed ray can end once its pixel is settled (every object's
  /// samples bounded, see ResolvedPipeline::bounded), else null; with the objects' colour floor.
  const CompositingModels::DvrCompositingModelSW* settlingSecond = nullptr;
  float secondFloor = 0.0f;
  /// The view direction the worker's shading models hold, set per ray.
  std::shared_ptr<Tools::Vector3> direction = std::make_shared<Tools::Vector3>();
  uint64_t samples = 0;
  /// Samples shaded and composited.
  uint64_t shaded = 0;
};

/// True when nothing that can still happen to a front-to-back DVR ray with n_Remaining positions
/// left changes a byte of its pixel (every opacity in [0, 1], every colour within
/// [−n_ColourFloor, 1]).
bool dvrSettled(const CompositingModels::DvrCompositingModelSW& n_Dvr, int64_t n_Remaining,
                const Interfaces::Color3& n_Background, float n_ColourFloor = 0.0f);

/// The sample at n_Point through the general pipeline as normal casting takes it: true when it was
/// shaded and composited, false when it contributes nothing.
[[gnu::always_inline]] inline bool normalSample(const CastContext& c, const ResolvedPipeline& n_Pipeline,
                                                bool n_NeedGradient, RenderCalculations::MarchPoint& p) {
  using RenderCalculations::FastInterpolationSW;
  using RenderCalculations::MarchGrid;
  c.weigh(p);
  // Where every density of the brick is visible the sample certainly gets an opacity above 0,
  // so a gradient certainly below the threshold drops it before its density is read.
  double sums[3] = {0.0, 0.0, 0.0};
  bool summed = false;
  if (p.inside && n_NeedGradient && c.shortSquared > 0.0 && (p.brickFlags & MarchGrid::ALLVISIBLE) != 0) {
    summed = c.gradientSums(p.cell, sums);
    if (summed && FastInterpolationSW::squaredLength(sums) < c.shortSquared) return false;
  }
  RenderPrimitives::RaySample sample(p.position);
  sample.Density(c.density(p, sample));
  RenderPrimitives::RaySample& s = n_Pipeline.classify(sample);
  if (!(s.Opacity() > 0.0f)) return false;
  if (n_NeedGradient) {
    if (!summed && p.inside && c.fastGradient) {
      summed = c.gradientSums(p.cell, sums);
      // Certainly below the threshold: no need to form the gradient.
      if (summed && FastInterpolationSW::squaredLength(sums) < c.shortSquared) return false;
    }
    if (summed) {
      s.Gradient(FastInterpolationSW::gradientOf(sums, c.gradientScale));
    } else {
      const auto g = c.gradient(p, s);
      if (!g) return false;
      s.Gradient(*g);
    }
    if (s.Gradient().ScaledLength() < c.thresholdGradient) return false;
  }
  // Shading sees the sample where it lies in render units.
  if (c.pass->anisotropic) s.Coords(c.pass->toRender(p.position));
  n_Pipeline.composite(n_Pipeline.shade(s));
  return true;
}

/// A ray of normal casting under way: its set-up, the checks after each composited sample, and its
/// pixel at the end. The scalar loop and the packets share it.
class NormalRay {
 public:
  /// Intersects the ray of cell (i, j) and starts its march; a ray that misses gets the
  /// background pixel and hit() false.
  NormalRay(const CastContext& n_Context, CastWorker& n_Worker, int32_t i, int32_t j);
  bool hit() const { return m_Hit; }
  /// After the sample at position n_Index (at n_Position) was composited: true when the ray ends
  /// there. (Clipping false: the pass clips nothing, known once per ray.)
  template <bool Clipping = true>
  [[gnu::always_inline]] bool afterSample(int32_t n_Index, const Tools::Vector3& n_Position) {
    ++w.shaded;
    // Cheap first: what is left to add is worth less than half a byte. After a test that failed,
    // the next waits until half of what was left is gone: any sample where the pixel is settled
    // ends the ray with the same bytes.
    if (settling && settling->Opacity() > m_SettleGate) {
      if (dvrSettled(*settling, count - 1 - n_Index, c.pass->background, pipeline.colourFloor())) return true;
      m_SettleGate = 1.0f - 0.5f * (1.0f - settling->Opacity());
    }
    if (!Clipping || c.grid.clip == nullptr) return endsBefore(n_Index + 1);
    const Tools::Vector3 next = Tools::Vector3::Addition(n_Position, march.step());
    return endsBefore(n_Index + 1, &next);
  }
  /// The background unless the opacity threshold ended the ray, and the pixel; n_Passed positions
  /// were visited.
  void finish(int32_t n_Passed);

  const CastContext& c;
  CastWorker& w;
  const ResolvedPipeline& pipeline;
  const CompositingModels::LMipCompositingModelSW* const lmip;
  const CompositingModels::DvrCompositingModelSW* const settling;
  const bool needGradient;
  RenderCalculations::RayMarch march;
  int32_t count = 0;

 private:
  // What the checks before each sample read changes only when the compositor takes a sample, so
  // they run before the first position and after every sample taken that has a position after it.
  [[gnu::always_inline]] bool endsBefore(int32_t n_Next, const Tools::Vector3* n_After = nullptr) {
    if (n_Next >= count) return false;
    if (pipeline.opacity() > c.thresholdOpacity) {
      // The test runs only before a sample that is taken: with none left the ray just ends.
      if (n_After != nullptr && c.grid.clip != nullptr &&
          !march.takesFrom(*n_After, n_Next,
                           [&](RenderCalculations::MarchPoint& q) { return c.keptWhole(q); }))
        return true;
      m_Terminated = true;
      return true;
    }
    return lmip != nullptr && lmip->LocalMaximumFound();
  }

  int32_t m_I, m_J;
  float m_SettleGate = 0.998f;
  bool m_Hit = false;
  bool m_Terminated = false;
};

/// A ray of two-level or importance-driven casting under way: its set-up (the countersink, the
/// footprint's list, the march), the scalar sample, the second level's intake and the pixel at the
/// end. The scalar loop and the packets share it.
class ObjectRay {
 public:
  using RaySample = RenderPrimitives::RaySample;
  using MarchPoint = RenderCalculations::MarchPoint;

  /// Intersects the ray of cell (i, j) and starts its march; a ray that misses gets the
  /// background pixel and hit() false.
  ObjectRay(const CastContext& n_Context, CastWorker& n_Worker, int32_t i, int32_t j, bool n_Importance);
  bool hit() const { return m_Hit; }
  /// The sample at p through its object's pipeline and on into the second level; true when the ray
  /// ends there.
  template <bool Clipping>
  [[gnu::always_inline]] bool sample(MarchPoint& p);
  /// After n_Object (of object n_ID) shaded n_Shaded at position n_Index: the importance's
  /// modulation in front of the most important object, the first level's compositing and the
  /// second level's; true when the ray ends there.
  [[gnu::always_inline]] bool take(const ResolvedPipeline& n_Object, uint16_t n_ID, RaySample& n_Shaded,
                                   int32_t n_Index) {
    RaySample* shaded = &n_Shaded;
    if (importance && direction.dotProd(shaded->Coords()) - planeTerm < depthMax)
      shaded = &w.importance->modifyRaySample(*shaded);
    n_Object.composite(*shaded);
    return toSecondLevel(n_ID, shaded->Color(), shaded->Opacity(), n_Index);
  }
  /// take() of two-level casting for a sample of colour n_Color and opacity n_Opacity that
  /// n_Object's DVR composites.
  [[gnu::always_inline]] bool takeColour(CompositingModels::DvrCompositingModelSW& n_Dvr, uint16_t n_ID,
                                         const RaySample::Color3& n_Color, float n_Opacity, int32_t n_Index) {
    assert(!importance);
    n_Dvr.compositeColor(n_Color, n_Opacity);
    return toSecondLevel(n_ID, n_Color, n_Opacity, n_Index);
  }
  /// The second level's collected samples (where it did not take them as they came), the
  /// background unless the opacity threshold ended the ray, and the pixel; n_Passed positions were
  /// visited.
  void finish(int32_t n_Passed);

  const CastContext& c;
  CastWorker& w;
  const bool importance;
  const ResolvedPipeline& second;
  /// The second level's DVR where its stages were resolved to it (else null: through its pipeline).
  CompositingModels::DvrCompositingModelSW* const secondDvr;
  const bool streamed;
  /// The ray starts deeper, at the countersink (importance).
  bool shifted = false;
  /// Short-gradient cells drop their samples (not on a shifted ray).
  bool shortCells = false;
  Tools::Vector3 direction;
  /// The plane term of the depth, the same for every sample of the ray.
  double planeTerm = 0.0;
  /// Samples in front of this depth are modulated by the importance (else none).
  double depthMax = -std::numeric_limits<double>::max();
  RenderCalculations::RayMarch march;
  int32_t count = 0;

 private:
  /// The first level's sample of object n_ID, shaded and composited, on into the second level.
  [[gnu::always_inline]] bool toSecondLevel(uint16_t n_ID, const RaySample::Color3& n_Color, float n_Opacity,
                                            int32_t n_Index) {
    ++w.shaded;
    m_Used |= uint32_t{1} << n_ID;
    if (!streamed) {
      w.ray.insertSample(RaySample(n_Color, n_Opacity, n_ID));
      return false;
    }
    // The second level takes the ray's samples in order as they come: once it is opaque enough it
    // takes no more, and nothing the first level does afterwards shows.
    if (second.opacity() >= c.thresholdOpacity) {
      m_Terminated = true;
      return true;
    }
    if (secondDvr != nullptr)
      secondDvr->compositeColor(n_Color, n_Opacity);
    else
      second.composite(RaySample(n_Color, n_Opacity, n_ID));
    // Nor once its pixel is settled (the gate as in normal casting).
    if (w.settlingSecond && w.settlingSecond->Opacity() > m_SettleGate) {
      if (dvrSettled(*w.settlingSecond, count - 1 - n_Index, c.pass->background, w.secondFloor)) return true;
      m_SettleGate = 1.0f - 0.5f * (1.0f - w.settlingSecond->Opacity());
    }
    return false;
  }

  int32_t m_I, m_J;
  uint32_t m_Used = 0;  // objects whose compositor took a sample
  float m_SettleGate = 0.998f;
  bool m_Hit = false;
  bool m_Terminated = false;
};

template <bool Clipping>
inline bool ObjectRay::sample(MarchPoint& p) {
  using RenderCalculations::FastInterpolationSW;
  c.weigh(p);
  RaySample sample(p.position);
  sample.Density(c.density(p, sample));
  sample.ObjectID(c.objectID(p, sample));
  const uint16_t id = sample.ObjectID();
  // An ID without an object record has no pipeline to take its sample.
  if (id >= CastWorker::MAXOBJECTS || !w.objects[id].present()) return false;
  if (Clipping && p.clipped && !c.grid.clip->keptWhole(id)) return false;
  const ResolvedPipeline& object = w.objects[id];
  if (p.inside && shortCells && object.needGradient() && c.grid.shortCells->isShort(p.cell.base))
    return false;
  if (object.lmip() && object.lmip()->LocalMaximumFound()) return false;
  RaySample& s = object.classify(sample);
  if (!(s.Opacity() > 0.0f)) return false;
  if (object.needGradient()) {
    std::optional<Tools::Gradient> g;
    if (importance && p.index == 0 && shifted && s.Density() != 0) {
      // The first sample on the cut surface takes the countersink's normal.
      g = c.footprint->modifyGradient(m_I, m_J, c.countersinkScale, c.rotation);
    } else if (double sums[3]; !shifted && p.inside && c.fastGradient && c.gradientSums(p.cell, sums)) {
      // Certainly below the threshold: no need to form the gradient.
      if (FastInterpolationSW::squaredLength(sums) < c.shortSquared) return false;
      g = FastInterpolationSW::gradientOf(sums, c.gradientScale);
    } else {
      g = c.gradient(p, s);
    }
    if (!g) return false;
    s.Gradient(*g);
    if (!shifted && s.Gradient().ScaledLength() < c.thresholdGradient) return false;
  }
  // Shading and the depths see the sample where it lies in render units.
  if (c.pass->anisotropic) s.Coords(c.pass->toRender(p.position));
  return take(object, id, object.shade(s), p.index);
}

/// Whether two-level casting can take its samples in packets: direct trilinear reads of densities
/// and stored gradients, and at least one object whose pipeline normal casting could take in
/// packets (the others' samples go one by one within the packets). Importance-driven casting stays
/// sample by sample: on a real scan most of its positions are transparent, and reading every
/// position's gradient in packets cost it more than it saved (measured on ch2 with atlas objects).
bool objectsPackable(const CastContext& n_Context, const CastWorker& n_Worker);
/// castObjectRay of two-level casting with the samples read in packets and those of packable
/// objects classified and shaded in packets, then taken one by one in order.
void castObjectRayPacked(const CastContext& n_Context, CastWorker& n_Worker, int32_t i, int32_t j);

/// Whether normal casting can take the general pipeline's samples in packets: direct trilinear
/// reads of densities and stored gradients, a table or linear classification, DVR, and Phong (or,
/// with shadingPackets, contour or tone).
bool packable(const CastContext& n_Context, const ResolvedPipeline& n_Pipeline);
/// castNormalRay with the samples read, classified and shaded in packets (vectors of the widest
/// kind the processor has, chosen at run time) and composited one by one in order.
void castNormalRayPacked(const CastContext& n_Context, CastWorker& n_Worker, int32_t i, int32_t j);
/// The ray of cell (i, j) by normal casting: the general pipeline front to back into its pixel.
void castNormalRay(const CastContext& n_Context, CastWorker& n_Worker, int32_t i, int32_t j);
/// The ray of cell (i, j) by two-level casting (or importance-driven casting when n_Importance):
/// every sample through its object's pipeline, then through the second-level DVR.
void castObjectRay(const CastContext& n_Context, CastWorker& n_Worker, int32_t i, int32_t j,
                   bool n_Importance);
/// The ray of cell (i, j) into the footprint.
void castFootprintRay(const CastContext& n_Context, CastWorker& n_Worker,
                      RenderPrimitives::Footprint& n_Footprint, int32_t i, int32_t j);

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
