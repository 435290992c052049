#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "engine/IInterpolation.h"
#include "engine/RaySample.h"
#include "math/Gradient.h"
#include "math/Vector3.h"
#include "volume/VolumeData.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations {

/// Density and object-ID reconstruction from the eight voxels of a sample's cell, by nearest
/// neighbour or trilinear weighting. Holds no state; reads the grid through the inline accessors
/// (0 outside the grid).
class InterpolationSW final : public Interfaces::IInterpolation {
 public:
  static constexpr uint8_t BY_NEARESTNEIGHBOUR = 0;
  static constexpr uint8_t BY_TRILINIEAR = 1;

  /// The cell of one sample: corner k (0…7) has x = upper when bit 0 of k is set, y when bit 1,
  /// z when bit 2. Shared with the gradient interpolators so that all use the same corner order,
  /// weights and nearest-corner choice.
  class Cell {
   public:
    /// Bounds are doubles holding whole numbers; each voxel coordinate is the low 16 bits of the
    /// bound taken as an unsigned 32-bit integer.
    Cell(const Tools::Vector3& n_Position, double x_down, double x_up, double y_down, double y_up,
         double z_down, double z_up)
        : m_Position(n_Position),
          m_Bounds{{x_down, x_up}, {y_down, y_up}, {z_down, z_up}},
          m_Voxel{{toVoxel(x_down), toVoxel(x_up)},
                  {toVoxel(y_down), toVoxel(y_up)},
                  {toVoxel(z_down), toVoxel(z_up)}},
          m_AxisWeight{{x_up - n_Position.X(), n_Position.X() - x_down},
                       {y_up - n_Position.Y(), n_Position.Y() - y_down},
                       {z_up - n_Position.Z(), n_Position.Z() - z_down}} {}

    uint16_t column(int k) const { return m_Voxel[0][k & 1]; }
    uint16_t row(int k) const { return m_Voxel[1][(k >> 1) & 1]; }
    uint16_t depth(int k) const { return m_Voxel[2][(k >> 2) & 1]; }

    /// Trilinear weight of corner k: the product of its three axis weights.
    double weight(int k) const {
      return m_AxisWeight[0][k & 1] * m_AxisWeight[1][(k >> 1) & 1] * m_AxisWeight[2][(k >> 2) & 1];
    }

    /// Euclidean distance from the sample position to corner k.
    double distance(int k) const {
      const double dx = m_Bounds[0][k & 1] - m_Position.X();
      const double dy = m_Bounds[1][(k >> 1) & 1] - m_Position.Y();
      const double dz = m_Bounds[2][(k >> 2) & 1] - m_Position.Z();
      return std::sqrt(dx * dx + dy * dy + dz * dz);
    }

    /// The corner nearest to the sample; a later corner wins only when strictly nearer.
    int nearestCorner() const {
      int best = 0;
      double bestDistance = distance(0);
      for (int k = 1; k < 8; ++k) {
        const double d = distance(k);
        if (d < bestDistance) {
          bestDistance = d;
          best = k;
        }
      }
      return best;
    }

    /// The gradient at the sample from the corner gradients n_Corner(k) (three floats): the
    /// nearest corner's for nearest neighbour, else the trilinear sum in double in corner order;
    /// normalised, with its raw length kept and its scaled length taken with n_Scale. With
    /// n_RenderScale (render units per voxel along x, y, z) each component of the voxel-unit
    /// gradient is divided by its axis' scale first: the gradient in render units.
    template <typename CornerGradient>
    Tools::Gradient gradient(bool n_Nearest, double n_Scale, const CornerGradient& n_Corner,
                             const double* n_RenderScale = nullptr) const {
      Tools::Gradient result;
      if (n_Nearest) {
        const std::array<float, 3> g = n_Corner(nearestCorner());
        if (n_RenderScale != nullptr) {
          result = Tools::Gradient(static_cast<double>(g[0]) / n_RenderScale[0],
                                   static_cast<double>(g[1]) / n_RenderScale[1],
                                   static_cast<double>(g[2]) / n_RenderScale[2], n_Scale);
        } else {
          result = Tools::Gradient(g, n_Scale);
        }
      } else {
        double sum[3] = {0.0, 0.0, 0.0};
        for (int k = 0; k < 8; ++k) {
          const std::array<float, 3> g = n_Corner(k);
          const double w = weight(k);
          sum[0] += w * static_cast<double>(g[0]);
          sum[1] += w * static_cast<double>(g[1]);
          sum[2] += w * static_cast<double>(g[2]);
        }
        if (n_RenderScale != nullptr)
          for (int a = 0; a < 3; ++a) sum[a] = sum[a] / n_RenderScale[a];
        result = Tools::Gradient(sum[0], sum[1], sum[2], n_Scale);
      }
      Tools::Gradient::CreateNormalizedGradient(result);
      result.scale_Length();
      return result;
    }

    static uint16_t toVoxel(double n_Bound) {
      // Via a signed 64-bit integer so that a negative bound wraps instead of being undefined.
      return static_cast<uint16_t>(static_cast<uint32_t>(static_cast<int64_t>(n_Bound)));
    }

   private:
    Tools::Vector3 m_Position;
    double m_Bounds[3][2];
    uint16_t m_Voxel[3][2];
    double m_AxisWeight[3][2];
  };

  /// Density at the sample's Coords; mode 0 nearest neighbour, 1 trilinear, any other code 0.
  uint16_t interpolate_Density(uint8_t intMode, const RenderPrimitives::RaySample& n_RaySample,
                               const Volume::DataStructures::VolumeData& n_DataSet, double x_down,
                               double x_up, double y_down, double y_up, double z_down,
                               double z_up) const override;
  /// Object ID at the sample's Coords; always one of the eight corner IDs (0 for other codes).
  uint16_t interpolate_ObjectID(uint8_t intMode, const RenderPrimitives::RaySample& n_RaySample,
                                const Volume::DataStructures::VolumeData& n_DataSet, double x_down,
                                double x_up, double y_down, double y_up, double z_down,
                                double z_up) const override;
};

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations
