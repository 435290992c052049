#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "volume/Transferfunction.h"

namespace Pramo::Volume::DataStructures {

/// The samples that the transfer-function editor edits, in draw mode for a W × H panel
/// (opacity: column 0 … W → row, 0 at the top is opacity 1; colour: column → ARGB), with the
/// mouse rules of the editor. Where several samples lie within a pick distance, the nearest by
/// |Δx| + |Δy| is taken, ties to the smaller column.
class TransferFuncSampleEditor {
 public:
  using DrawOpacitySampleTable = Transferfunction::DrawOpacitySampleTable;
  using DrawColorSampleTable = Transferfunction::DrawColorSampleTable;

  /// A press adds a sample only when none lies closer than this (pixels, in both directions).
  static constexpr int32_t MOUSEBUTTON_DOWNRANGE = 5;
  /// A drag takes a sample that lies closer than this (pixels, in both directions).
  static constexpr int32_t MOUSEBUTTON_MOVERANGE = 10;

  TransferFuncSampleEditor(int32_t n_Width, int32_t n_Height);

  int32_t width() const { return m_Width; }
  int32_t height() const { return m_Height; }

  /// The function's samples converted to draw mode for this panel.
  void load(const Transferfunction& n_Function);
  /// The samples converted to save mode (positions x / W, opacities 1 − y / H).
  Transferfunction::OpacitySampleTable opacitySamplesInSaveMode() const;
  Transferfunction::ColorSampleTable colorSamplesInSaveMode() const;

  const DrawOpacitySampleTable& opacitySamples() const { return m_OpacitySamples; }
  const DrawColorSampleTable& colorSamples() const { return m_ColorSamples; }
  void opacitySamples(DrawOpacitySampleTable n_Samples) { m_OpacitySamples = std::move(n_Samples); }
  void colorSamples(DrawColorSampleTable n_Samples) { m_ColorSamples = std::move(n_Samples); }

  //! @{ \name mouse rules (panel pixels)
  /// Left press: sets the sample of column x to row y unless a sample lies within
  /// MOUSEBUTTON_DOWNRANGE in both directions. True when a sample was set.
  bool pressOpacity(int32_t n_X, int32_t n_Y);
  /// Right press: whether a colour sample may be set at x (none within MOUSEBUTTON_DOWNRANGE in x).
  bool mayAddColorSample(int32_t n_X) const;
  void setColorSample(int32_t n_X, int32_t n_Argb) { m_ColorSamples[n_X] = n_Argb; }
  /// Left drag to (x, y), clamped to the panel: the picked sample's new place. The ends (columns 0
  /// and W) only change their row; elsewhere a sample that lands on another one's column goes one
  /// further (x + 1 moving right, x − 1 moving left, column 1 at x = 0), replacing what is there.
  /// True when a sample was picked.
  bool dragOpacity(int32_t n_X, int32_t n_Y);
  /// Right drag to column x, clamped: the picked colour sample moves there keeping its colour,
  /// with the same collision rule. True when a sample was picked.
  bool dragColor(int32_t n_X);
  /// The opacity sample a drag to (x, y) takes, if any (x, y already clamped).
  std::optional<int32_t> pickOpacity(int32_t n_X, int32_t n_Y) const;
  std::optional<int32_t> pickColor(int32_t n_X) const;
  //! @}

  /// The default function's opacity: (0, H) and (W, 0).
  void defaultOpacity();
  void clearColorSamples() { m_ColorSamples.clear(); }

 private:
  /// Where a sample from column n_From dragged to column n_To goes when n_To is taken.
  static int32_t collisionColumn(int32_t n_From, int32_t n_To);

  int32_t m_Width;
  int32_t m_Height;
  DrawOpacitySampleTable m_OpacitySamples;
  DrawColorSampleTable m_ColorSamples;
};

}  // namespace Pramo::Volume::DataStructures
