/*
 * Checks that the voxel words, the table of objects and the objects' histograms stay in step while
 * voxels are added and objects are added, removed or reset. A voxel word carries its density in
 * the low twelve bits and the key of its owner in the top four, so a change to the table also has
 * to rewrite words. Key 0 is the general object, and further objects take the following keys
 * without gaps. Failing calls are followed by checks that the earlier state is still there.
 */
#include <gtest/gtest.h>

#include "math/Error.h"
#include "volume/VolumeData.h"

using Pramo::Volume::DataStructures::Dimensions;
using Pramo::Volume::DataStructures::VolumeData;

namespace {

/// A 4 × 3 × 2 data set whose densities are the linear index and whose objects 1..n_Masks each
/// own the voxels with index mod (n_Masks + 1) equal to their key.
VolumeData makeDataSet(int n_Masks) {
  VolumeData data(Dimensions{4, 3, 2}, 4096);
  data.addGeneralObject("Allgemein", 0, nullptr);
  // Keys are handed out in ascending order from 1, which the labelling below relies on.
  for (int k = 1; k <= n_Masks; ++k)
    EXPECT_EQ(data.addObject("object " + std::to_string(k), 10 * k, nullptr), k);
  for (uint16_t z = 0; z < 2; ++z)
    for (uint16_t y = 0; y < 3; ++y)
      for (uint16_t x = 0; x < 4; ++x) {
        // The index runs from 0 to 23, so it fits the density bits and identifies each voxel after
        // its owner changes.
        const auto i = static_cast<uint16_t>(z * 12 + y * 4 + x);
        data.addVoxel(x, y, z, i);
        // The voxel is stored without a key first and labelled afterwards. With three masks, index
        // 6 gets 6 % 4 = 2 and index 8 gets 0, the general object.
        data.VoxelDataset().setVoxelObjectID(x, y, z, static_cast<uint16_t>(i % (n_Masks + 1)));
      }
  return data;
}

uint16_t VolumeDataTestID(const VolumeData& n_Data, uint32_t n_Index) {
  return n_Data.VoxelDataset().getVoxelObjectID(n_Data.VoxelDataset().wordData()[n_Index]);
}

}  // namespace

TEST(VolumeData, ConstructionAndObjectTable) {
  VolumeData data(Dimensions{2, 3, 4}, 256);
  EXPECT_FALSE(data.haveObjects());
  EXPECT_EQ(data.ObjectCount(), 0);
  EXPECT_FALSE(data.GradientsPreCalculated());
  EXPECT_EQ(data.getIPramoCompositingModel(), nullptr);
  EXPECT_EQ(data.VoxelCountOverall(), 24u);
  EXPECT_EQ(data.getMaxVoxelCount(), 24);
  // Looking up a key that has no object yields a null pointer, not an exception, so callers have
  // to test the result.
  EXPECT_EQ(data.getObjectMember(0), nullptr);

  data.addGeneralObject("Allgemein", 0, nullptr);
  EXPECT_TRUE(data.haveObjects());
  EXPECT_EQ(data.getGeneralDataObject().ObjectDescription(), "Allgemein");
  EXPECT_EQ(data.getGeneralDataObject().DensityHistogram().HistogramLength(), 256);
  EXPECT_EQ(data.addObject("a", 5, nullptr), 1);
  EXPECT_EQ(data.addObject("b", 6, nullptr), 2);
  EXPECT_EQ(data.ObjectCount(), 3);
  EXPECT_EQ(data.getObjectMember(2)->Importance(), 6);
  EXPECT_EQ(data.getObjectMember(3), nullptr);
  EXPECT_EQ(data.getObjectIDs(), (std::vector<uint16_t>{0, 1, 2}));

  // Key 0 can be taken only once; the second attempt throws and leaves the count at 3.
  EXPECT_THROW(data.addGeneralObject("again", 0, nullptr), Pramo::Error);
  EXPECT_EQ(data.ObjectCount(), 3);
}

TEST(VolumeData, AddVoxelCountsInTheObjectsHistogram) {
  VolumeData data(Dimensions{2, 2, 2}, 4096);
  data.addGeneralObject("Allgemein", 0, nullptr);
  const uint16_t key = data.addObject("m", 3, nullptr);
  data.addVoxel(Dimensions{0, 0, 0}, 700);
  data.addVoxel(1, 1, 1, 700, key);
  // 0xF123 is counted as density 0x123, and its top bits do not select an owner.
  data.addVoxel(1, 0, 1, 0xF123);  // the high bits are no density
  EXPECT_EQ(data.getGeneralDataObject().getHistogramValue(700), 1);
  EXPECT_EQ(data.getGeneralDataObject().getHistogramValue(0x123), 1);
  EXPECT_EQ(data.getObjectMember(key)->getHistogramValue(700), 1);
  EXPECT_EQ(data.VoxelDataset().getVoxelObjectID(1, 1, 1), key);
  EXPECT_EQ(data.getObjectMember(Dimensions{1, 1, 1}), data.getObjectMember(key));
  EXPECT_EQ(data.getVoxelImportance(1, 1, 1), 3);
  EXPECT_EQ(data.getVoxelImportance(Dimensions{0, 0, 0}), 0);
  // This overload takes a voxel word, not a position: 0x1000 >> 12 is key 1, the object with
  // importance 3.
  EXPECT_EQ(data.getVoxelImportance(uint16_t{0x1000}), 3);

  // Failures change nothing.
  EXPECT_THROW(data.addVoxel(0, 0, 0, 5, 9), Pramo::Error);
  // A position outside the grid raises std::out_of_range, whereas the unknown key 9 above raises
  // the library's own error. Density 5 must not have been counted by either attempt.
  EXPECT_THROW(data.addVoxel(0, 0, 7, 5), std::out_of_range);
  EXPECT_EQ(data.getGeneralDataObject().getHistogramValue(5), 0);
  EXPECT_EQ(data.VoxelDataset().getVoxelDensity(0, 0, 0), 700);

  VolumeData small(Dimensions{1, 1, 1}, 16);
  small.addGeneralObject("Allgemein", 0, nullptr);
  // With a histogram length of 16 the valid densities are 0 to 15, so 16 is the first one refused,
  // and the voxel word must still be 0 afterwards.
  EXPECT_THROW(small.addVoxel(0, 0, 0, 16), Pramo::Error);
  EXPECT_EQ(small.VoxelDataset().getVoxelData(0, 0, 0), 0);
}

TEST(VolumeData, RemovingAnObjectRelabelsVoxelsAndShiftsKeys) {
  VolumeData data = makeDataSet(3);
  data.removeObject(1);
  EXPECT_EQ(data.getObjectIDs(), (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(data.getObjectMember(1)->ObjectDescription(), "object 2");
  EXPECT_EQ(data.getObjectMember(2)->ObjectDescription(), "object 3");
  EXPECT_EQ(data.getObjectMember(3), nullptr);
  // Voxels of the removed object fall back to key 0, and higher keys move down by one to close the
  // gap. Index 6 belonged to object 2 and now carries key 1, still with density 6.
  const uint16_t expectedID[4] = {0, 0, 1, 2};  // former owner 0, 1, 2, 3
  for (uint32_t i = 0; i < 24; ++i) {
    EXPECT_EQ(VolumeDataTestID(data, i), expectedID[i % 4]) << i;
    EXPECT_EQ(data.VoxelDataset().getVoxelDensity(data.VoxelDataset().wordData()[i]), i) << i;
  }
  // The shift frees key 3, so the next object gets it.
  EXPECT_EQ(data.addObject("next", 0, nullptr), 3);
}

TEST(VolumeData, RemovingTheLastObjectKeepsTheOthers) {
  VolumeData data = makeDataSet(3);
  data.removeObject(3);
  EXPECT_EQ(data.getObjectIDs(), (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(data.getObjectMember(1)->ObjectDescription(), "object 1");
  EXPECT_EQ(data.getObjectMember(2)->ObjectDescription(), "object 2");
  // No key lies above the removed one, so only the voxels of owner 3 change, to 0.
  const uint16_t expectedID[4] = {0, 1, 2, 0};
  for (uint32_t i = 0; i < 24; ++i) EXPECT_EQ(VolumeDataTestID(data, i), expectedID[i % 4]) << i;
}

TEST(VolumeData, RemovingAnAbsentOrTheGeneralObjectFailsAndChangesNothing) {
  VolumeData data = makeDataSet(2);
  // A copy of all 4 · 3 · 2 = 24 words, taken before the calls, would reveal a removal that
  // relabelled some voxels before it failed.
  const std::vector<uint16_t> before(data.VoxelDataset().wordData(), data.VoxelDataset().wordData() + 24);
  EXPECT_THROW(data.removeObject(5), Pramo::Error);
  EXPECT_THROW(data.removeObject(0), Pramo::Error);
  EXPECT_EQ(std::vector<uint16_t>(data.VoxelDataset().wordData(), data.VoxelDataset().wordData() + 24),
            before);
  EXPECT_EQ(data.ObjectCount(), 3);
  // The failed removals must not disturb the numbering either: keys 0 to 2 are in use, so 3 is
  // next.
  EXPECT_EQ(data.addObject("next", 0, nullptr), 3);
}

TEST(VolumeData, ResetDatasetLeavesOnlyTheGeneralObject) {
  VolumeData data = makeDataSet(3);
  const int32_t generalCount = data.getGeneralDataObject().getHistogramValue(5);
  // Set before the reset to show that gradients survive it, as the densities do.
  data.VoxelDataset().setVoxelGradient(1, 1, 1, {1, 2, 3});
  data.resetDataset();
  EXPECT_EQ(data.getObjectIDs(), (std::vector<uint16_t>{0}));
  EXPECT_EQ(data.getGeneralDataObject().ObjectDescription(), "Allgemein");
  EXPECT_EQ(data.getGeneralDataObject().getHistogramValue(5), generalCount);
  // A word equal to its index means that the owner bits are zero and the density is untouched.
  for (uint32_t i = 0; i < 24; ++i) EXPECT_EQ(data.VoxelDataset().wordData()[i], i) << i;
  EXPECT_EQ(data.VoxelDataset().getVoxelGradient(1, 1, 1), (std::array<float, 3>{1, 2, 3}));
  EXPECT_EQ(data.addObject("again", 0, nullptr), 1);
}

TEST(VolumeData, ObjectIDsAreSortedWhateverTheOrderOfEntry) {
  VolumeData data(Dimensions{1, 1, 1}, 16);
  // The first ordinary object gets key 1 even while key 0 is still vacant.
  data.addObject("one", 0, nullptr);  // key 1 first
  data.addGeneralObject("Allgemein", 0, nullptr);
  EXPECT_EQ(data.getObjectIDs(), (std::vector<uint16_t>{0, 1}));
}

TEST(VolumeData, SlicesCopyWholeWords) {
  VolumeData data = makeDataSet(3);
  const auto word = [&](uint16_t x, uint16_t y, uint16_t z) {
    return data.VoxelDataset().getVoxelData(x, y, z);
  };
  // The index order differs by axis: an X slice is read as [z][y], a Y slice as [x][z] and a Z
  // slice as [x][y].
  const auto sx = data.getVoxelSliceX(2);
  ASSERT_EQ(sx.size(), 2u);
  ASSERT_EQ(sx[0].size(), 3u);
  const auto sy = data.getVoxelSliceY(1);
  ASSERT_EQ(sy.size(), 4u);
  ASSERT_EQ(sy[0].size(), 2u);
  const auto sz = data.getVoxelSliceZ(1);
  ASSERT_EQ(sz.size(), 4u);
  ASSERT_EQ(sz[0].size(), 3u);
  for (uint16_t z = 0; z < 2; ++z)
    for (uint16_t y = 0; y < 3; ++y) EXPECT_EQ(sx[z][y], word(2, y, z));
  for (uint16_t x = 0; x < 4; ++x)
    for (uint16_t z = 0; z < 2; ++z) EXPECT_EQ(sy[x][z], word(x, 1, z));
  for (uint16_t x = 0; x < 4; ++x)
    for (uint16_t y = 0; y < 3; ++y) EXPECT_EQ(sz[x][y], word(x, y, 1));
  // Voxel (3, 2, 1) has index 12 + 8 + 3 = 23, and 23 % 4 = 3 is its owner.
  EXPECT_NE(sz[3][2] >> 12, 0);  // object IDs included

  // Positions 4, 3 and 2 are each one past the last slice of their axis; such a request does not
  // throw and yields no word other than 0.
  for (const auto& row : data.getVoxelSliceX(4))
    for (uint16_t w : row) EXPECT_EQ(w, 0);
  for (const auto& row : data.getVoxelSliceY(3))
    for (uint16_t w : row) EXPECT_EQ(w, 0);
  for (const auto& row : data.getVoxelSliceZ(2))
    for (uint16_t w : row) EXPECT_EQ(w, 0);
}
