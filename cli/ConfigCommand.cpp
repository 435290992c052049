#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/Commands.h"
#include "cli/VolumeSession.h"
#include "settings/XMLParser.h"
#include "volume/DataLoader.h"

namespace Pramo::Cli {

namespace {
constexpr const char* CONFIGHELP =
    "Usage: pramo-cli config [--config IN.xml] [--save OUT.xml]\n"
    "\n"
    "Applies IN.xml to the built-in defaults (without it the built-in values stay), prints every\n"
    "default with its configuration key, and with --save writes OUT.xml as the main window's\n"
    "\"Save Configuration File\" writes it with every control at its start value.\n";

std::string colorComponent(uint8_t n_Value) { return std::to_string(n_Value); }

/// Every configurable default under its configuration key, in the file's section order.
std::vector<std::pair<std::string, std::string>> currentDefaults() {
  using L = Volume::DataLoader;
  const auto f = [](float n_Value) { return Tools::XMLParser::formatFloat7(n_Value); };
  return {
      {"densityScope", std::to_string(L::DensityScope)},
      {"dataFileDirectory", L::Default_DataFileDirectory},
      {"maskFileDirectory", L::Default_MaskFileDirectory},
      {"transFuncFileDirectory", L::Default_TransFuncFileDirectory},
      {"configFileDirectory", L::Default_ConfigFileDirectory},
      {"maxUsableMemory", std::to_string(L::MaxUsableMemory)},
      {"ambient", f(L::Default_Ambient)},
      {"diffuse", f(L::Default_Diffuse)},
      {"specular", f(L::Default_Specular)},
      {"spExponent", std::to_string(L::Default_SpExponent)},
      {"samplingDistance", f(L::Default_SamplingDistance)},
      {"gradientThreshold", f(L::Default_GradientThreshold)},
      {"opacityThreshold", f(L::Default_OpacityThreshold)},
      {"K1", f(L::Default_K1DepthCueing)},
      {"K2", f(L::Default_K2DepthCueing)},
      {"mipThreshold", std::to_string(L::Default_MipThreshold)},
      {"mipColorRed", colorComponent(L::Default_MipColor.R)},
      {"mipColorGreen", colorComponent(L::Default_MipColor.G)},
      {"mipColorBlue", colorComponent(L::Default_MipColor.B)},
      {"contourThreshold", f(L::Default_ContourThreshold)},
      {"contourGradientThreshold", f(L::Default_ContourGradientThreshold)},
      {"contourExponent", std::to_string(L::Default_ContourExponent)},
      {"ContourKTF", f(L::Default_ContourKTF)},
      {"contourColorRed", colorComponent(L::Default_ContourColor.R)},
      {"contourColorGreen", colorComponent(L::Default_ContourColor.G)},
      {"contourColorBlue", colorComponent(L::Default_ContourColor.B)},
      {"toneThreshold", f(L::Default_ToneThreshold)},
      {"toneMagnitudeThreshold", f(L::Default_ToneMagnitudeThreshold)},
      {"toneKWarm", f(L::Default_ToneKWarm)},
      {"toneKCold", f(L::Default_ToneKCold)},
      {"ToneKTF", f(L::Default_ToneKTF)},
      {"toneWarmRed", colorComponent(L::Default_ToneWarmColor.R)},
      {"toneWarmGreen", colorComponent(L::Default_ToneWarmColor.G)},
      {"toneWarmBlue", colorComponent(L::Default_ToneWarmColor.B)},
      {"toneColdRed", colorComponent(L::Default_ToneColdColor.R)},
      {"toneColdGreen", colorComponent(L::Default_ToneColdColor.G)},
      {"toneColdBlue", colorComponent(L::Default_ToneColdColor.B)},
  };
}
}  // namespace

void requireXmlName(const std::string& n_FileName) {
  const std::string lower = toLowerAscii(n_FileName);
  if (lower.size() < 4 || lower.compare(lower.size() - 4, 4, ".xml") != 0) {
    throw Error(n_FileName + ": The choosen file is apparently not a .xml file.");
  }
}

int runConfig(Arguments& n_Arguments) {
  std::optional<std::string> in;
  std::optional<std::string> out;
  while (!n_Arguments.empty()) {
    const std::string argument = n_Arguments.next();
    if (argument == "--help" || argument == "-h") {
      std::fputs(CONFIGHELP, stdout);
      return EXIT_OK;
    } else if (argument == "--config") {
      in = n_Arguments.value(argument);
    } else if (argument == "--save") {
      out = n_Arguments.value(argument);
    } else {
      throw UsageError("Unknown argument " + argument + ".");
    }
  }
  if (in) {
    requireXmlName(*in);
    applyConfiguration(in);
  }
  if (out) requireXmlName(*out);

  std::string text;
  for (const auto& [key, value] : currentDefaults()) text += key + " = " + value + "\n";
  std::fputs(text.c_str(), stdout);

  if (out) {
    try {
      Tools::XMLParser(*out).save_ConfigFile(Tools::XMLParser::CreateStartConfigValues());
    } catch (...) {
      std::throw_with_nested(Error("Error by writing the .xml-File " + *out));
    }
  }
  return EXIT_OK;
}

}  // namespace Pramo::Cli
