/*
 * Colours a sample by blending a warm and a cold tone according to the angle between its gradient
 * and the light, then optionally mixes in the transfer-function colour for its density. The light
 * direction is the only state here that changes with the view, so it has to be refreshed before
 * samples are shaded. Clones copy the tones and weights but share the transfer function.
 */
#include "models/ToneShadingModelSW.h"

#include <cmath>

#include "volume/Transferfunction.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::ShadingModels {

namespace {

// A density beyond the function's arrays reads as black rather than out of bounds.
std::array<float, 3> colorAt(const Volume::DataStructures::Transferfunction& n_TF, uint16_t n_Density) {
  if (n_Density >= n_TF.ColorFrequency()[2].size()) return {0.0f, 0.0f, 0.0f};
  return n_TF.getColor(n_Density);
}

}  // namespace

ToneShadingModelSW::ToneShadingModelSW(uint16_t n_DensityScope, double n_GradientMagnitudeThreshold,
                                       double n_KWarm, const Tools::Color& n_CWarm, double n_KCold,
                                       const Tools::Color& n_CCold, const Tools::Vector3& n_LightDirection,
                                       float n_KTF, std::shared_ptr<Transferfunction> n_TransferFunc)
    : m_DensityScope(n_DensityScope),
      m_LightDirection(n_LightDirection),
      m_GradientMagnitudeThreshold(n_GradientMagnitudeThreshold),
      m_KWarm(n_KWarm),
      m_KCold(n_KCold),
      m_WarmColor(Tools::toChannels(n_CWarm)),
      m_ColdColor(Tools::toChannels(n_CCold)),
      m_KTF(n_KTF),
      m_TransferFunc(std::move(n_TransferFunc)) {}

// The null function makes doShading skip the mixing step, so the tone colour passes through
// unscaled.
ToneShadingModelSW::ToneShadingModelSW(uint16_t n_DensityScope, double n_GradientMagnitudeThreshold,
                                       double n_KWarm, const Tools::Color& n_CWarm, double n_KCold,
                                       const Tools::Color& n_CCold, const Tools::Vector3& n_LightDirection)
    : ToneShadingModelSW(n_DensityScope, n_GradientMagnitudeThreshold, n_KWarm, n_CWarm, n_KCold, n_CCold,
                         n_LightDirection, 0.0f, nullptr) {}

ToneShadingModelSW::RaySample& ToneShadingModelSW::doShading(RaySample& n_RaySample) {
  const Tools::Gradient& gradient = n_RaySample.Gradient();
  const auto nl = static_cast<float>(gradient.GradientVector().dotProd(m_LightDirection));

  std::array<float, 3> out{0.0f, 0.0f, 0.0f};
  // Samples that face away or have a weak gradient stay black here, though a transfer function can
  // still add its share below.
  if (nl > 0.0f && gradient.ScaledLength() >= m_GradientMagnitudeThreshold) {
    // Colour arithmetic in single precision, the weights included.
    const float t = (1.0f + nl) / 2.0f;
    const auto kWarm = static_cast<float>(m_KWarm);
    const auto kCold = static_cast<float>(m_KCold);
    for (int c = 0; c < 3; ++c) {
      const float warm = t * kWarm * m_WarmColor[c];
      const float cold = (1.0f - t) * kCold * m_ColdColor[c];
      out[c] = warm + cold;
    }
  }

  // Continuing with 0.7, m_KTF = 0.25 and a table value of 0.2 give 0.525 + 0.05 = 0.575.
  if (m_TransferFunc) {
    const std::array<float, 3> C = colorAt(*m_TransferFunc, n_RaySample.Density());
    for (int c = 0; c < 3; ++c) {
      const float own = (1.0f - m_KTF) * out[c];
      const float tf = m_KTF * C[c];
      out[c] = own + tf;
    }
  }
  n_RaySample.Color(out);
  return n_RaySample;
}

std::unique_ptr<Interfaces::IShadingModel> ToneShadingModelSW::clone() const {
  return std::make_unique<ToneShadingModelSW>(*this);
}

// Undoes the constructor's scaling: byte 128 is stored as about 0.502 and comes back as 128. The
// alpha of the colour passed in is not kept.
Tools::Color ToneShadingModelSW::ToneWarmColor() const {
  return Tools::Color(Tools::toByte(m_WarmColor[0]), Tools::toByte(m_WarmColor[1]),
                      Tools::toByte(m_WarmColor[2]));
}

Tools::Color ToneShadingModelSW::ToneColdColor() const {
  return Tools::Color(Tools::toByte(m_ColdColor[0]), Tools::toByte(m_ColdColor[1]),
                      Tools::toByte(m_ColdColor[2]));
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::ShadingModels
