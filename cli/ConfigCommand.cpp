/*
 * Prints the configuration defaults as "key = value" lines and, on request, saves them as an XML
 * file. The defaults are shared state: an input file is applied to them first, and both the
 * listing and the saved file are made afterwards. The check of the .xml ending is also declared
 * for other commands.
 */
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/Commands.h"
#include "cli/VolumeSession.h"
#include "math/Numbers.h"
#include "settings/ConfigurationSettings.h"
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

/// Every configurable default under its configuration key, in the file's section order.
std::vector<std::pair<std::string, std::string>> currentDefaults() {
  std::vector<std::pair<std::string, std::string>> lines;
  for (const auto& setting : Volume::CONFIGURATIONSETTINGS) {
    // setting.member holds a pointer to the default of one of several types, so the value is read
    // at the time of the call and shows what a configuration file has changed.
    std::visit(
        [&](const auto* n_Value) {
          using T = std::remove_cv_t<std::remove_pointer_t<decltype(n_Value)>>;
          // A color fills three keys, one for each component: 255, 128, 0 becomes three lines.
          if constexpr (std::is_same_v<T, Tools::Color>) {
            const uint8_t components[3] = {n_Value->R, n_Value->G, n_Value->B};
            for (size_t k = 0; k < 3; ++k) lines.emplace_back(setting.keys[k], std::to_string(components[k]));
          } else if constexpr (std::is_same_v<T, std::string>) {
            lines.emplace_back(setting.keys[0], *n_Value);
          } else if constexpr (std::is_same_v<T, float>) {
            // std::to_string would print six fixed decimals and turn a small value such as
            // 0.0000001 into 0.000000.
            lines.emplace_back(setting.keys[0], Tools::formatSignificant(*n_Value, 7));
          } else {
            lines.emplace_back(setting.keys[0], std::to_string(*n_Value));
          }
        },
        setting.member);
  }
  return lines;
}
}  // namespace

void requireXmlName(const std::string& n_FileName) {
  const std::string lower = toLowerAscii(n_FileName);
  // The length is tested first, because for a shorter name the start position size - 4 would wrap
  // around.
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
  // Checked before anything is printed, so a wrong output name fails without a listing on stdout.
  if (out) requireXmlName(*out);

  std::string text;
  for (const auto& [key, value] : currentDefaults()) text += key + " = " + value + "\n";
  std::fputs(text.c_str(), stdout);

  if (out) {
    try {
      Tools::XMLParser(*out).save_ConfigFile(Tools::XMLParser::CreateStartConfigValues());
    } catch (...) {
      // Names the file and keeps the cause nested within. The new exception is a plain Error, so
      // the command ends with status 2.
      std::throw_with_nested(Error("Error by writing the .xml-File " + *out));
    }
  }
  return EXIT_OK;
}

}  // namespace Pramo::Cli
