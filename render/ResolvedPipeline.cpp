/*
 * Gives a pass its own copy of a renderer and works out which concrete models it consists of, so
 * that stages can be reached by their concrete type instead of through the general interfaces.
 * adopt clones the source, binds the clone's shader to the worker's view direction and fills the
 * stage variants. The variants hold plain pointers into the clone, which m_Renderer keeps alive.
 */
#include "render/ResolvedPipeline.h"

#include <algorithm>

#include "engine/LinearClassificationModelSW.h"
#include "engine/RendererSW.h"
#include "engine/TFClassificationModelSW.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

namespace {

/// n_Model as the first of the concrete types it is, else as itself; null as Absent.
template <class Variant, class... Concrete, class Base>
Variant resolveStage(Base* n_Model) {
  if (n_Model == nullptr) return Stages::Absent{};
  // The base pointer is the fallback. The fold stops at the first cast that succeeds, so the order
  // of the listed types matters if one derives from another.
  Variant stage = n_Model;
  (void)((dynamic_cast<Concrete*>(n_Model) != nullptr && (stage = static_cast<Concrete*>(n_Model), true)) ||
         ...);
  return stage;
}

Stages::Classification resolveClassification(const Interfaces::IClassificationModel* n_Model) {
  using ClassificationModels::LinearClassificationModelSW;
  using ClassificationModels::TFClassificationModelSW;
  if (n_Model == nullptr) return Stages::Absent{};
  if (const auto* tf = dynamic_cast<const TFClassificationModelSW*>(n_Model)) {
    // The table does not change while the pass runs: it is looked up once.
    const auto& function = tf->TransferFunc();
    // A classifier without a function still resolves to a table, one with zero entries, and not to
    // Absent.
    if (!function) return Stages::OpacityTable{nullptr, 0};
    return Stages::OpacityTable{function->OpacityFrequency().data(), function->OpacityFrequency().size()};
  }
  if (const auto* linear = dynamic_cast<const LinearClassificationModelSW*>(n_Model))
    return Stages::LinearRamp{static_cast<float>(linear->DensityScope())};
  return n_Model;
}

}  // namespace

// Works on the renderer as given, without a clone, so the result must not outlive n_Renderer.
Stages::Classification ResolvedPipeline::classificationOf(const Interfaces::IRenderer& n_Renderer) {
  const auto* concrete = dynamic_cast<const RendererSW*>(&n_Renderer);
  if (concrete == nullptr) return Stages::ThroughRenderer{nullptr};
  return resolveClassification(concrete->getClassificator().get());
}

void ResolvedPipeline::adopt(const Interfaces::IRenderer& n_Source, bool n_Resolve,
                             const std::shared_ptr<Tools::Vector3>& n_PlaneDirection,
                             const std::shared_ptr<Tools::Vector3>& n_WorkerDirection) {
  // The clone comes first because the rebinding below changes the shader, and the source must keep
  // its own direction.
  m_Renderer = n_Source.clone();
  m_LMip = dynamic_cast<CompositingModels::LMipCompositingModelSW*>(m_Renderer->getCompositor().get());
  m_NeedGradient = m_Renderer->need_GradientEstimation();
  if (const auto& shader = m_Renderer->getShader())
    shader->rebindViewDirection(n_PlaneDirection, n_WorkerDirection);

  // Everything starts out routed through the renderer, and the early return for a foreign renderer
  // type relies on that. Resetting m_SettlingDvr clears what an earlier adopt left.
  const Stages::ThroughRenderer through{m_Renderer.get()};
  m_Classification = through;
  m_Shading = through;
  m_Compositing = through;
  m_SettlingDvr = nullptr;
  auto* concrete = dynamic_cast<RendererSW*>(m_Renderer.get());
  if (concrete == nullptr) return;
  using namespace ShadingModels;
  using namespace CompositingModels;
  const auto classification = resolveClassification(concrete->getClassificator().get());
  const auto shading = resolveStage<Stages::Shading, PhongShadingModelSW, ContourShadingModelSW,
                                    ToneShadingModelSW, MipShadingModelSW>(concrete->getShader().get());
  const auto compositing = resolveStage<Stages::Compositing, DvrCompositingModelSW, LMipCompositingModelSW>(
      concrete->getCompositor().get());
  // Without n_Resolve the stages keep going through the renderer, yet the resolved types are still
  // used below to decide on the early end.
  if (n_Resolve) {
    m_Classification = classification;
    m_Shading = shading;
    m_Compositing = compositing;
  }

  // Phong clamps its colours into [0, 1] and the densities are 12-bit: a DVR ray with opacities in
  // [0, 1] can end once its pixel is settled.
  const auto* dvr = std::get_if<DvrCompositingModelSW*>(&compositing);
  if (dvr == nullptr || !std::holds_alternative<PhongShadingModelSW*>(shading)) return;
  bool bounded = false;
  if (const auto* table = std::get_if<Stages::OpacityTable>(&classification)) {
    // NaN and +inf fail: no early end.
    bounded =
        std::all_of(table->opacities, table->opacities + table->count, [](float o) { return o <= 1.0f; });
  } else if (const auto* ramp = std::get_if<Stages::LinearRamp>(&classification)) {
    // 4095 is the largest 12-bit density. A smaller scope, say 1000, would leave densities above
    // the ramp's end, so it gets no early end.
    bounded = ramp->densityScope >= 4095.0f;
  }
  if (bounded) m_SettlingDvr = *dvr;
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
