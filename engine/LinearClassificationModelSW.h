#pragma once

#include <cstdint>
#include <memory>

#include "engine/IClassificationModel.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::ClassificationModels {

/// Opacity proportional to density: density / density scope, in single precision.
class LinearClassificationModelSW final : public Interfaces::IClassificationModel {
 public:
  /// Uses the configured density scope (`DataLoader::DensityScope`) as it is now.
  LinearClassificationModelSW();
  explicit LinearClassificationModelSW(uint16_t n_DensityScope) : m_DensityScope(n_DensityScope) {}

  uint16_t DensityScope() const { return m_DensityScope; }

  RenderPrimitives::RaySample& doClassification(RenderPrimitives::RaySample& n_RaySample) const override;
  std::unique_ptr<Interfaces::IClassificationModel> clone() const override;

 private:
  uint16_t m_DensityScope;
};

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::ClassificationModels
