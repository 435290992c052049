#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "math/Color.h"
#include "volume/Histogram.h"
#include "volume/Transferfunction.h"

namespace Pramo::Volume::DataStructures {

/// What the transfer-function editor draws, without a window: the sorted sample columns, the
/// colour bar and the histogram bars. The editor and the main window's preview panels share it.
/// Rounding is to nearest with ties to even throughout.
class TransferFuncDrawing {
 public:
  using Color = Tools::Color;
  /// One colour per pixel column.
  using ColorBar = std::vector<Color>;
  using DrawOpacitySampleTable = Transferfunction::DrawOpacitySampleTable;
  using DrawColorSampleTable = Transferfunction::DrawColorSampleTable;

  /// The keys ascending (an empty array for an empty table).
  static std::vector<int32_t> SortOpacityIndices(const DrawOpacitySampleTable& n_Samples);
  /// The keys ascending; none for an empty table.
  static std::optional<std::vector<int32_t>> SortColorIndices(const DrawColorSampleTable& n_Samples);

  /// n_Width colours: the function's colour samples in draw mode for that width, interpolated as
  /// the editor's colour bar with the function's back colour and interpolation factor; all back
  /// colour when there are no colour samples.
  static ColorBar DoInterpolation(const Transferfunction& n_Function, int32_t n_Width);
  /// Fills the entries [x1, x2) of n_Colors with the transition from n_C1 to n_C2 and returns the
  /// array. The factor is the function's (a float, doubled in single precision below 0.5).
  static ColorBar& InterpolateColorScope(int32_t n_X1, int32_t n_X2, Color n_C1, Color n_C2,
                                         ColorBar& n_Colors, float n_Factor);

  /// The editor's colour bar: n_Width colours from draw-mode colour samples, the back colour and
  /// the factor f = track value / track maximum (double precision). All back colour without samples.
  static ColorBar calculateColorBar(const DrawColorSampleTable& n_Samples, Color n_BackColor, double n_Factor,
                                    int32_t n_Width);

  /// The histogram's bar per column x of [0, W − 1): round(bucket[x] / scale) pixels, scale the
  /// largest bucket / (H − 5) in double precision; all 0 when the largest bucket is 0. The
  /// histogram is the one already down-sampled to the panel's buckets.
  static std::vector<int32_t> histogramBarHeights(const Histogram& n_DownSampled, int32_t n_Width,
                                                  int32_t n_Height);

  /// The row of column c on the line from (xa, ya) to (xb, yb): round(ya + (c − xa)·(yb − ya) / (xb − xa)),
  /// the slope 0 when xb = xa.
  static int32_t curveRow(int32_t n_Xa, int32_t n_Ya, int32_t n_Xb, int32_t n_Yb, int32_t n_C);

 private:
  /// The transition over [x1, x2) with the factor f and its stretch k (2f below 0.5, 2(f − 0.5) above).
  static void interpolate(int32_t n_X1, int32_t n_X2, Color n_C1, Color n_C2, ColorBar& n_Colors, double n_F,
                          double n_K);
  static ColorBar colorBar(const DrawColorSampleTable& n_Samples, Color n_BackColor, double n_F,
                           double n_KBelow, double n_KAbove, int32_t n_Width);
};

}  // namespace Pramo::Volume::DataStructures
