/*
 * Builds count arrays indexed by density and condenses them into wider buckets. The stated length
 * and the array's size are separate values that may differ, so loops over the counts stop at the
 * smaller one.
 */
#include "volume/Histogram.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "math/Error.h"

namespace Pramo::Volume::DataStructures {

Histogram::Histogram(int32_t n_Length) {
  if (n_Length < 0) throw Error("A histogram cannot have the negative length " + std::to_string(n_Length));
  m_Length = n_Length;
  m_DensityFrequency.assign(static_cast<size_t>(n_Length), 0);
}

Histogram::Histogram(std::vector<int32_t> n_Values, int32_t n_Length)
    : m_DensityFrequency(std::move(n_Values)) {
  if (n_Length < 0) throw Error("A histogram cannot have the negative length " + std::to_string(n_Length));
  m_Length = n_Length;
  const size_t n = std::min(static_cast<size_t>(n_Length), m_DensityFrequency.size());
  for (size_t i = 0; i < n; ++i) m_MaxValue = std::max(m_MaxValue, m_DensityFrequency[i]);
}

// The write is unchecked, so n_Density must lie inside the array.
void Histogram::addNewValue(int32_t n_Density, int32_t n_Value) {
  m_DensityFrequency[n_Density] = n_Value;
  if (n_Value > m_MaxValue) m_MaxValue = n_Value;
}

Histogram Histogram::getDownSampledHistogramValues(int32_t n_Factor) const {
  if (n_Factor <= 0)
    throw Error("A histogram cannot be down-sampled by the factor " + std::to_string(n_Factor));
  // The lowest densities are air and noise in every data set; the editor leaves them out.
  constexpr int32_t FIRSTDENSITY = 8;
  // Integer division drops an incomplete last bucket: length 100 with factor 16 gives 6 buckets,
  // leaving out densities 96 to 99.
  const int32_t length = m_Length / n_Factor;
  Histogram result(length);
  const int32_t last = std::min(m_Length, static_cast<int32_t>(m_DensityFrequency.size())) - 1;
  for (int32_t bucket = 0; bucket < length; ++bucket) {
    const int32_t first = std::max(bucket * n_Factor, FIRSTDENSITY);
    const int32_t end = std::min(bucket * n_Factor + n_Factor - 1, last);
    // With factor 4, buckets 0 and 1 end at 3 and 7, below the first density used, and stay 0.
    if (first > end) continue;
    int64_t sum = 0;
    for (int32_t d = first; d <= end; ++d) sum += m_DensityFrequency[d];
    // The divisor is the full factor even for a clipped bucket: with factor 16, bucket 0 sums
    // densities 8 to 15 but divides by 16.
    const double mean = static_cast<double>(sum) / static_cast<double>(n_Factor);
    result.addNewValue(bucket, static_cast<int32_t>(std::nearbyint(mean)));
  }
  return result;
}

}  // namespace Pramo::Volume::DataStructures
