#pragma once

#include "volume/GradientEstimationSW.h"
#include "volume/VolumeData.h"

namespace Pramo::Testing {

/// Stores the central-difference gradient of every voxel, as precomputing them leaves a data set.
inline void storeGradients(Volume::DataStructures::VolumeData& n_Data) {
  const VolumeRenderer::SWVolumeRenderer::RenderCalculations::GradientEstimationSW estimator;
  const auto& dims = n_Data.VolumeDimension();
  for (uint16_t z = 0; z < dims[2]; ++z)
    for (uint16_t y = 0; y < dims[1]; ++y)
      for (uint16_t x = 0; x < dims[0]; ++x)
        n_Data.VoxelDataset().setVoxelGradient(x, y, z,
                                               estimator.calculate_NormalEstimation(x, y, z, n_Data));
  n_Data.GradientsPreCalculated(true);
}

}  // namespace Pramo::Testing
