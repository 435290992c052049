#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/IRenderer.h"
#include "math/Color.h"
#include "math/Vector3.h"
#include "scene/RenderSetup.h"
#include "volume/VolumeData.h"

namespace Pramo::Volume::DataStructures {
class Transferfunction;
}

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

/// What the main window's render controls hold, and every rule by which they change, without a
/// widget: the coupling of image resolution, canvas size and sampling factor, the text boxes'
/// parsing and clamping, the quality presets, the start values (from the configuration
/// defaults), the read-back of a pipeline into a tab, the Reset values, the pipeline and machine
/// settings built from the controls, and the configuration values they save. The command line
/// builds its scenes through the same functions.
class ControlValues {
 public:
  using Color = Tools::Color;
  using Transferfunction = Volume::DataStructures::Transferfunction;
  using Dimensions = Volume::DataStructures::Dimensions;
  /// One value of a saved configuration, as the configuration writer takes it.
  using ConfigValue = std::variant<int64_t, double, float, std::string>;

  //! @{ \name the controls' ranges
  static constexpr int TRACKMIN = 1;
  static constexpr int TRACKMAX = 32;
  static constexpr int SAMPLINGTRACKMIN = 1;
  static constexpr int SAMPLINGTRACKMAX = 20;
  static constexpr int MIPTRACKMAX = 4095;
  static constexpr int LMIPTRACKMAX = 100;
  static constexpr double K1MIN = 0.1;
  static constexpr double CONTOUREXPONENTMIN = 1.0;
  static constexpr double CONTOUREXPONENTMAX = 20.0;
  static constexpr double SPEXPONENTMAX = 999.0;
  //! @}

  /// The sampling-factor list, in its order.
  enum SamplingFactor : int {
    SUPERSAMPLING4 = 0,
    SUPERSAMPLING2 = 1,
    NORMALSAMPLING = 2,
    SUBSAMPLING2 = 3,
    SUBSAMPLING4 = 4
  };

  //! @{ \name the fields of each tab
  struct OptimationFields {
    int SamplingTrack = 7;
    double OpacityThreshold = 1.0;
    double GradientThreshold = 0.01;
  };
  struct DvrFields {
    double Ambient = 0.5;
    double Diffuse = 0.8;
    double Specular = 0.5;
    double SpExponent = 10.0;
    double DepthK1 = 1.0;
    double DepthK2 = 0.0;
  };
  struct MipFields {
    /// "Transfer Function Classification" checked (else "Linear Classification").
    bool TFClassification = false;
    int ThresholdTrack = 255;
    Color Col{255, 255, 255};
  };
  struct ContourFields {
    /// "DVR Compositing:" checked (else "LMIP Compositing:").
    bool DvrCompositing = false;
    int ThresholdTrack = 100;
    double Gradient = 0.4;
    double Exponent = 4.0;
    double KTF = 0.5;
    Color Col{255, 255, 255};
  };
  struct ToneFields {
    bool DvrCompositing = false;
    int ThresholdTrack = 100;
    double Gradient = 0.2;
    double KW = 0.5;
    double KC = 0.5;
    double KTF = 0.5;
    Color Warm{255, 255, 0};
    Color Cold{0, 0, 255};
  };
  //! @}

  OptimationFields Optimation;
  DvrFields Dvr;
  MipFields Mip;
  ContourFields Contour;
  ToneFields Tone;

  /// The start values of every control from the current configuration defaults. A value the
  /// configuration reader accepts but a control cannot hold is clamped into the control, and its
  /// key is listed in n_AdjustedKeys (when given). Never throws.
  static ControlValues fromDefaults(std::vector<std::string>* n_AdjustedKeys = nullptr);

  //! @{ \name image resolution, canvas size and sampling factor (track values 1 … 32)
  struct BasicsTracks {
    int Image = 16;
    int Canvas = 16;
    friend bool operator==(const BasicsTracks&, const BasicsTracks&) = default;
  };
  static BasicsTracks imageTrackMoved(int n_Factor, BasicsTracks n_Tracks);
  static BasicsTracks canvasTrackMoved(int n_Factor, BasicsTracks n_Tracks);
  static BasicsTracks factorChosen(int n_Factor, BasicsTracks n_Tracks);
  /// Track value × 32 (rays per side or pixels per side).
  static int sideOfTrack(int n_Track) { return n_Track * 32; }
  /// The tool bar's translation step: canvas side / 100.
  static float stepLengthOfCanvas(int n_CanvasSide) { return static_cast<float>(n_CanvasSide) / 100.0f; }
  //! @}

  //! @{ \name text boxes
  /// A number typed in the user's format: optional sign, digits with at most one decimal
  /// separator, an optional exponent; blanks around it are allowed. None for anything else and
  /// for a number that is not finite.
  static std::optional<double> parseNumber(std::string_view n_Text, std::string_view n_DecimalSeparator);
  /// A whole number: optional sign and digits only; none when it does not fit 64 bits.
  static std::optional<int64_t> parseInteger(std::string_view n_Text);
  /// The shortest text of a float with the given decimal separator (0.7 → "0,7").
  static std::string formatNumber(float n_Value, std::string_view n_DecimalSeparator);

  /// Enter in the sampling text box: the track value it leads to.
  static int samplingTrackOfText(std::optional<double> n_Number);
  /// Enter in the MIP threshold text box.
  static int mipTrackOfText(std::optional<int64_t> n_Number);
  /// Enter in the contour or tone threshold text box (hundredths).
  static int lmipTrackOfText(std::optional<double> n_Number);
  /// What the text boxes show for a track value: value / 10, the value, value / 100.
  static float samplingOfTrack(int n_Track) { return static_cast<float>(n_Track) / 10.0f; }
  static float lmipOfTrack(int n_Track) { return static_cast<float>(n_Track) / 100.0f; }
  //! @}

  //! @{ \name quality presets ("High-quality (slow)", "Standard", "Low-quality (fast)")
  enum class GradientAction { None, Regression, CentralDifferences };
  struct Preset {
    int Factor;
    int SamplingTrack;
    double OpacityThreshold;
    double GradientThreshold;
    uint8_t DensityInterpolation;
    uint8_t GradientInterpolation;
    uint8_t VoxelIDInterpolation;
    /// The gradient menu's action the preset runs while the window is ready.
    GradientAction Gradient;
  };
  static Preset qualityPreset(int n_Index);
  //! @}

  //! @{ \name interpolation menus
  struct InterpolationChecks {
    /// Per menu (density, gradient, voxel ID): the "Nearest Neighbour" item checked; "TriLinear"
    /// is the other one.
    std::array<bool, 3> NearestNeighbour{};
    bool NearestNeighbourForAll = false;
    bool TriLinearForAll = false;
    friend bool operator==(const InterpolationChecks&, const InterpolationChecks&) = default;
  };
  /// The check marks that match the three modes (0 nearest neighbour, 1 trilinear).
  static InterpolationChecks interpolationChecks(uint8_t n_Density, uint8_t n_Gradient, uint8_t n_VoxelID);
  //! @}

  //! @{ \name read-back, Reset and the transfer-function preview
  /// A tab's fields with the input transfer function the read-back leaves: a new empty one, the
  /// pipeline's own (shared) or a new general one.
  template <class Fields>
  struct ReadBack {
    Fields Values;
    std::shared_ptr<Transferfunction> Input;
  };
  /// The tab that shows a pipeline's code: 0 DVR, 1 MIP, 2 Tone, 3 Contour (the tab order).
  static constexpr int DVRTAB = 0, MIPTAB = 1, TONETAB = 2, CONTOURTAB = 3;
  static int tabOfCode(int8_t n_Code);
  static ReadBack<DvrFields> readBackDvr(const Interfaces::IRenderer* n_Pipeline,
                                         const DvrFields& n_Defaults);
  static ReadBack<MipFields> readBackMip(const Interfaces::IRenderer* n_Pipeline,
                                         const MipFields& n_Defaults);
  static ReadBack<ContourFields> readBackContour(const Interfaces::IRenderer* n_Pipeline,
                                                 const ContourFields& n_Defaults);
  static ReadBack<ToneFields> readBackTone(const Interfaces::IRenderer* n_Pipeline,
                                           const ToneFields& n_Defaults);
  /// The DVR Reset's fields: the pipeline's Phong values (none unless it has code 0).
  static std::optional<DvrFields> resetDvr(const Interfaces::IRenderer* n_Pipeline);
  /// The function the DVR preview shows: the input when it has samples, else the pipeline's (code
  /// 0), else a new general one.
  static std::shared_ptr<Transferfunction> previewFunction(const std::shared_ptr<Transferfunction>& n_Input,
                                                           const Interfaces::IRenderer* n_Pipeline);
  //! @}

  //! @{ \name what the controls build
  /// The arguments of the render-mode table from the tabs' fields: numeric fields as doubles, the
  /// contour exponent rounded, KTF as floats, thresholds track / 100 and the MIP track as floats.
  RenderSetup::PipelineParameters pipelineParameters(const Tools::Vector3& n_LightOffsetDirection) const;
  /// The render-mode code of a tab's Assign with its radio buttons (-1 for another tab).
  int8_t assignCode(int n_Tab) const;
  /// The machine settings: sampling distance track / 10, the thresholds, modes and flags.
  RenderSetup::MachineSettings machineSettings(uint8_t n_DensityInterpolation, uint8_t n_GradientEstimation,
                                               uint8_t n_VoxelIDInterpolation,
                                               uint8_t n_GradientInterpolation, bool n_TwoLevel,
                                               bool n_Importance) const;
  //! @}

  //! @{ \name configuration
  /// The 37 values "Save Configuration File" writes, in the file's order.
  std::vector<ConfigValue> configValues() const;
  /// The first value that the configuration reader would refuse, as a message naming its key and
  /// the range; none when the reader accepts them all.
  static std::optional<std::string> refusedConfigValue(const std::vector<ConfigValue>& n_Values);
  //! @}

  /// The proxy cube's relative edge lengths: 1 for the largest dimension (x when d0 ≥ d1 and
  /// d0 ≥ d2, else y when d1 ≥ d2, else z), the ratio to it for the other two.
  static std::array<float, 3> proxyRatios(const Dimensions& n_Dimensions);
};

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
