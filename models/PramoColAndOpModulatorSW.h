#pragma once

#include <memory>

#include "engine/IPramoModulationModel.h"
#include "engine/LevelsOfSparseness.h"
#include "engine/RaySample.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::PramoModulationModels {

/// Multiplies a sample's opacity by the level of sparseness of the sample's object (0 when the
/// object has no entry). Colour, density and gradient stay.
class PramoColAndOpModulatorSW final : public Interfaces::IPramoModulationModel {
 public:
  using RaySample = Interfaces::RenderPrimitives_RaySample;

  PramoColAndOpModulatorSW() = default;

  RaySample& doModulation(RaySample& n_RaySample,
                          const Interfaces::LevelsOfSparseness& n_LevelsOfSparseness) const override;
  std::unique_ptr<Interfaces::IPramoModulationModel> clone() const override;
};

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::PramoModulationModels
