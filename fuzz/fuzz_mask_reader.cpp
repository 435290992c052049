// Reads arbitrary bytes as a mask file for a fixed 5 × 4 × 3 volume: every input must either add
// an object or be refused with Pramo::Error, and the object table must stay consistent.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "math/Error.h"
#include "volume/DataLoader.h"

namespace {

constexpr uint16_t X = 5, Y = 4, Z = 3;

std::string tempFile(const std::string& n_Name) {
  return (std::filesystem::temp_directory_path() / ("pramo_fuzz_mask_" + std::to_string(::getpid()) + n_Name))
      .string();
}

void writeFile(const std::string& n_File, const uint8_t* n_Data, size_t n_Size) {
  std::ofstream out(n_File, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(n_Data), static_cast<std::streamsize>(n_Size));
}

void check(bool n_Condition) {
  if (!n_Condition) std::abort();
}

Pramo::Volume::DataLoader& loader() {
  static Pramo::Volume::DataLoader* instance = [] {
    std::vector<uint8_t> bytes{X, 0, Y, 0, Z, 0};
    for (int i = 0; i < X * Y * Z; ++i) {
      bytes.push_back(static_cast<uint8_t>(i * 53));
      bytes.push_back(static_cast<uint8_t>(i % 16));
    }
    const std::string volume = tempFile(".dat");
    writeFile(volume, bytes.data(), bytes.size());
    auto* l = new Pramo::Volume::DataLoader;
    l->FileName(volume);
    l->readDataFile();
    std::filesystem::remove(volume);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove(tempFile(".mask"), ec);
    });
    return l;
  }();
  return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* n_Data, size_t n_Size) {
  auto& l = loader();
  auto& data = *l.getDataset();
  // Fill the table now and then, so that the refusal of a sixteenth object is reached too.
  if (data.ObjectCount() >= 16 && n_Size % 3 == 0) l.resetObjectIDs();
  const uint16_t countBefore = data.ObjectCount();

  const std::string mask = tempFile(".mask");
  writeFile(mask, n_Data, n_Size);
  l.FileName(mask);
  try {
    const uint16_t key = l.readMaskFile("fuzz");
    check(key == countBefore);
    check(data.ObjectCount() == countBefore + 1);
    // Every claimed voxel carries the new key, and the new histogram counts exactly those.
    int64_t claimed = 0;
    for (uint32_t j = 0; j < data.VoxelCountOverall(); ++j) {
      const bool bit = j / 8 < n_Size && (n_Data[j / 8] & (0x80 >> (j % 8))) != 0;
      const uint16_t id =
          Pramo::Volume::DataStructures::VoxelData::getVoxelObjectID(data.VoxelDataset().wordData()[j]);
      if (bit) {
        check(id == key);
        ++claimed;
      } else {
        check(id < key);
      }
    }
    const auto& counts = data.getObjectMember(key)->DensityHistogram().HistogramValues();
    check(std::accumulate(counts.begin(), counts.end(), int64_t{0}) == claimed);
  } catch (const Pramo::Error&) {
    check(countBefore == 16);
    check(data.ObjectCount() == 16);
  }
  const auto ids = data.getObjectIDs();
  for (size_t i = 0; i < ids.size(); ++i) check(ids[i] == i);
  return 0;
}
