#pragma once

#include <cstdint>
#include <vector>

namespace Pramo::Volume::DataStructures {

/// Counts per density value. `MaxVoxelCount` is the largest count ever stored; it never decreases.
class Histogram {
 public:
  Histogram() = default;
  /// A zero count array of the given length.
  explicit Histogram(int32_t n_Length);
  /// Takes the array itself; the maximum is the largest of its first n_Length entries.
  Histogram(std::vector<int32_t> n_Values, int32_t n_Length);

  /// Adds 1 to the count of the density.
  void addNewValue(int32_t n_Density) {
    const int32_t c = ++m_DensityFrequency[n_Density];
    if (c > m_MaxValue) m_MaxValue = c;
  }
  /// Sets the count of the density to the value.
  void addNewValue(int32_t n_Density, int32_t n_Value);
  int32_t getHistogramValue(int32_t n_Density) const { return m_DensityFrequency[n_Density]; }

  std::vector<int32_t>& HistogramValues() { return m_DensityFrequency; }
  const std::vector<int32_t>& HistogramValues() const { return m_DensityFrequency; }
  int32_t HistogramLength() const { return m_Length; }
  int32_t MaxVoxelCount() const { return m_MaxValue; }

  /// Buckets of `factor` densities, densities below 8 left out (see the transfer-function editor).
  Histogram getDownSampledHistogramValues(int32_t n_Factor) const;

 private:
  int32_t m_Length = 0;
  int32_t m_MaxValue = 0;
  std::vector<int32_t> m_DensityFrequency;
};

}  // namespace Pramo::Volume::DataStructures
