#pragma once

#include <array>
#include <string>

#include "volume/VoxelData.h"

namespace Pramo::Volume {

/// The physical size of a voxel along x, y and z (any one unit, e.g. millimetres).
using Spacing = std::array<double, 3>;

/// One voxel per unit along every axis: the spacing of a .dat file.
inline constexpr Spacing UNITSPACING{1.0, 1.0, 1.0};

/// Whether n_Spacing is one positive finite number per axis.
bool isValidSpacing(const Spacing& n_Spacing);

/// The spacing relative to its smallest component: the scale from voxel units to the units the
/// machines render in, in which the finest axis keeps one unit per voxel. Exactly (1, 1, 1) for
/// every isotropic spacing. n_Spacing must be valid.
Spacing relativeSpacing(const Spacing& n_Spacing);

/// The volume's extent in render units, each side rounded to a whole number (ties to even): what
/// the standard views and the proxy box are built for. The dimensions themselves for an isotropic
/// spacing. Throws Pramo::Error when a side exceeds 65535.
DataStructures::Dimensions renderDimensions(const DataStructures::Dimensions& n_Dimensions,
                                            const Spacing& n_RelativeSpacing);

/// "1 x 1 x 3": each component in its shortest decimal form.
std::string spacingText(const Spacing& n_Spacing);

}  // namespace Pramo::Volume
