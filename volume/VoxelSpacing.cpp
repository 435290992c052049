/*
 * Checks a voxel spacing, scales it to its smallest component and stretches grid dimensions by the
 * result; the check must come first, as the scaling divides without testing for zero.
 */
#include "volume/VoxelSpacing.h"

#include <algorithm>
#include <cmath>

#include "math/Error.h"
#include "math/Numbers.h"

namespace Pramo::Volume {

bool isValidSpacing(const Spacing& n_Spacing) {
  // NaN already fails the comparison with zero; only positive infinity needs isfinite.
  return std::all_of(n_Spacing.begin(), n_Spacing.end(),
                     [](double n_Value) { return n_Value > 0.0 && std::isfinite(n_Value); });
}

Spacing relativeSpacing(const Spacing& n_Spacing) {
  // For example, (0.5, 0.5, 1.5) gives (1, 1, 3).
  const double finest = std::min({n_Spacing[0], n_Spacing[1], n_Spacing[2]});
  // x / x is 1 to the bit, so an isotropic spacing gives exactly (1, 1, 1).
  return {n_Spacing[0] / finest, n_Spacing[1] / finest, n_Spacing[2] / finest};
}

DataStructures::Dimensions renderDimensions(const DataStructures::Dimensions& n_Dimensions,
                                            const Spacing& n_RelativeSpacing) {
  DataStructures::Dimensions result{};
  for (int a = 0; a < 3; ++a) {
    // In the default rounding mode, 5 voxels at 2.5 make 12.5, which becomes 12.
    const double side = std::nearbyint(static_cast<double>(n_Dimensions[a]) * n_RelativeSpacing[a]);
    if (!(side <= 65535.0))
      throw Error("The volume is " + Tools::formatShortest(side) +
                  " units long in physical proportions, more than the 65535 a camera can span.");
    // The negated test above also stops NaN, so this cast stays in range.
    result[a] = static_cast<uint16_t>(side);
  }
  return result;
}

std::string spacingText(const Spacing& n_Spacing) {
  return Tools::formatShortest(n_Spacing[0]) + " x " + Tools::formatShortest(n_Spacing[1]) + " x " +
         Tools::formatShortest(n_Spacing[2]);
}

}  // namespace Pramo::Volume
