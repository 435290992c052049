#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "import/ImageFile.h"
#include "ports/Ports.h"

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

  /// Calls n_Visit(file voxel index) for every grid voxel in linear voxel order, with a step of
  /// n_Progress (may be null) per whole percent of the grid's slices; false, with the walk left
  /// unfinished, once the progress window has been closed.
  template <typename F>
  bool forEachGridVoxel(const std::array<uint64_t, 3>& n_ImageSize, Interfaces::IProgressWin* n_Progress,
                        const F& n_Visit) const;

  /// One line for the report, e.g. "x = index axis 1 reversed (towards the patient's left), ...".
  std::string describe() const;

 private:
  std::array<int, 3> m_Source{0, 1, 2};
  std::array<bool, 3> m_Reversed{false, false, false};
  double m_ObliqueDegrees = 0.0;
  bool m_DirectionUsable = true;
};

/// Counts finished grid slices into whole percent steps of a progress window, fractions carried
/// over; false once the window has been closed.
class SliceSteps {
 public:
  SliceSteps(Interfaces::IProgressWin* n_Window, uint64_t n_Slices)
      : m_Window(n_Window), m_Share(100.0 / static_cast<double>(n_Slices ? n_Slices : 1)) {}
  bool sliceDone();

 private:
  Interfaces::IProgressWin* m_Window;
  double m_Share;
  double m_Account = 0.0;
};

template <typename F>
bool AxisOrder::forEachGridVoxel(const std::array<uint64_t, 3>& n_ImageSize,
                                 Interfaces::IProgressWin* n_Progress, const F& n_Visit) const {
  const auto size = gridSize(n_ImageSize);
  const Walk steps = walk(n_ImageSize);
  SliceSteps progress(n_Progress, size[2]);
  for (uint64_t z = 0; z < size[2]; ++z) {
    for (uint64_t y = 0; y < size[1]; ++y) {
      int64_t index =
          steps.start + static_cast<int64_t>(y) * steps.step[1] + static_cast<int64_t>(z) * steps.step[2];
      for (uint64_t x = 0; x < size[0]; ++x, index += steps.step[0]) n_Visit(index);
    }
    if (!progress.sliceDone()) return false;
  }
  return true;
}

}  // namespace Pramo::Import
