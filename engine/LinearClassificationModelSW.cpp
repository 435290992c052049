/*
 * Maps density linearly to opacity, dividing by a scope copied at construction, so later changes
 * to the loader's setting do not reach existing models or their clones.
 */
#include "engine/LinearClassificationModelSW.h"

#include "volume/DataLoader.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::ClassificationModels {

LinearClassificationModelSW::LinearClassificationModelSW()
    : m_DensityScope(Volume::DataLoader::DensityScope) {}

RenderPrimitives::RaySample& LinearClassificationModelSW::doClassification(
    RenderPrimitives::RaySample& n_RaySample) const {
  // Converting before dividing avoids integer division: 1000 of 4000 gives 0.25. Densities above
  // the scope exceed 1.
  n_RaySample.Opacity(static_cast<float>(n_RaySample.Density()) / static_cast<float>(m_DensityScope));
  return n_RaySample;
}

std::unique_ptr<Interfaces::IClassificationModel> LinearClassificationModelSW::clone() const {
  return std::make_unique<LinearClassificationModelSW>(*this);
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::ClassificationModels
