/*
 * Keeps the histogram by value and holds the renderer through a shared_ptr. The histogram
 * accessors hand out references to the member or forward to it, so a change made through one shows
 * in the others.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "volume/Histogram.h"

namespace Pramo::Interfaces {
class IRenderer;
}

namespace Pramo::Volume::DataStructures {

/// One segmented object: name, importance, density histogram and its render pipeline.
class DataObject {
 public:
  // Leaves a histogram of length 0 and a null renderer, so both must be set before they are used.
  DataObject() = default;
  DataObject(std::string n_Description, uint16_t n_Importance, uint16_t n_DensityScope,
             std::shared_ptr<Interfaces::IRenderer> n_Renderer);

  uint16_t Importance() const { return m_Importance; }
  void Importance(uint16_t n_Importance) { m_Importance = n_Importance; }
  const std::string& ObjectDescription() const { return m_ObjectDescription; }
  Histogram& DensityHistogram() { return m_DensityHistogram; }
  const Histogram& DensityHistogram() const { return m_DensityHistogram; }
  void DensityHistogram(Histogram n_Histogram) { m_DensityHistogram = std::move(n_Histogram); }
  const std::shared_ptr<Interfaces::IRenderer>& RenderModel() const { return m_RenderModel; }
  void RenderModel(std::shared_ptr<Interfaces::IRenderer> n_Renderer) {
    m_RenderModel = std::move(n_Renderer);
  }

  // Writes made through this reference bypass addNewValue, so MaxVoxelCount does not follow them.
  std::vector<int32_t>& getHistogramValues() { return m_DensityHistogram.HistogramValues(); }
  // The index is unchecked: n_Density must lie within the count array.
  int32_t getHistogramValue(int32_t n_Density) const {
    return m_DensityHistogram.getHistogramValue(n_Density);
  }

 private:
  uint16_t m_Importance = 0;
  std::string m_ObjectDescription;
  Histogram m_DensityHistogram;
  std::shared_ptr<Interfaces::IRenderer> m_RenderModel;
};

}  // namespace Pramo::Volume::DataStructures
