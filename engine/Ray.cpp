/*
 * Stores a ray's samples and their object IDs in two parallel lists, where equal indices belong
 * together. Failures are raised as standard exceptions and caught in the same function, so that
 * rethrowAsError converts the one in flight.
 */
#include "engine/Ray.h"

#include <stdexcept>

#include "math/Error.h"

namespace Pramo::VolumeRenderer::RenderPrimitives {

void Ray::setRayCapacity(int32_t n_Capacity) {
  try {
    // The sign test comes first because -1 cast to size_t would become a huge value and pass the
    // size test.
    if (n_Capacity < 0 || static_cast<size_t>(n_Capacity) < m_RaySamples.size()) {
      throw std::out_of_range("capacity was less than the current size.");
    }
    m_RaySamples.reserve(static_cast<size_t>(n_Capacity));
    m_UsedObjectIDs.reserve(static_cast<size_t>(n_Capacity));
  } catch (...) {
    rethrowAsError();
  }
}

void Ray::insertSample(const RaySample& n_RaySample) {
  try {
    m_RaySamples.push_back(n_RaySample);
    // Entered only once the sample is stored, so the rollback removes exactly that sample.
    try {
      m_UsedObjectIDs.push_back(n_RaySample.ObjectID());
    } catch (...) {
      m_RaySamples.pop_back();  // keep both lists of the same length
      throw;
    }
  } catch (...) {
    rethrowAsError();
  }
}

// The reference is invalidated by clearRay or by an insertion that reallocates.
const RaySample& Ray::getRaySample(int32_t n_Index) const {
  if (n_Index >= 0 && static_cast<size_t>(n_Index) < m_RaySamples.size()) {
    return m_RaySamples[static_cast<size_t>(n_Index)];
  }
  try {
    throw std::out_of_range(
        "Index was out of range. Must be non-negative and less than the size of the collection.");
  } catch (...) {
    rethrowAsError();
  }
}

std::optional<std::vector<RaySample>> Ray::getRaySamples() const {
  if (m_RaySamples.empty()) return std::nullopt;
  return m_RaySamples;
}

std::optional<std::vector<uint16_t>> Ray::getUsedObjectIDs() const {
  if (m_UsedObjectIDs.empty()) return std::nullopt;
  return m_UsedObjectIDs;
}

void Ray::clearRay() {
  m_RaySamples.clear();
  m_UsedObjectIDs.clear();
}

}  // namespace Pramo::VolumeRenderer::RenderPrimitives
