/*
 * Colours a sample with one fixed base colour scaled by its opacity, so samples shaded by the same
 * model differ in brightness only through opacity; density and gradient are not read.
 */
#include "models/MipShadingModelSW.h"

#include <cmath>

#include "volume/DataLoader.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::ShadingModels {

namespace {

uint8_t toByte(float n_Channel) {
  const float scaled = std::nearbyint(n_Channel * 255.0f);
  // The negated test also sends NaN to 0, because casting NaN to uint8_t would be undefined.
  if (!(scaled > 0.0f)) return 0;
  if (scaled > 255.0f) return 255;
  return static_cast<uint8_t>(scaled);
}

}  // namespace

MipShadingModelSW::MipShadingModelSW(uint16_t n_DensityScope, const Tools::Color& n_Col)
    : m_DensityScope(n_DensityScope),
      m_BaseColor{static_cast<float>(n_Col.R) / 255.0f, static_cast<float>(n_Col.G) / 255.0f,
                  static_cast<float>(n_Col.B) / 255.0f} {}

MipShadingModelSW::MipShadingModelSW() : m_DensityScope(Volume::DataLoader::DensityScope) {}

MipShadingModelSW::RaySample& MipShadingModelSW::doShading(RaySample& n_RaySample) {
  const float alpha = n_RaySample.Opacity();
  // Opacity 0.5 and a base channel of 0.8 give 0.4; the opacity is read but not written here.
  n_RaySample.Color({alpha * m_BaseColor[0], alpha * m_BaseColor[1], alpha * m_BaseColor[2]});
  return n_RaySample;
}

std::unique_ptr<Interfaces::IShadingModel> MipShadingModelSW::clone() const {
  return std::make_unique<MipShadingModelSW>(*this);
}

Tools::Color MipShadingModelSW::Col() const {
  return Tools::Color(toByte(m_BaseColor[0]), toByte(m_BaseColor[1]), toByte(m_BaseColor[2]));
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::ShadingModels
