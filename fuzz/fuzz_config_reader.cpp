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

bool sameDefaults(const DataLoader::Defaults& a, const DataLoader::Defaults& b) {
  return a.DensityScope == b.DensityScope && a.MaxUsableMemory == b.MaxUsableMemory &&
         a.DataFileDirectory == b.DataFileDirectory && a.MaskFileDirectory == b.MaskFileDirectory &&
         a.TransFuncFileDirectory == b.TransFuncFileDirectory &&
         a.ConfigFileDirectory == b.ConfigFileDirectory && a.Ambient == b.Ambient && a.Diffuse == b.Diffuse &&
         a.Specular == b.Specular && a.SpExponent == b.SpExponent &&
         a.SamplingDistance == b.SamplingDistance && a.GradientThreshold == b.GradientThreshold &&
         a.OpacityThreshold == b.OpacityThreshold && a.K1DepthCueing == b.K1DepthCueing &&
         a.K2DepthCueing == b.K2DepthCueing && a.MipThreshold == b.MipThreshold && a.MipColor == b.MipColor &&
         a.ContourThreshold == b.ContourThreshold &&
         a.ContourGradientThreshold == b.ContourGradientThreshold && a.ContourExponent == b.ContourExponent &&
         a.ContourKTF == b.ContourKTF && a.ContourColor == b.ContourColor &&
         a.ToneThreshold == b.ToneThreshold && a.ToneMagnitudeThreshold == b.ToneMagnitudeThreshold &&
         a.ToneKWarm == b.ToneKWarm && a.ToneKCold == b.ToneKCold && a.ToneKTF == b.ToneKTF &&
         a.ToneWarmColor == b.ToneWarmColor && a.ToneColdColor == b.ToneColdColor;
}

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
    if (!sameDefaults(DataLoader::saveDefaults(), before)) std::abort();
  }
  DataLoader::resetDefaults();
  return 0;
}
