#pragma once

// What the importer's fuzz targets share: a folder of this process for the files built from an
// input, and the checks that every imported volume must pass.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "import/Importer.h"
#include "math/Error.h"

namespace Pramo::Fuzzing {

inline void check(bool n_Condition) {
  if (!n_Condition) std::abort();
}

/// A folder of this process, emptied for each input.
inline const std::string& importFolder() {
  // Never destroyed, so that the exit handler can still name it.
  static const std::string* path = [] {
    auto* p = new std::string(
        (std::filesystem::temp_directory_path() / ("pramo_fuzz_import_" + std::to_string(::getpid())))
            .string());
    std::filesystem::create_directories(*p);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(importFolder(), ec);
    });
    return p;
  }();
  return *path;
}

/// The folder emptied, for the next input.
inline void clearImportFolder() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(importFolder(), ec))
    std::filesystem::remove_all(entry.path(), ec);
}

inline std::string writeInFolder(const std::string& n_Name, const uint8_t* n_Data, size_t n_Size) {
  const std::string file = importFolder() + "/" + n_Name;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(n_Data), static_cast<std::streamsize>(n_Size));
  return file;
}

/// The parts of an input between lines "PRAMO-FUZZ-FILE" (at most n_Most).
inline std::vector<std::string> inputParts(const uint8_t* n_Data, size_t n_Size, size_t n_Most) {
  const std::string text(reinterpret_cast<const char*>(n_Data), n_Size);
  const std::string mark = "\nPRAMO-FUZZ-FILE\n";
  std::vector<std::string> parts;
  size_t start = 0;
  while (parts.size() + 1 < n_Most) {
    const size_t at = text.find(mark, start);
    if (at == std::string::npos) break;
    parts.push_back(text.substr(start, at - start));
    start = at + mark.size();
  }
  parts.push_back(text.substr(start));
  return parts;
}

/// Imports n_Input: it must give a volume on Pramo's grid or be refused with Pramo::Error. Far
/// below the fuzzer's memory limit; a header may ask for anything.
inline void importAndCheck(const std::string& n_Input, Import::ImportOptions n_Options = {}) {
  n_Options.maxBytes = 64u << 20;
  try {
    const Import::Importer importer(n_Options);
    // The files it reads are known without reading them, whatever the input.
    for (const auto& file : importer.inputFiles(n_Input)) check(!file.path.empty());
    const auto volume = importer.importVolume(n_Input, nullptr);
    check(volume.has_value());
    const auto& d = volume->dimensions;
    check(d[0] > 0 && d[1] > 0 && d[2] > 0 && d[0] < 4096 && d[1] < 4096 && d[2] < 4096);
    const size_t voxels = size_t{d[0]} * d[1] * d[2];
    check(volume->volumeFileBytes().size() == 6 + 2 * voxels);
    for (size_t i = 0; i < voxels; ++i) check(volume->density(i) < 4096);
    if (volume->labels) check(volume->labels->objectOfVoxel().size() == voxels);
  } catch (const Pramo::Error&) {
  }
}

}  // namespace Pramo::Fuzzing

// ITK's and GDCM's readers leak their header structures on some refused inputs; those leaks are
// the libraries', not the importer's, and would otherwise end every run.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libITKNrrdIO\nleak:libITKniftiio\nleak:libITKIONIFTI\nleak:libITKIONRRD\nleak:libITKMetaIO\n"
         "leak:libITKIOMeta\nleak:libgdcm\nleak:libITKIOGDCM\n";
}
