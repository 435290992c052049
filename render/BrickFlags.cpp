/*
 * Works out for each brick of the volume which samples a ray march can leave out, as one byte of
 * flags. Visibility reduces a pipeline's opacity classification to questions about a density
 * range. BrickFlagsInputs gathers these for one global renderer or for each object, and
 * buildBrickFlags puts them to the density range and object mask of each brick, in parallel.
 * brickReach derives a further table from the finished flags and keeps it with the voxel data.
 */
#include "render/BrickFlags.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/RayMarch.h"
#include "engine/RendererSW.h"
#include "math/Parallel.h"
#include "render/ResolvedPipeline.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

namespace {

using RenderCalculations::EmptySpaceMap;
using RenderCalculations::MarchGrid;
constexpr int MAXOBJECTS = BrickFlagsInputs::MAXOBJECTS;

/// Whether every visible sample of the pipeline goes through the gradient threshold.
bool thresholdedByGradient(const Interfaces::IRenderer* n_Renderer) {
  // A null renderer gives false as well, since the cast of a null pointer is null.
  return dynamic_cast<const RendererSW*>(n_Renderer) != nullptr && n_Renderer->need_GradientEstimation();
}

/// The reach kept with a grid, with the flags it was computed from.
struct BrickReach {
  std::vector<uint8_t> flags;
  std::shared_ptr<const std::vector<uint8_t>> reach;
};

}  // namespace

Visibility Visibility::of(const Interfaces::IRenderer* n_Renderer) {
  Visibility v;
  if (n_Renderer == nullptr) return v;
  const auto classification = ResolvedPipeline::classificationOf(*n_Renderer);
  if (const auto* table = std::get_if<Stages::OpacityTable>(&classification)) {
    v.kind = Kind::Table;
    // prefix[i] counts the densities below i with an opacity above 0, so a range is judged by one
    // subtraction. Opacities 0, 0.2, 0, 0.5 give 0, 0, 1, 1, 2.
    v.prefix.reserve(table->count + 1);
    v.prefix.assign(1, 0);
    for (size_t d = 0; d < table->count; ++d)
      v.prefix.push_back(v.prefix.back() + (table->opacities[d] > 0.0f ? 1u : 0u));
  } else if (std::holds_alternative<Stages::LinearRamp>(classification)) {
    v.kind = Kind::AboveZero;
  }
  return v;
}

// True only when proven: a range that runs past the table, or a pipeline without a table, gives
// false. With the prefix 0, 0, 1, 1, 2 the range 1..3 counts 2 visible densities out of 3, so it
// fails.
bool Visibility::allVisible(uint16_t n_Min, uint16_t n_Max) const {
  if (kind != Kind::Table || n_Min > n_Max) return false;
  const size_t entries = prefix.size() - 1;
  if (n_Max >= entries) return false;
  return prefix[static_cast<size_t>(n_Max) + 1] - prefix[n_Min] == static_cast<uint32_t>(n_Max - n_Min + 1);
}

bool Visibility::invisible(uint16_t n_Min, uint16_t n_Max) const {
  switch (kind) {
    case Kind::Table: {
      const size_t entries = prefix.size() - 1;
      // Densities past the end of the table count as invisible. This test also ensures at least
      // one entry, so entries - 1 below cannot wrap.
      if (n_Min >= entries) return true;
      const size_t hi = std::min<size_t>(n_Max, entries - 1);
      return prefix[hi + 1] == prefix[n_Min];
    }
    case Kind::AboveZero:
      return n_Max == 0;
    default:
      return false;
  }
}

BrickFlagsInputs BrickFlagsInputs::of(const Volume::DataStructures::VolumeData& n_Data,
                                      const Interfaces::IRenderer* n_Global, double n_GradientLimit) {
  BrickFlagsInputs in;
  in.byObject = n_Global == nullptr;
  in.gradientLimit = n_GradientLimit;
  if (in.byObject) {
    for (uint16_t id = 0; id < MAXOBJECTS; ++id) {
      const auto* object = n_Data.getObjectMember(id);
      // An ID without an object or render model stays out of present; buildBrickFlags passes over
      // it, so it never keeps a brick from being skipped.
      if (object == nullptr || !object->RenderModel()) continue;
      in.present[id] = true;
      in.objects[id] = Visibility::of(object->RenderModel().get());
      in.thresholded[id] = thresholdedByGradient(object->RenderModel().get());
    }
  } else {
    in.objects[0] = Visibility::of(n_Global);
    in.thresholded[0] = thresholdedByGradient(n_Global);
  }
  return in;
}

std::vector<uint8_t> buildBrickFlags(const EmptySpaceMap& n_Map, const BrickFlagsInputs& n_Inputs,
                                     int n_Threads) {
  const bool byObject = n_Inputs.byObject;
  const auto& objects = n_Inputs.objects;
  const auto& present = n_Inputs.present;
  const auto& thresholded = n_Inputs.thresholded;
  const double gradientLimit = n_Inputs.gradientLimit;
  const bool byGradient = gradientLimit > 0.0 && std::isfinite(gradientLimit) &&
                          std::any_of(thresholded.begin(), thresholded.end(), [](bool b) { return b; });
  const bool bounds = byGradient && n_Map.hasGradientBounds();
  std::vector<uint8_t> flags(n_Map.brickCount(), 0);
  // Every brick on its own, in chunks over the workers.
  constexpr size_t CHUNK = 4096;
  // Rounds up so that the rest gets a chunk: 10000 bricks make 3 chunks, the last with 1808
  // bricks.
  const int chunks = static_cast<int>((n_Map.brickCount() + CHUNK - 1) / CHUNK);
  // Chunks cover separate index ranges and write only their own bytes of flags, so no lock is
  // needed.
  Tools::parallelFor(chunks, n_Threads, [&](int n_Chunk, int) {
    const size_t last = std::min(n_Map.brickCount(), (n_Chunk + 1) * CHUNK);
    for (size_t b = static_cast<size_t>(n_Chunk) * CHUNK; b < last; ++b) {
      const auto& brick = n_Map.brick(b);
      // The interpolated length is at most the bound up to rounding, which the bound's own margin
      // covers: a skipped sample lies certainly below the threshold.
      const bool shortGradients = bounds && n_Map.maxGradient(b) < gradientLimit;
      bool empty = true, useless = true;
      // With a global renderer the object IDs do not matter: the mask 1 leads the loop to slot 0
      // alone.
      const uint32_t mask = byObject ? brick.objectMask : 1u;
      // The sample's object decides the pipeline; it is one of the brick's IDs.
      for (int id = 0; id < MAXOBJECTS && useless; ++id) {
        if ((mask & (1u << id)) == 0 || (byObject && !present[id])) continue;
        const bool invisible = objects[id].invisible(brick.minDensity, brick.maxDensity);
        empty = empty && invisible;
        // Plain assignment is enough because the loop stops at the first false. A thresholded
        // object with short gradients keeps useless true but makes empty false, so the brick gets
        // SKIPALWAYS without SKIPSHIFTED.
        useless = invisible || (thresholded[id] && shortGradients);
      }
      const bool seen = !byObject && objects[0].allVisible(brick.minDensity, brick.maxDensity);
      bool allThresholded = byObject;
      for (int id = 0; id < MAXOBJECTS && allThresholded; ++id)
        if ((mask & (1u << id)) != 0 && present[id] && !thresholded[id]) allThresholded = false;
      flags[b] = static_cast<uint8_t>(
          (useless ? MarchGrid::SKIPALWAYS : 0) | (empty && useless ? MarchGrid::SKIPSHIFTED : 0) |
          (seen ? MarchGrid::ALLVISIBLE : 0) | (allThresholded ? MarchGrid::ALLTHRESHOLDED : 0));
    }
  });
  return flags;
}

std::shared_ptr<const std::vector<uint8_t>> brickReach(const Volume::DataStructures::VoxelData& n_Voxels,
                                                       const EmptySpaceMap& n_Map,
                                                       const std::vector<uint8_t>& n_Flags) {
  // The revision covers changed voxels, the comparison changed flags, as another transfer function
  // can give on the same voxels. The entry therefore keeps its own copy of the flags.
  const auto kept = n_Voxels.derived().get<BrickReach>(
      n_Voxels.revision(), [&](const BrickReach& n_Kept) { return n_Kept.flags == n_Flags; },
      [&] {
        auto reach = std::make_shared<std::vector<uint8_t>>();
        RenderCalculations::reachOfMarkedBricks(n_Flags, MarchGrid::SKIPALWAYS, n_Map, *reach);
        return std::make_shared<const BrickReach>(BrickReach{n_Flags, std::move(reach)});
      });
  return kept->reach;
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
