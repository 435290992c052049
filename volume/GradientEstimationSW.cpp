#include "volume/GradientEstimationSW.h"

#include <cmath>
#include <cstddef>

#include "volume/DataLoader.h"
#include "volume/VolumeData.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations {

using Volume::DataStructures::VolumeData;
using Volume::DataStructures::VoxelData;

namespace {

// Weights by distance of the neighbour: the roots in double, rounded to single, divided in single.
const float W2 = 1.0f / static_cast<float>(std::sqrt(2.0));
const float W3 = 1.0f / static_cast<float>(std::sqrt(3.0));

/// The cells of the 3 × 3 × 3 cube: offsets and weight by the number of differing coordinates.
struct Cube {
  int dx[27], dy[27], dz[27];
  float weight[27];
};

Cube makeCube() {
  Cube cube{};
  for (int n = 0; n < 27; ++n) {
    cube.dx[n] = n % 3 - 1;
    cube.dy[n] = n / 3 % 3 - 1;
    cube.dz[n] = n / 9 - 1;
    const int differing = (cube.dx[n] != 0) + (cube.dy[n] != 0) + (cube.dz[n] != 0);
    cube.weight[n] = differing == 0 ? 0.0f : differing == 1 ? 1.0f : differing == 2 ? W2 : W3;
  }
  return cube;
}

const Cube CUBE = makeCube();

/// True when all 26 neighbours lie inside the grid, so they can be read without tests.
bool hasAllNeighbours(const VoxelData& n_Grid, uint16_t n_X, uint16_t n_Y, uint16_t n_Z) {
  const auto& d = n_Grid.VolumeDimension();
  return n_X >= 1 && n_Y >= 1 && n_Z >= 1 && uint32_t{n_X} + 1 < d[0] && uint32_t{n_Y} + 1 < d[1] &&
         uint32_t{n_Z} + 1 < d[2];
}

float density(const uint16_t* n_Words, size_t n_Index) {
  return static_cast<float>(VoxelData::getVoxelDensity(n_Words[n_Index]));
}

}  // namespace

GradientEstimationSW::GradientEstimationSW() {
  const double ds = Volume::DataLoader::DensityScope;
  const double half = ds / 2.0;
  m_scaleFactorDifferences = std::sqrt(3.0 * (half * half));
  const double largest = 4.0 * ds / std::sqrt(2.0) + 4.0 * ds / std::sqrt(3.0) + ds;
  m_scaleFactorRegression = std::sqrt(3.0 * (largest * largest));
}

std::array<float, 3> GradientEstimationSW::calculate_NormalEstimation(uint16_t n_Column, uint16_t n_Row,
                                                                      uint16_t n_Depth,
                                                                      const VolumeData& n_Data) const {
  const VoxelData& grid = n_Data.VoxelDataset();
  const uint16_t x = n_Column, y = n_Row, z = n_Depth;
  float xp, xm, yp, ym, zp, zm;
  if (hasAllNeighbours(grid, x, y, z)) {
    const uint16_t* words = grid.wordData();
    const size_t i = grid.linearIndex(x, y, z);
    const size_t row = grid.VolumeDimension()[0];
    const size_t slice = grid.VoxelCountOfSlice();
    xp = density(words, i + 1);
    xm = density(words, i - 1);
    yp = density(words, i + row);
    ym = density(words, i - row);
    zp = density(words, i + slice);
    zm = density(words, i - slice);
  } else {
    // Below 0 a coordinate wraps to 65535, which reads as outside (density 0).
    const auto f = [&](uint16_t cx, uint16_t cy, uint16_t cz) {
      return static_cast<float>(grid.getVoxelDensity(cx, cy, cz));
    };
    xp = f(static_cast<uint16_t>(x + 1), y, z);
    xm = f(static_cast<uint16_t>(x - 1), y, z);
    yp = f(x, static_cast<uint16_t>(y + 1), z);
    ym = f(x, static_cast<uint16_t>(y - 1), z);
    zp = f(x, y, static_cast<uint16_t>(z + 1));
    zm = f(x, y, static_cast<uint16_t>(z - 1));
  }
  return {0.5f * (xp - xm), 0.5f * (yp - ym), 0.5f * (zp - zm)};
}

std::array<float, 3> GradientEstimationSW::calculate_4DLinerRegressionEstimation(
    uint16_t n_Column, uint16_t n_Row, uint16_t n_Depth, const VolumeData& n_Data) const {
  const VoxelData& grid = n_Data.VoxelDataset();
  const uint16_t x = n_Column, y = n_Row, z = n_Depth;
  const bool inner = hasAllNeighbours(grid, x, y, z);
  const uint16_t* words = grid.wordData();
  const size_t row = grid.VolumeDimension()[0];
  const size_t slice = grid.VoxelCountOfSlice();

  // c[n] for the cell n = (dz+1)·9 + (dy+1)·3 + (dx+1) of the 3 × 3 × 3 cube; the centre weighs 0.
  float c[27];
  if (inner) {
    const std::ptrdiff_t base = static_cast<std::ptrdiff_t>(grid.linearIndex(x, y, z));
    const auto rowStep = static_cast<std::ptrdiff_t>(row), sliceStep = static_cast<std::ptrdiff_t>(slice);
    for (int n = 0; n < 27; ++n) {
      const std::ptrdiff_t i = base + CUBE.dz[n] * sliceStep + CUBE.dy[n] * rowStep + CUBE.dx[n];
      c[n] = CUBE.weight[n] * density(words, static_cast<size_t>(i));
    }
  } else {
    for (int n = 0; n < 27; ++n) {
      const float d = static_cast<float>(grid.getVoxelDensity(static_cast<uint16_t>(x + CUBE.dx[n]),
                                                              static_cast<uint16_t>(y + CUBE.dy[n]),
                                                              static_cast<uint16_t>(z + CUBE.dz[n])));
      c[n] = CUBE.weight[n] * d;
    }
  }

  const float gx = -c[9] + c[11] - c[12] + c[14] - c[15] + c[17] - c[0] + c[2] - c[3] + c[5] - c[6] + c[8] -
                   c[18] + c[20] - c[21] + c[23] - c[24] + c[26];
  const float gy = -c[9] - c[10] - c[11] + c[15] + c[16] + c[17] - c[0] - c[1] - c[2] + c[6] + c[7] + c[8] -
                   c[18] - c[19] - c[20] + c[24] + c[25] + c[26];
  const float gz = -c[0] - c[1] - c[2] - c[3] - c[4] - c[5] - c[6] - c[7] - c[8] + c[18] + c[19] + c[20] +
                   c[21] + c[22] + c[23] + c[24] + c[25] + c[26];
  return {gx, gy, gz};
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations
