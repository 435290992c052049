// Imports arbitrary bytes as a NIfTI or NRRD file (the first byte chooses): every input must
// either give a volume on Pramo's grid or be refused with Pramo::Error.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "import/Importer.h"
#include "math/Error.h"

namespace {

const std::string& folder() {
  // Never destroyed, so that the exit handler can still name it.
  static const std::string* path = [] {
    auto* p = new std::string(
        (std::filesystem::temp_directory_path() / ("pramo_fuzz_import_" + std::to_string(::getpid())))
            .string());
    std::filesystem::create_directories(*p);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder(), ec);
    });
    return p;
  }();
  return *path;
}

void check(bool n_Condition) {
  if (!n_Condition) std::abort();
}

}  // namespace

// ITK's NRRD and NIfTI readers leak their header structures on some refused inputs; those leaks
// are ITK's, not the importer's, and would otherwise end every run.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libITKNrrdIO\nleak:libITKniftiio\nleak:libITKIONIFTI\nleak:libITKIONRRD\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* n_Data, size_t n_Size) {
  if (n_Size == 0) return 0;
  const char* ending = n_Data[0] % 2 == 0 ? "input.nii" : "input.nrrd";
  const std::string file = folder() + "/" + ending;
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(n_Data + 1), static_cast<std::streamsize>(n_Size - 1));
  }
  Pramo::Import::ImportOptions options;
  // Far below the fuzzer's memory limit; a header may ask for anything.
  options.maxBytes = 64u << 20;
  try {
    const auto volume = Pramo::Import::Importer(options).importVolume(file, nullptr);
    check(volume.has_value());
    const auto& d = volume->dimensions;
    check(d[0] > 0 && d[1] > 0 && d[2] > 0 && d[0] < 4096 && d[1] < 4096 && d[2] < 4096);
    const size_t voxels = size_t{d[0]} * d[1] * d[2];
    check(volume->volumeFileBytes().size() == 6 + 2 * voxels);
    for (size_t i = 0; i < voxels; ++i) check(volume->density(i) < 4096);
  } catch (const Pramo::Error&) {
  }
  return 0;
}
