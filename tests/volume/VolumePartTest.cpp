// Loading a part of a volume: the part's voxels, objects and gradients as the whole load has
// them, nothing outside the part, and histograms of the part's slices.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/ErrorMessage.h"
#include "support/FakeProgress.h"
#include "support/TempDir.h"
#include "support/VolumeFiles.h"
#include "volume/DataLoader.h"
#include "volume/VolumePart.h"

namespace Pramo::Testing {
namespace {

using Volume::DataLoader;
using Volume::VolumePart;
using Volume::VoxelBox;
using Volume::DataStructures::Dimensions;
using Volume::DataStructures::VolumeData;

// The sizes differ, so swapped axes show up. A slice has 9 · 7 = 63 voxels, not a multiple of 8,
// so mask slices after the first do not start on a byte boundary.
constexpr uint16_t X = 9, Y = 7, Z = 6;

// The largest sum is 8 · 37 + 6 · 101 + 5 · 13 = 967, so the modulo never takes effect at these
// sizes.
uint16_t densityAt(uint16_t x, uint16_t y, uint16_t z) {
  return static_cast<uint16_t>((x * 37 + y * 101 + z * 13) % 4096);
}

// Writes one volume and two overlapping masks for each test, and loads them whole or in part
// through the same steps, so that differences between two loads come from the part alone.
class VolumePartLoad : public testing::Test {
 protected:
  void SetUp() override {
    volume = dir.file("v.dat");
    writeVolumeFile(volume, X, Y, Z, fileWordsOf(X, Y, Z, densityAt));
    // Two masks that share voxels: the second claims them.
    first = writeMask("first.mask", [](int x, int y, int z) { return x + y + z < 10; });
    // Voxel (5, 0, 2) is in both masks: its sum is 7, and x > 4 and z > 1 hold.
    second = writeMask("second.mask", [](int x, int, int z) { return x > 4 && z > 1; });
  }

  template <typename F>
  std::string writeMask(const std::string& n_Name, F n_Set) {
    // One bit per voxel, zeroed first because only set voxels are written below.
    std::vector<char> bits(static_cast<size_t>(DataLoader::expectedMaskFileSize({X, Y, Z})), 0);
    for (int z = 0; z < Z; ++z)
      for (int y = 0; y < Y; ++y)
        for (int x = 0; x < X; ++x) {
          // Bits run with x fastest, then y, then z, from the highest bit of each byte. Voxel j =
          // 10 is bit 0x80 >> 2 = 0x20 of byte 1. Rows go upwards from y = 0, unlike those of the
          // volume file.
          const int j = (z * Y + y) * X + x;
          if (n_Set(x, y, z))
            bits[static_cast<size_t>(j / 8)] = static_cast<char>(bits[j / 8] | (0x80 >> (j % 8)));
        }
    const std::string file = dir.file(n_Name);
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // loader opens it.
    std::ofstream(file, std::ios::binary).write(bits.data(), static_cast<std::streamsize>(bits.size()));
    return file;
  }

  std::shared_ptr<VolumeData> load(const std::optional<VolumePart>& n_Part,
                                   std::shared_ptr<Interfaces::IProgressWin> n_MaskProgress = nullptr) {
    DataLoader loader;
    loader.GradientEstimationMode(1);
    // The part is set before the volume is read, and the volume before the masks, which label its
    // voxels. One FileName serves all three reads and is switched before each.
    loader.Part(n_Part);
    loader.FileName(volume);
    loader.readDataFile();
    loader.FileName(first);
    loader.readMaskFile("first");
    loader.FileName(second);
    // Attached only now, so the handler given by the caller concerns the second mask alone.
    loader.setProgressbarHandler(std::move(n_MaskProgress));
    loader.readMaskFile("second");
    return loader.getDataset();
  }

  TempDir dir;
  std::string volume, first, second;
};

TEST_F(VolumePartLoad, HoldsThePartsVoxelsAndGradientsAsTheWholeLoadDoes) {
  const auto whole = load(std::nullopt);
  VolumePart part;
  // The voxel box is one voxel wider than the gradient box on each side, x from 1 to 6 around 2 to
  // 5, because a gradient needs its neighbours' densities.
  part.Voxels = VoxelBox{{1, 2, 1}, {6, 5, 4}};
  part.Gradients = VoxelBox{{2, 3, 2}, {5, 4, 3}};
  part.CountedFirst = 2;
  // The end is exclusive, while the upper corners of the boxes are inclusive.
  part.CountedLast = 4;
  const auto share = load(part);
  ASSERT_TRUE(share->GradientsPreCalculated());
  EXPECT_EQ(share->ObjectCount(), 3);
  const auto& a = std::as_const(*whole).VoxelDataset();
  const auto& b = std::as_const(*share).VoxelDataset();
  for (uint16_t z = 0; z < Z; ++z)
    for (uint16_t y = 0; y < Y; ++y)
      for (uint16_t x = 0; x < X; ++x) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z));
        // Whole words are compared, so the owner's key has to match as well as the density.
        EXPECT_EQ(b.getVoxelData(x, y, z), part.Voxels.contains(x, y, z) ? a.getVoxelData(x, y, z) : 0);
        const std::array<float, 3> zero{0.0f, 0.0f, 0.0f};
        EXPECT_EQ(b.getVoxelGradient(x, y, z),
                  part.Gradients.contains(x, y, z) ? a.getVoxelGradient(x, y, z) : zero);
      }
  // Each object's histogram counts the voxels of slices 2 and 3 only.
  for (uint16_t id = 0; id < 3; ++id) {
    std::vector<int32_t> expected(4096, 0);
    for (uint16_t z = 2; z < 4; ++z)
      for (uint16_t y = 0; y < Y; ++y)
        for (uint16_t x = 0; x < X; ++x) {
          const bool inFirst = x + y + z<10, inSecond = x> 4 && z > 1;
          // The general object counts each voxel, and a voxel in both masks counts for both
          // objects, although its word can name only the second. Counting covers full slices, even
          // outside the voxel box.
          if (id == 0 || (id == 1 && inFirst) || (id == 2 && inSecond)) ++expected[densityAt(x, y, z)];
        }
    EXPECT_EQ(share->getObjectMember(id)->DensityHistogram().HistogramValues(), expected) << "object " << id;
  }
}

TEST_F(VolumePartLoad, PartsOfEveryProcessCountTheWholeVolumeOnce) {
  const auto whole = load(std::nullopt);
  // Seven processes for six slices leave at least one process with nothing to count, and the sums
  // must still agree.
  for (int processes : {1, 2, 4, 7}) {
    std::vector<std::vector<int32_t>> sums(3, std::vector<int32_t>(4096, 0));
    for (int rank = 0; rank < processes; ++rank) {
      // An empty box: only the counted slices are read.
      const auto share = load(VolumePart::forSamples(VoxelBox{}, {X, Y, Z}, rank, processes));
      for (uint16_t id = 0; id < 3; ++id) {
        const auto& values = share->getObjectMember(id)->DensityHistogram().HistogramValues();
        for (size_t d = 0; d < values.size(); ++d) sums[id][d] += values[d];
      }
    }
    for (uint16_t id = 0; id < 3; ++id)
      EXPECT_EQ(sums[id], whole->getObjectMember(id)->DensityHistogram().HistogramValues())
          << processes << " processes, object " << id;
  }
}

TEST_F(VolumePartLoad, ACancelledMaskLeavesThePartAsItWas) {
  // The upper corners are inclusive, so this box spans the whole grid.
  VolumePart part = VolumePart::forSamples(VoxelBox{{0, 0, 0}, {8, 6, 5}}, {X, Y, Z}, 0, 1);
  DataLoader loader;
  loader.Part(part);
  loader.FileName(volume);
  loader.readDataFile();
  loader.FileName(first);
  loader.readMaskFile("first");
  // Copied after the first mask, since the second one changes the words in place. Shared voxels
  // must get the first mask's key back, not 0.
  const std::vector<uint16_t> before(loader.getDataset()->VoxelDataset().wordData(),
                                     loader.getDataset()->VoxelDataset().wordData() + X * Y * Z);
  loader.FileName(second);
  loader.setProgressbarHandler(std::make_shared<FakeProgress>(0));
  EXPECT_THROW(loader.readMaskFile("second"), Error);
  const auto& data = *loader.getDataset();
  // The general object and the first mask remain; the cancelled mask leaves no entry in the table.
  EXPECT_EQ(data.ObjectCount(), 2);
  EXPECT_EQ(std::vector<uint16_t>(data.VoxelDataset().wordData(), data.VoxelDataset().wordData() + X * Y * Z),
            before);
}

TEST(VolumePart, ForSamplesTakesTheGradientsNeighboursAndSplitsTheSlices) {
  const Dimensions dims{10, 10, 10};
  // The upper z of 12 exceeds the grid and is cut to 9. Widening by one neighbour turns y 3 to 5
  // into 2 to 6 and the lower z into 3, while sides already at the border stay there.
  const VolumePart part = VolumePart::forSamples(VoxelBox{{0, 3, 4}, {9, 5, 12}}, dims, 1, 3);
  EXPECT_EQ(part.Gradients, (VoxelBox{{0, 3, 4}, {9, 5, 9}}));
  EXPECT_EQ(part.Voxels, (VoxelBox{{0, 2, 3}, {9, 6, 9}}));
  // Rank 1 of 3 counts slices 3 to 5: 10 · 1 / 3 = 3 and 10 · 2 / 3 = 6 in whole numbers.
  EXPECT_EQ(part.CountedFirst, 3u);
  EXPECT_EQ(part.CountedLast, 6u);
  // An empty box is not widened by neighbours, yet a single process still counts all ten slices.
  EXPECT_TRUE(VolumePart::forSamples(VoxelBox{}, dims, 0, 1).Voxels.empty());
  EXPECT_EQ(VolumePart::forSamples(VoxelBox{}, dims, 0, 1).CountedLast, 10u);
}

}  // namespace
}  // namespace Pramo::Testing
