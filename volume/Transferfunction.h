#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "math/Color.h"

namespace Pramo::Volume::DataStructures {

/// Maps every density 0 … n − 1 to an opacity and an RGB colour in [0, 1]. The samples are kept in
/// save mode (positions 0 … 1); the dense arrays are rebuilt from them by the two calculate
/// operations, which callers run after every change of samples, back colour or factor.
class Transferfunction {
 public:
  using Color = Tools::Color;
  /// Opacity per density.
  using OpacityArray = std::vector<float>;
  /// Colour per density; first index 0 = red, 1 = green, 2 = blue.
  using ColorArray = std::array<std::vector<float>, 3>;
  /// Save mode: density position p in [0, 1] → opacity in [0, 1].
  using OpacitySampleTable = std::map<float, float>;
  /// Save mode: density position p in [0, 1] → 32-bit signed ARGB number.
  using ColorSampleTable = std::map<float, int32_t>;
  /// Draw mode: pixel column → pixel row (0 at the top is opacity 1).
  using DrawOpacitySampleTable = std::map<int32_t, int32_t>;
  /// Draw mode: pixel column → 32-bit signed ARGB number.
  using DrawColorSampleTable = std::map<int32_t, int32_t>;

  static constexpr float Default_InterpolationFactor = 0.5f;

  /// Empty function with length 0: "no transfer function chosen yet".
  Transferfunction();
  /// Zero arrays of n and [3][n] entries, no samples.
  explicit Transferfunction(int32_t n_DensityScope);
  /// Takes the arrays and tables over as they are.
  Transferfunction(OpacityArray n_OpacityFunction, ColorArray n_ColorFunction, int32_t n_DensityScope,
                   ColorSampleTable n_ColorSamples, OpacitySampleTable n_OpacitySamples);

  //! @{ \name Lookups (per sample of a ray: plain array reads; density in [0, n − 1])
  float getOpacity(int32_t n_Density) const { return m_OpacityFunction[static_cast<size_t>(n_Density)]; }
  std::array<float, 3> getColor(int32_t n_Density) const {
    const auto d = static_cast<size_t>(n_Density);
    return {m_ColorFunction[0][d], m_ColorFunction[1][d], m_ColorFunction[2][d]};
  }
  void addNewOpacityValue(int32_t n_Density, float n_Opacity) {
    m_OpacityFunction[static_cast<size_t>(n_Density)] = n_Opacity;
  }
  void addNewColorValue(int32_t n_Density, const std::array<float, 3>& n_Color) {
    const auto d = static_cast<size_t>(n_Density);
    for (size_t c = 0; c < 3; ++c) m_ColorFunction[c][d] = n_Color[c];
  }
  //! @}

  //! @{ \name Properties
  const OpacityArray& OpacityFrequency() const { return m_OpacityFunction; }
  OpacityArray& OpacityFrequency() { return m_OpacityFunction; }
  void OpacityFrequency(OpacityArray n_OpacityFunction) { m_OpacityFunction = std::move(n_OpacityFunction); }
  const ColorArray& ColorFrequency() const { return m_ColorFunction; }
  ColorArray& ColorFrequency() { return m_ColorFunction; }
  void ColorFrequency(ColorArray n_ColorFunction) { m_ColorFunction = std::move(n_ColorFunction); }
  int32_t FunctionLength() const { return m_FunctionLength; }
  void FunctionLength(int32_t n_FunctionLength) { m_FunctionLength = n_FunctionLength; }
  const ColorSampleTable& ColorSamples() const { return m_ColorSamples; }
  ColorSampleTable& ColorSamples() { return m_ColorSamples; }
  void ColorSamples(ColorSampleTable n_ColorSamples) { m_ColorSamples = std::move(n_ColorSamples); }
  const OpacitySampleTable& OpacitySamples() const { return m_OpacitySamples; }
  OpacitySampleTable& OpacitySamples() { return m_OpacitySamples; }
  void OpacitySamples(OpacitySampleTable n_OpacitySamples) { m_OpacitySamples = std::move(n_OpacitySamples); }
  float InterpolationFactor() const { return m_InterpolationFactor; }
  void InterpolationFactor(float n_InterpolationFactor) { m_InterpolationFactor = n_InterpolationFactor; }
  Color BackColor() const { return m_BackColor; }
  void BackColor(Color n_BackColor) { m_BackColor = n_BackColor; }
  //! @}

  //! @{ \name Computations
  /// Rebuilds the opacity array (n entries) from the opacity samples.
  void calculateOpacityFrequency(int32_t n_DensityScope);
  /// Rebuilds the colour array ([3][n] entries) from the colour samples, back colour and factor.
  void calculateColorFrequency(int32_t n_DensityScope);

  /// Ramp opacity 0 → 1 over the whole scope, back colour everywhere; both arrays computed.
  static std::shared_ptr<Transferfunction> CreateGeneralTransfer(int32_t n_DensityScope);

  static DrawOpacitySampleTable convertOpacitySamplesToDrawMode(const OpacitySampleTable& n_Samples,
                                                                int32_t n_Width, int32_t n_Height);
  static OpacitySampleTable convertOpacitySamplesToSaveMode(const DrawOpacitySampleTable& n_Samples,
                                                            int32_t n_Width, int32_t n_Height);
  static DrawColorSampleTable convertColorSamplesToDrawMode(const ColorSampleTable& n_Samples,
                                                            int32_t n_Width);
  static ColorSampleTable convertColorSamplesToSaveMode(const DrawColorSampleTable& n_Samples,
                                                        int32_t n_Width);

  /// Every n_Factor-th entry (0, factor, 2·factor, …): length / factor entries.
  static OpacityArray getDownSampledOpacity(int32_t n_Factor, const OpacityArray& n_Array);
  static ColorArray getDownSampledColors(int32_t n_Factor, const ColorArray& n_Array);
  /// n entries, linear steps between neighbouring source entries; entries from m·factor on stay 0.
  static OpacityArray getUpSampledOpacity(int32_t n_Length, int32_t n_Factor, const OpacityArray& n_Array);
  static ColorArray getUpSampledColors(int32_t n_Length, int32_t n_Factor, const ColorArray& n_Array);
  //! @}

 private:
  /// Fills densities [x1, x2) of the colour array with the transition from n_C1 to n_C2.
  void interpolate_ColorScope(int32_t n_X1, int32_t n_X2, Color n_C1, Color n_C2);

  OpacityArray m_OpacityFunction;
  ColorArray m_ColorFunction;
  int32_t m_FunctionLength = 0;
  ColorSampleTable m_ColorSamples;
  OpacitySampleTable m_OpacitySamples;
  float m_InterpolationFactor = Default_InterpolationFactor;
  Color m_BackColor;
};

}  // namespace Pramo::Volume::DataStructures
