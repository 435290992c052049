#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "volume/DerivedCache.h"

namespace Pramo::Volume::DataStructures {

using Dimensions = std::array<uint16_t, 3>;

/// Storage that comes from calloc and is not value-initialised element by element: a large grid
/// gets fresh zero pages from the system, which cost nothing until they are written.
template <typename T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <typename U>
  ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}
  T* allocate(size_t n_Count) {
    void* p = std::calloc(n_Count, sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* n_Pointer, size_t) noexcept { std::free(n_Pointer); }
  /// resize() leaves the calloc'ed zeros in place.
  template <typename U>
  void construct(U* n_Pointer) noexcept {
    ::new (static_cast<void*>(n_Pointer)) U;
  }
  template <typename U, typename... A>
  void construct(U* n_Pointer, A&&... n_Args) {
    ::new (static_cast<void*>(n_Pointer)) U(std::forward<A>(n_Args)...);
  }
  friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) { return true; }
};

/// The packed voxel grid: one 16-bit word per voxel (object ID in bits 15…12, density in bits
/// 11…0) at linear index z·(X·Y) + y·X + x, and three float gradient components per voxel at
/// 3i, 3i+1, 3i+2 (and GRADIENTPADDING floats after the last, so that a pair of neighbouring
/// voxels' gradients can be read as eight floats). 14 bytes per voxel. Reads outside the grid give 0 without
/// error; writes whose linear index lies outside throw std::out_of_range and store nothing.
class VoxelData {
 public:
  static constexpr uint16_t GENERALOBJECT = 0;
  static constexpr size_t GRADIENTPADDING = 2;

  VoxelData() = default;
  /// Allocates X·Y·Z zero words and 3·X·Y·Z zero floats; throws Pramo::Error ("too large") when
  /// the memory cannot be had.
  explicit VoxelData(const Dimensions& n_Dimensions);

  // Writes, in both addressing forms.
  void setVoxelValues(uint16_t n_X, uint16_t n_Y, uint16_t n_Z, uint16_t n_Density, uint16_t n_ObjectID);
  void setVoxelValues(const Dimensions& n_Coords, uint16_t n_Density, uint16_t n_ObjectID);
  void setVoxelObjectID(uint16_t n_X, uint16_t n_Y, uint16_t n_Z, uint16_t n_ObjectID);
  void setVoxelObjectID(const Dimensions& n_Coords, uint16_t n_ObjectID);
  void setVoxelDensity(uint16_t n_X, uint16_t n_Y, uint16_t n_Z, uint16_t n_Density);
  void setVoxelDensity(const Dimensions& n_Coords, uint16_t n_Density);
  void setVoxelGradient(uint16_t n_X, uint16_t n_Y, uint16_t n_Z, const std::array<float, 3>& n_Gradient);
  void setVoxelGradient(const Dimensions& n_Coords, const std::array<float, 3>& n_Gradient);

  // Reads, in both addressing forms; 0 (or the zero gradient) outside the grid.
  bool isInside(uint16_t n_X, uint16_t n_Y, uint16_t n_Z) const {
    return n_X < m_VolumeDimension[0] && n_Y < m_VolumeDimension[1] && n_Z < m_VolumeDimension[2];
  }
  size_t linearIndex(uint16_t n_X, uint16_t n_Y, uint16_t n_Z) const {
    return size_t{n_Z} * size_t(m_VoxelCountOfSlice) + size_t{n_Y} * m_VolumeDimension[0] + n_X;
  }
  uint16_t getVoxelData(uint16_t n_X, uint16_t n_Y, uint16_t n_Z) const {
    return isInside(n_X, n_Y, n_Z) ? m_Dataset[linearIndex(n_X, n_Y, n_Z)] : uint16_t{0};
  }
  uint16_t getVoxelData(const Dimensions& c) const { return getVoxelData(c[0], c[1], c[2]); }
  uint16_t getVoxelDensity(uint16_t n_X, uint16_t n_Y, uint16_t n_Z) const {
    return getVoxelDensity(getVoxelData(n_X, n_Y, n_Z));
  }
  uint16_t getVoxelDensity(const Dimensions& c) const { return getVoxelDensity(c[0], c[1], c[2]); }
  uint16_t getVoxelObjectID(uint16_t n_X, uint16_t n_Y, uint16_t n_Z) const {
    return getVoxelObjectID(getVoxelData(n_X, n_Y, n_Z));
  }
  uint16_t getVoxelObjectID(const Dimensions& c) const { return getVoxelObjectID(c[0], c[1], c[2]); }
  /// A copy of the stored gradient; (0, 0, 0) outside the grid.
  std::array<float, 3> getVoxelGradient(uint16_t n_X, uint16_t n_Y, uint16_t n_Z) const;
  std::array<float, 3> getVoxelGradient(const Dimensions& c) const {
    return getVoxelGradient(c[0], c[1], c[2]);
  }

  /// Unpacks a word the caller already holds.
  static uint16_t getVoxelDensity(uint16_t n_Word) { return n_Word & 0x0FFF; }
  static uint16_t getVoxelObjectID(uint16_t n_Word) { return static_cast<uint16_t>(n_Word >> 12); }

  /// The dimensions X, Y, Z themselves.
  const Dimensions& VolumeDimension() const { return m_VolumeDimension; }
  uint32_t VoxelCountOfSlice() const { return static_cast<uint32_t>(m_VoxelCountOfSlice); }
  uint32_t VoxelCountOverall() const {
    return uint32_t{m_VolumeDimension[0]} * m_VolumeDimension[1] * m_VolumeDimension[2];
  }

  void resetVoxelGradients();

  /// Direct access to the storage for the hot loops (words by linear index; gradients 3 per voxel).
  /// Handing out writable storage counts as a change.
  const uint16_t* wordData() const { return m_Dataset.data(); }
  uint16_t* wordData() {
    m_Revision.touch();
    return m_Dataset.data();
  }
  const float* gradientData() const { return m_GradientValues.data(); }
  float* gradientData() {
    m_Revision.touch();
    return m_GradientValues.data();
  }

  /// Names the grid's contents: the pair differs from every earlier one whenever anything may have
  /// been written since (a copy is a grid of its own), so that summaries derived from the contents
  /// can be kept until the grid changes.
  struct Revision {
    uint64_t identity = 0;
    uint64_t changes = 0;
    friend bool operator==(const Revision&, const Revision&) = default;
  };
  Revision revision() const { return m_Revision.current(); }

  /// The summaries derived from this grid, kept with it (see DerivedCache).
  DerivedCache& derived() const { return m_Derived; }

 private:
  /// Writes only raise a flag (workers may write different voxels at the same time without
  /// contending for a counter); reading the revision turns a raised flag into a new count.
  class RevisionState {
   public:
    RevisionState() = default;
    RevisionState(const RevisionState&) {}
    RevisionState& operator=(const RevisionState&) {
      m_Identity = fresh();
      m_Touched.store(false);
      m_Changes.store(0);
      return *this;
    }
    void touch() {
      if (!m_Touched.load(std::memory_order_relaxed)) m_Touched.store(true, std::memory_order_relaxed);
    }
    Revision current() const {
      if (m_Touched.exchange(false)) m_Changes.fetch_add(1);
      return {m_Identity, m_Changes.load()};
    }

   private:
    static uint64_t fresh();
    uint64_t m_Identity = fresh();
    mutable std::atomic<bool> m_Touched{false};
    mutable std::atomic<uint64_t> m_Changes{0};
  };
  RevisionState m_Revision;
  mutable DerivedCache m_Derived;
  std::vector<uint16_t, ZeroedAllocator<uint16_t>> m_Dataset;
  Dimensions m_VolumeDimension{0, 0, 0};
  std::vector<float, ZeroedAllocator<float>> m_GradientValues;
  int32_t m_VoxelCountOfSlice = 0;
};

}  // namespace Pramo::Volume::DataStructures
