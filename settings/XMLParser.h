#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "settings/ConfigurationSettings.h"
#include "volume/DataLoader.h"
#include "volume/Transferfunction.h"

namespace pugi {
class xml_node;
class xml_document;
}  // namespace pugi

namespace Pramo::Tools {

/// Reads and writes the configuration file (the class-level defaults of DataLoader) and the
/// transfer-function file. Numbers in both files use a point as decimal separator whatever the
/// process locale. Called on the user-interface thread (or the command line's main thread).
class XMLParser {
 public:
  using Transferfunction = Volume::DataStructures::Transferfunction;
  /// One value of the configuration list: written as the shortest text of its type.
  using ConfigValue = std::variant<int64_t, double, float, std::string>;
  using ConfigValues = std::vector<ConfigValue>;

  /// The number of values a configuration file holds (a colour counts three).
  static constexpr size_t CONFIGVALUECOUNT = Volume::CONFIGVALUECOUNT;
  /// The keys under which save_ConfigFile writes its values, by position.
  static constexpr std::array<const char*, CONFIGVALUECOUNT> CONFIGKEYS = [] {
    std::array<const char*, CONFIGVALUECOUNT> keys{};
    size_t position = 0;
    for (const auto& setting : Volume::CONFIGURATIONSETTINGS)
      for (size_t k = 0; k < setting.keyCount(); ++k) keys[position++] = setting.savedKey(k);
    return keys;
  }();

  /// The largest file either reader takes (a configuration file has a few kilobytes, a transfer
  /// function of every density some hundred).
  static constexpr uint64_t MAXFILEBYTES = uint64_t{8} << 20;
  /// The most attributes an element may have (those of our files have at most three).
  static constexpr size_t MAXATTRIBUTES = 64;

  explicit XMLParser(std::string n_FilePath);

  const std::string& FilePath() const { return m_FilePath; }
  /// The part of the path after its last backslash or slash; used in messages.
  const std::string& FileName() const { return m_FileName; }

  /// Reads the configuration file into the class-level defaults of DataLoader. On any failure
  /// every default is left as it was before the call, and a Pramo::Error names the file and the
  /// problem.
  void load_ConfigFile();
  /// Writes the 37 values under their keys (CONFIGKEYS). Ranges are not checked. The file is
  /// replaced atomically: on failure the old file stays as it was.
  void save_ConfigFile(const ConfigValues& n_Values);

  /// Reads a transfer-function file. The result has the current DensityScope as its length and
  /// zero arrays: the caller runs the two calculate operations.
  std::shared_ptr<Transferfunction> load_Transferfunction();
  /// Writes the samples, interpolation factor and back colour; replaced atomically like the
  /// configuration file.
  void save_Transferfunction(const Transferfunction& n_Transferfunction);
  void save_Transferfunction(const std::shared_ptr<Transferfunction>& n_Transferfunction);

  /// The 37 values that "Save Configuration File" writes with every control of the main window at
  /// its start value, taken from the current class-level defaults through the controls'
  /// conversions.
  static ConfigValues CreateStartConfigValues();
  /// The text under which a configuration value is written (locale independent).
  static std::string formatConfigValue(const ConfigValue& n_Value);

 private:
  // Section readers of load_ConfigFile, in the written order.
  void read_DatafileSettings(const pugi::xml_node& n_Section);
  void read_PhongShadingSettings(const pugi::xml_node& n_Section);
  void read_OptimationSettings(const pugi::xml_node& n_Section);
  void read_DepthCueingSettings(const pugi::xml_node& n_Section);
  void read_MIPSettings(const pugi::xml_node& n_Section);
  void read_ContourSettings(const pugi::xml_node& n_Section);
  void read_ToneSettings(const pugi::xml_node& n_Section);

  // Section writers of save_ConfigFile; each advances n_Position by one per value written.
  void save_DatafileSettings(pugi::xml_node& n_Root, const ConfigValues& n_Values, size_t& n_Position);
  void save_PhongShadingSettings(pugi::xml_node& n_Root, const ConfigValues& n_Values, size_t& n_Position);
  void save_OptimationSettings(pugi::xml_node& n_Root, const ConfigValues& n_Values, size_t& n_Position);
  void save_DepthCueingSettings(pugi::xml_node& n_Root, const ConfigValues& n_Values, size_t& n_Position);
  void save_MIPSettings(pugi::xml_node& n_Root, const ConfigValues& n_Values, size_t& n_Position);
  void save_ContourSettings(pugi::xml_node& n_Root, const ConfigValues& n_Values, size_t& n_Position);
  void save_ToneSettings(pugi::xml_node& n_Root, const ConfigValues& n_Values, size_t& n_Position);

  /// Reads the entries of one section into the defaults of its rows of CONFIGURATIONSETTINGS.
  void readSection(const pugi::xml_node& n_Section, const char* n_Name) const;

  void loadDocument(pugi::xml_document& n_Document) const;
  void writeDocument(const pugi::xml_document& n_Document) const;
  [[noreturn]] void failReading(const std::string& n_Problem) const;

  std::string m_FilePath;
  std::string m_FileName;
};

}  // namespace Pramo::Tools
