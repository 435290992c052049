#pragma once

#include <cstdint>
#include <memory>

#include "math/Color.h"
#include "scene/Scene.h"
#include "volume/VolumeData.h"

namespace Pramo::Scenes {

/// A scene made ready on a loaded data set: the objects carry their pipelines and importances, the
/// data set its importance model, and the camera and light are built; what a machine renders.
struct PreparedScene {
  std::shared_ptr<Volume::DataStructures::VolumeData> Data;
  std::shared_ptr<VolumeRenderer::RenderPrimitives::ImagePlane> Plane;
  std::shared_ptr<VolumeRenderer::RenderPrimitives::Light> Light;
  RenderSetup::MachineSettings Settings;
  Tools::Color Background;
  /// Rays per side.
  int32_t Resolution = 0;
  /// The picture's side in pixels.
  int32_t CanvasSide = 0;
};

/// Turns a scene and its loaded data set into what a machine renders, as the window's render
/// start does: each object's pipeline built from its code, parameters and transfer function
/// (shared where the scene shares one), its importance, the importance model, the plane and the
/// light, and the view-dependent refresh of every shading model. Throws Pramo::Error when the
/// data set does not hold the scene's objects (count or names) or a value is out of its range. The
/// data set takes the source's spacing (applySpacing), and the camera must be one for its
/// renderDimensions().
PreparedScene prepareScene(const Scene& n_Scene, std::shared_ptr<Volume::DataStructures::VolumeData> n_Data);

/// Gives the data set the source's spacing in place of its own (where the source names one; else its
/// own again) and the source's choice of voxel units.
void applySpacing(Volume::DataStructures::VolumeData& n_Data, const Scene::Source& n_Source);

/// Whether the pipelines of a render-mode code classify by a transfer function (0, 2, 4, 6).
bool usesTransferFunction(int8_t n_Code);

/// The checks of one object's pipeline (code, importance, arguments, transfer function) within
/// the ranges that checkScene holds; n_Object names it in messages ("object 2"). Throws Pramo::Error.
void checkPipeline(const std::string& n_Object, const Scene::Object& n_Pipeline);
/// The checks of a transfer function (length, sample positions and values, tables).
void checkTransferFunction(const std::string& n_Object, const TransferFunctionState& n_Function);
/// Refuses a crop box with a bound that is not a finite number or a lower bound above its upper
/// one, a clip plane with a zero or non-finite normal or a non-finite offset, and more than six
/// planes. Throws Pramo::Error naming the box's axis or the plane (counted from 1).
void checkClipping(const VolumeRenderer::SWVolumeRenderer::ClipRegion& n_Region);
/// The same for one box and one plane (n_Plane: the plane's number from 1).
void checkCropBox(const Scene::CropBox& n_Box);
void checkClipPlane(const Scene::ClipPlane& n_Plane, size_t n_Number);

/// The checks of prepareScene that need no data set: every value within the range that the
/// window's controls and the configuration allow. Throws Pramo::Error naming the value.
void checkScene(const Scene& n_Scene);

/// The scene of a data set as it is after loading (every object with the default pipeline of the
/// current configuration defaults, the default importance model once a mask object exists, the
/// standard view along +Z with n_Resolution rays per side, the ready light): the start of every
/// scene the command line builds.
Scene sceneAfterLoading(const Scene::Source& n_Source, const Volume::DataStructures::Dimensions& n_Dimensions,
                        const std::vector<Scene::Object>& n_Objects, int16_t n_Resolution,
                        int32_t n_LightColor);

/// The scene of a state as a face holds it (the window): the objects of the data set with their
/// pipelines read back from the models (code, every argument the code's pipeline was built with,
/// its transfer function, shared where two pipelines share one), importances and importance model,
/// the camera and the light as they are, the settings, background and canvas. n_Objects names
/// where each object came from (Session::objects()). Rendering the scene that this returns gives
/// the bytes of rendering the state itself. Throws Pramo::Error for a pipeline whose models are not
/// those its code builds.
Scene sceneOf(const Scene::Source& n_Source, const std::vector<Scene::Object>& n_Objects,
              const Volume::DataStructures::VolumeData& n_Data,
              const VolumeRenderer::RenderPrimitives::ImagePlane& n_Plane,
              const VolumeRenderer::RenderPrimitives::Light& n_Light,
              const RenderSetup::MachineSettings& n_Settings, Tools::Color n_Background,
              std::optional<int64_t> n_Canvas);

}  // namespace Pramo::Scenes
