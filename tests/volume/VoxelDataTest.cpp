/*
 * Checks VoxelData through its public interface: packed words, gradients, linear addressing, range
 * handling and revisions. The tests write through the setters or the raw pointers, read back by
 * another route and compare with values worked out by hand, so the storage layout is pinned down
 * here: density in the low 12 bits, object ID in the high 4, x running fastest, three floats per
 * voxel. No grid is shared between tests, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "math/Error.h"
#include "volume/VoxelData.h"

using Pramo::Volume::DataStructures::Dimensions;
using Pramo::Volume::DataStructures::VoxelData;

TEST(VoxelData, ConstructionAllocatesZeroWordsAndGradients) {
  VoxelData grid(Dimensions{4, 3, 2});
  EXPECT_EQ(grid.VoxelCountOfSlice(), 12u);
  EXPECT_EQ(grid.VoxelCountOverall(), 24u);
  EXPECT_EQ(grid.VolumeDimension(), (Dimensions{4, 3, 2}));
  for (uint16_t z = 0; z < 2; ++z)
    for (uint16_t y = 0; y < 3; ++y)
      for (uint16_t x = 0; x < 4; ++x) {
        EXPECT_EQ(grid.getVoxelData(x, y, z), 0);
        EXPECT_EQ(grid.getVoxelGradient(x, y, z), (std::array<float, 3>{0, 0, 0}));
      }

  VoxelData empty;
  EXPECT_EQ(empty.VoxelCountOverall(), 0u);
  // A grid without voxels has no word to return, so even coordinate (0, 0, 0) counts as outside
  // and reads as 0.
  EXPECT_EQ(empty.getVoxelData(0, 0, 0), 0);
}

TEST(VoxelData, PackedWordsMaskBothFields) {
  struct Case {
    const char* what;
    uint16_t density, id, word;
  };
  // Both fields are cut to their width before packing: 4096 & 0x0FFF is 0, which leaves ID 1 as
  // 0x1000, and 16 & 15 is 0, which leaves 1234. The plain case is 3 << 12 = 0x3000 plus 100 =
  // 0x64.
  const Case cases[] = {
      {"largest values", 4095, 15, 0xFFFF},
      {"density 4096 wraps to 0", 4096, 1, 0x1000},
      {"ID 16 wraps to 0", 1234, 16, 1234},
      {"plain", 100, 3, 0x3064},
  };
  VoxelData grid(Dimensions{2, 2, 2});
  // The cases reuse one voxel, starting with all bits set, so a write that left old bits behind
  // would fail in the next case.
  for (const Case& c : cases) {
    grid.setVoxelValues(1, 0, 1, c.density, c.id);
    EXPECT_EQ(grid.getVoxelData(1, 0, 1), c.word) << c.what;
    EXPECT_EQ(grid.getVoxelDensity(1, 0, 1), c.word & 0x0FFF) << c.what;
    EXPECT_EQ(grid.getVoxelObjectID(1, 0, 1), c.word >> 12) << c.what;
    EXPECT_EQ(VoxelData::getVoxelDensity(c.word), c.word & 0x0FFF) << c.what;
    EXPECT_EQ(VoxelData::getVoxelObjectID(c.word), c.word >> 12) << c.what;
  }
}

TEST(VoxelData, FieldWritesKeepTheOtherField) {
  VoxelData grid(Dimensions{3, 3, 3});
  grid.setVoxelValues(Dimensions{1, 2, 0}, 1234, 2);
  grid.setVoxelObjectID(1, 2, 0, 7);
  EXPECT_EQ(grid.getVoxelDensity(1, 2, 0), 1234);
  EXPECT_EQ(grid.getVoxelObjectID(1, 2, 0), 7);
  grid.setVoxelDensity(Dimensions{1, 2, 0}, 99);
  EXPECT_EQ(grid.getVoxelObjectID(Dimensions{1, 2, 0}), 7);
  EXPECT_EQ(grid.getVoxelDensity(Dimensions{1, 2, 0}), 99);
}

TEST(VoxelData, LinearIndexRunsXThenYThenZ) {
  VoxelData grid(Dimensions{4, 3, 2});
  grid.setVoxelValues(3, 1, 1, 77, 0);
  // Slice size 12, row length 4: voxel (3, 1, 1) has the linear index 12 + 4 + 3 = 19.
  EXPECT_EQ(grid.wordData()[1 * 12 + 1 * 4 + 3], 77);
  grid.setVoxelGradient(3, 1, 1, {1.5f, -2.0f, 3.25f});
  // Gradients follow the same linear index, three floats per voxel, so this one starts at float 3
  // * 19 = 57.
  const float* g = grid.gradientData() + 3 * (12 + 4 + 3);
  EXPECT_EQ(g[0], 1.5f);
  EXPECT_EQ(g[1], -2.0f);
  EXPECT_EQ(g[2], 3.25f);
}

TEST(VoxelData, ReadsOutsideTheGridGiveZero) {
  VoxelData grid(Dimensions{3, 3, 3});
  for (uint16_t z = 0; z < 3; ++z)
    for (uint16_t y = 0; y < 3; ++y)
      for (uint16_t x = 0; x < 3; ++x) {
        grid.setVoxelValues(x, y, z, 4095, 15);
        grid.setVoxelGradient(x, y, z, {1, 2, 3});
      }
  // The subtraction is done in int and gives -1; the cast wraps it to 65535, as a caller stepping
  // below 0 would get.
  const uint16_t below = static_cast<uint16_t>(uint16_t{0} - 1);
  ASSERT_EQ(below, 65535);
  // One coordinate is outside at a time. (3, 0, 0) would be linear index 3, which lies within the
  // storage and holds 0xFFFF, so reads have to test the coordinates one by one to give 0.
  const Dimensions outside[] = {{below, 1, 1}, {1, below, 1}, {1, 1, below}, {3, 0, 0}, {0, 3, 0}, {0, 0, 3}};
  for (const Dimensions& c : outside) {
    EXPECT_EQ(grid.getVoxelDensity(c), 0) << c[0] << "," << c[1] << "," << c[2];
    EXPECT_EQ(grid.getVoxelObjectID(c), 0);
    EXPECT_EQ(grid.getVoxelData(c), 0);
    EXPECT_EQ(grid.getVoxelGradient(c), (std::array<float, 3>{0, 0, 0}));
  }
}

TEST(VoxelData, GradientReadIsACopy) {
  VoxelData grid(Dimensions{2, 2, 2});
  grid.setVoxelGradient(Dimensions{1, 1, 1}, {4, 5, 6});
  auto g = grid.getVoxelGradient(1, 1, 1);
  g[0] = 100;
  EXPECT_EQ(grid.getVoxelGradient(1, 1, 1), (std::array<float, 3>{4, 5, 6}));
  grid.resetVoxelGradients();
  EXPECT_EQ(grid.getVoxelGradient(1, 1, 1), (std::array<float, 3>{0, 0, 0}));
}

TEST(VoxelData, WritesBeyondTheGridThrowAndStoreNothing) {
  VoxelData grid(Dimensions{3, 3, 1});
  // The grid has 9 voxels, and (0, 0, 1) maps to index 9, the first one past the end.
  EXPECT_THROW(grid.setVoxelObjectID(0, 0, 1, 1), std::out_of_range);
  EXPECT_THROW(grid.setVoxelValues(0, 0, 5, 1, 1), std::out_of_range);
  EXPECT_THROW(grid.setVoxelDensity(Dimensions{0, 3, 0}, 9), std::out_of_range);
  EXPECT_THROW(grid.setVoxelGradient(0, 0, 1, {1, 1, 1}), std::out_of_range);
  // The index is not tested per coordinate: x = 3 in row 0 is voxel (0, 1, 0).
  grid.setVoxelValues(3, 0, 0, 42, 0);
  EXPECT_EQ(grid.getVoxelDensity(0, 1, 0), 42);
  // Also shows that the four rejected writes above left no trace: index 3 is the one word that
  // differs from 0.
  for (uint32_t i = 0; i < grid.VoxelCountOverall(); ++i)
    if (i != 3) {
      EXPECT_EQ(grid.wordData()[i], 0) << i;
    }
}

TEST(VoxelData, AGridBeyondTheVoxelCountIsTooLarge) {
  try {
    // 4095³ is about 68.7 thousand million voxels, more than a 32-bit count can hold.
    VoxelData grid(Dimensions{4095, 4095, 4095});
    FAIL() << "no error";
  } catch (const Pramo::Error& e) {
    EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
  }
}

TEST(VoxelData, EveryWriteAndEveryCopyGivesANewRevision) {
  VoxelData grid(Dimensions{4, 4, 4});
  const VoxelData& view = grid;
  // Keeps all revisions seen so far, so a return to an older one is caught as well as a missing
  // change.
  std::vector<std::pair<uint64_t, uint64_t>> seen{{grid.revision().identity, grid.revision().changes}};
  const auto expectNew = [&](const char* n_What) {
    const std::pair<uint64_t, uint64_t> now{grid.revision().identity, grid.revision().changes};
    for (const auto& earlier : seen) EXPECT_NE(now, earlier) << n_What;
    seen.push_back(now);
  };
  grid.setVoxelValues(1, 1, 1, 100, 2);
  expectNew("values");
  grid.setVoxelDensity(1, 1, 1, 200);
  expectNew("density");
  grid.setVoxelObjectID(1, 1, 1, 3);
  expectNew("object ID");
  grid.setVoxelGradient(1, 1, 1, {1.0f, 0.0f, 0.0f});
  expectNew("gradient");
  grid.resetVoxelGradients();
  expectNew("gradient reset");
  // Asking for the writable pointer has to count as a change by itself, because the grid cannot
  // see what is stored through it later.
  grid.wordData()[0] = 7;
  expectNew("writable words");
  grid.gradientData()[0] = 1.0f;
  expectNew("writable gradients");

  // Reading changes nothing.
  (void)view.wordData();
  (void)view.gradientData();
  (void)view.getVoxelData(1, 1, 1);
  EXPECT_EQ(grid.revision().changes, seen.back().second);

  const VoxelData copy = grid;
  // With a shared identity, one different write to each grid could give equal pairs for different
  // contents.
  EXPECT_NE(copy.revision().identity, grid.revision().identity);
  VoxelData assigned;
  assigned = grid;
  EXPECT_NE(assigned.revision().identity, grid.revision().identity);
  EXPECT_NE(assigned.revision().identity, copy.revision().identity);
}
