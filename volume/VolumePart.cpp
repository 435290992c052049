/*
 * Does the arithmetic on inclusive voxel boxes and from it works out which part of a grid one
 * process loads. The part is built inside out: the sample box is clipped to the grid, then widened
 * by one voxel, while the counted slices depend on the rank alone.
 */
#include "volume/VolumePart.h"

#include <algorithm>

namespace Pramo::Volume {

bool VoxelBox::contains(const VoxelBox& n_Box) const {
  if (n_Box.empty()) return true;
  for (int a = 0; a < 3; ++a)
    if (n_Box.Lower[a] < Lower[a] || n_Box.Upper[a] > Upper[a]) return false;
  return true;
}

// Growing by 0 is a plain clip. A box wholly beyond the grid comes out empty: 12..14 on an axis of
// 10 becomes 12..9.
VoxelBox VoxelBox::grown(int32_t n_Voxels, const DataStructures::Dimensions& n_Dimensions) const {
  if (empty()) return *this;
  VoxelBox box;
  for (int a = 0; a < 3; ++a) {
    box.Lower[a] = std::max(Lower[a] - n_Voxels, 0);
    box.Upper[a] = std::min(Upper[a] + n_Voxels, static_cast<int32_t>(n_Dimensions[a]) - 1);
  }
  return box;
}

uint64_t VoxelBox::voxelCount() const {
  if (empty()) return 0;
  uint64_t count = 1;
  for (int a = 0; a < 3; ++a) count *= static_cast<uint64_t>(Upper[a] - Lower[a] + 1);
  return count;
}

VoxelBox VoxelBox::of(const DataStructures::Dimensions& n_Dimensions) {
  VoxelBox box;
  // A zero dimension gives an upper bound of -1, hence an empty box.
  for (int a = 0; a < 3; ++a) box.Upper[a] = static_cast<int32_t>(n_Dimensions[a]) - 1;
  return box;
}

std::ostream& operator<<(std::ostream& os, const VoxelBox& n_Box) {
  return os << "VoxelBox[" << n_Box.Lower[0] << ".." << n_Box.Upper[0] << ", " << n_Box.Lower[1] << ".."
            << n_Box.Upper[1] << ", " << n_Box.Lower[2] << ".." << n_Box.Upper[2] << "]";
}

VolumePart VolumePart::forSamples(const VoxelBox& n_Samples, const DataStructures::Dimensions& n_Dimensions,
                                  int n_Rank, int n_Ranks) {
  VolumePart part;
  part.Gradients = n_Samples.grown(0, n_Dimensions);
  part.Voxels = part.Gradients.grown(1, n_Dimensions);
  const uint64_t slices = n_Dimensions[2];
  const uint64_t ranks = static_cast<uint64_t>(std::max(n_Ranks, 1));
  const uint64_t rank = static_cast<uint64_t>(std::clamp(n_Rank, 0, static_cast<int>(ranks) - 1));
  // Each end uses the formula of the next rank's start, so ranges meet without gap or overlap: 10
  // slices over 3 ranks give [0,3), [3,6), [6,10).
  part.CountedFirst = static_cast<uint32_t>(slices * rank / ranks);
  part.CountedLast = static_cast<uint32_t>(slices * (rank + 1) / ranks);
  return part;
}

}  // namespace Pramo::Volume
