#pragma once

#include <memory>

#include "engine/RaySample.h"

namespace Pramo::Interfaces {

/// Accumulates the samples of one ray; holds the state of the ray being cast.
class ICompositingModel {
 public:
  virtual ~ICompositingModel() = default;
  virtual void doCompositing(const RenderPrimitives_RaySample& n_RaySample) = 0;
  virtual void doCompositingBackground(const Color3& n_BackColor) = 0;
  virtual void resetValues() = 0;
  virtual void Intensity(const Color3& n_Intensity) = 0;
  virtual void Opacity(float n_Opacity) = 0;
  virtual const Color3& Intensity() const = 0;
  virtual float Opacity() const = 0;
  virtual std::unique_ptr<ICompositingModel> clone() const = 0;
};

}  // namespace Pramo::Interfaces
