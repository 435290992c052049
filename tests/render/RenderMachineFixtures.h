#pragma once

// Small hand-made volumes, planes and pipeline stages for the render machine's tests.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/IClassificationModel.h"
#include "engine/ICompositingModel.h"
#include "engine/IRenderer.h"
#include "engine/IShadingModel.h"
#include "engine/ImagePlane.h"
#include "engine/RaySample.h"
#include "engine/RendererSW.h"
#include "math/Vector3.h"
#include "ports/Ports.h"
#include "support/Volumes.h"
#include "volume/VolumeData.h"

namespace Pramo::Testing {

using Interfaces::Color3;
using RenderPrimitives_RaySample = VolumeRenderer::RenderPrimitives::RaySample;
using Volume::DataStructures::Dimensions;
using Volume::DataStructures::VolumeData;
using VolumeRenderer::RenderPrimitives::ImagePlane;

/// Every sample gets the same opacity.
class ConstClassification final : public Interfaces::IClassificationModel {
 public:
  explicit ConstClassification(float n_Opacity) : m_Opacity(n_Opacity) {}
  RenderPrimitives_RaySample& doClassification(RenderPrimitives_RaySample& s) const override {
    s.Opacity(m_Opacity);
    return s;
  }
  std::unique_ptr<IClassificationModel> clone() const override {
    return std::make_unique<ConstClassification>(*this);
  }

 private:
  float m_Opacity;
};

/// What a recording shader saw: position and gradient of a shaded sample.
struct ShadedSample {
  Tools::Vector3 coords;
  bool hasGradient = false;
  double scaledLength = 0.0;
  uint16_t density = 0;
};
struct ShadingLog {
  std::mutex mutex;
  std::vector<ShadedSample> samples;
};

/// Colours every sample with one colour (or by a function of its position) and records it when
/// given a log. Clones share the log.
class TestShading final : public Interfaces::IShadingModel {
 public:
  explicit TestShading(Color3 n_Color, std::shared_ptr<ShadingLog> n_Log = nullptr)
      : m_Color(n_Color), m_Log(std::move(n_Log)) {}
  explicit TestShading(std::function<Color3(const Tools::Vector3&)> n_ColorOf)
      : m_ColorOf(std::move(n_ColorOf)) {}
  RenderPrimitives_RaySample& doShading(RenderPrimitives_RaySample& s) override {
    if (m_Log) {
      std::lock_guard lock(m_Log->mutex);
      m_Log->samples.push_back(
          {s.Coords(), s.hasGradient(), s.hasGradient() ? s.Gradient().ScaledLength() : 0.0, s.Density()});
    }
    s.Color(m_ColorOf ? m_ColorOf(s.Coords()) : m_Color);
    return s;
  }
  std::unique_ptr<IShadingModel> clone() const override { return std::make_unique<TestShading>(*this); }

 private:
  Color3 m_Color{1.0f, 1.0f, 1.0f};
  std::function<Color3(const Tools::Vector3&)> m_ColorOf;
  std::shared_ptr<ShadingLog> m_Log;
};

/// Counts the images it is handed.
class RecordingCanvas final : public Interfaces::IOpenGLCanvas {
 public:
  void drawImage(std::shared_ptr<Interfaces::FrameBuffer> n_FrameBuffer) override {
    ++draws;
    last = std::move(n_FrameBuffer);
  }
  std::atomic<int> draws{0};
  std::shared_ptr<Interfaces::FrameBuffer> last;
};

inline std::shared_ptr<Interfaces::IRenderer> makeRenderer(
    int8_t n_Code, std::shared_ptr<Interfaces::IClassificationModel> c,
    std::shared_ptr<Interfaces::IShadingModel> s, std::shared_ptr<Interfaces::ICompositingModel> m) {
  return std::make_shared<VolumeRenderer::SWVolumeRenderer::RendererSW>(n_Code, std::move(c), std::move(s),
                                                                        std::move(m));
}

/// A data set whose voxel (x, y, z) holds voxel(x, y, z) = (density, object ID); objects 0 …
/// renderers.size() − 1 get the given pipelines (and importances).
inline std::shared_ptr<VolumeData> makeVolume(
    const Dimensions& n_Dims, const std::function<std::pair<uint16_t, uint16_t>(int, int, int)>& voxel,
    const std::vector<std::shared_ptr<Interfaces::IRenderer>>& renderers,
    const std::vector<uint16_t>& importances = {}) {
  std::vector<SceneObject> objects;
  for (size_t k = 0; k < renderers.size(); ++k)
    objects.push_back({k == 0 ? std::string("Allgemein") : "object " + std::to_string(k),
                       k < importances.size() ? importances[k] : uint16_t{0}, renderers[k]});
  return segmentedDataSet(n_Dims, objects, voxel);
}

/// A plane at depth z looking along +z over [x0, x1] × [y0, y1].
inline std::shared_ptr<ImagePlane> planeAlongZ(double x0, double y0, double x1, double y1, double z,
                                               int16_t n_Resolution, const Dimensions& n_Dims) {
  using V = Tools::Vector3;
  return std::make_shared<ImagePlane>(V(x0, y1, z), V(x1, y1, z), V(x0, y0, z), V(x1, y0, z), n_Resolution,
                                      n_Dims);
}

}  // namespace Pramo::Testing
