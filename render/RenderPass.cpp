/*
 * Holds the per-ray arithmetic and shared bookkeeping of a casting pass. A ray is clipped to the
 * box, the stretch between entry and exit gives its number of sampling steps, and its colour lands
 * in the frame buffer at the ray's column and row. The geometry and pixel methods take no lock;
 * the progress state is shared between rows and changes under a mutex.
 */
#include "render/RenderPass.h"

#include <cstring>

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

namespace {

constexpr int64_t DECIMAL_ONE = 1'000'000'000'000;  // 1 in units of 1e-12

// Compares bytes, not numbers, so 0.0 and -0.0 differ while identical NaNs match.
bool sameBits(const Tools::Vector3& a, const Tools::Vector3& b) {
  const double av[3] = {a.X(), a.Y(), a.Z()};
  const double bv[3] = {b.X(), b.Y(), b.Z()};
  return std::memcmp(av, bv, sizeof(av)) == 0;
}

}  // namespace

// Normalises repeatedly until a bit pattern recurs, since from there on the values can only
// repeat. If the value after entries 0, 1 and 2 equals entry 1, the cycle starts at 1 with period
// 2.
DirectionSequence::DirectionSequence(const Tools::Vector3& n_Start) {
  m_Values.push_back(n_Start);
  for (int guard = 0; guard < 256; ++guard) {
    Tools::Vector3 next = m_Values.back();
    next.normalize();
    for (size_t j = 0; j < m_Values.size(); ++j) {
      if (sameBits(m_Values[j], next)) {
        m_CycleStart = j;
        m_Period = m_Values.size() - j;
        return;
      }
    }
    m_Values.push_back(next);
  }
  // Never seen in practice: treat the last value as settled.
  m_CycleStart = m_Values.size() - 1;
  m_Period = 1;
}

bool RenderPass::intersect(const Vector3& n_Origin, const Vector3& n_Direction, Vector3& n_Entry,
                           Vector3& n_Exit) const {
  Vector3 candidates[6];
  int count = 0;
  for (int face = 0; face < 6; ++face) {
    const int axis = face / 2;
    const double coordinate = (face % 2 == 0) ? lower[axis] : upper[axis];
    const double da = n_Direction.getItem(axis);
    if (da == 0.0) continue;
    const double t = (coordinate - n_Origin.getItem(axis)) / da;
    // Drops faces behind the origin, and NaN too; a ray starting strictly inside the box thus
    // keeps only its exit and counts as a miss.
    if (!(t >= 0.0)) continue;
    const Vector3 p = Vector3::Addition(n_Origin, n_Direction.multSkalar(t));
    bool inside = true;
    for (int other = 0; other < 3; ++other) {
      // The face's own axis goes unchecked, because rounding may leave the point just off that
      // plane.
      if (other == axis) continue;
      const double v = p.getItem(other);
      if (!(v >= lower[other] && v <= upper[other])) inside = false;
    }
    if (inside) candidates[count++] = p;
  }
  if (count < 2) return false;
  int nearest = 0, farthest = 0;
  double nearestDistance = Vector3::Subtraction(candidates[0], n_Origin).magnitude();
  double farthestDistance = nearestDistance;
  for (int c = 1; c < count; ++c) {
    const double d = Vector3::Subtraction(candidates[c], n_Origin).magnitude();
    if (d < nearestDistance) {
      nearestDistance = d;
      nearest = c;
    }
    if (d > farthestDistance) {
      farthestDistance = d;
      farthest = c;
    }
  }
  n_Entry = candidates[nearest];
  n_Exit = candidates[farthest];
  return true;
}

// Counts whole steps: length 10 at distance 3 gives 3. NaN gives 0, and huge quotients are clamped
// because casting them to int32_t would be undefined.
int32_t RenderPass::sampleCount(const Vector3& n_Entry, const Vector3& n_Exit) const {
  const double q = std::floor(Vector3::Subtraction(n_Exit, n_Entry).magnitude() / samplingDistance);
  if (!(q >= 0.0)) return 0;
  if (q >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(q);
}

void RenderPass::writeBackground(int32_t i, int32_t j) const {
  // Widened before multiplying, as a large grid's pixel index can exceed int32_t.
  uint8_t* px =
      pixels + 3 * (static_cast<size_t>(j) * static_cast<size_t>(resolution) + static_cast<size_t>(i));
  px[0] = backColor.R;
  px[1] = backColor.G;
  px[2] = backColor.B;
}

void RenderPass::writePixel(int32_t i, int32_t j, const Interfaces::Color3& n_Intensity) const {
  uint8_t* px =
      pixels + 3 * (static_cast<size_t>(j) * static_cast<size_t>(resolution) + static_cast<size_t>(i));
  px[0] = Tools::toByte(n_Intensity[0]);
  px[1] = Tools::toByte(n_Intensity[1]);
  px[2] = Tools::toByte(n_Intensity[2]);
}

bool RenderPass::rowDone() {
  std::lock_guard lock(progressMutex);
  if (cancelled.load(std::memory_order_relaxed)) return false;
  ++completedRows;
  if (progress == nullptr) return true;
  accumulator += share;
  if (accumulator > DECIMAL_ONE) {
    if (!progress->isWindowActive()) {
      cancelled.store(true, std::memory_order_relaxed);
      return false;
    }
    progress->setProgressbarStep();
    // Keeps the remainder: with a share of 0.4, the third row reaches 1.2, steps the bar once and
    // leaves 0.2.
    accumulator %= DECIMAL_ONE;
  }
  return true;
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
