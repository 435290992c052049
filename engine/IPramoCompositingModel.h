#pragma once

#include <memory>

#include "engine/FootprintElement.h"
#include "engine/RaySample.h"

namespace Pramo::Interfaces {

/// Importance compositing: per ray, levels of sparseness from the ray's footprint list.
class IPramoCompositingModel {
 public:
  virtual ~IPramoCompositingModel() = default;
  virtual void doCompositing() = 0;
  virtual RenderPrimitives_RaySample& modifyRaySample(RenderPrimitives_RaySample& n_RaySample) = 0;
  /// The footprint list of the next ray (shared with the footprint, not owned; may be null).
  virtual void setFootprintArrayList(const FootprintArrayList* n_Footprint) = 0;
  virtual double getCountersinkSlope() const = 0;
  virtual double getGradientScaleFactor() const = 0;
  virtual std::unique_ptr<IPramoCompositingModel> clone() const = 0;
};

}  // namespace Pramo::Interfaces
