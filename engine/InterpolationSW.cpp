/*
 * Reconstructs a sample's density or object ID from the eight voxels around it. Both methods
 * reject unknown modes before building a Cell, which supplies corner order, weights and voxel
 * coordinates. Nearest neighbour reads a single corner; trilinear blends all eight, but IDs are
 * labels, so their blend is only used to pick an existing corner ID. No state survives a call.
 */
#include "engine/InterpolationSW.h"

#include <cmath>

namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations {

using Volume::DataStructures::VolumeData;
using Volume::DataStructures::VoxelData;

uint16_t InterpolationSW::interpolate_Density(uint8_t intMode, const RenderPrimitives::RaySample& n_RaySample,
                                              const VolumeData& n_DataSet, double x_down, double x_up,
                                              double y_down, double y_up, double z_down, double z_up) const {
  if (intMode != BY_NEARESTNEIGHBOUR && intMode != BY_TRILINIEAR) return 0;
  const Cell cell(n_RaySample.Coords(), x_down, x_up, y_down, y_up, z_down, z_up);
  const VoxelData& voxels = n_DataSet.VoxelDataset();
  if (intMode == BY_NEARESTNEIGHBOUR) {
    const int k = cell.nearestCorner();
    return voxels.getVoxelDensity(cell.column(k), cell.row(k), cell.depth(k));
  }
  // With bounds one apart and the position between them, the weights are non-negative and sum to
  // 1, so the result stays within the corner densities and fits 16 bits.
  double sum = 0.0;
  for (int k = 0; k < 8; ++k) {
    sum += cell.weight(k) *
           static_cast<double>(voxels.getVoxelDensity(cell.column(k), cell.row(k), cell.depth(k)));
  }
  // Rounds by the current floating-point mode; under the default, halves go to even, so 2.5 gives
  // 2.
  return static_cast<uint16_t>(std::nearbyint(sum));
}

uint16_t InterpolationSW::interpolate_ObjectID(uint8_t intMode,
                                               const RenderPrimitives::RaySample& n_RaySample,
                                               const VolumeData& n_DataSet, double x_down, double x_up,
                                               double y_down, double y_up, double z_down, double z_up) const {
  if (intMode != BY_NEARESTNEIGHBOUR && intMode != BY_TRILINIEAR) return 0;
  const Cell cell(n_RaySample.Coords(), x_down, x_up, y_down, y_up, z_down, z_up);
  const VoxelData& voxels = n_DataSet.VoxelDataset();
  if (intMode == BY_NEARESTNEIGHBOUR) {
    const int k = cell.nearestCorner();
    return voxels.getVoxelObjectID(cell.column(k), cell.row(k), cell.depth(k));
  }
  uint16_t ids[8];
  double sum = 0.0;
  for (int k = 0; k < 8; ++k) {
    ids[k] = voxels.getVoxelObjectID(cell.column(k), cell.row(k), cell.depth(k));
    sum += cell.weight(k) * static_cast<double>(ids[k]);
  }
  const double v = std::nearbyint(sum);
  // The corner ID nearest to the weighted value, so that only IDs present in the cell come out.
  int best = 0;
  double bestDifference = std::fabs(static_cast<double>(ids[0]) - v);
  // Strict comparison keeps the lowest corner on a tie: IDs 0 and 4 at half weight each blend to
  // 2, equally far from both, and the earlier corner's ID wins.
  for (int k = 1; k < 8; ++k) {
    const double difference = std::fabs(static_cast<double>(ids[k]) - v);
    if (difference < bestDifference) {
      bestDifference = difference;
      best = k;
    }
  }
  return ids[best];
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations
