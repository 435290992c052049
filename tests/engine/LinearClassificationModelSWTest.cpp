/*
 * Checks the model that turns a sample's density into an opacity by dividing it by a density
 * scope, given either explicitly or through a shared setting.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/LinearClassificationModelSW.h"
#include "volume/DataLoader.h"

using Pramo::Volume::DataLoader;
using Pramo::VolumeRenderer::RenderPrimitives::RaySample;
using Pramo::VolumeRenderer::SWVolumeRenderer::ClassificationModels::LinearClassificationModelSW;

namespace {
RaySample withDensity(uint16_t n_Density) {
  RaySample s;
  s.Density(n_Density);
  return s;
}
}  // namespace

TEST(LinearClassificationModelSWTest, OpacityIsDensityOverScope) {
  const struct {
    uint16_t density, scope;
    float opacity;
  } cases[] = {{0, 4096, 0.0f},
               {2048, 4096, 0.5f},
               {4095, 4096, 4095.0f / 4096.0f},
               {1, 3, 1.0f / 3.0f},
               {255, 256, 255.0f / 256.0f}};
  for (const auto& c : cases) {
    const LinearClassificationModelSW model(c.scope);
    RaySample s = withDensity(c.density);
    RaySample& r = model.doClassification(s);
    // The sample is changed in place and the same object is returned, so calls can be chained
    // without a copy.
    EXPECT_EQ(&r, &s);
    EXPECT_EQ(s.Opacity(), c.opacity) << c.density << " / " << c.scope;
  }
  EXPECT_NEAR(4095.0f / 4096.0f, 0.999756f, 1e-6f);
}

TEST(LinearClassificationModelSWTest, DefaultScopeIsTheConfiguredOne) {
  const uint16_t saved = DataLoader::DensityScope;
  DataLoader::DensityScope = 256;
  const LinearClassificationModelSW model;
  // The setting is global, so it is restored before the first check. The model must have taken 256
  // when it was built, and its clone must keep it: 128 / 256 = 0.5.
  DataLoader::DensityScope = saved;
  EXPECT_EQ(model.DensityScope(), 256);
  RaySample s = withDensity(128);
  EXPECT_EQ(model.clone()->doClassification(s).Opacity(), 0.5f);
}
