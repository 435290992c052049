// Reads arbitrary bytes as a volume file: every input must either load or be refused with
// Pramo::Error, and a loaded data set must keep its invariants.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>

#include "math/Error.h"
#include "volume/DataLoader.h"

namespace {

const std::string& inputFile() {
  // Never destroyed, so that the exit handler can still name the file.
  static const std::string* path = [] {
    auto* p = new std::string((std::filesystem::temp_directory_path() /
                               ("pramo_fuzz_volume_" + std::to_string(::getpid()) + ".dat"))
                                  .string());
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove(inputFile(), ec);
    });
    return p;
  }();
  return *path;
}

void check(bool n_Condition) {
  if (!n_Condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* n_Data, size_t n_Size) {
  {
    std::ofstream out(inputFile(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(n_Data), static_cast<std::streamsize>(n_Size));
  }
  Pramo::Volume::DataLoader loader;
  loader.FileName(inputFile());
  loader.GradientEstimationMode(n_Size % 2 == 0 ? 0 : 1);
  try {
    loader.readDataFile();
  } catch (const Pramo::Error&) {
    check(loader.getDataset() == nullptr);
    return 0;
  }
  const auto& data = loader.getDataset();
  check(data != nullptr);
  const auto& dims = data->VolumeDimension();
  check(n_Size >= 6 + 2 * size_t{data->VoxelCountOverall()});
  check(dims[0] > 0 && dims[1] > 0 && dims[2] > 0 && dims[0] < 4096 && dims[1] < 4096 && dims[2] < 4096);
  check(data->ObjectCount() == 1);
  const auto& counts = data->getGeneralDataObject().DensityHistogram().HistogramValues();
  check(std::accumulate(counts.begin(), counts.end(), int64_t{0}) == int64_t{data->VoxelCountOverall()});
  check(data->GradientsPreCalculated());
  return 0;
}
