/*
 * Computes the gradient at a sample by running the estimator on the data set during the call, at
 * the corners of the sample's cell, and leaves picking or blending, normalising and scaling to the
 * cell.
 */
#include "engine/GradientInterpolationWithPreCalcSW.h"

#include <array>

#include "engine/InterpolationSW.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations {

using Tools::Gradient;

std::optional<Gradient> GradientInterpolationWithPreCalcSW::interpolateGradient(
    uint8_t intMode, uint8_t grMode, const RenderPrimitives::RaySample& n_RaySample,
    const Volume::DataStructures::VolumeData& n_DataSet, double x_down, double x_up, double y_down,
    double y_up, double z_down, double z_up) const {
  // Past these two checks, each two-way choice below can take "not the first code" to mean the
  // second.
  if (intMode != BY_NEARESTNEIGHBOUR && intMode != BY_TRILINIEAR) return std::nullopt;
  if (grMode != GradientEstimationSW::BY_DIFFERENCES && grMode != GradientEstimationSW::BY_4DREGRESSION) {
    return std::nullopt;
  }
  const bool byDifferences = grMode == GradientEstimationSW::BY_DIFFERENCES;
  const double scale =
      byDifferences ? m_Estimator.scaleFactorDifferences() : m_Estimator.scaleFactorRegression();
  const InterpolationSW::Cell cell(n_RaySample.Coords(), x_down, x_up, y_down, y_up, z_down, z_up);
  // The cell calls this back once for nearest neighbour but eight times for trilinear, so the
  // interpolation mode sets how many estimates a sample costs.
  const auto estimate = [&](int k) {
    return byDifferences
               ? m_Estimator.calculate_NormalEstimation(cell.column(k), cell.row(k), cell.depth(k), n_DataSet)
               : m_Estimator.calculate_4DLinerRegressionEstimation(cell.column(k), cell.row(k), cell.depth(k),
                                                                   n_DataSet);
  };

  return cell.gradient(intMode == BY_NEARESTNEIGHBOUR, scale, estimate,
                       m_Anisotropic ? m_RenderScale.data() : nullptr);
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations
