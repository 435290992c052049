#pragma once

// Procedural volumes: grids and data sets filled from a function of the voxel position.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "volume/VolumeData.h"

namespace Pramo::Testing {

using Volume::DataStructures::Dimensions;
using Volume::DataStructures::VolumeData;

/// A value per voxel position (x, y, z) of the grid.
using DensityOf = std::function<uint16_t(int x, int y, int z)>;
using GradientOf = std::function<std::array<float, 3>(int x, int y, int z)>;
/// (density, object ID) per voxel position.
using VoxelOf = std::function<std::pair<uint16_t, uint16_t>(int x, int y, int z)>;

/// A bare grid (density scope 4096, no objects, no histograms) whose voxel (x, y, z) holds
/// n_Density(x, y, z) and object ID n_ObjectID(x, y, z), or 0 without one.
VolumeData gridOf(const Dimensions& n_Dims, const DensityOf& n_Density, const DensityOf& n_ObjectID = {});

/// A bare grid whose stored gradient at (x, y, z) is n_Gradient(x, y, z), marked as precomputed.
VolumeData gradientGridOf(const Dimensions& n_Dims, const GradientOf& n_Gradient);

/// A data set (density scope 4096) of the general object "Allgemein" alone, every voxel counted
/// in its histogram.
VolumeData generalDataSetOf(const Dimensions& n_Dims, const DensityOf& n_Density);

/// One object of a segmented data set.
struct SceneObject {
  std::string description;
  uint16_t importance = 0;
  std::shared_ptr<Interfaces::IRenderer> renderer;
};

/// A data set (density scope 4096) with the objects in key order, the first one the general
/// object, whose voxel (x, y, z) holds n_Voxel(x, y, z) = (density, object ID), each counted in its
/// object's histogram.
std::shared_ptr<VolumeData> segmentedDataSet(const Dimensions& n_Dims,
                                             const std::vector<SceneObject>& n_Objects,
                                             const VoxelOf& n_Voxel);

}  // namespace Pramo::Testing
