#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/RaySample.h"
#include "math/Color.h"
#include "math/Vector3.h"
#include "ports/Ports.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

/// The view direction each call of the intersection normalises in place, ahead of time: element
/// i is the start value normalised i times; the sequence ends in a fixed point or a short cycle.
class DirectionSequence {
 public:
  explicit DirectionSequence(const Tools::Vector3& n_Start);
  /// The start value normalised n times.
  const Tools::Vector3& normalised(uint64_t n) const {
    if (n < m_Values.size()) return m_Values[n];
    return m_Values[m_CycleStart + (n - m_CycleStart) % m_Period];
  }
  /// Direction of ray k of a pass (its own call is the (k+1)-th normalisation).
  const Tools::Vector3& ray(uint64_t k) const { return normalised(k + 1); }

 private:
  std::vector<Tools::Vector3> m_Values;
  size_t m_CycleStart = 0;
  size_t m_Period = 1;
};

/// The geometry of one pass over the ray grid, its frame buffer and its progress accounting, as
/// every worker shares them (read-only but for the progress, which is locked).
struct RenderPass {
  using Vector3 = Tools::Vector3;

  int32_t rows = 0;
  int32_t columns = 0;
  int32_t resolution = 0;
  Vector3 leftBottom, horizontal, vertical;
  /// The clipping box: one voxel left out on every side.
  double lower[3] = {1.0, 1.0, 1.0};
  double upper[3] = {0.0, 0.0, 0.0};
  double samplingDistance = 1.0;
  /// Render units per voxel along each axis (the relative spacing). The plane, the rays, the box and
  /// the sampling distance are in render units; the march runs on voxel positions. An isotropic
  /// pass has scale 1 and maps nothing.
  double scale[3] = {1.0, 1.0, 1.0};
  bool anisotropic = false;
  Interfaces::Color3 background{0.0f, 0.0f, 0.0f};
  Tools::Color backColor;
  uint8_t* pixels = nullptr;

  /// Rays of the pass in grid order, counting from 0.
  uint64_t rayIndex(int32_t i, int32_t j) const {
    return static_cast<uint64_t>(j) * static_cast<uint64_t>(columns) + static_cast<uint64_t>(i);
  }
  Vector3 origin(int32_t i, int32_t j) const {
    return Vector3::Addition(Vector3::Addition(leftBottom, horizontal.multSkalar(i + 0.5)),
                             vertical.multSkalar(j + 0.5));
  }
  /// The plane's signed distance of n_Point with the unit view direction n_Direction.
  double distance(const Vector3& n_Direction, const Vector3& n_Point) const {
    return n_Direction.dotProd(n_Point) - n_Direction.dotProd(leftBottom);
  }
  /// Entry and exit of the ray from n_Origin along the unit n_Direction; false on a miss.
  bool intersect(const Vector3& n_Origin, const Vector3& n_Direction, Vector3& n_Entry,
                 Vector3& n_Exit) const;
  /// A point (or a step) in render units as voxel positions, and back.
  Vector3 toVoxels(const Vector3& n_Point) const {
    return Vector3(n_Point.X() / scale[0], n_Point.Y() / scale[1], n_Point.Z() / scale[2]);
  }
  Vector3 toRender(const Vector3& n_Voxels) const {
    return Vector3(n_Voxels.X() * scale[0], n_Voxels.Y() * scale[1], n_Voxels.Z() * scale[2]);
  }
  /// A ray's first position and step in render units turned into those the march takes (once per
  /// ray, and only in an anisotropic pass).
  void marchInVoxels(Vector3& n_Start, Vector3& n_Step) const {
    if (!anisotropic) return;
    n_Start = toVoxels(n_Start);
    n_Step = toVoxels(n_Step);
  }
  /// ⌊length(exit − entry) / sampling distance⌋, 0 for a sampling distance that gives no count.
  int32_t sampleCount(const Vector3& n_Entry, const Vector3& n_Exit) const;

  void writeBackground(int32_t i, int32_t j) const;
  void writePixel(int32_t i, int32_t j, const Interfaces::Color3& n_Intensity) const;

  //! @{ \name progress
  Interfaces::IProgressWin* progress = nullptr;
  int64_t share = 0;  // per row, in units of 1e-12
  int64_t accumulator = 0;
  int64_t completedRows = 0;
  std::mutex progressMutex;
  std::atomic<bool> cancelled{false};
  /// A completed row, in the order rows complete: the accumulator and the bar as a sequential
  /// caster advances them. Returns false once the casting is cancelled.
  bool rowDone();
  //! @}
};

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
