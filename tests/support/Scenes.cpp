/*
 * Builds the scenes of the casting tests in steps that fit together: a segmented head, a pipeline
 * for each of its objects, a turned image plane and the light. lightScene comes last, because it
 * takes the finished plane and refreshes the view-dependent state of the data set.
 */
#include "support/Scenes.h"

#include "math/Matrix4.h"
#include "models/Light.h"
#include "support/StoredGradients.h"
#include "support/Volumes.h"

namespace Pramo::Testing {

using VolumeRenderer::SWVolumeRenderer::RenderSetup;

std::shared_ptr<Volume::DataStructures::VolumeData> ellipsoidHead(int n_Size, bool n_StoredGradients) {
  // Lengths in fortieths of the grid, so that every size has the same parts (and 40 the plain numbers).
  const double s = n_Size / 40.0, c = (n_Size - 1) / 2.0;
  // Returns the squared distance from the centre in units of the radii, so 1 or less means inside.
  // Size 40 gives s = 1 and c = 19.5; size 20 halves every radius.
  const auto ellipsoid = [&](double x, double y, double z, double rx, double ry, double rz) {
    const double dx = (x - c) / (rx * s), dy = (y - c) / (ry * s), dz = (z - c) / (rz * s);
    return dx * dx + dy * dy + dz * dz;
  };
  auto data = segmentedDataSet(
      {static_cast<uint16_t>(n_Size), static_cast<uint16_t>(n_Size), static_cast<uint16_t>(n_Size)},
      {{"Allgemein", 0, nullptr}, {"skull", 2, nullptr}, {"brain", 4, nullptr}, {"lesion", 9, nullptr}},
      [&](int x, int y, int z) -> std::pair<uint16_t, uint16_t> {
        const double head = ellipsoid(x, y, z, 17, 18, 16);
        // The innermost part is tested first, since a voxel of the lesion also lies inside the
        // brain, the skull and the head. Subtracting 4 * s from z moves the lesion's centre to c +
        // 4 * s. The second number of each pair is the object's index in the list above.
        if (ellipsoid(x, y, z - 4 * s, 3.5, 3, 3) <= 1) return {3000, 3};
        if (ellipsoid(x, y, z, 12, 13, 11) <= 1)
          return {static_cast<uint16_t>(1400 + 25 * ((x + 2 * y + 3 * z) % 9)), 2};
        if (ellipsoid(x, y, z, 15, 16, 14) <= 1) return {2600, 1};
        if (head <= 1) return {static_cast<uint16_t>(800 + 300 * (1 - head)), 0};
        return {0, 0};
      });
  // Gradients are estimated from the densities, so they can be stored only after all voxels are
  // set.
  if (n_StoredGradients) storeGradients(*data);
  data->createGeneralPramoObjects();
  return data;
}

RenderSetup::PipelineParameters castingTestParameters() {
  auto p = RenderSetup::PipelineParameters::fromDefaults();
  // Lies between the brain's highest density, 1400 + 25 * 8 = 1600, and the skull's 2600.
  p.MipThreshold = 1800.0f;
  p.ContourThreshold = 0.3f;
  p.ToneThreshold = 0.3f;
  return p;
}

void assignPipelines(Volume::DataStructures::VolumeData& n_Data, const std::vector<int8_t>& n_Codes,
                     const RenderSetup::PipelineParameters& n_Parameters,
                     std::shared_ptr<Volume::DataStructures::Transferfunction> n_TF) {
  if (!n_TF) n_TF = RenderSetup::chooseTransferFunction(nullptr);
  // Codes repeat when there are fewer of them than objects: two codes over four objects are used
  // as 0, 1, 0, 1. The list must not be empty, as the modulo would divide by zero.
  for (uint16_t id = 0; id < n_Data.ObjectCount(); ++id)
    n_Data.getObjectMember(id)->RenderModel(
        RenderSetup::createPipeline(n_Codes[id % n_Codes.size()], n_Parameters, n_TF));
}

std::shared_ptr<VolumeRenderer::RenderPrimitives::ImagePlane> turnedView(
    const Volume::DataStructures::Dimensions& n_Dims, int16_t n_Resolution, double n_AngleY,
    double n_AngleX) {
  auto plane = RenderSetup::createStandardView(RenderSetup::StandardView::AlongZ, n_Dims, n_Resolution);
  if (n_AngleY != 0.0 || n_AngleX != 0.0) {
    plane->modifyRotMatrix(Tools::Matrix4::CreateRotYMatrix(n_AngleY));
    plane->modifyRotMatrix(Tools::Matrix4::CreateRotXMatrix(n_AngleX));
    plane->transformImagePlane();
  }
  return plane;
}

void lightScene(Volume::DataStructures::VolumeData& n_Data,
                const VolumeRenderer::RenderPrimitives::ImagePlane& n_Plane) {
  VolumeRenderer::RenderPrimitives::Light light(static_cast<int32_t>(0xFFFFFFFF),
                                                Tools::Vector3(0.3, -0.2, 1));
  light.calculateLightDirection();
  RenderSetup::refreshViewDependent(n_Data, n_Plane, light);
}

}  // namespace Pramo::Testing
