#pragma once

#include <cstdint>
#include <optional>

#include "engine/RaySample.h"
#include "math/Gradient.h"
#include "volume/VolumeData.h"

namespace Pramo::Interfaces {

/// Gradient reconstruction at a sample's position; absent for an unknown interpolation code.
class IGradientInterpolation {
 public:
  virtual ~IGradientInterpolation() = default;
  virtual std::optional<Tools::Gradient> interpolateGradient(
      uint8_t intMode, uint8_t grMode, const RenderPrimitives_RaySample& n_RaySample,
      const Volume::DataStructures::VolumeData& n_DataSet, double x_down, double x_up, double y_down,
      double y_up, double z_down, double z_up) const = 0;
};

}  // namespace Pramo::Interfaces
