#pragma once

#include <memory>

#include "engine/LevelsOfSparseness.h"
#include "engine/RaySample.h"

namespace Pramo::Interfaces {

/// Scales a sample's contribution by its object's level of sparseness.
class IPramoModulationModel {
 public:
  virtual ~IPramoModulationModel() = default;
  virtual RenderPrimitives_RaySample& doModulation(RenderPrimitives_RaySample& n_RaySample,
                                                   const LevelsOfSparseness& n_LevelsOfSparseness) const = 0;
  virtual std::unique_ptr<IPramoModulationModel> clone() const = 0;
};

}  // namespace Pramo::Interfaces
