#pragma once

#include <memory>

#include "engine/FootprintElement.h"
#include "engine/IPramoCompositingModel.h"
#include "engine/IPramoModulationModel.h"
#include "engine/LevelsOfSparseness.h"
#include "engine/RaySample.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::PramoCompositingModels {

/// Maximum-importance projection: per ray, level 1 for the ray's most important object and 0 for
/// every other object of the ray's footprint list, applied to samples through the modulation model.
/// Also carries the countersink parameters that the footprint uses.
class PramoMImPCompositingModelSW final : public Interfaces::IPramoCompositingModel {
 public:
  using RaySample = Interfaces::RenderPrimitives_RaySample;
  using FootprintArrayList = Interfaces::FootprintArrayList;

  /// Throws Pramo::Error for a null modulation model.
  PramoMImPCompositingModelSW(std::shared_ptr<Interfaces::IPramoModulationModel> n_IPramoModulator,
                              double n_CountersinkSlope, double n_GradientScaleFactor);
  /// Slope 1, gradient scale factor 1.
  explicit PramoMImPCompositingModelSW(std::shared_ptr<Interfaces::IPramoModulationModel> n_IPramoModulator);
  /// A deep copy (its own modulation model); the footprint list is not carried over.
  PramoMImPCompositingModelSW(const PramoMImPCompositingModelSW& n_Other);
  PramoMImPCompositingModelSW& operator=(const PramoMImPCompositingModelSW&) = delete;

  //! @{ \name IPramoCompositingModel slots
  /// Rebuilds the levels of sparseness for the list given last.
  void doCompositing() override;
  RaySample& modifyRaySample(RaySample& n_RaySample) override;
  void setFootprintArrayList(const FootprintArrayList* n_Footprint) override {
    m_FootprintArrayList = n_Footprint;
  }
  double getCountersinkSlope() const override { return m_CountersinkSlope; }
  double getGradientScaleFactor() const override { return m_GradientScaleFactor; }
  std::unique_ptr<Interfaces::IPramoCompositingModel> clone() const override;
  //! @}

  void setCountersinkSlope(double n_Slope) { m_CountersinkSlope = n_Slope; }
  void setGradientScaleFactor(double n_Factor) { m_GradientScaleFactor = n_Factor; }
  const std::shared_ptr<Interfaces::IPramoModulationModel>& getIPramoModulationModel() const {
    return m_IPramoModulatior;
  }
  /// Throws Pramo::Error for a null model; the previous model stays.
  void setIPramoModulatonModel(std::shared_ptr<Interfaces::IPramoModulationModel> n_Model);

  const FootprintArrayList* getFootprintArrayList() const { return m_FootprintArrayList; }
  const Interfaces::LevelsOfSparseness& getLevelsOfSparseness() const { return m_LevelsOfSparseness; }

 private:
  std::shared_ptr<Interfaces::IPramoModulationModel> m_IPramoModulatior;
  const FootprintArrayList* m_FootprintArrayList = nullptr;
  Interfaces::LevelsOfSparseness m_LevelsOfSparseness;
  double m_CountersinkSlope;
  double m_GradientScaleFactor;
};

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::PramoCompositingModels
