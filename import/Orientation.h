#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "import/ImageFile.h"

namespace Pramo::Import {

/// How the index axes of a file become Pramo's grid axes. Pramo's x grows towards the patient's
/// left, y towards inferior and z towards posterior: the standard view along +Z then looks at the
/// face, the top of the head up, the patient's left on the picture's right (as one sees a person
/// facing one). Each grid axis takes the index axis whose direction lies closest to it, reversed
/// where it points the other way; voxels are moved, never resampled.
class AxisOrder {
 public:
  /// The order for the direction cosines of an image. Unusable cosines (not finite, or an axis
  /// without direction) keep the stored order.
  static AxisOrder fromDirection(const std::array<std::array<double, 3>, 3>& n_Direction);

  /// Grid axis a (0 x, 1 y, 2 z) comes from index axis source(a), reversed where reversed(a).
  int source(int n_Axis) const { return m_Source[n_Axis]; }
  bool reversed(int n_Axis) const { return m_Reversed[n_Axis]; }
  /// The largest angle in degrees between an index axis and the grid axis it became (0 for a
  /// file whose axes are the patient's axes).
  double obliqueDegrees() const { return m_ObliqueDegrees; }
  bool directionUsable() const { return m_DirectionUsable; }

  /// The grid's dimensions for an image of that size.
  std::array<uint64_t, 3> gridSize(const std::array<uint64_t, 3>& n_ImageSize) const;
  /// Values given per index axis (spacing), in grid axis order.
  std::array<double, 3> inGridOrder(const std::array<double, 3>& n_PerIndexAxis) const;

  /// Offsets into the file's voxel array: voxel (x, y, z) of the grid is file voxel
  /// start + x·step[0] + y·step[1] + z·step[2].
  struct Walk {
    int64_t start = 0;
    std::array<int64_t, 3> step{};
  };
  Walk walk(const std::array<uint64_t, 3>& n_ImageSize) const;

  /// One line for the report, e.g. "x = index axis 1 reversed (towards the patient's left), ...".
  std::string describe() const;

 private:
  std::array<int, 3> m_Source{0, 1, 2};
  std::array<bool, 3> m_Reversed{false, false, false};
  double m_ObliqueDegrees = 0.0;
  bool m_DirectionUsable = true;
};

}  // namespace Pramo::Import
