/*
 * Divides a frame's rows among processes by estimated work and finds the voxels each share needs.
 * Ray geometry alone gives every row a cost and a box of hit points; a prefix sum over the costs
 * then places the cuts between bands, and the boxes of a band's rows merge into one clamped voxel
 * box. The measured rows feed both later steps, so they must come first and stay in row order.
 */
#include "render/RowBands.h"

#include <algorithm>
#include <cmath>

#include "engine/ImagePlane.h"
#include "math/Parallel.h"
#include "render/RenderPass.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

std::vector<RowBands::Row> RowBands::measure(const ImagePlane& n_Plane, int32_t n_Resolution,
                                             const Dimensions& n_Dimensions, double n_SamplingDistance,
                                             int n_Threads, const Volume::Spacing& n_Scale) {
  RenderPass pass;
  RenderMachineSW::describeRayGrid(n_Plane, n_Resolution, n_Dimensions, n_SamplingDistance, pass, n_Scale);
  std::vector<Row> rows(static_cast<size_t>(std::max(pass.rows, 0)));
  // Without columns or a view direction the rows keep cost 0 and no hit; split then puts them all
  // in the first band.
  if (rows.empty() || pass.columns <= 0 || !n_Plane.ViewDirection()) return rows;
  const DirectionSequence directions(*n_Plane.ViewDirection());
  // Each call writes only its own row, so the threads need no lock.
  Tools::parallelFor(pass.rows, n_Threads, [&](int n_Row, int) {
    Row& row = rows[static_cast<size_t>(n_Row)];
    row.Cost = pass.columns;
    for (int32_t i = 0; i < pass.columns; ++i) {
      Tools::Vector3 entry, exit;
      // The direction depends on the ray's grid index, not on casting order, so rows can be
      // measured in any order.
      const Tools::Vector3& d = directions.ray(pass.rayIndex(i, n_Row));
      if (!pass.intersect(pass.origin(i, n_Row), d, entry, exit)) continue;
      row.Cost += pass.sampleCount(entry, exit);
      // The box is of the voxels the samples read.
      if (pass.anisotropic) entry = pass.toVoxels(entry), exit = pass.toVoxels(exit);
      for (const Tools::Vector3* p : {&entry, &exit}) {
        for (int a = 0; a < 3; ++a) {
          row.Lower[a] = std::min(row.Lower[a], p->getItem(a));
          row.Upper[a] = std::max(row.Upper[a], p->getItem(a));
        }
      }
    }
  });
  return rows;
}

std::vector<RowBands::RowRange> RowBands::split(const std::vector<Row>& n_Rows, int n_Parts) {
  const int parts = std::max(n_Parts, 1);
  const auto count = static_cast<int32_t>(n_Rows.size());
  // before[j]: the cost of the rows below row j.
  std::vector<int64_t> before(n_Rows.size() + 1, 0);
  for (size_t j = 0; j < n_Rows.size(); ++j) before[j + 1] = before[j] + n_Rows[j].Cost;
  const int64_t total = before.back();
  std::vector<RowRange> bands(static_cast<size_t>(parts));
  int32_t first = 0;
  for (int k = 0; k < parts; ++k) {
    int32_t last = count;
    if (k + 1 < parts) {
      // The cut nearest to k + 1 shares of the cost, never before the band's first row.
      const long double target = static_cast<long double>(total) * (k + 1) / parts;
      // Costs 3, 5, 2 in two parts: the target is 5 and the sums are 0, 3, 8, 10, so the walk
      // stops after row 0.
      last = first;
      while (last < count && static_cast<long double>(before[static_cast<size_t>(last) + 1]) <= target)
        ++last;
      // Here 8 - 5 = 3 is not below 5 - 3 = 2, so the cut stays and the bands cost 3 and 7. A tie
      // also keeps the earlier cut.
      if (last < count && static_cast<long double>(before[static_cast<size_t>(last) + 1]) - target <
                              target - static_cast<long double>(before[static_cast<size_t>(last)]))
        ++last;
    }
    bands[static_cast<size_t>(k)] = RowRange{first, last};
    first = last;
  }
  return bands;
}

Volume::VoxelBox RowBands::sampleBox(const std::vector<Row>& n_Rows, const RowRange& n_Band,
                                     const Dimensions& n_Dimensions) {
  double lower[3] = {1e300, 1e300, 1e300}, upper[3] = {-1e300, -1e300, -1e300};
  const int32_t first = std::max(n_Band.First, 0);
  const int32_t last = std::min(n_Band.Last, static_cast<int32_t>(n_Rows.size()));
  for (int32_t j = first; j < last; ++j) {
    const Row& row = n_Rows[static_cast<size_t>(j)];
    if (!row.hit()) continue;
    for (int a = 0; a < 3; ++a) {
      lower[a] = std::min(lower[a], row.Lower[a]);
      upper[a] = std::max(upper[a], row.Upper[a]);
    }
  }
  Volume::VoxelBox box;
  // A row that hits widens all three axes, so testing one is enough to detect a band without hits.
  if (!(lower[0] <= upper[0])) return box;
  for (int a = 0; a < 3; ++a) {
    // The corners of a position's cell are ⌊p⌋ and ⌊p⌋ + 1; a voxel more for the rounding.
    const double limit = static_cast<double>(n_Dimensions[a]) - 1.0;
    box.Lower[a] = static_cast<int32_t>(std::clamp(std::floor(lower[a]) - 1.0, 0.0, limit));
    // An upper position of 7.6 gives 9: cell corner 8 plus the spare voxel, cut to the last index.
    box.Upper[a] = static_cast<int32_t>(std::clamp(std::floor(upper[a]) + 2.0, 0.0, limit));
  }
  return box;
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
