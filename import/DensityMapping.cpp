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
  if (n_Low < 0.0) return "v + " + numberText(-n_Low);
  return "v - " + numberText(n_Low);
}

/// round((v − low) · 4095 / (high − low)) for low ≤ v ≤ high, all finite. Where the product or
/// the span lies beyond the largest double, the halves of the numbers give the ratio instead.
uint16_t linearDensity(double n_Value, double n_Low, double n_High) {
  const double span = n_High - n_Low;
  const double scaled = (n_Value - n_Low) * MAXDENSITY;
  double density = 0.0;
  if (std::isfinite(span) && std::isfinite(scaled)) {
    density = std::nearbyint(scaled / span);
  } else {
    const double half = n_Value / 2.0 - n_Low / 2.0;
    const double halfSpan = n_High / 2.0 - n_Low / 2.0;
    density = std::nearbyint(half / halfSpan * MAXDENSITY);
  }
  return density >= 0.0 ? static_cast<uint16_t>(std::min(density, MAXDENSITY)) : uint16_t{0};
}

struct Range {
  double min = std::numeric_limits<double>::infinity();
  double max = -std::numeric_limits<double>::infinity();
  uint64_t nonFinite = 0;
  bool empty() const { return !(min <= max); }
};

template <typename T>
Range rangeOf(const T* n_Values, uint64_t n_Count) {
  Range r;
  if constexpr (std::is_floating_point_v<T>) {
    for (uint64_t i = 0; i < n_Count; ++i) {
      const double v = n_Values[i];
      if (!std::isfinite(v)) {
        ++r.nonFinite;
        continue;
      }
      r.min = std::min(r.min, v);
      r.max = std::max(r.max, v);
    }
  } else if (n_Count > 0) {
    const auto [lo, hi] = std::minmax_element(n_Values, n_Values + n_Count);
    r.min = static_cast<double>(*lo);
    r.max = static_cast<double>(*hi);
  }
  return r;
}

/// Stores density(value) per grid voxel, in linear voxel order.
template <typename T, typename F>
bool mapInGridOrder(const T* n_Values, const ImageFile& n_Image, const AxisOrder& n_Order,
                    Interfaces::IProgressWin* n_Progress, std::vector<uint16_t>& n_Out, const F& n_Density) {
  n_Out.assign(static_cast<size_t>(n_Image.geometry.voxelCount()), 0);
  uint16_t* out = n_Out.data();
  return n_Order.forEachGridVoxel(n_Image.geometry.size, n_Progress,
                                  [&](int64_t n_Index) { *out++ = n_Density(n_Values[n_Index]); });
}

template <typename T>
bool isWhole(T n_Value) {
  if constexpr (std::is_floating_point_v<T>) {
    return std::isfinite(n_Value) && std::floor(n_Value) == n_Value;
  } else {
    return true;
  }
}

template <typename T>
bool convertTyped(const T* n_Values, const ImageFile& n_Image, const AxisOrder& n_Order,
                  const DensityRule& n_Rule, const std::string& n_What, Interfaces::IProgressWin* n_Progress,
                  Densities& n_Out) {
  const uint64_t count = n_Image.geometry.voxelCount();
  const Range range = rangeOf(n_Values, count);
  const std::string held =
      range.empty() ? std::string("no finite value") : numberText(range.min) + ".." + numberText(range.max);
  std::string report;
  bool done = false;
  switch (n_Rule.kind) {
    case DensityRule::Kind::AsIs: {
      for (uint64_t i = 0; i < count; ++i) {
        const T v = n_Values[i];
        if (!isWhole(v) || static_cast<double>(v) < 0.0 || static_cast<double>(v) > MAXDENSITY) {
          throw Error(
              n_What + " holds the value " + numberText(static_cast<double>(v)) +
              ", which is no whole number within 0..4095, so it cannot be kept as it is (the data holds " +
              held + "; without --as-is its range is mapped onto 0..4095)");
        }
      }
      done = mapInGridOrder(n_Values, n_Image, n_Order, n_Progress, n_Out.values,
                            [](T v) { return static_cast<uint16_t>(v); });
      report = "densities: the values are kept as they are (the data holds " + held + ")";
      break;
    }
    case DensityRule::Kind::MinMax: {
      const double min = range.empty() ? 0.0 : range.min;
      const double span = range.empty() ? 0.0 : range.max - range.min;
      done = mapInGridOrder(n_Values, n_Image, n_Order, n_Progress, n_Out.values, [&](T v) -> uint16_t {
        const double value = static_cast<double>(v);
        if (!std::isfinite(value) || !(span > 0.0)) return 0;
        return linearDensity(value, min, range.max);
      });
      if (span > 0.0) {
        report = "densities: the data's minimum " + numberText(min) + " and maximum " +
                 numberText(range.max) + " map linearly onto 0..4095: d = round((" + offsetText(min) +
                 ") * 4095 / " + numberText(span) + "), halves to even";
      } else {
        report = "densities: every value is " +
                 (range.empty() ? std::string("not finite") : numberText(min)) + ", so every density is 0";
      }
      break;
    }
    case DensityRule::Kind::Window: {
      uint64_t below = 0, above = 0;
      const double low = n_Rule.low, high = n_Rule.high;
      done = mapInGridOrder(n_Values, n_Image, n_Order, n_Progress, n_Out.values, [&](T v) -> uint16_t {
        const double value = static_cast<double>(v);
        if (!std::isfinite(value)) return 0;
        if (value < low) ++below;
        if (value > high) ++above;
        return windowDensity(value, low, high);
      });
      report = "densities: the window " + numberText(low) + ".." + numberText(high) +
               " maps linearly onto 0..4095: d = round((" + offsetText(low) + ") * 4095 / " +
               numberText(high - low) + "), halves to even; " + std::to_string(below) + " voxels below and " +
               std::to_string(above) + " above the window are clamped (the data holds " + held + ")";
      break;
    }
  }
  if (range.nonFinite > 0) {
    report += "; " + std::to_string(range.nonFinite) + " voxels that are not finite numbers became density 0";
  }
  n_Out.report = report;
  return done;
}

}  // namespace

DensityRule DensityRule::window(double n_Low, double n_High) {
  if (!std::isfinite(n_Low) || !std::isfinite(n_High) || !(n_Low < n_High)) {
    throw Error("The density window " + numberText(n_Low) + ".." + numberText(n_High) +
                " is empty: its low end must lie below its high end");
  }
  return {Kind::Window, n_Low, n_High};
}

uint16_t windowDensity(double n_Value, double n_Low, double n_High) {
  return linearDensity(std::clamp(n_Value, n_Low, n_High), n_Low, n_High);
}

bool convertDensities(const ImageFile& n_Image, const AxisOrder& n_Order, const DensityRule& n_Rule,
                      const std::string& n_What, Interfaces::IProgressWin* n_Progress, Densities& n_Out) {
  return visitVoxels(n_Image, [&](const auto* n_Values) {
    return convertTyped(n_Values, n_Image, n_Order, n_Rule, n_What, n_Progress, n_Out);
  });
}

}  // namespace Pramo::Import
