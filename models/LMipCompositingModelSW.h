#pragma once

#include <cstdint>
#include <memory>

#include "engine/ICompositingModel.h"
#include "engine/RaySample.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::CompositingModels {

/// Local maximum intensity projection: keeps the largest value met along the ray and stops at the
/// first local maximum above the threshold. Compares the mean colour or the density.
class LMipCompositingModelSW final : public Interfaces::ICompositingModel {
 public:
  using Color3 = Interfaces::Color3;
  using RaySample = Interfaces::RenderPrimitives_RaySample;

  /// Compare the mean of the colour channels; the threshold is a mean colour in [0, 1].
  static constexpr uint8_t INTENSITY_PROJECTION = 0;
  /// Compare the density; the threshold is a density value.
  static constexpr uint8_t DENSITY_PROJECTION = 1;

  LMipCompositingModelSW(float n_Threshold, uint8_t n_ProjectionMode);

  //! @{ \name ICompositingModel slots
  void doCompositing(const RaySample& n_RaySample) override;
  /// Only a ray that took no sample with opacity (Opacity exactly 0) shows the background.
  void doCompositingBackground(const Color3& n_BackColor) override;
  /// Clears the stored maximum; the local-maximum flag is left alone (the caster clears it).
  void resetValues() override;
  void Intensity(const Color3& n_Intensity) override { m_Intensity = n_Intensity; }
  void Opacity(float n_Opacity) override { m_Opacity = n_Opacity; }
  const Color3& Intensity() const override { return m_Intensity; }
  float Opacity() const override { return m_Opacity; }
  std::unique_ptr<Interfaces::ICompositingModel> clone() const override;
  //! @}

  bool LocalMaximumFound() const { return m_LocalMaximumFound; }
  void LocalMaximumFound(bool n_Found) { m_LocalMaximumFound = n_Found; }
  float Threshold() const { return m_Threshold; }
  uint8_t ProjectionMode() const { return m_ProjectionMode; }
  /// Density of the sample holding the current maximum (density projection only).
  int16_t Density() const { return m_Density; }

 private:
  float m_Opacity = 0.0f;
  Color3 m_Intensity{0.0f, 0.0f, 0.0f};
  bool m_LocalMaximumFound = false;
  float m_Threshold;
  int16_t m_Density = 0;
  uint8_t m_ProjectionMode;
};

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::CompositingModels
