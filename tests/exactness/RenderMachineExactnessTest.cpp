// The parallel render machine against itself at other thread counts and against a plain
// one-ray-after-another caster written straight from the casting rules.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/GradientInterpolationWithPreCalcSW.h"
#include "engine/GradientInterpolationWithoutPreCalcSW.h"
#include "engine/ImagePlane.h"
#include "engine/InterpolationSW.h"
#include "engine/RendererSW.h"
#include "math/Matrix4.h"
#include "models/DvrCompositingModelSW.h"
#include "models/LMipCompositingModelSW.h"
#include "render/RenderMachineSW.h"
#include "scene/RenderSetup.h"
#include "support/Scenes.h"

namespace Pramo::Testing {
namespace {

using namespace VolumeRenderer::SWVolumeRenderer;
using CompositingModels::DvrCompositingModelSW;
using CompositingModels::LMipCompositingModelSW;
using Tools::Color;
using Tools::Vector3;
using Volume::DataStructures::Dimensions;
using Volume::DataStructures::VolumeData;
using VolumeRenderer::RenderPrimitives::ImagePlane;
using VolumeRenderer::RenderPrimitives::RaySample;
using View = RenderSetup::StandardView;

// Compares the threaded render machine with a reference caster that handles one ray at a time and
// keeps no more than the state of that ray. Normal and two-level casting are compared with this
// caster byte for byte; importance casting is compared with its own single-threaded frame. Both
// casters work on the same volume and pipelines, and the pipelines carry compositing state, so the
// plain caster clears that state before the first ray and between rays. The view direction left in
// the camera is compared as well, because normalising it again can change its last bits.
constexpr int N = 40;

std::shared_ptr<VolumeData> phantom(bool n_PrecomputeGradients) {
  return ellipsoidHead(N, n_PrecomputeGradients);
}

/// Pipelines by code, one per object; every object shares one transfer function.
void assign(VolumeData& n_Data, const std::vector<int8_t>& n_Codes) {
  auto p = castingTestParameters();
  p.ContourGradient = 0.05;
  p.ToneGradient = 0.05;
  assignPipelines(n_Data, n_Codes, p);
}

struct Camera {
  const char* what;
  double angleY, angleX;
};

std::shared_ptr<ImagePlane> camera(const Camera& c, int16_t n_Resolution) {
  return turnedView({N, N, N}, n_Resolution, c.angleY, c.angleX);
}

// ---- the plain caster ----

void cellBounds(double v, double& d, double& u) {
  // On a grid position floor and ceil agree, and the cell would have no width: 3.25 gives 3 and 4,
  // and 3.0 is widened to 3 and 4 as well.
  d = std::floor(v);
  u = std::ceil(v);
  if (d == u) u = d + 1;
}

// Halves go to the even neighbour in the default rounding mode: 0.5 gives 127.5 and then 128. The
// limits are applied before the cast, since converting a float outside the range of uint8_t is
// undefined.
uint8_t byteOf(float c) {
  const float v = std::nearbyint(c * 255.0f);
  return v <= 0.0f ? 0 : (v >= 255.0f ? 255 : static_cast<uint8_t>(v));
}

/// Normal or two-level casting of every ray in grid order with the objects' own pipelines.
std::vector<uint8_t> plainCast(const std::shared_ptr<VolumeData>& data,
                               const std::shared_ptr<ImagePlane>& plane, Color back, bool twoLevel, double sd,
                               double thrOpacity, double thrGradient, uint8_t grMode) {
  RenderMachineSW geometry(data, plane, back, nullptr);  // only for calculate_IntersectionPoints
  const int R = static_cast<int>(plane->Resolution());
  std::vector<uint8_t> fb(3 * R * R);
  const RenderCalculations::InterpolationSW interpolation;
  std::unique_ptr<Interfaces::IGradientInterpolation> gradients;
  if (data->GradientsPreCalculated())
    gradients = std::make_unique<RenderCalculations::GradientInterpolationWithoutPreCalcSW>();
  else
    gradients = std::make_unique<RenderCalculations::GradientInterpolationWithPreCalcSW>();
  const Interfaces::Color3 bg{back.R / 255.0f, back.G / 255.0f, back.B / 255.0f};
  // Composites the visible samples of all objects along a ray in two-level casting. Nothing but
  // its compositor is used here, so it gets no other models.
  RendererSW second(0, nullptr, nullptr, std::make_shared<DvrCompositingModelSW>());
  // Gives null for a pipeline with another compositor, which is how the code below tells local MIP
  // pipelines apart.
  auto lmipOf = [](Interfaces::IRenderer& r) {
    return dynamic_cast<LMipCompositingModelSW*>(r.getCompositor().get());
  };
  // The pipelines belong to the volume and may carry state from an earlier frame. The
  // local-maximum flag is cleared on its own, next to the compositor's reset.
  for (uint16_t id = 0; id < data->ObjectCount(); ++id) {
    auto& r = *data->getObjectMember(id)->RenderModel();
    r.reset_Compositor();
    if (auto* l = lmipOf(r)) l->LocalMaximumFound(false);
  }
  for (int j = 0; j < R; ++j) {
    for (int i = 0; i < R; ++i) {
      const Vector3 H = plane->getHorizontalViewVector(), V = plane->getVerticalViewVector();
      // Rays start at pixel centres: pixel 0 lies half a step from the corner. Row j = 0 is the
      // bottom row and comes first in the buffer.
      const Vector3 O =
          Vector3::Addition(Vector3::Addition(plane->getCurrentLeftBottomPoint(), H.multSkalar(i + 0.5)),
                            V.multSkalar(j + 0.5));
      const auto points = geometry.calculate_IntersectionPoints(O);
      uint8_t* px = &fb[3 * (j * R + i)];
      if (!points[0]) {
        px[0] = back.R, px[1] = back.G, px[2] = back.B;
        continue;
      }
      // The direction is read again for each ray, after the intersection call, so the ray follows
      // what the camera holds at that moment and not a copy from the start of the frame.
      const Vector3 d = *plane->ViewDirection();
      // A rest shorter than one step is not sampled: a length of 10.7 at distance 1 gives 10
      // samples, at 0 to 9. A path shorter than one step gives none, and the pixel shows the
      // background.
      const int n =
          static_cast<int>(std::floor(Vector3::Subtraction(*points[1], *points[0]).magnitude() / sd));
      Vector3 pos = *points[0];
      bool terminated = false;
      auto& general = *data->getGeneralDataObject().RenderModel();
      std::vector<RaySample> collected;
      std::vector<uint16_t> used;
      if (!twoLevel) {
        general.reset_Compositor();
        if (auto* l = lmipOf(general)) l->LocalMaximumFound(false);
      } else {
        second.reset_Compositor();
      }
      // The position is built up by repeated addition. Computing it as start plus k steps would
      // round differently and could change bytes. The step stands in the loop header so that a
      // continue still moves on.
      for (int k = 0; k < n; ++k, pos = Vector3::Addition(pos, d.multSkalar(sd))) {
        if (!twoLevel) {
          // Tested before the sample is taken, so a ray that crosses the threshold at its last
          // sample is not marked as terminated and still gets the background.
          if (general.getOpacity() > thrOpacity) {
            terminated = true;
            break;
          }
          // A found local maximum ends the ray without marking it as terminated, so the background
          // is still composited.
          if (auto* l = lmipOf(general); l && l->LocalMaximumFound()) break;
        }
        RaySample s(pos);
        double xd, xu, yd, yu, zd, zu;
        cellBounds(pos.X(), xd, xu);
        cellBounds(pos.Y(), yd, yu);
        cellBounds(pos.Z(), zd, zu);
        s.Density(interpolation.interpolate_Density(1, s, *data, xd, xu, yd, yu, zd, zu));
        if (twoLevel) s.ObjectID(interpolation.interpolate_ObjectID(0, s, *data, xd, xu, yd, yu, zd, zu));
        auto& r = twoLevel ? *data->getObjectMember(s.ObjectID())->RenderModel() : general;
        if (twoLevel) {
          // Only this object is finished; samples of other objects further along the ray still
          // count, so the loop goes on.
          if (auto* l = lmipOf(r); l && l->LocalMaximumFound()) continue;
        }
        RaySample& c = r.doClassification(s);
        // Invisible samples leave before the gradient is computed.
        if (!(c.Opacity() > 0)) continue;
        if (r.need_GradientEstimation()) {
          c.Gradient(*gradients->interpolateGradient(1, grMode, c, *data, xd, xu, yd, yu, zd, zu));
          if (c.Gradient().ScaledLength() < thrGradient) continue;
        }
        RaySample& sh = r.doShading(c);
        r.doCompositing(sh);
        // The object's own compositor sees the sample first, which lets a local MIP pipeline
        // notice its maximum; the sample is then kept for the second pass. The ID list may hold
        // duplicates, which only repeat a reset.
        if (twoLevel) {
          collected.emplace_back(sh.Color(), sh.Opacity(), sh.ObjectID());
          used.push_back(sh.ObjectID());
        }
      }
      Interfaces::IRenderer& out = twoLevel ? static_cast<Interfaces::IRenderer&>(second) : general;
      if (twoLevel) {
        for (const auto& s : collected) {
          // This test includes equality, unlike the one for normal casting: at a threshold of 1.0
          // an opacity of exactly 1.0 stops a two-level ray but not a normal one.
          if (second.getOpacity() >= thrOpacity) {
            terminated = true;
            break;
          }
          second.doCompositing(s);
        }
      }
      if (!terminated) out.doCompositingBackground(bg);
      for (int c = 0; c < 3; ++c) px[c] = byteOf(out.getIntensity()[c]);
      // Only pipelines that composited a sample on this ray are cleared, so that the next ray
      // starts without their opacity or found maximum.
      for (uint16_t id : used) {
        auto& r = *data->getObjectMember(id)->RenderModel();
        r.reset_Compositor();
        if (auto* l = lmipOf(r)) l->LocalMaximumFound(false);
      }
    }
  }
  return fb;
}

struct Frame {
  std::vector<uint8_t> bytes;
  Vector3 directionAfter;
};

// Sampling distance and gradient threshold are left at the machine's defaults; the values 1.0 and
// 0.01 that the tests hand to plainCast have to agree with them.
Frame machineCast(const std::shared_ptr<VolumeData>& data, const Camera& cam, int16_t R, int threads,
                  bool twoLevel, bool importance, double thrOpacity, uint8_t grMode) {
  auto plane = camera(cam, R);
  lightScene(*data, *plane);
  RenderMachineSW machine(data, plane, Color(20, 30, 200), nullptr);
  machine.setThreadCount(threads);
  machine.TwoLevelRendering(twoLevel);
  machine.ImportanceDrivenRendering(importance);
  machine.OpacityThreshold(thrOpacity);
  machine.GradientEstimationMode(static_cast<int8_t>(grMode));
  machine.start_Raycasting();
  return {*machine.getFrameBuffer(), *plane->ViewDirection()};
}

// Packs each pixel into one number, so 20, 30, 200 becomes 0x141EC8, and counts the different
// ones.
size_t distinctPixels(const std::vector<uint8_t>& fb) {
  std::set<uint32_t> seen;
  for (size_t k = 0; k + 2 < fb.size(); k += 3)
    seen.insert(uint32_t{fb[k]} << 16 | uint32_t{fb[k + 1]} << 8 | fb[k + 2]);
  return seen.size();
}

// A rotation whose view direction changes its last bits when normalised again.
Camera inexactCamera() {
  // Tries turns in steps of 0.01 and returns the first whose direction is not reproduced by
  // normalising it once more. TheRotatedCameraIsNotExact checks whichever camera comes back.
  for (double a = 0.1; a < 1.5; a += 0.01) {
    const Camera c{"rotated", a, 0.37};
    Vector3 v = *camera(c, 8)->ViewDirection();
    const Vector3 before = v;
    if (!(v.normalize() == before)) return c;
  }
  return {"rotated", 0.43, 0.37};
}

// Guards the premise of the other tests: with a direction that survives normalising unchanged,
// comparing directionAfter would show little.
TEST(RenderMachineExactness, TheRotatedCameraIsNotExact) {
  Vector3 v = *camera(inexactCamera(), 8)->ViewDirection();
  const Vector3 before = v;
  EXPECT_FALSE(v.normalize() == before);
}

TEST(RenderMachineExactness, NormalCastingMatchesThePlainCasterAtEveryThreadCount) {
  const Camera cameras[] = {{"along +z", 0, 0}, inexactCamera()};
  for (bool precomputed : {true, false}) {
    auto data = phantom(precomputed);
    for (int8_t code = 0; code <= 6; ++code) {
      assign(*data, {code});
      for (const Camera& cam : cameras) {
        SCOPED_TRACE(testing::Message()
                     << "code " << int(code) << ", " << cam.what << ", precomputed " << precomputed);
        const int16_t R = precomputed ? 24 : 12;
        // Code 0 runs with a threshold of 0.9, so that early termination can take part; the other
        // codes use 1.0.
        const double thr = code == 0 ? 0.9 : 1.0;
        auto plane = camera(cam, R);
        lightScene(*data, *plane);
        const auto expected = plainCast(data, plane, Color(20, 30, 200), false, 1.0, thr, 0.01, 0);
        // Taken after plainCast, from the camera it worked on, so it includes what casting did to
        // the direction.
        const Vector3 expectedDirection = *plane->ViewDirection();
        EXPECT_GT(distinctPixels(expected), 8u);
        for (int threads : {1, 4, 0}) {
          const Frame f = machineCast(data, cam, R, threads, false, false, thr, 0);
          EXPECT_EQ(f.bytes, expected) << "threads " << threads;
          EXPECT_EQ(f.directionAfter, expectedDirection);
        }
      }
    }
  }
}

TEST(RenderMachineExactness, TwoLevelCastingMatchesThePlainCasterAtEveryThreadCount) {
  const Camera cameras[] = {{"along +z", 0, 0}, inexactCamera()};
  const std::vector<std::vector<int8_t>> pipelines = {{0, 2, 1, 4}, {3, 5, 6, 0}, {0}};
  auto data = phantom(true);
  for (const auto& codes : pipelines) {
    assign(*data, codes);
    for (const Camera& cam : cameras) {
      // At 1.0 a ray stops only when it is fully opaque, at 0.6 well before, which exercises the
      // cut in the second pass.
      for (double thr : {1.0, 0.6}) {
        SCOPED_TRACE(testing::Message()
                     << "codes from " << int(codes[0]) << ", " << cam.what << ", threshold " << thr);
        auto plane = camera(cam, 24);
        lightScene(*data, *plane);
        const auto expected = plainCast(data, plane, Color(20, 30, 200), true, 1.0, thr, 0.01, 1);
        EXPECT_GT(distinctPixels(expected), 8u);
        for (int threads : {1, 4, 0})
          EXPECT_EQ(machineCast(data, cam, 24, threads, true, false, thr, 1).bytes, expected)
              << "threads " << threads;
      }
    }
  }
}

TEST(RenderMachineExactness, TwoLevelEqualsNormalForOneDvrPipeline) {
  // Every object with the same Phong DVR pipeline and no ray reaching the threshold.
  auto data = phantom(true);
  // With one code for all objects, the second pass composites the same samples in the same order
  // as normal casting does, so the object borders must leave no trace.
  assign(*data, {0});
  for (const Camera& cam : {Camera{"along +z", 0, 0}, inexactCamera()}) {
    SCOPED_TRACE(cam.what);
    EXPECT_EQ(machineCast(data, cam, 24, 0, true, false, 1.0, 0).bytes,
              machineCast(data, cam, 24, 0, false, false, 1.0, 0).bytes);
  }
}

TEST(RenderMachineExactness, ImportanceCastingIsTheSameAtEveryThreadCount) {
  const std::vector<std::vector<int8_t>> pipelines = {{0, 0, 0, 0}, {0, 2, 6, 4}};
  auto data = phantom(true);
  data->setIPramoCompositingModel(RenderSetup::createImportanceModel(1.5, 0.8));
  for (const auto& codes : pipelines) {
    assign(*data, codes);
    for (const Camera& cam : {Camera{"along +z", 0, 0}, inexactCamera()}) {
      for (uint8_t grMode : {0, 1}) {
        SCOPED_TRACE(testing::Message() << cam.what << ", estimation " << int(grMode));
        // The plain caster has no importance mode, so the single-threaded frame is the reference
        // here.
        const Frame one = machineCast(data, cam, 24, 1, true, true, 1.0, grMode);
        // Importance differs from plain two-level casting here (the lesion is cut free).
        EXPECT_NE(one.bytes, machineCast(data, cam, 24, 1, true, false, 1.0, grMode).bytes);
        for (int threads : {4, 0}) {
          const Frame f = machineCast(data, cam, 24, threads, true, true, 1.0, grMode);
          EXPECT_EQ(f.bytes, one.bytes) << "threads " << threads;
          EXPECT_EQ(f.directionAfter, one.directionAfter);
        }
      }
    }
  }
}

/// A layer of one density at the far end of the rays: every ray crosses the threshold at the same
/// sample, and some threshold of the sweep falls just before the last one, where the ray ends
/// without a check and still takes the background.
TEST(RenderMachineExactness, TheThresholdIsCheckedBeforeEverySampleButNotAfterTheLast) {
  auto data = std::make_shared<VolumeData>(Dimensions{N, N, N}, uint16_t{4096});
  data->addGeneralObject("Allgemein", 0, nullptr);
  for (uint16_t z = 0; z < N; ++z)
    for (uint16_t y = 0; y < N; ++y)
      for (uint16_t x = 0; x < N; ++x) {
        // The last six slices, z = 34 to 39, hold density 1200 and the rest 0. The gradient is the
        // same everywhere and is declared as precalculated below, so no estimate at the layer's
        // edge makes rays differ.
        data->addVoxel(x, y, z, z >= N - 6 ? 1200 : 0, 0);
        data->VoxelDataset().setVoxelGradient(x, y, z, {0.0f, 30.0f, -400.0f});
      }
  data->GradientsPreCalculated(true);
  data->createGeneralPramoObjects();
  assign(*data, {0});
  int endings = 0;
  for (double thr = 0.01; thr < 1.0; thr += 0.0025) {
    SCOPED_TRACE(testing::Message() << "threshold " << thr);
    auto plane = camera({"along +z", 0, 0}, 8);
    lightScene(*data, *plane);
    const auto expected = plainCast(data, plane, Color(20, 30, 200), false, 1.0, thr, 0.01, 0);
    const Frame f = machineCast(data, {"along +z", 0, 0}, 8, 1, false, false, thr, 0);
    ASSERT_EQ(f.bytes, expected);
    // Counts the thresholds where one more step of 0.0025 changes the picture, meaning that the
    // rays then end at another sample. Without such a change the sweep would have tested a single
    // ending over and over.
    endings += expected != machineCast(data, {"along +z", 0, 0}, 8, 1, false, false, thr + 0.0025, 0).bytes;
  }
  EXPECT_GT(endings, 0) << "the sweep passes the sample where rays end";
}

}  // namespace
}  // namespace Pramo::Testing
