#pragma once

#include <memory>

#include "engine/ICompositingModel.h"
#include "engine/RaySample.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::CompositingModels {

/// Front-to-back alpha compositing (direct volume rendering) of one ray, with the final blend of
/// the background colour. All arithmetic in single precision.
class DvrCompositingModelSW final : public Interfaces::ICompositingModel {
 public:
  using Color3 = Interfaces::Color3;
  using RaySample = Interfaces::RenderPrimitives_RaySample;
  enum colorIndices { RED = 0, GREEN = 1, BLUE = 2 };

  DvrCompositingModelSW() = default;

  //! @{ \name ICompositingModel slots
  void doCompositing(const RaySample& n_RaySample) override {
    compositeColor(n_RaySample.Color(), n_RaySample.Opacity());
  }
  void doCompositingBackground(const Color3& n_BackColor) override;
  void resetValues() override;
  void Intensity(const Color3& n_Intensity) override { m_Intensity = n_Intensity; }
  void Opacity(float n_Opacity) override { m_Opacity = n_Opacity; }
  const Color3& Intensity() const override { return m_Intensity; }
  float Opacity() const override { return m_Opacity; }
  std::unique_ptr<Interfaces::ICompositingModel> clone() const override;
  //! @}

  /// doCompositing of a sample with colour n_Color and opacity n_Alpha.
  [[gnu::always_inline]] void compositeColor(const Color3& n_Color, float n_Alpha) {
    // The sample colour is not pre-multiplied: the product with alpha is taken here.
    for (int c = RED; c <= BLUE; ++c) {
      const float weight = 1.0f - m_Opacity;
      const float contribution = weight * n_Color[c];
      m_Intensity[c] = m_Intensity[c] + contribution * n_Alpha;
    }
    const float remaining = 1.0f - m_Opacity;
    m_Opacity = m_Opacity + remaining * n_Alpha;
    m_BackgroundOpacity = m_BackgroundOpacity * (1.0f - m_Opacity);
    for (float& channel : m_Intensity) {
      if (channel > 1.0f) channel = 1.0f;
    }
  }

  /// Weight of the background: the product of (1 − A) after every sample so far.
  float BackgroundOpacity() const { return m_BackgroundOpacity; }

 private:
  float m_Opacity = 0.0f;
  Color3 m_Intensity{0.0f, 0.0f, 0.0f};
  float m_BackgroundOpacity = 1.0f;
};

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::CompositingModels
