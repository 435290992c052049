// The importer reads the voxels of NIfTI, NRRD and MetaImage files itself, a slab at a time:
// for every coding, byte order, type and scaling it must give exactly what ITK's readers give.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "ImportFixtures.h"

namespace {

using namespace Pramo;
using namespace Pramo::Testing;

constexpr uint64_t X = 4, Y = 3, Z = 2, VOXELS = X * Y * Z;

/// Every voxel as the importer hands it over, in its component type.
std::vector<unsigned char> readWithImporter(const std::string& n_Path, size_t& n_ComponentBytes) {
  const Import::ImageFile image = Import::readImageFile(n_Path, "volume", uint64_t{1} << 30);
  n_ComponentBytes = Import::componentSize(image.component);
  std::vector<unsigned char> voxels(static_cast<size_t>(image.geometry.voxelCount() * n_ComponentBytes));
  image.voxels->restart();
  image.voxels->read(image.geometry.size[2], voxels.data());
  return voxels;
}

std::string randomBytes(size_t n_Count, uint32_t n_Seed) {
  std::mt19937 random(n_Seed);
  std::string bytes(n_Count, '\0');
  for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
  return bytes;
}

/// Finite values with fractions and signs, as the bytes of T.
template <typename T>
std::string floatBytes(size_t n_Count, uint32_t n_Seed) {
  std::mt19937 random(n_Seed);
  std::string bytes;
  for (size_t i = 0; i < n_Count; ++i) {
    const T value = static_cast<T>(static_cast<int32_t>(random())) / static_cast<T>(7.25);
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  return bytes;
}

/// A NIfTI-1 file of X x Y x Z voxels of any type: the header of one ITK writes, changed.
std::string nifti(const TempDir& n_Dir, int16_t n_DataType, int16_t n_Bits, const std::string& n_Data,
                  float n_Slope = 1.0f, float n_Intercept = 0.0f) {
  TestImage image;
  image.size = {X, Y, Z};
  image.values.assign(VOXELS, 0.0);
  writeWithItk(n_Dir.file("template.nii"), image);
  std::string bytes = readFile(n_Dir.file("template.nii")).substr(0, 352);
  putShort(bytes, 70, n_DataType);
  putShort(bytes, 72, n_Bits);
  putFloat(bytes, 112, n_Slope);
  putFloat(bytes, 116, n_Intercept);
  return bytes + n_Data;
}

std::string nrrd(const std::string& n_Type, const std::string& n_Fields) {
  return "NRRD0004\ntype: " + n_Type + "\ndimension: 3\nsizes: 4 3 2\n" + n_Fields;
}

std::string metaImage(const std::string& n_Type, const std::string& n_Fields) {
  return "ObjectType = Image\nNDims = 3\nDimSize = 4 3 2\nElementType = " + n_Type + "\n" + n_Fields;
}

struct File {
  std::string name;
  std::string bytes;
  /// false: a data file that a header names.
  bool input = true;
};

std::vector<File> files(const TempDir& n_Dir) {
  std::vector<File> out;
  // NIfTI: every type, unscaled and scaled (ITK scales integers into float, a zero slope as one).
  const struct {
    int16_t type, bits;
    bool real;
  } types[] = {{2, 8, false},  {256, 8, false},   {512, 16, false},  {4, 16, false}, {768, 32, false},
               {8, 32, false}, {1280, 64, false}, {1024, 64, false}, {16, 32, true}, {64, 64, true}};
  int n = 0;
  for (const auto& t : types) {
    const size_t bytes = VOXELS * static_cast<size_t>(t.bits / 8);
    const std::string data = !t.real        ? randomBytes(bytes, static_cast<uint32_t>(n))
                             : t.bits == 32 ? floatBytes<float>(VOXELS, static_cast<uint32_t>(n))
                                            : floatBytes<double>(VOXELS, static_cast<uint32_t>(n));
    for (const auto& [slope, intercept] :
         {std::pair{1.0f, 0.0f}, {0.1f, 3.3f}, {0.0f, -7.5f}, {2.0f, 0.0f}}) {
      const std::string name = "t" + std::to_string(n++) + ".nii";
      out.push_back({name, nifti(n_Dir, t.type, t.bits, data, slope, intercept)});
      out.push_back({name + ".gz", gzipped(out.back().bytes)});
    }
  }
  const std::string shorts = randomBytes(2 * VOXELS, 99), ints = randomBytes(4 * VOXELS, 98);
  // A NIfTI pair, given by either of its files.
  std::string pair = nifti(n_Dir, 4, 16, shorts).substr(0, 348);
  pair.replace(344, 4, std::string("ni1\0", 4));
  putFloat(pair, 108, 0.0f);
  out.push_back({"pair.hdr", pair});
  out.push_back({"pair.img", shorts});
  // NRRD: attached and detached, raw and gzip, both byte orders, skipped lines and bytes.
  out.push_back({"raw.nrrd", nrrd("short", "encoding: raw\nendian: little\n\n") + shorts});
  out.push_back({"big.nrrd", nrrd("int", "encoding: raw\nendian: big\n\n") + ints});
  out.push_back({"crlf.nrrd",
                 "NRRD0004\r\ntype: short\r\ndimension: 3\r\nsizes: 4 3 2\r\nencoding: raw\r\n"
                 "endian: little\r\n\r\n" +
                     shorts});
  out.push_back({"gzip.nrrd", nrrd("short", "encoding: gzip\nendian: little\n\n") + gzipped(shorts)});
  out.push_back({"gz.nrrd", nrrd("int", "Encoding: GZ\nENDIAN: BIG\n\n") + gzipped(ints)});
  out.push_back(
      {"skip.nrrd", nrrd("short", "encoding: raw\nendian: little\nbyte skip: 5\n\n") + "12345" + shorts});
  out.push_back(
      {"end.nrrd", nrrd("short", "encoding: raw\nendian: little\nbyte skip: -1\n\n") + "junk" + shorts});
  out.push_back({"data.raw", "line one\nline two\r\n" + std::string("abc") + shorts, false});
  out.push_back({"detached.nhdr", nrrd("short",
                                       "encoding: raw\nendian: little\nline skip: 2\nbyte skip: 3\n"
                                       "data file: data.raw\n\n")});
  out.push_back({"upper.nhdr", nrrd("short", "ENCODING: raw\nendian: little\nDATA FILE: flat.raw\n\n")});
  out.push_back({"flat.raw", shorts, false});
  out.push_back({"data.gz", gzipped("12" + shorts), false});
  out.push_back(
      {"gzskip.nhdr", nrrd("short", "encoding: gzip\nendian: little\nbyte skip: 2\ndatafile: data.gz\n\n")});
  // MetaImage: LOCAL and detached, raw and compressed, both byte orders, header sizes.
  const std::string floats = floatBytes<float>(VOXELS, 97);
  std::string swappedFloats = floats;
  for (size_t i = 0; i < swappedFloats.size(); i += 4)
    std::reverse(swappedFloats.begin() + i, swappedFloats.begin() + i + 4);
  out.push_back({"local.mha", metaImage("MET_SHORT", "ElementDataFile = LOCAL\n") + shorts});
  out.push_back(
      {"msb.mha",
       metaImage("MET_FLOAT", "BinaryDataByteOrderMSB = True\nElementDataFile = LOCAL\n") + swappedFloats});
  out.push_back({"colon.mha", metaImage("MET_SHORT", "\nElementDataFile: LOCAL\n") + shorts});
  out.push_back({"sized.raw", "1234567" + shorts, false});
  out.push_back({"sized.mhd", metaImage("MET_SHORT", "HeaderSize = 7\nElementDataFile = sized.raw\n")});
  out.push_back({"tail.raw", "junk at the front" + shorts, false});
  out.push_back({"tail.mhd", metaImage("MET_SHORT", "HeaderSize = -1\nElementDataFile = tail.raw\n")});
  const std::string packed = gzipped(ints, 15);
  out.push_back(
      {"zlib.mha", metaImage("MET_INT", "CompressedData = True\nCompressedDataSize = " +
                                            std::to_string(packed.size()) + "\nElementDataFile = LOCAL\n") +
                       packed});
  out.push_back({"packed.zraw", gzipped(shorts, 15), false});
  out.push_back(
      {"packed.mhd", metaImage("MET_USHORT", "CompressedData = True\nElementDataFile = packed.zraw\n")});
  return out;
}

TEST(ReaderAgreement, TheImporterReadsTheVoxelsThatItkReads) {
  TempDir dir;
  const auto all = files(dir);
  for (const File& file : all) writeFile(dir.file(file.name), file.bytes);
  int compared = 0;
  for (const File& file : all) {
    if (!file.input) continue;
    SCOPED_TRACE(file.name);
    size_t itkBytes = 0, ourBytes = 0;
    const auto expected = readVoxelsWithItk(dir.file(file.name), itkBytes);
    const auto voxels = readWithImporter(dir.file(file.name), ourBytes);
    EXPECT_EQ(ourBytes, itkBytes);
    ASSERT_EQ(voxels.size(), expected.size());
    EXPECT_TRUE(voxels == expected);
    ++compared;
  }
  EXPECT_EQ(compared, 80 + 2 + 10 + 7);
}

}  // namespace
