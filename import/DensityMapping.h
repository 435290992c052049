#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "import/ImageFile.h"
#include "import/Orientation.h"
#include "ports/Ports.h"

namespace Pramo::Import {

/// How a file's values become Pramo's 12-bit densities. Every rounding is to the nearest whole
/// number with halves to even, in double precision.
struct DensityRule {
  enum class Kind {
    /// The data's minimum…maximum onto 0…4095: d = round((v − min) · 4095 / (max − min)).
    MinMax,
    /// Whole values within 0…4095 kept as they are; any other value refuses the file.
    AsIs,
    /// low…high onto 0…4095, values outside clamped: d = round((v − low) · 4095 / (high − low)).
    Window,
  };
  Kind kind = Kind::MinMax;
  double low = 0.0;
  double high = 0.0;

  static DensityRule minMax() { return {}; }
  static DensityRule asIs() { return {Kind::AsIs, 0.0, 0.0}; }
  /// Throws Pramo::Error unless low < high, both finite.
  static DensityRule window(double n_Low, double n_High);
  /// CT in Hounsfield units: −1024…3071 onto 0…4095, an offset of 1024.
  static DensityRule ct() { return window(-1024.0, 3071.0); }
};

/// Densities on Pramo's grid, with what the rule did.
struct Densities {
  /// One 12-bit density per grid voxel, by linear voxel index.
  std::vector<uint16_t> values;
  /// The rule and the numbers it used, e.g. "densities: minimum 0 and maximum 255 mapped ...".
  std::string report;
};

/// Converts the image's voxels, walked in grid order, by the rule. Non-finite values become
/// density 0 (and are counted in the report); under AsIs they refuse the file. Reports a step per
/// whole percent of the grid's slices to n_Progress (may be null) and returns false, leaving
/// n_Out unfinished, once its window is closed. Throws Pramo::Error naming n_What.
bool convertDensities(const ImageFile& n_Image, const AxisOrder& n_Order, const DensityRule& n_Rule,
                      const std::string& n_What, Interfaces::IProgressWin* n_Progress, Densities& n_Out);

/// The density of one value under a window low…high (the rule's arithmetic, for tests and tools).
uint16_t windowDensity(double n_Value, double n_Low, double n_High);

}  // namespace Pramo::Import
