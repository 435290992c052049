/*
 * Fills volume data sets for tests from callbacks that give a value for each grid position. The
 * builders share one density scope and one voxel loop, and differ in what they set: raw voxel
 * values, gradients alone, or voxels added to registered objects. The object-based ones register
 * their objects before adding voxels.
 */
#include "support/Volumes.h"

namespace Pramo::Testing {

namespace {

constexpr uint16_t DENSITY_SCOPE = 4096;

// x runs fastest, then y, then z; if a dimension is 0, f is not called.
template <typename F>
void forEachVoxel(const Dimensions& n_Dims, F f) {
  for (int z = 0; z < n_Dims[2]; ++z)
    for (int y = 0; y < n_Dims[1]; ++y)
      for (int x = 0; x < n_Dims[0]; ++x)
        f(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z));
}

}  // namespace

VolumeData gridOf(const Dimensions& n_Dims, const DensityOf& n_Density, const DensityOf& n_ObjectID) {
  VolumeData data(n_Dims, DENSITY_SCOPE);
  forEachVoxel(n_Dims, [&](uint16_t x, uint16_t y, uint16_t z) {
    // An empty n_ObjectID puts every voxel into object 0; no object is registered here.
    data.VoxelDataset().setVoxelValues(x, y, z, n_Density(x, y, z), n_ObjectID ? n_ObjectID(x, y, z) : 0);
  });
  return data;
}

VolumeData gradientGridOf(const Dimensions& n_Dims, const GradientOf& n_Gradient) {
  VolumeData data(n_Dims, DENSITY_SCOPE);
  forEachVoxel(n_Dims, [&](uint16_t x, uint16_t y, uint16_t z) {
    data.VoxelDataset().setVoxelGradient(x, y, z, n_Gradient(x, y, z));
  });
  // Marks the gradients as present; the densities are left as the constructor set them.
  data.GradientsPreCalculated(true);
  return data;
}

VolumeData generalDataSetOf(const Dimensions& n_Dims, const DensityOf& n_Density) {
  VolumeData data(n_Dims, DENSITY_SCOPE);
  data.addGeneralObject("Allgemein", 0, nullptr);
  forEachVoxel(n_Dims,
               [&](uint16_t x, uint16_t y, uint16_t z) { data.addVoxel(x, y, z, n_Density(x, y, z)); });
  return data;
}

std::shared_ptr<VolumeData> segmentedDataSet(const Dimensions& n_Dims,
                                             const std::vector<SceneObject>& n_Objects,
                                             const VoxelOf& n_Voxel) {
  auto data = std::make_shared<VolumeData>(n_Dims, DENSITY_SCOPE);
  for (size_t k = 0; k < n_Objects.size(); ++k) {
    const SceneObject& object = n_Objects[k];
    // The first entry becomes the general object, and the ids returned by n_Voxel are meant as
    // positions in n_Objects: in ellipsoidHead, id 3 is the lesion, the fourth entry.
    if (k == 0)
      data->addGeneralObject(object.description, object.importance, object.renderer);
    else
      data->addObject(object.description, object.importance, object.renderer);
  }
  forEachVoxel(n_Dims, [&](uint16_t x, uint16_t y, uint16_t z) {
    const auto [density, id] = n_Voxel(x, y, z);
    data->addVoxel(x, y, z, density, id);
  });
  return data;
}

}  // namespace Pramo::Testing
