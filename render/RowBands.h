#pragma once

#include <cstdint>
#include <vector>

#include "render/RenderMachineSW.h"
#include "volume/VolumePart.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

/// A frame's rows of rays split into contiguous bands, one per process, from the geometry alone,
/// so that the bands are known before a voxel is read: each row's cost is estimated by its rays'
/// sample counts, and each band's rays give the box of voxels that their samples can read. Which
/// rows a process casts never changes a byte of the frame.
class RowBands {
 public:
  using RowRange = RenderMachineSW::RowRange;
  using ImagePlane = RenderPrimitives::ImagePlane;
  using Dimensions = Volume::DataStructures::Dimensions;

  /// One row of rays: its estimated cost and the box around its rays' entry and exit points.
  struct Row {
    /// One per ray, plus the ray's samples.
    int64_t Cost = 0;
    /// The box of the entry and exit points of the rays that hit (Lower above Upper: none does).
    double Lower[3] = {1e300, 1e300, 1e300};
    double Upper[3] = {-1e300, -1e300, -1e300};
    bool hit() const { return Lower[0] <= Upper[0]; }
  };

  /// Every row of the ray grid that a machine with n_Plane (n_Resolution rays per side) casts over a
  /// volume of n_Dimensions, the rays and their directions as the machine has them (in render units
  /// n_Scale per voxel; the boxes in voxels).
  static std::vector<Row> measure(const ImagePlane& n_Plane, int32_t n_Resolution,
                                  const Dimensions& n_Dimensions, double n_SamplingDistance,
                                  int n_Threads = 0, const Volume::Spacing& n_Scale = Volume::UNITSPACING);
  /// n_Parts contiguous bands in row order whose costs are as even as whole rows allow (a band may be
  /// empty when there are fewer rows than parts).
  static std::vector<RowRange> split(const std::vector<Row>& n_Rows, int n_Parts);
  /// The voxels that the samples of rows n_Band can read: every sample lies on its ray between entry
  /// and exit (the footprint's walk back and the moved starts of importance-driven casting too), and
  /// its interpolation reads the corners of its cell; one voxel more on every side covers the rounding
  /// of positions that are accumulated step by step.
  static Volume::VoxelBox sampleBox(const std::vector<Row>& n_Rows, const RowRange& n_Band,
                                    const Dimensions& n_Dimensions);
};

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
