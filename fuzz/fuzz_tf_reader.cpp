// Feeds arbitrary bytes to the transfer-function reader and computes the arrays of what it
// accepts: a refusal is a Pramo::Error, an accepted file never writes outside the arrays.
// An input may also stand for a FIFO or a directory of that name (fuzz/FuzzInput.h).
#include <unistd.h>

#include <cmath>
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
#include "volume/Transferfunction.h"

namespace {

const std::string& inputPath() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("fuzz_tf_reader_" + std::to_string(::getpid()) + ".xml"))
          .string();
  // Removed when the fuzzer exits.
  static const struct Remover {
    ~Remover() { Pramo::Fuzzing::removeInput(path); }
  } remover;
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Pramo::Volume::ConfigurationDefaults;
  using Pramo::Volume::DataLoader;
  if (!Pramo::Fuzzing::placeInput(inputPath(), data, size)) return 0;
  ConfigurationDefaults::reset();
  try {
    const auto tf = Pramo::Tools::XMLParser(inputPath()).load_Transferfunction();
    const int32_t n = DataLoader::DensityScope;
    tf->calculateOpacityFrequency(n);
    tf->calculateColorFrequency(n);
    for (int32_t d = 0; d < n; ++d) {
      // Accepted samples are finite, so every entry is.
      if (!std::isfinite(tf->getOpacity(d)) || !std::isfinite(tf->getColor(d)[0])) std::abort();
    }
  } catch (const Pramo::Error&) {
  }
  ConfigurationDefaults::reset();
  return 0;
}
