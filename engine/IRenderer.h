/*
 * Interface that takes a sample through classification and shading, which may edit it in place,
 * and then compositing, which reads it and adds it to the ray's running result. That result is
 * held by the compositor and read back as intensity and opacity.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "engine/IClassificationModel.h"
#include "engine/ICompositingModel.h"
#include "engine/IShadingModel.h"

namespace Pramo::Interfaces {

/// One object's render pipeline: classification, shading, compositing and the render-mode code.
class IRenderer {
 public:
  virtual ~IRenderer() = default;
  virtual RenderPrimitives_RaySample& doClassification(RenderPrimitives_RaySample& n_RaySample) = 0;
  virtual RenderPrimitives_RaySample& doShading(RenderPrimitives_RaySample& n_RaySample) = 0;
  virtual void doCompositing(const RenderPrimitives_RaySample& n_RaySample) = 0;
  virtual void doCompositingBackground(const Color3& n_BackColor) = 0;
  virtual void setClassificator(std::shared_ptr<IClassificationModel> n_Model) = 0;
  virtual void setShader(std::shared_ptr<IShadingModel> n_Model) = 0;
  // Ownership is shared, so one compositor given to two renderers would mix their rays in a single
  // state.
  virtual void setCompositor(std::shared_ptr<ICompositingModel> n_Model) = 0;
  virtual const std::shared_ptr<IClassificationModel>& getClassificator() const = 0;
  virtual const std::shared_ptr<IShadingModel>& getShader() const = 0;
  virtual const std::shared_ptr<ICompositingModel>& getCompositor() const = 0;
  virtual bool need_GradientEstimation() const = 0;
  // Needed between rays, since the compositor's accumulated values would otherwise carry over into
  // the next ray.
  virtual void reset_Compositor() = 0;
  virtual const Color3& getIntensity() const = 0;
  virtual float getOpacity() const = 0;
  virtual void setRenderMode(int8_t n_RenderMode) = 0;
  virtual int8_t getRenderMode() const = 0;
  /// A deep copy of the three models for another render worker (transfer functions shared).
  virtual std::unique_ptr<IRenderer> clone() const = 0;
};

}  // namespace Pramo::Interfaces
