/*
 * Builds small volume files for tests, in memory or on disk, from three dimensions and a list of
 * 16-bit words.
 */
#include "support/VolumeFiles.h"

#include "support/Files.h"

namespace Pramo::Testing {

std::vector<uint8_t> volumeBytes(uint16_t n_X, uint16_t n_Y, uint16_t n_Z,
                                 const std::vector<uint16_t>& n_Words) {
  // The low byte goes first: 258 becomes 2, 1. The number of words is not checked against the
  // dimensions, so a caller can also produce a file that is too short or too long.
  std::vector<uint8_t> bytes;
  for (uint16_t w : {n_X, n_Y, n_Z}) {
    bytes.push_back(static_cast<uint8_t>(w & 0xFF));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
  }
  for (uint16_t w : n_Words) {
    bytes.push_back(static_cast<uint8_t>(w & 0xFF));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
  }
  return bytes;
}

void writeVolumeFile(const std::filesystem::path& n_File, uint16_t n_X, uint16_t n_Y, uint16_t n_Z,
                     const std::vector<uint16_t>& n_Words) {
  writeBytes(n_File, volumeBytes(n_X, n_Y, n_Z, n_Words));
}

}  // namespace Pramo::Testing
