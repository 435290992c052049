// Feeds arbitrary bytes to the configuration reader: it must refuse them with a Pramo::Error or
// accept them, never crash, and a refusal must leave the defaults as they were.
// An input may also stand for a FIFO or a directory of that name (fuzz/FuzzInput.h).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/FuzzInput.h"
#include "math/Error.h"
#include "settings/ConfigurationSettings.h"
#include "settings/XMLParser.h"
#include "volume/DataLoader.h"

namespace {

using Pramo::Volume::ConfigurationDefaults;
using Pramo::Volume::DataLoader;

const std::string& inputPath() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("fuzz_config_reader_" + std::to_string(::getpid()) + ".xml"))
          .string();
  // Removed when the fuzzer exits.
  static const struct Remover {
    ~Remover() { Pramo::Fuzzing::removeInput(path); }
  } remover;
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!Pramo::Fuzzing::placeInput(inputPath(), data, size)) return 0;
  ConfigurationDefaults::reset();
  const ConfigurationDefaults before = ConfigurationDefaults::save();
  try {
    Pramo::Tools::XMLParser(inputPath()).load_ConfigFile();
  } catch (const Pramo::Error&) {
    // A refused file changes nothing.
    if (ConfigurationDefaults::save() != before) std::abort();
  }
  ConfigurationDefaults::reset();
  return 0;
}
