#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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
  // rows of CONFIGURATIONSETTINGS (settings/ConfigurationSettings.h).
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

}  // namespace Pramo::Volume
