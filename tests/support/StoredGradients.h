#pragma once

#include "volume/GradientEstimationSW.h"
#include "volume/VolumeData.h"

namespace Pramo::Testing {

/// How storeGradients estimates each voxel's gradient.
enum class Estimate { CentralDifferences, LinearRegression };

/// Stores the estimated gradient of every voxel, as precomputing them leaves a data set (central
/// differences unless told otherwise).
inline void storeGradients(Volume::DataStructures::VolumeData& n_Data,
                           Estimate n_Estimate = Estimate::CentralDifferences) {
  const VolumeRenderer::SWVolumeRenderer::RenderCalculations::GradientEstimationSW estimator;
  const auto& dims = n_Data.VolumeDimension();
  for (uint16_t z = 0; z < dims[2]; ++z)
    for (uint16_t y = 0; y < dims[1]; ++y)
      for (uint16_t x = 0; x < dims[0]; ++x)
        n_Data.VoxelDataset().setVoxelGradient(
            x, y, z,
            n_Estimate == Estimate::CentralDifferences
                ? estimator.calculate_NormalEstimation(x, y, z, n_Data)
                : estimator.calculate_4DLinerRegressionEstimation(x, y, z, n_Data));
  n_Data.GradientsPreCalculated(true);
}

}  // namespace Pramo::Testing
