#include "engine/TFClassificationModelSW.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::ClassificationModels {

RenderPrimitives::RaySample& TFClassificationModelSW::doClassification(
    RenderPrimitives::RaySample& n_RaySample) const {
  const uint16_t density = n_RaySample.Density();
  // A function that was never set up (length 0) or is shorter than the density scope classifies
  // the missing densities as transparent rather than reading past its array.
  const bool known = m_TransferFunc && density < m_TransferFunc->OpacityFrequency().size();
  n_RaySample.Opacity(known ? m_TransferFunc->getOpacity(density) : 0.0f);
  return n_RaySample;
}

std::unique_ptr<Interfaces::IClassificationModel> TFClassificationModelSW::clone() const {
  return std::make_unique<TFClassificationModelSW>(m_TransferFunc);
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::ClassificationModels
