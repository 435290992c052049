/*
 * Colours a ray sample by (1 − |N·V|) raised to the exponent: for a unit normal that is 1 where
 * the surface is seen edge-on and 0 where it faces the viewer. The weight serves both as opacity
 * and as factor on the base colour, and gradients below the threshold give black and transparent.
 * A transfer function, if present, then mixes in its colour and replaces the opacity. The view
 * vector is read through a shared pointer, so it has to be set before shading.
 */
#include "models/ContourShadingModelSW.h"

#include <cmath>

#include "math/ScaledPower.h"
#include "volume/Transferfunction.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::ShadingModels {

namespace {

uint8_t toByte(float n_Channel) {
  const float scaled = std::nearbyint(n_Channel * 255.0f);
  // The negated comparison also sends NaN to 0, so it does not reach the cast.
  if (!(scaled > 0.0f)) return 0;
  if (scaled > 255.0f) return 255;
  return static_cast<uint8_t>(scaled);
}

}  // namespace

ContourShadingModelSW::ContourShadingModelSW(uint16_t n_DensityScope, double n_GradientMagnitudeThreshold,
                                             double n_Exponent, const Tools::Color& n_Col, float n_KTF,
                                             std::shared_ptr<Transferfunction> n_TransferFunc)
    : m_DensityScope(static_cast<int16_t>(n_DensityScope)),
      m_Exponent(n_Exponent),
      m_WholeExponent(Tools::wholeExponent(n_Exponent)),
      m_GradientMagnitudeThreshold(n_GradientMagnitudeThreshold),
      m_BaseColor{static_cast<float>(n_Col.R) / 255.0f, static_cast<float>(n_Col.G) / 255.0f,
                  static_cast<float>(n_Col.B) / 255.0f},
      m_KTF(n_KTF),
      m_TransferFunc(std::move(n_TransferFunc)) {}

ContourShadingModelSW::ContourShadingModelSW(uint16_t n_DensityScope, double n_GradientMagnitudeThreshold,
                                             double n_Exponent, const Tools::Color& n_Col)
    : ContourShadingModelSW(n_DensityScope, n_GradientMagnitudeThreshold, n_Exponent, n_Col, 0.0f, nullptr) {}

ContourShadingModelSW::RaySample& ContourShadingModelSW::doShading(RaySample& n_RaySample) {
  const Tools::Gradient& gradient = n_RaySample.Gradient();
  std::array<float, 3> out{0.0f, 0.0f, 0.0f};
  if (gradient.ScaledLength() >= m_GradientMagnitudeThreshold) {
    // Without a view vector N·V counts as 0 and the weight becomes 1. With |N·V| = 0.5 and
    // exponent 2 the weight is 0.25.
    const double nv = m_View ? gradient.GradientVector().dotProd(*m_View) : 0.0;
    // float(pow(1 − |N·V|, exponent)), mostly without the call (see Tools::scaledPowerAsFloat).
    const float w = Tools::scaledPowerAsFloat(1.0, 1.0 - std::fabs(nv), m_Exponent, m_WholeExponent);
    for (int c = 0; c < 3; ++c) out[c] = w * m_BaseColor[c];
    n_RaySample.Opacity(w);
  } else {
    n_RaySample.Opacity(0.0f);
  }

  if (m_TransferFunc) {
    const uint16_t density = n_RaySample.Density();
    const auto& tf = *m_TransferFunc;
    // A density beyond the function's arrays reads as black and transparent.
    const bool known = density < tf.ColorFrequency()[2].size() && density < tf.OpacityFrequency().size();
    const std::array<float, 3> C = known ? tf.getColor(density) : std::array<float, 3>{0.0f, 0.0f, 0.0f};
    for (int c = 0; c < 3; ++c) {
      // With KTF 0.25, an own channel of 0.8 and a table channel of 0.4 the result is 0.6 + 0.1 =
      // 0.7. Below the gradient threshold only the table's share is left.
      const float own = (1.0f - m_KTF) * out[c];
      const float mix = m_KTF * C[c];
      out[c] = own + mix;
    }
    // Overwrites the contour weight set above.
    n_RaySample.Opacity(known ? tf.getOpacity(density) : 0.0f);
  }
  n_RaySample.Color(out);
  return n_RaySample;
}

std::unique_ptr<Interfaces::IShadingModel> ContourShadingModelSW::clone() const {
  // The copy shares the view vector and the transfer function with this model; rebindViewDirection
  // can then point it at another vector.
  return std::make_unique<ContourShadingModelSW>(*this);
}

void ContourShadingModelSW::rebindViewDirection(const std::shared_ptr<Tools::Vector3>& n_From,
                                                const std::shared_ptr<Tools::Vector3>& n_To) {
  if (m_View && m_View == n_From) m_View = n_To;
}

Tools::Color ContourShadingModelSW::Col() const {
  return Tools::Color(toByte(m_BaseColor[0]), toByte(m_BaseColor[1]), toByte(m_BaseColor[2]));
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::ShadingModels
