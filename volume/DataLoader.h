#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "math/Color.h"
#include "ports/Ports.h"
#include "volume/VolumeData.h"
#include "volume/VolumePart.h"

namespace Pramo::Volume {

/// Reads volume and mask files into the current data set, runs the gradient pass, and carries
/// the program-wide defaults as class-level values (set from the configuration file).
class DataLoader {
 public:
  using Color = Tools::Color;

  // The loader's own class-level values.
  static constexpr uint8_t HeaderLength = 3;
  static constexpr uint8_t NumBytes = 2;
  static constexpr uint8_t NumOfBytesPerVoxel = 14;
  static inline std::string GeneralDescription = "Allgemein";
  static inline uint16_t GeneralImportance = 0;
  static uint16_t DensityScope;     // configured
  static uint16_t MaxUsableMemory;  // configured
  static inline uint16_t CanvasSize = 512;

  // Defaults that the configuration file sets. Their keys, ranges and built-in values are the
  // rows of CONFIGURATIONSETTINGS (below the class).
  static std::string Default_DataFileDirectory;
  static std::string Default_MaskFileDirectory;
  static std::string Default_TransFuncFileDirectory;
  static std::string Default_ConfigFileDirectory;
  static float Default_Ambient;
  static float Default_Diffuse;
  static float Default_Specular;
  static int16_t Default_SpExponent;
  static float Default_SamplingDistance;
  static float Default_GradientThreshold;
  static float Default_OpacityThreshold;
  static float Default_K1DepthCueing;
  static float Default_K2DepthCueing;
  static int32_t Default_MipThreshold;
  static Color Default_MipColor;
  static float Default_ContourThreshold;
  static float Default_ContourGradientThreshold;
  static int32_t Default_ContourExponent;
  static float Default_ContourKTF;
  static Color Default_ContourColor;
  static float Default_ToneThreshold;
  static float Default_ToneMagnitudeThreshold;
  static float Default_ToneKWarm;
  static float Default_ToneKCold;
  static float Default_ToneKTF;
  static Color Default_ToneWarmColor;
  static Color Default_ToneColdColor;

  // Defaults that no file changes.
  static inline std::string configFileName = "config.xml";
  static inline float Default_Viewdirection_X = 0.0f;
  static inline float Default_Viewdirection_Y = 0.0f;
  static inline float Default_Viewdirection_Z = 1.0f;
  static inline float Default_Lightdirection_X = 0.0f;
  static inline float Default_Lightdirection_Y = 0.0f;
  static inline float Default_Lightdirection_Z = 1.0f;
  static inline Color Default_DvrColor{0, 0, 255};

  /// The built-in value of a configured default.
  template <typename T>
  static constexpr T builtIn(const T* n_Default);
  /// The built-in value of a float default as the decimal its row gives (0.8, where the float
  /// holds 0.800000011920929): what a numeric field shows for it.
  static constexpr double builtInDecimal(const float* n_Default);

  /// A copy of every class-level value that a configuration file can change, one per row of
  /// CONFIGURATIONSETTINGS, so that a failed read can put them all back.
  struct Defaults {
    using Value = std::variant<uint16_t, int16_t, int32_t, float, std::string, Color>;
    std::vector<Value> Values;
    friend bool operator==(const Defaults&, const Defaults&) = default;
  };
  static Defaults saveDefaults();
  static void restoreDefaults(const Defaults& n_Defaults);
  /// Puts every configurable value back to its built-in value.
  static void resetDefaults();

  DataLoader() = default;

  const std::string& FileName() const { return m_FileName; }
  void FileName(const std::string& n_FileName) { m_FileName = n_FileName; }
  void GradientEstimationMode(uint8_t n_Mode) { m_GradientEstimationMode = n_Mode; }
  uint8_t GradientEstimationMode() const { return m_GradientEstimationMode; }

  void setProgressbarHandler(std::shared_ptr<Interfaces::IProgressWin> n_Progress) {
    m_ProgressbarHandler = std::move(n_Progress);
  }
  void setGUIHandler1(Interfaces::GUIHandler n_Handler) { m_GUIHandler1 = std::move(n_Handler); }
  void setGUIHandler2(Interfaces::GUIHandler n_Handler) { m_GUIHandler2 = std::move(n_Handler); }

  /// Reads only a part of the volumes and masks loaded from now on (none: the whole of them), for
  /// one of several processes that render a frame together: a data set of the file's whole size
  /// that holds the part's voxels and gradients, and histograms that count the part's slices.
  void Part(std::optional<VolumePart> n_Part) { m_Part = std::move(n_Part); }
  const std::optional<VolumePart>& Part() const { return m_Part; }

  /// Reads the volume file `FileName` into a new data set (and precomputes the gradients when the
  /// memory estimate allows). Throws Pramo::Error naming the file on failure; returns normally
  /// when the user cancelled (no data set remains then).
  void readDataFile();
  /// What readDataFile checks before it reads the voxels: the file opens, its header gives three
  /// dimensions none of which is 0, and it is long enough. Throws Pramo::Error naming the file.
  static DataStructures::Dimensions checkDataFile(const std::string& n_FileName);
  /// Reads the mask file `FileName` into a new object named n_Description and returns its key.
  /// Throws Pramo::Error on failure and on cancellation.
  uint16_t readMaskFile(const std::string& n_Description);
  /// Computes and stores the gradient of every voxel; false when the user cancelled.
  bool calculateGradients();
  void clearDataSet() { m_Dataset.reset(); }
  void resetObjectIDs();
  const std::shared_ptr<DataStructures::VolumeData>& getDataset() const { return m_Dataset; }

  /// (X·Y·Z · 14) / 1,000,000 in unsigned integer arithmetic.
  static uint64_t memoryEstimateMB(const DataStructures::Dimensions& n_Dimensions);
  /// ceil(X·Y·Z / 8): the length of a mask file that fits the grid.
  static uint64_t expectedMaskFileSize(const DataStructures::Dimensions& n_Dimensions);

 private:
  /// Closes the held progress window, if any, and forgets it.
  void closeProgressWindow();

  std::shared_ptr<Interfaces::IProgressWin> m_ProgressbarHandler;
  Interfaces::GUIHandler m_GUIHandler1;
  Interfaces::GUIHandler m_GUIHandler2;
  uint8_t m_GradientEstimationMode = 0;
  std::string m_FileName;
  std::shared_ptr<DataStructures::VolumeData> m_Dataset;
  std::optional<VolumePart> m_Part;
  /// The volume file the current data set's part came from (its masks' histograms read it again).
  std::string m_PartVolumeFile;
};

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

template <typename T>
constexpr T DataLoader::builtIn(const T* n_Default) {
  const ConfigurationSetting::Value& value = configurationSettingOf(n_Default).builtIn;
  if constexpr (std::is_same_v<T, std::string>) {
    return std::string(std::get<const char*>(value));
  } else if constexpr (std::is_same_v<T, Color>) {
    return std::get<Color>(value);
  } else {
    return static_cast<T>(std::get<double>(value));
  }
}

constexpr double DataLoader::builtInDecimal(const float* n_Default) {
  return std::get<double>(configurationSettingOf(n_Default).builtIn);
}

}  // namespace Pramo::Volume
