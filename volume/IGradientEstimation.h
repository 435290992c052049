#pragma once

#include <array>
#include <cstdint>

namespace Pramo::Volume::DataStructures {
class VolumeData;
}

namespace Pramo::Interfaces {

/// Estimates the (unnormalised) density gradient at a voxel, in density units.
class IGradientEstimation {
 public:
  virtual ~IGradientEstimation() = default;
  virtual std::array<float, 3> calculate_NormalEstimation(
      uint16_t n_Column, uint16_t n_Row, uint16_t n_Depth,
      const Volume::DataStructures::VolumeData& n_Data) const = 0;
  virtual std::array<float, 3> calculate_4DLinerRegressionEstimation(
      uint16_t n_Column, uint16_t n_Row, uint16_t n_Depth,
      const Volume::DataStructures::VolumeData& n_Data) const = 0;
};

}  // namespace Pramo::Interfaces
