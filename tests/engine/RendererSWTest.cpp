/*
 * Tests the renderer as a thin coordinator that passes each sample to a classification, a shading
 * and a compositing model in turn. Samples travel by reference, each stage changing the same
 * object, and the compositor collects the ray's opacity and colour until it is reset. Simple fakes
 * record what arrives. The other cases cover missing models, replacing them, cloning, and which
 * render modes ask for gradients.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/LinearClassificationModelSW.h"
#include "engine/RendererSW.h"
#include "engine/TFClassificationModelSW.h"
#include "models/DvrCompositingModelSW.h"

using Pramo::Interfaces::Color3;
using Pramo::Interfaces::IClassificationModel;
using Pramo::Interfaces::ICompositingModel;
using Pramo::Interfaces::IRenderer;
using Pramo::Interfaces::IShadingModel;
using Pramo::Volume::DataStructures::Transferfunction;
using Pramo::VolumeRenderer::RenderPrimitives::RaySample;
using Pramo::VolumeRenderer::SWVolumeRenderer::RendererSW;
using Pramo::VolumeRenderer::SWVolumeRenderer::ClassificationModels::LinearClassificationModelSW;
using Pramo::VolumeRenderer::SWVolumeRenderer::ClassificationModels::TFClassificationModelSW;
using Pramo::VolumeRenderer::SWVolumeRenderer::CompositingModels::DvrCompositingModelSW;

namespace {

/// Records what reaches it; marks the samples it handles.
class FakeShader final : public IShadingModel {
 public:
  // Writes a fixed colour that the test can recognise later in the compositor, and returns the
  // sample it was given, as the real chain requires.
  RaySample& doShading(RaySample& n_RaySample) override {
    ++m_Calls;
    n_RaySample.Color({0.25f, 0.5f, 0.75f});
    return n_RaySample;
  }
  // The copy takes the call count with it but counts separately from then on.
  std::unique_ptr<IShadingModel> clone() const override { return std::make_unique<FakeShader>(*this); }
  int m_Calls = 0;
};

class FakeCompositor final : public ICompositingModel {
 public:
  void doCompositing(const RaySample& n_RaySample) override {
    // Opacity adds up while intensity keeps only the latest colour. This is no real blending, but
    // it makes the expected values easy to state.
    m_Opacity += n_RaySample.Opacity();
    m_Intensity = n_RaySample.Color();
  }
  void doCompositingBackground(const Color3& n_BackColor) override { m_Background = n_BackColor; }
  // Clears the per-ray results but leaves the background as it was.
  void resetValues() override {
    m_Opacity = 0.0f;
    m_Intensity = {0.0f, 0.0f, 0.0f};
    ++m_Resets;
  }
  void Intensity(const Color3& n_Intensity) override { m_Intensity = n_Intensity; }
  void Opacity(float n_Opacity) override { m_Opacity = n_Opacity; }
  const Color3& Intensity() const override { return m_Intensity; }
  float Opacity() const override { return m_Opacity; }
  std::unique_ptr<ICompositingModel> clone() const override {
    return std::make_unique<FakeCompositor>(*this);
  }

  Color3 m_Intensity{0.0f, 0.0f, 0.0f};
  Color3 m_Background{0.0f, 0.0f, 0.0f};
  float m_Opacity = 0.0f;
  int m_Resets = 0;
};

}  // namespace

TEST(RendererSWTest, RenderModeCodes) {
  // These numbers are fixed because modes are passed around as plain integers; changing one would
  // give existing callers a different mode.
  EXPECT_EQ(RendererSW::TF_PHONG_DVR, 0);
  EXPECT_EQ(RendererSW::LIN_MIP_LMIP, 1);
  EXPECT_EQ(RendererSW::TF_CONTOUR_DVR, 2);
  EXPECT_EQ(RendererSW::LIN_CONTOUR_LMIP, 3);
  EXPECT_EQ(RendererSW::TF_TONE_DVR, 4);
  EXPECT_EQ(RendererSW::LIN_TONE_LMIP, 5);
  EXPECT_EQ(RendererSW::TF_MIP_LMIP, 6);
}

TEST(RendererSWTest, NeedGradientEstimationPerCode) {
  const struct {
    int8_t mode;
    bool needed;
  } cases[] = {{-1, true}, {0, true}, {1, false}, {2, true}, {3, true},
               {4, true},  {5, true}, {6, false}, {7, true}};
  RendererSW renderer;
  for (const auto& c : cases) {
    renderer.setRenderMode(c.mode);
    EXPECT_EQ(renderer.getRenderMode(), c.mode);
    EXPECT_EQ(renderer.need_GradientEstimation(), c.needed) << "mode " << int(c.mode);
  }
}

TEST(RendererSWTest, DefaultRendererHasNoModels) {
  RendererSW renderer;
  EXPECT_EQ(renderer.getRenderMode(), -1);
  EXPECT_TRUE(renderer.need_GradientEstimation());
  EXPECT_EQ(renderer.getClassificator(), nullptr);
  EXPECT_EQ(renderer.getShader(), nullptr);
  EXPECT_EQ(renderer.getCompositor(), nullptr);
  // Absent stages pass the sample through and report an empty ray.
  RaySample s;
  // A non-zero density, although without a classification model nothing turns it into an opacity.
  s.Density(100);
  EXPECT_EQ(&renderer.doClassification(s), &s);
  EXPECT_EQ(&renderer.doShading(s), &s);
  // With no compositor these calls have nothing to act on and must simply return. The getters then
  // report zero opacity and black.
  renderer.doCompositing(s);
  renderer.doCompositingBackground({1.0f, 1.0f, 1.0f});
  renderer.reset_Compositor();
  EXPECT_EQ(renderer.getOpacity(), 0.0f);
  EXPECT_EQ(renderer.getIntensity(), (Color3{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(renderer.clone()->getRenderMode(), -1);
}

TEST(RendererSWTest, ForwardsEveryStageToItsModel) {
  auto classificator = std::make_shared<LinearClassificationModelSW>(uint16_t{4096});
  auto shader = std::make_shared<FakeShader>();
  auto compositor = std::make_shared<FakeCompositor>();
  // The test keeps its own shared pointers to the models, so it can inspect the fakes directly
  // after calling the renderer.
  RendererSW renderer(RendererSW::LIN_MIP_LMIP, classificator, shader, compositor);
  EXPECT_EQ(renderer.getRenderMode(), RendererSW::LIN_MIP_LMIP);
  EXPECT_EQ(renderer.getClassificator(), classificator);
  EXPECT_EQ(renderer.getShader(), shader);
  EXPECT_EQ(renderer.getCompositor(), compositor);

  RaySample s;
  s.Density(2048);
  RaySample& classified = renderer.doClassification(s);
  EXPECT_EQ(&classified, &s);
  // 2048 / 4096 = 0.5, written into the sample itself and therefore visible to the stages that
  // follow.
  EXPECT_EQ(s.Opacity(), 0.5f);
  RaySample& shaded = renderer.doShading(s);
  EXPECT_EQ(&shaded, &s);
  EXPECT_EQ(shader->m_Calls, 1);
  renderer.doCompositing(s);
  // The opacity comes from classification and the colour from the shader, so these two checks show
  // that both stages reached the compositor through one sample.
  EXPECT_EQ(renderer.getOpacity(), 0.5f);
  EXPECT_EQ(renderer.getIntensity(), (Color3{0.25f, 0.5f, 0.75f}));
  renderer.doCompositingBackground({0.1f, 0.2f, 0.3f});
  EXPECT_EQ(compositor->m_Background, (Color3{0.1f, 0.2f, 0.3f}));
  renderer.reset_Compositor();
  EXPECT_EQ(compositor->m_Resets, 1);
  EXPECT_EQ(renderer.getOpacity(), 0.0f);
}

TEST(RendererSWTest, SettersReplaceModels) {
  RendererSW renderer;
  auto compositor = std::make_shared<FakeCompositor>();
  renderer.setCompositor(compositor);
  renderer.setClassificator(std::make_shared<LinearClassificationModelSW>(uint16_t{100}));
  renderer.setShader(std::make_shared<FakeShader>());
  EXPECT_EQ(renderer.getCompositor(), compositor);
  RaySample s;
  s.Density(25);
  // 25 / 100 = 0.25 proves that the model set later is the one in use.
  EXPECT_EQ(renderer.doClassification(s).Opacity(), 0.25f);
  // A null pointer is accepted and takes the stage out again.
  renderer.setClassificator(nullptr);
  EXPECT_EQ(renderer.getClassificator(), nullptr);
}

TEST(RendererSWTest, CloneCopiesModelsButSharesTransferFunctions) {
  auto tf = std::make_shared<Transferfunction>(4096);
  auto compositor = std::make_shared<FakeCompositor>();
  RendererSW renderer(RendererSW::TF_PHONG_DVR, std::make_shared<TFClassificationModelSW>(tf),
                      std::make_shared<FakeShader>(), compositor);
  const std::unique_ptr<IRenderer> copy = renderer.clone();
  EXPECT_EQ(copy->getRenderMode(), RendererSW::TF_PHONG_DVR);
  // Each model must be a new object, because the compositor gathers state per ray and two
  // renderers sharing one would mix their results.
  EXPECT_NE(copy->getClassificator(), renderer.getClassificator());
  EXPECT_NE(copy->getShader(), renderer.getShader());
  EXPECT_NE(copy->getCompositor(), renderer.getCompositor());
  // The interface does not offer the transfer function, so the concrete type is needed to reach
  // it. The cast also shows that cloning kept that type.
  const auto* tfCopy = dynamic_cast<const TFClassificationModelSW*>(copy->getClassificator().get());
  ASSERT_NE(tfCopy, nullptr);
  // The same pointer, not an equal copy: a change to the transfer function is seen by the original
  // and its clones alike.
  EXPECT_EQ(tfCopy->TransferFunc(), tf);

  // Per-ray state is the copy's own.
  RaySample s({1.0f, 1.0f, 1.0f}, 0.5f, 0);
  copy->doCompositing(s);
  EXPECT_EQ(copy->getOpacity(), 0.5f);
  EXPECT_EQ(renderer.getOpacity(), 0.0f);

  // Absent models stay absent.
  const RendererSW bare(0, nullptr, nullptr, std::make_shared<FakeCompositor>());
  // Cloning has to check each model for null before copying it, since only the compositor is
  // present here.
  const auto bareCopy = bare.clone();
  EXPECT_EQ(bareCopy->getClassificator(), nullptr);
  EXPECT_EQ(bareCopy->getShader(), nullptr);
  EXPECT_NE(bareCopy->getCompositor(), nullptr);
}

TEST(RendererSWTest, ResetDvrCompositorGivesAnEmptyRay) {
  RendererSW renderer(0, nullptr, nullptr, std::make_shared<DvrCompositingModelSW>());
  RaySample s({0.5f, 0.5f, 0.5f}, 0.5f, 0);
  renderer.doCompositing(s);
  // The exact amount is the compositor's business. This only makes sure there is something to
  // clear, or the checks after the reset would prove nothing.
  EXPECT_GT(renderer.getOpacity(), 0.0f);
  renderer.reset_Compositor();
  EXPECT_EQ(renderer.getOpacity(), 0.0f);
  EXPECT_EQ(renderer.getIntensity(), (Color3{0.0f, 0.0f, 0.0f}));
}
