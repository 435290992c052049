// Whole-frame rendering of the sample data set (the command line's head phantom, 256³ by default)
// at 512² rays: normal Phong DVR with the opacity ramp and with a mostly transparent transfer
// function, two-level casting with three objects, importance-driven casting; sample distances 0.5
// and 1.0; one thread and all threads. Prints per scene the median ms per frame, samples per second,
// the speed-up over one thread, the heap allocations made during a frame (allocations=, counted by
// a replaced operator new; the footprint and the per-worker set-up included) and the wall time of
// the casting pass (cast_ms=, the skipping summaries included) and of the footprint pass, and the
// memory of the skipping structures next to the 14 bytes per voxel of the data set (skipping_MB=).
//
//   bench_render [--size N] [--frames F] [--threads 1,0] [--thresholds 1.0,0.99] [--scenes a,b]
//                [--sampling 0.5,1.0] [--no-skipping] [--no-packets] [--without NAME,...]
//                [--no-avx512] [--code C] [--resolution R] [--machine fresh|kept] [--volume FILE.dat]
//                [--write-dat FILE] [--quick]
//
// --volume renders a .dat file (a real scan converted by pramo-cli import) instead of the phantom, with
// gradients by central differences, in the normal scenes only. --no-packets casts sample by
// sample (the packets' switch off), --without turns off the shortcuts named as CastingOptions::NAMES
// names them, for comparisons in one run. --no-avx512 leaves out the vector files' AVX-512 kernels
// (what valgrind runs), for wall times beside its instruction counts. --code gives the normal
// scenes that render-mode code instead of 0 (Phong DVR), e.g. 2 for contour DVR. --resolution sets
// the rays per side (512). --machine times frames as the window's live frames cast them, the camera
// turning 0.5 degree per frame and the set-up counted: fresh builds a machine for every frame (as they
// did before), kept turns the camera of one machine (as they do now).
//
// Scenes: ramp, band, twolevel, importance. Threads 0 = all cores. --write-dat writes the volume
// (and nothing else) so that the peer renderer can be run on the very same data.

#include <hwy/targets.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ImagePlane.h"
#include "math/Parallel.h"
#include "models/Light.h"
#include "render/RenderMachineSW.h"
#include "scene/RenderSetup.h"
#include "tools/Phantom.h"
#include "volume/DataLoader.h"
#include "volume/GradientEstimationSW.h"
#include "volume/Transferfunction.h"
#include "volume/VolumeData.h"

namespace {
std::atomic<uint64_t> g_Allocations{0};
}

void* operator new(std::size_t n_Size) {
  g_Allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n_Size == 0 ? 1 : n_Size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n_Size) { return operator new(n_Size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace Pramo;
using namespace Pramo::VolumeRenderer::SWVolumeRenderer;
using Tools::Phantom;
using Volume::DataStructures::Dimensions;
using Volume::DataStructures::Transferfunction;
using Volume::DataStructures::VolumeData;

std::vector<std::string> split(const std::string& n_Text) {
  std::vector<std::string> parts;
  std::stringstream in(n_Text);
  for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
  return parts;
}

/// The phantom as the loader would hold it: skull, brain and lesion as objects 1 to 3 (the other
/// parts belong to the general object), central-difference gradients precomputed.
std::shared_ptr<VolumeData> samplePhantom(const Phantom& n_Phantom) {
  const uint16_t n = n_Phantom.size();
  auto data = std::make_shared<VolumeData>(Dimensions{n, n, n}, uint16_t{4096});
  data->addGeneralObject("Allgemein", 0, nullptr);
  data->addObject("skull", 1, nullptr);
  data->addObject("brain", 3, nullptr);
  data->addObject("lesion", 8, nullptr);
  Tools::parallelFor(n, 0, [&](int z, int) {
    for (uint16_t y = 0; y < n; ++y)
      for (uint16_t x = 0; x < n; ++x) {
        const auto part = n_Phantom.part(x, y, static_cast<uint16_t>(z));
        const uint16_t id = part == Phantom::SKULL    ? 1
                            : part == Phantom::BRAIN  ? 2
                            : part == Phantom::LESION ? 3
                                                      : 0;
        data->VoxelDataset().setVoxelValues(x, y, static_cast<uint16_t>(z),
                                            n_Phantom.density(x, y, static_cast<uint16_t>(z)), id);
      }
  });
  const RenderCalculations::GradientEstimationSW estimator;
  Tools::parallelFor(n, 0, [&](int z, int) {
    for (uint16_t y = 0; y < n; ++y)
      for (uint16_t x = 0; x < n; ++x)
        data->VoxelDataset().setVoxelGradient(
            x, y, static_cast<uint16_t>(z),
            estimator.calculate_NormalEstimation(x, y, static_cast<uint16_t>(z), *data));
  });
  data->GradientsPreCalculated(true);
  data->createGeneralPramoObjects();
  return data;
}

/// Opacity 0 up to density 2000, rising to 0.6 at 2600 and 0.6 above: only bone and the lesion's
/// core are visible. The peer's "band" transfer function has the same shape.
std::shared_ptr<Transferfunction> bandFunction() {
  auto tf = Transferfunction::CreateGeneralTransfer(4096);
  tf->OpacitySamples({{0.0f, 0.0f}, {2000.0f / 4095.0f, 0.0f}, {2600.0f / 4095.0f, 0.6f}, {1.0f, 0.6f}});
  tf->calculateOpacityFrequency(4096);
  return tf;
}

struct Result {
  double ms = 0.0;
  uint64_t samples = 0;
  uint64_t allocations = 0;
  double footprintMs = 0.0;
  double castMs = 0.0;
  size_t skippingBytes = 0;
};

enum class Frames { Plain, Fresh, Kept };

Result renderFrames(const std::shared_ptr<VolumeData>& data, bool twoLevel, bool importance, double sd,
                    double threshold, int threads, bool skipping, const std::vector<std::string>& without,
                    int frames, int16_t resolution, Frames mode) {
  std::vector<double> times;
  Result result;
  RenderSetup::MachineSettings settings = RenderSetup::MachineSettings::fromDefaults();
  settings.SamplingDistance = sd;
  settings.OpacityThreshold = threshold;
  settings.TwoLevelRendering = twoLevel;
  settings.ImportanceDrivenRendering = importance;
  const auto view =
      RenderSetup::createStandardView(RenderSetup::StandardView::AlongZ, data->VolumeDimension(), resolution);
  auto plane = std::make_shared<VolumeRenderer::RenderPrimitives::ImagePlane>(*view);
  std::shared_ptr<RenderMachineSW> machine;
  const auto build = [&] {
    machine = RenderSetup::createMachine(data, plane, Tools::Color(0, 0, 0), nullptr, settings);
    machine->setThreadCount(threads);
    machine->setEmptySpaceSkipping(skipping);
    auto options = machine->castingOptions();
    for (int k = 0; k < CastingOptions::COUNT; ++k)
      if (std::find(without.begin(), without.end(), CastingOptions::NAMES[k]) != without.end())
        options.*CastingOptions::SWITCHES[k] = false;
    machine->setCastingOptions(options);
  };
  for (int f = 0; f < frames + 1; ++f) {  // the first frame warms the caches and is not counted
    const uint64_t allocationsBefore = g_Allocations.load();
    const auto start = std::chrono::steady_clock::now();
    // The camera turned as the window's live frames turn it (the plain frames keep the view).
    *plane = *view;
    if (mode != Frames::Plain) {
      plane->RotMatrix(Tools::Matrix4::CreateRotYMatrix(0.5 * f * 0.017453292519943295));
      plane->transformImagePlane();
    }
    VolumeRenderer::RenderPrimitives::Light light(static_cast<int32_t>(0xFFFFFFFF), Tools::Vector3(0, 0, 1));
    light.calculateLightDirection();
    if (mode != Frames::Kept || !machine) build();
    RenderSetup::refreshViewDependent(*data, *plane, light);
    // Plain frames time the casting alone.
    const auto castStart = std::chrono::steady_clock::now();
    machine->start_Raycasting();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                (mode == Frames::Plain ? castStart : start))
                          .count();
    if (f == 0) continue;
    times.push_back(ms);
    result.allocations = g_Allocations.load() - allocationsBefore;
    result.samples = machine->samplesVisited();
    result.footprintMs = machine->footprintMilliseconds();
    result.castMs = machine->castMilliseconds();
    result.skippingBytes = machine->skippingMemoryBytes();
  }
  std::sort(times.begin(), times.end());
  result.ms = times[times.size() / 2];
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> options{
      {"--size", "256"},         {"--frames", "3"},
      {"--threads", "1,0"},      {"--thresholds", "1.0,0.99"},
      {"--sampling", "0.5,1.0"}, {"--scenes", "ramp,band,twolevel,importance"}};
  bool skipping = true;
  std::vector<std::string> without;
  int8_t code = 0;
  int16_t resolution = 512;
  Frames frameMode = Frames::Plain;
  std::string datFile, volumeFile;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--quick") {
      options["--threads"] = "0";
      options["--thresholds"] = "1.0";
    } else if (arg == "--no-skipping") {
      skipping = false;
    } else if (arg == "--resolution" && a + 1 < argc) {
      resolution = static_cast<int16_t>(std::clamp(std::atoi(argv[++a]), 1, 4096));
    } else if (arg == "--machine" && a + 1 < argc) {
      const std::string which = argv[++a];
      if (which != "fresh" && which != "kept") {
        std::fprintf(stderr, "--machine takes fresh or kept\n");
        return 2;
      }
      frameMode = which == "fresh" ? Frames::Fresh : Frames::Kept;
    } else if (arg == "--code" && a + 1 < argc) {
      code = static_cast<int8_t>(std::atoi(argv[++a]));
    } else if (arg == "--no-avx512") {
      hwy::DisableTargets(HWY_AVX3 | HWY_AVX3_DL);
    } else if (arg == "--no-packets") {
      without.push_back("packets");
    } else if (arg == "--without" && a + 1 < argc) {
      for (const std::string& name : split(argv[++a])) {
        if (std::find(std::begin(CastingOptions::NAMES), std::end(CastingOptions::NAMES), name) ==
            std::end(CastingOptions::NAMES)) {
          std::fprintf(stderr, "no shortcut is named %s\n", name.c_str());
          return 2;
        }
        without.push_back(name);
      }
    } else if (arg == "--volume" && a + 1 < argc) {
      volumeFile = argv[++a];
    } else if (arg == "--write-dat" && a + 1 < argc) {
      datFile = argv[++a];
    } else if (options.count(arg) && a + 1 < argc) {
      options[arg] = argv[++a];
    } else {
      std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
      return 2;
    }
  }
  const int size = std::atoi(options["--size"].c_str());
  const int frames = std::max(1, std::atoi(options["--frames"].c_str()));
  Phantom phantom(static_cast<uint16_t>(size));
  if (volumeFile.empty() || !datFile.empty()) phantom.generate();
  if (!datFile.empty()) {
    std::ofstream out(datFile, std::ios::binary);
    out.write(phantom.volumeFileBytes().data(),
              static_cast<std::streamsize>(phantom.volumeFileBytes().size()));
    std::printf("wrote %s\n", datFile.c_str());
    return out ? 0 : 1;
  }
  std::shared_ptr<VolumeData> data;
  if (volumeFile.empty()) {
    std::printf("sample data set: head phantom %d³ (%.0f MB), %d² rays, %d cores, empty-space skipping %s\n",
                size, 14.0 * size * size * size / 1e6, int{resolution}, Tools::hardwareThreads(),
                skipping ? "on" : "off");
    data = samplePhantom(phantom);
  } else {
    Volume::DataLoader loader;
    loader.FileName(volumeFile);
    loader.GradientEstimationMode(0);
    loader.readDataFile();
    data = loader.getDataset();
    const auto& d = data->VolumeDimension();
    std::printf("volume %s: %u x %u x %u, %d² rays, %d cores, empty-space skipping %s\n", volumeFile.c_str(),
                unsigned{d[0]}, unsigned{d[1]}, unsigned{d[2]}, int{resolution}, Tools::hardwareThreads(),
                skipping ? "on" : "off");
  }
  std::printf("shortcuts off:");
  for (const std::string& name : without) std::printf(" %s", name.c_str());
  std::printf("%s\n", without.empty() ? " none" : "");
  const auto p = RenderSetup::PipelineParameters::fromDefaults();
  const auto ramp = RenderSetup::chooseTransferFunction(nullptr);
  const auto band = bandFunction();
  auto assignAll = [&](int8_t code, const std::shared_ptr<Transferfunction>& tf) {
    for (uint16_t id = 0; id < data->ObjectCount(); ++id)
      data->getObjectMember(id)->RenderModel(RenderSetup::createPipeline(code, p, tf));
  };

  for (const std::string& scene : split(options["--scenes"])) {
    const bool twoLevel = scene == "twolevel" || scene == "importance";
    const bool importance = scene == "importance";
    const char* what = scene == "ramp"       ? "normal, Phong DVR, opacity ramp"
                       : scene == "band"     ? "normal, Phong DVR, mostly transparent"
                       : scene == "twolevel" ? "two-level, three objects"
                                             : "importance-driven, three objects";
    if (scene == "band") {
      assignAll(code, band);
    } else {
      assignAll(code, ramp);
    }
    if (twoLevel) {
      // The skull as contour over Phong DVR soft tissue and brain, the lesion as MIP.
      data->getObjectMember(1)->RenderModel(RenderSetup::createPipeline(2, p, ramp));
      data->getObjectMember(3)->RenderModel(RenderSetup::createPipeline(6, p, ramp));
    }
    for (const std::string& thresholdText : split(options["--thresholds"])) {
      const double threshold = std::atof(thresholdText.c_str());
      for (const std::string& sdText : split(options["--sampling"])) {
        const double sd = std::atof(sdText.c_str());
        double single = 0.0;
        for (const std::string& threadText : split(options["--threads"])) {
          const int threads = std::atoi(threadText.c_str());
          const int used = Tools::workerSlots(threads);
          const Result r =
              renderFrames(data, twoLevel, importance, sd, threshold, threads, skipping, without,
                           used == 1 && frameMode == Frames::Plain ? 1 : frames, resolution, frameMode);
          if (used == 1) single = r.ms;
          std::printf(
              "RESULT scene=%s sd=%.1f threshold=%.2f threads=%d ms=%.1f Msamples_per_s=%.1f samples=%llu "
              "allocations=%llu",
              scene.c_str(), sd, threshold, used, r.ms, static_cast<double>(r.samples) / (r.ms * 1e3),
              static_cast<unsigned long long>(r.samples), static_cast<unsigned long long>(r.allocations));
          std::printf(" cast_ms=%.1f skipping_MB=%.2f (%.2f%% of the data set)", r.castMs,
                      r.skippingBytes / 1e6, 100.0 * r.skippingBytes / (14.0 * data->VoxelCountOverall()));
          if (importance) std::printf(" footprint_ms=%.1f", r.footprintMs);
          if (used > 1 && single > 0.0)
            std::printf(" speedup=%.2f efficiency=%.0f%%", single / r.ms, 100.0 * single / r.ms / used);
          std::printf("   # %s\n", what);
          std::fflush(stdout);
        }
      }
    }
  }
  return 0;
}
