#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/RaySample.h"

namespace Pramo::VolumeRenderer::RenderPrimitives {

/// The shaded samples of one ray, front to back, with the object ID of each (repeats kept), as
/// the two-level and importance-driven casters collect them for their second compositing pass.
/// A worker reserves the storage once and reuses the ray: inserting within the reserved capacity
/// does not allocate.
class Ray {
 public:
  Ray() = default;

  /// Reserves room for n_Capacity entries in both lists; a capacity below the number of entries
  /// held (or negative) raises Pramo::Error with the list's message and the list's error as cause.
  void setRayCapacity(int32_t n_Capacity);
  /// Appends the sample and its object ID.
  void insertSample(const RaySample& n_RaySample);
  /// The sample at n_Index; an invalid index raises Pramo::Error (cause attached).
  const RaySample& getRaySample(int32_t n_Index) const;
  /// Absent when the ray holds no sample; otherwise a copy of the samples in insertion order.
  std::optional<std::vector<RaySample>> getRaySamples() const;
  /// Absent when the ray holds no sample; otherwise a copy of the object IDs in insertion order.
  std::optional<std::vector<uint16_t>> getUsedObjectIDs() const;
  int32_t getSampleCount() const { return static_cast<int32_t>(m_RaySamples.size()); }
  /// Empties both lists and keeps their capacity.
  void clearRay();

  /// The lists themselves, for casting loops that must not allocate.
  const std::vector<RaySample>& samples() const { return m_RaySamples; }
  const std::vector<uint16_t>& usedObjectIDs() const { return m_UsedObjectIDs; }

 private:
  std::vector<RaySample> m_RaySamples;
  std::vector<uint16_t> m_UsedObjectIDs;
};

}  // namespace Pramo::VolumeRenderer::RenderPrimitives
