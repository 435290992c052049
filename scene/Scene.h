#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "import/Importer.h"
#include "math/Color.h"
#include "math/Matrix4.h"
#include "math/Vector3.h"
#include "scene/RenderSetup.h"
#include "volume/Transferfunction.h"
#include "volume/VoxelData.h"

namespace Pramo::VolumeRenderer::RenderPrimitives {
class ImagePlane;
class Light;
}  // namespace Pramo::VolumeRenderer::RenderPrimitives

namespace Pramo::Scenes {

using VolumeRenderer::SWVolumeRenderer::RenderSetup;

/// A transfer function as a value: its samples in save mode, the interpolation factor and the
/// back colour, and (where the function's look-up tables are not what its samples give, e.g. after
/// an edit that drew into them) the tables themselves.
struct TransferFunctionState {
  Volume::DataStructures::Transferfunction::OpacitySampleTable OpacitySamples;
  Volume::DataStructures::Transferfunction::ColorSampleTable ColorSamples;
  float InterpolationFactor = 0.5f;
  Tools::Color BackColor{0, 0, 255};
  /// The function's length (its look-up tables' size).
  int32_t FunctionLength = 0;
  /// The tables where the samples do not give them; empty otherwise.
  Volume::DataStructures::Transferfunction::OpacityArray Opacities;
  Volume::DataStructures::Transferfunction::ColorArray Colors;
  /// The file it was read from, when the scene names it by reference (a path relative to the scene
  /// file in a file; as given elsewhere).
  std::optional<std::string> File;

  /// The state of n_Function (its samples, and its tables where they are not the samples').
  static TransferFunctionState of(const Volume::DataStructures::Transferfunction& n_Function);
  /// A new function with this state, its tables computed (or taken).
  std::shared_ptr<Volume::DataStructures::Transferfunction> create() const;
  /// The general function of a new pipeline (CreateGeneralTransfer of the scope).
  static TransferFunctionState general(int32_t n_DensityScope);
  /// A transfer-function file as the window loads it into its input function (a name ending in
  /// ".xml", the tables computed for the current density scope), named by reference. Throws
  /// Pramo::Error naming the file.
  static TransferFunctionState fromFile(const std::string& n_File);
  friend bool operator==(const TransferFunctionState&, const TransferFunctionState&) = default;
};

/// The camera as the window leaves it: every field of the image plane, so that the plane built
/// from it equals the original bit for bit (a plane's ray spacing and view direction depend on its
/// history, not only on its corners and matrices).
struct CameraState {
  using Vector3 = Tools::Vector3;
  using Matrix4 = Tools::Matrix4;
  /// The corners as built (a standard view), indexed by ImagePlane's corner constants.
  std::array<Vector3, 4> DefaultCorners{};
  /// The corners after the matrices.
  std::array<Vector3, 4> Corners{};
  Matrix4 TranslateMatrix = Matrix4::CreateIdentityMatrix();
  Matrix4 RotMatrix = Matrix4::CreateIdentityMatrix();
  Matrix4 ScaleMatrix = Matrix4::CreateIdentityMatrix();
  Vector3 ViewDirection;
  double Width = 0.0;
  double Heigth = 0.0;
  /// Rays per side.
  double Resolution = 0.0;
  double RayDistanceWidth = 0.0;
  double RayDistanceHeigth = 0.0;
  Volume::DataStructures::Dimensions VolumeDimension{0, 0, 0};

  static CameraState of(const VolumeRenderer::RenderPrimitives::ImagePlane& n_Plane);
  /// A plane with exactly these fields. Throws Pramo::Error when no plane has them (a pivot that
  /// its built corners do not give, a resolution out of range).
  std::shared_ptr<VolumeRenderer::RenderPrimitives::ImagePlane> create() const;
  /// The standard view's camera for the volume, with n_Resolution rays per side.
  static CameraState standardView(RenderSetup::StandardView n_View,
                                  const Volume::DataStructures::Dimensions& n_Dims, int16_t n_Resolution);
  friend bool operator==(const CameraState&, const CameraState&) = default;
};

/// The light: its colour, default direction, the two accumulated rotations and the directions
/// they gave.
struct LightState {
  using Vector3 = Tools::Vector3;
  using Matrix4 = Tools::Matrix4;
  int32_t LightColor = -1;
  Vector3 DefaultLightDirection{0.0, 0.0, 1.0};
  Matrix4 BaseRotation = Matrix4::CreateIdentityMatrix();
  Matrix4 OffsetRotation = Matrix4::CreateIdentityMatrix();
  Vector3 BaseLightDirection{0.0, 0.0, 1.0};
  Vector3 OffsetLightDirection{0.0, 0.0, 1.0};
  uint8_t LightViewMode = 0;

  static LightState of(const VolumeRenderer::RenderPrimitives::Light& n_Light);
  std::shared_ptr<VolumeRenderer::RenderPrimitives::Light> create() const;
  /// The window's light once a data set is ready (RenderSetup::createReadyLight).
  static LightState ready(int32_t n_LightColor);
  friend bool operator==(const LightState&, const LightState&) = default;
};

/// A named camera and light: a bookmark.
struct ViewBookmark {
  std::string Name;
  CameraState Camera;
  LightState Light;
  friend bool operator==(const ViewBookmark&, const ViewBookmark&) = default;
};

/// Everything a picture depends on: the volume's source, the objects with their pipelines,
/// transfer functions, names and importances, the importance model, the casting mode and the
/// machine settings, camera and light, the background and the canvas. A value: it refers to no
/// loaded data; `SceneSetup` turns it and a loaded data set into what a machine renders.
///
/// A field added later is written by SceneFile under a new version, so that an older program
/// refuses a file that uses it instead of rendering it without it. Version 2 added the crop box and
/// the clip planes (Settings.Clipping) and the keep-whole flag per object.
struct Scene {
  /// The version this program writes and reads.
  static constexpr int VERSION = 2;
  using CropBox = VolumeRenderer::SWVolumeRenderer::ClipRegion::Box;
  using ClipPlane = VolumeRenderer::SWVolumeRenderer::ClipRegion::Plane;

  /// Where the volume comes from.
  struct Source {
    /// A .dat file, a file of an importable format or a DICOM folder.
    std::string Volume;
    /// How an imported volume is read (density rule, DICOM series) and the label map whose labels
    /// the label objects pick, with its table of names. The picks are the objects' labels.
    Import::ImportOptions Import;
    /// The physical size of a voxel along x, y, z, where the scene gives it; none: the volume's
    /// own (an imported file's header, 1 x 1 x 1 for a .dat file). The machines render in its
    /// proportions (applySpacing).
    std::optional<std::array<double, 3>> Spacing;
    /// Render in voxel units whatever the spacing (as every scene of version 1 does).
    bool VoxelUnits = false;
    friend bool operator==(const Source& n_A, const Source& n_B);
  };

  /// One object of the data set, in key order (key 0 is the general object).
  struct Object {
    enum class Kind { General, Mask, Label };
    Kind SourceKind = Kind::General;
    /// Kind::Mask: the mask file.
    std::string MaskFile;
    /// Kind::Label: the label value in the source's label map.
    int64_t Label = 0;
    std::string Name;
    uint16_t Importance = 0;
    /// Render-mode code 0 … 6 and the arguments its pipeline was built with.
    int8_t RenderMode = 0;
    RenderSetup::PipelineParameters Parameters;
    /// The pipeline's transfer function (codes that classify by one: 0, 2, 4, 6).
    std::optional<TransferFunctionState> TransferFunction;
    /// Whether this object's pipeline shares its transfer function with the previous objects that
    /// name the same one (index into Objects), as pipelines assigned from one input function do.
    std::optional<size_t> SharesTransferFunctionOf;
    /// The object stays whole outside the crop box and the clip planes.
    bool KeepWhole = false;
    friend bool operator==(const Object&, const Object&) = default;
  };

  /// The importance compositing model: its two list items and constants.
  struct ImportanceSettings {
    std::string Compositing = RenderSetup::MAXIMUM_IMPORTANCE;
    std::string Modulation = RenderSetup::COLOR_AND_OPACITY;
    double CountersinkSlope = 1.0;
    double GradientScale = 1.0;
    friend bool operator==(const ImportanceSettings&, const ImportanceSettings&) = default;
  };

  /// Which machine renders the scene.
  enum class Machine { Software, Hardware };

  Source VolumeSource;
  std::vector<Object> Objects;
  /// None: the data set has no importance model (one that never held a mask object).
  std::optional<ImportanceSettings> ImportanceModel;
  /// The casting settings; their Clipping holds the crop box and the clip planes (its KeepWhole
  /// mask stays 0 here: the objects' KeepWhole flags give it, see prepareScene).
  RenderSetup::MachineSettings Settings;
  CameraState Camera;
  LightState Light;
  Tools::Color Background{0, 0, 0};
  /// The picture's side in pixels; none: the resolution.
  std::optional<int64_t> Canvas;
  /// The density scope the pipelines were built for.
  uint16_t DensityScope = 4096;
  Machine MachineKind = Machine::Software;
  std::vector<ViewBookmark> Views;

  /// The rays per side (the camera's resolution rounded, ties to even).
  int32_t resolution() const;
  /// The named bookmark, or null.
  const ViewBookmark* view(const std::string& n_Name) const;
  friend bool operator==(const Scene&, const Scene&) = default;
};

/// The names of the six standard views, both directions of every axis ("+x", "-x", …), and the
/// view of a name; none for another name.
std::optional<RenderSetup::StandardView> standardViewNamed(const std::string& n_Name);
const char* standardViewName(RenderSetup::StandardView n_View);

}  // namespace Pramo::Scenes
