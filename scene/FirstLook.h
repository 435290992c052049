#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "import/DensityMapping.h"
#include "math/Color.h"
#include "scene/Scene.h"
#include "volume/VolumeData.h"

namespace Pramo::Scenes {

/// What a data set looks like on its first picture, before anything is set up: the rules the
/// window and the command line share, so that both give the same bytes.
///
/// - An imported scan's general object gets a preset chosen by the scan's density rule and
///   histogram: with the CT window (Hounsfield units + 1024) "CT bone" where at least 1 % of its
///   tissue lies above 300 HU, else "CT soft tissue"; mapped by its range (taken as an MR T1 scan)
///   "MR T1 brain" where it is skull-stripped (the darkest tenth of its non-zero voxels lies at 30 %
///   of its brightest per cent or above), else "MR T1 skin". A .dat file and a scan read with its
///   values as they are (--as-is) keep the built-in default.
/// - An object from a label map gets its table's colour, else the palette's (by its key), over an
///   opacity ramp of its own densities: 0 up to its 5th percentile, 0.6 from its median on. The
///   general object beside such objects becomes a veil (its opacities at 1/50), so that two-level
///   rendering shows every object at once.
class FirstLook {
 public:
  static constexpr float LABELOPACITY = 0.8f;
  static constexpr float VEIL = 0.01f;
  /// Distinct colours for objects whose label table has none, by key (1 … 15).
  static Tools::Color paletteColor(size_t n_Key);

  /// The preset of a scan, and why, for the import report.
  struct PresetChoice {
    std::string Id;
    std::string Title;
    std::string Reason;
    /// "transfer function: the preset …", the import report's line.
    std::string reportLine() const;
  };
  /// The preset for a volume read by n_Rule (n_Imported: from another format) with the density
  /// histogram n_Histogram (counts by density); none for a .dat file and --as-is.
  static std::optional<PresetChoice> presetFor(const Import::DensityRule& n_Rule, bool n_Imported,
                                               const std::vector<uint64_t>& n_Histogram);
  /// The densities of the whole volume: every object's histogram added up.
  static std::vector<uint64_t> volumeHistogram(const Volume::DataStructures::VolumeData& n_Data);
  /// The preset's function, read from its file; none where the file is not installed.
  static std::optional<TransferFunctionState> presetFunction(const PresetChoice& n_Choice);

  /// The function of the object n_Key of a label map: n_TableColor where its table has one.
  static TransferFunctionState labelFunction(const Volume::DataStructures::VolumeData& n_Data, uint16_t n_Key,
                                             std::optional<Tools::Color> n_TableColor);
  /// The general object's function as a veil over label objects.
  static TransferFunctionState veil(const TransferFunctionState& n_Function);

  /// A scene after loading (sceneAfterLoading) takes the first look: the general object's preset
  /// (n_Preset, where one was chosen) and, with label objects, their functions and the veil.
  /// n_LabelColors: the table colour of each object by key (none where the table has none).
  static void apply(Scene& n_Scene, const Volume::DataStructures::VolumeData& n_Data,
                    const std::optional<PresetChoice>& n_Preset,
                    const std::vector<std::optional<Tools::Color>>& n_LabelColors);
};

}  // namespace Pramo::Scenes
