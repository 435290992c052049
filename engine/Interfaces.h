#pragma once

// The interfaces of the render pipeline, with their operations in slot order.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/FootprintElement.h"
#include "engine/RaySample.h"
#include "math/Gradient.h"
#include "math/Vector3.h"
#include "volume/IGradientEstimation.h"
#include "volume/VolumeData.h"

namespace Pramo::VolumeRenderer::RenderPrimitives {
class ImagePlane;
class Footprint;
}  // namespace Pramo::VolumeRenderer::RenderPrimitives

namespace Pramo::Interfaces {

using RenderPrimitives_RaySample = VolumeRenderer::RenderPrimitives::RaySample;
using Color3 = std::array<float, 3>;
/// The frame buffer: 3·R·R bytes, red, green, blue per pixel, shared by reference.
using FrameBuffer = std::vector<uint8_t>;

/// Turns a sample's density into its opacity.
class IClassificationModel {
 public:
  virtual ~IClassificationModel() = default;
  virtual RenderPrimitives_RaySample& doClassification(RenderPrimitives_RaySample& n_RaySample) const = 0;
  /// A copy for another render worker (shared transfer functions stay shared).
  virtual std::unique_ptr<IClassificationModel> clone() const = 0;
};

/// Gives a classified sample its colour (some models change its opacity too).
class IShadingModel {
 public:
  virtual ~IShadingModel() = default;
  virtual RenderPrimitives_RaySample& doShading(RenderPrimitives_RaySample& n_RaySample) = 0;
  /// A copy for another render worker: per-sample scratch state is the copy's own.
  virtual std::unique_ptr<IShadingModel> clone() const = 0;
  /// Models that hold the image plane's view-direction vector itself (not a copy) switch to n_To
  /// when they hold n_From; a render worker uses this to give its copies its own vector.
  virtual void rebindViewDirection(const std::shared_ptr<Tools::Vector3>& /*n_From*/,
                                   const std::shared_ptr<Tools::Vector3>& /*n_To*/) {}
};

/// Accumulates the samples of one ray; holds the state of the ray being cast.
class ICompositingModel {
 public:
  virtual ~ICompositingModel() = default;
  virtual void doCompositing(const RenderPrimitives_RaySample& n_RaySample) = 0;
  virtual void doCompositingBackground(const Color3& n_BackColor) = 0;
  virtual void resetValues() = 0;
  virtual void Intensity(const Color3& n_Intensity) = 0;
  virtual void Opacity(float n_Opacity) = 0;
  virtual const Color3& Intensity() const = 0;
  virtual float Opacity() const = 0;
  virtual std::unique_ptr<ICompositingModel> clone() const = 0;
};

/// One object's render pipeline: classification, shading, compositing and the render-mode code.
class IRenderer {
 public:
  virtual ~IRenderer() = default;
  virtual RenderPrimitives_RaySample& doClassification(RenderPrimitives_RaySample& n_RaySample) = 0;
  virtual RenderPrimitives_RaySample& doShading(RenderPrimitives_RaySample& n_RaySample) = 0;
  virtual void doCompositing(const RenderPrimitives_RaySample& n_RaySample) = 0;
  virtual void doCompositingBackground(const Color3& n_BackColor) = 0;
  virtual void setClassificator(std::shared_ptr<IClassificationModel> n_Model) = 0;
  virtual void setShader(std::shared_ptr<IShadingModel> n_Model) = 0;
  virtual void setCompositor(std::shared_ptr<ICompositingModel> n_Model) = 0;
  virtual const std::shared_ptr<IClassificationModel>& getClassificator() const = 0;
  virtual const std::shared_ptr<IShadingModel>& getShader() const = 0;
  virtual const std::shared_ptr<ICompositingModel>& getCompositor() const = 0;
  virtual bool need_GradientEstimation() const = 0;
  virtual void reset_Compositor() = 0;
  virtual const Color3& getIntensity() const = 0;
  virtual float getOpacity() const = 0;
  virtual void setRenderMode(int8_t n_RenderMode) = 0;
  virtual int8_t getRenderMode() const = 0;
  /// A deep copy of the three models for another render worker (transfer functions shared).
  virtual std::unique_ptr<IRenderer> clone() const = 0;
};

/// Levels of sparseness of one ray: object ID → level in [0, 1]; an absent ID counts as 0.
/// Object IDs have 4 bits, so a fixed table serves without allocating per ray.
class LevelsOfSparseness {
 public:
  static constexpr int CAPACITY = 16;
  void clear() { m_Present = 0; }
  bool empty() const { return m_Present == 0; }
  void set(uint16_t n_ObjectID, float n_Level) {
    if (n_ObjectID >= CAPACITY) return;
    m_Levels[n_ObjectID] = n_Level;
    m_Present |= uint32_t{1} << n_ObjectID;
  }
  bool contains(uint16_t n_ObjectID) const {
    return n_ObjectID < CAPACITY && (m_Present & (uint32_t{1} << n_ObjectID)) != 0;
  }
  /// The level of the object, 0 when it has no entry.
  float level(uint16_t n_ObjectID) const { return contains(n_ObjectID) ? m_Levels[n_ObjectID] : 0.0f; }

 private:
  std::array<float, CAPACITY> m_Levels{};
  uint32_t m_Present = 0;
};

using FootprintArrayList = std::vector<VolumeRenderer::RenderPrimitives::FootprintElement>;

/// Scales a sample's contribution by its object's level of sparseness.
class IPramoModulationModel {
 public:
  virtual ~IPramoModulationModel() = default;
  virtual RenderPrimitives_RaySample& doModulation(RenderPrimitives_RaySample& n_RaySample,
                                                   const LevelsOfSparseness& n_LevelsOfSparseness) const = 0;
  virtual std::unique_ptr<IPramoModulationModel> clone() const = 0;
};

/// Importance compositing: per ray, levels of sparseness from the ray's footprint list.
class IPramoCompositingModel {
 public:
  virtual ~IPramoCompositingModel() = default;
  virtual void doCompositing() = 0;
  virtual RenderPrimitives_RaySample& modifyRaySample(RenderPrimitives_RaySample& n_RaySample) = 0;
  /// The footprint list of the next ray (shared with the footprint, not owned; may be null).
  virtual void setFootprintArrayList(const FootprintArrayList* n_Footprint) = 0;
  virtual double getCountersinkSlope() const = 0;
  virtual double getGradientScaleFactor() const = 0;
  virtual std::unique_ptr<IPramoCompositingModel> clone() const = 0;
};

/// Density and object-ID reconstruction at a sample's position from its cell's eight voxels.
class IInterpolation {
 public:
  virtual ~IInterpolation() = default;
  virtual uint16_t interpolate_Density(uint8_t intMode, const RenderPrimitives_RaySample& n_RaySample,
                                       const Volume::DataStructures::VolumeData& n_DataSet, double x_down,
                                       double x_up, double y_down, double y_up, double z_down,
                                       double z_up) const = 0;
  virtual uint16_t interpolate_ObjectID(uint8_t intMode, const RenderPrimitives_RaySample& n_RaySample,
                                        const Volume::DataStructures::VolumeData& n_DataSet, double x_down,
                                        double x_up, double y_down, double y_up, double z_down,
                                        double z_up) const = 0;
};

/// Gradient reconstruction at a sample's position; absent for an unknown interpolation code.
class IGradientInterpolation {
 public:
  virtual ~IGradientInterpolation() = default;
  virtual std::optional<Tools::Gradient> interpolateGradient(
      uint8_t intMode, uint8_t grMode, const RenderPrimitives_RaySample& n_RaySample,
      const Volume::DataStructures::VolumeData& n_DataSet, double x_down, double x_up, double y_down,
      double y_up, double z_down, double z_up) const = 0;
};

/// Receives a finished frame buffer (implemented by the canvases). Called from the render worker.
class IOpenGLCanvas {
 public:
  virtual ~IOpenGLCanvas() = default;
  virtual void drawImage(std::shared_ptr<FrameBuffer> n_FrameBuffer) = 0;
};

}  // namespace Pramo::Interfaces
