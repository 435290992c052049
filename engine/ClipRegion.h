#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "math/Vector3.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

/// The part of the volume a rendering looks at: a crop box and up to six clip planes, fixed to the
/// volume, in voxel units (the positions the caster samples), and the objects that stay whole
/// outside it. A sample is taken only where the box and every switched-on plane keep its
/// position, or where its object is kept whole.
struct ClipRegion {
  static constexpr int MAXPLANES = 6;

  /// Keeps the positions with Lower ≤ p ≤ Upper on every axis (bounds included).
  struct Box {
    std::array<double, 3> Lower{0.0, 0.0, 0.0};
    std::array<double, 3> Upper{0.0, 0.0, 0.0};
    friend bool operator==(const Box&, const Box&) = default;
  };
  /// Keeps the positions with (NX·x + NY·y) + NZ·z ≥ Offset, in double, the normal as given.
  struct Plane {
    std::array<double, 3> Normal{1.0, 0.0, 0.0};
    double Offset = 0.0;
    bool Enabled = true;
    friend bool operator==(const Plane&, const Plane&) = default;
  };

  std::optional<Box> CropBox;
  /// At most MAXPLANES.
  std::vector<Plane> Planes;
  /// Bit i: object i stays whole outside the region. A scene keeps this per object
  /// (Scene::Object::KeepWhole); prepareScene hands the mask to the machine here.
  uint16_t KeepWhole = 0;

  /// Whether anything is clipped: a box or a switched-on plane.
  bool active() const {
    if (CropBox) return true;
    for (const Plane& p : Planes)
      if (p.Enabled) return true;
    return false;
  }
  /// Whether the box and every switched-on plane keep n_Position: the test every sample takes.
  bool keeps(const Tools::Vector3& n_Position) const {
    const double x = n_Position.X(), y = n_Position.Y(), z = n_Position.Z();
    if (CropBox) {
      const Box& b = *CropBox;
      if (!(x >= b.Lower[0] && x <= b.Upper[0] && y >= b.Lower[1] && y <= b.Upper[1] && z >= b.Lower[2] &&
            z <= b.Upper[2]))
        return false;
    }
    for (const Plane& p : Planes)
      if (p.Enabled && !((p.Normal[0] * x + p.Normal[1] * y) + p.Normal[2] * z >= p.Offset)) return false;
    return true;
  }
  bool keptWhole(uint16_t n_ObjectID) const {
    return n_ObjectID < 16 && ((KeepWhole >> n_ObjectID) & 1u) != 0;
  }

  friend bool operator==(const ClipRegion&, const ClipRegion&) = default;
  friend std::ostream& operator<<(std::ostream& os, const ClipRegion& n_Region) {
    os << "ClipRegion{";
    if (n_Region.CropBox) {
      const Box& b = *n_Region.CropBox;
      os << "box " << b.Lower[0] << ':' << b.Upper[0] << ',' << b.Lower[1] << ':' << b.Upper[1] << ','
         << b.Lower[2] << ':' << b.Upper[2];
    }
    for (const Plane& p : n_Region.Planes)
      os << " plane " << p.Normal[0] << ',' << p.Normal[1] << ',' << p.Normal[2] << ',' << p.Offset
         << (p.Enabled ? "" : " off");
    return os << " keepWhole " << n_Region.KeepWhole << '}';
  }
};

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
