// The hardware renderer against the software caster on one volume, in one run: frames of a turning
// view (0.5 degree about y per frame, as `pramo-cli bench` turns), normal Phong DVR at 512² rays.
// Prints per machine the first frame (the hardware's with its context, shaders and upload), the
// median, minimum and maximum of the frames after it and their frame rate, with the load average
// before each machine's frames. Headless: the hardware renderer runs on Mesa's surfaceless EGL
// (llvmpipe without a graphics card).
//
//   bench_gpu VOLUME.dat [--resolution 512] [--frames 24] [--sampling 0.5] [--tf ramp|quiet]
//                        [--machines hardware,software,filtered]
//
// "filtered" is the hardware renderer with its filtered reads (OptionsGL::filteredReads).
//
// --tf ramp is the general function (opacity = density / 4095); quiet is opacity 0 up to density
// 600, rising to 1 at 4095 (a scan's background noise hidden), as bench/compare_peer.sh shapes it.

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/ImagePlane.h"
#include "gpu/RenderMachineGL.h"
#include "gpu/SurfacelessPlatformGL.h"
#include "math/Matrix4.h"
#include "math/Parallel.h"
#include "models/Light.h"
#include "render/RenderMachineSW.h"
#include "scene/RenderSetup.h"
#include "volume/DataLoader.h"
#include "volume/Transferfunction.h"

using namespace Pramo;
using VolumeRenderer::GLVolumeRenderer::RenderMachineGL;
using VolumeRenderer::SWVolumeRenderer::RenderMachineSW;
using VolumeRenderer::SWVolumeRenderer::RenderSetup;

namespace {

std::string loadAverage() {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.1f %.1f %.1f", load[0], load[1], load[2]);
  return text;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : (v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(stderr,
                 "usage: bench_gpu VOLUME.dat [--resolution 512] [--frames 24] [--sampling 0.5] "
                 "[--tf ramp|quiet] [--machines hardware,filtered,software]\n");
    return 1;
  }
  std::map<std::string, std::string> options = {{"--resolution", "512"},
                                                {"--frames", "24"},
                                                {"--sampling", "0.5"},
                                                {"--tf", "ramp"},
                                                {"--machines", "hardware,filtered,software"}};
  for (int k = 2; k + 1 < argc; k += 2) options[argv[k]] = argv[k + 1];
  const int resolution = std::atoi(options["--resolution"].c_str());
  const int frames = std::max(1, std::atoi(options["--frames"].c_str()));
  const double sampling = std::atof(options["--sampling"].c_str());

  VolumeRenderer::GLVolumeRenderer::SurfacelessPlatformGL::registerPlatform();
  int qtArgc = 3;
  char name[] = "bench_gpu", option[] = "-platform", platform[] = "pramo-surfaceless";
  char* qtArgv[] = {name, option, platform, nullptr};
  QGuiApplication application(qtArgc, qtArgv);

  Volume::DataLoader loader;
  loader.FileName(argv[1]);
  loader.GradientEstimationMode(0);
  loader.readDataFile();
  auto data = loader.getDataset();
  const auto& dims = data->VolumeDimension();
  auto tf = Volume::DataStructures::Transferfunction::CreateGeneralTransfer(4096);
  if (options["--tf"] == "quiet") {
    tf->OpacitySamples({{0.0f, 0.0f}, {600.0f / 4095.0f, 0.0f}, {1.0f, 1.0f}});
    tf->calculateOpacityFrequency(4096);
  }
  data->getGeneralDataObject().RenderModel(
      RenderSetup::createPipeline(0, RenderSetup::PipelineParameters::fromDefaults(), tf));
  auto settings = RenderSetup::MachineSettings::fromDefaults();
  settings.SamplingDistance = sampling;
  settings.GradientEstimationMode = 0;
  std::printf(
      "volume %s: %u x %u x %u, %d² rays, sampling %.2f, tf %s, %d frames turning 0.5 degree, %d cores\n",
      argv[1], unsigned{dims[0]}, unsigned{dims[1]}, unsigned{dims[2]}, resolution, sampling,
      options["--tf"].c_str(), frames, Tools::hardwareThreads());

  const std::string machines = options["--machines"];
  for (const std::string machineName : {"hardware", "filtered", "software"}) {
    if (machines.find(machineName) == std::string::npos) continue;
    const bool hardware = machineName != "software";
    auto plane = RenderSetup::createStandardView(RenderSetup::StandardView::AlongZ, dims,
                                                 static_cast<int16_t>(resolution));
    VolumeRenderer::RenderPrimitives::Light light(static_cast<int32_t>(0xFFFFFFFF), Tools::Vector3(0, 0, 1));
    light.calculateLightDirection();
    std::unique_ptr<RenderMachineGL> gpu;
    const std::string load = loadAverage();
    std::vector<double> times;
    double first = 0.0;
    for (int f = 0; f <= frames; ++f) {
      if (f > 0)
        RenderSetup::rotateViewPoint(*plane, light, Tools::Matrix4::CreateRotYMatrix(0.5 * M_PI / 180.0));
      RenderSetup::refreshViewDependent(*data, *plane, light);
      const auto start = std::chrono::steady_clock::now();
      if (hardware) {
        if (!gpu) {
          gpu = std::make_unique<RenderMachineGL>(data, plane, Tools::Color(0, 0, 0), nullptr);
          RenderMachineGL::OptionsGL gpuOptions;
          gpuOptions.filteredReads = machineName == "filtered";
          gpu->setOptions(gpuOptions);
        }
        gpu->ImagePlane(plane);
        gpu->DensityInterpolationMode(1);
        gpu->GradientInterpolationMode(1);
        gpu->VoxelIDInterpolationMode(0);
        gpu->GradientEstimationMode(0);
        gpu->SampingDistance(settings.SamplingDistance);
        gpu->OpacityThreshold(settings.OpacityThreshold);
        gpu->GradientThreshold(settings.GradientThreshold);
        gpu->start_Raycasting();
      } else {
        auto cpu = RenderSetup::createMachine(data, plane, Tools::Color(0, 0, 0), nullptr, settings);
        cpu->start_Raycasting();
      }
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      if (f == 0)
        first = ms;
      else
        times.push_back(ms);
    }
    const double med = median(times);
    std::printf("%s: first_ms=%.1f median_ms=%.1f min_ms=%.1f max_ms=%.1f fps=%.2f load=\"%s\"%s%s\n",
                machineName.c_str(), first, med, *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()), 1000.0 / med, load.c_str(),
                hardware ? " context=\"" : "", hardware ? (gpu->contextDescription() + "\"").c_str() : "");
  }
  return 0;
}
