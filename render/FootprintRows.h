#pragma once

#include <cstdint>
#include <vector>

#include "models/Footprint.h"
#include "render/RenderMachineSW.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

/// The footprint lists of some rows as bytes, so that machines that cast different rows can hand
/// them to each other: importance-driven casting looks at the whole footprint (the distance to the
/// most important object's silhouette, the countersink's normals) while each machine walks only
/// the rays of its own rows.
class FootprintRows {
 public:
  using Footprint = RenderPrimitives::Footprint;
  using RowRange = RenderMachineSW::RowRange;

  /// The lists of the pixels of rows n_Rows, in grid order (object IDs and depths; a depth keeps
  /// its bits).
  static std::vector<uint8_t> pack(const Footprint& n_Footprint, const RowRange& n_Rows);
  /// Sets the lists that n_Bytes holds (from pack) in n_Footprint. Throws Pramo::Error for bytes
  /// that are no such lists or rows that do not fit its grid.
  static void unpack(const std::vector<uint8_t>& n_Bytes, Footprint& n_Footprint);
};

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
