/*
 * Interface for rebuilding a density or an object ID inside a voxel cell, with the same mode,
 * sample, data set and six cell bounds for both calls.
 */
#pragma once

#include <cstdint>

#include "engine/RaySample.h"
#include "volume/VolumeData.h"

namespace Pramo::Interfaces {

/// Density and object-ID reconstruction at a sample's position from its cell's eight voxels.
class IInterpolation {
 public:
  virtual ~IInterpolation() = default;
  // The plain 16-bit result has no absent state, unlike the optional of IGradientInterpolation.
  virtual uint16_t interpolate_Density(uint8_t intMode, const RenderPrimitives_RaySample& n_RaySample,
                                       const Volume::DataStructures::VolumeData& n_DataSet, double x_down,
                                       double x_up, double y_down, double y_up, double z_down,
                                       double z_up) const = 0;
  // IDs are labels: a mean of 2 and 4 would name object 3, which need not be in the cell.
  virtual uint16_t interpolate_ObjectID(uint8_t intMode, const RenderPrimitives_RaySample& n_RaySample,
                                        const Volume::DataStructures::VolumeData& n_DataSet, double x_down,
                                        double x_up, double y_down, double y_up, double z_down,
                                        double z_up) const = 0;
};

}  // namespace Pramo::Interfaces
