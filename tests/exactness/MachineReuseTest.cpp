// A render machine that renders frame after frame (as the window's live frames do) gives the bytes
// of a machine built for each frame, while between frames the camera turns, the light turns, a
// transfer function is edited in place and an object gets another pipeline.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ImagePlane.h"
#include "exactness/CaseNames.h"
#include "models/Light.h"
#include "render/BrickFlags.h"
#include "render/RenderMachineSW.h"
#include "scene/RenderSetup.h"
#include "support/FrameBufferDifference.h"
#include "support/Scenes.h"
#include "volume/Transferfunction.h"

namespace Pramo::Testing {
namespace {

using namespace VolumeRenderer::SWVolumeRenderer;
using Tools::Vector3;
using Volume::DataStructures::Transferfunction;
using Volume::DataStructures::VolumeData;
using VolumeRenderer::RenderPrimitives::ImagePlane;
using VolumeRenderer::RenderPrimitives::Light;

constexpr int N = 40;
constexpr int16_t RESOLUTION = 16;

struct Case {
  const char* what;
  bool twoLevel, importance;
  std::vector<int8_t> codes;
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.what; }

/// What changes before frame k: the camera's turn, the light's direction, the transfer function's
/// knee (below it nothing is visible) and opacity at its upper end, and whether object 1 (or the
/// general object in normal casting) gets the Phong pipeline instead of its own.
struct Step {
  double angleY, angleX;
  Vector3 light;
  float knee, upperOpacity;
  bool replaced;
};

// The knee falls: what the last frames' skipping may pass over becomes visible.
const Step STEPS[] = {
    {0.0, 0.0, {0.3, -0.2, 1.0}, 0.5f, 0.8f, false},   {0.35, 0.2, {0.3, -0.2, 1.0}, 0.5f, 0.8f, false},
    {0.35, 0.2, {-0.5, 0.4, 1.0}, 0.5f, 0.8f, false},  {0.5, -0.3, {-0.5, 0.4, 1.0}, 0.5f, 0.35f, false},
    {0.5, -0.3, {-0.5, 0.4, 1.0}, 0.2f, 0.35f, false}, {0.5, -0.3, {-0.5, 0.4, 1.0}, 0.2f, 0.35f, true},
    {-0.2, 0.6, {0.1, 0.1, 1.0}, 0.3f, 0.6f, true}};

void setUp(VolumeData& n_Data, const Case& n_Case, const Step& n_Step, Transferfunction& n_TF) {
  // The function is edited in place: the pipelines hold it, not a copy.
  n_TF.OpacitySamples(
      {{0.0f, 0.0f}, {n_Step.knee, 0.0f}, {n_Step.knee + 0.25f, 0.5f}, {1.0f, n_Step.upperOpacity}});
  n_TF.calculateOpacityFrequency(4096);
  if (n_Step.replaced) {
    const uint16_t id = n_Case.twoLevel ? 1 : 0;
    n_Data.getObjectMember(id)->RenderModel(RenderSetup::createPipeline(0, castingTestParameters(), nullptr));
  }
}

void light(VolumeData& n_Data, const ImagePlane& n_Plane, const Vector3& n_Direction) {
  Light l(static_cast<int32_t>(0xFFFFFFFF), n_Direction);
  l.calculateLightDirection();
  RenderSetup::refreshViewDependent(n_Data, n_Plane, l);
}

void configure(RenderMachineSW& n_Machine, const Case& n_Case) {
  n_Machine.TwoLevelRendering(n_Case.twoLevel);
  n_Machine.ImportanceDrivenRendering(n_Case.importance);
  n_Machine.SampingDistance(0.6);
  n_Machine.setThreadCount(2);
}

class MachineReuse : public testing::TestWithParam<Case> {};

TEST_P(MachineReuse, EveryFrameHasTheBytesOfAFreshMachine) {
  const Case& c = GetParam();
  auto data = ellipsoidHead(N, true);
  data->setIPramoCompositingModel(RenderSetup::createImportanceModel(1.5, 0.8));
  auto tf = Transferfunction::CreateGeneralTransfer(4096);
  assignPipelines(*data, c.codes, castingTestParameters(), tf);

  auto plane = turnedView({N, N, N}, RESOLUTION, 0.0, 0.0);
  RenderMachineSW kept(data, plane, Tools::Color(20, 30, 200), nullptr);
  configure(kept, c);
  for (const Step& step : STEPS) {
    setUp(*data, c, step, *tf);
    // The kept machine's camera changes in place; the fresh one gets a camera of its own.
    *plane = *turnedView({N, N, N}, RESOLUTION, step.angleY, step.angleX);
    auto own = std::make_shared<ImagePlane>(*plane);
    RenderMachineSW fresh(data, own, Tools::Color(20, 30, 200), nullptr);
    configure(fresh, c);
    light(*data, *own, step.light);
    fresh.start_Raycasting();
    light(*data, *plane, step.light);
    kept.start_Raycasting();
    ASSERT_TRUE(kept.getFrameBuffer() && fresh.getFrameBuffer());
    EXPECT_EQ(*kept.getFrameBuffer(), *fresh.getFrameBuffer())
        << "turn " << step.angleY << ", " << step.angleX << ": "
        << firstDifference(*kept.getFrameBuffer(), *fresh.getFrameBuffer());
    EXPECT_EQ(*plane->ViewDirection(), *own->ViewDirection());
  }
}

// What the kept brick flags are compared by sees an object's function edited in place, another
// pipeline, another gradient limit, and not the camera or the light.
TEST(MachineReuseFlags, TheirInputsChangeWithWhatTheFlagsAreMadeOf) {
  auto data = ellipsoidHead(N, true);
  auto tf = Transferfunction::CreateGeneralTransfer(4096);
  assignPipelines(*data, {2, 0, 4, 0}, castingTestParameters(), tf);
  const auto inputs = [&] { return BrickFlagsInputs::of(*data, nullptr, 0.5); };
  const BrickFlagsInputs before = inputs();
  light(*data, *turnedView({N, N, N}, RESOLUTION, 0.7, -0.4), {-0.5, 0.4, 1.0});
  EXPECT_EQ(inputs(), before);
  EXPECT_FALSE(BrickFlagsInputs::of(*data, nullptr, 0.25) == before);
  setUp(*data, Case{"", true, false, {}}, STEPS[4], *tf);
  const BrickFlagsInputs edited = inputs();
  EXPECT_FALSE(edited == before);
  // Object 1's Phong pipeline on the general function: its visible densities change.
  setUp(*data, Case{"", true, false, {}}, STEPS[5], *tf);
  EXPECT_FALSE(inputs() == edited);
}

INSTANTIATE_TEST_SUITE_P(Casting, MachineReuse,
                         testing::Values(Case{"normal Phong", false, false, {0}},
                                         Case{"normal contour", false, false, {2}},
                                         Case{"two-level", true, false, {2, 0, 4, 0}},
                                         Case{"importance", true, true, {0, 2, 0, 0}}),
                         caseName<Case>);

}  // namespace
}  // namespace Pramo::Testing
