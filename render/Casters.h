#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/CastingOptions.h"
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
  bool fastGradient = false;  // trilinear stored gradients read directly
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
    if (n_Point.inside && options.directReads) n_Point.cell.weighAt(n_Point.position);
  }
  uint16_t density(const MarchPoint& n_Point, const RaySample& n_Sample) const;
  uint16_t objectID(const MarchPoint& n_Point, const RaySample& n_Sample) const;
  std::optional<Tools::Gradient> gradient(const MarchPoint& n_Point, const RaySample& n_Sample) const;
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

inline uint16_t CastContext::objectID(const MarchPoint& n_Point, const RaySample& n_Sample) const {
  if (n_Point.inside && fastObjectID) return grid.fast.trilinearObjectID(n_Point.cell);
  double xd, xu, yd, yu, zd, zu;
  n_Point.bounds(xd, xu, yd, yu, zd, zu);
  if (n_Point.inside && options.directReads &&
      voxelIDMode == RenderCalculations::InterpolationSW::BY_NEARESTNEIGHBOUR) {
    const int k = RenderCalculations::FastInterpolationSW::nearestCorner(n_Sample.Coords(), n_Point.cell, xd,
                                                                         xu, yd, yu, zd, zu);
    return Volume::DataStructures::VoxelData::getVoxelObjectID(
        grid.fast.word(grid.fast.corner(n_Point.cell, k)));
  }
  return interpolation.interpolate_ObjectID(voxelIDMode, n_Sample, *data, xd, xu, yd, yu, zd, zu);
}

inline std::optional<Tools::Gradient> CastContext::gradient(const MarchPoint& n_Point,
                                                            const RaySample& n_Sample) const {
  if (n_Point.inside && fastGradient) return grid.fast.trilinearStoredGradient(n_Point.cell, gradientScale);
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
  /// The view direction the worker's shading models hold, set per ray.
  std::shared_ptr<Tools::Vector3> direction = std::make_shared<Tools::Vector3>();
  uint64_t samples = 0;
  /// Samples shaded and composited.
  uint64_t shaded = 0;
};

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
