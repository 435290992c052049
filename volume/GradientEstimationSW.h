#pragma once

#include <array>
#include <cstdint>

#include "volume/IGradientEstimation.h"

namespace Pramo::Volume::DataStructures {
class VoxelData;
}

namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations {

/// Central differences and 4D linear regression at a voxel; neighbours outside the grid read 0.
class GradientEstimationSW final : public Interfaces::IGradientEstimation {
 public:
  static constexpr int8_t BY_DIFFERENCES = 0;
  static constexpr int8_t BY_4DREGRESSION = 1;

  /// Computes both scale factors from `DataLoader::DensityScope` as it is now.
  GradientEstimationSW();

  std::array<float, 3> calculate_NormalEstimation(
      uint16_t n_Column, uint16_t n_Row, uint16_t n_Depth,
      const Volume::DataStructures::VolumeData& n_Data) const override;
  std::array<float, 3> calculate_4DLinerRegressionEstimation(
      uint16_t n_Column, uint16_t n_Row, uint16_t n_Depth,
      const Volume::DataStructures::VolumeData& n_Data) const override;

  //! @{ \name the same operations on a grid
  std::array<float, 3> calculate_NormalEstimation(uint16_t n_Column, uint16_t n_Row, uint16_t n_Depth,
                                                  const Volume::DataStructures::VoxelData& n_Grid) const;
  std::array<float, 3> calculate_4DLinerRegressionEstimation(
      uint16_t n_Column, uint16_t n_Row, uint16_t n_Depth,
      const Volume::DataStructures::VoxelData& n_Grid) const;
  //! @}

  /// The gradients of the n_Count voxels (n_X … n_X + n_Count − 1, n_Y, n_Z) of n_Grid by n_Method
  /// (BY_DIFFERENCES or BY_4DREGRESSION), three floats per voxel into n_Out: each the bits of the
  /// per-voxel operation. With n_Vectors the voxels whose neighbours all lie inside the grid are done
  /// several at once (the widest vectors the processor has). The voxels lie inside the grid.
  void calculate_RowGradients(int8_t n_Method, const Volume::DataStructures::VoxelData& n_Grid, uint16_t n_X,
                              uint16_t n_Y, uint16_t n_Z, uint32_t n_Count, float* n_Out,
                              bool n_Vectors = true) const;

  /// The gradients of every voxel of slice n_Z by n_Method (BY_DIFFERENCES or BY_4DREGRESSION),
  /// three floats per voxel in storage order into n_Out: each the bits of the per-voxel operation.
  /// With n_Vectors the voxels whose neighbours all lie inside the grid are done several at once
  /// (the widest vectors the processor has).
  void calculate_SliceGradients(int8_t n_Method, const Volume::DataStructures::VolumeData& n_Data,
                                uint16_t n_Z, float* n_Out, bool n_Vectors = true) const;

  /// The largest gradient magnitude each method can produce.
  double scaleFactorDifferences() const { return m_scaleFactorDifferences; }
  double scaleFactorRegression() const { return m_scaleFactorRegression; }

 private:
  double m_scaleFactorDifferences;
  double m_scaleFactorRegression;
};

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations
