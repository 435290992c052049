/*
 * Computes the gradient at a sample from gradients already stored with the voxels, so an estimator
 * is needed only at construction, for the two scale factors.
 */
#include "engine/GradientInterpolationWithoutPreCalcSW.h"

#include <array>

#include "engine/InterpolationSW.h"
#include "volume/GradientEstimationSW.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations {

using Tools::Gradient;

GradientInterpolationWithoutPreCalcSW::GradientInterpolationWithoutPreCalcSW() {
  // The estimator is dropped once its factors are copied, so they stay fixed for this object's
  // lifetime.
  const GradientEstimationSW estimator;
  m_ScaleFactorDifferences = estimator.scaleFactorDifferences();
  m_ScaleFactorRegression = estimator.scaleFactorRegression();
}

std::optional<Gradient> GradientInterpolationWithoutPreCalcSW::interpolateGradient(
    uint8_t intMode, uint8_t grMode, const RenderPrimitives::RaySample& n_RaySample,
    const Volume::DataStructures::VolumeData& n_DataSet, double x_down, double x_up, double y_down,
    double y_up, double z_down, double z_up) const {
  if (intMode != BY_NEARESTNEIGHBOUR && intMode != BY_TRILINIEAR) return std::nullopt;
  if (grMode != GradientEstimationSW::BY_DIFFERENCES && grMode != GradientEstimationSW::BY_4DREGRESSION) {
    return std::nullopt;
  }
  // grMode selects just this factor; the same stored gradients are read for both codes.
  const double scale =
      grMode == GradientEstimationSW::BY_DIFFERENCES ? m_ScaleFactorDifferences : m_ScaleFactorRegression;
  const InterpolationSW::Cell cell(n_RaySample.Coords(), x_down, x_up, y_down, y_up, z_down, z_up);
  const auto& voxels = n_DataSet.VoxelDataset();
  // A non-null scale divides before normalising, so it changes direction as well as length: (3, 0,
  // 8) with scale (1, 1, 2) becomes (3, 0, 4), length 5.
  return cell.gradient(
      intMode == BY_NEARESTNEIGHBOUR, scale,
      [&](int k) { return voxels.getVoxelGradient(cell.column(k), cell.row(k), cell.depth(k)); },
      m_Anisotropic ? m_RenderScale.data() : nullptr);
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations
