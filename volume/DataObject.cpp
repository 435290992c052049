/*
 * Builds an object whose histogram holds one zero count for each density below n_DensityScope,
 * taking the name and renderer pointer by move.
 */
#include "volume/DataObject.h"

namespace Pramo::Volume::DataStructures {

DataObject::DataObject(std::string n_Description, uint16_t n_Importance, uint16_t n_DensityScope,
                       std::shared_ptr<Interfaces::IRenderer> n_Renderer)
    : m_Importance(n_Importance),
      m_ObjectDescription(std::move(n_Description)),
      m_DensityHistogram(static_cast<int32_t>(n_DensityScope)),
      m_RenderModel(std::move(n_Renderer)) {}

}  // namespace Pramo::Volume::DataStructures
