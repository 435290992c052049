#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "math/Color.h"
#include "ports/Ports.h"
#include "volume/VolumeData.h"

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
  static inline uint16_t DensityScope = 4096;
  static inline uint16_t MaxUsableMemory = 300;
  static inline uint16_t CanvasSize = 512;

  // Defaults that the configuration file sets.
  static inline std::string Default_DataFileDirectory;
  static inline std::string Default_MaskFileDirectory;
  static inline std::string Default_TransFuncFileDirectory;
  static inline std::string Default_ConfigFileDirectory;
  static inline float Default_Ambient = 0.5f;
  static inline float Default_Diffuse = 0.8f;
  static inline float Default_Specular = 0.5f;
  static inline int16_t Default_SpExponent = 10;
  static inline float Default_SamplingDistance = 0.7f;
  static inline float Default_GradientThreshold = 0.01f;
  static inline float Default_OpacityThreshold = 1.0f;
  static inline float Default_K1DepthCueing = 1.0f;
  static inline float Default_K2DepthCueing = 0.0f;
  static inline int32_t Default_MipThreshold = 255;
  static inline Color Default_MipColor{255, 255, 255};
  static inline float Default_ContourThreshold = 1.0f;
  static inline float Default_ContourGradientThreshold = 0.4f;
  static inline int32_t Default_ContourExponent = 4;
  static inline float Default_ContourKTF = 0.5f;
  static inline Color Default_ContourColor{255, 255, 255};
  static inline float Default_ToneThreshold = 1.0f;
  static inline float Default_ToneMagnitudeThreshold = 0.2f;
  static inline float Default_ToneKWarm = 0.5f;
  static inline float Default_ToneKCold = 0.5f;
  static inline float Default_ToneKTF = 0.5f;
  static inline Color Default_ToneWarmColor{255, 255, 0};
  static inline Color Default_ToneColdColor{0, 0, 255};

  // Defaults that no file changes.
  static inline std::string configFileName = "config.xml";
  static inline float Default_Viewdirection_X = 0.0f;
  static inline float Default_Viewdirection_Y = 0.0f;
  static inline float Default_Viewdirection_Z = 1.0f;
  static inline float Default_Lightdirection_X = 0.0f;
  static inline float Default_Lightdirection_Y = 0.0f;
  static inline float Default_Lightdirection_Z = 1.0f;
  static inline Color Default_DvrColor{0, 0, 255};

  /// A copy of every class-level value that a configuration file can change, so that a failed
  /// read can put them all back.
  struct Defaults {
    uint16_t DensityScope, MaxUsableMemory;
    std::string DataFileDirectory, MaskFileDirectory, TransFuncFileDirectory, ConfigFileDirectory;
    float Ambient, Diffuse, Specular;
    int16_t SpExponent;
    float SamplingDistance, GradientThreshold, OpacityThreshold, K1DepthCueing, K2DepthCueing;
    int32_t MipThreshold;
    Color MipColor;
    float ContourThreshold, ContourGradientThreshold;
    int32_t ContourExponent;
    float ContourKTF;
    Color ContourColor;
    float ToneThreshold, ToneMagnitudeThreshold, ToneKWarm, ToneKCold, ToneKTF;
    Color ToneWarmColor, ToneColdColor;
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
};

}  // namespace Pramo::Volume
