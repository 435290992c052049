#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "math/Matrix4.h"
#include "scene/RenderSetup.h"
#include "scene/Scene.h"

namespace Pramo::Scenes {

/// The steps that move a scene's camera and light, on the scene's states, as the window's tool bar
/// and the command line's --rotate, --light-rotate, --zoom, --view and --resolution make them. Each
/// builds the plane and the light from the scene, takes the step and keeps the result, so that the
/// scene holds exactly the state the step leaves. A refused step throws Pramo::Error and leaves the
/// scene as it was.
class CameraSteps {
 public:
  using StandardView = RenderSetup::StandardView;

  /// The rotation about a main axis ('x', 'y' or 'z') by n_Degrees, converted as the animation
  /// editor converts degrees (× π/180). Throws for another axis or an angle that is not finite.
  static Tools::Matrix4 axisRotation(char n_Axis, double n_Degrees);

  /// A view-point rotation: the camera, then the light's base rotation (RenderSetup::rotateViewPoint).
  static void rotateView(Scene& n_Scene, char n_Axis, double n_Degrees);
  /// A light rotation: the light's offset rotation (RenderSetup::rotateLight).
  static void rotateLight(Scene& n_Scene, char n_Axis, double n_Degrees);
  /// |n_Steps| zoom steps about the camera's null point, in for n_Steps > 0 and out for n_Steps < 0.
  /// Refused as a whole when a step would leave the plane without a usable size
  /// (RenderSetup::tryZoomStep).
  static void zoom(Scene& n_Scene, int64_t n_Steps);
  /// The camera of a standard view for the scene's volume with the scene's rays per side, as
  /// choosing the view in the window builds it (the light stays).
  static void standardView(Scene& n_Scene, StandardView n_View);
  /// The rays per side, as the window's resolution control changes the camera.
  static void resolution(Scene& n_Scene, int32_t n_Rays);

  /// The standard view of a name: "+x", "x", "-x", ... (standardViewNamed), or one that says which
  /// side of the patient the view shows, for a volume in Pramo's orientation (x towards the
  /// patient's left, y towards inferior, z towards posterior, as an import orients it): "front",
  /// "back", "left", "right", "top", "bottom". None for any other name.
  static std::optional<StandardView> viewNamed(const std::string& n_Name);
  /// The names viewNamed takes, for messages: "x, y, z, -x, -y, -z, front, back, left, right, top, bottom".
  static std::string viewNames();
};

}  // namespace Pramo::Scenes
