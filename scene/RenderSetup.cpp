/*
 * Builds and adjusts what a software rendering needs: shading pipelines, the camera plane, the
 * light, the importance model and the configured machine. Parameters flow from control values into
 * a PipelineParameters or MachineSettings; a pipeline is then made of a classification, a shading
 * and a compositing model and hung on a data object. Camera and light steps change a matrix first
 * and then recompute the result from it. Shaders learn of a new view or light through
 * refreshViewDependent, so it belongs after such a step. The functions keep no state of their own;
 * everything lives in the objects passed in.
 */
#include "scene/RenderSetup.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/ImagePlane.h"
#include "engine/LinearClassificationModelSW.h"
#include "engine/RendererSW.h"
#include "engine/TFClassificationModelSW.h"
#include "math/Error.h"
#include "math/Numbers.h"
#include "models/ContourShadingModelSW.h"
#include "models/DvrCompositingModelSW.h"
#include "models/LMipCompositingModelSW.h"
#include "models/Light.h"
#include "models/MipShadingModelSW.h"
#include "models/PhongShadingModelSW.h"
#include "models/PramoColAndOpModulatorSW.h"
#include "models/PramoMImPCompositingModelSW.h"
#include "models/ToneShadingModelSW.h"
#include "render/RenderMachineSW.h"
#include "scene/ControlValues.h"
#include "volume/DataLoader.h"
#include "volume/Transferfunction.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

using ClassificationModels::LinearClassificationModelSW;
using ClassificationModels::TFClassificationModelSW;
using CompositingModels::DvrCompositingModelSW;
using CompositingModels::LMipCompositingModelSW;
using ShadingModels::ContourShadingModelSW;
using ShadingModels::MipShadingModelSW;
using ShadingModels::PhongShadingModelSW;
using ShadingModels::ToneShadingModelSW;
using Volume::DataLoader;

// ---- controls' conversions ----

int16_t RenderSetup::imageResolutionFromTrack(int n_TrackValue) {
  // Steps of 32 pixels: 16 gives 512. The largest track value whose result fits an int16_t is
  // 1023, which gives 32736.
  return static_cast<int16_t>(n_TrackValue * 32);
}

double RenderSetup::samplingDistanceFromTrack(int n_TrackValue) {
  // The divisor is 10, so track value 5 means a distance of 0.5, and 0 gives 0.
  return static_cast<double>(n_TrackValue) / (20.0 / 2.0);
}

double RenderSetup::decimalToDouble(float n_Value) {
  // A numeric field takes the float as a decimal of seven significant digits.
  return Tools::sevenDigitDecimal(n_Value);
}

int RenderSetup::thresholdTrackFromDefault(float n_Default) {
  const float scaled = n_Default * 100.0f;
  // Halves go to the even neighbour in the default rounding mode: 0.125 gives 12.5 and then 12.
  const float rounded = std::nearbyint(scaled);
  // Written as a negated comparison so that NaN ends here as well as negative values; converting
  // NaN to int would be undefined.
  if (!(rounded >= 0.0f)) return 0;
  // The upper limit is tested on the float, before the conversion, so a huge value never reaches
  // the cast: 1.7 gives 170 and returns 100.
  return rounded > 100.0f ? 100 : static_cast<int>(rounded);
}

RenderSetup::PipelineParameters RenderSetup::PipelineParameters::fromDefaults() {
  // What the renderer tabs hold at start, with the window's light as it is when the data set
  // became ready.
  return ControlValues::fromDefaults().pipelineParameters(createReadyLight(0)->OffsetLightDirection());
}

RenderSetup::MachineSettings RenderSetup::MachineSettings::fromDefaults() {
  // A default-constructed object supplies the six mode values and switches; the remaining settings
  // come from the control values.
  const MachineSettings modes;
  return ControlValues::fromDefaults().machineSettings(
      modes.DensityInterpolationMode, modes.GradientEstimationMode, modes.VoxelIDInterpolationMode,
      modes.GradientInterpolationMode, modes.TwoLevelRendering, modes.ImportanceDrivenRendering);
}

// ---- pipelines ----

std::shared_ptr<RenderSetup::Transferfunction> RenderSetup::chooseTransferFunction(
    const std::shared_ptr<Transferfunction>& n_Input) {
  // A function of length 0 counts as missing, like a null pointer. A usable one is returned as the
  // same object, so the pipeline shares it with the caller.
  if (n_Input && n_Input->FunctionLength() != 0) return n_Input;
  return Transferfunction::CreateGeneralTransfer(DataLoader::DensityScope);
}

std::shared_ptr<Interfaces::IRenderer> RenderSetup::createPipeline(int8_t n_Code, const PipelineParameters& p,
                                                                   std::shared_ptr<Transferfunction> tf) {
  const uint16_t scope = DataLoader::DensityScope;
  // These four codes classify through the transfer function; the linear ones use scope alone and
  // ignore tf. The same list stands in assignPipeline and has to change together with this one.
  const bool usesTF = n_Code == RendererSW::TF_PHONG_DVR || n_Code == RendererSW::TF_CONTOUR_DVR ||
                      n_Code == RendererSW::TF_TONE_DVR || n_Code == RendererSW::TF_MIP_LMIP;
  // Replaces a null pointer only. The test for an empty function is made in
  // chooseTransferFunction, so a direct caller has to pass a filled one.
  if (usesTF && !tf) tf = Transferfunction::CreateGeneralTransfer(scope);
  switch (n_Code) {
    // Classification and shading receive the same tf pointer, so both work from one function
    // object.
    case RendererSW::TF_PHONG_DVR:
      return std::make_shared<RendererSW>(
          n_Code, std::make_shared<TFClassificationModelSW>(tf),
          std::make_shared<PhongShadingModelSW>(p.Ambient, p.Diffuse, p.Specular, p.SpExponent, p.DepthK1,
                                                p.DepthK2, tf),
          std::make_shared<DvrCompositingModelSW>());
    // No transfer function takes part: densities are classified linearly over scope, and the
    // compositing threshold is the MIP one.
    case RendererSW::LIN_MIP_LMIP:
      return std::make_shared<RendererSW>(n_Code, std::make_shared<LinearClassificationModelSW>(scope),
                                          std::make_shared<MipShadingModelSW>(scope, p.MipColor),
                                          std::make_shared<LMipCompositingModelSW>(
                                              p.MipThreshold, LMipCompositingModelSW::DENSITY_PROJECTION));
    // Compared with the linear contour mode, the shading model also gets ContourKTF and tf, and
    // compositing needs no threshold.
    case RendererSW::TF_CONTOUR_DVR:
      return std::make_shared<RendererSW>(
          n_Code, std::make_shared<TFClassificationModelSW>(tf),
          std::make_shared<ContourShadingModelSW>(scope, p.ContourGradient, p.ContourExponent, p.ContourColor,
                                                  p.ContourKTF, tf),
          std::make_shared<DvrCompositingModelSW>());
    // The shorter constructor call leaves out ContourKTF and tf. Projection is by intensity here,
    // by density in the MIP modes, and the threshold is the contour mode's own.
    case RendererSW::LIN_CONTOUR_LMIP:
      return std::make_shared<RendererSW>(
          n_Code, std::make_shared<LinearClassificationModelSW>(scope),
          std::make_shared<ContourShadingModelSW>(scope, p.ContourGradient, p.ContourExponent,
                                                  p.ContourColor),
          std::make_shared<LMipCompositingModelSW>(p.ContourThreshold,
                                                   LMipCompositingModelSW::INTENSITY_PROJECTION));
    case RendererSW::TF_TONE_DVR:
      return std::make_shared<RendererSW>(
          n_Code, std::make_shared<TFClassificationModelSW>(tf),
          std::make_shared<ToneShadingModelSW>(scope, p.ToneGradient, p.ToneKW, p.ToneWarmColor, p.ToneKC,
                                               p.ToneColdColor, p.LightOffsetDirection, p.ToneKTF, tf),
          std::make_shared<DvrCompositingModelSW>());
    // Takes the light direction as it stands in the parameters; a light turned later reaches the
    // model through refreshViewDependent.
    case RendererSW::LIN_TONE_LMIP:
      return std::make_shared<RendererSW>(
          n_Code, std::make_shared<LinearClassificationModelSW>(scope),
          std::make_shared<ToneShadingModelSW>(scope, p.ToneGradient, p.ToneKW, p.ToneWarmColor, p.ToneKC,
                                               p.ToneColdColor, p.LightOffsetDirection),
          std::make_shared<LMipCompositingModelSW>(p.ToneThreshold,
                                                   LMipCompositingModelSW::INTENSITY_PROJECTION));
    // Differs from LIN_MIP_LMIP in its classification only; shading, threshold and projection are
    // the same.
    case RendererSW::TF_MIP_LMIP:
      return std::make_shared<RendererSW>(n_Code, std::make_shared<TFClassificationModelSW>(tf),
                                          std::make_shared<MipShadingModelSW>(scope, p.MipColor),
                                          std::make_shared<LMipCompositingModelSW>(
                                              p.MipThreshold, LMipCompositingModelSW::DENSITY_PROJECTION));
    default:
      // Negative codes end here too. to_string promotes the int8_t to int, so the message shows a
      // number, not a character.
      throw Error("Unknown render mode code " + std::to_string(n_Code) + ": expected 0 to 6");
  }
}

std::shared_ptr<Interfaces::IRenderer> RenderSetup::assignPipeline(
    int8_t n_Code, const PipelineParameters& n_Parameters, const std::shared_ptr<Transferfunction>& n_Input) {
  const bool usesTF = n_Code == RendererSW::TF_PHONG_DVR || n_Code == RendererSW::TF_CONTOUR_DVR ||
                      n_Code == RendererSW::TF_TONE_DVR || n_Code == RendererSW::TF_MIP_LMIP;
  // Linear modes get a null pointer, so n_Input has no effect on them.
  return createPipeline(n_Code, n_Parameters, usesTF ? chooseTransferFunction(n_Input) : nullptr);
}

std::shared_ptr<Interfaces::IRenderer> RenderSetup::createDefaultPipeline(
    const PipelineParameters& n_Parameters) {
  return createPipeline(RendererSW::TF_PHONG_DVR, n_Parameters,
                        Transferfunction::CreateGeneralTransfer(DataLoader::DensityScope));
}

// ---- camera ----

std::array<Tools::Vector3, 4> RenderSetup::standardViewCorners(StandardView n_View,
                                                               const Dimensions& n_Dimensions) {
  // Held as doubles so that halving an odd difference keeps its fraction.
  const double d0 = n_Dimensions[0], d1 = n_Dimensions[1], d2 = n_Dimensions[2];
  // The largest edge is the distance between the plane and the near face in each view, whichever
  // axis is looked along.
  const double M = std::max({d0, d1, d2});
  std::array<Vector3, 4> c;
  auto plus = [](const Vector3& a, double x, double y, double z) {
    return Vector3::Addition(a, Vector3(x, y, z));
  };
  switch (n_View) {
    case StandardView::AlongZ: {
      // The plane is a square over the longer edge, centred on the shorter one. With d0 = 256 and
      // d1 = 200 the side is 256 and y starts at -28, so the plane covers -28 to 228 around the
      // middle at 100. The y offset is rounded to a whole number, the x offset keeps its half.
      const double s = std::max(d0, d1);
      double bx = 0.0, by = 0.0;
      if (d0 > d1)
        by = -std::nearbyint((d0 - d1) / 2.0);
      else if (d0 < d1)
        bx = -(d1 - d0) / 2.0;
      const Vector3 B(bx, by, -M);
      c[ImagePlane::LBottom] = B;
      c[ImagePlane::LUpper] = plus(B, 0, s, 0);
      c[ImagePlane::RUpper] = plus(B, s, s, 0);
      c[ImagePlane::RBottom] = plus(B, s, 0, 0);
      break;
    }
    case StandardView::AlongX: {
      if (d2 >= d1) {
        const double s = d2;
        // Left to right runs against z, from d2 down to 0. With d2 = 200 and d1 = 120 the plane
        // covers y from -40 to 160, centred on 60.
        const Vector3 B(-M, -(d2 - d1) / 2.0, d2);
        c[ImagePlane::LBottom] = B;
        c[ImagePlane::LUpper] = plus(B, 0, s, 0);
        c[ImagePlane::RUpper] = plus(B, 0, s, -s);
        c[ImagePlane::RBottom] = plus(B, 0, 0, -s);
      } else {
        // The corner order of the other case, turned by half a turn within the plane.
        const double s = d1;
        // With d1 = 200 and d2 = 120 the z value is 160 and the opposite side lies at -40, so the
        // middle is 60 again. The upper corners are at y = 0 and the lower ones at y = 200.
        const Vector3 A(-M, 0.0, d1 - (d1 - d2) / 2.0);
        c[ImagePlane::LUpper] = plus(A, 0, 0, -s);
        c[ImagePlane::RUpper] = A;
        c[ImagePlane::LBottom] = plus(A, 0, s, -s);
        c[ImagePlane::RBottom] = plus(A, 0, s, 0);
      }
      break;
    }
    case StandardView::AlongY: {
      const double s = std::max(d0, d2);
      // The start values fit d0 = d2; the longer edge then decides which axis is centred. d0 = 200
      // and d2 = 120 put z between 160 and -40, while d0 = 120 and d2 = 200 put x between -40 and
      // 160.
      double ux = 0.0, uz = d2;
      if (d0 > d2)
        uz = d0 - (d0 - d2) / 2.0;
      else if (d0 < d2)
        ux = -(d2 - d0) / 2.0;
      const Vector3 U(ux, -M, uz);
      c[ImagePlane::LUpper] = U;
      c[ImagePlane::RUpper] = plus(U, 0, 0, -s);
      c[ImagePlane::LBottom] = plus(U, s, 0, 0);
      c[ImagePlane::RBottom] = plus(U, s, 0, -s);
      break;
    }
    case StandardView::AgainstX:
    case StandardView::AgainstY:
    case StandardView::AgainstZ: {
      // Relies on the order of the enumeration: the three Along views must have the values 0, 1
      // and 2 in the order x, y, z, and the three Against views must follow each other in that
      // same order. The result serves both as a view and as an index into the dimensions.
      const int axis = static_cast<int>(n_View) - static_cast<int>(StandardView::AgainstX);
      const auto along = standardViewCorners(static_cast<StandardView>(axis), n_Dimensions);
      // The plane at the same distance beyond the far face, seen from there: mirrored along the
      // axis, left and right swapped (which turns the view direction round).
      const double far = static_cast<double>(n_Dimensions[static_cast<size_t>(axis)]);
      auto mirrored = [&](const Vector3& n_Corner) {
        Vector3 m = n_Corner;
        // With an edge of 120 and M = 200, a corner at -200 moves to 320, which is 200 beyond the
        // far face at 120.
        if (axis == 0) m.X(far - n_Corner.X());
        if (axis == 1) m.Y(far - n_Corner.Y());
        if (axis == 2) m.Z(far - n_Corner.Z());
        return m;
      };
      c[ImagePlane::LUpper] = mirrored(along[ImagePlane::RUpper]);
      c[ImagePlane::RUpper] = mirrored(along[ImagePlane::LUpper]);
      c[ImagePlane::LBottom] = mirrored(along[ImagePlane::RBottom]);
      c[ImagePlane::RBottom] = mirrored(along[ImagePlane::LBottom]);
      // Up along a positive axis: otherwise half a turn within the plane.
      const Vector3 up = Vector3::Subtraction(c[ImagePlane::LUpper], c[ImagePlane::LBottom]);
      // The up vector runs along a single axis, so the sum of its components has the sign of the
      // one that is not zero.
      if (up.X() + up.Y() + up.Z() < 0.0) {
        // Exchanging both diagonals turns the picture by 180 degrees and keeps the view direction;
        // exchanging one pair alone would twist the corners.
        std::swap(c[ImagePlane::LUpper], c[ImagePlane::RBottom]);
        std::swap(c[ImagePlane::RUpper], c[ImagePlane::LBottom]);
      }
      break;
    }
    default:
      throw Error("Unknown standard view " + std::to_string(static_cast<int>(n_View)) + ": expected 0 to 5");
  }
  return c;
}

std::shared_ptr<RenderPrimitives::ImagePlane> RenderSetup::createStandardView(StandardView n_View,
                                                                              const Dimensions& n_Dimensions,
                                                                              int16_t n_Resolution) {
  const auto c = standardViewCorners(n_View, n_Dimensions);
  return std::make_shared<ImagePlane>(c[ImagePlane::LUpper], c[ImagePlane::RUpper], c[ImagePlane::LBottom],
                                      c[ImagePlane::RBottom], n_Resolution, n_Dimensions);
}

std::shared_ptr<RenderPrimitives::Light> RenderSetup::createReadyLight(int32_t n_LightColor) {
  auto light = std::make_shared<Light>();
  light->LightColor(n_LightColor);
  light->DefaultLightDirection(Vector3(DataLoader::Default_Lightdirection_X,
                                       DataLoader::Default_Lightdirection_Y,
                                       DataLoader::Default_Lightdirection_Z));
  return light;
}

// ---- tool-bar steps ----

void RenderSetup::rotateViewPoint(ImagePlane& n_Plane, Light& n_Light, const Matrix4& n_Rotation) {
  // The plane and the light's base rotation take the same matrix, so the light turns along with
  // the viewer. Each modify call changes a matrix only; the call after it derives the corners or
  // the direction, and leaving it out would keep the old ones in use.
  n_Plane.modifyRotMatrix(n_Rotation);
  n_Plane.transformImagePlane();
  n_Light.modifyBaseRotation(n_Rotation);
  n_Light.calculateLightDirection();
}

void RenderSetup::rotateLight(Light& n_Light, const Matrix4& n_Rotation) {
  // Only the offset rotation changes, so the light moves relative to the viewer while plane and
  // base rotation stay.
  n_Light.modifyOffsetRotation(n_Rotation);
  n_Light.calculateLightDirection();
}

void RenderSetup::zoomStep(ImagePlane& n_Plane, bool n_ZoomIn) {
  const double factor = n_ZoomIn ? ZOOMINFACTOR : ZOOMOUTFACTOR;
  // Scaling is about the plane's NullPoint, and the step multiplies onto the scale already
  // reached, so repeated calls add up.
  n_Plane.modifyScaleMatrix(Matrix4::CreateScaleUniformMatrix(factor, n_Plane.NullPoint()));
  n_Plane.transformImagePlane();
}

bool RenderSetup::tryZoomStep(ImagePlane& n_Plane, bool n_ZoomIn) {
  // The step is tried on a copy, because the resulting size is known only after the transform; a
  // refused step leaves n_Plane as it was.
  ImagePlane trial(n_Plane);
  zoomStep(trial, n_ZoomIn);
  // Both limits are inclusive, and 32767 is the largest int16_t. A NaN side fails the comparisons
  // and is refused.
  const auto usable = [](double n_Side) { return n_Side >= 1.0 && n_Side <= 32767.0; };
  if (!usable(trial.Width()) || !usable(trial.Heigth())) return false;
  zoomStep(n_Plane, n_ZoomIn);
  return true;
}

// ---- scene preparation ----

void RenderSetup::prepareReadyDataSet(VolumeData& n_Data, const PipelineParameters& n_Parameters) {
  n_Data.getGeneralDataObject().RenderModel(createDefaultPipeline(n_Parameters));
}

void RenderSetup::enterTwoLevelState(VolumeData& n_Data) { n_Data.createGeneralPramoObjects(); }

void RenderSetup::prepareScene(VolumeData& n_Data, const PipelineParameters& n_Parameters) {
  prepareReadyDataSet(n_Data, n_Parameters);
  for (const uint16_t key : n_Data.getObjectIDs()) {
    // The general object already has its pipeline from the call above. Skipping it also means that
    // a data set without mask objects never enters the two-level state.
    if (key == VolumeData::GENERALOBJECT) continue;
    // Each mask object gets its own default pipeline, built when its file was accepted.
    n_Data.getObjectMember(key)->RenderModel(createDefaultPipeline(n_Parameters));
    // Runs once for each mask object, after that object has its pipeline.
    enterTwoLevelState(n_Data);
  }
}

// ---- view-dependent refresh ----

void RenderSetup::refreshViewDependent(VolumeData& n_Data, const ImagePlane& n_Plane, const Light& n_Light) {
  // View and light are gathered once, so all shaders in this pass get the same values. The plane
  // and the light must have been recomputed beforehand, since their current results are read.
  const Interfaces::ViewAndLight view{n_Plane.ViewDirection(), n_Plane.getCurrentLeftUpperPoint(),
                                      n_Light.LightColor(), n_Light.OffsetLightDirection()};
  for (uint16_t id : n_Data.getObjectIDs()) {
    const auto* object = n_Data.getObjectMember(id);
    // Objects without a pipeline are passed over, as are pipelines without a shader; they need no
    // refresh.
    if (object == nullptr || !object->RenderModel()) continue;
    if (const auto& shader = object->RenderModel()->getShader()) shader->refreshViewDependent(view);
  }
}

// ---- importance ----

std::shared_ptr<Interfaces::IPramoCompositingModel> RenderSetup::createImportanceModel(
    double n_CountersinkSlope, double n_GradientScale) {
  // The modulator is created here and handed to the compositing model, so each call gives an
  // independent pair.
  return std::make_shared<PramoCompositingModels::PramoMImPCompositingModelSW>(
      std::make_shared<PramoModulationModels::PramoColAndOpModulatorSW>(), n_CountersinkSlope,
      n_GradientScale);
}

bool RenderSetup::assignImportanceModel(VolumeData& n_Data, const std::string& n_CompositingItem,
                                        const std::string& n_ModulationItem, double n_CountersinkSlope,
                                        double n_GradientScale) {
  // Both names must match exactly. Any other combination returns false and leaves the data set's
  // present model in place, so the caller has to look at the result.
  if (n_CompositingItem != MAXIMUM_IMPORTANCE || n_ModulationItem != COLOR_AND_OPACITY) return false;
  n_Data.setIPramoCompositingModel(createImportanceModel(n_CountersinkSlope, n_GradientScale));
  return true;
}

void RenderSetup::resetImportance(VolumeData& n_Data) {
  // Ids are counted from 0, so the general object is reset too; ids without an object are skipped.
  for (uint16_t id = 0; id < n_Data.ObjectCount(); ++id)
    if (auto* object = n_Data.getObjectMember(id)) object->Importance(0);
  // Comes after the loop so that it finds the importances already at 0.
  n_Data.createGeneralPramoObjects();
}

// ---- render machine ----

void RenderSetup::configureMachine(RenderMachineSW& n_Machine, const MachineSettings& n_Settings) {
  // Each of the ten values is set without a condition, so a machine configured a second time keeps
  // none of its earlier ones. The modes are narrowed to int8_t, the form the machine's setters are
  // given.
  n_Machine.DensityInterpolationMode(static_cast<int8_t>(n_Settings.DensityInterpolationMode));
  n_Machine.GradientEstimationMode(static_cast<int8_t>(n_Settings.GradientEstimationMode));
  n_Machine.VoxelIDInterpolationMode(static_cast<int8_t>(n_Settings.VoxelIDInterpolationMode));
  n_Machine.GradientInterpolationMode(static_cast<int8_t>(n_Settings.GradientInterpolationMode));
  n_Machine.set_SampingDistance(n_Settings.SamplingDistance);
  n_Machine.TwoLevelRendering(n_Settings.TwoLevelRendering);
  n_Machine.ImportanceDrivenRendering(n_Settings.ImportanceDrivenRendering);
  n_Machine.OpacityThreshold(n_Settings.OpacityThreshold);
  n_Machine.GradientThreshold(n_Settings.GradientThreshold);
  n_Machine.Clipping(n_Settings.Clipping);
}

std::shared_ptr<RenderMachineSW> RenderSetup::createMachine(
    std::shared_ptr<VolumeData> n_Data, std::shared_ptr<ImagePlane> n_Plane, Color n_BackColor,
    std::shared_ptr<Interfaces::IOpenGLCanvas> n_Canvas, const MachineSettings& n_Settings) {
  auto machine = std::make_shared<RenderMachineSW>(std::move(n_Data), std::move(n_Plane), n_BackColor,
                                                   std::move(n_Canvas));
  // Configured before it is handed out, so no caller can start a rendering with the machine's
  // initial values. The pointers were moved into the machine above and must not be used here any
  // more.
  configureMachine(*machine, n_Settings);
  return machine;
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
