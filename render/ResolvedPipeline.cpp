#include "render/ResolvedPipeline.h"

#include <algorithm>

#include "engine/LinearClassificationModelSW.h"
#include "engine/RendererSW.h"
#include "engine/TFClassificationModelSW.h"
#include "math/ScaledPower.h"
#include "volume/Transferfunction.h"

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

/// Whether contour shading gives every sample a colour within [−1e-12, 1] and an opacity in [0, 1]:
/// with a transfer function whose opacities and colours lie in [0, 1] (the opacity is the function's),
/// a weight KTF in [0, 1] and a whole exponent (the power of a base a hair below 0 stays a number,
/// within a hair of 0), every term of (1 − KTF)·w·base + KTF·C is at most its factor and the sum at
/// most fl(fl(1 − KTF) + KTF) = 1.
bool contourBounded(const ShadingModels::ContourShadingModelSW& n_Contour) {
  const auto* tf = n_Contour.TransferFunc().get();
  const float ktf = n_Contour.ContourKTF();
  if (tf == nullptr || !(ktf >= 0.0f && ktf <= 1.0f) || Tools::wholeExponent(n_Contour.Exponent()) == 0)
    return false;
  const auto unit = [](float v) { return v >= 0.0f && v <= 1.0f; };
  const auto& opacities = tf->OpacityFrequency();
  if (!std::all_of(opacities.begin(), opacities.end(), unit)) return false;
  for (const auto& channel : tf->ColorFrequency())
    if (!std::all_of(channel.begin(), channel.end(), unit)) return false;
  return true;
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
  m_Renderer = n_Source.clone();
  m_LMip = dynamic_cast<CompositingModels::LMipCompositingModelSW*>(m_Renderer->getCompositor().get());
  m_NeedGradient = m_Renderer->need_GradientEstimation();
  if (const auto& shader = m_Renderer->getShader())
    shader->rebindViewDirection(n_PlaneDirection, n_WorkerDirection);

  const Stages::ThroughRenderer through{m_Renderer.get()};
  m_Classification = through;
  m_Shading = through;
  m_Compositing = through;
  m_SettlingDvr = nullptr;
  m_ConcreteDvr = nullptr;
  m_Bounded = false;
  m_ColourFloor = 0.0f;
  auto* concrete = dynamic_cast<RendererSW*>(m_Renderer.get());
  if (concrete == nullptr) return;
  using namespace ShadingModels;
  using namespace CompositingModels;
  const auto classification = resolveClassification(concrete->getClassificator().get());
  const auto shading = resolveStage<Stages::Shading, PhongShadingModelSW, ContourShadingModelSW,
                                    ToneShadingModelSW, MipShadingModelSW>(concrete->getShader().get());
  const auto compositing = resolveStage<Stages::Compositing, DvrCompositingModelSW, LMipCompositingModelSW>(
      concrete->getCompositor().get());
  if (n_Resolve) {
    m_Classification = classification;
    m_Shading = shading;
    m_Compositing = compositing;
  }

  // A DVR ray whose samples all have colours within [−floor, 1] and opacities in [0, 1] can end once
  // its pixel is settled (and so can the second level that takes them).
  if (std::holds_alternative<PhongShadingModelSW*>(shading)) {
    // Phong clamps its colours into [0, 1]; the densities are 12-bit.
    if (const auto* table = std::get_if<Stages::OpacityTable>(&classification)) {
      // NaN and +inf fail: no early end.
      m_Bounded =
          std::all_of(table->opacities, table->opacities + table->count, [](float o) { return o <= 1.0f; });
    } else if (const auto* ramp = std::get_if<Stages::LinearRamp>(&classification)) {
      m_Bounded = ramp->densityScope >= 4095.0f;
    }
  } else if (const auto* contour = std::get_if<ContourShadingModelSW*>(&shading)) {
    m_Bounded = contourBounded(**contour);
    // 1 − |N·V| can fall a few roundings below 0, and an odd power keeps the sign.
    m_ColourFloor = 1e-12f;
  }
  if (const auto* dvr = std::get_if<DvrCompositingModelSW*>(&compositing)) {
    m_ConcreteDvr = *dvr;
    if (m_Bounded) m_SettlingDvr = *dvr;
  }
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
