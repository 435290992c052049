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

/// Contour shading: colours a sample by how nearly its surface is seen edge-on, where the gradient
/// is strong enough; optionally mixed with the transfer-function colour.
class ContourShadingModelSW final : public Interfaces::IShadingModel {
 public:
  using RaySample = Interfaces::RenderPrimitives_RaySample;
  using Transferfunction = Volume::DataStructures::Transferfunction;

  /// With a transfer function (TF_CONTOUR_DVR). The colour becomes bytes / 255.
  ContourShadingModelSW(uint16_t n_DensityScope, double n_GradientMagnitudeThreshold, double n_Exponent,
                        const Tools::Color& n_Col, float n_KTF,
                        std::shared_ptr<Transferfunction> n_TransferFunc);
  /// Without a transfer function, KTF = 0 (LIN_CONTOUR_LMIP).
  ContourShadingModelSW(uint16_t n_DensityScope, double n_GradientMagnitudeThreshold, double n_Exponent,
                        const Tools::Color& n_Col);

  /// The image plane's view-direction vector itself (held, not copied).
  void ViewDirection(std::shared_ptr<Tools::Vector3> n_View) { m_View = std::move(n_View); }
  /// The plane's view-direction vector.
  void refreshViewDependent(const Interfaces::ViewAndLight& n_View) override {
    m_View = n_View.ViewDirection;
  }
  const std::shared_ptr<Tools::Vector3>& ViewDirection() const { return m_View; }

  /// Sets colour and opacity of the sample.
  RaySample& doShading(RaySample& n_RaySample) override;
  std::unique_ptr<Interfaces::IShadingModel> clone() const override;
  void rebindViewDirection(const std::shared_ptr<Tools::Vector3>& n_From,
                           const std::shared_ptr<Tools::Vector3>& n_To) override;

  //! @{ \name read-only values for the object panel
  double ContourGradientMagnitudeThreshold() const { return m_GradientMagnitudeThreshold; }
  double Exponent() const { return m_Exponent; }
  /// Opaque colour, each channel × 255 rounded to nearest, ties to even.
  Tools::Color Col() const;
  float ContourKTF() const { return m_KTF; }
  /// The contour colour as the shading uses it (channels in [0, 1]).
  const std::array<float, 3>& BaseColorArray() const { return m_BaseColor; }
  /// The exponent where it is a whole number from 1 to 64, else 0 (see Tools::scaledPowerAsFloat).
  int wholeExponent() const { return m_WholeExponent; }
  //! @}

  int16_t DensityScope() const { return m_DensityScope; }
  const std::shared_ptr<Transferfunction>& TransferFunc() const { return m_TransferFunc; }

 private:
  int16_t m_DensityScope;
  double m_Exponent;
  /// The exponent where it is a whole number from 1 to 64, else 0 (see Tools::scaledPowerAsFloat).
  int m_WholeExponent;
  double m_GradientMagnitudeThreshold;
  std::shared_ptr<Tools::Vector3> m_View;
  std::array<float, 3> m_BaseColor;
  float m_KTF;
  std::shared_ptr<Transferfunction> m_TransferFunc;
};

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::ShadingModels
