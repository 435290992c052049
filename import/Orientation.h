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

  /// Where file voxel (i, j, k) goes in an array of the grid's voxels: base + i·stride[0] +
  /// j·stride[1] + k·stride[2]. In the grid's linear voxel order, or with n_RowsFromTop in the
  /// .dat file's (each slice's rows from grid row Y − 1 down to 0).
  struct Scatter {
    int64_t base = 0;
    std::array<int64_t, 3> stride{};
  };
  Scatter scatter(const std::array<uint64_t, 3>& n_ImageSize, bool n_RowsFromTop) const;

  /// One pass over the image's voxels (component type T): n_Visit(value, place) for each, place
  /// as n_Scatter gives it. Progress and cancellation as forEachSlab.
  template <typename T, typename F>
  static bool forEachPlacedVoxel(const ImageFile& n_Image, const Scatter& n_Scatter,
                                 Interfaces::IProgressWin* n_Progress, const F& n_Visit);

  /// One line for the report, e.g. "x = index axis 1 reversed (towards the patient's left), ...".
  std::string describe() const;

 private:
  std::array<int, 3> m_Source{0, 1, 2};
  std::array<bool, 3> m_Reversed{false, false, false};
  double m_ObliqueDegrees = 0.0;
  bool m_DirectionUsable = true;
};

template <typename T, typename F>
bool AxisOrder::forEachPlacedVoxel(const ImageFile& n_Image, const Scatter& n_Scatter,
                                   Interfaces::IProgressWin* n_Progress, const F& n_Visit) {
  const auto& size = n_Image.geometry.size;
  return forEachSlab<T>(n_Image, n_Progress, [&](const T* n_Values, uint64_t n_First, uint64_t n_Slices) {
    for (uint64_t k = n_First; k < n_First + n_Slices; ++k) {
      for (uint64_t j = 0; j < size[1]; ++j) {
        int64_t place = n_Scatter.base + static_cast<int64_t>(j) * n_Scatter.stride[1] +
                        static_cast<int64_t>(k) * n_Scatter.stride[2];
        for (uint64_t i = 0; i < size[0]; ++i, place += n_Scatter.stride[0]) n_Visit(*n_Values++, place);
      }
    }
  });
}

}  // namespace Pramo::Import
