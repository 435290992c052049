#pragma once

#include <memory>

#include "engine/RaySample.h"

namespace Pramo::Interfaces {

/// Turns a sample's density into its opacity.
class IClassificationModel {
 public:
  virtual ~IClassificationModel() = default;
  virtual RenderPrimitives_RaySample& doClassification(RenderPrimitives_RaySample& n_RaySample) const = 0;
  /// A copy for another render worker (shared transfer functions stay shared).
  virtual std::unique_ptr<IClassificationModel> clone() const = 0;
};

}  // namespace Pramo::Interfaces
