/*
 * Finds the most important object in a ray's footprint list and gives the list's other objects
 * level 0. For each ray the order is setFootprintArrayList, doCompositing to rebuild the levels,
 * then modifyRaySample, which hands sample and levels to the modulation model. The list is held by
 * plain pointer and its elements are read in doCompositing, so it must live until that call
 * returns.
 */
#include "models/PramoMImPCompositingModelSW.h"

#include "math/Error.h"
#include "models/PramoColAndOpModulatorSW.h"
#include "volume/VolumeData.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::PramoCompositingModels {

namespace {

std::shared_ptr<Interfaces::IPramoModulationModel> requireModulator(
    std::shared_ptr<Interfaces::IPramoModulationModel> n_Model) {
  if (!n_Model) throw Error("The importance compositing model needs a modulation model");
  return n_Model;
}

}  // namespace

PramoMImPCompositingModelSW::PramoMImPCompositingModelSW(
    std::shared_ptr<Interfaces::IPramoModulationModel> n_IPramoModulator, double n_CountersinkSlope,
    double n_GradientScaleFactor)
    : m_IPramoModulatior(requireModulator(std::move(n_IPramoModulator))),
      m_CountersinkSlope(n_CountersinkSlope),
      m_GradientScaleFactor(n_GradientScaleFactor) {}

PramoMImPCompositingModelSW::PramoMImPCompositingModelSW(
    std::shared_ptr<Interfaces::IPramoModulationModel> n_IPramoModulator)
    : PramoMImPCompositingModelSW(std::move(n_IPramoModulator), 1.0, 1.0) {}

// Levels start empty and the list pointer null, so a copy needs a list and a doCompositing call of
// its own before it modifies samples.
PramoMImPCompositingModelSW::PramoMImPCompositingModelSW(const PramoMImPCompositingModelSW& n_Other)
    : m_IPramoModulatior(n_Other.m_IPramoModulatior->clone()),
      m_CountersinkSlope(n_Other.m_CountersinkSlope),
      m_GradientScaleFactor(n_Other.m_GradientScaleFactor) {}

void PramoMImPCompositingModelSW::doCompositing() {
  // Clearing first keeps the previous ray's levels out of this one; after an empty list no object
  // has an entry.
  m_LevelsOfSparseness.clear();
  if (m_FootprintArrayList == nullptr || m_FootprintArrayList->empty()) return;

  // The first of equally important elements wins: the one met first from the back of the ray.
  int32_t best = -32768;
  int32_t mostImportant = -1;
  for (const auto& element : *m_FootprintArrayList) {
    if (element.getImportance() > best) {
      best = element.getImportance();
      mostImportant = element.getObjectID();
    }
  }
  // Importances 5, 9, 9 for objects 1, 2, 3 make object 2 the winner, with levels 0, 1, 0.
  // Comparing IDs gives an object listed twice the same level both times.
  for (const auto& element : *m_FootprintArrayList) {
    const bool isMostImportant = static_cast<int32_t>(element.getObjectID()) == mostImportant;
    m_LevelsOfSparseness.set(element.getObjectID(), isMostImportant ? 1.0f : 0.0f);
  }
}

PramoMImPCompositingModelSW::RaySample& PramoMImPCompositingModelSW::modifyRaySample(RaySample& n_RaySample) {
  return m_IPramoModulatior->doModulation(n_RaySample, m_LevelsOfSparseness);
}

std::unique_ptr<Interfaces::IPramoCompositingModel> PramoMImPCompositingModelSW::clone() const {
  return std::make_unique<PramoMImPCompositingModelSW>(*this);
}

void PramoMImPCompositingModelSW::setIPramoModulatonModel(
    std::shared_ptr<Interfaces::IPramoModulationModel> n_Model) {
  m_IPramoModulatior = requireModulator(std::move(n_Model));
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::PramoCompositingModels

namespace Pramo::Volume::DataStructures {

void VolumeData::createGeneralPramoObjects() {
  using VolumeRenderer::SWVolumeRenderer::PramoCompositingModels::PramoMImPCompositingModelSW;
  using VolumeRenderer::SWVolumeRenderer::PramoModulationModels::PramoColAndOpModulatorSW;
  // The one-argument constructor is used, so slope and gradient scale factor both start at 1.
  setIPramoCompositingModel(
      std::make_shared<PramoMImPCompositingModelSW>(std::make_shared<PramoColAndOpModulatorSW>()));
}

}  // namespace Pramo::Volume::DataStructures
