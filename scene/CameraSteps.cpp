/*
 * Applies single camera and light changes to a stored scene: turning, zooming, standard views and
 * resolution. Apart from the standard view, which is built directly as a state, each change makes
 * working objects from the scene's states, alters those and reads the result back into the scene.
 * The scene is assigned last, so a refused step throws while the scene still has its old values.
 * View names are looked up here too, so that callers can turn text into a view and list the
 * choices.
 */
#include "scene/CameraSteps.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "engine/ImagePlane.h"
#include "math/Error.h"
#include "math/Numbers.h"
#include "models/Light.h"
#include "scene/AnimationStepper.h"

namespace Pramo::Scenes {

namespace {

using Tools::Matrix4;

struct SidedView {
  const char* name;
  RenderSetup::StandardView view;
};

// Looking along +x, the camera stands at the patient's right; along +y above the head; along +z in
// front of the face.
constexpr std::array<SidedView, 6> SIDEDVIEWS = {{{"front", RenderSetup::StandardView::AlongZ},
                                                  {"back", RenderSetup::StandardView::AgainstZ},
                                                  {"left", RenderSetup::StandardView::AgainstX},
                                                  {"right", RenderSetup::StandardView::AlongX},
                                                  {"top", RenderSetup::StandardView::AlongY},
                                                  {"bottom", RenderSetup::StandardView::AgainstY}}};

}  // namespace

Matrix4 CameraSteps::axisRotation(char n_Axis, double n_Degrees) {
  // An infinite or undefined angle would fill the matrix with undefined numbers, which would then
  // be stored in the scene.
  if (!std::isfinite(n_Degrees))
    throw Error("The angle " + Tools::formatShortest(n_Degrees) + " is not a finite number of degrees.");
  const double radians = n_Degrees * VolumeRenderer::SWVolumeRenderer::AnimationStepper::DEGREE;
  switch (n_Axis) {
    case 'x':
      return Matrix4::CreateRotXMatrix(radians);
    case 'y':
      return Matrix4::CreateRotYMatrix(radians);
    case 'z':
      return Matrix4::CreateRotZMatrix(radians);
    default:
      throw Error(std::string("The axis \"") + n_Axis + "\" is not x, y or z.");
  }
}

void CameraSteps::rotateView(Scene& n_Scene, char n_Axis, double n_Degrees) {
  const Matrix4 rotation = axisRotation(n_Axis, n_Degrees);
  const auto plane = n_Scene.Camera.create();
  const auto light = n_Scene.Light.create();
  RenderSetup::rotateViewPoint(*plane, *light, rotation);
  // Both new states are read out before either is stored, so a failure in between cannot leave a
  // turned camera with an unturned light.
  CameraState camera = CameraState::of(*plane);
  n_Scene.Light = LightState::of(*light);
  n_Scene.Camera = std::move(camera);
}

void CameraSteps::rotateLight(Scene& n_Scene, char n_Axis, double n_Degrees) {
  const Matrix4 rotation = axisRotation(n_Axis, n_Degrees);
  const auto light = n_Scene.Light.create();
  RenderSetup::rotateLight(*light, rotation);
  n_Scene.Light = LightState::of(*light);
}

void CameraSteps::zoom(Scene& n_Scene, int64_t n_Steps) {
  const auto plane = n_Scene.Camera.create();
  // The sign gives only the direction, the amount the number of single steps; 0 makes no step.
  const int64_t count = std::llabs(n_Steps);
  for (int64_t i = 0; i < count; ++i) {
    // If the third of 5 steps is refused, the message says "after 2 of its 5 steps", and those two
    // are dropped along with the working plane.
    if (!RenderSetup::tryZoomStep(*plane, n_Steps > 0)) {
      throw Error("The zoom is refused: after " + std::to_string(i) + " of its " + std::to_string(count) +
                  " steps the next one would leave the image plane's width or height outside 1 to 32767 "
                  "voxel units.");
    }
  }
  n_Scene.Camera = CameraState::of(*plane);
}

void CameraSteps::standardView(Scene& n_Scene, StandardView n_View) {
  const int32_t rays = n_Scene.resolution();
  // The upper limit is the largest value that the cast to 16 bits below can hold.
  if (rays < 1 || rays > 32767)
    throw Error("The camera's resolution " + std::to_string(rays) + " is no size.");
  // Only the volume's dimension and the number of rays carry over; any turn or zoom of the old
  // camera is replaced. The light stays as it is.
  n_Scene.Camera =
      CameraState::standardView(n_View, n_Scene.Camera.VolumeDimension, static_cast<int16_t>(rays));
}

void CameraSteps::resolution(Scene& n_Scene, int32_t n_Rays) {
  if (n_Rays < 1 || n_Rays > 4096)
    throw Error("The resolution " + std::to_string(n_Rays) + " is not 1 to 4096 rays per side.");
  const auto plane = n_Scene.Camera.create();
  plane->Resolution(n_Rays);
  // Needed after the new number of rays is set and before the state is read back, or the scene
  // would keep the distances of the old resolution.
  plane->calculateRayDistance();
  n_Scene.Camera = CameraState::of(*plane);
}

std::optional<CameraSteps::StandardView> CameraSteps::viewNamed(const std::string& n_Name) {
  // The axis names are tried first; the sides are then compared exactly, including upper and lower
  // case.
  if (const auto view = standardViewNamed(n_Name)) return view;
  for (const SidedView& sided : SIDEDVIEWS)
    if (n_Name == sided.name) return sided.view;
  return std::nullopt;
}

std::string CameraSteps::viewNames() {
  // The axis names are written out by hand, while the sides come from the table, so a new side
  // appears here and in viewNamed() together.
  std::string names = "x, y, z, -x, -y, -z";
  for (const SidedView& sided : SIDEDVIEWS) names += std::string(", ") + sided.name;
  return names;
}

}  // namespace Pramo::Scenes
