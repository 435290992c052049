#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/IShadingModel.h"
#include "engine/RaySample.h"
#include "math/Color.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::ShadingModels {

/// Colouring for the maximum-intensity modes: one base colour weighted by the sample's opacity.
class MipShadingModelSW final : public Interfaces::IShadingModel {
 public:
  using RaySample = Interfaces::RenderPrimitives_RaySample;

  /// Base colour channels are the colour's bytes / 255.
  MipShadingModelSW(uint16_t n_DensityScope, const Tools::Color& n_Col);
  /// Density scope from DataLoader's shared setting, base colour black.
  MipShadingModelSW();

  RaySample& doShading(RaySample& n_RaySample) override;
  std::unique_ptr<Interfaces::IShadingModel> clone() const override;

  /// The base colour as an opaque colour, each channel × 255 rounded to nearest, ties to even.
  Tools::Color Col() const;
  uint16_t DensityScope() const { return m_DensityScope; }
  const std::array<float, 3>& BaseColor() const { return m_BaseColor; }

 private:
  uint16_t m_DensityScope;
  std::array<float, 3> m_BaseColor{0.0f, 0.0f, 0.0f};
};

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::ShadingModels
