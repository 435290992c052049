#pragma once

#include <cstdint>
#include <optional>

#include "engine/IGradientInterpolation.h"
#include "math/Gradient.h"
#include "volume/VoxelSpacing.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations {

/// Gradient reconstruction from the gradients stored with the voxels (used when the data set
/// holds precalculated gradients). Corners outside the grid give (0, 0, 0).
class GradientInterpolationWithoutPreCalcSW final : public Interfaces::IGradientInterpolation {
 public:
  static constexpr uint8_t BY_NEARESTNEIGHBOUR = 0;
  static constexpr uint8_t BY_TRILINIEAR = 1;
  /// Component positions of a gradient triple.
  enum Indices { X = 0, Y = 1, Z = 2 };

  /// Takes both scale factors from a gradient estimator once: they depend only on the density
  /// scope configured now.
  GradientInterpolationWithoutPreCalcSW();

  /// intMode 0 nearest neighbour, 1 trilinear, otherwise absent; grMode 0 or 1 selects the scale
  /// factor (central differences, 4D regression), otherwise absent.
  std::optional<Tools::Gradient> interpolateGradient(uint8_t intMode, uint8_t grMode,
                                                     const RenderPrimitives::RaySample& n_RaySample,
                                                     const Volume::DataStructures::VolumeData& n_DataSet,
                                                     double x_down, double x_up, double y_down, double y_up,
                                                     double z_down, double z_up) const override;

  double scaleFactorDifferences() const { return m_ScaleFactorDifferences; }
  double scaleFactorRegression() const { return m_ScaleFactorRegression; }

  /// Gradients in render units n_Scale per voxel (the relative spacing): each component divided by
  /// its axis' scale, as normals transform by the inverse transpose; (1, 1, 1) changes nothing.
  void RenderScale(const Volume::Spacing& n_Scale) {
    m_RenderScale = n_Scale;
    m_Anisotropic = n_Scale != Volume::UNITSPACING;
  }

 private:
  Volume::Spacing m_RenderScale = Volume::UNITSPACING;
  bool m_Anisotropic = false;
  double m_ScaleFactorDifferences;
  double m_ScaleFactorRegression;
};

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations
