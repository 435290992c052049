// Every reader error gives a clear message that names the file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "ImportFixtures.h"

namespace {

using namespace Pramo;
using namespace Pramo::Testing;

/// NIfTI-1 header offsets of the fields the cases change.
constexpr size_t DIMOFFSET = 40;  // short dim[8]
constexpr size_t SFORMCODEOFFSET = 254;
constexpr size_t SROWXOFFSET = 280;  // float srow_x[4]

std::string validNifti(const TempDir& n_Dir) {
  writeWithItk(n_Dir.file("valid.nii"), asymmetricVolume());
  return readFile(n_Dir.file("valid.nii"));
}

struct HostileCase {
  const char* name;
  /// Writes the hostile input into the folder; returns the input and the file the message names.
  std::function<std::pair<std::string, std::string>(const TempDir&)> write;
  /// What the message must say besides the file's name.
  const char* says;
  uint64_t maxBytes = 0;
};

std::pair<std::string, std::string> same(const std::string& n_Path) { return {n_Path, n_Path}; }

const HostileCase CASES[] = {
    {"missing file", [](const TempDir& d) { return same(d.file("none.nii")); }, "the file does not exist"},
    {"empty file",
     [](const TempDir& d) {
       writeFile(d.file("empty.nii"), "");
       return same(d.file("empty.nii"));
     },
     "is not a readable NIfTI file"},
    {"garbage with a NIfTI name",
     [](const TempDir& d) {
       writeFile(d.file("garbage.nii"), std::string(400, '\x5a'));
       return same(d.file("garbage.nii"));
     },
     "is not a readable NIfTI file"},
    {"unknown format",
     [](const TempDir& d) {
       writeFile(d.file("picture.png"), "\x89PNG\r\n\x1a\n");
       return same(d.file("picture.png"));
     },
     "is in no format Pramo imports"},
    {"truncated NIfTI",
     [](const TempDir& d) {
       const std::string bytes = validNifti(d);
       writeFile(d.file("cut.nii"), bytes.substr(0, bytes.size() - 20));
       return same(d.file("cut.nii"));
     },
     "ends before its last voxel: its voxels need 472 bytes, the file gives 452"},
    {"truncated compressed NIfTI",
     [](const TempDir& d) {
       writeWithItk(d.file("valid.nii.gz"), asymmetricVolume());
       const std::string bytes = readFile(d.file("valid.nii.gz"));
       writeFile(d.file("cut.nii.gz"), bytes.substr(0, bytes.size() / 2));
       return same(d.file("cut.nii.gz"));
     },
     "cannot be read: its compressed data is cut off or corrupt"},
    {"corrupt NIfTI header",
     [](const TempDir& d) {
       std::string bytes = validNifti(d);
       putShort(bytes, DIMOFFSET, 9);  // dim[0] beyond 7
       writeFile(d.file("corrupt.nii"), bytes);
       return same(d.file("corrupt.nii"));
     },
     "The volume file"},
    {"NIfTI transform that is not a number",
     [](const TempDir& d) {
       std::string bytes = validNifti(d);
       putShort(bytes, SFORMCODEOFFSET, 1);
       putFloat(bytes, SROWXOFFSET, std::nanf(""));
       writeFile(d.file("nan.nii"), bytes);
       return same(d.file("nan.nii"));
     },
     "is corrupt: its header holds spacing, scaling or transform values that are not finite or far beyond "
     "any scan"},
    {"NIfTI transform far beyond any scan",
     [](const TempDir& d) {
       std::string bytes = validNifti(d);
       putShort(bytes, SFORMCODEOFFSET, 1);
       putFloat(bytes, SROWXOFFSET + 4, 3e37f);
       writeFile(d.file("huge.nii"), bytes);
       return same(d.file("huge.nii"));
     },
     "is corrupt"},
    {"absurd NIfTI dimension",
     [](const TempDir& d) {
       std::string bytes = validNifti(d);
       putShort(bytes, DIMOFFSET + 2, 5000);
       writeFile(d.file("huge.nii"), bytes);
       return same(d.file("huge.nii"));
     },
     "axis 1 is longer than the 4095 voxels Pramo's 12-bit grid dimensions hold"},
    {"absurd NRRD dimension",
     [](const TempDir& d) {
       TestImage image = asymmetricVolume();
       image.size = {2, 2, 5000};
       writeFile(d.file("huge.nrrd"), nrrdHeader(image));
       return same(d.file("huge.nrrd"));
     },
     "has 2 x 2 x 5000 voxels: axis 3 is longer than the 4095 voxels"},
    {"truncated NRRD",
     [](const TempDir& d) {
       const TestImage image = asymmetricVolume();
       writeFile(d.file("cut.nrrd"), nrrdHeader(image) + int16Bytes(image.values).substr(0, 50));
       return same(d.file("cut.nrrd"));
     },
     "ends before its last voxel"},
    {"corrupt NRRD header",
     [](const TempDir& d) {
       writeFile(d.file("bad.nrrd"),
                 "NRRD0004\ntype: short\ndimension: 3\nsizes: five 4 3\nencoding: raw\n\n");
       return same(d.file("bad.nrrd"));
     },
     "cannot be read as NRRD"},
    {
        "detached NRRD without its data",
        [](const TempDir& d) {
          writeFile(d.file("lost.nhdr"), nrrdHeader(asymmetricVolume(), "lost.raw"));
          return same(d.file("lost.nhdr"));
        },
        "has no data file: \"",
    },
    {"detached NRRD pointing at a pipe",
     [](const TempDir& d) {
       mkfifo(d.file("pipe").c_str(), 0600);
       writeFile(d.file("pipe.nhdr"), nrrdHeader(asymmetricVolume(), d.file("pipe")));
       return same(d.file("pipe.nhdr"));
     },
     "is a FIFO (named pipe), not a regular file"},
    {"detached NRRD of several files",
     [](const TempDir& d) {
       writeFile(d.file("list.nhdr"), nrrdHeader(asymmetricVolume(), "LIST") + "a.raw\nb.raw\nc.raw\n");
       return same(d.file("list.nhdr"));
     },
     "spreads its voxels over several files (\"LIST\")"},
    {"detached MetaImage without its data",
     [](const TempDir& d) {
       writeFile(d.file("lost.mhd"), metaImageHeader(asymmetricVolume(), "lost.raw"));
       return same(d.file("lost.mhd"));
     },
     "has no data file: \""},
    {"truncated MetaImage",
     [](const TempDir& d) {
       const TestImage image = asymmetricVolume();
       writeFile(d.file("cut.mha"), metaImageHeader(image) + int16Bytes(image.values).substr(0, 50));
       return same(d.file("cut.mha"));
     },
     "ends before its last voxel"},
    {"RGB voxels",
     [](const TempDir& d) {
       writeRgbWithItk(d.file("rgb.nii"), {4, 4, 4});
       return same(d.file("rgb.nii"));
     },
     "(colour or vector data); Pramo reads one value per voxel"},
    {"complex voxels",
     [](const TempDir& d) {
       writeComplexWithItk(d.file("complex.nii"), {4, 4, 4});
       return same(d.file("complex.nii"));
     },
     "holds complex voxels; Pramo reads one real value per voxel"},
    {"vector voxels",
     [](const TempDir& d) {
       writeFile(d.file("vector.nrrd"),
                 "NRRD0004\ntype: short\ndimension: 4\nsizes: 3 2 2 2\nkinds: vector "
                 "domain domain domain\nencoding: raw\nendian: little\n\n" +
                     std::string(48, '\0'));
       return same(d.file("vector.nrrd"));
     },
     "(colour or vector data)"},
    {"more voxels than memory",
     [](const TempDir& d) {
       TestImage image = asymmetricVolume();
       image.size = {4000, 4000, 4000};
       writeFile(d.file("big.nrrd"), nrrdHeader(image));
       return same(d.file("big.nrrd"));
     },
     "has 4000 x 4000 x 4000 voxels, which need 128000 MB of memory to read; at most 1 MB are available",
     1000000},
    {"folder without DICOM files",
     [](const TempDir& d) {
       std::filesystem::create_directories(d.file("empty"));
       writeFile(d.file("empty/readme.txt"), "no images here");
       return same(d.file("empty"));
     },
     "holds no DICOM series"},
    {"RGB label map",
     [](const TempDir& d) {
       writeWithItk(d.file("vol.nii"), asymmetricVolume());
       writeRgbWithItk(d.file("labels.nii"), {5, 4, 3});
       return std::pair{d.file("vol.nii"), "The label map file \"" + d.file("labels.nii")};
     },
     "(colour or vector data)"},
};

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, IsRefusedWithAMessageNamingTheFile) {
  TempDir dir;
  const auto [input, named] = GetParam().write(dir);
  Import::ImportOptions options;
  options.maxBytes = GetParam().maxBytes;
  if (std::string(GetParam().name) == "RGB label map") options.labelMap = dir.file("labels.nii");
  try {
    importOrFail(input, options);
    FAIL() << GetParam().name << " was imported";
  } catch (const Error& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find(named), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().says), std::string::npos) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(Import, HostileInput, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                           return caseName(info.param.name);
                         });

TEST(FourDimensionalInput, GivesItsFirstVolumeAndSaysSo) {
  TempDir dir;
  const TestImage image = asymmetricVolume();
  TestImage second = image;
  for (double& v : second.values) v = 1000.0 - v;
  // NRRD: a fourth axis of two volumes.
  std::string header = nrrdHeader(image);
  header.replace(header.find("dimension: 3"), 12, "dimension: 4");
  header.replace(header.find("sizes: 5 4 3"), 12, "sizes: 5 4 3 2");
  header.replace(
      header.find("space: left-posterior-superior\nspace directions: (1,0,0) (0,1,0) (0,0,1)\nspace "
                  "origin: (0,0,0)\n"),
      std::string("space: left-posterior-superior\nspace directions: (1,0,0) (0,1,0) (0,0,1)\nspace "
                  "origin: (0,0,0)\n")
          .size(),
      "");
  writeFile(dir.file("four.nrrd"), header + int16Bytes(image.values) + int16Bytes(second.values));
  // NIfTI: dim[0] = 4 and dim[4] = 2, the second volume appended.
  writeWithItk(dir.file("valid.nii"), image);
  std::string nifti = readFile(dir.file("valid.nii"));
  putShort(nifti, DIMOFFSET, 4);
  putShort(nifti, DIMOFFSET + 8, 2);
  writeFile(dir.file("four.nii"), nifti + int16Bytes(second.values));

  for (const char* name : {"four.nrrd", "four.nii"}) {
    const auto volume = importOrFail(dir.file(name));
    EXPECT_TRUE(volume.volumeFileBytes() == expectedDatOfAlignedVolume(image, -50.0, 327.0)) << name;
    bool said = false;
    for (const std::string& line : volume.report)
      said = said || line.find("has 4 dimensions (5 x 4 x 3 x 2): the first of its 2 volumes is taken") !=
                         std::string::npos;
    EXPECT_TRUE(said) << name;
  }
}

}  // namespace
