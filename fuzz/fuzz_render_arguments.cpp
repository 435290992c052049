// Feeds arbitrary command lines to the argument parser of render (the input split at NUL bytes
// into arguments): it must accept them or refuse them with a Pramo::Error, never crash or throw
// anything else, and what it accepts must be usable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/RenderArguments.h"
#include "math/Error.h"
#include "settings/ConfigurationSettings.h"
#include "volume/DataLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Pramo::Cli;
  std::vector<std::string> arguments(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\0')
      arguments.emplace_back();
    else
      arguments.back() += static_cast<char>(data[i]);
  }
  Arguments parsed(arguments);
  try {
    const RenderArguments render = RenderArguments::parse(parsed);
    if (render.help) return 0;
    if ((render.volume.empty() && !render.scene) || render.output.empty()) std::abort();
    if (render.steps.size() > RenderArguments::MAXCAMERASTEPS) std::abort();
    for (const PipelineArgument& pipeline : render.pipelines) {
      if (pipeline.code < 0 || pipeline.code > 6 || pipeline.key > 15) std::abort();
      pipeline.parameters();
    }
    refuseOverwritingInputs(render.inputs(render.config), render.outputs());
    const double work = workEstimate({64, 64, 64}, render.resolution.value_or(512),
                                     render.sampling.value_or(0.7), render.mode == "importance");
    if (!(work > 0.0)) std::abort();
  } catch (const Pramo::Error&) {
  } catch (...) {
    std::abort();
  }
  Pramo::Volume::ConfigurationDefaults::reset();
  return 0;
}
