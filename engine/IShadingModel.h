#pragma once

#include <cstdint>
#include <memory>

#include "engine/RaySample.h"
#include "math/Vector3.h"

namespace Pramo::Interfaces {

/// What the view-dependent refresh at every render start hands the shading models: the camera's
/// view-direction vector itself (not a copy) and its left upper corner, the light's colour and
/// its offset direction.
struct ViewAndLight {
  std::shared_ptr<Tools::Vector3> ViewDirection;
  Tools::Vector3 LeftUpperPoint;
  int32_t LightColor = 0;
  Tools::Vector3 LightDirection;
};

/// Gives a classified sample its colour (some models change its opacity too).
class IShadingModel {
 public:
  virtual ~IShadingModel() = default;
  virtual RenderPrimitives_RaySample& doShading(RenderPrimitives_RaySample& n_RaySample) = 0;
  /// A copy for another render worker: per-sample scratch state is the copy's own.
  virtual std::unique_ptr<IShadingModel> clone() const = 0;
  /// Models that hold the image plane's view-direction vector itself (not a copy) switch to n_To
  /// when they hold n_From; a render worker uses this to give its copies its own vector.
  virtual void rebindViewDirection(const std::shared_ptr<Tools::Vector3>& /*n_From*/,
                                   const std::shared_ptr<Tools::Vector3>& /*n_To*/) {}
  /// Takes what it needs of the current camera and light (nothing, for a model that depends on
  /// neither).
  virtual void refreshViewDependent(const ViewAndLight& /*n_View*/) {}
};

}  // namespace Pramo::Interfaces
