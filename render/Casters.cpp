#include "render/Casters.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "math/Error.h"
#include "volume/VoxelData.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

namespace {

using RenderCalculations::FastInterpolationSW;
using RenderCalculations::InterpolationSW;
using RenderCalculations::MarchGrid;
using RenderCalculations::MarchPoint;
using RenderCalculations::MarchRules;
using RenderPrimitives::RaySample;
using Tools::Vector3;
using Volume::DataStructures::VoxelData;

constexpr double NOSHIFT = -std::numeric_limits<double>::max();

int signOf(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

}  // namespace

// A later sample adds x ≤ fl((1 − A)·α) to a channel (its colour lies in [0, 1]), and that same
// product is what the opacity grows by, less at most half a spacing of its rounding; so all the
// additions left sum to at most (1 − A) plus that rounding per sample, each addition rounding by
// at most half a spacing itself, and the background adds at most fl(B·background) (B only
// shrinks). Intensities only grow (up to the clamp at 1): a channel whose byte that upper bound
// leaves as it is, is settled. Needs every opacity in [0, 1].
//
// A colour down to −floor lets an addition take away at most floor and its rounding (half a spacing
// below 2), never more; the background takes nothing away. So no later value lies below the value
// now less that much per position left, and a channel whose byte that lower bound leaves as it is too
// is settled.
bool dvrSettled(const CompositingModels::DvrCompositingModelSW& n_Dvr, int64_t n_Remaining,
                const Interfaces::Color3& n_Background, float n_ColourFloor) {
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
    if (Tools::toByte(value) != Tools::toByte(high)) return false;
    if (n_ColourFloor > 0.0f) {
      const double lower =
          static_cast<double>(value) -
          static_cast<double>(n_Remaining) * (static_cast<double>(n_ColourFloor) + ADDROUNDING) - 1e-9;
      float low = static_cast<float>(lower);
      if (static_cast<double>(low) > lower) low = std::nextafter(low, -2.0f);
      if (Tools::toByte(value) != Tools::toByte(low)) return false;
    }
  }
  return true;
}

NormalRay::NormalRay(const CastContext& n_Context, CastWorker& n_Worker, int32_t i, int32_t j)
    : c(n_Context),
      w(n_Worker),
      pipeline(n_Worker.global),
      lmip(pipeline.lmip()),
      settling(n_Context.options.settledPixels ? pipeline.settlingDvr() : nullptr),
      needGradient(pipeline.needGradient()),
      march(n_Context.grid),
      m_I(i),
      m_J(j) {
  const RenderPass& pass = *c.pass;
  const Vector3& d = c.rayDirection(i, j);
  *w.direction = d;
  Vector3 entry, exit;
  if (!pass.intersect(pass.origin(i, j), d, entry, exit)) {
    pass.writeBackground(i, j);
    return;
  }
  m_Hit = true;
  count = pass.sampleCount(entry, exit);
  pipeline.reset();
  MarchRules rules;
  rules.skipBits = MarchGrid::SKIPALWAYS;
  rules.reach = true;
  // A short gradient drops the sample whatever its density.
  rules.shortCells = needGradient;
  rules.prefetchGradients = needGradient && c.fastGradient && c.gradientBricks == nullptr;
  // Far enough ahead that a packet's reads find their lines arriving (measured on a real scan).
  rules.lookAhead = 6;
  Vector3 start = entry, step = d.multSkalar(pass.samplingDistance);
  pass.marchInVoxels(start, step);
  march.start(start, step, endsBefore(0) ? 0 : count, rules);
}

void NormalRay::finish(int32_t n_Passed) {
  w.samples += static_cast<uint64_t>(n_Passed);
  if (!m_Terminated) pipeline.renderer().doCompositingBackground(c.pass->background);
  c.pass->writePixel(m_I, m_J, pipeline.renderer().getIntensity());
}

namespace {

template <bool Clipping>
void castNormalSamples(const CastContext& c, CastWorker& w, int32_t i, int32_t j) {
  NormalRay ray(c, w, i, j);
  if (!ray.hit()) return;
  MarchPoint p;
  while (ray.march.next<Clipping>(p)) {
    if (Clipping && p.clipped && !c.keptWhole(p)) continue;
    if (!normalSample(c, ray.pipeline, ray.needGradient, p)) continue;
    if (ray.afterSample<Clipping>(p.index, p.position)) break;
  }
  ray.finish(ray.march.passed());
}

}  // namespace

void castNormalRay(const CastContext& c, CastWorker& w, int32_t i, int32_t j) {
  if (c.options.packets && packable(c, w.global)) {
    castNormalRayPacked(c, w, i, j);
    return;
  }
  if (c.grid.clip != nullptr)
    castNormalSamples<true>(c, w, i, j);
  else
    castNormalSamples<false>(c, w, i, j);
}

namespace {

template <bool Clipping>
void castObjectSamples(const CastContext& c, CastWorker& w, int32_t i, int32_t j, bool n_Importance) {
  ObjectRay ray(c, w, i, j, n_Importance);
  if (!ray.hit()) return;
  MarchPoint p;
  while (ray.march.next<Clipping>(p))
    if (ray.sample<Clipping>(p)) {
      ray.finish(p.index + 1);
      return;
    }
  ray.finish(ray.march.passed());
}

}  // namespace

ObjectRay::ObjectRay(const CastContext& n_Context, CastWorker& n_Worker, int32_t i, int32_t j,
                     bool n_Importance)
    : c(n_Context),
      w(n_Worker),
      importance(n_Importance),
      second(n_Worker.global),
      secondDvr(n_Worker.global.dvr()),
      streamed(n_Context.options.streamedSecondLevel),
      march(n_Context.grid),
      m_I(i),
      m_J(j) {
  const RenderPass& pass = *c.pass;
  const Vector3& d = c.rayDirection(i, j);
  *w.direction = d;
  direction = d;
  const Vector3 origin = pass.origin(i, j);
  Vector3 entry, exit;
  if (!pass.intersect(origin, d, entry, exit)) {
    pass.writeBackground(i, j);
    return;
  }
  m_Hit = true;
  // Rays near the most important object's silhouette start deeper: the countersink.
  if (importance) {
    const double entryDepth = pass.distance(d, entry);
    const double newDepth = c.footprint->calculateDistanceOfNewStartingPoint(i, j);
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
  count = pass.sampleCount(entry, exit);
  second.reset();
  if (importance) {
    const bool listed = c.footprint->getFootprintArrayList(i, j, w.footprintList);
    w.importance->setFootprintArrayList(listed ? &w.footprintList : nullptr);
    w.importance->doCompositing();
    depthMax = c.footprint->calculateDepthOfObjectWithMaxImpAlongFootprintAL(i, j);
  }
  if (!streamed) {
    w.ray.clearRay();
    w.ray.setRayCapacity(count);
  }
  planeTerm = d.dotProd(pass.leftBottom);

  MarchRules rules;
  // A shifted ray takes every visible sample whatever its gradient.
  rules.skipBits = shifted ? MarchGrid::SKIPSHIFTED : MarchGrid::SKIPALWAYS;
  // Whichever object the sample turns out to belong to drops it: every gradient this cell can
  // give is short, so its density and object need no reading.
  rules.shortCells = !shifted;
  rules.shortRequires = MarchGrid::ALLTHRESHOLDED;
  rules.prefetchGradients = c.fastGradient && c.gradientBricks == nullptr;
  Vector3 start = entry, step = d.multSkalar(pass.samplingDistance);
  pass.marchInVoxels(start, step);
  march.start(start, step, count, rules);
  shortCells = c.grid.shortCells != nullptr && !shifted;
}

void ObjectRay::finish(int32_t n_Passed) {
  const RenderPass& pass = *c.pass;
  if (!streamed) {
    for (const RaySample& collected : w.ray.samples()) {
      if (second.opacity() >= c.thresholdOpacity) {
        m_Terminated = true;
        break;
      }
      second.composite(collected);
    }
  }
  w.samples += static_cast<uint64_t>(n_Passed);
  if (!m_Terminated) second.renderer().doCompositingBackground(pass.background);
  pass.writePixel(m_I, m_J, second.renderer().getIntensity());

  // Every object whose compositor took a sample starts the next ray reset again.
  for (int id = 0; id < CastWorker::MAXOBJECTS; ++id)
    if ((m_Used & (uint32_t{1} << id)) != 0) w.objects[id].reset();
}

void castObjectRay(const CastContext& c, CastWorker& w, int32_t i, int32_t j, bool n_Importance) {
  if (!n_Importance && c.options.packets && objectsPackable(c, w)) {
    castObjectRayPacked(c, w, i, j);
    return;
  }
  if (c.grid.clip != nullptr)
    castObjectSamples<true>(c, w, i, j, n_Importance);
  else
    castObjectSamples<false>(c, w, i, j, n_Importance);
}

namespace {

template <bool Clipping>
void castFootprintSamples(const CastContext& c, CastWorker& w, RenderPrimitives::Footprint& n_Footprint,
                          int32_t i, int32_t j) {
  using RenderCalculations::InterpolationSW;
  const RenderPass& pass = *c.pass;
  const Vector3& d = c.rayDirection(i, j);
  Vector3 entry, exit;
  if (!pass.intersect(pass.origin(i, j), d, entry, exit)) return;
  const int32_t n = pass.sampleCount(entry, exit);
  w.samples += static_cast<uint64_t>(n);
  // From the exit point towards the viewer, so that each object's first sample is its rearmost;
  // object IDs by the nearest neighbour.
  const MarchGrid& grid = n_Footprint.marchGrid();
  const bool direct = grid.options.directReads;
  MarchRules rules;
  // Every ID a sample of a brick can read is known already: its positions change nothing.
  rules.knownObjects = grid.options.emptyBricks;
  RenderCalculations::RayMarch march(grid);
  Vector3 start = exit, step = n_Footprint.stepTowardsViewer(d);
  pass.marchInVoxels(start, step);
  march.start(start, step, n, rules);
  uint16_t known = n_Footprint.knownObjects(i, j);
  MarchPoint p;
  while (true) {
    march.knownObjects(known);
    if (!march.next<Clipping>(p)) break;
    if (p.inside && direct) p.cell.axesAt(p.position);
    uint16_t id = 0;
    try {
      id = objectIDAt(grid, c.interpolation, *c.data, direct, InterpolationSW::BY_NEARESTNEIGHBOUR, p);
    } catch (...) {
      rethrowAsError();
    }
    if (id >= RenderPrimitives::Footprint::MAXELEMENTS || (known & (1u << id)) != 0) continue;
    if (Clipping && p.clipped && !grid.clip->keptWhole(id)) continue;
    known = static_cast<uint16_t>(known | (1u << id));
    n_Footprint.recordObject(i, j, id, pass.anisotropic ? pass.toRender(p.position) : p.position, d);
  }
}

}  // namespace

void castFootprintRay(const CastContext& c, CastWorker& w, RenderPrimitives::Footprint& n_Footprint,
                      int32_t i, int32_t j) {
  if (n_Footprint.marchGrid().clip != nullptr)
    castFootprintSamples<true>(c, w, n_Footprint, i, j);
  else
    castFootprintSamples<false>(c, w, n_Footprint, i, j);
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
