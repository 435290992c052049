#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/ErrorMessage.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "volume/DataLoader.h"

namespace Pramo::Testing {

/// Every class-level value a configuration file can change, as text, so that a test can compare
/// the whole set before and after a read.
inline std::string defaultsSnapshot() {
  using Volume::DataLoader;
  std::ostringstream s;
  s << DataLoader::DensityScope << ' ' << DataLoader::MaxUsableMemory << " ["
    << DataLoader::Default_DataFileDirectory << "][" << DataLoader::Default_MaskFileDirectory << "]["
    << DataLoader::Default_TransFuncFileDirectory << "][" << DataLoader::Default_ConfigFileDirectory << "] "
    << DataLoader::Default_Ambient << ' ' << DataLoader::Default_Diffuse << ' '
    << DataLoader::Default_Specular << ' ' << DataLoader::Default_SpExponent << ' '
    << DataLoader::Default_SamplingDistance << ' ' << DataLoader::Default_GradientThreshold << ' '
    << DataLoader::Default_OpacityThreshold << ' ' << DataLoader::Default_K1DepthCueing << ' '
    << DataLoader::Default_K2DepthCueing << ' ' << DataLoader::Default_MipThreshold << ' '
    << DataLoader::Default_MipColor << ' ' << DataLoader::Default_ContourThreshold << ' '
    << DataLoader::Default_ContourGradientThreshold << ' ' << DataLoader::Default_ContourExponent << ' '
    << DataLoader::Default_ContourKTF << ' ' << DataLoader::Default_ContourColor << ' '
    << DataLoader::Default_ToneThreshold << ' ' << DataLoader::Default_ToneMagnitudeThreshold << ' '
    << DataLoader::Default_ToneKWarm << ' ' << DataLoader::Default_ToneKCold << ' '
    << DataLoader::Default_ToneKTF << ' ' << DataLoader::Default_ToneWarmColor << ' '
    << DataLoader::Default_ToneColdColor;
  return s.str();
}

/// Resets the class-level defaults around every test.
class DefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override { Volume::DataLoader::resetDefaults(); }
  void TearDown() override { Volume::DataLoader::resetDefaults(); }
  TempDir dir;
};

}  // namespace Pramo::Testing
