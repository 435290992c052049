#pragma once

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "TestImages.h"
#include "import/Importer.h"
#include "import/VoxelFile.h"
#include "math/Error.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace Pramo::Testing {

/// A small asymmetric volume: every voxel differs, and each axis has its own length, so a wrong
/// order or a wrong flip shows. Values from -50 to 327.
inline TestImage asymmetricVolume() {
  TestImage image;
  image.size = {5, 4, 3};
  for (uint64_t k = 0; k < 3; ++k)
    for (uint64_t j = 0; j < 4; ++j)
      for (uint64_t i = 0; i < 5; ++i) image.values.push_back(7.0 * i + 29.0 * j + 131.0 * k - 50.0);
  return image;
}

/// The documented rule, written out: d = round((v − min) · 4095 / (max − min)), ties to even.
inline uint16_t minMaxDensity(double n_Value, double n_Min, double n_Max) {
  return static_cast<uint16_t>(std::nearbyint((n_Value - n_Min) * 4095.0 / (n_Max - n_Min)));
}

inline void appendWord(std::string& n_Bytes, uint16_t n_Word) {
  n_Bytes += static_cast<char>(n_Word & 0xFF);
  n_Bytes += static_cast<char>(n_Word >> 8);
}

/// The .dat file that a volume with patient-aligned axes (i left, j posterior, k superior) must
/// give: x = i, z = j, y = K − 1 − k; the file stores each slice's rows from the top, grid row
/// Y − 1 first, which is k = 0 first.
inline std::string expectedDatOfAlignedVolume(const TestImage& n_Image, double n_Min, double n_Max) {
  std::string bytes;
  appendWord(bytes, static_cast<uint16_t>(n_Image.size[0]));
  appendWord(bytes, static_cast<uint16_t>(n_Image.size[2]));
  appendWord(bytes, static_cast<uint16_t>(n_Image.size[1]));
  for (uint64_t j = 0; j < n_Image.size[1]; ++j)
    for (uint64_t k = 0; k < n_Image.size[2]; ++k)
      for (uint64_t i = 0; i < n_Image.size[0]; ++i)
        appendWord(bytes, minMaxDensity(n_Image.at(i, j, k), n_Min, n_Max));
  return bytes;
}

/// The hand-written NRRD header of an int16 volume with patient-aligned axes.
inline std::string nrrdHeader(const TestImage& n_Image, const std::string& n_DataFile = "") {
  std::string header =
      "NRRD0004\n# written by hand\ntype: short\ndimension: 3\nsizes: " + std::to_string(n_Image.size[0]) +
      " " + std::to_string(n_Image.size[1]) + " " + std::to_string(n_Image.size[2]) +
      "\nencoding: raw\nendian: little\nspace: left-posterior-superior\n"
      "space directions: (1,0,0) (0,1,0) (0,0,1)\nspace origin: (0,0,0)\n";
  if (!n_DataFile.empty()) header += "data file: " + n_DataFile + "\n";
  return header + "\n";
}

/// The hand-written MetaImage header of an int16 volume with patient-aligned axes.
inline std::string metaImageHeader(const TestImage& n_Image, const std::string& n_DataFile = "LOCAL") {
  return "ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = False\n"
         "TransformMatrix = 1 0 0 0 1 0 0 0 1\nOffset = 0 0 0\nElementSpacing = 1 1 1\nDimSize = " +
         std::to_string(n_Image.size[0]) + " " + std::to_string(n_Image.size[1]) + " " +
         std::to_string(n_Image.size[2]) + "\nElementType = MET_SHORT\nElementDataFile = " + n_DataFile +
         "\n";
}

/// Little-endian fields of a binary header (NIfTI-1: dim[8] at 40, scl_slope at 112, scl_inter
/// at 116, sform_code at 254, srow_x at 280).
inline void putFloat(std::string& n_Bytes, size_t n_Offset, float n_Value) {
  std::memcpy(n_Bytes.data() + n_Offset, &n_Value, sizeof n_Value);
}

inline void putShort(std::string& n_Bytes, size_t n_Offset, int16_t n_Value) {
  n_Bytes[n_Offset] = static_cast<char>(n_Value & 0xFF);
  n_Bytes[n_Offset + 1] = static_cast<char>((n_Value >> 8) & 0xFF);
}

/// The bytes deflated: a gzip member (the default), or with n_WindowBits 15 a zlib stream.
inline std::string gzipped(const std::string& n_Bytes, int n_WindowBits = 15 + 16) {
  return Import::deflated(n_Bytes, n_WindowBits != 15);
}

/// A test case's name for GoogleTest: its description with every other character an underscore.
inline std::string caseName(const std::string& n_Description) {
  std::string name;
  for (const char c : n_Description) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

/// Imports with the given options; fails the test on cancellation.
inline Import::ImportedVolume importOrFail(const std::string& n_Input, Import::ImportOptions n_Options = {}) {
  auto volume = Import::Importer(std::move(n_Options)).importVolume(n_Input, nullptr);
  if (!volume) throw Error("the import was cancelled");
  return std::move(*volume);
}

}  // namespace Pramo::Testing
