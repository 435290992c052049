/*
 * Obtains start parameters in two ways, by default construction and through fromDefaults(), and
 * compares them exactly, field by field, first for the pipeline parameters and then for the
 * machine settings. The first test resets the defaults beforehand, so its outcome does not depend
 * on what ran earlier in the process. The second test goes through the settings table itself and
 * checks that the built-in float of a row converts to the decimal kept for that row.
 */
#include <gtest/gtest.h>

#include <variant>

#include "scene/RenderSetup.h"
#include "settings/ConfigurationSettings.h"
#include "volume/DataLoader.h"

namespace {

using Pramo::Volume::ConfigurationDefaults;
using Pramo::Volume::CONFIGURATIONSETTINGS;
using Pramo::Volume::DataLoader;
using Pramo::VolumeRenderer::SWVolumeRenderer::RenderSetup;

// A new parameter set takes its values from the table of defaults; the controls' conversions
// (decimals of seven digits, track bars, thresholds / 100) must leave the built-in values as they
// are for the two to agree.
TEST(RenderSetupDefaults, NewParametersAreTheStartValuesOfTheBuiltInDefaults) {
  ConfigurationDefaults::reset();
  const RenderSetup::PipelineParameters fresh;
  const auto started = RenderSetup::PipelineParameters::fromDefaults();
  EXPECT_EQ(fresh.Ambient, started.Ambient);
  EXPECT_EQ(fresh.Diffuse, started.Diffuse);
  EXPECT_EQ(fresh.Specular, started.Specular);
  EXPECT_EQ(fresh.SpExponent, started.SpExponent);
  EXPECT_EQ(fresh.DepthK1, started.DepthK1);
  EXPECT_EQ(fresh.DepthK2, started.DepthK2);
  EXPECT_EQ(fresh.MipColor, started.MipColor);
  EXPECT_EQ(fresh.MipThreshold, started.MipThreshold);
  EXPECT_EQ(fresh.ContourGradient, started.ContourGradient);
  EXPECT_EQ(fresh.ContourExponent, started.ContourExponent);
  EXPECT_EQ(fresh.ContourColor, started.ContourColor);
  EXPECT_EQ(fresh.ContourKTF, started.ContourKTF);
  EXPECT_EQ(fresh.ContourThreshold, started.ContourThreshold);
  EXPECT_EQ(fresh.ToneGradient, started.ToneGradient);
  EXPECT_EQ(fresh.ToneKW, started.ToneKW);
  EXPECT_EQ(fresh.ToneKC, started.ToneKC);
  EXPECT_EQ(fresh.ToneWarmColor, started.ToneWarmColor);
  EXPECT_EQ(fresh.ToneColdColor, started.ToneColdColor);
  EXPECT_EQ(fresh.ToneKTF, started.ToneKTF);
  EXPECT_EQ(fresh.ToneThreshold, started.ToneThreshold);
  EXPECT_EQ(fresh.LightOffsetDirection, started.LightOffsetDirection);

  // The reset above covers this half too, as nothing in between changes the defaults.
  const RenderSetup::MachineSettings machine;
  const auto machineStarted = RenderSetup::MachineSettings::fromDefaults();
  EXPECT_EQ(machine.SamplingDistance, machineStarted.SamplingDistance);
  EXPECT_EQ(machine.OpacityThreshold, machineStarted.OpacityThreshold);
  EXPECT_EQ(machine.GradientThreshold, machineStarted.GradientThreshold);
}

TEST(RenderSetupDefaults, EveryFloatDefaultShowsTheDecimalOfItsRow) {
  for (const auto& setting : CONFIGURATIONSETTINGS) {
    // The member is a variant; get_if gives null for a row of another type, which is then skipped.
    // For a float row, *value is the float's address, and both lookups below find the row by it.
    if (const auto* value = std::get_if<float*>(&setting.member)) {
      EXPECT_EQ(RenderSetup::decimalToDouble(ConfigurationDefaults::builtIn(*value)),
                ConfigurationDefaults::builtInDecimal(*value))
          << setting.keys[0];
    }
  }
}

}  // namespace
