#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <variant>

#include "engine/IClassificationModel.h"
#include "engine/ICompositingModel.h"
#include "engine/IRenderer.h"
#include "engine/IShadingModel.h"
#include "engine/RaySample.h"
#include "math/Vector3.h"
#include "models/ContourShadingModelSW.h"
#include "models/DvrCompositingModelSW.h"
#include "models/LMipCompositingModelSW.h"
#include "models/MipShadingModelSW.h"
#include "models/PhongShadingModelSW.h"
#include "models/ToneShadingModelSW.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

namespace Stages {

using RaySample = RenderPrimitives::RaySample;

/// An absent model: its stage leaves the sample as it is.
struct Absent {};
/// A stage reached through the renderer's own slot: a renderer that is not a RendererSW, or
/// models left unresolved.
struct ThroughRenderer {
  Interfaces::IRenderer* renderer;
};
/// A transfer-function classification, read straight from its opacity table: densities beyond
/// the table (or without a function) are transparent, as the model classifies them.
struct OpacityTable {
  const float* opacities;
  size_t count;
};
/// A linear classification by the density scope.
struct LinearRamp {
  float densityScope;
};

// The alternatives in the order visit() tries them: the common models first.
using Classification =
    std::variant<OpacityTable, LinearRamp, Absent, const Interfaces::IClassificationModel*, ThroughRenderer>;
using Shading = std::variant<ShadingModels::PhongShadingModelSW*, ShadingModels::ContourShadingModelSW*,
                             ShadingModels::ToneShadingModelSW*, ShadingModels::MipShadingModelSW*, Absent,
                             Interfaces::IShadingModel*, ThroughRenderer>;
using Compositing =
    std::variant<CompositingModels::DvrCompositingModelSW*, CompositingModels::LMipCompositingModelSW*,
                 Absent, Interfaces::ICompositingModel*, ThroughRenderer>;

/// n_Visitor called with the stage's alternative: a chain of index tests in declaration order,
/// cheaper in the sample loop than std::visit's table (a stage never loses its value).
template <size_t I = 0, class Visitor, class Stage>
[[gnu::always_inline]] inline decltype(auto) visit(const Visitor& n_Visitor, Stage& n_Stage) {
  if constexpr (I + 1 == std::variant_size_v<std::remove_const_t<Stage>>) {
    return n_Visitor(*std::get_if<I>(&n_Stage));
  } else {
    if (n_Stage.index() == I) return n_Visitor(*std::get_if<I>(&n_Stage));
    return Stages::visit<I + 1>(n_Visitor, n_Stage);
  }
}

}  // namespace Stages

/// One render worker's own copy of a pipeline with its stages resolved to their concrete models
/// once per pass, so that the sample loop calls them directly (a variant of the concrete types
/// visited per call; the interfaces serve any other model).
class ResolvedPipeline {
 public:
  using RaySample = RenderPrimitives::RaySample;

  ResolvedPipeline() = default;
  /// A clone of n_Source; its shading models switch from the plane's view-direction vector
  /// n_PlaneDirection to the worker's own n_WorkerDirection. With n_Resolve false every stage goes
  /// through the renderer's slots.
  void adopt(const Interfaces::IRenderer& n_Source, bool n_Resolve,
             const std::shared_ptr<Tools::Vector3>& n_PlaneDirection,
             const std::shared_ptr<Tools::Vector3>& n_WorkerDirection);

  bool present() const { return m_Renderer != nullptr; }
  Interfaces::IRenderer& renderer() const { return *m_Renderer; }
  /// The local-MIP compositor, or null.
  CompositingModels::LMipCompositingModelSW* lmip() const { return m_LMip; }
  bool needGradient() const { return m_NeedGradient; }
  /// The DVR compositor of a Phong DVR pipeline whose opacities all lie in [0, 1] (its pixel can
  /// settle before the ray ends), or null.
  const CompositingModels::DvrCompositingModelSW* settlingDvr() const { return m_SettlingDvr; }
  /// Every sample the pipeline shades has a colour within [−colourFloor(), 1] and an opacity in
  /// [0, 1] (Phong, or contour with a transfer function, whatever the compositing).
  bool bounded() const { return m_Bounded; }
  /// The DVR compositor, whether or not the stages were resolved (else null).
  const CompositingModels::DvrCompositingModelSW* concreteDvr() const { return m_ConcreteDvr; }
  float colourFloor() const { return m_ColourFloor; }

  //! @{ \name the concrete models, where the stages were resolved to them (else null)
  ShadingModels::PhongShadingModelSW* phong() const {
    const auto* p = std::get_if<ShadingModels::PhongShadingModelSW*>(&m_Shading);
    return p ? *p : nullptr;
  }
  ShadingModels::ContourShadingModelSW* contour() const {
    const auto* p = std::get_if<ShadingModels::ContourShadingModelSW*>(&m_Shading);
    return p ? *p : nullptr;
  }
  ShadingModels::ToneShadingModelSW* tone() const {
    const auto* p = std::get_if<ShadingModels::ToneShadingModelSW*>(&m_Shading);
    return p ? *p : nullptr;
  }
  CompositingModels::DvrCompositingModelSW* dvr() const {
    const auto* p = std::get_if<CompositingModels::DvrCompositingModelSW*>(&m_Compositing);
    return p ? *p : nullptr;
  }
  const Stages::Classification& classification() const { return m_Classification; }
  //! @}

  /// The compositor back in its reset state, with a local maximum no longer found.
  void reset() const {
    m_Renderer->reset_Compositor();
    if (m_LMip) m_LMip->LocalMaximumFound(false);
  }

  //! @{ \name the pipeline's stages
  RaySample& classify(RaySample& n_Sample) const {
    return Stages::visit(
        [&](const auto& n_Stage) -> RaySample& {
          using S = std::decay_t<decltype(n_Stage)>;
          if constexpr (std::is_same_v<S, Stages::Absent>) {
            return n_Sample;
          } else if constexpr (std::is_same_v<S, Stages::OpacityTable>) {
            const uint16_t density = n_Sample.Density();
            n_Sample.Opacity(density < n_Stage.count ? n_Stage.opacities[density] : 0.0f);
            return n_Sample;
          } else if constexpr (std::is_same_v<S, Stages::LinearRamp>) {
            n_Sample.Opacity(static_cast<float>(n_Sample.Density()) / n_Stage.densityScope);
            return n_Sample;
          } else if constexpr (std::is_same_v<S, Stages::ThroughRenderer>) {
            return n_Stage.renderer->doClassification(n_Sample);
          } else {
            return n_Stage->doClassification(n_Sample);
          }
        },
        m_Classification);
  }
  RaySample& shade(RaySample& n_Sample) const {
    return Stages::visit(
        [&](const auto& n_Stage) -> RaySample& {
          using S = std::decay_t<decltype(n_Stage)>;
          if constexpr (std::is_same_v<S, Stages::Absent>) {
            return n_Sample;
          } else if constexpr (std::is_same_v<S, Stages::ThroughRenderer>) {
            return n_Stage.renderer->doShading(n_Sample);
          } else {
            return n_Stage->doShading(n_Sample);
          }
        },
        m_Shading);
  }
  void composite(const RaySample& n_Sample) const {
    Stages::visit(
        [&](const auto& n_Stage) {
          using S = std::decay_t<decltype(n_Stage)>;
          if constexpr (std::is_same_v<S, Stages::ThroughRenderer>) {
            n_Stage.renderer->doCompositing(n_Sample);
          } else if constexpr (!std::is_same_v<S, Stages::Absent>) {
            n_Stage->doCompositing(n_Sample);
          }
        },
        m_Compositing);
  }
  [[gnu::always_inline]] float opacity() const {
    return Stages::visit(
        [&](const auto& n_Stage) -> float {
          using S = std::decay_t<decltype(n_Stage)>;
          if constexpr (std::is_same_v<S, Stages::Absent>) {
            return 0.0f;
          } else if constexpr (std::is_same_v<S, Stages::ThroughRenderer>) {
            return n_Stage.renderer->getOpacity();
          } else {
            return n_Stage->Opacity();
          }
        },
        m_Compositing);
  }
  //! @}

  /// The classification of n_Renderer as a RendererSW's is resolved (through the renderer for any
  /// other renderer): what the skipping needs to know of which densities it makes visible.
  static Stages::Classification classificationOf(const Interfaces::IRenderer& n_Renderer);

 private:
  std::unique_ptr<Interfaces::IRenderer> m_Renderer;
  Stages::Classification m_Classification;
  Stages::Shading m_Shading;
  Stages::Compositing m_Compositing;
  CompositingModels::LMipCompositingModelSW* m_LMip = nullptr;
  bool m_NeedGradient = true;
  const CompositingModels::DvrCompositingModelSW* m_SettlingDvr = nullptr;
  bool m_Bounded = false;
  float m_ColourFloor = 0.0f;
  const CompositingModels::DvrCompositingModelSW* m_ConcreteDvr = nullptr;
};

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
