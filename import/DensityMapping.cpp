/*
 * Turns the values of an image file into 12-bit densities in two passes. The first pass finds the
 * range of the finite values and, where values are to be kept as they are, refuses data that does
 * not allow it. The second pass relies on that result: it maps each voxel by the rule, writes it
 * to its place on the grid and builds a line of text on what was done. Both passes are templates
 * over the file's component type, chosen at run time by visitComponent. A closed progress window
 * ends either pass early, and the caller then gets no densities.
 */
#include "import/DensityMapping.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <type_traits>

#include "import/Text.h"
#include "math/Error.h"

namespace Pramo::Import {

namespace {

constexpr double MAXDENSITY = 4095.0;

/// "v - 3", "v + 1024"
std::string offsetText(double n_Low) {
  // Turns the sign round so that a low end of -1024 reads "v + 1024" and not "v - -1024".
  if (n_Low < 0.0) return "v + " + numberText(-n_Low);
  return "v - " + numberText(n_Low);
}

/// round((v − low) · 4095 / (high − low)) for low ≤ v ≤ high, all finite. Where the product or
/// the span lies beyond the largest double, the halves of the numbers give the ratio instead.
uint16_t linearDensity(double n_Value, double n_Low, double n_High) {
  const double span = n_High - n_Low;
  // Multiplies before it divides: with -1024..3071 the span is 4095, and the value 0 gives 1024 *
  // 4095 / 4095 = 1024.
  const double scaled = (n_Value - n_Low) * MAXDENSITY;
  double density = 0.0;
  if (std::isfinite(span) && std::isfinite(scaled)) {
    // nearbyint follows the current rounding mode, by default halves to even. With 0..8190 the
    // value 1 gives 0.5 and becomes 0, while 3 gives 1.5 and becomes 2.
    density = std::nearbyint(scaled / span);
  } else {
    // For -1e308..1e308 the span overflows to infinity. The halves give 5e307 / 1e308 = 0.5 for
    // the value 0, so 2047.5 and, rounded to even, 2048.
    const double half = n_Value / 2.0 - n_Low / 2.0;
    const double halfSpan = n_High / 2.0 - n_Low / 2.0;
    density = std::nearbyint(half / halfSpan * MAXDENSITY);
  }
  // The comparison is false for NaN as well, which therefore becomes 0 and never reaches the cast,
  // where it would be undefined.
  return density >= 0.0 ? static_cast<uint16_t>(std::min(density, MAXDENSITY)) : uint16_t{0};
}

template <typename T>
bool isWhole(T n_Value) {
  if constexpr (std::is_floating_point_v<T>) {
    return std::isfinite(n_Value) && std::floor(n_Value) == n_Value;
  } else {
    return true;
  }
}

std::string heldText(const ValueRange& n_Range) {
  return n_Range.any ? numberText(n_Range.min) + ".." + numberText(n_Range.max)
                     : std::string("no finite value");
}

// Walks all slabs once and gathers the range, the count of non-finite values and the first value
// that AsIs cannot keep. The refusal is thrown after the loop, so it also takes precedence over a
// closed window. The callback changes plain local variables, so the slabs must come one after
// another.
template <typename T>
bool scanTyped(const ImageFile& n_Image, const DensityRule& n_Rule, const std::string& n_What,
               Interfaces::IProgressWin* n_Progress, ValueRange& n_Range) {
  // Starts inverted, so the first finite value replaces both ends.
  double min = std::numeric_limits<double>::infinity(), max = -std::numeric_limits<double>::infinity();
  uint64_t nonFinite = 0;
  bool refused = false;
  double refusedValue = 0.0;
  const bool done = forEachSlab<T>(n_Image, n_Progress, [&](const T* n_Values, uint64_t, uint64_t n_Slices) {
    const uint64_t count = n_Slices * n_Image.sliceVoxels();
    for (uint64_t i = 0; i < count; ++i) {
      const T v = n_Values[i];
      const double value = static_cast<double>(v);
      if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value)) {
          ++nonFinite;
          if (n_Rule.kind == DensityRule::Kind::AsIs && !refused) {
            refused = true;
            refusedValue = value;
          }
          // Keeps NaN and infinities out of the range, which would otherwise lose its meaning for
          // the mapping.
          continue;
        }
      }
      min = std::min(min, value);
      max = std::max(max, value);
      if (n_Rule.kind == DensityRule::Kind::AsIs && !refused &&
          (!isWhole(v) || value < 0.0 || value > MAXDENSITY)) {
        refused = true;
        refusedValue = value;
      }
    }
  });
  // Without a finite value min is still +infinity and max -infinity, so min <= max is false and
  // tells that there is no range.
  n_Range = {min, max, min <= max, nonFinite};
  if (refused) {
    // Refused only once the whole data is read, so that the message can say what it holds.
    throw Error(n_What + " holds the value " + numberText(refusedValue) +
                ", which is no whole number within 0..4095, so it cannot be kept as it is (the data holds " +
                heldText(n_Range) + "; without --as-is its range is mapped onto 0..4095)");
  }
  return done;
}

template <typename T>
std::optional<std::string> mapTyped(const ImageFile& n_Image, const AxisOrder::Scatter& n_Scatter,
                                    const DensityRule& n_Rule, const ValueRange& n_Range,
                                    Interfaces::IProgressWin* n_Progress, unsigned char* n_Words) {
  // Writes the low byte first whatever the host's byte order: density 0x0ABC becomes BC 0A. The
  // place counts voxels, hence the factor 2.
  const auto put = [n_Words](int64_t n_Place, uint16_t n_Density) {
    n_Words[2 * n_Place] = static_cast<unsigned char>(n_Density & 0xFF);
    n_Words[2 * n_Place + 1] = static_cast<unsigned char>(n_Density >> 8);
  };
  const std::string held = heldText(n_Range);
  std::string report;
  bool done = false;
  switch (n_Rule.kind) {
    case DensityRule::Kind::AsIs: {
      done = AxisOrder::forEachPlacedVoxel<T>(n_Image, n_Scatter, n_Progress, [&](T v, int64_t n_Place) {
        // The cast has no check of its own. It relies on the first pass having thrown for any
        // value that is not whole or lies outside 0..4095.
        put(n_Place, static_cast<uint16_t>(v));
      });
      report = "densities: the values are kept as they are (the data holds " + held + ")";
      break;
    }
    case DensityRule::Kind::MinMax: {
      const double min = n_Range.any ? n_Range.min : 0.0;
      const double span = n_Range.any ? n_Range.max - n_Range.min : 0.0;
      const double max = n_Range.max;
      done = AxisOrder::forEachPlacedVoxel<T>(n_Image, n_Scatter, n_Progress, [&](T v, int64_t n_Place) {
        const double value = static_cast<double>(v);
        // A span of 0 means constant data, and dividing by it would give 0 / 0. Such data and
        // non-finite values go to density 0.
        put(n_Place, !std::isfinite(value) || !(span > 0.0) ? uint16_t{0} : linearDensity(value, min, max));
      });
      if (span > 0.0) {
        report = "densities: the data's minimum " + numberText(min) + " and maximum " + numberText(max) +
                 " map linearly onto 0..4095: d = round((" + offsetText(min) + ") * 4095 / " +
                 numberText(span) + "), halves to even";
      } else {
        report = "densities: every value is " + (n_Range.any ? numberText(min) : std::string("not finite")) +
                 ", so every density is 0";
      }
      break;
    }
    case DensityRule::Kind::Window: {
      uint64_t below = 0, above = 0;
      const double low = n_Rule.low, high = n_Rule.high;
      done = AxisOrder::forEachPlacedVoxel<T>(n_Image, n_Scatter, n_Progress, [&](T v, int64_t n_Place) {
        const double value = static_cast<double>(v);
        // Handled before the counting, so an infinity is not reported as below or above the window
        // but among the non-finite voxels.
        if (!std::isfinite(value)) {
          put(n_Place, 0);
          return;
        }
        // Values exactly on an end of the window are inside and not counted.
        if (value < low) ++below;
        if (value > high) ++above;
        put(n_Place, windowDensity(value, low, high));
      });
      report = "densities: the window " + numberText(low) + ".." + numberText(high) +
               " maps linearly onto 0..4095: d = round((" + offsetText(low) + ") * 4095 / " +
               numberText(high - low) + "), halves to even; " + std::to_string(below) + " voxels below and " +
               std::to_string(above) + " above the window are clamped (the data holds " + held + ")";
      break;
    }
  }
  if (n_Range.nonFinite > 0) {
    report +=
        "; " + std::to_string(n_Range.nonFinite) + " voxels that are not finite numbers became density 0";
  }
  // After a closed window the words are only partly written, so the report is dropped.
  if (!done) return std::nullopt;
  return report;
}

}  // namespace

DensityRule DensityRule::window(double n_Low, double n_High) {
  // Equal ends are refused too, which keeps the divisor in linearDensity above 0.
  if (!std::isfinite(n_Low) || !std::isfinite(n_High) || !(n_Low < n_High)) {
    throw Error("The density window " + numberText(n_Low) + ".." + numberText(n_High) +
                " is empty: its low end must lie below its high end");
  }
  return {Kind::Window, n_Low, n_High};
}

uint16_t windowDensity(double n_Value, double n_Low, double n_High) {
  // With the window -1024..3071, 5000 is clamped to 3071 and gives 4095, and -2000 gives 0.
  // std::clamp requires n_Low <= n_High, which DensityRule::window ensures.
  return linearDensity(std::clamp(n_Value, n_Low, n_High), n_Low, n_High);
}

bool scanValues(const ImageFile& n_Image, const DensityRule& n_Rule, const std::string& n_What,
                Interfaces::IProgressWin* n_Progress, ValueRange& n_Range) {
  // Only the tag's type matters: it selects the template instance for the file's component type.
  return visitComponent(n_Image.component, [&](auto n_Tag) {
    return scanTyped<decltype(n_Tag)>(n_Image, n_Rule, n_What, n_Progress, n_Range);
  });
}

// n_Range must come from scanValues on the same image with the same rule, since neither the range
// nor the AsIs check is repeated here. n_Words needs two bytes for each place that the scatter
// yields.
std::optional<std::string> mapDensities(const ImageFile& n_Image, const AxisOrder::Scatter& n_Scatter,
                                        const DensityRule& n_Rule, const ValueRange& n_Range,
                                        Interfaces::IProgressWin* n_Progress, unsigned char* n_Words) {
  return visitComponent(n_Image.component, [&](auto n_Tag) {
    return mapTyped<decltype(n_Tag)>(n_Image, n_Scatter, n_Rule, n_Range, n_Progress, n_Words);
  });
}

bool convertDensities(const ImageFile& n_Image, const AxisOrder& n_Order, const DensityRule& n_Rule,
                      const std::string& n_What, Interfaces::IProgressWin* n_Progress, Densities& n_Out) {
  ValueRange range;
  if (!scanValues(n_Image, n_Rule, n_What, n_Progress, range)) return false;
  std::vector<unsigned char> words(static_cast<size_t>(2 * n_Image.geometry.voxelCount()));
  const auto report = mapDensities(n_Image, n_Order.scatter(n_Image.geometry.size, false), n_Rule, range,
                                   n_Progress, words.data());
  if (!report) return false;
  // n_Out is touched only from here on, so a cancelled or refused conversion leaves it as it was.
  n_Out.values.resize(words.size() / 2);
  for (size_t i = 0; i < n_Out.values.size(); ++i)
    n_Out.values[i] = static_cast<uint16_t>(words[2 * i] | (words[2 * i + 1] << 8));
  n_Out.report = *report;
  return true;
}

}  // namespace Pramo::Import
