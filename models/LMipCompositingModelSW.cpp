/*
 * Keeps the largest sample met along a ray, by mean colour or by density, and freezes once a value
 * drops below a stored maximum that exceeds the threshold. Samples pass through doCompositing in
 * ray order, then doCompositingBackground fills in a ray whose stored opacity is exactly 0. Before
 * the next ray both resetValues and LocalMaximumFound(false) are needed, since a set flag blocks
 * further samples.
 */
#include "models/LMipCompositingModelSW.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::CompositingModels {

namespace {

float meanOf(const Interfaces::Color3& n_Color) { return (n_Color[0] + n_Color[1] + n_Color[2]) / 3.0f; }

}  // namespace

LMipCompositingModelSW::LMipCompositingModelSW(float n_Threshold, uint8_t n_ProjectionMode)
    : m_Threshold(n_Threshold), m_ProjectionMode(n_ProjectionMode) {}

void LMipCompositingModelSW::doCompositing(const RaySample& n_RaySample) {
  if (m_LocalMaximumFound) return;
  if (m_ProjectionMode == INTENSITY_PROJECTION) {
    const float v = meanOf(n_RaySample.Color());
    const float m = meanOf(m_Intensity);
    if (v >= m) {
      // Of several equal maxima the last one wins.
      m_Intensity = n_RaySample.Color();
      m_Opacity = n_RaySample.Opacity();
    } else if (m > m_Threshold) {
      // With threshold 0.3 and means 0.2, 0.5, 0.4, 0.9, the drop to 0.4 sets the flag, so 0.5 is
      // kept and 0.9 is ignored.
      m_LocalMaximumFound = true;
    }
  } else if (m_ProjectionMode == DENSITY_PROJECTION) {
    const auto d = static_cast<int16_t>(n_RaySample.Density());
    if (d >= m_Density) {
      m_Intensity = n_RaySample.Color();
      m_Opacity = n_RaySample.Opacity();
      m_Density = d;
    } else if (static_cast<float>(m_Density) > m_Threshold) {
      m_LocalMaximumFound = true;
    }
  }
}

void LMipCompositingModelSW::doCompositingBackground(const Color3& n_BackColor) {
  if (m_Opacity == 0.0f) m_Intensity = n_BackColor;
}

void LMipCompositingModelSW::resetValues() {
  m_Opacity = 0.0f;
  m_Intensity = {0.0f, 0.0f, 0.0f};
  m_Density = 0;
}

std::unique_ptr<Interfaces::ICompositingModel> LMipCompositingModelSW::clone() const {
  return std::make_unique<LMipCompositingModelSW>(*this);
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::CompositingModels
