// Real MRI scans with atlas label maps, from Debian's mricron-data (installed by
// scripts/setup.sh).
#include <gtest/gtest.h>

#include <filesystem>

#include "ImportFixtures.h"

namespace {

using namespace Pramo;
using namespace Pramo::Testing;

const std::string TEMPLATES = "/usr/share/mricron/templates";

// A missing file is recorded as a failure and the path is returned all the same. FAIL() can't be
// used here: it returns without a value, which a function returning a string does not allow.
std::string templateFile(const std::string& n_Name) {
  const std::string path = TEMPLATES + "/" + n_Name;
  if (!std::filesystem::exists(path))
    ADD_FAILURE() << path << " is missing: scripts/setup.sh installs mricron-data";
  return path;
}

// The set bits of all bytes. Each char is made unsigned before it widens to int: a signed 0x80
// would become 0xFFFFFF80 and count as 25 bits rather than 1.
size_t bitsOf(const std::string& n_Bytes) {
  size_t bits = 0;
  for (const char c : n_Bytes) bits += static_cast<size_t>(__builtin_popcount(static_cast<unsigned char>(c)));
  return bits;
}

TEST(RealData, Ch2WithPickedAtlasRegions) {
  Import::ImportOptions options;
  options.labelMap = templateFile("aal.nii.gz");
  // The objects are expected in the order of this list, and names below pairs with it by position,
  // so the two lists must change together.
  options.pick = {37, 38, 71, 72, 77, 78};
  const auto volume = importOrFail(templateFile("ch2.nii.gz"), options);
  // 181 x 217 x 181 voxels stored right to left, posterior to anterior, inferior to superior.
  EXPECT_EQ(volume.dimensions, (Volume::DataStructures::Dimensions{181, 181, 217}));
  // The report is read by position: entry 1 is the orientation. It explains the dimensions above:
  // y takes index axis 3 (181 voxels) and z takes index axis 2 (217).
  EXPECT_EQ(volume.report[1],
            "orientation: x = index axis 1 reversed (towards the patient's left), y = index axis 3 reversed "
            "(towards inferior), z = index axis 2 reversed (towards posterior)");
  ASSERT_TRUE(volume.labels);
  // The pick narrows objects(), not labels(), which still has all 116.
  EXPECT_EQ(volume.labels->labels().size(), 116u);
  // Counted by ITK without the importer. Reordering the axes moves voxels but does not change how
  // many carry each value, so the counts must match.
  const auto counts = countValuesWithItk(templateFile("aal.nii.gz"));
  const std::vector<std::string> names = {"Hippocampus_L", "Hippocampus_R", "Caudate_L",
                                          "Caudate_R",     "Thalamus_L",    "Thalamus_R"};
  ASSERT_EQ(volume.labels->objects().size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    const auto& object = volume.labels->objects()[i];
    EXPECT_EQ(object.value, options.pick[i]);
    EXPECT_EQ(object.name, names[i]);
    EXPECT_EQ(object.voxels, counts.at(object.value)) << object.name;
    // The mask has one set bit per voxel of the object, so any padding bits must be zero.
    EXPECT_EQ(bitsOf(volume.labels->maskFileBytes(i)), object.voxels) << object.name;
  }
}

TEST(RealData, TheLeftHippocampusLiesOnThePatientsLeft) {
  Import::ImportOptions options;
  options.labelMap = templateFile("aal.nii.gz");
  options.pick = {37, 38};
  const auto volume = importOrFail(templateFile("ch2.nii.gz"), options);
  // Mean x of each object: the left one at larger x (x grows towards the patient's left).
  const auto& d = volume.dimensions;
  // Slot 0 takes the voxels of no object, 1 and 2 the picks in order. A third pick would need a
  // fourth slot.
  std::array<double, 3> sum{}, count{};
  const auto& objects = volume.labels->objectOfVoxel();
  for (size_t i = 0; i < objects.size(); ++i) {
    // x runs fastest, so the remainder is x: with a width of 181, voxel 400 lies at x = 38.
    sum[objects[i]] += static_cast<double>(i % d[0]);
    count[objects[i]] += 1.0;
  }
  // An object without voxels would give 0 / 0, and a comparison with NaN fails the test too.
  EXPECT_GT(sum[1] / count[1], sum[2] / count[2]);
  EXPECT_GT(sum[1] / count[1], d[0] / 2.0);
}

TEST(RealData, ALabelMapOfAnotherResolutionIsRefused) {
  Import::ImportOptions options;
  options.labelMap = templateFile("aal.nii.gz");
  try {
    importOrFail(templateFile("ch2better.nii.gz"), options);
    // FAIL() returns rather than throws, so the handler below does not catch it.
    FAIL() << "aal.nii.gz (1 mm) was put on ch2better.nii.gz (0.5 mm)";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("(181 x 217 x 181 voxels, spacing 1 x 1 x 1 against 301 x 370 x 316 "
                                         "voxels, spacing 0.5 x 0.5 x 0.5); Pramo does not resample"),
              std::string::npos)
        << e.what();
  }
}

TEST(RealData, FloatScanWithMoreThanFifteenLabels) {
  // No pick is given, so the importer itself has to choose which labels to take.
  Import::ImportOptions options;
  options.labelMap = templateFile("inia19-NeuroMaps.nii.gz");
  const auto volume = importOrFail(templateFile("inia19-t1-brain.nii.gz"), options);
  EXPECT_EQ(volume.dimensions, (Volume::DataStructures::Dimensions{168, 128, 206}));
  EXPECT_NE(volume.report[0].find("32-bit float values"), std::string::npos) << volume.report[0];
  ASSERT_TRUE(volume.labels);
  const auto counts = countValuesWithItk(templateFile("inia19-NeuroMaps.nii.gz"));
  // Value 0 is background and no label, so it is not counted where the file has it.
  const size_t labels = counts.size() - (counts.count(0) ? 1 : 0);
  EXPECT_GT(labels, 15u);
  EXPECT_EQ(volume.labels->objects().size(), 15u);
  EXPECT_EQ(volume.labels->leftOut().size(), labels - 15);
  // None left out is larger than one taken.
  uint64_t smallestTaken = UINT64_MAX;
  // Starting from the maximum lets the first object set the value. The comparison below allows
  // equality, as labels of the same size may fall on either side of the cut.
  for (const auto& o : volume.labels->objects()) smallestTaken = std::min(smallestTaken, o.voxels);
  for (const auto& o : volume.labels->leftOut()) EXPECT_LE(o.voxels, smallestTaken);
}

TEST(RealData, AnAtlasStoredFromTopToBottomLandsTheRightWayUp) {
  // JHU's atlas runs superior to inferior along its third axis (aal's runs the other way).
  const auto volume = importOrFail(templateFile("JHU-WhiteMatter-labels-1mm.nii.gz"));
  // Only y differs from the ch2 scan: index axis 3 is taken as stored, not reversed.
  EXPECT_EQ(volume.report[1],
            "orientation: x = index axis 1 reversed (towards the patient's left), y = index axis 3 (towards "
            "inferior), z = index axis 2 reversed (towards posterior)");
}

}  // namespace
