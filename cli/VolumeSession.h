#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ports/Ports.h"
#include "scene/Session.h"
#include "volume/DataLoader.h"

namespace Pramo::Cli {

/// A mask of the command line: FILE or FILE=NAME.
struct MaskArgument {
  std::string file;
  /// The object's name: NAME, or the file name without directory and extension.
  std::string name;
  static MaskArgument parse(const std::string& n_Argument);
};

/// The configuration file that applyConfiguration reads: the one given, else "config.xml" in the
/// working directory where there is one.
std::optional<std::string> configurationFile(const std::optional<std::string>& n_ConfigFile);

/// Where the defaults came from: the file applied, or "built-in".
std::string applyConfiguration(const std::optional<std::string>& n_ConfigFile);

/// Lower-case ASCII copy, for the file-ending checks.
std::string toLowerAscii(std::string n_Text);

/// A volume with its masks, loaded as the desktop application loads them: the scene's session,
/// with the command line's cancellation (Ctrl-C) and the timing of the load's two phases.
class VolumeSession {
 public:
  /// Refuses a missing file or a name not ending in ".dat", then reads the volume (gradients
  /// precomputed when the memory estimate allows). Throws Cancelled after Ctrl-C.
  void loadVolume(const std::string& n_FileName, uint8_t n_GradientEstimationMode,
                  std::shared_ptr<Interfaces::IProgressWin> n_Progress);
  /// The volume of a scene's source (imported where it is not a .dat file); the label map's
  /// objects are returned, not added. Throws Cancelled after Ctrl-C.
  void loadSource(const Scenes::Scene::Source& n_Source, uint8_t n_GradientEstimationMode,
                  std::shared_ptr<Interfaces::IProgressWin> n_Progress,
                  const std::function<void(const std::string&)>& n_Report,
                  std::optional<Import::LabelObjects>& n_Labels);
  /// The whole data set of a scene: its volume and every object, in key order, with the scene's
  /// names. Throws Cancelled after Ctrl-C.
  void loadScene(const Scenes::Scene& n_Scene, std::shared_ptr<Interfaces::IProgressWin> n_Progress,
                 const std::function<void(const std::string&)>& n_Report);
  /// Refuses a name not ending in ".mask", a file of the wrong size, a name already in use and a
  /// sixteenth mask object; then reads the mask into a new object and returns its key.
  uint16_t addMask(const MaskArgument& n_Mask, std::shared_ptr<Interfaces::IProgressWin> n_Progress);
  /// Object n_Index of a label map's objects, under its own name.
  uint16_t addLabelObject(const Import::LabelObjects& n_Objects, size_t n_Index,
                          std::shared_ptr<Interfaces::IProgressWin> n_Progress);

  /// Wall time of the last loadVolume: reading the file (header, voxels, histogram), and the
  /// gradient pass that the loader runs after it (0 when the memory estimate skips it).
  double loadMilliseconds() const { return m_LoadMilliseconds; }
  double gradientMilliseconds() const { return m_GradientMilliseconds; }

  Scenes::Session& session() { return m_Session; }
  Volume::DataLoader& loader() { return m_Session.loader(); }
  const std::shared_ptr<Volume::DataStructures::VolumeData>& dataset() const { return m_Session.dataset(); }
  uint8_t gradientEstimationMode() const { return m_GradientEstimationMode; }

  /// ceil(X·Y·Z / 8): the only mask size accepted for the volume.
  static uint64_t expectedMaskSize(const Volume::DataStructures::Dimensions& n_Dimensions);

 private:
  template <typename Load>
  void timedLoad(std::shared_ptr<Interfaces::IProgressWin> n_Progress, const Load& n_Load);

  Scenes::Session m_Session;
  uint8_t m_GradientEstimationMode = 1;
  double m_LoadMilliseconds = 0.0;
  double m_GradientMilliseconds = 0.0;
};

}  // namespace Pramo::Cli
