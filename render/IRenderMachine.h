/*
 * Defines the calls through which a caller sets up a ray casting machine and starts it without
 * knowing the class behind it. Setters and getters share names and differ by their parameters:
 * ImagePlane(p) sets the plane, ImagePlane() returns it.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "volume/VolumeData.h"

namespace Pramo::VolumeRenderer::RenderPrimitives {
// Declarations are enough here, because the interface names these types only inside shared_ptr,
// which accepts an incomplete type.
class ImagePlane;
class Footprint;
}  // namespace Pramo::VolumeRenderer::RenderPrimitives

namespace Pramo::Interfaces {

/// What the render set-up and the animation editor drive: a machine that casts one image.
class IRenderMachine {
 public:
  // Lets a machine be destroyed through a pointer to this interface.
  virtual ~IRenderMachine() = default;
  virtual void start_Raycasting() = 0;
  virtual void do_NormalRayCasting() = 0;
  virtual void do_TwoLevelRayCasting() = 0;
  virtual void do_ImportanceDrivenRayCasting(
      std::shared_ptr<VolumeRenderer::RenderPrimitives::Footprint> n_Footprint) = 0;
  virtual void Data(std::shared_ptr<Volume::DataStructures::VolumeData> n_Data) = 0;
  virtual void TwoLevelRendering(bool n_Value) = 0;
  virtual void ImportanceDrivenRendering(bool n_Value) = 0;
  virtual void SampingDistance(double n_Value) = 0;
  virtual void OpacityThreshold(double n_Value) = 0;
  virtual void GradientThreshold(double n_Value) = 0;
  virtual void ImagePlane(std::shared_ptr<VolumeRenderer::RenderPrimitives::ImagePlane> n_ImagePlane) = 0;
  virtual void GradientEstimationMode(int8_t n_Mode) = 0;
  virtual void DensityInterpolationMode(int8_t n_Mode) = 0;
  virtual void GradientInterpolationMode(int8_t n_Mode) = 0;
  virtual void VoxelIDInterpolationMode(int8_t n_Mode) = 0;
  virtual const std::shared_ptr<VolumeRenderer::RenderPrimitives::ImagePlane>& ImagePlane() const = 0;
  virtual const std::shared_ptr<Volume::DataStructures::VolumeData>& Data() const = 0;
};

}  // namespace Pramo::Interfaces
