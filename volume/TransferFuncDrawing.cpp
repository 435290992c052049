/*
 * Turns colour samples into a bar of one colour per column, and histogram counts and curve
 * segments into pixel positions. The samples are sorted by column, then colorBar walks them in
 * pairs and interpolate fills each stretch, with the background colour standing at both ends. One
 * factor shapes all stretches: 0.5 blends evenly, smaller values finish the blend early and larger
 * ones start it late.
 */
#include "volume/TransferFuncDrawing.h"

#include <algorithm>
#include <cmath>

namespace Pramo::Volume::DataStructures {

namespace {

using Color = Tools::Color;

// Rounds to nearest, with ties going to the even number in the default rounding mode: 10 and 20 at
// 0.25 give 12.5, stored as 12. The clamp keeps the cast within the range of a byte.
uint8_t mixChannel(uint8_t n_C1, uint8_t n_C2, double n_T) {
  const double mix = (1.0 - n_T) * static_cast<double>(n_C1) + n_T * static_cast<double>(n_C2);
  return static_cast<uint8_t>(std::clamp(std::nearbyint(mix), 0.0, 255.0));
}

Color mix(Color n_C1, Color n_C2, double n_T) {
  return Color(mixChannel(n_C1.R, n_C2.R, n_T), mixChannel(n_C1.G, n_C2.G, n_T),
               mixChannel(n_C1.B, n_C2.B, n_T));
}

// Rebuilds the colour from its three channels so that the alpha of the input is not carried into
// the bar, as in mix.
Color opaque(Color n_Color) { return Color(n_Color.R, n_Color.G, n_Color.B); }

}  // namespace

std::vector<int32_t> TransferFuncDrawing::SortOpacityIndices(const DrawOpacitySampleTable& n_Samples) {
  std::vector<int32_t> keys;
  keys.reserve(n_Samples.size());
  for (const auto& sample : n_Samples) keys.push_back(sample.first);
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::optional<std::vector<int32_t>> TransferFuncDrawing::SortColorIndices(
    const DrawColorSampleTable& n_Samples) {
  // No value, rather than an empty list, tells colorBar that there is no first sample to start
  // from.
  if (n_Samples.empty()) return std::nullopt;
  std::vector<int32_t> keys;
  keys.reserve(n_Samples.size());
  for (const auto& sample : n_Samples) keys.push_back(sample.first);
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Fills columns n_X1 up to but not including n_X2, so adjoining stretches never write the same
// column. n_K is the share of the range where the blend ends (n_F below 0.5) or starts (above
// 0.5); it is ignored at exactly 0.5. An empty or reversed range writes nothing, which also keeps
// the divisions below from meeting a zero length.
void TransferFuncDrawing::interpolate(int32_t n_X1, int32_t n_X2, Color n_C1, Color n_C2, ColorBar& n_Colors,
                                      double n_F, double n_K) {
  const double x1 = n_X1;
  const double x2 = n_X2;
  const double length = std::abs(x2 - x1);
  // Columns outside the bar (a sample beyond its width) are not written.
  const int32_t first = std::max(n_X1, 0);
  // Only the loop is clipped; the blend still uses the true ends, so a sample beyond the bar keeps
  // the slope it would have in a wider one.
  const int32_t end = std::min(n_X2, static_cast<int32_t>(n_Colors.size()));
  for (int32_t i = first; i < end; ++i) {
    const double column = i;
    Color c;
    if (n_F == 0.5) {
      c = mix(n_C1, n_C2, (column - x1) / (x2 - x1));
    } else if (n_F < 0.5) {
      // The transition is squeezed to the front of the range.
      const double e = x1 + length * n_K;
      // For 0 to 100 with n_F 0.25, n_K is 0.5 and e is 50: column 25 is half blended and columns
      // from 50 on show n_C2. With n_K 0, e equals x1, the test fails for each column and the
      // division by zero is never reached.
      c = column < e ? mix(n_C1, n_C2, (column - x1) / (e - x1)) : opaque(n_C2);
    } else {
      // The transition is pushed to the back of the range.
      const double s = x1 + length * n_K;
      // For 0 to 100 with n_F 0.75, s is 50: column 75 is half blended. With n_K 1, s equals x2,
      // which no column reaches, so the zero divisor is not used.
      c = column < s ? opaque(n_C1) : mix(n_C1, n_C2, (column - s) / (x2 - s));
    }
    n_Colors[static_cast<size_t>(i)] = c;
  }
}

TransferFuncDrawing::ColorBar& TransferFuncDrawing::InterpolateColorScope(int32_t n_X1, int32_t n_X2,
                                                                          Color n_C1, Color n_C2,
                                                                          ColorBar& n_Colors,
                                                                          float n_Factor) {
  const double f = n_Factor;
  const double kBelow = static_cast<double>(2.0f * n_Factor);
  interpolate(n_X1, n_X2, n_C1, n_C2, n_Colors, f, f < 0.5 ? kBelow : 2.0 * (f - 0.5));
  return n_Colors;
}

TransferFuncDrawing::ColorBar TransferFuncDrawing::colorBar(const DrawColorSampleTable& n_Samples,
                                                            Color n_BackColor, double n_F, double n_KBelow,
                                                            double n_KAbove, int32_t n_Width) {
  ColorBar colors(static_cast<size_t>(std::max(n_Width, 0)), opaque(n_BackColor));
  const auto sorted = SortColorIndices(n_Samples);
  if (!sorted) return colors;
  const double k = n_F < 0.5 ? n_KBelow : n_KAbove;
  int32_t x = sorted->front();
  Color c = Color::FromArgb(n_Samples.at(x));
  // The stretch before the first sample blends from the background; it is empty when that sample
  // sits at column 0.
  interpolate(0, x, n_BackColor, c, colors, n_F, k);
  for (size_t s = 1; s < sorted->size(); ++s) {
    const int32_t next = (*sorted)[s];
    const Color nextColor = Color::FromArgb(n_Samples.at(next));
    interpolate(x, next, c, nextColor, colors, n_F, k);
    x = next;
    c = nextColor;
  }
  // Blends back to the background at n_Width, one past the last column, so the last column itself
  // falls just short of it when n_Factor is 0.5.
  interpolate(x, n_Width, c, n_BackColor, colors, n_F, k);
  return colors;
}

TransferFuncDrawing::ColorBar TransferFuncDrawing::calculateColorBar(const DrawColorSampleTable& n_Samples,
                                                                     Color n_BackColor, double n_Factor,
                                                                     int32_t n_Width) {
  return colorBar(n_Samples, n_BackColor, n_Factor, 2.0 * n_Factor, 2.0 * (n_Factor - 0.5), n_Width);
}

TransferFuncDrawing::ColorBar TransferFuncDrawing::DoInterpolation(const Transferfunction& n_Function,
                                                                   int32_t n_Width) {
  const float factor = n_Function.InterpolationFactor();
  const double f = factor;
  // Samples are first converted to columns for this width, whereas calculateColorBar takes its
  // keys as columns already.
  return colorBar(Transferfunction::convertColorSamplesToDrawMode(n_Function.ColorSamples(), n_Width),
                  n_Function.BackColor(), f, static_cast<double>(2.0f * factor), 2.0 * (f - 0.5), n_Width);
}

std::vector<int32_t> TransferFuncDrawing::histogramBarHeights(const Histogram& n_DownSampled, int32_t n_Width,
                                                              int32_t n_Height) {
  std::vector<int32_t> heights(static_cast<size_t>(std::max(n_Width - 1, 0)), 0);
  const int32_t largest = n_DownSampled.MaxVoxelCount();
  // Heights stay 0 here, since the scale below would otherwise be zero, negative or a division by
  // zero.
  if (largest <= 0 || n_Height <= 5) return heights;
  // Counts per pixel, leaving 5 rows free above the largest count: a maximum of 1000 and height
  // 105 give 10, so a count of 250 becomes 25 pixels.
  const double scale = static_cast<double>(largest) / static_cast<double>(n_Height - 5);
  const auto& buckets = n_DownSampled.HistogramValues();
  const size_t count = std::min(heights.size(), buckets.size());
  for (size_t x = 0; x < count; ++x)
    heights[x] = static_cast<int32_t>(std::nearbyint(static_cast<double>(buckets[x]) / scale));
  return heights;
}

// Row of the line through both points at column n_C, not limited to the segment: from (10, 100) to
// (20, 50), column 13 gives 100 − 15 = 85. A vertical segment has no slope and yields n_Ya.
int32_t TransferFuncDrawing::curveRow(int32_t n_Xa, int32_t n_Ya, int32_t n_Xb, int32_t n_Yb, int32_t n_C) {
  if (n_Xb == n_Xa) return n_Ya;
  const double offset =
      static_cast<double>(n_C - n_Xa) * static_cast<double>(n_Yb - n_Ya) / static_cast<double>(n_Xb - n_Xa);
  return static_cast<int32_t>(std::nearbyint(static_cast<double>(n_Ya) + offset));
}

}  // namespace Pramo::Volume::DataStructures
