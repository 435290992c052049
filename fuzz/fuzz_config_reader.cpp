// Feeds arbitrary bytes to the configuration reader: it must refuse them with a Pramo::Error or
// accept them, never crash, and a refusal must leave the defaults as they were.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "math/Error.h"
#include "settings/XMLParser.h"
#include "volume/DataLoader.h"

namespace {

using Pramo::Volume::DataLoader;

const std::string& inputPath() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("fuzz_config_reader_" + std::to_string(::getpid()) + ".xml"))
          .string();
  // Removed when the fuzzer exits.
  static const struct Remover {
    ~Remover() { std::remove(path.c_str()); }
  } remover;
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::FILE* file = std::fopen(inputPath().c_str(), "wb");
    if (file == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  DataLoader::resetDefaults();
  const DataLoader::Defaults before = DataLoader::saveDefaults();
  try {
    Pramo::Tools::XMLParser(inputPath()).load_ConfigFile();
  } catch (const Pramo::Error&) {
    // A refused file changes nothing.
    if (DataLoader::saveDefaults() != before) std::abort();
  }
  DataLoader::resetDefaults();
  return 0;
}
