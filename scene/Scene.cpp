/*
 * Turns live transfer functions, image planes and lights into plain state values and back, so that
 * a scene can hold them by value and compare them. Each `of` copies fields out of an object, and
 * each `create` builds a new object through its setters, in an order that matters because some
 * steps overwrite what others set. Camera and light states are compared with the rebuilt object,
 * and a mismatch throws instead of giving a slightly different picture. Transfer functions store
 * their computed tables only when the samples do not reproduce them. The remaining functions look
 * up bookmarks and standard views by name.
 */
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>

#include "engine/ImagePlane.h"
#include "math/Error.h"
#include "models/Light.h"
#include "render/RenderMachineSW.h"
#include "settings/XMLParser.h"
#include "volume/DataLoader.h"

namespace Pramo::Scenes {

using Volume::DataStructures::Transferfunction;
using VolumeRenderer::RenderPrimitives::ImagePlane;
using VolumeRenderer::RenderPrimitives::Light;

bool operator==(const Scene::Source& n_A, const Scene::Source& n_B) {
  // The import options are compared member by member, so an option added to them takes part in the
  // equality only once it is listed here.
  const Import::ImportOptions& a = n_A.Import;
  const Import::ImportOptions& b = n_B.Import;
  return n_A.Volume == n_B.Volume && n_A.Spacing == n_B.Spacing && n_A.VoxelUnits == n_B.VoxelUnits &&
         a.density.kind == b.density.kind && a.density.low == b.density.low &&
         a.density.high == b.density.high && a.series == b.series && a.labelMap == b.labelMap &&
         a.labelNames == b.labelNames && a.pick == b.pick && a.maxBytes == b.maxBytes;
}

// ---- transfer functions ----

TransferFunctionState TransferFunctionState::of(const Transferfunction& n_Function) {
  TransferFunctionState state;
  state.OpacitySamples = n_Function.OpacitySamples();
  state.ColorSamples = n_Function.ColorSamples();
  state.InterpolationFactor = n_Function.InterpolationFactor();
  state.BackColor = n_Function.BackColor();
  state.FunctionLength = n_Function.FunctionLength();
  // Opacities is still empty at this point, so create() computes both tables from the samples,
  // which gives the reference for the comparison below.
  const auto fromSamples = state.create();
  if (fromSamples->OpacityFrequency() != n_Function.OpacityFrequency() ||
      fromSamples->ColorFrequency() != n_Function.ColorFrequency()) {
    // One differing table is enough to store both, because create() looks only at Opacities to
    // decide whether to take the two stored tables or compute the two.
    state.Opacities = n_Function.OpacityFrequency();
    state.Colors = n_Function.ColorFrequency();
  }
  return state;
}

std::shared_ptr<Transferfunction> TransferFunctionState::create() const {
  auto tf = std::make_shared<Transferfunction>(FunctionLength);
  tf->OpacitySamples(OpacitySamples);
  tf->ColorSamples(ColorSamples);
  tf->InterpolationFactor(InterpolationFactor);
  tf->BackColor(BackColor);
  // Empty Opacities means that the tables follow from the samples and the other fields set above.
  if (Opacities.empty()) {
    tf->calculateOpacityFrequency(FunctionLength);
    tf->calculateColorFrequency(FunctionLength);
  } else {
    tf->OpacityFrequency(Opacities);
    tf->ColorFrequency(Colors);
  }
  return tf;
}

TransferFunctionState TransferFunctionState::general(int32_t n_DensityScope) {
  return of(*Transferfunction::CreateGeneralTransfer(n_DensityScope));
}

TransferFunctionState TransferFunctionState::fromFile(const std::string& n_File) {
  // The lower-case copy serves only the extension test, so "Map.XML" passes while the file is
  // opened under the name as given. Only ASCII letters are converted.
  std::string lower = n_File;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (!lower.ends_with(".xml")) throw Error(n_File + ": The choosen file is apparently not a .xml file.");
  TransferFunctionState state;
  try {
    auto tf = Tools::XMLParser(n_File).load_Transferfunction();
    // The tables are computed over DensityScope before of() reads them. If a rebuild over
    // FunctionLength gives other values, of() keeps these tables explicitly.
    tf->calculateOpacityFrequency(Volume::DataLoader::DensityScope);
    tf->calculateColorFrequency(Volume::DataLoader::DensityScope);
    state = of(*tf);
  } catch (...) {
    // The parser's exception stays attached as the nested cause, while the outer message names the
    // file.
    std::throw_with_nested(Error("Error by reading the Transfer Function-File " + n_File));
  }
  // The name is set last because the assignment from of() replaces the whole state.
  state.File = n_File;
  return state;
}

// ---- camera ----

namespace {
void setDefaultCorners(ImagePlane& n_Plane, const std::array<Tools::Vector3, 4>& n_Corners) {
  n_Plane.setDefaultLeftUpperPoint(n_Corners[ImagePlane::LUpper]);
  n_Plane.setDefaultRightUpperPoint(n_Corners[ImagePlane::RUpper]);
  n_Plane.setDefaultLeftBottomPoint(n_Corners[ImagePlane::LBottom]);
  n_Plane.setDefaultRightBottomPoint(n_Corners[ImagePlane::RBottom]);
}
}  // namespace

namespace {
// Copies the fields without the pivot check. create() needs this form for its final comparison:
// calling CameraState::of() there would call create() again without end.
CameraState fieldsOf(const ImagePlane& n_Plane) {
  CameraState state;
  state.DefaultCorners = n_Plane.DefaultPoints();
  state.Corners = n_Plane.TransformedPoints();
  state.TranslateMatrix = n_Plane.TranslateMatrix();
  state.RotMatrix = n_Plane.RotMatrix();
  state.ScaleMatrix = n_Plane.ScaleMatrix();
  state.ViewDirection = *n_Plane.ViewDirection();
  state.Width = n_Plane.Width();
  state.Heigth = n_Plane.Heigth();
  state.Resolution = n_Plane.Resolution();
  state.RayDistanceWidth = n_Plane.RayDistanceWidth();
  state.RayDistanceHeigth = n_Plane.RayDistanceHeigth();
  state.VolumeDimension = n_Plane.VolumeDimension();
  return state;
}
}  // namespace

// A plane without geometry is copied unchecked. For the others a rebuild is part of the check, so
// the errors of create() about resolution or fields can also surface here.
CameraState CameraState::of(const ImagePlane& n_Plane) {
  CameraState state = fieldsOf(n_Plane);
  // The pivot is not kept: it follows from the built corners. A plane whose pivot does not (none
  // that this program makes) cannot be kept in a scene.
  if (n_Plane.hasGeometry()) {
    const auto rebuilt = state.create();
    if (rebuilt->NullPoint() != n_Plane.NullPoint() ||
        rebuilt->NullPointMiddlePoint() != n_Plane.NullPointMiddlePoint())
      throw Error("The camera cannot be kept in a scene: its pivot does not follow from its corners.");
  }
  return state;
}

std::shared_ptr<ImagePlane> CameraState::create() const {
  // The constructor takes a 16-bit whole number, so a resolution of 512.4 builds with 512 and the
  // exact 512.4 is put back further down. A value of 0.4 rounds to 0 and is refused, and the
  // negated condition refuses NaN too.
  const double built = std::nearbyint(Resolution);
  if (!(built >= 1.0 && built <= 32767.0))
    throw Error("The camera's resolution " + std::to_string(Resolution) +
                " is not 1 to 32767 rays per side.");
  using C = ImagePlane;
  auto plane = std::make_shared<ImagePlane>(DefaultCorners[C::LUpper], DefaultCorners[C::RUpper],
                                            DefaultCorners[C::LBottom], DefaultCorners[C::RBottom],
                                            static_cast<int16_t>(built), VolumeDimension);
  // The current corners through the reset of the points, then the built ones back.
  setDefaultCorners(*plane, Corners);
  plane->resetPoints();
  setDefaultCorners(*plane, DefaultCorners);
  // Corners already holds the transformed positions, so the matrices are only stored alongside
  // them. If setting them moved the corners, the comparison at the end would throw.
  plane->TranslateMatrix(TranslateMatrix);
  plane->RotMatrix(RotMatrix);
  plane->ScaleMatrix(ScaleMatrix);
  // The ray spacing as it was (it may date from an earlier resolution): x / 1 is x.
  plane->Width(RayDistanceWidth);
  plane->Heigth(RayDistanceHeigth);
  // Width and height hold the spacings for the moment, so dividing by 1 yields exactly those. For
  // example, a width of 512 at resolution 256 gives a spacing of 2; if the resolution later became
  // 128 without a recalculation, computing from the final fields would give 4.
  plane->Resolution(1.0);
  plane->calculateRayDistance();
  // The real size and resolution replace the borrowed values only after the calculation. Another
  // calculateRayDistance() after this point would lose the restored spacing.
  plane->Width(Width);
  plane->Heigth(Heigth);
  plane->Resolution(Resolution);
  plane->ViewDirection(ViewDirection);
  if (!(fieldsOf(*plane) == *this)) throw Error("The camera's fields do not make an image plane.");
  return plane;
}

CameraState CameraState::standardView(RenderSetup::StandardView n_View,
                                      const Volume::DataStructures::Dimensions& n_Dims,
                                      int16_t n_Resolution) {
  return of(*RenderSetup::createStandardView(n_View, n_Dims, n_Resolution));
}

// ---- light ----

LightState LightState::of(const Light& n_Light) {
  LightState state;
  state.LightColor = n_Light.LightColor();
  state.DefaultLightDirection = n_Light.DefaultLightDirection();
  state.BaseRotation = n_Light.BaseRotation();
  state.OffsetRotation = n_Light.OffsetRotation();
  state.BaseLightDirection = n_Light.BaseLightDirection();
  state.OffsetLightDirection = n_Light.OffsetLightDirection();
  state.LightViewMode = n_Light.LightViewMode();
  return state;
}

std::shared_ptr<Light> LightState::create() const {
  // The directions are what the rotations gave when they were last computed; a light whose
  // directions are still its default ones has not been computed since it was built.
  auto light = std::make_shared<Light>(LightColor, DefaultLightDirection);
  light->BaseRotation(BaseRotation);
  light->OffsetRotation(OffsetRotation);
  light->LightViewMode(LightViewMode);
  // The uncomputed light is tried first, because calculating right away would lose the case where
  // rotations are set but the directions are still the default ones. Only when this comparison
  // fails are the directions computed and compared once more.
  if (of(*light) == *this) return light;
  light->calculateLightDirection();
  if (of(*light) == *this) return light;
  throw Error("The light's directions are not the ones its rotations give.");
}

LightState LightState::ready(int32_t n_LightColor) {
  return of(*RenderSetup::createReadyLight(n_LightColor));
}

// ---- scene ----

int32_t Scene::resolution() const {
  // The temporary plane carries nothing but the resolution, so the conversion to a whole number is
  // the render machine's own and is not repeated here.
  ImagePlane plane;
  plane.Resolution(Camera.Resolution);
  return VolumeRenderer::SWVolumeRenderer::RenderMachineSW::resolutionOf(plane);
}

// Returns the first bookmark with exactly this name, or null when there is none. The pointer
// refers to the element inside Views, so it must not be kept across changes to that container.
const ViewBookmark* Scene::view(const std::string& n_Name) const {
  const auto it =
      std::find_if(Views.begin(), Views.end(), [&](const ViewBookmark& v) { return v.Name == n_Name; });
  return it == Views.end() ? nullptr : &*it;
}

namespace {
// The position of a name is the numeric value of its StandardView: "+x" is 0 (AlongX) and "-x" is
// 3 (AgainstX). Both functions below rely on this order.
constexpr std::array<const char*, 6> VIEWNAMES = {"+x", "+y", "+z", "-x", "-y", "-z"};
}

// Adding 1 to the name's pointer skips the sign, so "+y" is also found as "y" and gives AlongY.
// The match is case-sensitive, and an unknown name such as "Y" gives an empty optional.
std::optional<RenderSetup::StandardView> standardViewNamed(const std::string& n_Name) {
  // "x", "y" and "z" are the views along the axes, as the command line always named them.
  for (size_t i = 0; i < VIEWNAMES.size(); ++i)
    if (n_Name == VIEWNAMES[i] || (i < 3 && n_Name == VIEWNAMES[i] + 1))
      return static_cast<RenderSetup::StandardView>(i);
  return std::nullopt;
}

const char* standardViewName(RenderSetup::StandardView n_View) {
  // The checked access throws std::out_of_range for a value outside 0 to 5; a negative one becomes
  // a huge index in the cast and is caught as well.
  return VIEWNAMES.at(static_cast<size_t>(n_View));
}

}  // namespace Pramo::Scenes
