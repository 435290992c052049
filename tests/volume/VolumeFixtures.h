#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "volume/DataLoader.h"

namespace Pramo::Testing {

inline void writeBytes(const std::string& n_File, const std::vector<uint8_t>& n_Bytes) {
  std::ofstream out(n_File, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(n_Bytes.data()), static_cast<std::streamsize>(n_Bytes.size()));
}

/// A volume file: the header words, then the voxel words in file order, all little-endian.
inline std::vector<uint8_t> volumeBytes(uint16_t n_X, uint16_t n_Y, uint16_t n_Z,
                                        const std::vector<uint16_t>& n_Words) {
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

inline void writeVolumeFile(const std::string& n_File, uint16_t n_X, uint16_t n_Y, uint16_t n_Z,
                            const std::vector<uint16_t>& n_Words) {
  writeBytes(n_File, volumeBytes(n_X, n_Y, n_Z, n_Words));
}

/// Puts every class-level default of the loader back when a test ends.
class DefaultsGuard {
 public:
  DefaultsGuard() : m_Saved(Volume::DataLoader::saveDefaults()) {}
  ~DefaultsGuard() { Volume::DataLoader::restoreDefaults(m_Saved); }

 private:
  Volume::DataLoader::Defaults m_Saved;
};

}  // namespace Pramo::Testing

namespace Pramo::Testing {

/// The voxel words of a volume file whose grid voxel (x, y, z) holds f(x, y, z): the file stores
/// the rows of each slice from the top.
template <typename F>
std::vector<uint16_t> fileWordsOf(uint16_t n_X, uint16_t n_Y, uint16_t n_Z, F f) {
  std::vector<uint16_t> words;
  words.reserve(size_t{n_X} * n_Y * n_Z);
  for (uint32_t z = 0; z < n_Z; ++z)
    for (int y = n_Y - 1; y >= 0; --y)
      for (uint32_t x = 0; x < n_X; ++x)
        words.push_back(static_cast<uint16_t>(f(uint16_t(x), uint16_t(y), uint16_t(z))));
  return words;
}

}  // namespace Pramo::Testing
