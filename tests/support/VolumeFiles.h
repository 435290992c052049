#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace Pramo::Testing {

/// A volume file: the header words, then the voxel words in file order, all little-endian.
std::vector<uint8_t> volumeBytes(uint16_t n_X, uint16_t n_Y, uint16_t n_Z,
                                 const std::vector<uint16_t>& n_Words);
void writeVolumeFile(const std::filesystem::path& n_File, uint16_t n_X, uint16_t n_Y, uint16_t n_Z,
                     const std::vector<uint16_t>& n_Words);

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
