#pragma once

#include <cstdint>
#include <memory>

#include "engine/IClassificationModel.h"
#include "engine/ICompositingModel.h"
#include "engine/IRenderer.h"
#include "engine/IShadingModel.h"
#include "engine/RaySample.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

/// One object's render pipeline: a classification, a shading and a compositing model and the
/// render-mode code naming the combination. The compositing model holds the state of the ray
/// being cast, so a renderer serves one caster at a time; `clone()` gives another worker its own.
/// An absent model makes its stage a no-op (the bare second-level renderer has only a compositor).
class RendererSW final : public Interfaces::IRenderer {
 public:
  using RaySample = RenderPrimitives::RaySample;
  using Color3 = Interfaces::Color3;

  // Render-mode codes.
  static constexpr int8_t TF_PHONG_DVR = 0;
  static constexpr int8_t LIN_MIP_LMIP = 1;
  static constexpr int8_t TF_CONTOUR_DVR = 2;
  static constexpr int8_t LIN_CONTOUR_LMIP = 3;
  static constexpr int8_t TF_TONE_DVR = 4;
  static constexpr int8_t LIN_TONE_LMIP = 5;
  static constexpr int8_t TF_MIP_LMIP = 6;

  /// No models, render mode −1.
  RendererSW() = default;
  RendererSW(int8_t n_RenderMode, std::shared_ptr<Interfaces::IClassificationModel> n_IClassificator,
             std::shared_ptr<Interfaces::IShadingModel> n_IShader,
             std::shared_ptr<Interfaces::ICompositingModel> n_ICompositor);

  //! @{ \name IRenderer slots, in order
  RaySample& doClassification(RaySample& n_RaySample) override;
  RaySample& doShading(RaySample& n_RaySample) override;
  void doCompositing(const RaySample& n_RaySample) override;
  void doCompositingBackground(const Color3& n_BackColor) override;
  void setClassificator(std::shared_ptr<Interfaces::IClassificationModel> n_Model) override;
  void setShader(std::shared_ptr<Interfaces::IShadingModel> n_Model) override;
  void setCompositor(std::shared_ptr<Interfaces::ICompositingModel> n_Model) override;
  const std::shared_ptr<Interfaces::IClassificationModel>& getClassificator() const override {
    return m_IClassificator;
  }
  const std::shared_ptr<Interfaces::IShadingModel>& getShader() const override { return m_IShader; }
  const std::shared_ptr<Interfaces::ICompositingModel>& getCompositor() const override {
    return m_ICompositor;
  }
  /// False for render modes 1 and 6, true for every other code (−1 included).
  bool need_GradientEstimation() const override;
  void reset_Compositor() override;
  /// The compositor's intensity; (0, 0, 0) without a compositor.
  const Color3& getIntensity() const override;
  /// The compositor's opacity; 0 without a compositor.
  float getOpacity() const override;
  void setRenderMode(int8_t n_RenderMode) override { m_RenderMode = n_RenderMode; }
  int8_t getRenderMode() const override { return m_RenderMode; }
  //! @}

  /// A copy with clones of the three models (transfer functions inside them stay shared).
  std::unique_ptr<Interfaces::IRenderer> clone() const override;

 private:
  std::shared_ptr<Interfaces::IClassificationModel> m_IClassificator;
  std::shared_ptr<Interfaces::IShadingModel> m_IShader;
  std::shared_ptr<Interfaces::ICompositingModel> m_ICompositor;
  int8_t m_RenderMode = -1;
};

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
