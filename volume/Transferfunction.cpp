/*
 * Expands sparse samples into dense arrays with one entry per density, and converts samples
 * between positions 0 to 1 and pixels. Both rebuilds turn a sample's position into a density with
 * densityOf and then fill the stretch between neighbours, opacity linearly and colour through
 * interpolate_ColorScope. A rebuild reads the samples and replaces the array, but leaves
 * m_FunctionLength alone whatever length it is given. The down- and up-sampling helpers work only
 * on the arrays passed to them.
 */
#include "volume/Transferfunction.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "volume/DataLoader.h"

namespace Pramo::Volume::DataStructures {

namespace {

/// round(p·(n − 1)) with ties to even, kept inside [0, n − 1] so that a position outside [0, 1]
/// can never write outside the arrays.
int32_t densityOf(float n_Position, int32_t n_DensityScope) {
  // With 256 densities, position 0.5 gives 127.5, which rounds to the even 128.
  const double x = std::nearbyint(static_cast<double>(n_Position * static_cast<float>(n_DensityScope - 1)));
  if (!(x >= 0.0)) return 0;  // also NaN
  // The comparison is made in double before the cast, because converting a value beyond the
  // int32_t range is undefined.
  if (x > static_cast<double>(n_DensityScope - 1)) return n_DensityScope - 1;
  return static_cast<int32_t>(x);
}

// The component is returned unscaled; the callers divide by 255 to reach the range of the arrays.
float channel(const Tools::Color& n_Color, size_t n_Channel) {
  switch (n_Channel) {
    case 0:
      return static_cast<float>(n_Color.R);
    case 1:
      return static_cast<float>(n_Color.G);
    default:
      return static_cast<float>(n_Color.B);
  }
}

}  // namespace

Transferfunction::Transferfunction() : m_BackColor(DataLoader::Default_DvrColor) {}

Transferfunction::Transferfunction(int32_t n_DensityScope)
    : m_FunctionLength(n_DensityScope), m_BackColor(DataLoader::Default_DvrColor) {
  // A negative scope gives empty arrays; cast directly to size_t it would become a huge length.
  const auto n = static_cast<size_t>(std::max(n_DensityScope, 0));
  m_OpacityFunction.assign(n, 0.0f);
  for (auto& c : m_ColorFunction) c.assign(n, 0.0f);
}

Transferfunction::Transferfunction(OpacityArray n_OpacityFunction, ColorArray n_ColorFunction,
                                   int32_t n_DensityScope, ColorSampleTable n_ColorSamples,
                                   OpacitySampleTable n_OpacitySamples)
    : m_OpacityFunction(std::move(n_OpacityFunction)),
      m_ColorFunction(std::move(n_ColorFunction)),
      m_FunctionLength(n_DensityScope),
      m_ColorSamples(std::move(n_ColorSamples)),
      m_OpacitySamples(std::move(n_OpacitySamples)),
      m_BackColor(DataLoader::Default_DvrColor) {}

void Transferfunction::calculateOpacityFrequency(int32_t n_DensityScope) {
  const int32_t n = std::max(n_DensityScope, 0);
  m_OpacityFunction.assign(static_cast<size_t>(n), 0.0f);
  // One sample spans no segment, so the array stays all 0. Likewise, densities before the first
  // sample and after the last one keep their 0.
  if (n == 0 || m_OpacitySamples.size() < 2) return;

  // The map enumerates its keys ascending.
  auto a = m_OpacitySamples.begin();
  for (auto b = std::next(a); b != m_OpacitySamples.end(); a = b, ++b) {
    const int32_t xa = densityOf(a->first, n);
    const int32_t xb = densityOf(b->first, n);
    const float oa = a->second;
    const float ob = b->second;
    // Two close samples can round to one density, and the slope is then 0 to avoid dividing by
    // zero. With 256 densities, positions 0.5 and 0.501 both give 128: this pair writes the first
    // opacity there, and a following pair overwrites it with the second.
    const float slope = xb == xa ? 0.0f : (ob - oa) / static_cast<float>(xb - xa);
    // The end is included so that the last sample gets its own entry; an inner sample is written
    // again by the next pair. For samples (0, 0) and (1, 1) with 5 densities the slope is 0.25 and
    // the entries are 0, 0.25, 0.5, 0.75 and 1.
    for (int32_t j = 0; j <= xb - xa; ++j) {
      m_OpacityFunction[static_cast<size_t>(xa + j)] = oa + static_cast<float>(j) * slope;
    }
  }
}

void Transferfunction::calculateColorFrequency(int32_t n_DensityScope) {
  const int32_t n = std::max(n_DensityScope, 0);
  for (auto& c : m_ColorFunction) c.assign(static_cast<size_t>(n), 0.0f);
  if (n == 0) return;

  if (m_ColorSamples.empty()) {
    for (size_t c = 0; c < 3; ++c) {
      std::fill(m_ColorFunction[c].begin(), m_ColorFunction[c].end(), channel(m_BackColor, c) / 255.0f);
    }
    return;
  }

  // The samples cut the scope into half-open ranges, with the back colour standing in as neighbour
  // at both ends. A single sample at 0.5 with 256 densities gives [0, 128) from back colour to
  // sample and [128, 256) from sample to back colour. A first sample at density 0 makes the
  // leading range empty.
  auto it = m_ColorSamples.begin();
  int32_t x = densityOf(it->first, n);
  Color c = Color::FromArgb(it->second);
  interpolate_ColorScope(0, x, m_BackColor, c);
  for (++it; it != m_ColorSamples.end(); ++it) {
    const int32_t next = densityOf(it->first, n);
    const Color nextColor = Color::FromArgb(it->second);
    interpolate_ColorScope(x, next, c, nextColor);
    x = next;
    c = nextColor;
  }
  interpolate_ColorScope(x, n, c, m_BackColor);
}

void Transferfunction::interpolate_ColorScope(int32_t n_X1, int32_t n_X2, Color n_C1, Color n_C2) {
  const float f = m_InterpolationFactor;
  const float x1 = static_cast<float>(n_X1);
  const float x2 = static_cast<float>(n_X2);
  // t is the share of n_C2: 0 stores n_C1 unchanged, and the share stays below 1 because x2 itself
  // belongs to the next range.
  const auto store = [&](int32_t i, float t) {
    for (size_t ch = 0; ch < 3; ++ch) {
      const float mix = (1.0f - t) * channel(n_C1, ch) + t * channel(n_C2, ch);
      m_ColorFunction[ch][static_cast<size_t>(i)] = mix / 255.0f;
    }
  };
  const auto storeOnly = [&](int32_t i, const Color& n_C) {
    for (size_t ch = 0; ch < 3; ++ch) m_ColorFunction[ch][static_cast<size_t>(i)] = channel(n_C, ch) / 255.0f;
  };

  if (f == 0.5f) {
    // An empty range runs no iteration, so the divisor x2 − x1 is never 0 here.
    for (int32_t i = n_X1; i < n_X2; ++i) store(i, static_cast<float>(i - n_X1) / (x2 - x1));
  } else if (f < 0.5f) {
    // The transition is squeezed to the front of the range.
    const float k = 2.0f * f;
    const float L = static_cast<float>(std::abs(n_X2 - n_X1));
    // For f = 0.25 over [0, 100), k is 0.5 and E is 50: entry 25 is an even mix, and entries from
    // 50 on are n_C2. At f = 0, E equals x1, so every entry is n_C2 and the division is not
    // reached.
    const float E = x1 + L * k;
    for (int32_t i = n_X1; i < n_X2; ++i) {
      const float fi = static_cast<float>(i);
      if (fi < E) {
        store(i, (fi - x1) / (E - x1));
      } else {
        storeOnly(i, n_C2);
      }
    }
  } else {
    // The transition is pushed to the back; L is one less than the range's length here.
    const float k = 2.0f * (f - 0.5f);
    const float L = static_cast<float>(std::abs(n_X2 - n_X1 - 1));
    // For f = 0.75 over [0, 101), L is 100 and S is 50: entries below 50 are n_C1 and entry 75 has
    // t = 25 / 51. At f = 1, S is x2 − 1, which leaves a divisor of 1 and n_C1 throughout.
    const float S = x1 + L * k;
    for (int32_t i = n_X1; i < n_X2; ++i) {
      const float fi = static_cast<float>(i);
      if (fi < S) {
        storeOnly(i, n_C1);
      } else {
        store(i, (fi - S) / (x2 - S));
      }
    }
  }
}

std::shared_ptr<Transferfunction> Transferfunction::CreateGeneralTransfer(int32_t n_DensityScope) {
  auto tf = std::make_shared<Transferfunction>(n_DensityScope);
  // The samples must be in place before the opacity rebuild reads them; the colour table stays
  // empty, which selects the back colour fill.
  tf->m_OpacitySamples = {{0.0f, 0.0f}, {1.0f, 1.0f}};
  tf->calculateOpacityFrequency(n_DensityScope);
  tf->calculateColorFrequency(n_DensityScope);
  return tf;
}

Transferfunction::DrawOpacitySampleTable Transferfunction::convertOpacitySamplesToDrawMode(
    const OpacitySampleTable& n_Samples, int32_t n_Width, int32_t n_Height) {
  DrawOpacitySampleTable result;
  for (const auto& [p, o] : n_Samples) {
    // Samples that round to the same column merge, and the larger position wins because it is
    // written last. At width 200, positions 0.5 and 0.501 both become column 100.
    const auto x = static_cast<int32_t>(std::nearbyint(static_cast<double>(p) * n_Width));
    // The opacity is rounded before the subtraction, which decides ties: opacity 0.5 at height 5
    // rounds 2.5 to 2 and gives row 3.
    const auto y = n_Height - static_cast<int32_t>(std::nearbyint(static_cast<double>(o) * n_Height));
    result[x] = y;
  }
  return result;
}

Transferfunction::OpacitySampleTable Transferfunction::convertOpacitySamplesToSaveMode(
    const DrawOpacitySampleTable& n_Samples, int32_t n_Width, int32_t n_Height) {
  OpacitySampleTable result;
  for (const auto& [x, y] : n_Samples) {
    // At 200 × 100 pixels, column 50 and row 70 give position 0.25 and opacity 0.3.
    const float p = static_cast<float>(x) / static_cast<float>(n_Width);
    const float o = 1.0f - static_cast<float>(y) / static_cast<float>(n_Height);
    result[p] = o;
  }
  return result;
}

Transferfunction::DrawColorSampleTable Transferfunction::convertColorSamplesToDrawMode(
    const ColorSampleTable& n_Samples, int32_t n_Width) {
  DrawColorSampleTable result;
  for (const auto& [p, argb] : n_Samples) {
    // This product is taken in single precision, whereas the opacity conversion widens to double
    // first, so equal positions can land one column apart. Position 0.1 at width 5 becomes column
    // 0 here but column 1 there.
    const auto x = static_cast<int32_t>(std::nearbyint(p * static_cast<float>(n_Width)));
    result[x] = argb;
  }
  return result;
}

Transferfunction::ColorSampleTable Transferfunction::convertColorSamplesToSaveMode(
    const DrawColorSampleTable& n_Samples, int32_t n_Width) {
  ColorSampleTable result;
  for (const auto& [x, argb] : n_Samples) {
    result[static_cast<float>(x) / static_cast<float>(n_Width)] = argb;
  }
  return result;
}

Transferfunction::OpacityArray Transferfunction::getDownSampledOpacity(int32_t n_Factor,
                                                                       const OpacityArray& n_Array) {
  OpacityArray result;
  if (n_Factor <= 0) return result;
  const size_t factor = static_cast<size_t>(n_Factor);
  // The division drops an incomplete last group, which also keeps i * factor inside the source: 10
  // entries with factor 4 give 2, taken from indices 0 and 4.
  result.resize(n_Array.size() / factor);
  for (size_t i = 0; i < result.size(); ++i) result[i] = n_Array[i * factor];
  return result;
}

Transferfunction::ColorArray Transferfunction::getDownSampledColors(int32_t n_Factor,
                                                                    const ColorArray& n_Array) {
  ColorArray result;
  for (size_t c = 0; c < 3; ++c) result[c] = getDownSampledOpacity(n_Factor, n_Array[c]);
  return result;
}

Transferfunction::OpacityArray Transferfunction::getUpSampledOpacity(int32_t n_Length, int32_t n_Factor,
                                                                     const OpacityArray& n_Array) {
  OpacityArray result(static_cast<size_t>(std::max(n_Length, 0)), 0.0f);
  if (n_Factor <= 0) return result;
  const size_t factor = static_cast<size_t>(n_Factor);
  const size_t m = n_Array.size();
  for (size_t i = 0; i < m; ++i) {
    const float v = n_Array[i];
    // The last entry has no right neighbour and is held constant. Source {0, 1} with factor 4 and
    // length 8 gives 0, 0.25, 0.5, 0.75 and then four times 1.
    const bool flat = i + 1 == m || n_Array[i + 1] == v;
    const float diff = flat ? 0.0f : n_Array[i + 1] - v;
    for (size_t j = 0; j < factor; ++j) {
      const size_t index = i * factor + j;
      // A length shorter than the source times the factor cuts the result off here.
      if (index >= result.size()) return result;
      result[index] = flat ? v : v + static_cast<float>(j) * diff / static_cast<float>(n_Factor);
    }
  }
  return result;
}

Transferfunction::ColorArray Transferfunction::getUpSampledColors(int32_t n_Length, int32_t n_Factor,
                                                                  const ColorArray& n_Array) {
  ColorArray result;
  for (size_t c = 0; c < 3; ++c) result[c] = getUpSampledOpacity(n_Length, n_Factor, n_Array[c]);
  return result;
}

}  // namespace Pramo::Volume::DataStructures
