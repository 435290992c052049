#pragma once

#include <memory>

#include "engine/IClassificationModel.h"
#include "volume/Transferfunction.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::ClassificationModels {

/// Opacity from the object's transfer function. The function is shared by reference with the
/// shading model and the editor; clones keep sharing it.
class TFClassificationModelSW final : public Interfaces::IClassificationModel {
 public:
  using Transferfunction = Volume::DataStructures::Transferfunction;

  TFClassificationModelSW() = default;
  explicit TFClassificationModelSW(std::shared_ptr<Transferfunction> n_TransferFunc)
      : m_TransferFunc(std::move(n_TransferFunc)) {}

  const std::shared_ptr<Transferfunction>& TransferFunc() const { return m_TransferFunc; }
  void TransferFunc(std::shared_ptr<Transferfunction> n_TransferFunc) {
    m_TransferFunc = std::move(n_TransferFunc);
  }

  /// Opacity = the function's opacity entry at the sample's density; 0 without a function or for
  /// a density beyond its length.
  RenderPrimitives::RaySample& doClassification(RenderPrimitives::RaySample& n_RaySample) const override;
  std::unique_ptr<Interfaces::IClassificationModel> clone() const override;

 private:
  std::shared_ptr<Transferfunction> m_TransferFunc;
};

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::ClassificationModels
