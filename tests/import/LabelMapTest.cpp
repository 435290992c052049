// Label maps become objects: names, the limit of 15, picks, and the grid check.
#include <gtest/gtest.h>

#include "ImportFixtures.h"
#include "volume/DataLoader.h"

namespace {

using namespace Pramo;
using namespace Pramo::Testing;

/// A 4 x 4 x 4 volume and a label map of the given labels: label n covers the first n voxels of
/// slice n (so labels have distinct sizes), the rest is 0.
struct LabelFiles {
  // Declared before the two paths because members are initialised in declaration order and both
  // initialisers call dir.file().
  TempDir dir;
  std::string volume = dir.file("vol.nii.gz");
  std::string labels = dir.file("labels.nii.gz");
};

// Lays the labels end to end from voxel 0 in x-fastest order, so {3, 7, 12} gives 3, 7, 7, 12, 12,
// 12 and then zeros. The position in n_Labels sets the size, not the label's value. The runs
// together need N(N + 1) / 2 voxels, which must fit into n_Side cubed: 18 labels take 171 of the
// 4096 voxels at side 16.
TestImage labelImage(const std::vector<int>& n_Labels, uint64_t n_Side) {
  TestImage image;
  image.size = {n_Side, n_Side, n_Side};
  image.values.assign(n_Side * n_Side * n_Side, 0.0);
  uint64_t at = 0;
  for (size_t n = 0; n < n_Labels.size(); ++n)
    for (size_t c = 0; c <= n; ++c) image.values[at++] = n_Labels[n];  // label n: n + 1 voxels
  return image;
}

// Both images come from labelImage() with one side length, so they share a grid and pass the
// importer's grid check. Tests that need a mismatch overwrite the label file afterwards.
void writeFiles(const LabelFiles& n_Files, const std::vector<int>& n_Labels, uint64_t n_Side = 16) {
  TestImage volume = labelImage(n_Labels, n_Side);
  // Replaces the labels with a ramp that repeats 0 to 96, so the densities vary independently of
  // the label runs.
  for (size_t i = 0; i < volume.values.size(); ++i) volume.values[i] = static_cast<double>(i % 97);
  writeWithItk(n_Files.volume, volume);
  writeWithItk(n_Files.labels, labelImage(n_Labels, n_Side), PixelKind::Int16);
}

// With the defaults the importer chooses the labels itself and looks for a name table beside the
// map. A refused map, pick or table surfaces as the Error that the tests catch.
Import::ImportedVolume importWith(const LabelFiles& n_Files, std::vector<int64_t> n_Pick = {},
                                  std::optional<std::string> n_Names = std::nullopt) {
  Import::ImportOptions options;
  options.labelMap = n_Files.labels;
  options.pick = std::move(n_Pick);
  options.labelNames = std::move(n_Names);
  return importOrFail(n_Files.volume, options);
}

// Keeps the order of objects(), so comparing the result checks the order as well as the names. The
// volume must have been imported with a label map, since labels is dereferenced unchecked.
std::vector<std::string> objectNames(const Import::ImportedVolume& n_Volume) {
  std::vector<std::string> names;
  for (const auto& o : n_Volume.labels->objects()) names.push_back(o.name);
  return names;
}

TEST(LabelMap, MakesOneObjectPerLabelNamedLabelNWithoutATable) {
  LabelFiles files;
  writeFiles(files, {3, 7, 12});
  const auto volume = importWith(files);
  // An ASSERT rather than an EXPECT, because the lines below dereference labels.
  ASSERT_TRUE(volume.labels);
  EXPECT_EQ(objectNames(volume), (std::vector<std::string>{"label 3", "label 7", "label 12"}));
  // Label 12 is third in the list, so labelImage() gave it three voxels.
  EXPECT_EQ(volume.labels->objects()[2].voxels, 3u);
  EXPECT_TRUE(volume.labels->leftOut().empty());
  // Nothing is left out here, so the report ends with the line of the last object.
  EXPECT_NE(volume.report.back().find("object 3: label 12 \"label 12\" (3 voxels)"), std::string::npos);
}

TEST(LabelMap, WritesMaskFilesThatTheLoaderReadsIntoTheSameObjects) {
  LabelFiles files;
  writeFiles(files, {3, 7, 12});
  const auto volume = importWith(files);
  for (size_t i = 0; i < 3; ++i) {
    const std::string mask = volume.labels->maskFileBytes(i);
    // One bit per voxel, rounded up to whole bytes: (4096 + 7) / 8 = 512.
    ASSERT_EQ(mask.size(), (16u * 16u * 16u + 7u) / 8u);
    size_t bits = 0;
    // The cast keeps a negative char from being sign-extended to int: a byte 0xFF would otherwise
    // count as 32 bits instead of 8.
    for (const char c : mask) bits += static_cast<size_t>(__builtin_popcount(static_cast<unsigned char>(c)));
    EXPECT_EQ(bits, i + 1);
  }
  // Through the loader: the mask file route and the direct route give the same objects.
  Volume::DataLoader viaFiles, direct;
  // The volume goes into each loader before any mask or object is added to it. FileName() names
  // the file for the read that follows, so it is set anew before each one.
  writeFile(files.dir.file("v.dat"), volume.volumeFileBytes());
  viaFiles.FileName(files.dir.file("v.dat"));
  viaFiles.readDataFile();
  Import::loadIntoLoader(direct, volume, files.volume);
  for (size_t i = 0; i < 3; ++i) {
    const auto& object = volume.labels->objects()[i];
    writeFile(files.dir.file(object.name + ".mask"), volume.labels->maskFileBytes(i));
    viaFiles.FileName(files.dir.file(object.name + ".mask"));
    // Both routes return the key of the new object. Keys of label objects start at 1, so index i
    // gets key i + 1.
    EXPECT_EQ(viaFiles.readMaskFile(object.name), i + 1);
    EXPECT_EQ(Import::addObjectToLoader(direct, *volume.labels, i, nullptr), i + 1);
  }
  const auto& a = *viaFiles.getDataset();
  const auto& b = *direct.getDataset();
  // Three label objects plus the one under key 0, which belongs to the data set without any label.
  ASSERT_EQ(a.ObjectCount(), 4);
  ASSERT_EQ(b.ObjectCount(), 4);
  // Compares the word of every voxel. The length comes from a alone, so it relies on both data
  // sets having the same dimensions.
  EXPECT_TRUE(std::equal(a.VoxelDataset().wordData(), a.VoxelDataset().wordData() + a.VoxelCountOverall(),
                         b.VoxelDataset().wordData()));
  // Starts at key 0 so that the object that no label made is compared too: its histogram must also
  // come out the same by both routes.
  for (uint16_t key = 0; key < 4; ++key) {
    EXPECT_EQ(a.getObjectMember(key)->ObjectDescription(), b.getObjectMember(key)->ObjectDescription());
    EXPECT_EQ(a.getObjectMember(key)->DensityHistogram().HistogramValues(),
              b.getObjectMember(key)->DensityHistogram().HistogramValues());
  }
}

TEST(LabelMap, TakesTheFifteenLargestOfMoreAndReportsTheRest) {
  LabelFiles files;
  std::vector<int> labels;
  for (int n = 1; n <= 18; ++n) labels.push_back(100 + n);  // label 100 + n has n voxels
  writeFiles(files, labels);
  const auto volume = importWith(files);
  ASSERT_EQ(volume.labels->objects().size(), 15u);
  // Labels 101 to 118 have 1 to 18 voxels. The 15 largest have 4 to 18, which are labels 104 to
  // 118, and they stand in ascending order of value.
  EXPECT_EQ(volume.labels->objects().front().value, 104);
  EXPECT_EQ(volume.labels->objects().back().value, 118);
  ASSERT_EQ(volume.labels->leftOut().size(), 3u);
  // The labels left out run the other way, from the largest (103, three voxels) down to the
  // smallest (101, one voxel).
  EXPECT_EQ(volume.labels->leftOut()[0].value, 103);
  EXPECT_EQ(volume.labels->leftOut()[2].value, 101);
  // Compared whole, so a change to the wording, the order or the name in quotes fails here.
  EXPECT_EQ(
      volume.report.back(),
      "3 labels left out (a data set holds at most 15 objects; the 15 largest are taken, --pick chooses "
      "others): label 103 \"label 103\" (3 voxels), label 102 \"label 102\" (2 voxels), label 101 \"label "
      "101\" (1 voxels)");
}

TEST(LabelMap, TakesPickedLabelsInTheirOrder) {
  LabelFiles files;
  writeFiles(files, {3, 7, 12, 20});
  // The pick runs against the order of the values, so a result sorted by value would fail.
  const auto volume = importWith(files, {12, 3});
  ASSERT_EQ(volume.labels->objects().size(), 2u);
  EXPECT_EQ(volume.labels->objects()[0].value, 12);
  EXPECT_EQ(volume.labels->objects()[1].value, 3);
  EXPECT_EQ(volume.labels->leftOut().size(), 2u);
  // Labels 7 and 20 remain. After an explicit pick the report only counts the others, where the
  // automatic choice lists each of them.
  EXPECT_EQ(volume.report.back(), "2 other labels are not picked");

  try {
    // Label 3 exists and 99 does not: one absent label refuses the whole pick instead of being
    // skipped.
    importWith(files, {3, 99});
    FAIL() << "label 99 does not occur";
  } catch (const Error& e) {
    EXPECT_NE(
        std::string(e.what()).find("The picked label 99 does not occur in The label map \"" + files.labels),
        std::string::npos)
        << e.what();
  }
  // The label occurs in the map, so it is the repetition in the pick that is refused.
  EXPECT_THROW(importWith(files, {3, 3}), Error);
}

TEST(LabelMap, NamesFromATextTableBesideTheFile) {
  LabelFiles files;
  writeFiles(files, {1, 2, 5});
  // aal.nii.gz comes with aal.nii.txt in this form (with Windows line ends).
  writeFile(files.dir.file("labels.nii.txt"),
            "1 Precentral_L 2001\r\n2 Precentral_R 2002\r\n5 Left Caudate\r\n\r\n");
  const auto volume = importWith(files);
  EXPECT_EQ(objectNames(volume), (std::vector<std::string>{"Precentral_L", "Precentral_R", "Left Caudate"}));
  // The last three report lines describe the three objects, so the line that names the table is
  // the fourth from the end.
  EXPECT_NE(volume.report[volume.report.size() - 4].find("names from \"" + files.dir.file("labels.nii.txt")),
            std::string::npos);
}

TEST(LabelMap, NamesFromAGivenFreeSurferOrQuotedTable) {
  LabelFiles files;
  writeFiles(files, {2, 17, 41});
  // Mixes two layouts in one file: a name followed by four colour numbers, and numbers followed by
  // a quoted name. Lines that start with # and empty lines are passed over.
  writeFile(files.dir.file("lut.txt"),
            "#$Id: FreeSurferColorLUT.txt\n#No. Label Name:  R   G   B   A\n\n"
            "  2  Left-Cerebral-White-Matter  245 245 245 0\n 17  Left-Hippocampus  220 216  20 0\n"
            "41    0   0  255  1  1  1    \"Right white/matter\"\n");
  const auto volume = importWith(files, {}, files.dir.file("lut.txt"));
  // The '/' cannot stand in a file name; the object name and the mask file name are one.
  EXPECT_EQ(objectNames(volume), (std::vector<std::string>{"Left-Cerebral-White-Matter", "Left-Hippocampus",
                                                           "Right white_matter"}));
}

TEST(LabelMap, ANameIsTheRestOfItsLineButForAColourOrACodeColumn) {
  TempDir dir;
  // The text is the content of a table file and names is the complete result expected, so a
  // surplus entry fails as well as a wrong one. The first three cases keep a number that ends a
  // name; the code and colour cases drop theirs.
  const struct {
    const char* text;
    Import::LabelNames names;
  } cases[] = {
      {"1 Brodmann area 17\n", {{1, "Brodmann area 17"}}},
      {"1 label 2\n", {{1, "label 2"}}},
      {"1 label 2\n2 Brodmann area 17\n", {{1, "label 2"}, {2, "Brodmann area 17"}}},
      // aal.nii.txt's column of atlas codes, and FreeSurfer's colours.
      {"1 Precentral_L 2001\n2 Precentral_R 2002\n3 Area 4a\n",
       {{1, "Precentral_L"}, {2, "Precentral_R"}, {3, "Area 4a"}}},
      {"2  Left-Cerebral-White-Matter  245 245 245 0\n", {{2, "Left-Cerebral-White-Matter"}}},
      // Line ends of every kind; the spacing inside a name stays.
      {"1 a\r2 b  c\r\n3 d\n", {{1, "a"}, {2, "b  c"}, {3, "d"}}},
      // Latin-1 becomes UTF-8.
      {"1 Gyrus m\xe9"
       "dius\n2 \xc4re\n",
       {{1,
         "Gyrus m\xc3\xa9"
         "dius"},
        {2, "\xc3\x84re"}}},
  };
  for (const auto& c : cases) {
    writeFile(dir.file("names.txt"), c.text);
    EXPECT_EQ(Import::readLabelTable(dir.file("names.txt")), c.names) << c.text;
  }
  // Names from elsewhere become valid UTF-8 file names too, without C1 controls.
  EXPECT_EQ(Import::objectName("m\xe9"
                               "dius",
                               1),
            "m\xc3\xa9"
            "dius");
  // C2 85 is the UTF-8 form of the single character U+0085, so it gives one underscore, not two.
  EXPECT_EQ(Import::objectName("a\xc2\x85"
                               "b",
                               1),
            "a_b");
}

TEST(LabelMap, NamesFromTheNrrdSegmentationHeader) {
  LabelFiles files;
  writeFiles(files, {1, 2});
  const TestImage labels = labelImage({1, 2}, 16);
  std::string header = nrrdHeader(labels);
  // nrrdHeader() ends with the empty line that closes an NRRD header. Inserting before its last
  // newline keeps the new fields inside the header and the empty line directly before the data.
  header.insert(header.size() - 1,
                "Segment0_LabelValue:=2\nSegment0_Name:=liver\nSegment1_LabelValue:=1\n"
                "Segment1_Name:=spleen\n");
  writeFile(files.dir.file("seg.nrrd"), header + int16Bytes(labels.values));
  // The options are set by hand because importWith() would read files.labels, not this NRRD file.
  Import::ImportOptions options;
  options.labelMap = files.dir.file("seg.nrrd");
  const auto volume = importOrFail(files.volume, options);
  // The header lists liver (2) before spleen (1), but the objects follow the label values.
  EXPECT_EQ(objectNames(volume), (std::vector<std::string>{"spleen", "liver"}));
}

// The second argument of objectName() is the label value, used for the fallback "label 4" when a
// name is blank or "..". Longer names are cut to 200 bytes.
TEST(LabelMap, MakesNamesUniqueAndUsableAsFileNames) {
  EXPECT_EQ(Import::objectName("a/b\\c:d", 4), "a_b_c_d");
  EXPECT_EQ(Import::objectName("  ", 4), "label 4");
  EXPECT_EQ(Import::objectName("..", 4), "label 4");
  EXPECT_EQ(Import::objectName(std::string(300, 'n'), 4).size(), 200u);
  LabelFiles files;
  writeFiles(files, {1, 2, 3});
  writeFile(files.dir.file("names.txt"), "1 same\n2 same\n3 Allgemein\n");
  const auto volume = importWith(files, {}, files.dir.file("names.txt"));
  // The first "same" keeps its name and the second gets its label added. "Allgemein" gets the
  // addition too, although the table holds it only once.
  EXPECT_EQ(objectNames(volume), (std::vector<std::string>{"same", "same (label 2)", "Allgemein (label 3)"}));
}

struct TableCase {
  const char* text;
  const char* message;
};

class BadLabelTables : public ::testing::TestWithParam<TableCase> {};

// Each case must name the table file and a line in the message, then contain its own fragment. If
// the table is accepted, FAIL() ends the test.
TEST_P(BadLabelTables, AreRefusedNamingTheLine) {
  LabelFiles files;
  writeFiles(files, {1});
  writeFile(files.dir.file("bad.txt"), GetParam().text);
  try {
    importWith(files, {}, files.dir.file("bad.txt"));
    FAIL() << "accepted " << GetParam().text;
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("The label table \"" + files.dir.file("bad.txt") + "\", line "),
              std::string::npos)
        << e.what();
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
  }
}

// Only the first fragment pins the number of the bad line. The second one pins the line where the
// label was first named.
INSTANTIATE_TEST_SUITE_P(
    Import, BadLabelTables,
    ::testing::Values(TableCase{"1 a\nx b\n", "line 2 does not begin with a whole label value"},
                      TableCase{"1 a\n1 b\n", "names the label 1 a second time (first on line 1)"},
                      TableCase{"1\n", "gives the label 1 no name"},
                      TableCase{"1 \"open\n", "has a name without its closing quote"}));

TEST(LabelMap, RefusesAMapOnAnotherGrid) {
  LabelFiles files;
  writeFiles(files, {1, 2});
  // Another size.
  writeWithItk(files.labels, labelImage({1, 2}, 8), PixelKind::UInt8);
  try {
    importWith(files);
    FAIL() << "a map of another size was taken";
  } catch (const Error& e) {
    // The figures of the label map come first and those of the volume second.
    EXPECT_NE(
        std::string(e.what()).find("lies on another grid than the volume \"" + files.volume +
                                   "\" (8 x 8 x 8 voxels, spacing 1 x 1 x 1 against 16 x 16 x 16 voxels, "
                                   "spacing 1 x 1 x 1); Pramo does not resample"),
        std::string::npos)
        << e.what();
  }
  // The same size, but shifted by a voxel.
  TestImage shifted = labelImage({1, 2}, 16);
  // Spacing is 1, so an origin of 1 moves the map by exactly one voxel along the first axis. Size
  // and spacing still agree, which leaves the positions as the only difference to report.
  shifted.origin = {1.0, 0.0, 0.0};
  writeWithItk(files.labels, shifted, PixelKind::UInt8);
  try {
    importWith(files);
    FAIL() << "a shifted map was taken";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find(", with other voxel positions)"), std::string::npos) << e.what();
  }
}

TEST(LabelMap, OnALoadedGridWithoutGeometryIsCheckedByItsDimensions) {
  LabelFiles files;
  writeFiles(files, {1, 2});
  const Import::Importer importer({});
  // Without geometry there are no positions or spacing to compare, so equal dimensions are enough.
  // The name stands for the loaded grid; no such file is written here.
  const auto objects = importer.importLabelMap(files.labels, {{16, 16, 16}, std::nullopt, "v.dat"}, nullptr);
  ASSERT_TRUE(objects);
  EXPECT_EQ(objects->objects().size(), 2u);
  // One slice fewer is enough for a refusal.
  EXPECT_THROW(importer.importLabelMap(files.labels, {{16, 16, 15}, std::nullopt, "v.dat"}, nullptr), Error);
}

TEST(LabelMap, RefusesMapsThatHoldNoLabels) {
  LabelFiles files;
  writeFiles(files, {1});
  // An empty label list gives an image of zeros. Zero is background and makes no object, so such a
  // map is refused.
  TestImage image = labelImage({}, 16);
  writeWithItk(files.labels, image, PixelKind::UInt8);
  EXPECT_THROW(importWith(files), Error);
  image.values[0] = 0.5;
  // Written as Float32 because an integer pixel type could not hold 0.5.
  writeWithItk(files.labels, image, PixelKind::Float32);
  try {
    importWith(files);
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("holds the value 0.5, which is no whole number"), std::string::npos)
        << e.what();
  }
}

TEST(LabelMap, ListsTheLabelsForAPickList) {
  LabelFiles files;
  writeFiles(files, {4, 9});
  // Needs the label map alone, with no volume to check its grid against. The entries come in
  // ascending order of value, so index 1 is label 9 with its two voxels.
  const auto labels = Import::Importer({}).listLabels(files.labels);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[1].value, 9);
  EXPECT_EQ(labels[1].voxels, 2u);
}

}  // namespace
