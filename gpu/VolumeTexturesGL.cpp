/*
 * Copies a voxel grid into 3D textures for the graphics card, and skips the work while the
 * textures already match the grid. update splits the voxel words into plain arrays, takes the
 * stored gradients or estimates them, adds a coarse summary per brick and uploads each array
 * through one shared helper. The revision and gradient source noted at the end of an upload are
 * what the next call compares against. bind attaches the finished textures to texture units, so an
 * upload must have run before it.
 */
#include "gpu/VolumeTexturesGL.h"

#include <QOpenGLPixelTransferOptions>
#include <QOpenGLTexture>
#include <algorithm>
#include <chrono>

#include "math/Parallel.h"
#include "volume/GradientEstimationSW.h"

namespace Pramo::VolumeRenderer::GLVolumeRenderer {

using Volume::DataStructures::VoxelData;

VolumeTexturesGL::VolumeTexturesGL() = default;
// Defined here because the header only forward-declares QOpenGLTexture, and unique_ptr needs the
// complete type to delete it. Keep the context current on destruction so that Qt can release the
// textures.
VolumeTexturesGL::~VolumeTexturesGL() = default;

std::vector<uint16_t> VolumeTexturesGL::brickSummary(const VoxelData& n_Voxels) {
  const auto& dims = n_Voxels.VolumeDimension();
  // Rounds up so that a partly filled last brick still counts: 20 voxels give (20 + 7) / 8 = 3
  // bricks.
  const int bx = (dims[0] + BRICK - 1) / BRICK, by = (dims[1] + BRICK - 1) / BRICK,
            bz = (dims[2] + BRICK - 1) / BRICK;
  std::vector<uint16_t> summary(static_cast<size_t>(bx) * by * bz * 4, 0);
  const uint16_t* words = n_Voxels.wordData();
  // Each task handles one layer of bricks and writes only that layer's entries, so the tasks need
  // no lock.
  Tools::parallelFor(bz, 0, [&](int z, int) {
    for (int y = 0; y < by; ++y) {
      for (int x = 0; x < bx; ++x) {
        uint16_t low = 0xFFFF, high = 0, mask = 0;
        // The brick's cells read their upper corners too: one voxel beyond on every axis.
        const int x1 = std::min<int>(dims[0] - 1, (x + 1) * BRICK),
                  y1 = std::min<int>(dims[1] - 1, (y + 1) * BRICK),
                  z1 = std::min<int>(dims[2] - 1, (z + 1) * BRICK);
        // The upper bounds are inclusive, so neighbouring bricks share a layer of voxels. On an
        // axis of 20 voxels the bricks read 0..8, 8..16 and 16..19, the last one held back by the
        // grid's edge.
        for (int k = z * BRICK; k <= z1; ++k)
          for (int j = y * BRICK; j <= y1; ++j)
            for (int i = x * BRICK; i <= x1; ++i) {
              const uint16_t word =
                  words[(static_cast<size_t>(k) * dims[1] + static_cast<size_t>(j)) * dims[0] +
                        static_cast<size_t>(i)];
              const uint16_t density = VoxelData::getVoxelDensity(word);
              low = std::min(low, density);
              high = std::max(high, density);
              // One bit per object ID: a brick holding IDs 0 and 3 gets 1 + 8 = 9. The 16 bits
              // have room for IDs 0 to 15.
              mask = static_cast<uint16_t>(mask | (1u << VoxelData::getVoxelObjectID(word)));
            }
        uint16_t* out = summary.data() + ((static_cast<size_t>(z) * by + y) * bx + x) * 4;
        // A 12-bit density cannot reach 0xFFFF, so that value only means that no voxel lowered it.
        out[0] = low == 0xFFFF ? 0 : low;
        out[1] = high;
        out[2] = mask;
      }
    }
  });
  return summary;
}

namespace {

std::unique_ptr<QOpenGLTexture> texture3D(QOpenGLTexture::TextureFormat n_Format, const int* n_Size,
                                          QOpenGLTexture::PixelFormat n_PixelFormat,
                                          QOpenGLTexture::PixelType n_PixelType, const void* n_Data) {
  auto texture = std::make_unique<QOpenGLTexture>(QOpenGLTexture::Target3D);
  texture->setFormat(n_Format);
  texture->setSize(n_Size[0], n_Size[1], n_Size[2]);
  texture->setMipLevels(1);
  texture->setMinMagFilters(QOpenGLTexture::Nearest, QOpenGLTexture::Nearest);
  texture->setWrapMode(QOpenGLTexture::ClampToEdge);
  texture->allocateStorage(n_PixelFormat, n_PixelType);
  QOpenGLPixelTransferOptions options;
  // The arrays are packed without gaps. With OpenGL's usual alignment of 4, a row of five 8-bit
  // IDs would be taken as 8 bytes long and every following row would shift.
  options.setAlignment(1);
  texture->setData(n_PixelFormat, n_PixelType, n_Data, &options);
  return texture;
}

}  // namespace

bool VolumeTexturesGL::update(const Volume::DataStructures::VolumeData& n_Data, int8_t n_EstimationMode,
                              bool n_Filtered) {
  const VoxelData& voxels = n_Data.VoxelDataset();
  const bool stored = n_Data.GradientsPreCalculated() && voxels.gradientData() != nullptr;
  // Stored gradients do not depend on the estimation mode, so they share the source -1 and a
  // change of mode alone causes no upload.
  const int source = stored ? -1 : n_EstimationMode;
  const auto revision = voxels.revision();
  // Textures that include the filtered densities also serve a call that does not ask for them. The
  // reverse case builds all the textures again.
  if (m_Loaded && revision == m_Revision && source == m_GradientSource && (m_FilteredDensity || !n_Filtered))
    return false;
  const auto start = std::chrono::steady_clock::now();

  const auto& dims = voxels.VolumeDimension();
  const int size[3] = {dims[0], dims[1], dims[2]};
  const size_t count = voxels.VoxelCountOverall();
  const uint16_t* words = voxels.wordData();
  // Per voxel the densities of the four corners of its layer that a cell's trilinear read takes
  // (those beyond the grid are 0), so that a read takes two texels instead of eight.
  std::vector<uint16_t> quads(count * 4);
  std::vector<uint8_t> ids(count);
  const size_t X = dims[0], Y = dims[1];
  // Only x and y are checked, because the callers below ask for x + 1 and y + 1 but stay in their
  // own layer z. At x = X - 1, quad[1] and quad[3] therefore become 0.
  const auto densityAt = [&](size_t n_X, size_t n_Y, size_t n_Z) -> uint16_t {
    return n_X < X && n_Y < Y ? VoxelData::getVoxelDensity(words[(n_Z * Y + n_Y) * X + n_X]) : uint16_t{0};
  };
  Tools::parallelFor(dims[2], 0, [&](int z, int) {
    const auto Z = static_cast<size_t>(z);
    for (size_t y = 0; y < Y; ++y)
      for (size_t x = 0; x < X; ++x) {
        const size_t k = (Z * Y + y) * X + x;
        uint16_t* quad = quads.data() + 4 * k;
        quad[0] = densityAt(x, y, Z);
        quad[1] = densityAt(x + 1, y, Z);
        quad[2] = densityAt(x, y + 1, Z);
        quad[3] = densityAt(x + 1, y + 1, Z);
        ids[k] = static_cast<uint8_t>(VoxelData::getVoxelObjectID(words[k]));
      }
  });
  m_Density = texture3D(QOpenGLTexture::RGBA16U, size, QOpenGLTexture::RGBA_Integer, QOpenGLTexture::UInt16,
                        quads.data());
  quads = {};
  m_FilteredDensity.reset();
  // Integer textures cannot be filtered linearly, hence this separate normalised copy. A density d
  // reads as d / 65535, so 4095 arrives as about 0.0625 and the reader has to scale it back.
  if (n_Filtered) {
    std::vector<uint16_t> densities(count);
    for (size_t k = 0; k < count; ++k) densities[k] = VoxelData::getVoxelDensity(words[k]);
    m_FilteredDensity = texture3D(QOpenGLTexture::R16_UNorm, size, QOpenGLTexture::Red,
                                  QOpenGLTexture::UInt16, densities.data());
    m_FilteredDensity->setMinMagFilters(QOpenGLTexture::Linear, QOpenGLTexture::Linear);
  }
  m_IDs =
      texture3D(QOpenGLTexture::R8U, size, QOpenGLTexture::Red_Integer, QOpenGLTexture::UInt8, ids.data());
  ids = {};

  std::vector<float> estimated;
  const float* gradients = voxels.gradientData();
  if (!stored) {
    // As the casting without stored gradients estimates them at each corner.
    estimated.resize(count * 3);
    const SWVolumeRenderer::RenderCalculations::GradientEstimationSW estimator;
    Tools::parallelFor(dims[2], 0, [&](int z, int) {
      estimator.calculate_SliceGradients(
          n_EstimationMode, n_Data, static_cast<uint16_t>(z),
          estimated.data() + static_cast<size_t>(z) * voxels.VoxelCountOfSlice() * 3);
    });
    // Points into the local vector, which must stay alive until the values are copied below.
    gradients = estimated.data();
  }
  // Widens three floats to the four of an RGBA texel: voxel 2 moves from places 6..8 to 8..10, and
  // place 11 stays 0.
  std::vector<float> padded(count * 4);
  for (size_t k = 0; k < count; ++k)
    for (int c = 0; c < 3; ++c) padded[4 * k + c] = gradients[3 * k + c];
  m_Gradients =
      texture3D(QOpenGLTexture::RGBA32F, size, QOpenGLTexture::RGBA, QOpenGLTexture::Float32, padded.data());
  // texelFetch ignores the filter; the filtered reads use it.
  m_Gradients->setMinMagFilters(QOpenGLTexture::Linear, QOpenGLTexture::Linear);

  const auto summary = brickSummary(voxels);
  // Must round as brickSummary does, or the texture's size would no longer fit the array.
  const int bricks[3] = {(size[0] + BRICK - 1) / BRICK, (size[1] + BRICK - 1) / BRICK,
                         (size[2] + BRICK - 1) / BRICK};
  m_Bricks = texture3D(QOpenGLTexture::RGBA16U, bricks, QOpenGLTexture::RGBA_Integer, QOpenGLTexture::UInt16,
                       summary.data());
  m_ObjectMask = 0;
  // Starts at the mask, the third of each brick's four words.
  for (size_t k = 2; k < summary.size(); k += 4)
    m_ObjectMask = static_cast<uint16_t>(m_ObjectMask | summary[k]);

  m_MemoryBytes = count * (8 + (n_Filtered ? 2 : 0) + 1 + 12) + summary.size() * 2;
  m_Revision = revision;
  m_GradientSource = source;
  m_Loaded = true;
  m_UploadMilliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return true;
}

void VolumeTexturesGL::bind(int n_DensityUnit, int n_IDUnit, int n_GradientUnit, int n_BrickUnit,
                            int n_FilteredUnit) const {
  m_Density->bind(static_cast<GLuint>(n_DensityUnit));
  // Without a filtered texture its unit keeps whatever was bound there before.
  if (m_FilteredDensity) m_FilteredDensity->bind(static_cast<GLuint>(n_FilteredUnit));
  m_IDs->bind(static_cast<GLuint>(n_IDUnit));
  m_Gradients->bind(static_cast<GLuint>(n_GradientUnit));
  m_Bricks->bind(static_cast<GLuint>(n_BrickUnit));
}

}  // namespace Pramo::VolumeRenderer::GLVolumeRenderer
