/*
 * Scales a sample's opacity by its object's level of sparseness, changing the sample in place.
 */
#include "models/PramoColAndOpModulatorSW.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::PramoModulationModels {

// Opacity 0.6 stays 0.6 at level 1, becomes 0.3 at level 0.5 and 0 at level 0.
PramoColAndOpModulatorSW::RaySample& PramoColAndOpModulatorSW::doModulation(
    RaySample& n_RaySample, const Interfaces::LevelsOfSparseness& n_LevelsOfSparseness) const {
  // An object without an entry counts as level 0.
  n_RaySample.Opacity(n_RaySample.Opacity() * n_LevelsOfSparseness.level(n_RaySample.ObjectID()));
  return n_RaySample;
}

std::unique_ptr<Interfaces::IPramoModulationModel> PramoColAndOpModulatorSW::clone() const {
  return std::make_unique<PramoColAndOpModulatorSW>(*this);
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::PramoModulationModels
