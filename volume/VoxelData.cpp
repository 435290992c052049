/*
 * Allocates the voxel grid and carries out its checked writes and gradient reads. Each write
 * raises the revision's flag, finds the voxel's linear index, compares it with the voxel count and
 * then stores. Density and object ID share one word, so changing either rebuilds the whole word
 * from the old one. Gradients live in a second array under the same index times three.
 */
#include "volume/VoxelData.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include "math/Error.h"

namespace Pramo::Volume::DataStructures {

namespace {

// Both values are masked, so excess bits are dropped and cannot spill into the other field:
// density 5000 with ID 3 keeps 904 and gives 12288 + 904 = 13192.
constexpr uint16_t packWord(uint16_t n_Density, uint16_t n_ObjectID) {
  return static_cast<uint16_t>(((n_ObjectID & 15u) << 12) + (n_Density & 0x0FFFu));
}

std::string dimensionText(const Dimensions& n_Dimensions) {
  return std::to_string(n_Dimensions[0]) + " x " + std::to_string(n_Dimensions[1]) + " x " +
         std::to_string(n_Dimensions[2]);
}

}  // namespace

// Counting starts at 1, so no grid gets the identity 0 of a default Revision. Relaxed order is
// enough because only uniqueness matters.
uint64_t VoxelData::RevisionState::fresh() {
  static std::atomic<uint64_t> s_Next{1};
  return s_Next.fetch_add(1, std::memory_order_relaxed);
}

VoxelData::VoxelData(const Dimensions& n_Dimensions) {
  // The 64-bit first factor keeps the product exact for the largest dimensions. A cube of 1290
  // passes the limit below, one of 1291 does not.
  const uint64_t count = uint64_t{n_Dimensions[0]} * n_Dimensions[1] * n_Dimensions[2];
  // Voxel counts and histogram counts are 32-bit signed throughout the data set.
  if (count > uint64_t{std::numeric_limits<int32_t>::max()}) {
    throw Error("The volume of " + dimensionText(n_Dimensions) + " voxels is too large: it has more than " +
                std::to_string(std::numeric_limits<int32_t>::max()) + " voxels");
  }
  try {
    // All zero: the allocator's memory comes zeroed and resize() does not touch it.
    m_Dataset.resize(static_cast<size_t>(count));
    // Eight floats read from the second-to-last voxel start at 3 * (count - 2) and end at 3 *
    // count + 2, which is exactly the padding. An empty grid needs none.
    m_GradientValues.resize(count > 0 ? static_cast<size_t>(count) * 3 + GRADIENTPADDING : 0);
  } catch (const std::bad_alloc&) {
    // Nesting keeps the allocation failure reachable as the cause of the Error.
    std::throw_with_nested(Error("The volume of " + dimensionText(n_Dimensions) +
                                 " voxels is too large: its memory cannot be allocated"));
  } catch (const std::length_error&) {
    std::throw_with_nested(Error("The volume of " + dimensionText(n_Dimensions) +
                                 " voxels is too large: its memory cannot be allocated"));
  }
  m_VolumeDimension = n_Dimensions;
  // The unsigned factor matters: two uint16_t operands would be promoted to int, which 65535 *
  // 65535 overflows.
  m_VoxelCountOfSlice = static_cast<int32_t>(uint32_t{n_Dimensions[0]} * n_Dimensions[1]);
}

namespace {

[[noreturn]] void throwOutside(size_t n_Index, size_t n_Count) {
  throw std::out_of_range("The voxel index " + std::to_string(n_Index) + " lies outside the grid of " +
                          std::to_string(n_Count) + " voxels");
}

}  // namespace

void VoxelData::setVoxelValues(uint16_t n_X, uint16_t n_Y, uint16_t n_Z, uint16_t n_Density,
                               uint16_t n_ObjectID) {
  // Raised ahead of the bounds check, so a rejected write also yields a new revision; the cost is
  // at most a needless recomputation of derived summaries.
  m_Revision.touch();
  const size_t i = linearIndex(n_X, n_Y, n_Z);
  if (i >= m_Dataset.size()) throwOutside(i, m_Dataset.size());
  m_Dataset[i] = packWord(n_Density, n_ObjectID);
}

void VoxelData::setVoxelValues(const Dimensions& n_Coords, uint16_t n_Density, uint16_t n_ObjectID) {
  setVoxelValues(n_Coords[0], n_Coords[1], n_Coords[2], n_Density, n_ObjectID);
}

void VoxelData::setVoxelObjectID(uint16_t n_X, uint16_t n_Y, uint16_t n_Z, uint16_t n_ObjectID) {
  m_Revision.touch();
  const size_t i = linearIndex(n_X, n_Y, n_Z);
  if (i >= m_Dataset.size()) throwOutside(i, m_Dataset.size());
  // Carries the old density over: 13192 with new ID 5 becomes 20480 + 904 = 21384.
  m_Dataset[i] = packWord(getVoxelDensity(m_Dataset[i]), n_ObjectID);
}

void VoxelData::setVoxelObjectID(const Dimensions& n_Coords, uint16_t n_ObjectID) {
  setVoxelObjectID(n_Coords[0], n_Coords[1], n_Coords[2], n_ObjectID);
}

void VoxelData::setVoxelDensity(uint16_t n_X, uint16_t n_Y, uint16_t n_Z, uint16_t n_Density) {
  m_Revision.touch();
  const size_t i = linearIndex(n_X, n_Y, n_Z);
  if (i >= m_Dataset.size()) throwOutside(i, m_Dataset.size());
  m_Dataset[i] = packWord(n_Density, getVoxelObjectID(m_Dataset[i]));
}

void VoxelData::setVoxelDensity(const Dimensions& n_Coords, uint16_t n_Density) {
  setVoxelDensity(n_Coords[0], n_Coords[1], n_Coords[2], n_Density);
}

void VoxelData::setVoxelGradient(uint16_t n_X, uint16_t n_Y, uint16_t n_Z,
                                 const std::array<float, 3>& n_Gradient) {
  m_Revision.touch();
  const size_t i = linearIndex(n_X, n_Y, n_Z);
  // The bound is the voxel count, not the length of the gradient array, so a write cannot land in
  // the padding.
  if (i >= m_Dataset.size()) throwOutside(i, m_Dataset.size());
  std::copy(n_Gradient.begin(), n_Gradient.end(),
            m_GradientValues.begin() + static_cast<std::ptrdiff_t>(3 * i));
}

void VoxelData::setVoxelGradient(const Dimensions& n_Coords, const std::array<float, 3>& n_Gradient) {
  setVoxelGradient(n_Coords[0], n_Coords[1], n_Coords[2], n_Gradient);
}

std::array<float, 3> VoxelData::getVoxelGradient(uint16_t n_X, uint16_t n_Y, uint16_t n_Z) const {
  // Unlike the setters, a read tests each coordinate and answers zero instead of throwing.
  if (!isInside(n_X, n_Y, n_Z)) return {0.0f, 0.0f, 0.0f};
  const float* g = m_GradientValues.data() + 3 * linearIndex(n_X, n_Y, n_Z);
  return {g[0], g[1], g[2]};
}

// The array keeps its size, so pointers obtained from gradientData() stay valid; densities and
// object IDs are untouched.
void VoxelData::resetVoxelGradients() {
  m_Revision.touch();
  // Same result as a fresh zero array, without a second allocation that could fail.
  std::fill(m_GradientValues.begin(), m_GradientValues.end(), 0.0f);
}

}  // namespace Pramo::Volume::DataStructures
