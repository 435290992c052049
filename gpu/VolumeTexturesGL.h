#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "volume/VolumeData.h"

class QOpenGLTexture;

namespace Pramo::VolumeRenderer::GLVolumeRenderer {

/// The data set on the graphics card: densities (16-bit unsigned integers holding the 12-bit
/// values, per voxel those of the four corners (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1) of its
/// layer, so that a trilinear read takes two texels), with filtered reads the densities alone as
/// 16-bit normalised values, object IDs (8-bit unsigned integers, read nearest), gradients (three floats per
/// voxel: the stored ones, or the estimation's where none are stored) and the bricks (per 8³ cells the lowest
/// and highest density and the mask of object IDs their corners hold). Uploaded once per grid revision and
/// gradient source; every texture is read with texelFetch.
class VolumeTexturesGL {
 public:
  static constexpr int BRICK = 8;

  VolumeTexturesGL();
  ~VolumeTexturesGL();
  VolumeTexturesGL(const VolumeTexturesGL&) = delete;
  VolumeTexturesGL& operator=(const VolumeTexturesGL&) = delete;

  /// Uploads n_Data's grid unless the textures hold it already (same grid, revision and gradient
  /// source, and the filtered densities where n_Filtered). Where gradients are not stored, they are
  /// estimated with n_EstimationMode. Needs the context current; false when nothing had to be
  /// uploaded.
  bool update(const Volume::DataStructures::VolumeData& n_Data, int8_t n_EstimationMode, bool n_Filtered);
  void bind(int n_DensityUnit, int n_IDUnit, int n_GradientUnit, int n_BrickUnit, int n_FilteredUnit) const;

  /// Per brick (x fastest): lowest density, highest density, object mask, 0; over the voxels the
  /// cells of the brick read (its 8³ cells and their upper corners).
  static std::vector<uint16_t> brickSummary(const Volume::DataStructures::VoxelData& n_Voxels);
  /// The union of the object masks of every brick.
  uint16_t objectMask() const { return m_ObjectMask; }
  /// Bytes held on the card.
  size_t memoryBytes() const { return m_MemoryBytes; }
  /// Wall time of the last upload that ran (ms).
  double uploadMilliseconds() const { return m_UploadMilliseconds; }

 private:
  Volume::DataStructures::VoxelData::Revision m_Revision;
  bool m_Loaded = false;
  int m_GradientSource = -2;
  uint16_t m_ObjectMask = 0;
  size_t m_MemoryBytes = 0;
  double m_UploadMilliseconds = 0.0;
  std::unique_ptr<QOpenGLTexture> m_Density, m_FilteredDensity, m_IDs, m_Gradients, m_Bricks;
};

}  // namespace Pramo::VolumeRenderer::GLVolumeRenderer
