#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "math/Color.h"
#include "volume/DataLoader.h"

namespace Pramo::Volume {

/// One class-level default of DataLoader that the configuration file sets: the section and the
/// key(s) of its entry, the value it is stored in, the range the reader accepts and its built-in
/// value. The rows are in the order in which the writer writes them.
struct ConfigurationSetting {
  using Color = Tools::Color;
  /// A colour takes its red, green and blue components from three keys of its section.
  using Member = std::variant<uint16_t*, int16_t*, int32_t*, float*, std::string*, Color*>;
  /// Numbers are given as the decimal they are written as; a float default holds the nearest float.
  using Value = std::variant<double, const char*, Color>;

  const char* section;
  /// The reader's key; for a colour the keys of its red, green and blue components.
  std::array<const char*, 3> keys;
  Member member;
  /// The range accepted when reading, bounds included (floats compare in single precision;
  /// colours per component). Texts take anything.
  double minimum;
  double maximum;
  Value builtIn;
  /// The range as the comment before the entry states it ("0.0 and 1.0"); null: no comment.
  const char* commentedRange = nullptr;
  /// The key under which the writer stores the value, where it is not the reader's.
  const char* writtenKey = nullptr;

  /// Number of entries the value takes in the file: three for a colour, otherwise one.
  constexpr size_t keyCount() const { return std::holds_alternative<Color*>(member) ? 3 : 1; }
  /// The key of entry n_Index as the writer writes it.
  constexpr const char* savedKey(size_t n_Index) const {
    return n_Index == 0 && writtenKey != nullptr ? writtenKey : keys[n_Index];
  }
};

namespace ConfigurationSections {
constexpr const char* APPSETTINGS = "appSettings";
constexpr const char* PHONGSHADINGSETTINGS = "phongShadingSettings";
constexpr const char* OPTIMATIONSETTINGS = "optimationSettings";
constexpr const char* DEPTHCUEINGSETTINGS = "depthCueingSettings";
constexpr const char* MIPSETTINGS = "mipSettings";
constexpr const char* CONTOURSETTINGS = "contourSettings";
constexpr const char* TONESETTINGS = "toneSettings";
}  // namespace ConfigurationSections

// clang-format off
/// The configuration: every value a configuration file sets, in the order of the written file.
inline constexpr std::array<ConfigurationSetting, 29> CONFIGURATIONSETTINGS = [] {
  using namespace ConfigurationSections;
  using L = DataLoader;
  using C = Tools::Color;
  constexpr double INT32LOW = -2147483648.0, INT32HIGH = 2147483647.0;
  constexpr const char* FRACTION = "0.0 and 1.0";
  constexpr const char* BYTE = "0 and 255";
  // The reader takes the density scope only from "densityScope", which a written file never holds.
  return std::array<ConfigurationSetting, 29>{{
    // section             keys                                                  value                                 accepted range         built-in          comment           written as
    {APPSETTINGS,          {"densityScope"},                                     &L::DensityScope,                     0.0,      65535.0,     4096.0,           nullptr,          "grayLevels"},
    {APPSETTINGS,          {"dataFileDirectory"},                                &L::Default_DataFileDirectory,        0.0,      0.0,         "",               nullptr},
    {APPSETTINGS,          {"maskFileDirectory"},                                &L::Default_MaskFileDirectory,        0.0,      0.0,         "",               nullptr},
    {APPSETTINGS,          {"transFuncFileDirectory"},                           &L::Default_TransFuncFileDirectory,   0.0,      0.0,         "",               nullptr},
    {APPSETTINGS,          {"configFileDirectory"},                              &L::Default_ConfigFileDirectory,      0.0,      0.0,         "",               nullptr},
    {APPSETTINGS,          {"maxUsableMemory"},                                  &L::MaxUsableMemory,                  0.0,      65535.0,     300.0,            nullptr},
    {PHONGSHADINGSETTINGS, {"ambient"},                                          &L::Default_Ambient,                  0.0,      1.0,         0.5,              FRACTION},
    {PHONGSHADINGSETTINGS, {"diffuse"},                                          &L::Default_Diffuse,                  0.0,      1.0,         0.8,              FRACTION},
    {PHONGSHADINGSETTINGS, {"specular"},                                         &L::Default_Specular,                 0.0,      1.0,         0.5,              FRACTION},
    {PHONGSHADINGSETTINGS, {"spExponent"},                                       &L::Default_SpExponent,               0.0,      999.0,       10.0,             nullptr},
    {OPTIMATIONSETTINGS,   {"samplingDistance"},                                 &L::Default_SamplingDistance,         0.0,      1.0,         0.7,              FRACTION},
    {OPTIMATIONSETTINGS,   {"gradientThreshold"},                                &L::Default_GradientThreshold,        0.0,      1.0,         0.01,             FRACTION},
    {OPTIMATIONSETTINGS,   {"opacityThreshold"},                                 &L::Default_OpacityThreshold,         0.0,      1.0,         1.0,              FRACTION},
    {DEPTHCUEINGSETTINGS,  {"K1"},                                               &L::Default_K1DepthCueing,            0.01,     1.0,         1.0,              "0.01 and 1.0"},
    {DEPTHCUEINGSETTINGS,  {"K2"},                                               &L::Default_K2DepthCueing,            0.0,      1.0,         0.0,              FRACTION},
    // The comment names 255, the reader accepts every 12-bit density.
    {MIPSETTINGS,          {"mipThreshold"},                                     &L::Default_MipThreshold,             0.0,      4095.0,      255.0,            BYTE},
    {MIPSETTINGS,          {"mipColorRed", "mipColorGreen", "mipColorBlue"},     &L::Default_MipColor,                 0.0,      255.0,       C(255, 255, 255), BYTE},
    {CONTOURSETTINGS,      {"contourThreshold"},                                 &L::Default_ContourThreshold,         0.0,      1.0,         1.0,              FRACTION},
    {CONTOURSETTINGS,      {"contourGradientThreshold"},                         &L::Default_ContourGradientThreshold, 0.0,      1.0,         0.4,              FRACTION},
    {CONTOURSETTINGS,      {"contourExponent"},                                  &L::Default_ContourExponent,          INT32LOW, INT32HIGH,   4.0,              nullptr},
    {CONTOURSETTINGS,      {"ContourKTF"},                                       &L::Default_ContourKTF,               0.0,      1.0,         0.5,              FRACTION},
    {CONTOURSETTINGS,      {"contourColorRed", "contourColorGreen", "contourColorBlue"}, &L::Default_ContourColor,     0.0,      255.0,       C(255, 255, 255), BYTE},
    {TONESETTINGS,         {"toneThreshold"},                                    &L::Default_ToneThreshold,            0.0,      1.0,         1.0,              FRACTION},
    {TONESETTINGS,         {"toneMagnitudeThreshold"},                           &L::Default_ToneMagnitudeThreshold,   0.0,      1.0,         0.2,              FRACTION},
    {TONESETTINGS,         {"toneKWarm"},                                        &L::Default_ToneKWarm,                0.0,      1.0,         0.5,              FRACTION},
    {TONESETTINGS,         {"toneKCold"},                                        &L::Default_ToneKCold,                0.0,      1.0,         0.5,              FRACTION},
    {TONESETTINGS,         {"ToneKTF"},                                          &L::Default_ToneKTF,                  0.0,      1.0,         0.5,              FRACTION},
    {TONESETTINGS,         {"toneWarmRed", "toneWarmGreen", "toneWarmBlue"},     &L::Default_ToneWarmColor,            0.0,      255.0,       C(255, 255, 0),   BYTE},
    {TONESETTINGS,         {"toneColdRed", "toneColdGreen", "toneColdBlue"},     &L::Default_ToneColdColor,            0.0,      255.0,       C(0, 0, 255),     BYTE},
  }};
}();
// clang-format on

/// The number of values a configuration file holds (a colour counts three).
inline constexpr size_t CONFIGVALUECOUNT = [] {
  size_t count = 0;
  for (const auto& setting : CONFIGURATIONSETTINGS) count += setting.keyCount();
  return count;
}();

/// The row of a configured default; not a constant expression for any other value.
template <typename T>
constexpr const ConfigurationSetting& configurationSettingOf(const T* n_Default) {
  for (const ConfigurationSetting& setting : CONFIGURATIONSETTINGS) {
    if (std::holds_alternative<T*>(setting.member) && std::get<T*>(setting.member) == n_Default)
      return setting;
  }
  throw std::logic_error("not a configured default of DataLoader");
}

/// The built-in values of the configured defaults, and a copy of them all around a failed read.
struct ConfigurationDefaults {
  using Color = Tools::Color;
  using Value = std::variant<uint16_t, int16_t, int32_t, float, std::string, Color>;

  /// One value per row of CONFIGURATIONSETTINGS.
  std::vector<Value> Values;
  friend bool operator==(const ConfigurationDefaults&, const ConfigurationDefaults&) = default;

  /// The built-in value of a configured default.
  template <typename T>
  static constexpr T builtIn(const T* n_Default);
  /// The built-in value of a float default as the decimal its row gives (0.8, where the float
  /// holds 0.800000011920929): what a numeric field shows for it.
  static constexpr double builtInDecimal(const float* n_Default);

  /// A copy of every class-level value that a configuration file can change, so that a failed
  /// read can put them all back.
  static ConfigurationDefaults save();
  static void restore(const ConfigurationDefaults& n_Defaults);
  /// Puts every configurable value back to its built-in value.
  static void reset();
};

template <typename T>
constexpr T ConfigurationDefaults::builtIn(const T* n_Default) {
  const ConfigurationSetting::Value& value = configurationSettingOf(n_Default).builtIn;
  if constexpr (std::is_same_v<T, std::string>) {
    return std::string(std::get<const char*>(value));
  } else if constexpr (std::is_same_v<T, Color>) {
    return std::get<Color>(value);
  } else {
    return static_cast<T>(std::get<double>(value));
  }
}

constexpr double ConfigurationDefaults::builtInDecimal(const float* n_Default) {
  return std::get<double>(configurationSettingOf(n_Default).builtIn);
}

}  // namespace Pramo::Volume
