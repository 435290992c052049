/*
 * Finishes a composited ray with its background share, resets the model for the next ray and
 * copies it.
 */
#include "models/DvrCompositingModelSW.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::CompositingModels {

void DvrCompositingModelSW::doCompositingBackground(const Color3& n_BackColor) {
  for (int c = RED; c <= BLUE; ++c) {
    const float contribution = m_BackgroundOpacity * n_BackColor[c];
    m_Intensity[c] = m_Intensity[c] + contribution;
    // Clamped after the addition: 0.9 + 0.3 gives 1.
    if (m_Intensity[c] > 1.0f) m_Intensity[c] = 1.0f;
  }
  // The opacity may exceed 1 here; nothing clamps it.
  m_Opacity = m_Opacity + m_BackgroundOpacity;
}

void DvrCompositingModelSW::resetValues() {
  m_Opacity = 0.0f;
  m_Intensity = {0.0f, 0.0f, 0.0f};
  // Full weight, so a ray without samples shows the plain background colour.
  m_BackgroundOpacity = 1.0f;
}

std::unique_ptr<Interfaces::ICompositingModel> DvrCompositingModelSW::clone() const {
  return std::make_unique<DvrCompositingModelSW>(*this);
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::CompositingModels
