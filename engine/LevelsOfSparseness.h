#pragma once

#include <array>
#include <cstdint>

namespace Pramo::Interfaces {

/// Levels of sparseness of one ray: object ID → level in [0, 1]; an absent ID counts as 0.
/// Object IDs have 4 bits, so a fixed table serves without allocating per ray.
class LevelsOfSparseness {
 public:
  static constexpr int CAPACITY = 16;
  void clear() { m_Present = 0; }
  bool empty() const { return m_Present == 0; }
  void set(uint16_t n_ObjectID, float n_Level) {
    if (n_ObjectID >= CAPACITY) return;
    m_Levels[n_ObjectID] = n_Level;
    m_Present |= uint32_t{1} << n_ObjectID;
  }
  bool contains(uint16_t n_ObjectID) const {
    return n_ObjectID < CAPACITY && (m_Present & (uint32_t{1} << n_ObjectID)) != 0;
  }
  /// The level of the object, 0 when it has no entry.
  float level(uint16_t n_ObjectID) const { return contains(n_ObjectID) ? m_Levels[n_ObjectID] : 0.0f; }

 private:
  std::array<float, CAPACITY> m_Levels{};
  uint32_t m_Present = 0;
};

}  // namespace Pramo::Interfaces
