#pragma once

// Scene builders for the casting tests: a segmented head, pipelines by render-mode code, turned
// cameras and the light.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ImagePlane.h"
#include "scene/RenderSetup.h"
#include "volume/Transferfunction.h"
#include "volume/VolumeData.h"

namespace Pramo::Testing {

/// A head of nested ellipsoids on an n³ grid: soft tissue whose density falls towards the skin
/// (object 0, importance 0), a skull shell of one density (1, importance 2), a rippled brain (2,
/// importance 4) and a dense lesion in front of its centre (3, importance 9); the corners are empty,
/// so whole bricks hold nothing. With n_StoredGradients the gradients are stored (central
/// differences).
std::shared_ptr<Volume::DataStructures::VolumeData> ellipsoidHead(int n_Size, bool n_StoredGradients);

/// The pipeline parameters the casting tests use: the defaults with thresholds that the head's
/// densities and colours cross (MIP 1800, contour and tone 0.3).
VolumeRenderer::SWVolumeRenderer::RenderSetup::PipelineParameters castingTestParameters();

/// Object k gets the pipeline of code n_Codes[k % size] with n_Parameters, all sharing n_TF (the
/// general transfer function when null).
void assignPipelines(Volume::DataStructures::VolumeData& n_Data, const std::vector<int8_t>& n_Codes,
                     const VolumeRenderer::SWVolumeRenderer::RenderSetup::PipelineParameters& n_Parameters =
                         castingTestParameters(),
                     std::shared_ptr<Volume::DataStructures::Transferfunction> n_TF = nullptr);

/// The standard view along +Z of the grid at n_Resolution, turned about y, then about x (radians).
std::shared_ptr<VolumeRenderer::RenderPrimitives::ImagePlane> turnedView(
    const Volume::DataStructures::Dimensions& n_Dims, int16_t n_Resolution, double n_AngleY, double n_AngleX);

/// Gives every pipeline the plane's view direction and the tests' white light from (0.3, −0.2, 1).
void lightScene(Volume::DataStructures::VolumeData& n_Data,
                const VolumeRenderer::RenderPrimitives::ImagePlane& n_Plane);

}  // namespace Pramo::Testing
