// Reading speed of a 256³ volume file (including the histogram), speed of the gradient pass per
// method at one thread and at all threads, and the memory of the data set per voxel.
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "volume/DataLoader.h"
#include "volume/GradientEstimationSW.h"
#include "volume/VolumeData.h"

using Pramo::Volume::DataLoader;

namespace {

constexpr uint16_t N = 256;

double seconds(std::chrono::steady_clock::time_point n_Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - n_Start).count();
}

/// A smooth volume: concentric shells with a gentle wave, all densities inside 12 bits.
void writeVolume(const std::string& n_File) {
  std::ofstream out(n_File, std::ios::binary | std::ios::trunc);
  // Three 16-bit edge lengths in the machine's byte order precede the densities, so the file has 6
  // + 2 * 256³ = 33,554,438 bytes.
  const uint16_t header[3] = {N, N, N};
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  std::vector<uint16_t> slice(size_t{N} * N);
  for (int z = 0; z < N; ++z) {
    for (int y = 0; y < N; ++y)
      for (int x = 0; x < N; ++x) {
        const double dx = x - 127.5, dy = y - 127.5, dz = z - 127.5;
        const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
        // The product of the cosines stays within -1 to 1, so v lies within 0 to 4095. At x = y =
        // z = 127, r is about 0.87 and the product about -0.997, which gives 6 after truncation.
        const double v = 2047.5 + 2047.5 * std::cos(r / 12.0) * std::cos(x / 40.0);
        slice[size_t(y) * N + size_t(x)] = static_cast<uint16_t>(v);
      }
    out.write(reinterpret_cast<const char*>(slice.data()), static_cast<std::streamsize>(slice.size() * 2));
  }
}

}  // namespace

int main() {
  // The process id keeps two benchmarks running at the same time out of each other's folder.
  const auto dir =
      std::filesystem::temp_directory_path() / ("pramo_bench_volume_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "smooth256.dat").string();
  writeVolume(file);
  const double fileMB = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
  const double voxels = double{N} * N * N;

  DataLoader loader;
  loader.FileName(file);
  DataLoader::MaxUsableMemory = 0;  // read only: the gradient pass is timed on its own below
  double best = 1e30;
  // The fastest of the runs counts, since disturbances by other processes and a cold file cache
  // only add time.
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    loader.readDataFile();
    best = std::min(best, seconds(start));
  }
  std::printf("read 256^3 volume (with histogram): %.1f MB/s (%.3f s, best of 5)\n", fileMB / best, best);

  const auto& data = *loader.getDataset();
  // Computed from the element types, not measured: one 16-bit density and three floats make 2 + 12
  // = 14 bytes per voxel.
  const double bytes = static_cast<double>(data.VoxelCountOverall()) * sizeof(uint16_t) +
                       static_cast<double>(data.VoxelCountOverall()) * 3 * sizeof(float);
  std::printf("data set memory: %.1f bytes per voxel\n", bytes / data.VoxelCountOverall());

  const int all = tbb::info::default_concurrency();
  for (uint8_t mode : {uint8_t{0}, uint8_t{1}}) {
    loader.GradientEstimationMode(mode);
    for (int threads : {1, all}) {
      // The limit holds as long as this object lives, which is one round of the thread loop. It
      // must therefore be created before the timed calls and inside the loop.
      tbb::global_control control(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(threads));
      double fastest = 1e30;
      for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        loader.calculateGradients();
        fastest = std::min(fastest, seconds(start));
      }
      std::printf("gradients by %s, %2d thread(s): %.1f Mvoxels/s (%.3f s, best of 3)\n",
                  mode == 0 ? "central differences" : "4D regression     ", threads, voxels / fastest / 1e6,
                  fastest);
    }
  }

  // One thread, slice by slice: the per-voxel operations against the rows in vectors.
  {
    // The slices below are written straight into the data set's own gradients, so each run
    // overwrites the result of the one before.
    auto& grid = loader.getDataset()->VoxelDataset();
    const Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations::GradientEstimationSW estimation;
    for (int8_t mode : {int8_t{0}, int8_t{1}}) {
      double fastest[2] = {1e30, 1e30};
      // Both variants take turns within a run, so a slow change in machine speed touches both
      // rather than one.
      for (int run = 0; run < 3; ++run)
        for (int vectors = 0; vectors < 2; ++vectors) {
          const auto start = std::chrono::steady_clock::now();
          // Each voxel has three gradient floats, so the voxel index of the slice's first voxel is
          // multiplied by 3 to get its position in the float array.
          for (uint16_t z = 0; z < N; ++z)
            estimation.calculate_SliceGradients(mode, *loader.getDataset(), z,
                                                grid.gradientData() + 3 * grid.linearIndex(0, 0, z),
                                                vectors != 0);
          fastest[vectors] = std::min(fastest[vectors], seconds(start));
        }
      // The last figure is the time ratio: 0.8 s voxel by voxel against 0.2 s in vectors prints
      // 4.0x.
      std::printf(
          "gradients by %s, 1 thread, voxel by voxel %.1f Mvoxels/s, in vectors %.1f Mvoxels/s (%.1fx)\n",
          mode == 0 ? "central differences" : "4D regression     ", voxels / fastest[0] / 1e6,
          voxels / fastest[1] / 1e6, fastest[0] / fastest[1]);
    }
  }

  std::error_code ec;
  // With an error code the removal does not throw, so leftover files cannot turn a finished
  // measurement into a failure.
  std::filesystem::remove_all(dir, ec);
  return 0;
}
