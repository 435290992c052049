// Every reader error gives a clear message that names the file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "ImportFixtures.h"

namespace {

using namespace Pramo;
using namespace Pramo::Testing;

/// NIfTI-1 header offsets of the fields the cases change.
constexpr size_t DIMOFFSET = 40;  // short dim[8]
// The srow_* rows count as the transform only when this short is above zero, so cases that patch a
// row set it too.
constexpr size_t SFORMCODEOFFSET = 254;
constexpr size_t SROWXOFFSET = 280;  // float srow_x[4]

// Gives the cases a well-formed file to spoil, so the patched field is the only thing wrong with
// the result. valid.nii stays in the folder beside the file a case writes.
std::string validNifti(const TempDir& n_Dir) {
  writeWithItk(n_Dir.file("valid.nii"), asymmetricVolume());
  return readFile(n_Dir.file("valid.nii"));
}

// One row of the table. `says` is matched as a substring, so it may stop before a path that
// changes with the temporary folder.
struct HostileCase {
  const char* name;
  /// Writes the hostile input into the folder; returns the input and the file the message names.
  std::function<std::pair<std::string, std::string>(const TempDir&)> write;
  /// What the message must say besides the file's name.
  const char* says;
  // Rows that leave this out pass 0 on to ImportOptions. Two rows set it, one to hit the memory
  // limit and one to get past it.
  uint64_t maxBytes = 0;
};

// For rows whose input is itself the file at fault. The label map row at the end of the table
// differs, since there the input is good.
std::pair<std::string, std::string> same(const std::string& n_Path) { return {n_Path, n_Path}; }

// Each row runs in a TempDir of its own, so several can reuse names such as "pipe" or "huge.nii"
// without meeting each other's files.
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
       // 400 bytes are more than the 348 of a NIfTI-1 header, so the content has to give the file
       // away, not its length.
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
       // The byte counts expected below cover the whole file: 352 bytes before the voxels plus 5 x
       // 4 x 3 shorts of 2 bytes make 472, and cutting 20 leaves 452.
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
       // 9 is out of range in either byte order (swapped it reads 2304), so it cannot pass for a
       // header of the other endianness. The expected text is only the start of a message, so this
       // row checks little beyond the refusal and the file's name.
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
       // Patches srow_x[1]. 3e37 still fits a float, whose largest value is about 3.4e38, so a
       // test for finite values alone would let it through.
       putFloat(bytes, SROWXOFFSET + 4, 3e37f);
       writeFile(d.file("huge.nii"), bytes);
       return same(d.file("huge.nii"));
     },
     "is corrupt"},
    {"absurd NIfTI dimension",
     [](const TempDir& d) {
       std::string bytes = validNifti(d);
       // dim[1] sits 2 bytes after dim[0]. The file keeps its 120 bytes of voxels, far too few for
       // 5000 columns, yet the message has to be about the axis length and not about missing data.
       putShort(bytes, DIMOFFSET + 2, 5000);
       writeFile(d.file("huge.nii"), bytes);
       return same(d.file("huge.nii"));
     },
     "axis 1 is longer than the 4095 voxels Pramo's 12-bit grid dimensions hold"},
    {"absurd NRRD dimension",
     [](const TempDir& d) {
       TestImage image = asymmetricVolume();
       // Only the size changes and only the header is written, so the refusal has to come from the
       // header's numbers. The NRRD message counts axes from 1, which makes 5000 axis 3.
       image.size = {2, 2, 5000};
       writeFile(d.file("huge.nrrd"), nrrdHeader(image));
       return same(d.file("huge.nrrd"));
     },
     "has 2 x 2 x 5000 voxels: axis 3 is longer than the 4095 voxels"},
    {"truncated NRRD",
     [](const TempDir& d) {
       const TestImage image = asymmetricVolume();
       // 50 of the 120 voxel bytes remain, which is 25 of the 60 voxels.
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
          // lost.raw is not written. The expected text ends at the opening quote because the path
          // after it depends on the temporary folder.
          writeFile(d.file("lost.nhdr"), nrrdHeader(asymmetricVolume(), "lost.raw"));
          return same(d.file("lost.nhdr"));
        },
        "has no data file: \"",
    },
    {"detached NRRD pointing at a pipe",
     [](const TempDir& d) {
       // Opening a FIFO for reading normally blocks until a writer comes, and none does here. The
       // file's type must therefore be checked before it is opened, or the test would hang instead
       // of failing.
       mkfifo(d.file("pipe").c_str(), 0600);
       // This header names the pipe by the path d.file gives; the later pipe cases use the bare
       // name, which has to be looked up in the header's own folder.
       writeFile(d.file("pipe.nhdr"), nrrdHeader(asymmetricVolume(), d.file("pipe")));
       return same(d.file("pipe.nhdr"));
     },
     "is a FIFO (named pipe), not a regular file"},
    {"detached NRRD of several files",
     [](const TempDir& d) {
       // With LIST, the names of the data files follow as lines of the header, so they are
       // appended after the field. None of the three files exists, and the refusal has to be about
       // the list itself.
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
    // Detached data that would block a read, however the header names it.
    {"NRRD data file in capitals naming a pipe",
     [](const TempDir& d) {
       mkfifo(d.file("pipe").c_str(), 0600);
       std::string header = nrrdHeader(asymmetricVolume(), "pipe");
       // "data file" is 9 characters long. If the fixture's header stopped containing it, find
       // would give npos and replace would throw std::out_of_range, so the case cannot quietly go
       // on testing an unchanged header.
       header.replace(header.find("data file"), 9, "DATA FILE");
       writeFile(d.file("upper.nhdr"), header);
       return same(d.file("upper.nhdr"));
     },
     "pipe\" is a FIFO (named pipe), not a regular file"},
    {"NRRD data file after more than a megabyte of comments",
     [](const TempDir& d) {
       mkfifo(d.file("pipe").c_str(), 0600);
       std::string header = nrrdHeader(asymmetricVolume(), "pipe");
       // Grows past 1 MiB (1048576 bytes) by at least 1000 bytes, so a scan that stops after the
       // first megabyte does not reach the data file field.
       std::string comments;
       while (comments.size() < (1u << 20) + 1000) comments += "# a comment line of no importance at all\n";
       header.insert(header.find("type:"), comments);
       writeFile(d.file("long.nhdr"), header);
       return same(d.file("long.nhdr"));
     },
     "is a FIFO (named pipe), not a regular file"},
    {"NRRD data file with CR line ends",
     [](const TempDir& d) {
       mkfifo(d.file("pipe").c_str(), 0600);
       std::string header = nrrdHeader(asymmetricVolume(), "pipe");
       // No line feed is left in the file, so code that splits lines at '\n' alone would see the
       // whole header as one line and miss the field.
       std::replace(header.begin(), header.end(), '\n', '\r');
       writeFile(d.file("cr.nhdr"), header);
       return same(d.file("cr.nhdr"));
     },
     "is a FIFO (named pipe), not a regular file"},
    {"NRRD data file that is a device",
     [](const TempDir& d) {
       // /dev/urandom has no end, so reading it up to end of file would not finish. The mixed case
       // of the field name is a second hurdle in the same row.
       std::string header = nrrdHeader(asymmetricVolume(), "/dev/urandom");
       header.replace(header.find("data file"), 9, "Data File");
       writeFile(d.file("device.nhdr"), header);
       return same(d.file("device.nhdr"));
     },
     "\"/dev/urandom\" is a character device, not a regular file"},
    {"MetaImage data file after a blank line",
     [](const TempDir& d) {
       mkfifo(d.file("pipe").c_str(), 0600);
       std::string header = metaImageHeader(asymmetricVolume(), "pipe");
       // A blank line ends an NRRD header but not this one; a scan that stopped there would miss
       // the pipe named just below.
       header.insert(header.find("ElementDataFile"), "\n");
       writeFile(d.file("blank.mhd"), header);
       return same(d.file("blank.mhd"));
     },
     "is a FIFO (named pipe), not a regular file"},
    {"MetaImage data file after a colon",
     [](const TempDir& d) {
       mkfifo(d.file("pipe").c_str(), 0600);
       std::string header = metaImageHeader(asymmetricVolume(), "pipe");
       // The 17 characters replaced include the space and the equals sign, so the colon becomes
       // the only separator between key and value.
       header.replace(header.find("ElementDataFile ="), 17, "ElementDataFile:");
       writeFile(d.file("colon.mhd"), header);
       return same(d.file("colon.mhd"));
     },
     "is a FIFO (named pipe), not a regular file"},
    // Header fields that the size of the data depends on.
    {"MetaImage of -1 dimensions",
     [](const TempDir& d) {
       std::string header = metaImageHeader(asymmetricVolume());
       header.replace(header.find("NDims = 3"), 9, "NDims = -1");
       // 120 zero bytes are the full voxel data of a 5 x 4 x 3 volume of shorts, which leaves
       // NDims as the only fault.
       writeFile(d.file("dims.mha"), header + std::string(120, '\0'));
       return same(d.file("dims.mha"));
     },
     "is corrupt: its NDims \"-1\" is not a number of dimensions from 1 to 10"},
    {"MetaImage key longer than MetaIO's field names",
     [](const TempDir& d) {
       std::string header = metaImageHeader(asymmetricVolume());
       // The expected message counts 401 because the space before the equals sign is included with
       // the 400 letters.
       header.insert(header.find("ElementDataFile"), std::string(400, 'K') + " = 1\n");
       writeFile(d.file("key.mha"), header + std::string(120, '\0'));
       return same(d.file("key.mha"));
     },
     "is corrupt: a line of its header holds a key of 401 characters, more than the 250"},
    {"MetaImage header size beyond any file",
     [](const TempDir& d) {
       const TestImage image = asymmetricVolume();
       // The data file is complete, so HeaderSize alone must cause the refusal.
       writeFile(d.file("data.raw"), int16Bytes(image.values));
       std::string header = metaImageHeader(image, "data.raw");
       header.insert(header.find("ElementDataFile"), "HeaderSize = 1e18\n");
       writeFile(d.file("skip.mhd"), header);
       return same(d.file("skip.mhd"));
     },
     "is corrupt: its HeaderSize \"1e18\" is not -1 or a number of bytes below 2^31"},
    {"MetaImage header size beyond its data file",
     [](const TempDir& d) {
       const TestImage image = asymmetricVolume();
       writeFile(d.file("data.raw"), int16Bytes(image.values));
       std::string header = metaImageHeader(image, "data.raw");
       // The bytes to skip count towards the need: 1000000 + 120 = 1000120, while data.raw holds
       // 120.
       header.insert(header.find("ElementDataFile"), "HeaderSize = 1000000\n");
       writeFile(d.file("skip.mhd"), header);
       return same(d.file("skip.mhd"));
     },
     "ends before its last voxel: its voxels need 1000120 bytes, \""},
    {"MetaImage compressed data shorter than its header states",
     [](const TempDir& d) {
       const TestImage image = asymmetricVolume();
       const std::string packed = gzipped(int16Bytes(image.values), 15);
       std::string header = metaImageHeader(image);
       // The stream itself is whole; only the stated size is 40 bytes too large. The comparison
       // therefore has to be with the bytes left in the file, as unpacking alone would succeed.
       header.insert(header.find("ElementDataFile"), "CompressedData = True\nCompressedDataSize = " +
                                                         std::to_string(packed.size() + 40) + "\n");
       writeFile(d.file("short.mha"), header + packed);
       return same(d.file("short.mha"));
     },
     "ends before its compressed data does: its header states"},
    // Compressed data that is incomplete, or far more than claimed.
    {"NRRD gzip stream without its trailer",
     [](const TempDir& d) {
       const TestImage image = asymmetricVolume();
       std::string header = nrrdHeader(image);
       header.replace(header.find("encoding: raw"), 13, "encoding: gzip");
       const std::string packed = gzipped(int16Bytes(image.values));
       // The last 8 bytes of a gzip stream are its checksum and length. All 120 voxel bytes still
       // unpack without them, so a reader that stops once it has enough voxels would not notice
       // the cut.
       writeFile(d.file("trailer.nrrd"), header + packed.substr(0, packed.size() - 8));
       return same(d.file("trailer.nrrd"));
     },
     "cannot be read: its compressed data is cut off or corrupt"},
    {"NRRD gzip bomb",
     [](const TempDir& d) {
       std::string header = nrrdHeader(asymmetricVolume());
       header.replace(header.find("encoding: raw"), 13, "encoding: gzip");
       // 8 MiB of zeros pack into a small file, while the header accounts for 5 x 4 x 3 x 2 = 120
       // bytes.
       writeFile(d.file("bomb.nrrd"), header + gzipped(std::string(uint64_t{8} << 20, '\0')));
       return same(d.file("bomb.nrrd"));
     },
     "its compressed data unpacks to more than the 120 bytes its header claims"},
    {"compressed NIfTI that claims more than its stream can hold",
     [](const TempDir& d) {
       std::string bytes = validNifti(d);
       // 4000 stays below the 4095 limit, so the axis check passes. The claim is 4000 x 4000 x
       // 4000 x 2 + 352 = 128000000352 bytes, and the row's maxBytes of 2^40 is above that, so the
       // memory limit does not answer first.
       putShort(bytes, DIMOFFSET + 2, 4000);
       putShort(bytes, DIMOFFSET + 4, 4000);
       putShort(bytes, DIMOFFSET + 6, 4000);
       writeFile(d.file("huge.nii.gz"), gzipped(bytes));
       return same(d.file("huge.nii.gz"));
     },
     "claims 128000000352 bytes of data, more than its", uint64_t{1} << 40},
    {"NRRD of 79 bytes that claims six gigabytes",
     [](const TempDir& d) {
       // The header takes 71 bytes and the digits 10, hence 81 in the file. The need is 3000 x
       // 2000 x 1000 one-byte voxels plus those 71.
       writeFile(d.file("claim.nrrd"),
                 "NRRD0004\ntype: uchar\ndimension: 3\nsizes: 3000 2000 1000\nencoding: raw\n\n0123456789");
       return same(d.file("claim.nrrd"));
     },
     "ends before its last voxel: its voxels need 6000000071 bytes, the file gives 81"},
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
       // 3 x 2 x 2 x 2 shorts are 48 bytes, so the data is complete and the vector axis is the
       // reason for the refusal.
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
       // Each axis is within 4095, but the voxels need 4000 x 4000 x 4000 x 2 bytes, or 128000 MB
       // of a million bytes each. No voxels are written, so memory has to be judged before the
       // file's length.
       image.size = {4000, 4000, 4000};
       writeFile(d.file("big.nrrd"), nrrdHeader(image));
       return same(d.file("big.nrrd"));
     },
     "has 4000 x 4000 x 4000 voxels, which need 128000 MB of memory to read; at most 1 MB are available",
     1000000},
    {"folder without DICOM files",
     [](const TempDir& d) {
       std::filesystem::create_directories(d.file("empty"));
       // Keeps the folder from being empty, so the files in it have to be examined and found not
       // to be DICOM.
       writeFile(d.file("empty/readme.txt"), "no images here");
       return same(d.file("empty"));
     },
     "holds no DICOM series"},
    {"RGB label map",
     [](const TempDir& d) {
       writeWithItk(d.file("vol.nii"), asymmetricVolume());
       // Has the same 5 x 4 x 3 grid as the volume, so a mismatch of sizes cannot be the cause.
       // The returned name includes the words before the path, which proves that the message
       // blames the label map and not the volume.
       writeRgbWithItk(d.file("labels.nii"), {5, 4, 3});
       return std::pair{d.file("vol.nii"), "The label map file \"" + d.file("labels.nii")};
     },
     "(colour or vector data)"},
};

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, IsRefusedWithAMessageNamingTheFile) {
  TempDir dir;
  // Runs outside the try block, so an exception from a fixture is not taken for the importer's
  // refusal.
  const auto [input, named] = GetParam().write(dir);
  Import::ImportOptions options;
  options.maxBytes = GetParam().maxBytes;
  // A row returns only its input and the expected name, so the label map is attached here, keyed
  // by the row's name. Renaming the row without this line would import the valid volume alone and
  // fail the test.
  if (std::string(GetParam().name) == "RGB label map") options.labelMap = dir.file("labels.nii");
  try {
    // Only Error counts as a refusal; an exception of a type not derived from it escapes the
    // handler and GoogleTest reports it as a failure.
    importOrFail(input, options);
    FAIL() << GetParam().name << " was imported";
  } catch (const Error& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find(named), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().says), std::string::npos) << message;
  }
}

// GoogleTest needs distinct test names of letters, digits and underscores, so row names must still
// differ after caseName.
INSTANTIATE_TEST_SUITE_P(Import, HostileInput, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                           return caseName(info.param.name);
                         });

TEST(FourDimensionalInput, GivesItsFirstVolumeAndSaysSo) {
  TempDir dir;
  const TestImage image = asymmetricVolume();
  TestImage second = image;
  // Makes the second volume differ from the first wherever a value is not 500, so taking the wrong
  // volume would show in the compared bytes.
  for (double& v : second.values) v = 1000.0 - v;
  // NRRD: a fourth axis of two volumes.
  std::string header = nrrdHeader(image);
  header.replace(header.find("dimension: 3"), 12, "dimension: 4");
  header.replace(header.find("sizes: 5 4 3"), 12, "sizes: 5 4 3 2");
  // The space fields describe three axes, and NRRD wants one direction entry for each axis, so
  // they would contradict the new dimension of 4. The second copy of the text only supplies the
  // length to erase.
  header.replace(
      header.find("space: left-posterior-superior\nspace directions: (1,0,0) (0,1,0) (0,0,1)\nspace "
                  "origin: (0,0,0)\n"),
      std::string("space: left-posterior-superior\nspace directions: (1,0,0) (0,1,0) (0,0,1)\nspace "
                  "origin: (0,0,0)\n")
          .size(),
      "");
  // The last NRRD axis varies slowest, so the two volumes simply follow one another.
  writeFile(dir.file("four.nrrd"), header + int16Bytes(image.values) + int16Bytes(second.values));
  // NIfTI: dim[0] = 4 and dim[4] = 2, the second volume appended.
  writeWithItk(dir.file("valid.nii"), image);
  std::string nifti = readFile(dir.file("valid.nii"));
  putShort(nifti, DIMOFFSET, 4);
  // dim[4] lies 4 x 2 = 8 bytes after dim[0]. The voxels end the file, so appending 120 bytes
  // below is enough to add the second volume.
  putShort(nifti, DIMOFFSET + 8, 2);
  writeFile(dir.file("four.nii"), nifti + int16Bytes(second.values));

  // Both formats must give the same bytes as the three-dimensional image on its own, and the
  // report must tell the user that a volume was left out.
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
