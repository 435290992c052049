/*
 * Checks how control positions, parameters and a transfer function become views, pipelines, lights
 * and a configured machine. Pipelines are inspected by casting their classificator, shader and
 * compositor to the expected types, views and lights by their vectors, and the machine by
 * comparing whole pictures. Pipelines have to be attached to the objects before
 * refreshViewDependent(), because that call writes the plane's and the light's vectors into their
 * shaders. The tests have no fixture, so the expected defaults hold only while the static defaults
 * of DataLoader are unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/ImagePlane.h"
#include "engine/LinearClassificationModelSW.h"
#include "engine/RendererSW.h"
#include "engine/TFClassificationModelSW.h"
#include "math/Error.h"
#include "models/ContourShadingModelSW.h"
#include "models/DvrCompositingModelSW.h"
#include "models/LMipCompositingModelSW.h"
#include "models/Light.h"
#include "models/MipShadingModelSW.h"
#include "models/PhongShadingModelSW.h"
#include "models/PramoMImPCompositingModelSW.h"
#include "models/ToneShadingModelSW.h"
#include "render/RenderMachineFixtures.h"
#include "render/RenderMachineSW.h"
#include "scene/RenderSetup.h"
#include "volume/DataLoader.h"
#include "volume/Transferfunction.h"

namespace Pramo::Testing {
namespace {

using namespace VolumeRenderer::SWVolumeRenderer;
using ClassificationModels::LinearClassificationModelSW;
using ClassificationModels::TFClassificationModelSW;
using CompositingModels::DvrCompositingModelSW;
using CompositingModels::LMipCompositingModelSW;
using ShadingModels::ContourShadingModelSW;
using ShadingModels::MipShadingModelSW;
using ShadingModels::PhongShadingModelSW;
using ShadingModels::ToneShadingModelSW;
using Tools::Color;
using Tools::Vector3;
using Volume::DataStructures::Transferfunction;
using View = RenderSetup::StandardView;

TEST(RenderSetup, ControlConversions) {
  EXPECT_EQ(RenderSetup::samplingDistanceFromTrack(1), 0.1);
  // The comparison is exact: 7 * 0.1 gives 0.7000000000000001 in double, while 7 / 10.0 gives the
  // expected 0.7.
  EXPECT_EQ(RenderSetup::samplingDistanceFromTrack(7), 0.7);
  EXPECT_EQ(RenderSetup::samplingDistanceFromTrack(20), 2.0);
  // One track step is 32 pixels: 16 × 32 = 512.
  EXPECT_EQ(RenderSetup::imageResolutionFromTrack(16), 512);
  // A plain cast would give 0.800000011920929; the conversion has to return the double nearest to
  // the decimal that the float stands for.
  EXPECT_EQ(RenderSetup::decimalToDouble(0.8f), 0.8);
  EXPECT_EQ(RenderSetup::decimalToDouble(0.01f), 0.01);
  EXPECT_EQ(RenderSetup::thresholdTrackFromDefault(1.0f), 100);
  EXPECT_EQ(RenderSetup::thresholdTrackFromDefault(0.125f), 12);  // 12.5 → even

  const auto p = RenderSetup::PipelineParameters::fromDefaults();
  EXPECT_EQ(p.Ambient, 0.5);
  EXPECT_EQ(p.Diffuse, 0.8);
  EXPECT_EQ(p.SpExponent, 10.0);
  EXPECT_EQ(p.MipThreshold, 255.0f);
  EXPECT_EQ(p.ContourGradient, 0.4);
  EXPECT_EQ(p.ContourExponent, 4.0);
  // The contour threshold is a fraction, here the 1.0 that track 100 stands for, while the MIP
  // threshold above is a density.
  EXPECT_EQ(p.ContourThreshold, 1.0f);
  EXPECT_EQ(p.ToneGradient, 0.2);
  EXPECT_EQ(p.ToneWarmColor, Color(255, 255, 0));
  const auto s = RenderSetup::MachineSettings::fromDefaults();
  EXPECT_EQ(s.SamplingDistance, 0.7);
  EXPECT_EQ(s.OpacityThreshold, 1.0);
  EXPECT_EQ(s.GradientThreshold, 0.01);
  EXPECT_EQ(s.GradientEstimationMode, 1);
  EXPECT_EQ(s.DensityInterpolationMode, 1);
  // For the interpolation modes 0 is nearest neighbour and 1 trilinear, so by default densities
  // are interpolated but voxel IDs are not.
  EXPECT_EQ(s.VoxelIDInterpolationMode, 0);
}

// The plane is a square as wide as the longer visible edge, centred on the volume and as far from
// the near face as it is wide. For 256×128×100 along +Z the side is 256, the margin in y is (256 −
// 128) / 2 = 64, so y runs from -64 to 192, and the plane lies at z = -256. Against +Z it lies at
// 100 + 256 = 356.
TEST(RenderSetup, StandardViews) {
  struct Case {
    const char* what;
    View view;
    Dimensions dims;
    // The order also fixes which way is up: from bottom to upper. In the turned view along +X, y
    // falls from 200 to 0 on that way, so the picture's upper edge is at y = 0.
    std::array<Vector3, 4> corners;  // LBottom, LUpper, RUpper, RBottom
    Vector3 direction;
  };
  // The two cases with an odd difference show that the margins are not treated alike: 101×100 has
  // its y margin of 0.5 rounded to 0, while 100×101 keeps the 0.5 in x and starts at -0.5.
  const Case cases[] = {
      {"256×128×100 along +Z",
       View::AlongZ,
       {256, 128, 100},
       {Vector3(0, -64, -256), Vector3(0, 192, -256), Vector3(256, 192, -256), Vector3(256, -64, -256)},
       {0, 0, 1}},
      // (101 − 100) / 2 = 0.5 rounds to the even 0.
      {"101×100×10 along +Z",
       View::AlongZ,
       {101, 100, 10},
       {Vector3(0, 0, -101), Vector3(0, 101, -101), Vector3(101, 101, -101), Vector3(101, 0, -101)},
       {0, 0, 1}},
      {"100×101×10 along +Z",
       View::AlongZ,
       {100, 101, 10},
       {Vector3(-0.5, 0, -101), Vector3(-0.5, 101, -101), Vector3(100.5, 101, -101), Vector3(100.5, 0, -101)},
       {0, 0, 1}},
      {"100×100×300 along +X",
       View::AlongX,
       {100, 100, 300},
       {Vector3(-300, -100, 300), Vector3(-300, 200, 300), Vector3(-300, 200, 0), Vector3(-300, -100, 0)},
       {1, 0, 0}},
      {"100×200×50 along +X, turned",
       View::AlongX,
       {100, 200, 50},
       {Vector3(-200, 200, -75), Vector3(-200, 0, -75), Vector3(-200, 0, 125), Vector3(-200, 200, 125)},
       {1, 0, 0}},
      {"300×100×100 along +Y",
       View::AlongY,
       {300, 100, 100},
       {Vector3(300, -300, 200), Vector3(0, -300, 200), Vector3(0, -300, -100), Vector3(300, -300, -100)},
       {0, 1, 0}},
      {"100×100×300 along +Y",
       View::AlongY,
       {100, 100, 300},
       {Vector3(200, -300, 300), Vector3(-100, -300, 300), Vector3(-100, -300, 0), Vector3(200, -300, 0)},
       {0, 1, 0}},
      // From the other side: the plane beyond the far face, looking back, up along a positive axis.
      {"256×128×100 against +Z",
       View::AgainstZ,
       {256, 128, 100},
       {Vector3(256, -64, 356), Vector3(256, 192, 356), Vector3(0, 192, 356), Vector3(0, -64, 356)},
       {0, 0, -1}},
      {"100×200×50 against +X, turned upright",
       View::AgainstX,
       {100, 200, 50},
       {Vector3(300, 0, -75), Vector3(300, 200, -75), Vector3(300, 200, 125), Vector3(300, 0, 125)},
       {-1, 0, 0}},
      {"300×100×100 against +Y, turned upright",
       View::AgainstY,
       {300, 100, 100},
       {Vector3(0, 400, 200), Vector3(300, 400, 200), Vector3(300, 400, -100), Vector3(0, 400, -100)},
       {0, -1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto plane = RenderSetup::createStandardView(c.view, c.dims, 512);
    EXPECT_EQ(plane->getCurrentLeftBottomPoint(), c.corners[0]);
    EXPECT_EQ(plane->getCurrentLeftUpperPoint(), c.corners[1]);
    EXPECT_EQ(plane->getCurrentRightUpperPoint(), c.corners[2]);
    EXPECT_EQ(plane->getCurrentRightBottomPoint(), c.corners[3]);
    EXPECT_NEAR(plane->ViewDirection()->X(), c.direction.X(), 1e-12);
    EXPECT_NEAR(plane->ViewDirection()->Y(), c.direction.Y(), 1e-12);
    EXPECT_NEAR(plane->ViewDirection()->Z(), c.direction.Z(), 1e-12);
    EXPECT_EQ(plane->Resolution(), 512.0);
  }
  // A cast can produce a view that no enumerator names, and such a value has to throw instead of
  // yielding corners.
  EXPECT_THROW(RenderSetup::standardViewCorners(static_cast<View>(6), {1, 1, 1}), Error);
}

// The code picks all three stages. Codes 0, 2, 4 and 6 classify by transfer function, 1, 3 and 5
// linearly. The shader is Phong for 0, MIP for 1 and 6, contour for 2 and 3, tone for 4 and 5. DVR
// compositing goes with 0, 2 and 4, LMIP with the others.
TEST(RenderSetup, PipelinesOfEveryCode) {
  // Within one shader the numbers all differ, so two parameters passed in the wrong order are
  // noticed.
  RenderSetup::PipelineParameters p;
  p.Ambient = 0.1;
  p.Diffuse = 0.2;
  p.Specular = 0.3;
  p.SpExponent = 7;
  p.DepthK1 = 2;
  p.DepthK2 = 0.5;
  p.MipColor = Color(10, 128, 255);
  p.MipThreshold = 300.0f;
  p.ContourGradient = 0.25;
  p.ContourExponent = 3;
  p.ContourColor = Color(1, 2, 3);
  p.ContourKTF = 0.75f;
  p.ContourThreshold = 0.42f;
  p.ToneGradient = 0.35;
  p.ToneKW = 0.6;
  p.ToneKC = 0.4;
  p.ToneKTF = 0.3f;
  p.ToneThreshold = 0.17f;
  p.LightOffsetDirection = Vector3(0, 1, 0);
  auto tf = Transferfunction::CreateGeneralTransfer(4096);

  for (int8_t code = 0; code <= 6; ++code) {
    SCOPED_TRACE(int(code));
    const auto renderer = RenderSetup::createPipeline(code, p, tf);
    // A failed ASSERT leaves the whole test, so the codes after it are not checked; it is used
    // where the next lines dereference the pointer.
    ASSERT_TRUE(renderer);
    EXPECT_EQ(renderer->getRenderMode(), code);
    const bool usesTF = code == 0 || code == 2 || code == 4 || code == 6;
    if (usesTF) {
      // The cast gives null for any other classificator, which makes it a check of the type as
      // well.
      auto* c = dynamic_cast<TFClassificationModelSW*>(renderer->getClassificator().get());
      ASSERT_TRUE(c);
      // Pointers are compared: the pipeline has to share the function it was given, not hold an
      // equal copy.
      EXPECT_EQ(c->TransferFunc(), tf);
    } else {
      auto* c = dynamic_cast<LinearClassificationModelSW*>(renderer->getClassificator().get());
      ASSERT_TRUE(c);
      // The linear scope comes from the static value of DataLoader, neither from the parameters
      // nor from the function passed in.
      EXPECT_EQ(c->DensityScope(), Volume::DataLoader::DensityScope);
    }
    auto* shader = renderer->getShader().get();
    // Null for the codes with DVR compositing, hence the ASSERT in the branches that use it.
    auto* lmip = dynamic_cast<LMipCompositingModelSW*>(renderer->getCompositor().get());
    const bool dvr = dynamic_cast<DvrCompositingModelSW*>(renderer->getCompositor().get()) != nullptr;
    switch (code) {
      case 0: {
        auto* s = dynamic_cast<PhongShadingModelSW*>(shader);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->Ambient(), 0.1);
        EXPECT_EQ(s->Diffuse(), 0.2);
        EXPECT_EQ(s->Specular(), 0.3);
        EXPECT_EQ(s->SpExponent(), 7);
        EXPECT_EQ(s->DepthK1(), 2);
        EXPECT_EQ(s->DepthK2(), 0.5);
        EXPECT_EQ(s->TransferFunc(), tf);
        EXPECT_TRUE(dvr);
        break;
      }
      case 1:
      // Codes 1 and 6 differ only in their classification, which was checked above, so they share
      // these checks.
      case 6: {
        auto* s = dynamic_cast<MipShadingModelSW*>(shader);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->Col(), Color(10, 128, 255));
        ASSERT_TRUE(lmip);
        EXPECT_EQ(lmip->Threshold(), 300.0f);
        // The threshold 300 is a density, so the projection has to compare densities; codes 3 and
        // 5 project intensities and take fractions such as 0.42.
        EXPECT_EQ(lmip->ProjectionMode(), LMipCompositingModelSW::DENSITY_PROJECTION);
        break;
      }
      case 2:
      case 3: {
        auto* s = dynamic_cast<ContourShadingModelSW*>(shader);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->ContourGradientMagnitudeThreshold(), 0.25);
        EXPECT_EQ(s->Exponent(), 3.0);
        EXPECT_EQ(s->Col(), Color(1, 2, 3));
        // Code 3 has no transfer function, so its weight has to be 0 even though the parameters
        // say 0.75. The tone codes 4 and 5 follow the same rule.
        EXPECT_EQ(s->ContourKTF(), code == 2 ? 0.75f : 0.0f);
        EXPECT_EQ(s->TransferFunc(), code == 2 ? tf : nullptr);
        if (code == 2) {
          EXPECT_TRUE(dvr);
        }
        if (code == 3) {
          ASSERT_TRUE(lmip);
          EXPECT_EQ(lmip->Threshold(), 0.42f);
          EXPECT_EQ(lmip->ProjectionMode(), LMipCompositingModelSW::INTENSITY_PROJECTION);
        }
        break;
      }
      case 4:
      case 5: {
        auto* s = dynamic_cast<ToneShadingModelSW*>(shader);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->ToneGradientMagnitudeThreshold(), 0.35);
        EXPECT_EQ(s->ToneKWarm(), 0.6);
        EXPECT_EQ(s->ToneKCold(), 0.4);
        // The tone shader gets the light's offset direction from the parameters, so it has a
        // direction before the first refresh.
        EXPECT_EQ(s->LightDirection(), Vector3(0, 1, 0));
        EXPECT_EQ(s->ToneKTF(), code == 4 ? 0.3f : 0.0f);
        EXPECT_EQ(s->TransferFunc(), code == 4 ? tf : nullptr);
        if (code == 4) {
          EXPECT_TRUE(dvr);
        }
        if (code == 5) {
          ASSERT_TRUE(lmip);
          EXPECT_EQ(lmip->Threshold(), 0.17f);
          EXPECT_EQ(lmip->ProjectionMode(), LMipCompositingModelSW::INTENSITY_PROJECTION);
        }
        break;
      }
    }
  }
  // The nearest values on both sides of the valid codes 0 to 6.
  EXPECT_THROW(RenderSetup::createPipeline(7, p, tf), Error);
  EXPECT_THROW(RenderSetup::createPipeline(-1, p, tf), Error);
}

// An input function is used only if it has entries. A null pointer and a function of length 0
// count as the same case, and each is replaced by a new general function, so a pipeline that
// classifies by transfer function does not end up without one.
TEST(RenderSetup, TransferFunctionRule) {
  const auto p = RenderSetup::PipelineParameters::fromDefaults();
  auto empty = std::make_shared<Transferfunction>();
  ASSERT_EQ(empty->FunctionLength(), 0);
  auto loaded = Transferfunction::CreateGeneralTransfer(4096);
  ASSERT_NE(loaded->FunctionLength(), 0);

  EXPECT_EQ(RenderSetup::chooseTransferFunction(loaded), loaded);
  for (const auto& input : {std::shared_ptr<Transferfunction>(), empty}) {
    const auto chosen = RenderSetup::chooseTransferFunction(input);
    ASSERT_TRUE(chosen);
    // The empty function is not filled in place: the caller's object stays as it is and another
    // one is returned.
    EXPECT_NE(chosen, input);
    EXPECT_NE(chosen->FunctionLength(), 0);
  }
  // DVR Assign shares a loaded input function in classification and shading.
  const auto dvr = RenderSetup::assignPipeline(0, p, loaded);
  EXPECT_EQ(dynamic_cast<TFClassificationModelSW*>(dvr->getClassificator().get())->TransferFunc(), loaded);
  EXPECT_EQ(dynamic_cast<PhongShadingModelSW*>(dvr->getShader().get())->TransferFunc(), loaded);
  // MIP with transfer-function classification and no input function: code 6 with a general one.
  const auto mip = RenderSetup::assignPipeline(6, p, empty);
  // The reference stays usable because mip keeps the classificator alive to the end of the test.
  const auto& mipTF = dynamic_cast<TFClassificationModelSW*>(mip->getClassificator().get())->TransferFunc();
  EXPECT_NE(mipTF, empty);
  EXPECT_NE(mipTF->FunctionLength(), 0);
  // The default pipeline never takes the input function.
  const auto def = RenderSetup::createDefaultPipeline(p);
  EXPECT_EQ(def->getRenderMode(), 0);
  EXPECT_NE(dynamic_cast<TFClassificationModelSW*>(def->getClassificator().get())->TransferFunc(), loaded);
}

TEST(RenderSetup, ViewDependentRefresh) {
  auto p = RenderSetup::PipelineParameters::fromDefaults();
  std::vector<std::shared_ptr<Interfaces::IRenderer>> renderers;
  // The index in this list is the object's index, not the code: 0 is Phong, 1 contour, 2 tone. The
  // last one, MIP, has none of the shaders checked below and makes sure that the refresh copes
  // with it.
  for (int8_t code : {0, 2, 4, 1}) renderers.push_back(RenderSetup::createPipeline(code, p, nullptr));
  const Dimensions dims{8, 8, 8};
  // Density and object ID are 0 everywhere, since nothing is rendered and only the pipelines
  // attached to the objects matter.
  auto data = makeVolume(
      dims,
      [](int, int, int) {
        return std::pair<uint16_t, uint16_t>{0, 0};
      },
      renderers);
  auto plane = RenderSetup::createStandardView(View::AlongZ, dims, 32);
  VolumeRenderer::RenderPrimitives::Light light(static_cast<int32_t>(0xFFFFFFFF), Vector3(0, 1, 0));
  // Has to come before the refresh, which hands the light's current offset direction to the
  // shaders; a later change would need another refresh.
  light.calculateLightDirection();
  RenderSetup::refreshViewDependent(*data, *plane, light);

  auto* phong = dynamic_cast<PhongShadingModelSW*>(renderers[0]->getShader().get());
  // Both sides are pointers, so an equal copy would fail; the point and the light direction below
  // are compared by value.
  EXPECT_EQ(phong->ViewingDirection(), plane->ViewDirection());  // the plane's own vector
  EXPECT_EQ(phong->ImagePlanePoint(), plane->getCurrentLeftUpperPoint());
  EXPECT_EQ(phong->LightDirection(), light.OffsetLightDirection());
  auto* contour = dynamic_cast<ContourShadingModelSW*>(renderers[1]->getShader().get());
  EXPECT_EQ(contour->ViewDirection(), plane->ViewDirection());
  auto* tone = dynamic_cast<ToneShadingModelSW*>(renderers[2]->getShader().get());
  EXPECT_EQ(tone->LightDirection(), light.OffsetLightDirection());
}

TEST(RenderSetup, ImportanceAssignAndReset) {
  const Dimensions dims{4, 4, 4};
  auto data = makeVolume(dims,
                         [](int, int, int) {
                           return std::pair<uint16_t, uint16_t>{0, 0};
                         },
                         {nullptr, nullptr, nullptr}, {3, 7, 9});
  using PramoCompositingModels::PramoMImPCompositingModelSW;
  // The two names select the model, and the two numbers become its slope and its gradient scale.
  // The result tells whether the combination is known.
  EXPECT_TRUE(RenderSetup::assignImportanceModel(*data, "Maximum Importance", "Color and Opacity", 2.5, 0.5));
  auto* model = dynamic_cast<PramoMImPCompositingModelSW*>(data->getIPramoCompositingModel().get());
  ASSERT_TRUE(model);
  EXPECT_EQ(model->getCountersinkSlope(), 2.5);
  EXPECT_EQ(model->getGradientScaleFactor(), 0.5);
  // This copy of the pointer keeps the first model alive, so a later model cannot get the same
  // address and the comparisons below are reliable.
  const auto before = data->getIPramoCompositingModel();
  EXPECT_FALSE(RenderSetup::assignImportanceModel(*data, "Average Importance", "Color and Opacity", 1, 1));
  EXPECT_FALSE(RenderSetup::assignImportanceModel(*data, "Maximum Importance", "Opacity", 1, 1));
  // A refused combination leaves the current model in place instead of clearing it.
  EXPECT_EQ(data->getIPramoCompositingModel(), before);

  // Sets the importances 3, 7 and 9 back to 0 and installs a new model with both factors at 1.0,
  // instead of changing the existing one.
  RenderSetup::resetImportance(*data);
  for (uint16_t id = 0; id < 3; ++id) EXPECT_EQ(data->getObjectMember(id)->Importance(), 0);
  EXPECT_NE(data->getIPramoCompositingModel(), before);
  EXPECT_EQ(data->getIPramoCompositingModel()->getCountersinkSlope(), 1.0);
  EXPECT_EQ(data->getIPramoCompositingModel()->getGradientScaleFactor(), 1.0);
}

TEST(RenderSetup, ReadyLightIsWhiteAlongZInAbsoluteView) {
  // As a signed 32-bit number this colour is -1, which is how later tests pass it.
  const auto light = RenderSetup::createReadyLight(static_cast<int32_t>(0xFFFFFFFF));
  EXPECT_EQ(light->LightColor(), static_cast<int32_t>(0xFFFFFFFF));
  EXPECT_EQ(light->LightViewMode(), VolumeRenderer::RenderPrimitives::Light::ABSOLUTELIGHTVIEW);
  EXPECT_EQ(light->DefaultLightDirection(), Vector3(0, 0, 1));
  EXPECT_EQ(light->OffsetLightDirection(), Vector3(0, 0, 1));
  // A pipeline built from the defaults has to agree with the ready light before any refresh has
  // run.
  EXPECT_EQ(RenderSetup::PipelineParameters::fromDefaults().LightOffsetDirection,
            light->OffsetLightDirection());
}

// Tool-bar steps on a 32³ volume seen along +Z: the camera turns about the volume's centre, the
// light's base rotation follows the view, the light's own rotation leaves the camera alone.
TEST(RenderSetup, ToolBarStepsTurnCameraAndLight) {
  const Dimensions dims{32, 32, 32};
  // The matrices take radians; the factor is π / 180.
  const double quarter = 90.0 * 0.017453292519943295;
  const struct {
    const char* description;
    // True turns the camera and the light with it, false only the light.
    bool viewPoint;
    Tools::Matrix4 rotation;
    Vector3 view;   // camera's view direction afterwards
    Vector3 light;  // light's offset direction afterwards
  } cases[] = {
      {"view point about y", true, Tools::Matrix4::CreateRotYMatrix(quarter), Vector3(1, 0, 0),
       Vector3(1, 0, 0)},
      {"view point about x", true, Tools::Matrix4::CreateRotXMatrix(quarter), Vector3(0, -1, 0),
       Vector3(0, -1, 0)},
      {"view point about z", true, Tools::Matrix4::CreateRotZMatrix(quarter), Vector3(0, 0, 1),
       Vector3(0, 0, 1)},
      {"light about y", false, Tools::Matrix4::CreateRotYMatrix(quarter), Vector3(0, 0, 1), Vector3(1, 0, 0)},
      {"light about x", false, Tools::Matrix4::CreateRotXMatrix(-quarter), Vector3(0, 0, 1),
       Vector3(0, 1, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    // Each case gets a new plane and light, because rotations accumulate in both.
    auto plane = RenderSetup::createStandardView(View::AlongZ, dims, 16);
    auto light = RenderSetup::createReadyLight(-1);
    if (c.viewPoint)
      RenderSetup::rotateViewPoint(*plane, *light, c.rotation);
    else
      RenderSetup::rotateLight(*light, c.rotation);
    const Vector3 view = *plane->ViewDirection();
    const Vector3 lightDirection = light->OffsetLightDirection();
    for (int a = 0; a < 3; ++a) {
      // A tolerance is needed because the cosine of a quarter turn comes out near 6e-17 and not as
      // 0.
      EXPECT_NEAR(view.getItem(a), c.view.getItem(a), 1e-12) << "view " << a;
      EXPECT_NEAR(lightDirection.getItem(a), c.light.getItem(a), 1e-12) << "light " << a;
    }
    // The camera keeps its distance from the volume's centre: it never enters the volume.
    const Vector3 centre(16, 16, 16);
    // Half the sum of two opposite corners is the middle of the plane.
    const Vector3 middle = Vector3::Subtraction(
        Vector3::Addition(plane->getCurrentLeftUpperPoint(), plane->getCurrentRightBottomPoint())
            .multSkalar(0.5),
        centre);
    // The plane starts 32 in front of the near face, and the centre lies 16 behind that face: 32 +
    // 16 = 48. A rotation about any other point would change this distance.
    EXPECT_NEAR(middle.magnitude(), 48.0, 1e-9);
  }
}

TEST(RenderSetup, EveryStepIsAMatrixOfItsOwn) {
  const Dimensions dims{32, 32, 32};
  const double step = 11.25 * 0.017453292519943295;
  // Two clicks multiply two matrices; the machine sees exactly the planes those products give.
  auto clicked = RenderSetup::createStandardView(View::AlongZ, dims, 16);
  auto clickedLight = RenderSetup::createReadyLight(-1);
  RenderSetup::rotateViewPoint(*clicked, *clickedLight, Tools::Matrix4::CreateRotYMatrix(step));
  RenderSetup::rotateViewPoint(*clicked, *clickedLight, Tools::Matrix4::CreateRotYMatrix(step));
  // Repeats the two steps of 11.25 degrees as two products. A single matrix of 22.5 degrees could
  // differ in the last bits, and the comparison is exact. The plane is transformed only once here,
  // since the corners follow from the accumulated matrix.
  auto byHand = RenderSetup::createStandardView(View::AlongZ, dims, 16);
  byHand->modifyRotMatrix(Tools::Matrix4::CreateRotYMatrix(step));
  byHand->modifyRotMatrix(Tools::Matrix4::CreateRotYMatrix(step));
  byHand->transformImagePlane();
  EXPECT_EQ(clicked->getCurrentLeftUpperPoint(), byHand->getCurrentLeftUpperPoint());
  EXPECT_EQ(*clicked->ViewDirection(), *byHand->ViewDirection());

  // Zoom: each step scales the side about the plane's middle, in by 0.9 and out by 10/9.
  auto zoomed = RenderSetup::createStandardView(View::AlongZ, dims, 16);
  // The length of the upper edge, which is enough because the plane is square.
  const auto side = [](const ImagePlane& n_Plane) {
    return Vector3::Subtraction(n_Plane.getCurrentRightUpperPoint(), n_Plane.getCurrentLeftUpperPoint())
        .magnitude();
  };
  // The steps build on each other on one plane: 32, 28.8, 25.92, then back through 28.8 and 32 to
  // about 35.56. Zooming out divides by 0.9, so it undoes a step in up to rounding.
  const struct {
    bool in;
    double side;
  } zooms[] = {{true, 32 * 0.9}, {true, 32 * 0.81}, {false, 32 * 0.9}, {false, 32.0}, {false, 32 / 0.9}};
  for (const auto& z : zooms) {
    RenderSetup::zoomStep(*zoomed, z.in);
    EXPECT_NEAR(side(*zoomed), z.side, 1e-9);
    // Zooming changes only the size of the plane and not its depth, so the camera comes no closer
    // to the volume.
    EXPECT_NEAR(zoomed->getCurrentLeftUpperPoint().Z(), -32.0, 1e-9) << "the plane stays where it was";
  }
}

/// Every setting reaches the machine: the configured machine renders what a machine given each
/// setting by hand renders, and each setting alone changes the picture of this scene.
TEST(RenderSetup, ConfiguresTheMachine) {
  const Dimensions dims{20, 20, 20};
  // A ball of object 1 in a density ramp of object 0.
  const auto voxel = [](int x, int y, int z) {
    // The centre (10, 9, 11) differs in each axis, so the scene is not symmetric; the radius is 4,
    // as 4² = 16.
    const int dx = x - 10, dy = y - 9, dz = z - 11;
    const bool ball = dx * dx + dy * dy + dz * dz <= 16;
    // The ramp ends at 150 · 19 + 40 · 19 + 7 · 19 = 3743 and so stays within 4096 densities. Its
    // steps differ per axis, which gives the gradient settings something to act on.
    return std::pair<uint16_t, uint16_t>{static_cast<uint16_t>(ball ? 3000 : 150 * x + 40 * y + 7 * z),
                                         static_cast<uint16_t>(ball ? 1 : 0)};
  };
  const auto pipelines = [](VolumeData& n_Data) {
    auto p = RenderSetup::PipelineParameters::fromDefaults();
    const auto tf = RenderSetup::chooseTransferFunction(nullptr);
    // The two objects get different shaders, so that it matters to the picture which object's
    // pipeline is used when two-level rendering is on.
    n_Data.getObjectMember(0)->RenderModel(RenderSetup::createPipeline(RendererSW::TF_PHONG_DVR, p, tf));
    n_Data.getObjectMember(1)->RenderModel(RenderSetup::createPipeline(RendererSW::TF_TONE_DVR, p, tf));
  };
  // Makes a new plane for each machine, so that no run can affect the next.
  const auto plane = [&] { return RenderSetup::createStandardView(View::AlongZ, dims, 24); };
  const auto scene = [&](const std::shared_ptr<ImagePlane>& n_Plane) {
    // The objects start without renderers; pipelines() attaches them before the refresh writes the
    // vectors into their shaders.
    auto data = makeVolume(dims, voxel, {nullptr, nullptr}, {1, 9});
    pipelines(*data);
    VolumeRenderer::RenderPrimitives::Light light(static_cast<int32_t>(0xFFFFFFFF), Vector3(0.3, -0.2, 1));
    light.calculateLightDirection();
    RenderSetup::refreshViewDependent(*data, *n_Plane, light);
    data->createGeneralPramoObjects();
    // Set in each scene, also for the baseline, so that in the importance case only the machine's
    // flags differ and not the data.
    data->setIPramoCompositingModel(RenderSetup::createImportanceModel(2.0, 1.0));
    return data;
  };
  const auto render = [&](RenderMachineSW& n_Machine) {
    n_Machine.start_Raycasting();
    // Returns a copy of the picture, because the machine that owns the buffer is gone when the
    // calling lambda ends.
    return *n_Machine.getFrameBuffer();
  };
  // Gives the reference picture: each setting goes through its own setter, without
  // createMachine(). A new field in MachineSettings needs its setter here and a case below.
  const auto byHand = [&](const RenderSetup::MachineSettings& n_S, Color n_Back) {
    // The scene and the machine have to get the same plane, since the shaders take their view
    // vectors from it.
    const auto view = plane();
    RenderMachineSW machine(scene(view), view, n_Back, nullptr);
    machine.DensityInterpolationMode(static_cast<int8_t>(n_S.DensityInterpolationMode));
    machine.GradientEstimationMode(static_cast<int8_t>(n_S.GradientEstimationMode));
    machine.VoxelIDInterpolationMode(static_cast<int8_t>(n_S.VoxelIDInterpolationMode));
    machine.GradientInterpolationMode(static_cast<int8_t>(n_S.GradientInterpolationMode));
    machine.SampingDistance(n_S.SamplingDistance);
    machine.TwoLevelRendering(n_S.TwoLevelRendering);
    machine.ImportanceDrivenRendering(n_S.ImportanceDrivenRendering);
    machine.OpacityThreshold(n_S.OpacityThreshold);
    machine.GradientThreshold(n_S.GradientThreshold);
    return render(machine);
  };
  const auto configured = [&](const RenderSetup::MachineSettings& n_S, Color n_Back) {
    const auto view = plane();
    const auto machine = RenderSetup::createMachine(scene(view), view, n_Back, nullptr, n_S);
    // Three colour values for each of the 24 × 24 pixels, 1728 in all, and already present before
    // the first rendering.
    EXPECT_EQ(machine->getFrameBuffer()->size(), 3u * 24 * 24);
    return render(*machine);
  };

  // Written out and not read from the defaults, so that a changed default cannot make a case equal
  // to the baseline.
  RenderSetup::MachineSettings base;
  base.DensityInterpolationMode = 1;
  base.GradientEstimationMode = 1;
  base.VoxelIDInterpolationMode = 0;
  base.GradientInterpolationMode = 1;
  base.SamplingDistance = 1.0;
  base.TwoLevelRendering = false;
  base.ImportanceDrivenRendering = false;
  base.OpacityThreshold = 1.0;
  base.GradientThreshold = 0.01;
  const auto baseline = byHand(base, Color(1, 2, 3));
  const struct {
    const char* what;
    // Changes a copy of the base settings. Importance needs both flags, and trilinear IDs are
    // tried together with two-level rendering, so these cases change two fields.
    std::function<void(RenderSetup::MachineSettings&)> change;
  } cases[] = {
      {"density by nearest neighbour", [](auto& s) { s.DensityInterpolationMode = 0; }},
      {"central differences", [](auto& s) { s.GradientEstimationMode = 0; }},
      {"gradients by nearest neighbour", [](auto& s) { s.GradientInterpolationMode = 0; }},
      {"sampling distance", [](auto& s) { s.SamplingDistance = 0.3; }},
      {"two-level", [](auto& s) { s.TwoLevelRendering = true; }},
      {"two-level with trilinear IDs",
       [](auto& s) { s.TwoLevelRendering = true, s.VoxelIDInterpolationMode = 1; }},
      {"importance", [](auto& s) { s.TwoLevelRendering = s.ImportanceDrivenRendering = true; }},
      {"opacity threshold", [](auto& s) { s.OpacityThreshold = 0.3; }},
      {"gradient threshold", [](auto& s) { s.GradientThreshold = 2.0; }},
  };
  EXPECT_EQ(configured(base, Color(1, 2, 3)), baseline);
  // The background is passed beside the settings, so it is checked on its own.
  EXPECT_NE(configured(base, Color(90, 2, 3)), baseline) << "the background colour";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = base;
    c.change(s);
    const auto expected = byHand(s, Color(1, 2, 3));
    EXPECT_EQ(configured(s, Color(1, 2, 3)), expected);
    // Without this the case would prove nothing: if a setting had no effect on the scene,
    // createMachine() could drop it and the pictures would still match.
    EXPECT_NE(expected, baseline);
  }
}

}  // namespace
}  // namespace Pramo::Testing
