#include "engine/EmptySpaceMap.h"

#include <algorithm>

#include "math/Parallel.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations {

void EmptySpaceMap::build(const Volume::DataStructures::VoxelData& n_Voxels, int n_Threads) {
  const auto& dims = n_Voxels.VolumeDimension();
  for (int a = 0; a < 3; ++a) m_Count[a] = (static_cast<int>(dims[a]) + BRICK - 1) / BRICK;
  const size_t count = static_cast<size_t>(m_Count[0]) * m_Count[1] * m_Count[2];
  m_Bricks.assign(count, Brick{0, 0, 0});
  if (count == 0) return;
  const uint16_t* words = n_Voxels.wordData();
  const int X = dims[0], Y = dims[1], Z = dims[2];
  const size_t slice = static_cast<size_t>(X) * static_cast<size_t>(Y);

  // One slab of bricks (fixed bz) per task: every brick is written by one task only.
  Tools::parallelFor(m_Count[2], n_Threads, [&](int bz, int) {
    const int z0 = bz * BRICK, z1 = std::min(Z - 1, z0 + BRICK);
    for (int by = 0; by < m_Count[1]; ++by) {
      const int y0 = by * BRICK, y1 = std::min(Y - 1, y0 + BRICK);
      for (int bx = 0; bx < m_Count[0]; ++bx) {
        const int x0 = bx * BRICK, x1 = std::min(X - 1, x0 + BRICK);
        uint16_t lo = 0x0FFF, hi = 0, mask = 0;
        for (int z = z0; z <= z1; ++z)
          for (int y = y0; y <= y1; ++y) {
            const uint16_t* row = words + static_cast<size_t>(z) * slice + static_cast<size_t>(y) * X;
            for (int x = x0; x <= x1; ++x) {
              const uint16_t word = row[x];
              const uint16_t density = Volume::DataStructures::VoxelData::getVoxelDensity(word);
              lo = std::min(lo, density);
              hi = std::max(hi, density);
              mask = static_cast<uint16_t>(mask | (1u << Volume::DataStructures::VoxelData::getVoxelObjectID(word)));
            }
          }
        m_Bricks[brickIndex(bx, by, bz)] = Brick{lo, hi, mask};
      }
    }
  });
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations
