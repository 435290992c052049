/*
 * Checks scene descriptions, turns a scene and its loaded data set into what a machine renders,
 * and reads such a state back into a scene. The checks throw at the first value they refuse, and
 * prepareScene runs checkScene before it changes anything in the data set. It then builds the
 * pipelines in key order, assigns the importance model, creates camera and light, and refreshes
 * the view-dependent parts last. sceneOf goes the opposite way and recovers the arguments from the
 * concrete model types. Both directions rely on an object's index in the scene being its key in
 * the data set, and on a shared transfer function pointing to a lower index.
 */
#include "scene/SceneSetup.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "engine/IPramoCompositingModel.h"
#include "engine/ImagePlane.h"
#include "engine/RendererSW.h"
#include "engine/TFClassificationModelSW.h"
#include "math/Error.h"
#include "math/Numbers.h"
#include "models/ContourShadingModelSW.h"
#include "models/LMipCompositingModelSW.h"
#include "models/Light.h"
#include "models/MipShadingModelSW.h"
#include "models/PhongShadingModelSW.h"
#include "models/ToneShadingModelSW.h"
#include "volume/DataLoader.h"
#include "volume/Transferfunction.h"

namespace Pramo::Scenes {

using VolumeRenderer::SWVolumeRenderer::RendererSW;

// checkPipeline, prepareScene and sceneOf all ask this. A further code that classifies by a
// transfer function has to be listed here, or its pipeline is built with a null function and read
// back without one.
bool usesTransferFunction(int8_t n_Code) {
  return n_Code == RendererSW::TF_PHONG_DVR || n_Code == RendererSW::TF_CONTOUR_DVR ||
         n_Code == RendererSW::TF_TONE_DVR || n_Code == RendererSW::TF_MIP_LMIP;
}

namespace {

void requireWithin(const std::string& n_What, double n_Value, double n_Low, double n_High) {
  // The test is a negated "inside" so that NaN is refused: every comparison with NaN is false, and
  // the negation makes that a throw. Written as "below or above", it would let NaN through. Both
  // ends of the range are allowed.
  if (!(n_Value >= n_Low && n_Value <= n_High)) {
    throw Error("The " + n_What + " " + Tools::formatShortest(n_Value) + " is not between " +
                Tools::formatShortest(n_Low) + " and " + Tools::formatShortest(n_High) + ".");
  }
}

void requireFinite(const std::string& n_What, double n_Value) {
  if (!std::isfinite(n_Value)) throw Error("The " + n_What + " is not a finite number.");
}

// Goes through the scalar overload for each component, so one NaN or infinity refuses the vector.
// The message names the vector, not the component.
void requireFinite(const std::string& n_What, const Tools::Vector3& n_Vector) {
  for (const double v : {n_Vector.X(), n_Vector.Y(), n_Vector.Z()}) requireFinite(n_What, v);
}

void requireFinite(const std::string& n_What, const Tools::Matrix4& n_Matrix) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) requireFinite(n_What, n_Matrix.getItem(r, c));
}

// Holds every argument to its range whatever the render mode is, so a bad tone value also refuses
// a Phong object. The colours are not looked at here.
void checkParameters(const std::string& n_Object, const RenderSetup::PipelineParameters& p) {
  const auto fraction = [&](const char* n_Name, double n_Value) {
    requireWithin(n_Object + "'s " + n_Name, n_Value, 0.0, 1.0);
  };
  fraction("ambient", p.Ambient);
  fraction("diffuse", p.Diffuse);
  fraction("specular", p.Specular);
  requireWithin(n_Object + "'s exponent", p.SpExponent, 0.0, 999.0);
  // Unlike k2, k1 may not be zero: its range starts at 0.01.
  requireWithin(n_Object + "'s k1", p.DepthK1, 0.01, 1.0);
  fraction("k2", p.DepthK2);
  requireWithin(n_Object + "'s mip-threshold", p.MipThreshold, 0.0, 4095.0);
  fraction("contour-gradient", p.ContourGradient);
  // These are the limits of a signed 32-bit integer, so a value that also passes the whole-number
  // test fits one without loss. The range is needed for infinities too: rounding leaves them equal
  // to themselves, so the test below would accept them. 2.5 passes here and fails there, since it
  // rounds to 2.
  requireWithin(n_Object + "'s contour-exponent", p.ContourExponent, -2147483648.0, 2147483647.0);
  if (std::nearbyint(p.ContourExponent) != p.ContourExponent)
    throw Error("The " + n_Object + "'s contour-exponent is not a whole number.");
  fraction("contour-ktf", p.ContourKTF);
  fraction("contour-threshold", p.ContourThreshold);
  fraction("tone-gradient", p.ToneGradient);
  fraction("tone-kwarm", p.ToneKW);
  fraction("tone-kcold", p.ToneKC);
  fraction("tone-ktf", p.ToneKTF);
  fraction("tone-threshold", p.ToneThreshold);
  // Finiteness is the one demand on this vector; its length is not checked.
  requireFinite(n_Object + "'s light offset direction", p.LightOffsetDirection);
}

}  // namespace

void checkTransferFunction(const std::string& n_Object, const TransferFunctionState& n_Function) {
  const std::string what = n_Object + "'s transfer function";
  // Comes first because the length is cast to size_t further down and compared with the table
  // sizes; a length below 1 does not get that far.
  requireWithin(what + " length", n_Function.FunctionLength, 1.0, 65536.0);
  requireWithin(what + " interpolation factor", n_Function.InterpolationFactor, -1e30, 1e30);
  for (const auto& [key, value] : n_Function.OpacitySamples) {
    requireWithin(what + " opacity sample position", key, 0.0, 1.0);
    requireWithin(what + " opacity", value, 0.0, 1.0);
  }
  // Only the positions of the colour samples have a range to keep here; the cast to void marks the
  // colour itself as unused.
  for (const auto& [key, value] : n_Function.ColorSamples) {
    (void)value;
    requireWithin(what + " colour sample position", key, 0.0, 1.0);
  }
  // The tables are optional, and the opacity table decides whether they are looked at. When it is
  // filled, it and the three colour channels must each hold as many entries as the function
  // length: a length of 256 needs four tables of 256 values.
  if (!n_Function.Opacities.empty()) {
    const auto n = static_cast<size_t>(n_Function.FunctionLength);
    if (n_Function.Opacities.size() != n || n_Function.Colors[0].size() != n ||
        n_Function.Colors[1].size() != n || n_Function.Colors[2].size() != n)
      throw Error("The " + what + "'s tables do not hold " + std::to_string(n) + " entries each.");
    // The sizes are settled by now, so these loops compare values only. One table value outside 0
    // to 1 refuses the whole function.
    for (const float v : n_Function.Opacities) requireWithin(what + " table opacity", v, 0.0, 1.0);
    for (const auto& channel : n_Function.Colors)
      for (const float v : channel) requireWithin(what + " table colour", v, 0.0, 1.0);
  }
}

namespace {

// n_What is a possessive such as "camera's", so that it reads on into "corner" or "width" in the
// messages. Corners, matrices and direction merely have to be finite; whether they agree with each
// other is not tested.
void checkCamera(const std::string& n_What, const CameraState& n_Camera) {
  for (const auto& c : n_Camera.DefaultCorners) requireFinite(n_What + " corner", c);
  for (const auto& c : n_Camera.Corners) requireFinite(n_What + " corner", c);
  requireFinite(n_What + " translation", n_Camera.TranslateMatrix);
  requireFinite(n_What + " rotation", n_Camera.RotMatrix);
  requireFinite(n_What + " scaling", n_Camera.ScaleMatrix);
  requireFinite(n_What + " view direction", n_Camera.ViewDirection);
  requireWithin(n_What + " resolution", n_Camera.Resolution, 1.0, 4096.0);
  requireWithin(n_What + " width", n_Camera.Width, 1.0, 32767.0);
  requireWithin(n_What + " height", n_Camera.Heigth, 1.0, 32767.0);
  requireFinite(n_What + " ray spacing", n_Camera.RayDistanceWidth);
  requireFinite(n_What + " ray spacing", n_Camera.RayDistanceHeigth);
}

// Also takes a possessive for n_What. The base and the offset direction share one wording, so a
// message about the "direction" can mean either of them.
void checkLight(const std::string& n_What, const LightState& n_Light) {
  requireFinite(n_What + " default direction", n_Light.DefaultLightDirection);
  requireFinite(n_What + " base rotation", n_Light.BaseRotation);
  requireFinite(n_What + " offset rotation", n_Light.OffsetRotation);
  requireFinite(n_What + " direction", n_Light.BaseLightDirection);
  requireFinite(n_What + " direction", n_Light.OffsetLightDirection);
  requireWithin(n_What + " view mode", n_Light.LightViewMode, 0.0, 1.0);
}

}  // namespace

void checkPipeline(const std::string& n_Object, const Scene::Object& n_Pipeline) {
  // Tested before the transfer function rule below, which depends on the code being a known one.
  if (n_Pipeline.RenderMode < 0 || n_Pipeline.RenderMode > 6)
    throw Error("The " + n_Object + "'s render mode " + std::to_string(n_Pipeline.RenderMode) +
                " is not 0 to 6.");
  requireWithin(n_Object + "'s importance", n_Pipeline.Importance, 0.0, 20.0);
  checkParameters(n_Object, n_Pipeline.Parameters);
  // A function of the object's own or a reference to another object's satisfies this. Whether the
  // reference points to an earlier object is left to checkScene, because a single pipeline does
  // not know its own index.
  if (usesTransferFunction(n_Pipeline.RenderMode) && !n_Pipeline.TransferFunction &&
      !n_Pipeline.SharesTransferFunctionOf)
    throw Error("The " + n_Object + "'s pipeline classifies by a transfer function, but it has none.");
  // Runs for codes that do not classify by a function as well, so an unused function must still be
  // valid.
  if (n_Pipeline.TransferFunction) checkTransferFunction(n_Object, *n_Pipeline.TransferFunction);
}

void checkCropBox(const Scene::CropBox& n_Box) {
  static constexpr const char* AXES[3] = {"x", "y", "z"};
  for (int a = 0; a < 3; ++a) {
    const double low = n_Box.Lower[static_cast<size_t>(a)], high = n_Box.Upper[static_cast<size_t>(a)];
    // Has to come before the order test: with a NaN bound "low > high" is false, and the box would
    // pass.
    if (!std::isfinite(low) || !std::isfinite(high))
      throw Error(std::string("The crop box's ") + AXES[a] + " bounds are not finite numbers.");
    // Equal bounds are accepted: 5:5 passes, while 10:5 is refused.
    if (low > high)
      throw Error(std::string("The crop box's ") + AXES[a] + " bounds " + Tools::formatShortest(low) + ":" +
                  Tools::formatShortest(high) + " have the lower bound above the upper one.");
  }
}

void checkClipPlane(const Scene::ClipPlane& n_Plane, size_t n_Number) {
  const std::string what = "clip plane " + std::to_string(n_Number);
  for (const double v : n_Plane.Normal)
    if (!std::isfinite(v)) throw Error("The " + what + "'s normal is not made of finite numbers.");
  if (!std::isfinite(n_Plane.Offset)) throw Error("The " + what + "'s offset is not a finite number.");
  // Compares exactly with zero (negative zero counts as zero), so a very short normal passes. The
  // normal need not have unit length.
  if (n_Plane.Normal[0] == 0.0 && n_Plane.Normal[1] == 0.0 && n_Plane.Normal[2] == 0.0)
    throw Error("The " + what + "'s normal is zero: it has no direction to keep.");
}

void checkClipping(const VolumeRenderer::SWVolumeRenderer::ClipRegion& n_Region) {
  // The limit comes from MAXPLANES, but the message spells it as a word, so the two have to be
  // changed together.
  if (n_Region.Planes.size() > VolumeRenderer::SWVolumeRenderer::ClipRegion::MAXPLANES)
    throw Error("There are " + std::to_string(n_Region.Planes.size()) +
                " clip planes; at most six are allowed.");
  if (n_Region.CropBox) checkCropBox(*n_Region.CropBox);
  // Planes are numbered from 1 in messages, hence i + 1.
  for (size_t i = 0; i < n_Region.Planes.size(); ++i) checkClipPlane(n_Region.Planes[i], i + 1);
}

void checkScene(const Scene& n_Scene) {
  if (n_Scene.VolumeSource.Volume.empty()) throw Error("The scene names no volume.");
  // The empty test stands first so that Objects[0] exists when it is read. Index 0 is the general
  // object throughout this code, and prepareScene and sceneOf use the index as the data set's key.
  if (n_Scene.Objects.empty() || n_Scene.Objects[0].SourceKind != Scene::Object::Kind::General)
    throw Error("The scene's first object is not the general object.");
  // The limit of 16 counts the general object. A scene of 17 objects is therefore reported as
  // holding 16 mask objects against the 15 allowed.
  if (n_Scene.Objects.size() > 16)
    throw Error("The scene holds " + std::to_string(n_Scene.Objects.size() - 1) +
                " mask objects; a data set holds at most 15.");
  for (size_t i = 0; i < n_Scene.Objects.size(); ++i) {
    const Scene::Object& object = n_Scene.Objects[i];
    const std::string name = "object " + std::to_string(i);
    if (i > 0 && object.SourceKind == Scene::Object::Kind::General)
      throw Error("The " + name + " is a second general object.");
    if (object.SourceKind == Scene::Object::Kind::Mask && object.MaskFile.empty())
      throw Error("The " + name + " names no mask file.");
    // A label is just a number within a label map, so without a map there is nothing to pick it
    // from.
    if (object.SourceKind == Scene::Object::Kind::Label && !n_Scene.VolumeSource.Import.labelMap)
      throw Error("The " + name + " picks a label, but the scene names no label map.");
    // prepareScene builds the functions in index order, so a shared one must belong to a lower
    // index. Object 2 may name 0 or 1, but not itself or 3.
    if (object.SharesTransferFunctionOf && *object.SharesTransferFunctionOf >= i)
      throw Error("The " + name + " shares the transfer function of a later object.");
    checkPipeline(name, object);
  }
  // The importance model is optional. When there is one, a single name is accepted for the
  // compositing and a single one for the modulation, so any other text is refused rather than
  // replaced.
  if (const auto& model = n_Scene.ImportanceModel) {
    if (model->Compositing != RenderSetup::MAXIMUM_IMPORTANCE)
      throw Error("The importance compositing \"" + model->Compositing + "\" is not \"" +
                  RenderSetup::MAXIMUM_IMPORTANCE + "\".");
    if (model->Modulation != RenderSetup::COLOR_AND_OPACITY)
      throw Error("The importance modulation \"" + model->Modulation + "\" is not \"" +
                  RenderSetup::COLOR_AND_OPACITY + "\".");
    requireWithin("countersink slope", model->CountersinkSlope, 0.1, 100.0);
    requireWithin("gradient scale", model->GradientScale, 0.1, 100.0);
  }
  const auto& s = n_Scene.Settings;
  requireWithin("density interpolation", s.DensityInterpolationMode, 0.0, 1.0);
  requireWithin("gradient interpolation", s.GradientInterpolationMode, 0.0, 1.0);
  requireWithin("object-ID interpolation", s.VoxelIDInterpolationMode, 0.0, 1.0);
  requireWithin("gradient method", s.GradientEstimationMode, 0.0, 1.0);
  // The negated comparison catches NaN along with zero and negative distances. Infinity is greater
  // than zero and needs the second test.
  if (!(s.SamplingDistance > 0.0) || !std::isfinite(s.SamplingDistance))
    throw Error("The sampling distance is not a positive number.");
  requireWithin("opacity threshold", s.OpacityThreshold, 0.0, 1.0);
  requireWithin("gradient threshold", s.GradientThreshold, 0.0, 1.0);
  // The rule works in one direction: two-level casting without importance-driven casting is
  // allowed.
  if (s.ImportanceDrivenRendering && !s.TwoLevelRendering)
    throw Error("Importance-driven casting needs two-level casting.");
  checkClipping(s.Clipping);
  checkCamera("camera's", n_Scene.Camera);
  checkLight("light's", n_Scene.Light);
  // An unset canvas is not checked, since prepareScene then takes the camera's resolution. The
  // upper limit also makes the later cast to 32 bits exact.
  if (n_Scene.Canvas) requireWithin("canvas", static_cast<double>(*n_Scene.Canvas), 1.0, 4096.0);
  requireWithin("density scope", n_Scene.DensityScope, 1.0, 65535.0);
  if (const auto& spacing = n_Scene.VolumeSource.Spacing; spacing && !Volume::isValidSpacing(*spacing))
    throw Error("The voxel spacing is not positive.");
  // Bookmarks obey the same ranges as the current camera and light. The name is tested first
  // because the messages that follow identify the view by it.
  for (const ViewBookmark& view : n_Scene.Views) {
    if (view.Name.empty()) throw Error("A view has no name.");
    checkCamera("view " + view.Name + "'s", view.Camera);
    checkLight("view " + view.Name + "'s light", view.Light);
  }
}

void applySpacing(Volume::DataStructures::VolumeData& n_Data, const Scene::Source& n_Source) {
  n_Data.GivenSpacing(n_Source.Spacing);
  n_Data.VoxelUnits(n_Source.VoxelUnits);
}

// Changes the data set in place and does not copy it: if a later object is refused inside the
// loop, the earlier ones already carry their new pipelines and importances. n_Data must not be
// null, as it is dereferenced right after the scene checks.
PreparedScene prepareScene(const Scene& n_Scene, std::shared_ptr<Volume::DataStructures::VolumeData> n_Data) {
  checkScene(n_Scene);
  // Refers to the object and not to the pointer, so it still holds after n_Data has been moved
  // into the result.
  auto& data = *n_Data;
  if (data.ObjectCount() != n_Scene.Objects.size()) {
    throw Error("The scene holds " + std::to_string(n_Scene.Objects.size()) + " objects, the data set " +
                std::to_string(data.ObjectCount()) + ".");
  }
  // Must run before the camera is compared, because the dimensions a data set renders in follow
  // its voxel spacing.
  applySpacing(data, n_Scene.VolumeSource);
  if (n_Scene.Camera.VolumeDimension != data.renderDimensions())
    throw Error("The scene's camera was set up for a volume of other dimensions" +
                std::string(Volume::relativeSpacing(data.VoxelSpacing()) == Volume::UNITSPACING
                                ? ""
                                : " or proportions") +
                ".");
  // Every pipeline first (with its transfer function), then the importances and the model.
  std::vector<std::shared_ptr<Volume::DataStructures::Transferfunction>> functions(n_Scene.Objects.size());
  // checkScene has limited the scene to 16 objects, so the 16-bit key cannot wrap around.
  for (uint16_t key = 0; key < n_Scene.Objects.size(); ++key) {
    const Scene::Object& object = n_Scene.Objects[key];
    auto* member = data.getObjectMember(key);
    if (member == nullptr) throw Error("The data set has no object " + std::to_string(key) + ".");
    // The general object's name is not compared; from key 1 on, a different name means that the
    // data set was loaded with other objects or in another order.
    if (key > 0 && member->ObjectDescription() != object.Name) {
      throw Error("The data set's object " + std::to_string(key) + " is \"" + member->ObjectDescription() +
                  "\", the scene's \"" + object.Name + "\".");
    }
    std::shared_ptr<Volume::DataStructures::Transferfunction> tf;
    if (usesTransferFunction(object.RenderMode)) {
      // Sharing means handing on the same pointer, not an equal function. sceneOf later recognises
      // shared functions by comparing these pointers.
      tf = object.SharesTransferFunctionOf ? functions[*object.SharesTransferFunctionOf] : nullptr;
      if (!tf) tf = object.TransferFunction->create();
    }
    // Stores the function an object ended up with, shared or its own, so that chains work: if
    // object 1 shares object 0's and object 2 shares object 1's, both end up with object 0's.
    // Objects without a function leave a null here, which keeps index and key equal.
    functions[key] = tf;
    member->RenderModel(RenderSetup::createPipeline(object.RenderMode, object.Parameters, tf));
    member->Importance(object.Importance);
  }
  if (const auto& model = n_Scene.ImportanceModel) {
    RenderSetup::assignImportanceModel(data, model->Compositing, model->Modulation, model->CountersinkSlope,
                                       model->GradientScale);
  }
  PreparedScene prepared;
  prepared.Data = std::move(n_Data);
  prepared.Plane = n_Scene.Camera.create();
  prepared.Light = n_Scene.Light.create();
  prepared.Settings = n_Scene.Settings;
  // The objects say which stay whole.
  prepared.Settings.Clipping.KeepWhole = 0;
  // Builds a bit mask in which bit n stands for object n. With objects 1 and 3 kept whole it
  // becomes 2 | 8 = 10. The 16 bits are just enough for the 16 objects that checkScene allows.
  for (size_t key = 0; key < n_Scene.Objects.size(); ++key)
    if (n_Scene.Objects[key].KeepWhole)
      prepared.Settings.Clipping.KeepWhole =
          static_cast<uint16_t>(prepared.Settings.Clipping.KeepWhole | (1u << key));
  prepared.Background = n_Scene.Background;
  prepared.Resolution = n_Scene.resolution();
  // Without a canvas the picture gets one pixel per ray along each side.
  prepared.CanvasSide = static_cast<int32_t>(n_Scene.Canvas.value_or(prepared.Resolution));
  // Comes last because it takes the data set with its pipelines, the plane and the light, all of
  // which have to be finished.
  RenderSetup::refreshViewDependent(*prepared.Data, *prepared.Plane, *prepared.Light);
  return prepared;
}

// n_Objects supplies the names and origins; whatever render mode, parameters and transfer function
// its entries carry are overwritten with the defaults.
Scene sceneAfterLoading(const Scene::Source& n_Source, const Volume::DataStructures::Dimensions& n_Dimensions,
                        const std::vector<Scene::Object>& n_Objects, int16_t n_Resolution,
                        int32_t n_LightColor) {
  Scene scene;
  scene.VolumeSource = n_Source;
  const auto parameters = RenderSetup::PipelineParameters::fromDefaults();
  const auto general = TransferFunctionState::general(Volume::DataLoader::DensityScope);
  scene.Objects = n_Objects;
  for (Scene::Object& object : scene.Objects) {
    object.RenderMode = RendererSW::TF_PHONG_DVR;
    object.Parameters = parameters;
    object.TransferFunction = general;
  }
  // The first entry is the general object, so more than one entry means that there is a mask or
  // label object.
  if (scene.Objects.size() > 1) scene.ImportanceModel = Scene::ImportanceSettings{};
  scene.Settings = RenderSetup::MachineSettings::fromDefaults();
  // prepareScene accepts a camera only when its volume dimensions equal the data set's
  // renderDimensions(), so a caller with unequal voxel spacing should pass those and not the bare
  // voxel counts.
  scene.Camera = CameraState::standardView(RenderSetup::StandardView::AlongZ, n_Dimensions, n_Resolution);
  scene.Light = LightState::ready(n_LightColor);
  scene.DensityScope = Volume::DataLoader::DensityScope;
  return scene;
}

namespace {

template <typename Model, typename Stage>
const Model& modelOf(const std::shared_ptr<Stage>& n_Stage, const std::string& n_What) {
  // A cast of the pointer gives null both for a missing stage and for one of another type, so the
  // one test below covers the two cases. The returned reference points into the stage, so the
  // pipeline has to outlive its use.
  const auto* model = dynamic_cast<const Model*>(n_Stage.get());
  if (model == nullptr)
    throw Error("The " + n_What + " of a pipeline is not the model its render mode builds.");
  return *model;
}

/// The arguments of a pipeline read back from its models, on the defaults for those its code does
/// not take.
RenderSetup::PipelineParameters parametersOf(const Interfaces::IRenderer& n_Pipeline) {
  using namespace VolumeRenderer::SWVolumeRenderer;
  auto p = RenderSetup::PipelineParameters::fromDefaults();
  const int8_t code = n_Pipeline.getRenderMode();
  const auto& shader = n_Pipeline.getShader();
  // Wrapped in a lambda because the LMIP codes alone ask for this compositing model. Fetching the
  // threshold up front would throw for a DVR pipeline that composites with another model.
  const auto threshold = [&] {
    return modelOf<CompositingModels::LMipCompositingModelSW>(n_Pipeline.getCompositor(), "compositing")
        .Threshold();
  };
  switch (code) {
    case RendererSW::TF_PHONG_DVR: {
      const auto& phong = modelOf<ShadingModels::PhongShadingModelSW>(shader, "shading");
      p.Ambient = phong.Ambient();
      p.Diffuse = phong.Diffuse();
      p.Specular = phong.Specular();
      p.SpExponent = phong.SpExponent();
      p.DepthK1 = phong.DepthK1();
      p.DepthK2 = phong.DepthK2();
      break;
    }
    // The two codes are read alike here; they differ in whether they classify by a transfer
    // function, which sceneOf reads separately.
    case RendererSW::LIN_MIP_LMIP:
    case RendererSW::TF_MIP_LMIP:
      p.MipColor = modelOf<ShadingModels::MipShadingModelSW>(shader, "shading").Col();
      p.MipThreshold = threshold();
      break;
    case RendererSW::TF_CONTOUR_DVR:
    case RendererSW::LIN_CONTOUR_LMIP: {
      const auto& contour = modelOf<ShadingModels::ContourShadingModelSW>(shader, "shading");
      p.ContourGradient = contour.ContourGradientMagnitudeThreshold();
      p.ContourExponent = contour.Exponent();
      p.ContourColor = contour.Col();
      // Both codes shade with the same model, but each has one argument the other lacks: the DVR
      // code takes its ktf from the shading model, the LMIP code its threshold from the
      // compositor. The argument that does not apply keeps its default. The tone case below
      // follows the same pattern.
      if (code == RendererSW::TF_CONTOUR_DVR)
        p.ContourKTF = contour.ContourKTF();
      else
        p.ContourThreshold = threshold();
      break;
    }
    case RendererSW::TF_TONE_DVR:
    case RendererSW::LIN_TONE_LMIP: {
      const auto& tone = modelOf<ShadingModels::ToneShadingModelSW>(shader, "shading");
      p.ToneGradient = tone.ToneGradientMagnitudeThreshold();
      p.ToneKW = tone.ToneKWarm();
      p.ToneKC = tone.ToneKCold();
      p.ToneWarmColor = tone.ToneWarmColor();
      p.ToneColdColor = tone.ToneColdColor();
      p.LightOffsetDirection = tone.LightDirection();
      if (code == RendererSW::TF_TONE_DVR)
        p.ToneKTF = tone.ToneKTF();
      else
        p.ToneThreshold = threshold();
      break;
    }
    default:
      throw Error("A pipeline has the render mode " + std::to_string(code) + ", not 0 to 6.");
  }
  return p;
}

}  // namespace

Scene sceneOf(const Scene::Source& n_Source, const std::vector<Scene::Object>& n_Objects,
              const Volume::DataStructures::VolumeData& n_Data,
              const VolumeRenderer::RenderPrimitives::ImagePlane& n_Plane,
              const VolumeRenderer::RenderPrimitives::Light& n_Light,
              const RenderSetup::MachineSettings& n_Settings, Tools::Color n_Background,
              std::optional<int64_t> n_Canvas) {
  using VolumeRenderer::SWVolumeRenderer::ClassificationModels::TFClassificationModelSW;
  // The loop below indexes the copied objects by the data set's keys, so the counts must agree
  // first.
  if (n_Objects.size() != n_Data.ObjectCount())
    throw Error("The data set holds " + std::to_string(n_Data.ObjectCount()) + " objects, the session " +
                std::to_string(n_Objects.size()) + ".");
  Scene scene;
  scene.VolumeSource = n_Source;
  scene.Objects = n_Objects;
  // Holds the function each key uses, for comparing addresses during this call; it owns nothing.
  std::vector<const Volume::DataStructures::Transferfunction*> functions;
  for (uint16_t key = 0; key < n_Data.ObjectCount(); ++key) {
    const auto* member = n_Data.getObjectMember(key);
    Scene::Object& object = scene.Objects[key];
    object.Name = member->ObjectDescription();
    object.Importance = member->Importance();
    const auto& pipeline = member->RenderModel();
    if (!pipeline) throw Error("The object " + std::to_string(key) + " has no pipeline.");
    object.RenderMode = pipeline->getRenderMode();
    object.Parameters = parametersOf(*pipeline);
    // The copied entry may still carry a function or a share from an earlier state. Both are
    // cleared so that what the pipeline holds now is the only thing recorded.
    object.TransferFunction.reset();
    object.SharesTransferFunctionOf.reset();
    const Volume::DataStructures::Transferfunction* tf = nullptr;
    if (usesTransferFunction(object.RenderMode)) {
      tf = modelOf<TFClassificationModelSW>(pipeline->getClassificator(), "classification")
               .TransferFunc()
               .get();
      if (tf == nullptr)
        throw Error("The object " + std::to_string(key) + "'s pipeline has no transfer function.");
      // Finds the first object with the same function, so a share points to a lower index, as
      // checkScene demands. If keys 0, 2 and 3 use one function and key 1 uses none, objects 2 and
      // 3 both name 0. The nulls in the list cannot match, since tf is not null here.
      const auto earlier = std::find(functions.begin(), functions.end(), tf);
      if (earlier != functions.end())
        object.SharesTransferFunctionOf = static_cast<size_t>(earlier - functions.begin());
      else
        object.TransferFunction = TransferFunctionState::of(*tf);
    }
    // Done for null as well: a skipped entry would shift the positions, and the share indices
    // computed from them would name the wrong object.
    functions.push_back(tf);
  }
  // The two numbers are read from the model, while the compositing and modulation names stay at
  // the defaults of ImportanceSettings.
  if (const auto& model = n_Data.getIPramoCompositingModel()) {
    Scene::ImportanceSettings importance;
    importance.CountersinkSlope = model->getCountersinkSlope();
    importance.GradientScale = model->getGradientScaleFactor();
    scene.ImportanceModel = importance;
  }
  scene.Settings = n_Settings;
  // The objects keep the keep-whole flags of the settings' mask.
  for (size_t key = 0; key < scene.Objects.size(); ++key)
    scene.Objects[key].KeepWhole = n_Settings.Clipping.keptWhole(static_cast<uint16_t>(key));
  // The flags are the sole record from here on. prepareScene sets the mask to zero as well and
  // rebuilds it from them.
  scene.Settings.Clipping.KeepWhole = 0;
  scene.Camera = CameraState::of(n_Plane);
  scene.Light = LightState::of(n_Light);
  scene.Background = n_Background;
  scene.Canvas = n_Canvas;
  scene.DensityScope = Volume::DataLoader::DensityScope;
  return scene;
}

}  // namespace Pramo::Scenes
