/*
 * Computes a head phantom as a volume file image and a label grid, then stores both as a set of
 * files. generate() sizes the two buffers and runs computeRow() in parallel over slabs of slices;
 * the accessors, the masks, the manifest and write() then read these buffers, so generate() has to
 * finish first. The rows are stored in opposite orders: the volume file bytes run from the last
 * grid row of a slice to the first, while the labels follow the grid index.
 */
#include "tools/Phantom.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "math/AtomicFile.h"
#include "math/Error.h"

namespace Pramo::Tools {

namespace {

/// An ellipsoid in the normalised head frame [−1, 1]³, turned about the z axis by `turn` radians.
struct Ellipsoid {
  // Centre, then radii along the ellipsoid's own axes; the radii are divisors and must not be 0.
  double cx, cy, cz;
  double rx, ry, rz;
  double turn = 0.0;

  /// Approximate signed distance (negative inside) in normalised units.
  double distance(double u, double v, double w) const {
    // The offset from the centre is turned by -turn, which brings the point into the ellipsoid's
    // own axes instead of turning the ellipsoid.
    double du = u - cx, dv = v - cy;
    if (turn != 0.0) {
      const double c = std::cos(turn), s = std::sin(turn);
      const double ru = c * du + s * dv;
      const double rv = -s * du + c * dv;
      du = ru;
      dv = rv;
    }
    const double dw = w - cz;
    // r is 1 on the surface, whatever the direction, so the sign of the result is exact.
    const double r = std::sqrt((du / rx) * (du / rx) + (dv / ry) * (dv / ry) + (dw / rz) * (dw / rz));
    // Scaling by the smallest radius is exact for a sphere and too small along a longer axis: for
    // HEAD, a point at r = 2 on the v axis gives 0.70 although it is 0.90 away.
    return (r - 1.0) * std::min({rx, ry, rz});
  }
};

// The face looks towards −z (towards the camera of the standard view along +Z); v is up.
const Ellipsoid HEAD{0.0, 0.02, 0.0, 0.70, 0.90, 0.80};
const Ellipsoid SKULLOUTER{0.0, 0.06, 0.01, 0.64, 0.82, 0.73};
const Ellipsoid SKULLINNER{0.0, 0.07, 0.02, 0.58, 0.76, 0.67};
// The two ventricles mirror each other in u: centre and turn change sign together, so their upper
// ends lean away from the midline.
const Ellipsoid VENTRICLELEFT{-0.11, 0.12, 0.05, 0.07, 0.22, 0.18, 0.31};
const Ellipsoid VENTRICLERIGHT{0.11, 0.12, 0.05, 0.07, 0.22, 0.18, -0.31};
const Ellipsoid EYELEFT{-0.24, -0.12, -0.62, 0.11, 0.11, 0.11};
const Ellipsoid EYERIGHT{0.24, -0.12, -0.62, 0.11, 0.11, 0.11};
const Ellipsoid LESIONBALL{0.25, 0.30, -0.15, 0.09, 0.09, 0.09};

/// Share of the part at a signed distance: 1 inside, 0 outside, a smooth step of half-width h.
double membership(double n_Distance, double n_HalfWidth) {
  // t falls from 1 at -h to 0 at +h and is 0.5 on the surface. At a distance of h / 2, t is 0.25
  // and the share is 0.0625 * 2.5, about 0.16.
  const double t = std::clamp(0.5 - n_Distance / (2.0 * n_HalfWidth), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

double mix(double a, double b, double t) { return a + (b - a) * t; }

}  // namespace

const std::array<const char*, Phantom::PARTCOUNT>& Phantom::partNames() {
  static const std::array<const char*, PARTCOUNT> names = {"",           "skull", "brain",
                                                           "ventricles", "eyes",  "lesion"};
  return names;
}

Phantom::Phantom(uint16_t n_Size) : m_Size(n_Size) {}

// Fills one row of both buffers and touches no other row, which lets generate() run the rows in
// parallel without a lock. The buffers must already have their full size.
void Phantom::computeRow(uint16_t n_Y, uint16_t n_Z) {
  const size_t n = m_Size;
  const double halfWidth = 3.0 / static_cast<double>(n);  // 1.5 voxels in normalised units
  // The ray caster shows grid row 0 at the top of the picture: the crown of the head sits there.
  const double v = 1.0 - (static_cast<double>(n_Y) + 0.5) / static_cast<double>(n) * 2.0;
  // Coordinates are taken at voxel centres: with n = 256, slice 0 lies at w = -1 + 1/256.
  const double w = (static_cast<double>(n_Z) + 0.5) / static_cast<double>(n) * 2.0 - 1.0;
  // The volume file stores the rows of a slice from the top: grid row y is file row Y − 1 − y.
  const size_t fileRow = size_t(n_Z) * n * n + (n - 1 - n_Y) * n;
  const size_t gridRow = size_t(n_Z) * n * n + size_t(n_Y) * n;
  // Skips the 6 header bytes; a voxel takes two bytes.
  char* out = m_VolumeFile.data() + 6 + 2 * fileRow;

  for (size_t x = 0; x < n; ++x) {
    const double u = (static_cast<double>(x) + 0.5) / static_cast<double>(n) * 2.0 - 1.0;
    double density = 0.0;
    Part part = NONE;
    const double dHead = HEAD.distance(u, v, w);
    // Voxels farther out keep density 0 and the label NONE. With n = 256 the margin is 4 * 3/256,
    // about 0.047, well beyond the smooth edge of the skin.
    if (dHead < 4.0 * halfWidth) {
      // A faint deterministic texture keeps the tissue from looking flat.
      const double texture = std::sin(23.0 * u + 1.3) * std::sin(19.0 * v + 0.7) * std::sin(29.0 * w + 2.1);
      // The layers are painted from the outside in, and a later one covers what lies below it by
      // its share. Changing the order of these mixes changes the picture.
      density = mix(density, SKIN_DENSITY + 40.0 * texture, membership(dHead, halfWidth));

      const double dOuter = SKULLOUTER.distance(u, v, w);
      const double dInner = SKULLINNER.distance(u, v, w);
      density = mix(density, BONE_DENSITY + 60.0 * texture, membership(dOuter, halfWidth));
      // The sum lies between -2 and 2, so brain densities stay within 1500 ± 140.
      const double folds = std::sin(41.0 * u) * std::sin(37.0 * v + 0.4) + std::sin(31.0 * w + 1.1);
      density = mix(density, BRAIN_DENSITY + 70.0 * folds, membership(dInner, halfWidth));

      // The smaller of two signed distances is the distance to the union, so both ventricles are
      // painted in one step.
      const double dVentricle = std::min(VENTRICLELEFT.distance(u, v, w), VENTRICLERIGHT.distance(u, v, w));
      density = mix(density, FLUID_DENSITY, membership(dVentricle, halfWidth));
      const double dLesion = LESIONBALL.distance(u, v, w);
      density = mix(density, LESION_DENSITY, membership(dLesion, halfWidth));
      const double dEye = std::min(EYELEFT.distance(u, v, w), EYERIGHT.distance(u, v, w));
      density = mix(density, EYE_DENSITY + 30.0 * texture, membership(dEye, halfWidth));

      // Labels are tested in the reverse order of the painting, so the part painted last wins.
      // They have a hard border at distance 0, where the density is half blended. Soft tissue
      // outside the skull keeps NONE.
      if (dEye <= 0.0) {
        part = EYES;
      } else if (dLesion <= 0.0) {
        part = LESION;
      } else if (dVentricle <= 0.0 && dInner <= 0.0) {
        part = VENTRICLES;
      } else if (dInner <= 0.0) {
        part = BRAIN;
      } else if (dOuter <= 0.0) {
        part = SKULL;
      }
    }
    // Rounds and clamps to the 12-bit range before the narrowing cast.
    const auto word = static_cast<uint16_t>(std::clamp(std::nearbyint(density), 0.0, 4095.0));
    // Low byte first, written byte by byte, so the file does not depend on the byte order of the
    // machine.
    out[2 * x] = static_cast<char>(word & 0xFF);
    out[2 * x + 1] = static_cast<char>(word >> 8);
    m_Parts[gridRow + x] = part;
  }
}

// A false return leaves the buffers partly computed: the slabs not reached still hold zeros and
// NONE.
bool Phantom::generate(Interfaces::IProgressWin* n_Progress) {
  const size_t n = m_Size;
  m_VolumeFile.assign(6 + 2 * n * n * n, '\0');
  m_Parts.assign(n * n * n, NONE);
  // The header repeats the size for X, Y and Z, low byte first: 256 becomes the bytes 0 and 1,
  // three times.
  for (int i = 0; i < 3; ++i) {
    m_VolumeFile[size_t(2 * i)] = static_cast<char>(m_Size & 0xFF);
    m_VolumeFile[size_t(2 * i + 1)] = static_cast<char>(m_Size >> 8);
  }
  if (n_Progress) {
    n_Progress->resetGUIItems("Sample data set", "Computing the head phantom");
    n_Progress->Show();
  }
  // Slabs of slices, each computed row-parallel; progress and cancellation between slabs.
  constexpr size_t SLABS = 50;
  size_t shown = 0;
  for (size_t slab = 0; slab < SLABS; ++slab) {
    // Integer bounds cover all slices without gap or overlap: with n = 256, slab 0 is 0 to 5, slab
    // 1 is 5 to 10 and the last is 250 to 256.
    const size_t z0 = slab * n / SLABS, z1 = (slab + 1) * n / SLABS;
    // Below 50 slices some slabs are empty. Their progress steps are not lost, since the next
    // filled slab catches up from `shown`.
    if (z0 == z1) continue;
    // The range counts rows through the whole volume: row / n is the slice and row % n the row
    // within it.
    tbb::parallel_for(tbb::blocked_range<size_t>(z0 * n, z1 * n),
                      [&](const tbb::blocked_range<size_t>& range) {
                        for (size_t row = range.begin(); row != range.end(); ++row)
                          computeRow(static_cast<uint16_t>(row % n), static_cast<uint16_t>(row / n));
                      });
    if (n_Progress) {
      if (!n_Progress->isWindowActive()) return false;
      const size_t due = (slab + 1) * 100 / SLABS;
      for (; shown < due; ++shown) n_Progress->setProgressbarStep();
    }
  }
  if (n_Progress) {
    n_Progress->setProgressbarToMaximum();
    n_Progress->Close();
    if (!n_Progress->isWindowActive()) return false;
  }
  return true;
}

uint16_t Phantom::density(uint16_t n_X, uint16_t n_Y, uint16_t n_Z) const {
  const size_t n = m_Size;
  const size_t i = 6 + 2 * (size_t(n_Z) * n * n + (n - 1 - n_Y) * n + n_X);
  // The bytes go through uint8_t because a signed char of 0x80 or more would extend its sign into
  // the upper bits.
  return static_cast<uint16_t>(static_cast<uint8_t>(m_VolumeFile[i]) |
                               (static_cast<uint8_t>(m_VolumeFile[i + 1]) << 8));
}

Phantom::Part Phantom::part(uint16_t n_X, uint16_t n_Y, uint16_t n_Z) const {
  const size_t n = m_Size;
  return static_cast<Part>(m_Parts[size_t(n_Z) * n * n + size_t(n_Y) * n + n_X]);
}

std::string Phantom::maskFileBytes(Part n_Part) const {
  const size_t voxels = m_Parts.size();
  // Rounded up to whole bytes: 27 voxels take 4 bytes.
  std::string bytes((voxels + 7) / 8, '\0');
  // The loop splits by output byte, not by voxel, so no two threads write to the same byte.
  tbb::parallel_for(tbb::blocked_range<size_t>(0, bytes.size()),
                    [&](const tbb::blocked_range<size_t>& range) {
                      for (size_t b = range.begin(); b != range.end(); ++b) {
                        uint8_t byte = 0;
                        for (size_t k = 0; k < 8; ++k) {
                          const size_t j = 8 * b + k;
                          // Voxel 10 is bit 0x20 of byte 1. Bits past the last voxel stay 0.
                          if (j < voxels && m_Parts[j] == n_Part) byte |= static_cast<uint8_t>(0x80u >> k);
                        }
                        bytes[b] = static_cast<char>(byte);
                      }
                    });
  return bytes;
}

std::string Phantom::manifestBytes() const {
  std::string text = "Pramo sample data set of " + std::to_string(m_Size) + " x " + std::to_string(m_Size) +
                     " x " + std::to_string(m_Size) + " voxels\n";
  text += std::string(VOLUMEFILENAME) + " " + std::to_string(m_VolumeFile.size()) + "\n";
  // Must stay the same formula as in maskFileBytes(), or the listed lengths will not match the
  // files.
  const size_t maskBytes = (m_Parts.size() + 7) / 8;
  for (uint8_t p = SKULL; p < PARTCOUNT; ++p)
    text += std::string(partNames()[p]) + ".mask " + std::to_string(maskBytes) + "\n";
  return text;
}

bool Phantom::write(const std::string& n_Directory, Interfaces::IProgressWin* n_Progress) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The error_code overloads do not throw, so a path that cannot be queried passes this test and
  // goes on to the staged folder.
  if (fs::exists(n_Directory, ec) && !fs::is_directory(n_Directory, ec)) {
    throw Error("The directory " + n_Directory + " could not be created: it is not a directory");
  }
  // The set is written beside the folder and put in place as a whole.
  StagedFolder folder(n_Directory, "The directory " + n_Directory);
  folder.add(VOLUMEFILENAME, m_VolumeFile);
  for (uint8_t p = SKULL; p < PARTCOUNT; ++p)
    folder.add(std::string(partNames()[p]) + ".mask", maskFileBytes(static_cast<Part>(p)));
  folder.manifest(MANIFESTFILENAME, manifestBytes());
  // Last point at which a cancel takes effect: the files are staged, but commit() has not run.
  if (n_Progress && !n_Progress->isWindowActive()) return false;
  folder.commit();
  return true;
}

}  // namespace Pramo::Tools
