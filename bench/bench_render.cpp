// Whole-frame rendering: a 256³ head-like phantom, 512² rays, normal, two-level and
// importance-driven casting with one thread and with all threads. Prints ms per frame, samples
// per second and the heap allocations made during a frame.

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include <tbb/parallel_for.h>

#include "engine/ImagePlane.h"
#include "engine/RenderMachineSW.h"
#include "engine/RenderSetup.h"
#include "models/Light.h"
#include "volume/GradientEstimationSW.h"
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
using Volume::DataStructures::Dimensions;
using Volume::DataStructures::VolumeData;

constexpr int N = 256;

double ellipsoid(double x, double y, double z, double rx, double ry, double rz, double cz = 0) {
  const double c = (N - 1) / 2.0;
  const double dx = (x - c) / rx, dy = (y - c) / ry, dz = (z - c - cz) / rz;
  return dx * dx + dy * dy + dz * dz;
}

/// Soft tissue (general object), skull (1), brain (2), a lesion (3), smooth transitions.
std::shared_ptr<VolumeData> headPhantom() {
  auto data = std::make_shared<VolumeData>(Dimensions{N, N, N}, uint16_t{4096});
  data->addGeneralObject("Allgemein", 0, nullptr);
  data->addObject("skull", 1, nullptr);
  data->addObject("brain", 3, nullptr);
  data->addObject("lesion", 8, nullptr);
  for (int z = 0; z < N; ++z)
    for (int y = 0; y < N; ++y)
      for (int x = 0; x < N; ++x) {
        uint16_t density = 0, id = 0;
        const double head = ellipsoid(x, y, z, 110, 120, 105);
        if (ellipsoid(x, y, z, 22, 18, 20, 30) <= 1) {
          density = 3200, id = 3;
        } else if (const double brain = ellipsoid(x, y, z, 85, 95, 80); brain <= 1) {
          density = static_cast<uint16_t>(1500 + 300 * (1 - brain)), id = 2;
        } else if (ellipsoid(x, y, z, 98, 108, 93) <= 1) {
          density = 2700, id = 1;
        } else if (head <= 1) {
          density = static_cast<uint16_t>(700 + 500 * (1 - head)), id = 0;
        }
        data->addVoxel(x, y, z, density, id);
      }
  const RenderCalculations::GradientEstimationSW estimator;
  tbb::parallel_for(0, N, [&](int z) {
    for (int y = 0; y < N; ++y)
      for (int x = 0; x < N; ++x)
        data->VoxelDataset().setVoxelGradient(x, y, z, estimator.calculate_NormalEstimation(x, y, z, *data));
  });
  data->GradientsPreCalculated(true);
  data->createGeneralPramoObjects();
  return data;
}

void run(const char* n_What, const std::shared_ptr<VolumeData>& data, bool twoLevel, bool importance, double sd,
         int threads) {
  auto plane = RenderSetup::createStandardView(RenderSetup::StandardView::AlongZ, {N, N, N}, 512);
  VolumeRenderer::RenderPrimitives::Light light(static_cast<int32_t>(0xFFFFFFFF), Tools::Vector3(0, 0, 1));
  light.calculateLightDirection();
  RenderSetup::refreshViewDependent(*data, *plane, light);
  RenderSetup::MachineSettings settings = RenderSetup::MachineSettings::fromDefaults();
  settings.SamplingDistance = sd;
  settings.TwoLevelRendering = twoLevel;
  settings.ImportanceDrivenRendering = importance;
  auto machine = RenderSetup::createMachine(data, plane, Tools::Color(0, 0, 0), nullptr, settings);
  machine->setThreadCount(threads);
  const uint64_t allocationsBefore = g_Allocations.load();
  const auto start = std::chrono::steady_clock::now();
  machine->start_Raycasting();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const uint64_t allocations = g_Allocations.load() - allocationsBefore;
  const double samplesPerSecond = static_cast<double>(machine->samplesVisited()) / (ms / 1000.0);
  std::printf("%-34s sd %.1f threads %-3d %9.1f ms/frame  %7.1f Msamples/s  samples %llu  allocations %llu",
              n_What, sd, threads == 0 ? static_cast<int>(std::thread::hardware_concurrency()) : threads, ms,
              samplesPerSecond / 1e6, static_cast<unsigned long long>(machine->samplesVisited()),
              static_cast<unsigned long long>(allocations));
  if (importance)
    std::printf("  (footprint %.1f ms, casting %.1f ms)", machine->footprintMilliseconds(), machine->castMilliseconds());
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  std::printf("building the %d³ phantom with precomputed gradients...\n", N);
  std::fflush(stdout);
  const auto data = headPhantom();
  auto p = RenderSetup::PipelineParameters::fromDefaults();
  const auto tf = RenderSetup::chooseTransferFunction(nullptr);  // the general opacity ramp
  auto phong = [&] {
    for (uint16_t id = 0; id < data->ObjectCount(); ++id)
      data->getObjectMember(id)->RenderModel(RenderSetup::createPipeline(0, p, tf));
  };
  phong();
  for (int threads : {1, 0}) {
    if (quick && threads == 1) continue;
    run("normal, Phong DVR", data, false, false, 0.5, threads);
    run("normal, Phong DVR", data, false, false, 1.0, threads);
  }
  // Two-level: the skull as contour, the brain Phong DVR, the lesion MIP.
  data->getObjectMember(1)->RenderModel(RenderSetup::createPipeline(2, p, tf));
  data->getObjectMember(3)->RenderModel(RenderSetup::createPipeline(6, p, tf));
  for (int threads : {1, 0}) {
    if (quick && threads == 1) continue;
    run("two-level, three objects", data, true, false, 1.0, threads);
    run("importance-driven, three objects", data, true, true, 1.0, threads);
  }
  return 0;
}
