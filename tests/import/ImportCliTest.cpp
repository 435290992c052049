// pramo-cli import, and info and render on imported inputs: the same bytes, the same info and the
// same pictures as the .dat and .mask files give; refused inputs exit 2, usage errors 1.
#include <gtest/gtest.h>

#include <filesystem>

#include "ImportFixtures.h"
#include "cli/CliRunner.h"

namespace {

using namespace Pramo;
using namespace Pramo::Testing;
namespace fs = std::filesystem;

// Runs pramo-cli on small volumes written to a temporary folder and checks exit status, printed
// text and written files. The ImportCli fixture supplies a volume, a label map on the same grid
// and a label table; its tests call this helper, which checks the status and hands back the output
// for closer checks. Many tests take two routes, the input directly and the .dat and .mask files
// that import wrote from it, and demand equal bytes. Others check that refused commands leave
// inputs and output folders alone. The last tests use volumes installed with mricron.
CliResult run(const std::vector<std::string>& n_Arguments, int n_Status) {
  const CliResult result = runCli(n_Arguments);
  EXPECT_EQ(result.status, n_Status) << describe(n_Arguments, result);
  return result;
}

/// The mask file of a label of a patient-aligned label image: voxel (i, j, k) is grid voxel
/// (i, K − 1 − k, j).
std::string expectedMaskOfAligned(const TestImage& n_Labels, double n_Value) {
  // X, Y and Z are the grid's sizes, so the image's second and third sizes change places: 5 x 4 x
  // 3 becomes X = 5, Y = 3, Z = 4.
  const uint64_t X = n_Labels.size[0], Y = n_Labels.size[2], Z = n_Labels.size[1];
  // One bit a voxel, rounded up to whole bytes: 60 voxels take (60 + 7) / 8 = 8 bytes. The zero
  // fill covers both the voxels outside the label and the 4 spare bits at the end.
  std::string bytes((X * Y * Z + 7) / 8, '\0');
  for (uint64_t k = 0; k < n_Labels.size[2]; ++k)
    for (uint64_t j = 0; j < n_Labels.size[1]; ++j)
      for (uint64_t i = 0; i < X; ++i) {
        if (n_Labels.at(i, j, k) != n_Value) continue;
        // Grid x runs fastest, then y, then z. In the 5 x 4 x 3 image, voxel (0, 0, 0) lands at (3
        // - 1 - 0) * 5 = 10.
        const uint64_t linear = j * X * Y + (Y - 1 - k) * X + i;
        // The first voxel of a byte is its highest bit. Voxel 10 goes to byte 1 with 0x80 >> 2 =
        // 0x20; the OR keeps the bits already set there.
        bytes[linear / 8] = static_cast<char>(bytes[linear / 8] | (0x80 >> (linear % 8)));
      }
  return bytes;
}

/// A NIfTI volume with a label map of labels 3 and 7 beside it, and a label table.
class ImportCli : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so these inputs are written afresh and a test
  // may add to or change them without touching the next.
  void SetUp() override {
    volume = asymmetricVolume();
    // Copying the volume gives the labels its size and geometry, so the map lies on the volume's
    // grid; only the values are replaced.
    labels = volume;
    // The test for 5 comes first, so index 35, a multiple of both, gets label 3. Of the 60 voxels
    // 12 get label 3, 7 get label 7 and the rest stay 0.
    for (size_t n = 0; n < labels.values.size(); ++n)
      labels.values[n] = n % 5 == 0 ? 3 : (n % 7 == 0 ? 7 : 0);
    writeWithItk(dir.file("vol.nii.gz"), volume);
    writeWithItk(dir.file("labels.nii.gz"), labels, PixelKind::UInt8);
    // The slash in the second name is deliberate: it cannot stand in a file name, and the mask is
    // expected as grey_matter.mask.
    writeFile(dir.file("names.txt"), "3 white matter\n7 grey/matter\n");
  }
  TempDir dir;
  TestImage volume, labels;
};

TEST_F(ImportCli, WritesTheDatAndMaskFilesOfTheData) {
  const auto r = run({"import", dir.file("vol.nii.gz"), "--label-map", dir.file("labels.nii.gz"),
                      "--label-names", dir.file("names.txt"), "-o", dir.file("out"), "--quiet"},
                     0);
  EXPECT_TRUE(readFile(dir.file("out/vol.dat")) == expectedDatOfAlignedVolume(volume, -50.0, 327.0));
  EXPECT_TRUE(readFile(dir.file("out/white matter.mask")) == expectedMaskOfAligned(labels, 3));
  EXPECT_TRUE(readFile(dir.file("out/grey_matter.mask")) == expectedMaskOfAligned(labels, 7));
  EXPECT_NE(r.out.find("densities: the data's minimum -50 and maximum 327 map linearly onto 0..4095"),
            std::string::npos)
      << r.out;
  // Objects are numbered in label order from 1, so label 3 is object 1 and label 7 is object 2.
  EXPECT_NE(r.out.find("wrote " + dir.file("out/grey_matter.mask") + " (object 2, label 7, "),
            std::string::npos)
      << r.out;
}

TEST_F(ImportCli, InfoOfTheInputEqualsInfoOfTheFilesItWrites) {
  // No label table is given here, so the masks are named after their numbers, "label 3" and "label
  // 7".
  run({"import", dir.file("vol.nii.gz"), "--label-map", dir.file("labels.nii.gz"), "-o", dir.file("out"),
       "--quiet"},
      0);
  for (const char* format : {"--quiet", "--json"}) {
    const auto direct =
        run({"info", dir.file("vol.nii.gz"), "--label-map", dir.file("labels.nii.gz"), format}, 0);
    // The masks are given in label order, which gives them the same object numbers as the label
    // map does. Swapped, the two outputs would differ.
    const auto files = run({"info", dir.file("out/vol.dat"), "--mask", dir.file("out/label 3.mask"), "--mask",
                            dir.file("out/label 7.mask"), format},
                           0);
    EXPECT_EQ(direct.out, files.out);
    // Equal outputs would prove little if both had lost the labels, so one label is looked for by
    // name.
    EXPECT_NE(direct.out.find("label 7"), std::string::npos) << direct.out;
  }
}

TEST_F(ImportCli, RendersTheInputAsTheFilesItWrites) {
  run({"import", dir.file("vol.nii.gz"), "--label-map", dir.file("labels.nii.gz"), "-o", dir.file("out"),
       "--quiet"},
      0);
  for (const char* mode : {"normal", "two-level", "importance"}) {
    // Both command lines end with these same options, so a difference in the pictures can only
    // come from the input.
    const std::vector<std::string> common = {"--mode", mode,      "--resolution", "32",           "--rotate",
                                             "y:30",   "--quiet", "--pipeline",   "1=TF_TONE_DVR"};
    std::vector<std::string> direct = {
        "render", dir.file("vol.nii.gz"), "--label-map", dir.file("labels.nii.gz"),
        "-o",     dir.file("a.png"),      "--raw",       dir.file("a.raw")};
    std::vector<std::string> files = {"render", dir.file("out/vol.dat"),
                                      "--mask", dir.file("out/label 3.mask"),
                                      "--mask", dir.file("out/label 7.mask"),
                                      "-o",     dir.file("b.png"),
                                      "--raw",  dir.file("b.raw")};
    direct.insert(direct.end(), common.begin(), common.end());
    files.insert(files.end(), common.begin(), common.end());
    run(direct, 0);
    run(files, 0);
    // Three bytes for each of the 32 x 32 pixels, 3072 in all. This also rules out that two empty
    // files pass as equal below.
    EXPECT_EQ(readFile(dir.file("a.raw")).size(), 3u * 32u * 32u);
    EXPECT_TRUE(readFile(dir.file("a.raw")) == readFile(dir.file("b.raw"))) << mode;
    EXPECT_TRUE(readFile(dir.file("a.png")) == readFile(dir.file("b.png"))) << mode;
  }
}

TEST_F(ImportCli, AnimatesTheInputAsTheFilesItWrites) {
  run({"import", dir.file("vol.nii.gz"), "--label-map", dir.file("labels.nii.gz"), "-o", dir.file("out"),
       "--quiet"},
      0);
  // Frames are named by number alone, so the two runs need folders of their own or one would meet
  // the other's frames.
  fs::create_directories(dir.file("a"));
  fs::create_directories(dir.file("b"));
  const std::vector<std::string> common = {"--mode",  "two-level", "--resolution", "16", "--fps",  "2",
                                           "--scope", "2",         "--angle",      "1",  "--quiet"};
  std::vector<std::string> direct = {"animate",      dir.file("vol.nii.gz"),
                                     "--label-map",  dir.file("labels.nii.gz"),
                                     "--output-dir", dir.file("a")};
  std::vector<std::string> files = {
      "animate", dir.file("out/vol.dat"),      "--mask",       dir.file("out/label 3.mask"),
      "--mask",  dir.file("out/label 7.mask"), "--output-dir", dir.file("b")};
  direct.insert(direct.end(), common.begin(), common.end());
  files.insert(files.end(), common.begin(), common.end());
  run(direct, 0);
  run(files, 0);
  for (const char* frame : {"1.tiff", "4.tiff"}) {
    // Checked first, so that a frame that was not written is reported as missing and not as a
    // difference in content.
    ASSERT_TRUE(fs::exists(dir.file(std::string("a/") + frame))) << frame;
    EXPECT_TRUE(readFile(dir.file(std::string("a/") + frame)) ==
                readFile(dir.file(std::string("b/") + frame)))
        << frame;
  }
}

// Tests scenes from two sources: the one import writes with --scene, and the one render saves with
// --save-scene. Each has to give the same pixels as the command line it stands for.
TEST_F(ImportCli, WritesASceneThatRendersAsTheInput) {
  const std::string vol = dir.file("vol.nii.gz"), labelMap = dir.file("labels.nii.gz"),
                    names = dir.file("names.txt");
  const auto r = run({"import", vol, "--label-map", labelMap, "--label-names", names, "-o", dir.file("out"),
                      "--scene", "--quiet"},
                     0);
  EXPECT_NE(r.out.find("wrote " + dir.file("out/vol.pramo") + " (the scene of the volume and its 2 objects)"),
            std::string::npos)
      << r.out;
  const auto summary = run({"scene", dir.file("out/vol.pramo")}, 0);
  // The scene shows the object under its cleaned name, with the underscore, as the mask file has
  // it.
  EXPECT_NE(summary.out.find("2 \"grey_matter\" TF_PHONG_DVR"), std::string::npos) << summary.out;
  const std::vector<std::string> look = {"--resolution", "24",   "--mode", "two-level",
                                         "--rotate",     "y:25", "--quiet"};
  // Takes the arguments by value and returns them with the look added, so each call starts from
  // its own list.
  auto withLook = [&](std::vector<std::string> n_Arguments) {
    n_Arguments.insert(n_Arguments.end(), look.begin(), look.end());
    return n_Arguments;
  };
  // Neither volume nor label map is named here; both have to come from the scene file.
  run(withLook({"render", "--scene", dir.file("out/vol.pramo"), "-o", dir.file("a.png"), "--raw",
                dir.file("a.raw")}),
      0);
  run(withLook({"render", vol, "--label-map", labelMap, "--label-names", names, "-o", dir.file("b.png"),
                "--raw", dir.file("b.raw")}),
      0);
  EXPECT_TRUE(readFile(dir.file("a.raw")) == readFile(dir.file("b.raw")));
  // A scene saved from the imported input names its label map and the label it picks.
  run(withLook({"render", vol, "--label-map", labelMap, "--pick", "7", "-o", dir.file("c.png"), "--raw",
                dir.file("c.raw"), "--save-scene", dir.file("picked.pramo")}),
      0);
  // Runs without withLook on purpose: size, mode and rotation have to come from the saved scene,
  // or d.raw would differ from c.raw.
  run({"render", "--scene", dir.file("picked.pramo"), "-o", dir.file("d.png"), "--raw", dir.file("d.raw"),
       "--quiet"},
      0);
  EXPECT_TRUE(readFile(dir.file("c.raw")) == readFile(dir.file("d.raw")));
  EXPECT_NE(readFile(dir.file("picked.pramo")).find("label=\"7\""), std::string::npos);
}

TEST_F(ImportCli, AddsALabelMapToADatVolume) {
  run({"import", dir.file("vol.nii.gz"), "-o", dir.file("out"), "--quiet"}, 0);
  const auto r =
      run({"info", dir.file("out/vol.dat"), "--label-map", dir.file("labels.nii.gz"), "--pick", "7"}, 0);
  // The volume itself counts as object 0, so one picked label makes two objects.
  EXPECT_NE(r.out.find("objects: 2\n"), std::string::npos) << r.out;
  // The command still ends with status 0: a .dat volume without geometry earns a message on the
  // error stream, not a refusal.
  EXPECT_NE(r.err.find("the volume has no geometry of its own"), std::string::npos) << r.err;
}

TEST_F(ImportCli, RefusesBadInputWithStatusTwo) {
  const std::string bytes = readFile(dir.file("vol.nii.gz"));
  // Half of a gzip stream still has a valid start, so the damage shows only while the data is
  // unpacked.
  writeFile(dir.file("cut.nii.gz"), bytes.substr(0, bytes.size() / 2));
  auto r = run({"import", dir.file("cut.nii.gz"), "-o", dir.file("out")}, 2);
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // message begins with the command's name and the file.
  EXPECT_EQ(r.err.rfind("pramo-cli import: The volume file \"" + dir.file("cut.nii.gz") + "\"", 0), 0u)
      << r.err;
  // The output folder must not appear for an input that is refused.
  EXPECT_FALSE(fs::exists(dir.file("out")));
  r = run({"info", dir.file("cut.nii.gz")}, 2);
  EXPECT_NE(r.err.find("its compressed data is cut off or corrupt"), std::string::npos) << r.err;
  // The map holds only the labels 3 and 7 besides 0, so label 5 is a well-formed pick that the
  // data cannot meet: status 2, not 1.
  r = run({"render", dir.file("vol.nii.gz"), "--label-map", dir.file("labels.nii.gz"), "--pick", "5", "-o",
           dir.file("x.png")},
          2);
  EXPECT_NE(r.err.find("The picked label 5 does not occur"), std::string::npos) << r.err;
  TestImage small;
  small.size = {3, 3, 3};
  // 3 * 3 * 3 = 27 values. The file is a valid label map, but its grid does not match the 5 x 4 x
  // 3 volume.
  small.values.assign(27, 1.0);
  writeWithItk(dir.file("small.nii"), small, PixelKind::UInt8);
  r = run({"info", dir.file("vol.nii.gz"), "--label-map", dir.file("small.nii")}, 2);
  EXPECT_NE(r.err.find("lies on another grid than the volume"), std::string::npos) << r.err;
}

TEST_F(ImportCli, ListsTheSeriesOfADicomFolder) {
  writeDicomSeries(dir.file("dicom"), volume, "1.2.826.0.1.3680043.2.1125.9.1", "a");
  writeDicomSeries(dir.file("dicom"), volume, "1.2.826.0.1.3680043.2.1125.9.2", "b");
  // Without --series the folder is ambiguous; the error lists the UIDs to choose from, and the
  // next run passes one of them back.
  auto r = run({"import", dir.file("dicom"), "-o", dir.file("out")}, 2);
  EXPECT_NE(
      r.err.find("holds 2 DICOM series; pick one with --series UID:\n  1.2.826.0.1.3680043.2.1125.9.1 (3 "
                 "files, CT, test series, 5 x 4 pixels)\n  1.2.826.0.1.3680043.2.1125.9.2"),
      std::string::npos)
      << r.err;
  run({"import", dir.file("dicom"), "--series", "1.2.826.0.1.3680043.2.1125.9.2", "-o", dir.file("out"),
       "--quiet"},
      0);
  // An imported folder gives its own name to the output: dicom becomes dicom.dat.
  EXPECT_TRUE(readFile(dir.file("out/dicom.dat")) == expectedDatOfAlignedVolume(volume, -50.0, 327.0));
}

TEST_F(ImportCli, FillsMissingDicomSlicesOnlyWhenAllowed) {
  TestImage thick = volume;
  // A fourth slice is needed so that one can go missing between others. The loop below appends its
  // 5 * 4 = 20 values, the slice starting at index 40 plus 131, which makes the 80 that this size
  // requires.
  thick.size = {5, 4, 4};
  for (uint64_t n = 0; n < 20; ++n) thick.values.push_back(thick.values[40 + n] + 131.0);
  writeDicomSeries(dir.file("gap"), thick, "1.2.826.0.1.3680043.2.1125.9.3");
  // slice2.dcm has neighbours on both sides, so removing it leaves a hole in the series, not
  // merely a shorter one.
  fs::remove(dir.file("gap/slice2.dcm"));
  auto r = run({"import", dir.file("gap"), "-o", dir.file("out")}, 2);
  EXPECT_NE(r.err.find("misses slices: the slices \"" + dir.file("gap/slice1.dcm")), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("--allow-gaps fills missing slices"), std::string::npos) << r.err;
  // The refusal above must leave nothing behind, since the next run imports into the same folder.
  EXPECT_FALSE(fs::exists(dir.file("out")));
  r = run({"import", dir.file("gap"), "-o", dir.file("out"), "--allow-gaps", "--quiet"}, 0);
  EXPECT_NE(r.out.find("the series misses 1 slice (1 between \"slice1.dcm\" and \"slice3.dcm\"), filled"),
            std::string::npos)
      << r.out;
  // With the option given, info fills the gap in the same way as import did, so both describe the
  // same data.
  const auto direct = run({"info", dir.file("gap"), "--allow-gaps", "--json"}, 0);
  EXPECT_EQ(direct.out, run({"info", dir.file("out/gap.dat"), "--json"}, 0).out);
  // render and animate only have to accept the option and finish with status 0; their pictures are
  // not compared here.
  run({"render", dir.file("gap"), "--allow-gaps", "--resolution", "8", "-o", dir.file("gap.png"), "--quiet"},
      0);
  run({"animate", dir.file("gap"), "--output-dir", dir.file("frames"), "--dry-run", "--allow-gaps"}, 0);
}

TEST_F(ImportCli, NoOutputReplacesAFileThatTheImportReads) {
  // Inputs whose files the importer finds: a detached NRRD and MetaImage, a NIfTI pair, a DICOM
  // series, a label map in a MetaImage pair, its given and its side label table.
  const std::string shorts = int16Bytes(volume.values);
  writeFile(dir.file("nrrd.raw"), shorts);
  writeFile(dir.file("vol.nhdr"), nrrdHeader(volume, "nrrd.raw"));
  writeFile(dir.file("meta.raw"), shorts);
  writeFile(dir.file("vol.mhd"), metaImageHeader(volume, "meta.raw"));
  writeWithItk(dir.file("single.nii"), volume);
  // A single-file NIfTI-1 volume is split into a pair: its first 348 bytes are the header.
  std::string header = readFile(dir.file("single.nii")).substr(0, 348);
  // Bytes 344 to 347 hold the magic, and "ni1" marks a header whose data lies in a separate .img
  // file. The length 4 is passed because the text ends in a zero byte that belongs to it.
  header.replace(344, 4, std::string("ni1\0", 4));
  // Byte 108 holds the offset of the data, which is 0 now that the voxels start their own file.
  putFloat(header, 108, 0.0f);
  writeFile(dir.file("pair.hdr"), header);
  // In the single file the voxels start at 352: the 348 header bytes and 4 more that announce
  // extensions.
  writeFile(dir.file("pair.img"), readFile(dir.file("single.nii")).substr(352));
  writeDicomSeries(dir.file("dicom"), volume, "1.2.826.0.1.3680043.2.1125.9.4");
  writeWithItk(dir.file("labels.mhd"), labels, PixelKind::UInt8);
  // This table is not named on the command line in its case below; it is found by its place beside
  // labels.nii.gz.
  writeFile(dir.file("labels.nii.txt"), "3 side\n7 table\n");
  const std::string vol = dir.file("vol.nii.gz"), png = dir.file("x.png");
  // Each case aims --raw at a file that the same command reads. message is a part of the expected
  // error, and input is the file that must keep its content.
  const struct {
    std::vector<std::string> arguments;
    std::string message;
    std::string input;
  } cases[] = {
      {{"render", dir.file("vol.nhdr"), "-o", png, "--raw", dir.file("nrrd.raw")},
       "The frame buffer --raw " + dir.file("nrrd.raw") + " would overwrite the volume's data file " +
           dir.file("nrrd.raw"),
       dir.file("nrrd.raw")},
      {{"render", dir.file("vol.mhd"), "-o", png, "--raw", dir.file("meta.raw")},
       "would overwrite the volume's data file " + dir.file("meta.raw"),
       dir.file("meta.raw")},
      {{"render", dir.file("pair.hdr"), "-o", png, "--raw", dir.file("pair.img")},
       "would overwrite the volume's data file " + dir.file("pair.img"),
       dir.file("pair.img")},
      {{"render", dir.file("dicom"), "-o", png, "--raw", dir.file("dicom/slice1.dcm")},
       "would overwrite the DICOM slice " + dir.file("dicom/slice1.dcm"),
       dir.file("dicom/slice1.dcm")},
      {{"render", vol, "--label-map", dir.file("labels.nii.gz"), "--label-names", dir.file("names.txt"), "-o",
        png, "--raw", dir.file("names.txt")},
       "would overwrite the label table --label-names " + dir.file("names.txt"),
       dir.file("names.txt")},
      {{"render", vol, "--label-map", dir.file("labels.nii.gz"), "-o", png, "--raw",
        dir.file("labels.nii.txt")},
       "would overwrite the label table " + dir.file("labels.nii.txt"),
       dir.file("labels.nii.txt")},
      {{"render", vol, "--label-map", dir.file("labels.mhd"), "-o", png, "--raw", dir.file("labels.raw")},
       "would overwrite the label map's data file " + dir.file("labels.raw"),
       dir.file("labels.raw")},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--resolution", "8", "--quiet"});
    const std::string before = readFile(c.input);
    // A clash between output and input is a usage error, so status 1, although the files
    // themselves are readable.
    const auto r = run(arguments, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << describe(arguments, r);
    EXPECT_TRUE(readFile(c.input) == before) << c.input;
  }
  // All cases share this -o path, so its absence shows that each was refused before a picture was
  // written.
  EXPECT_FALSE(fs::exists(png));

  // A batch: its file, and one line's input that another line writes.
  writeFile(dir.file("batch.txt"), "'" + vol + "' -o '" + png + "' --resolution 8\n'" + dir.file("vol.nhdr") +
                                       "' -o '" + dir.file("y.png") + "' --resolution 8\n'" + vol + "' -o '" +
                                       dir.file("z.png") + "' --raw '" + dir.file("nrrd.raw") + "'\n");
  auto r = run({"render", "--batch", dir.file("batch.txt")}, 1);
  EXPECT_NE(
      r.err.find("The frame buffer --raw " + dir.file("nrrd.raw") +
                 " of line 3 would overwrite the volume's data file " + dir.file("nrrd.raw") + " of line 2."),
      std::string::npos)
      << r.err;
  writeFile(dir.file("self.txt"), "'" + vol + "' -o '" + dir.file("self.txt") + "'\n");
  r = run({"render", "--batch", dir.file("self.txt")}, 1);
  EXPECT_NE(r.err.find("would overwrite the batch file " + dir.file("self.txt")), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(png));

  // A link planted in the output folder does not lead import to its own input.
  fs::create_directories(dir.file("out"));
  // Importing vol.nii.gz writes out/vol.dat, which is now a link to the input. The names differ,
  // so the clash shows only when the link is followed.
  fs::create_symlink(vol, dir.file("out/vol.dat"));
  const std::string scan = readFile(vol);
  r = run({"import", vol, "-o", dir.file("out"), "--quiet"}, 1);
  EXPECT_NE(r.err.find("The file " + dir.file("out/vol.dat") + " would overwrite the volume."),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(readFile(vol) == scan);
  // Nor animate's frames, which --overwrite replaces.
  fs::create_directories(dir.file("frames"));
  fs::create_symlink(dir.file("nrrd.raw"), dir.file("frames/2.tiff"));
  // --overwrite permits replacing frames that exist already, but not one that leads to the
  // volume's own data.
  r = run({"animate", dir.file("vol.nhdr"), "--output-dir", dir.file("frames"), "--overwrite", "--fps", "2",
           "--scope", "2", "--resolution", "8", "--quiet"},
          1);
  EXPECT_NE(r.err.find("The frame " + dir.file("frames/2.tiff") + " would overwrite the volume's data file"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(readFile(dir.file("nrrd.raw")) == shorts);
}

// Each row breaks one rule of the options: an option without the one it depends on, an empty or
// half window, two options that exclude each other, a repeated, zero or too long pick, a missing
// output, or an option that does not suit the input.
TEST_F(ImportCli, RefusesMalformedOptionsWithStatusOne) {
  const std::string in = dir.file("vol.nii.gz"), out = dir.file("out");
  // x.dat is never written, yet its rows expect status 1 and not 2: the options are judged before
  // the input is opened.
  const std::vector<std::vector<std::string>> cases = {
      {"import", in, "-o", out, "--pick", "3"},
      {"import", in, "-o", out, "--label-names", "x.txt"},
      {"import", in, "-o", out, "--window", "5:5"},
      {"import", in, "-o", out, "--window", "5"},
      {"import", in, "-o", out, "--window", "0:10", "--as-is"},
      {"import", in, "-o", out, "--label-map", in, "--pick", "3,3"},
      {"import", in, "-o", out, "--label-map", in, "--pick", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16"},
      {"import", in, "-o", out, "--label-map", in, "--pick", "0"},
      {"import", in},
      {"import", dir.file("x.dat"), "-o", out},
      {"info", dir.file("x.dat"), "--window", "ct"},
      {"info", dir.file("x.dat"), "--allow-gaps"},
      {"render", in, "-o", dir.file("x.png"), "--pipeline", "0=TF_PHONG_DVR,tf=preset:nothing"},
  };
  for (const auto& arguments : cases) {
    const auto r = run(arguments, 1);
    // A usage error ends with a pointer to the help, which sets it apart from a refused input.
    EXPECT_NE(r.err.find("Try 'pramo-cli"), std::string::npos) << describe(arguments, r);
  }
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(ImportCli, KeepsValuesAsTheyAreOrMapsAWindow) {
  run({"import", dir.file("vol.nii.gz"), "-o", dir.file("out"), "--as-is", "--quiet"},
      2);  // -50 is no density
  // The window is 4045 - (-50) = 4095 wide, so the scale is 1 and each step of the data is one
  // density: -50 gives 0 and 327 gives 377.
  const auto r = run({"import", dir.file("vol.nii.gz"), "-o", dir.file("out"), "--window", "-50:4045"}, 0);
  EXPECT_NE(r.out.find("d = round((v + 50) * 4095 / 4095)"), std::string::npos) << r.out;
  const std::string dat = readFile(dir.file("out/vol.dat"));
  EXPECT_EQ(static_cast<uint8_t>(dat[6]) | (static_cast<uint8_t>(dat[7]) << 8),
            0);  // v = -50 at i = j = k = 0
}

TEST(ImportCliCancel, CtrlCWritesNothing) {
  const std::string scan = "/usr/share/mricron/templates/ch2better.nii.gz";
  ASSERT_TRUE(fs::exists(scan)) << "scripts/setup.sh installs mricron-data";
  TempDir dir;
  // The bar shows once the file is read; Ctrl-C then stops the conversion.
  const auto r =
      runCliOnTerminalAndInterrupt({"import", scan, "-o", dir.file("out")}, "The file is being read now.");
  // 130 is 128 plus 2, the number of SIGINT, as shells report a process ended by Ctrl-C.
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_NE(r.err.find("cancelled, nothing was written"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir.file("out")));
}

// Only the status is checked: each preset name has to be known.
// RefusesMalformedOptionsWithStatusOne covers the other side, where the name "nothing" is refused
// with status 1.
TEST(ImportCliPresets, RenderWithEveryPreset) {
  TempDir dir;
  writeWithItk(dir.file("vol.nii"), asymmetricVolume());
  for (const char* preset :
       {"ct-bone", "ct-soft-tissue", "ct-lung", "mr-t1-brain", "mr-t1-skin", "greyscale"}) {
    run({"render", dir.file("vol.nii"), "-o", dir.file("p.png"), "--resolution", "16", "--quiet",
         "--pipeline", std::string("0=TF_PHONG_DVR,tf=preset:") + preset},
        0);
  }
}

TEST(ImportCliRealData, RendersCh2WithAtlasRegionsAsItsFiles) {
  const std::string templates = "/usr/share/mricron/templates";
  ASSERT_TRUE(fs::exists(templates + "/ch2.nii.gz")) << "scripts/setup.sh installs mricron-data";
  TempDir dir;
  // These arguments follow the command word in both import and render, so the two routes read the
  // same volume, map and pick.
  const std::vector<std::string> input = {templates + "/ch2.nii.gz", "--label-map", templates + "/aal.nii.gz",
                                          "--pick", "37,38,77"};
  std::vector<std::string> import = {"import"};
  import.insert(import.end(), input.begin(), input.end());
  import.insert(import.end(), {"-o", dir.file("out"), "--quiet"});
  run(import, 0);
  for (const char* mode : {"two-level", "importance"}) {
    // The three picked labels become objects 1 to 3, so "3=" addresses the last one, label 77, in
    // both routes. It gets its own importance and pipeline, which would show if the routes
    // numbered the objects differently.
    const std::vector<std::string> common = {"--mode", mode,         "--resolution",
                                             "48",     "--quiet",    "--importance",
                                             "3=5",    "--pipeline", "3=TF_PHONG_DVR,tf=preset:greyscale"};
    std::vector<std::string> direct = {"render"};
    direct.insert(direct.end(), input.begin(), input.end());
    direct.insert(direct.end(), {"-o", dir.file("a.png"), "--raw", dir.file("a.raw")});
    direct.insert(direct.end(), common.begin(), common.end());
    // The masks follow the order of the pick, 37, 38 and 77. No label table was given, so the
    // region names in these files were found by import itself.
    std::vector<std::string> files = {"render", dir.file("out/ch2.dat"),
                                      "--mask", dir.file("out/Hippocampus_L.mask"),
                                      "--mask", dir.file("out/Hippocampus_R.mask"),
                                      "--mask", dir.file("out/Thalamus_L.mask"),
                                      "-o",     dir.file("b.png"),
                                      "--raw",  dir.file("b.raw")};
    files.insert(files.end(), common.begin(), common.end());
    run(direct, 0);
    run(files, 0);
    const std::string frame = readFile(dir.file("a.raw"));
    EXPECT_TRUE(frame == readFile(dir.file("b.raw"))) << mode;
    // Two black pictures would also be equal, so at least one byte of the frame has to be other
    // than zero.
    EXPECT_NE(frame.find_first_not_of('\0'), std::string::npos) << mode << ": the picture is black";
  }
}

}  // namespace
