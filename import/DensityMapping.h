#pragma once

#include <cstdint>
#include <optional>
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

/// What the first pass over the voxels finds: the range of the finite values and the count of
/// the others.
struct ValueRange {
  double min = 0.0, max = 0.0;
  bool any = false;
  uint64_t nonFinite = 0;
};

/// The first of the two passes over the voxels: their range, and for AsIs the check that each
/// can be kept (Pramo::Error naming n_What otherwise). Steps n_Progress (may be null) per whole
/// percent of the slices; false once its window is closed.
bool scanValues(const ImageFile& n_Image, const DensityRule& n_Rule, const std::string& n_What,
                Interfaces::IProgressWin* n_Progress, ValueRange& n_Range);

/// The second pass: the density of every voxel by the rule, as a little-endian 16-bit word at
/// n_Words + 2 · place (place from n_Scatter). Non-finite values become density 0. Returns the
/// report line ("densities: minimum 0 and maximum 255 mapped ...") or nothing once the window
/// is closed.
std::optional<std::string> mapDensities(const ImageFile& n_Image, const AxisOrder::Scatter& n_Scatter,
                                        const DensityRule& n_Rule, const ValueRange& n_Range,
                                        Interfaces::IProgressWin* n_Progress, unsigned char* n_Words);

/// Densities on Pramo's grid, with what the rule did.
struct Densities {
  /// One 12-bit density per grid voxel, by linear voxel index.
  std::vector<uint16_t> values;
  std::string report;
};

/// Both passes into the grid's linear voxel order (for tests and tools).
bool convertDensities(const ImageFile& n_Image, const AxisOrder& n_Order, const DensityRule& n_Rule,
                      const std::string& n_What, Interfaces::IProgressWin* n_Progress, Densities& n_Out);

/// The density of one value under a window low…high (the rule's arithmetic, for tests and tools).
uint16_t windowDensity(double n_Value, double n_Low, double n_High);

}  // namespace Pramo::Import
