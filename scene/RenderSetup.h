#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/ClipRegion.h"
#include "engine/IPramoCompositingModel.h"
#include "engine/IRenderer.h"
#include "math/Color.h"
#include "math/Matrix4.h"
#include "math/Vector3.h"
#include "ports/Ports.h"
#include "settings/ConfigurationSettings.h"
#include "volume/DataLoader.h"
#include "volume/VolumeData.h"

namespace Pramo::Volume::DataStructures {
class Transferfunction;
}
namespace Pramo::VolumeRenderer::RenderPrimitives {
class ImagePlane;
class Light;
}  // namespace Pramo::VolumeRenderer::RenderPrimitives

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

class RenderMachineSW;

/// The UI-free render set-up: pipelines for the render-mode codes, the standard views, the
/// view-dependent refresh, the importance model and the configuration of a render machine. The
/// main window, the animation editor and the command line all go through it.
class RenderSetup {
 public:
  using Transferfunction = Volume::DataStructures::Transferfunction;
  using VolumeData = Volume::DataStructures::VolumeData;
  using Dimensions = Volume::DataStructures::Dimensions;
  using ImagePlane = RenderPrimitives::ImagePlane;
  using Light = RenderPrimitives::Light;
  using Vector3 = Tools::Vector3;
  using Matrix4 = Tools::Matrix4;
  using Color = Tools::Color;

  using DataLoader = Volume::DataLoader;
  using ConfigurationDefaults = Volume::ConfigurationDefaults;

  /// Every argument of the render-mode table, as the renderer tabs hand them over. A new one holds
  /// the tabs' start values for the built-in defaults (what fromDefaults() gives before any
  /// configuration file is read).
  struct PipelineParameters {
    // DVR tab (Phong).
    double Ambient = ConfigurationDefaults::builtInDecimal(&DataLoader::Default_Ambient);
    double Diffuse = ConfigurationDefaults::builtInDecimal(&DataLoader::Default_Diffuse);
    double Specular = ConfigurationDefaults::builtInDecimal(&DataLoader::Default_Specular);
    double SpExponent = ConfigurationDefaults::builtIn(&DataLoader::Default_SpExponent);
    double DepthK1 = ConfigurationDefaults::builtInDecimal(&DataLoader::Default_K1DepthCueing);
    double DepthK2 = ConfigurationDefaults::builtInDecimal(&DataLoader::Default_K2DepthCueing);
    // MIP tab.
    Color MipColor = ConfigurationDefaults::builtIn(&DataLoader::Default_MipColor);
    /// A density.
    float MipThreshold =
        static_cast<float>(ConfigurationDefaults::builtIn(&DataLoader::Default_MipThreshold));
    // Contour tab.
    double ContourGradient =
        ConfigurationDefaults::builtInDecimal(&DataLoader::Default_ContourGradientThreshold);
    /// A whole number.
    double ContourExponent = ConfigurationDefaults::builtIn(&DataLoader::Default_ContourExponent);
    Color ContourColor = ConfigurationDefaults::builtIn(&DataLoader::Default_ContourColor);
    float ContourKTF = ConfigurationDefaults::builtIn(&DataLoader::Default_ContourKTF);
    /// Track value / 100.
    float ContourThreshold = ConfigurationDefaults::builtIn(&DataLoader::Default_ContourThreshold);
    // Tone tab.
    double ToneGradient = ConfigurationDefaults::builtInDecimal(&DataLoader::Default_ToneMagnitudeThreshold);
    double ToneKW = ConfigurationDefaults::builtInDecimal(&DataLoader::Default_ToneKWarm);
    double ToneKC = ConfigurationDefaults::builtInDecimal(&DataLoader::Default_ToneKCold);
    Color ToneWarmColor = ConfigurationDefaults::builtIn(&DataLoader::Default_ToneWarmColor);
    Color ToneColdColor = ConfigurationDefaults::builtIn(&DataLoader::Default_ToneColdColor);
    float ToneKTF = ConfigurationDefaults::builtIn(&DataLoader::Default_ToneKTF);
    /// Track value / 100.
    float ToneThreshold = ConfigurationDefaults::builtIn(&DataLoader::Default_ToneThreshold);
    /// The light's OffsetLightDirection at the time of Assign.
    Vector3 LightOffsetDirection{0.0, 0.0, 1.0};

    /// The controls' start values from the current `DataLoader` defaults, converted as the
    /// controls convert them (numeric fields as decimals, track bars rounded, thresholds / 100).
    static PipelineParameters fromDefaults();
    friend bool operator==(const PipelineParameters&, const PipelineParameters&) = default;
  };

  /// The settings the main window gives the machine when a rendering starts. A new one holds the
  /// start values for the built-in defaults.
  struct MachineSettings {
    uint8_t DensityInterpolationMode = 1;
    uint8_t GradientEstimationMode = 1;
    uint8_t VoxelIDInterpolationMode = 0;
    uint8_t GradientInterpolationMode = 1;
    double SamplingDistance = ConfigurationDefaults::builtInDecimal(&DataLoader::Default_SamplingDistance);
    bool TwoLevelRendering = false;
    bool ImportanceDrivenRendering = false;
    double OpacityThreshold = ConfigurationDefaults::builtInDecimal(&DataLoader::Default_OpacityThreshold);
    double GradientThreshold = ConfigurationDefaults::builtInDecimal(&DataLoader::Default_GradientThreshold);
    /// The crop box and clip planes (none: the whole volume) and the objects kept whole.
    ClipRegion Clipping;

    /// The controls' start values from the current `DataLoader` defaults.
    static MachineSettings fromDefaults();
    friend bool operator==(const MachineSettings&, const MachineSettings&) = default;
  };

  /// Standard views, numbered as the view-direction list of the tool bar (0 … 2), and the views
  /// from the other side (3 … 5): the plane of the view along the axis mirrored to the far side of
  /// the volume, looking back, with its up direction along the positive axis.
  enum class StandardView : int {
    AlongX = 0,
    AlongY = 1,
    AlongZ = 2,
    AgainstX = 3,
    AgainstY = 4,
    AgainstZ = 5
  };

  //! @{ \name controls' conversions
  /// Track value (1 … 32) × 32.
  static int16_t imageResolutionFromTrack(int n_TrackValue);
  /// Track value (1 … 20) / 10.
  static double samplingDistanceFromTrack(int n_TrackValue);
  /// A float as a numeric field holds it (a decimal of at most 7 significant digits), as a double.
  static double decimalToDouble(float n_Value);
  /// Default × 100 rounded to nearest (ties to even): a threshold track bar's position.
  static int thresholdTrackFromDefault(float n_Default);
  //! @}

  //! @{ \name pipelines
  /// The input function itself when it has samples (FunctionLength ≠ 0), else a new general one.
  static std::shared_ptr<Transferfunction> chooseTransferFunction(
      const std::shared_ptr<Transferfunction>& n_Input);
  /// The pipeline of a render-mode code 0 … 6; n_TransferFunc serves the codes that classify by a
  /// transfer function (null there means a new general one). Throws Pramo::Error for other codes.
  static std::shared_ptr<Interfaces::IRenderer> createPipeline(
      int8_t n_Code, const PipelineParameters& n_Parameters,
      std::shared_ptr<Transferfunction> n_TransferFunc);
  /// An Assign: createPipeline with the transfer function chosen from the input function.
  static std::shared_ptr<Interfaces::IRenderer> assignPipeline(
      int8_t n_Code, const PipelineParameters& n_Parameters,
      const std::shared_ptr<Transferfunction>& n_Input);
  /// Code 0 from a new general transfer function (never the input function).
  static std::shared_ptr<Interfaces::IRenderer> createDefaultPipeline(const PipelineParameters& n_Parameters);
  //! @}

  //! @{ \name camera
  /// The four corners of a standard view, indexed by ImagePlane's corner constants.
  static std::array<Vector3, 4> standardViewCorners(StandardView n_View, const Dimensions& n_Dimensions);
  /// A new plane for the standard view (identity matrices).
  static std::shared_ptr<ImagePlane> createStandardView(StandardView n_View, const Dimensions& n_Dimensions,
                                                        int16_t n_Resolution);
  //! @}

  /// The window's light once a data set is ready: a default light given the light colour and
  /// the configured default direction (which computes its directions).
  static std::shared_ptr<Light> createReadyLight(int32_t n_LightColor);

  //! @{ \name tool-bar steps of camera and light (each step is a matrix of its own)
  /// π/16: one click of a rotation button.
  static constexpr double ROTATIONSTEP = 0.19634954084936207;
  static constexpr double ZOOMINFACTOR = 0.9;
  static constexpr double ZOOMOUTFACTOR = 1.1111111111111112;
  /// A view-point rotation: the camera's rotation, then the light's base rotation, by n_Rotation.
  static void rotateViewPoint(ImagePlane& n_Plane, Light& n_Light, const Matrix4& n_Rotation);
  /// A light rotation: the light's offset rotation by n_Rotation.
  static void rotateLight(Light& n_Light, const Matrix4& n_Rotation);
  /// One zoom step: a uniform scaling about the camera's current NullPoint, by 0.9 in or
  /// 1.1111111111111112 out.
  static void zoomStep(ImagePlane& n_Plane, bool n_ZoomIn);
  /// One zoom step unless it would leave the plane without a usable size (its width or height
  /// rounded to 0 voxel units, or beyond the 16-bit range the plane keeps them in): then the plane
  /// is left as it was and false is returned.
  static bool tryZoomStep(ImagePlane& n_Plane, bool n_ZoomIn);
  //! @}

  /// Gives every object's shading model the current view and light: Phong the plane's own
  /// view-direction vector, its left upper corner and the light; contour the plane's vector; tone
  /// the light's offset direction; MIP colouring nothing.
  static void refreshViewDependent(VolumeData& n_Data, const ImagePlane& n_Plane, const Light& n_Light);

  //! @{ \name importance
  static constexpr const char* MAXIMUM_IMPORTANCE = "Maximum Importance";
  static constexpr const char* COLOR_AND_OPACITY = "Color and Opacity";
  static std::shared_ptr<Interfaces::IPramoCompositingModel> createImportanceModel(double n_CountersinkSlope,
                                                                                   double n_GradientScale);
  /// The importance Assign: installs a new model when the two items are the known ones; false
  /// (nothing changed) otherwise.
  static bool assignImportanceModel(VolumeData& n_Data, const std::string& n_CompositingItem,
                                    const std::string& n_ModulationItem, double n_CountersinkSlope,
                                    double n_GradientScale);
  /// The importance Reset: every object's importance 0 and the default model.
  static void resetImportance(VolumeData& n_Data);
  //! @}

  //! @{ \name scene preparation (the window's steps, which the command line repeats in order)
  /// A data set became ready: the general object receives the default pipeline.
  static void prepareReadyDataSet(VolumeData& n_Data, const PipelineParameters& n_Parameters);
  /// An object was added (or a deletion left more than one): the default importance model.
  static void enterTwoLevelState(VolumeData& n_Data);
  /// A volume with its masks as the window leaves it after loading them one after the other:
  /// every object with the default pipeline of n_Parameters, and the default importance model
  /// once a mask object exists.
  static void prepareScene(VolumeData& n_Data, const PipelineParameters& n_Parameters);
  //! @}

  //! @{ \name render machine
  /// Sets the machine's modes, sampling distance, flags and thresholds in the main window's order.
  static void configureMachine(RenderMachineSW& n_Machine, const MachineSettings& n_Settings);
  /// A machine on the data set, the plane, the background and the canvas, configured.
  static std::shared_ptr<RenderMachineSW> createMachine(std::shared_ptr<VolumeData> n_Data,
                                                        std::shared_ptr<ImagePlane> n_Plane,
                                                        Color n_BackColor,
                                                        std::shared_ptr<Interfaces::IOpenGLCanvas> n_Canvas,
                                                        const MachineSettings& n_Settings);
  //! @}
};

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
