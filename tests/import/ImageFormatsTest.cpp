// Every format gives exactly the data set that the equivalent .dat file gives.
#include <gtest/gtest.h>

#include <functional>

#include "ImportFixtures.h"
#include "volume/DataLoader.h"

namespace {

using namespace Pramo;
using namespace Pramo::Testing;

// Writes one small asymmetric volume in several file formats, imports it and compares the result
// with bytes computed directly from the image. FORMATS pairs a name with a writer; the
// parameterized tests call the writer in a fresh TempDir and import the path it returns, so a
// further format needs only a further row. The first of them compares the .dat bytes, the second
// what the loader makes of them. The plain tests below cover the report, the spacing, the scale in
// a NIfTI header and the choice among several DICOM series.
struct FormatCase {
  const char* name;
  /// Writes the volume into the folder and returns the path to import.
  std::function<std::string(const TempDir&, const TestImage&)> write;
};

// The extension in n_Name selects the format, so one helper serves all the ITK rows. For a
// detached format the returned path is that of the header, and the importer has to find the data
// file from there.
std::string byItk(const TempDir& n_Dir, const TestImage& n_Image, const std::string& n_Name) {
  writeWithItk(n_Dir.file(n_Name), n_Image);
  return n_Dir.file(n_Name);
}

const FormatCase FORMATS[] = {
    {"NIfTI by ITK", [](const TempDir& d, const TestImage& v) { return byItk(d, v, "vol.nii"); }},
    {"compressed NIfTI by ITK",
     [](const TempDir& d, const TestImage& v) { return byItk(d, v, "vol.nii.gz"); }},
    {"NRRD by ITK", [](const TempDir& d, const TestImage& v) { return byItk(d, v, "vol.nrrd"); }},
    {"detached NRRD by ITK", [](const TempDir& d, const TestImage& v) { return byItk(d, v, "vol.nhdr"); }},
    {"MetaImage by ITK", [](const TempDir& d, const TestImage& v) { return byItk(d, v, "vol.mha"); }},
    {"detached MetaImage by ITK",
     [](const TempDir& d, const TestImage& v) { return byItk(d, v, "vol.mhd"); }},
    {"NRRD by hand",
     [](const TempDir& d, const TestImage& v) {
       // The voxel bytes must follow the header directly, as both live in one file.
       writeFile(d.file("hand.nrrd"), nrrdHeader(v) + int16Bytes(v.values));
       return d.file("hand.nrrd");
     }},
    {"detached NRRD by hand",
     [](const TempDir& d, const TestImage& v) {
       // The header names its data file without a folder, so hand.raw has to be written beside
       // hand.nhdr.
       writeFile(d.file("hand.nhdr"), nrrdHeader(v, "hand.raw"));
       writeFile(d.file("hand.raw"), int16Bytes(v.values));
       return d.file("hand.nhdr");
     }},
    {"MetaImage by hand",
     [](const TempDir& d, const TestImage& v) {
       writeFile(d.file("hand.mha"), metaImageHeader(v) + int16Bytes(v.values));
       return d.file("hand.mha");
     }},
    {"detached MetaImage by hand",
     [](const TempDir& d, const TestImage& v) {
       writeFile(d.file("hand.mhd"), metaImageHeader(v, "hand.raw"));
       writeFile(d.file("hand.raw"), int16Bytes(v.values));
       return d.file("hand.mhd");
     }},
    {"DICOM series by ITK",
     [](const TempDir& d, const TestImage& v) {
       // A series is imported by its folder, so this row returns a directory where the others
       // return a file.
       writeDicomSeries(d.file("dicom"), v, "1.2.826.0.1.3680043.2.1125.7.1");
       return d.file("dicom");
     }},
};

class ImageFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ImageFormats, GiveTheBytesOfTheEquivalentDatFile) {
  TempDir dir;
  const TestImage image = asymmetricVolume();
  const std::string input = GetParam().write(dir, image);
  const auto volume = importOrFail(input);
  // The image has 5 x 4 x 3 voxels (i, j, k). The grid takes y from k and z from j, which gives 5
  // x 3 x 4.
  EXPECT_EQ(volume.dimensions, (Volume::DataStructures::Dimensions{5, 3, 4}));
  const std::string expected = expectedDatOfAlignedVolume(image, -50.0, 327.0);
  ASSERT_EQ(volume.volumeFileBytes().size(), expected.size());
  // Compared with == inside EXPECT_TRUE, so that a failure prints the format's name and not two
  // binary strings.
  EXPECT_TRUE(volume.volumeFileBytes() == expected) << GetParam().name;
  EXPECT_FALSE(volume.labels.has_value());
}

// Takes the same data into two loaders, one by way of a .dat file and one from memory, and
// compares what each derives from it: gradients, histogram and object description.
TEST_P(ImageFormats, LoadIntoTheLoaderAsTheDatFileDoes) {
  TempDir dir;
  const TestImage image = asymmetricVolume();
  const std::string input = GetParam().write(dir, image);
  const auto volume = importOrFail(input);

  writeFile(dir.file("expected.dat"), expectedDatOfAlignedVolume(image, -50.0, 327.0));
  Volume::DataLoader fromDat, fromImport;
  fromDat.FileName(dir.file("expected.dat"));
  // Both loaders get the same mode before they load; with different modes the gradient comparison
  // below would say nothing about the import.
  fromDat.GradientEstimationMode(1);
  fromDat.readDataFile();
  fromImport.GradientEstimationMode(1);
  Import::loadIntoLoader(fromImport, volume, input);
  EXPECT_EQ(fromImport.FileName(), input);

  const auto& a = *fromDat.getDataset();
  const auto& b = *fromImport.getDataset();
  // This has to stop the test on a mismatch: the comparisons below walk b's arrays with the voxel
  // count of a.
  ASSERT_EQ(a.VolumeDimension(), b.VolumeDimension());
  const size_t voxels = a.VoxelCountOverall();
  EXPECT_TRUE(std::equal(a.VoxelDataset().wordData(), a.VoxelDataset().wordData() + voxels,
                         b.VoxelDataset().wordData()));
  // A gradient has three components, hence 3 * voxels elements: 180 for the 60 voxels here.
  EXPECT_TRUE(std::equal(a.VoxelDataset().gradientData(), a.VoxelDataset().gradientData() + 3 * voxels,
                         b.VoxelDataset().gradientData()));
  EXPECT_EQ(a.GradientsPreCalculated(), b.GradientsPreCalculated());
  ASSERT_EQ(a.ObjectCount(), b.ObjectCount());
  EXPECT_EQ(a.getGeneralDataObject().ObjectDescription(), b.getGeneralDataObject().ObjectDescription());
  EXPECT_EQ(a.getGeneralDataObject().DensityHistogram().HistogramValues(),
            b.getGeneralDataObject().DensityHistogram().HistogramValues());
  EXPECT_EQ(a.getGeneralDataObject().DensityHistogram().MaxVoxelCount(),
            b.getGeneralDataObject().DensityHistogram().MaxVoxelCount());
}

INSTANTIATE_TEST_SUITE_P(Import, ImageFormats, ::testing::ValuesIn(FORMATS),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores in a case
                           // name, while the names in FORMATS hold spaces.
                           return caseName(info.param.name);
                         });

// A plain TEST may share the suite name here, because the parameterized suite runs under the
// prefixed name Import/ImageFormats.
TEST(ImageFormats, ReportTheFormatOrientationAndRule) {
  TempDir dir;
  const TestImage image = asymmetricVolume();
  writeWithItk(dir.file("vol.nii.gz"), image);
  const auto volume = importOrFail(dir.file("vol.nii.gz"));
  EXPECT_EQ(volume.name, "vol");
  // Stops the test before the lines up to report[3] are read.
  ASSERT_GE(volume.report.size(), 4u);
  // The first line gives the size in the file's own axis order, 5 x 4 x 3, not in grid order.
  EXPECT_NE(volume.report[0].find("(NIfTI): 5 x 4 x 3 voxels"), std::string::npos) << volume.report[0];
  EXPECT_NE(volume.report[0].find("signed 16-bit integer"), std::string::npos) << volume.report[0];
  EXPECT_EQ(volume.report[1],
            "orientation: x = index axis 1 (towards the patient's left), y = index axis 3 reversed (towards "
            "inferior), z = index axis 2 (towards posterior)");
  // The divisor 377 is 327 - (-50). So v = -50 gives 0 and v = 327 gives 377 * 4095 / 377 = 4095.
  EXPECT_EQ(
      volume.report[3],
      "densities: the data's minimum -50 and maximum 327 map linearly onto 0..4095: d = round((v + 50) * "
      "4095 / 377), halves to even");
}

TEST(ImageFormats, ReportAnisotropicSpacingInGridOrder) {
  TempDir dir;
  TestImage image = asymmetricVolume();
  image.spacing = {0.5, 0.75, 2.0};
  writeWithItk(dir.file("vol.nrrd"), image);
  const auto volume = importOrFail(dir.file("vol.nrrd"));
  // Spacing follows its axis: the 2.0 of k moves to grid y and the 0.75 of j to grid z.
  EXPECT_EQ(volume.spacing, (std::array<double, 3>{0.5, 2.0, 0.75}));
  EXPECT_EQ(volume.report[2],
            "grid: 5 x 3 x 4 voxels (x, y, z), spacing 0.5 x 2 x 0.75; the spacing is anisotropic: Pramo "
            "renders in its proportions (--voxel-units: one voxel per unit)");
}

// A spacing that gives no proportions, or a camera beyond 65535 units, is refused with the file.
TEST(ImageFormats, RefuseSpacingsWithoutProportions) {
  TempDir dir;
  const TestImage image = asymmetricVolume();
  for (const auto& [spacing, message] : {std::pair<std::string, std::string>{"1 0 1", "is not positive"},
                                         {"1 1 1e-5", "too uneven for its grid"}}) {
    // A fresh header for each round, since the replacement below needs the original spacing text.
    std::string header = metaImageHeader(image);
    // The text searched for has 22 characters. Should metaImageHeader ever write the spacing
    // differently, find gives npos and replace throws std::out_of_range, so the test cannot pass
    // on an unchanged header.
    header.replace(header.find("ElementSpacing = 1 1 1"), 22, "ElementSpacing = " + spacing);
    writeFile(dir.file("bad.mha"), header + int16Bytes(image.values));
    try {
      importOrFail(dir.file("bad.mha"));
      // ADD_FAILURE does not leave the test, so the second spacing is still tried.
      ADD_FAILURE() << spacing << " was taken";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("bad.mha"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
  // A negative spacing is a length all the same.
  std::string header = metaImageHeader(image);
  // The -2 belongs to j, which becomes grid z, so its length 2 is expected in the last place.
  header.replace(header.find("ElementSpacing = 1 1 1"), 22, "ElementSpacing = 1 -2 1");
  writeFile(dir.file("negative.mha"), header + int16Bytes(image.values));
  EXPECT_EQ(importOrFail(dir.file("negative.mha")).spacing, (std::array<double, 3>{1.0, 1.0, 2.0}));
}

TEST(ImageFormats, ApplyTheScaleOfANiftiHeader) {
  // v' = 2v + 10: read as float, its range maps onto the same densities.
  TempDir dir;
  const TestImage image = asymmetricVolume();
  writeWithItk(dir.file("vol.nii"), image);
  std::string bytes = readFile(dir.file("vol.nii"));
  // A NIfTI-1 header keeps its slope at byte 112 and its intercept at byte 116. The stored voxels
  // stay as they were; only their meaning changes.
  putFloat(bytes, 112, 2.0f);
  putFloat(bytes, 116, 10.0f);
  writeFile(dir.file("scaled.nii"), bytes);
  const auto volume = importOrFail(dir.file("scaled.nii"));
  EXPECT_NE(volume.report[0].find("32-bit float values"), std::string::npos) << volume.report[0];
  // 2 * -50 + 10 = -90 and 2 * 327 + 10 = 664. The range doubles to 754, so (v' + 90) / 754 equals
  // (v + 50) / 377 and the densities stay the same.
  EXPECT_NE(volume.report[3].find("minimum -90 and maximum 664"), std::string::npos) << volume.report[3];
  EXPECT_TRUE(volume.volumeFileBytes() == expectedDatOfAlignedVolume(image, -50.0, 327.0));
}

TEST(ImageFormats, PicksTheSeriesOfAFolderOfSeveral) {
  TempDir dir;
  const TestImage image = asymmetricVolume();
  TestImage other = image;
  // Negated values give other densities, so importing the wrong series would fail the byte
  // comparison below.
  for (double& v : other.values) v = -v;
  writeDicomSeries(dir.file("two"), image, "1.2.826.0.1.3680043.2.1125.7.1", "a");
  writeDicomSeries(dir.file("two"), other, "1.2.826.0.1.3680043.2.1125.7.2", "b");

  const auto list = Import::dicomSeriesOf(dir.file("two"));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].uid, "1.2.826.0.1.3680043.2.1125.7.1");
  EXPECT_EQ(list[0].files, 3u);
  EXPECT_EQ(list[0].description, "CT, test series, 5 x 4 pixels");

  try {
    importOrFail(dir.file("two"));
    // FAIL leaves the test at once; it is reached only if the import takes the folder without a
    // pick.
    FAIL() << "two series need a pick";
  } catch (const Error& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("holds 2 DICOM series; pick one with --series UID"), std::string::npos) << message;
    EXPECT_NE(message.find("\n  1.2.826.0.1.3680043.2.1125.7.2 (3 files, CT, test series, 5 x 4 pixels)"),
              std::string::npos)
        << message;
  }
  Import::ImportOptions options;
  options.series = "1.2.826.0.1.3680043.2.1125.7.1";
  EXPECT_TRUE(importOrFail(dir.file("two"), options).volumeFileBytes() ==
              expectedDatOfAlignedVolume(image, -50.0, 327.0));
  // A UID that no series in the folder has is refused; the import does not fall back to one of the
  // two.
  options.series = "1.2.3";
  EXPECT_THROW(importOrFail(dir.file("two"), options), Error);
}

}  // namespace
