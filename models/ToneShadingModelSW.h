#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/IShadingModel.h"
#include "engine/RaySample.h"
#include "math/Color.h"
#include "math/Vector3.h"

namespace Pramo::Volume::DataStructures {
class Transferfunction;
}

namespace Pramo::VolumeRenderer::SWVolumeRenderer::ShadingModels {

/// Tone shading: a warm and a cold colour blended by how much the surface faces the light, where
/// the gradient is strong enough; optionally mixed with the transfer-function colour.
class ToneShadingModelSW final : public Interfaces::IShadingModel {
 public:
  using RaySample = Interfaces::RenderPrimitives_RaySample;
  using Transferfunction = Volume::DataStructures::Transferfunction;

  /// With a transfer function (TF_TONE_DVR). Colours become bytes / 255.
  ToneShadingModelSW(uint16_t n_DensityScope, double n_GradientMagnitudeThreshold, double n_KWarm,
                     const Tools::Color& n_CWarm, double n_KCold, const Tools::Color& n_CCold,
                     const Tools::Vector3& n_LightDirection, float n_KTF,
                     std::shared_ptr<Transferfunction> n_TransferFunc);
  /// Without a transfer function, KTF = 0 (LIN_TONE_LMIP).
  ToneShadingModelSW(uint16_t n_DensityScope, double n_GradientMagnitudeThreshold, double n_KWarm,
                     const Tools::Color& n_CWarm, double n_KCold, const Tools::Color& n_CCold,
                     const Tools::Vector3& n_LightDirection);

  /// A copy of the light's offset direction, set before every rendering.
  void LightDirection(const Tools::Vector3& n_LightDirection) { m_LightDirection = n_LightDirection; }
  /// The light's offset direction.
  void refreshViewDependent(const Interfaces::ViewAndLight& n_View) override {
    m_LightDirection = n_View.LightDirection;
  }
  const Tools::Vector3& LightDirection() const { return m_LightDirection; }

  RaySample& doShading(RaySample& n_RaySample) override;
  std::unique_ptr<Interfaces::IShadingModel> clone() const override;

  //! @{ \name read-only values for the object panel
  double ToneGradientMagnitudeThreshold() const { return m_GradientMagnitudeThreshold; }
  double ToneKWarm() const { return m_KWarm; }
  double ToneKCold() const { return m_KCold; }
  /// Opaque colours, each channel × 255 rounded to nearest, ties to even.
  Tools::Color ToneWarmColor() const;
  Tools::Color ToneColdColor() const;
  float ToneKTF() const { return m_KTF; }
  /// The warm and cold colours as the shading uses them (channels in [0, 1]).
  const std::array<float, 3>& WarmColorArray() const { return m_WarmColor; }
  const std::array<float, 3>& ColdColorArray() const { return m_ColdColor; }
  //! @}

  uint16_t DensityScope() const { return m_DensityScope; }
  const std::shared_ptr<Transferfunction>& TransferFunc() const { return m_TransferFunc; }

 private:
  uint16_t m_DensityScope;
  Tools::Vector3 m_LightDirection;
  double m_GradientMagnitudeThreshold;
  double m_KWarm;
  double m_KCold;
  std::array<float, 3> m_WarmColor;
  std::array<float, 3> m_ColdColor;
  float m_KTF;
  std::shared_ptr<Transferfunction> m_TransferFunc;
};

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::ShadingModels
