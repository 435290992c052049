#pragma once

#include <memory>

#include "engine/RaySample.h"
#include "math/Vector3.h"

namespace Pramo::Interfaces {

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
};

}  // namespace Pramo::Interfaces
