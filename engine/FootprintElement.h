#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

namespace Pramo::VolumeRenderer::RenderPrimitives {

/// One object met by one ray of the footprint pass: its ID, its importance at that time and the
/// depth of its rearmost sample on the ray.
class FootprintElement {
 public:
  FootprintElement() = default;
  FootprintElement(uint16_t n_ObjectID, uint16_t n_Importance, double n_Distance)
      : m_ObjectID(static_cast<int16_t>(n_ObjectID)),
        m_Importance(static_cast<int16_t>(n_Importance)),
        m_Distance(n_Distance) {}

  uint16_t getObjectID() const { return static_cast<uint16_t>(m_ObjectID); }
  void setObjectID(uint16_t n_ObjectID) { m_ObjectID = static_cast<int16_t>(n_ObjectID); }
  int16_t getImportance() const { return m_Importance; }
  void setImportance(int16_t n_Importance) { m_Importance = n_Importance; }
  double getDistance() const { return m_Distance; }
  void setDistance(double n_Distance) { m_Distance = n_Distance; }

  friend std::ostream& operator<<(std::ostream& os, const FootprintElement& e) {
    return os << "FootprintElement(id=" << e.m_ObjectID << ", importance=" << e.m_Importance
              << ", distance=" << e.m_Distance << ")";
  }

 private:
  int16_t m_ObjectID = 0;
  int16_t m_Importance = 0;
  double m_Distance = 0.0;
};

}  // namespace Pramo::VolumeRenderer::RenderPrimitives

namespace Pramo::Interfaces {

/// The objects one ray of the footprint pass met, in the order met.
using FootprintArrayList = std::vector<VolumeRenderer::RenderPrimitives::FootprintElement>;

}  // namespace Pramo::Interfaces
