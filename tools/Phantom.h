#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ports/Ports.h"

namespace Pramo::Tools {

/// The sample data set: a smooth head of nested ellipsoids (skin and soft tissue, skull, brain,
/// ventricles, eyes, a lesion) with 12-bit densities on an N³ grid, and one mask per part. The
/// same size gives the same bytes on every run and with any number of threads.
class Phantom {
 public:
  static constexpr uint16_t DEFAULT_SIZE = 256;
  static constexpr uint16_t MAX_SIZE = 1024;
  static constexpr const char* VOLUMEFILENAME = "head.dat";
  /// Written last: a set without it is not complete.
  static constexpr const char* MANIFESTFILENAME = "manifest.txt";
  /// Part labels of the mask files; 0 is no part.
  enum Part : uint8_t { NONE = 0, SKULL, BRAIN, VENTRICLES, EYES, LESION, PARTCOUNT };
  /// The mask names by part (index 0 unused): skull, brain, ventricles, eyes, lesion.
  static const std::array<const char*, PARTCOUNT>& partNames();

  /// The densities of the parts (soft tissue, bone, brain, fluid, eyes, lesion).
  static constexpr uint16_t SKIN_DENSITY = 1100;
  static constexpr uint16_t BONE_DENSITY = 2900;
  static constexpr uint16_t BRAIN_DENSITY = 1500;
  static constexpr uint16_t FLUID_DENSITY = 500;
  static constexpr uint16_t EYE_DENSITY = 1300;
  static constexpr uint16_t LESION_DENSITY = 2300;

  explicit Phantom(uint16_t n_Size = DEFAULT_SIZE);

  /// Computes the grid; false when the progress window was closed (Ctrl-C) on the way.
  bool generate(Interfaces::IProgressWin* n_Progress = nullptr);

  uint16_t size() const { return m_Size; }
  /// The density and the part of voxel (x, y, z) in grid coordinates (after generate()).
  uint16_t density(uint16_t n_X, uint16_t n_Y, uint16_t n_Z) const;
  Part part(uint16_t n_X, uint16_t n_Y, uint16_t n_Z) const;

  /// The volume file: header X, Y, Z, then the words slice by slice with the rows from the top.
  const std::string& volumeFileBytes() const { return m_VolumeFile; }
  /// The mask file of a part: one bit per voxel by linear grid index, most significant bit first.
  std::string maskFileBytes(Part n_Part) const;

  /// The manifest of the set: the size, then every file with its length in bytes.
  std::string manifestBytes() const;

  /// Writes head.dat, <part>.mask and the manifest into n_Directory (created when missing) as one
  /// set (StagedFolder): the old set stays whole until the new one replaces it. False, with nothing
  /// changed, when the progress window was closed (Ctrl-C) before the set was put in place.
  bool write(const std::string& n_Directory, Interfaces::IProgressWin* n_Progress = nullptr) const;

 private:
  void computeRow(uint16_t n_Y, uint16_t n_Z);

  uint16_t m_Size;
  std::string m_VolumeFile;
  std::vector<uint8_t> m_Parts;
};

}  // namespace Pramo::Tools
