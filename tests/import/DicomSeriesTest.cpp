// DICOM series: every file's structure is walked before GDCM decodes it, the slices are read one
// at a time with the geometry and values of ITK's series reader, and series with slices cut
// short, missing or twice at one place are refused (or, for missing ones, filled on request).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "ImportFixtures.h"
#include "import/DicomFile.h"

namespace {

namespace fs = std::filesystem;
using namespace Pramo;
using namespace Pramo::Testing;

// ---------------------------------------------------------------------------------------------
// Hand-made files for the walk: implicit little-endian elements after the file meta information.

std::string word(uint16_t n_Value) {
  return {static_cast<char>(n_Value & 0xFF), static_cast<char>(n_Value >> 8)};
}

std::string longWord(uint32_t n_Value) {
  return word(static_cast<uint16_t>(n_Value)) + word(static_cast<uint16_t>(n_Value >> 16));
}

std::string element(uint16_t n_Group, uint16_t n_Element, const std::string& n_Value) {
  return word(n_Group) + word(n_Element) + longWord(static_cast<uint32_t>(n_Value.size())) + n_Value;
}

std::string undefinedElement(uint16_t n_Group, uint16_t n_Element) {
  return word(n_Group) + word(n_Element) + longWord(0xFFFFFFFF);
}

std::string item(const std::string& n_Content, bool n_Undefined = false) {
  return word(0xFFFE) + word(0xE000) +
         longWord(n_Undefined ? 0xFFFFFFFF : static_cast<uint32_t>(n_Content.size())) + n_Content +
         (n_Undefined ? word(0xFFFE) + word(0xE00D) + longWord(0) : std::string());
}

std::string sequenceEnd() { return word(0xFFFE) + word(0xE0DD) + longWord(0); }

std::string dicomFile(const std::string& n_DataSet, std::string n_Syntax = "1.2.840.10008.1.2") {
  if (n_Syntax.size() % 2) n_Syntax += '\0';
  return std::string(128, '\0') + "DICM" + word(2) + word(0x10) + "UI" +
         word(static_cast<uint16_t>(n_Syntax.size())) + n_Syntax + n_DataSet;
}

/// A 2 x 2 image of 16 bits, with n_Extra elements before the pixel data of n_PixelBytes bytes.
std::string image(const std::string& n_Extra = "", size_t n_PixelBytes = 8) {
  return dicomFile(element(0x0020, 0x000E, std::string("1.2.3\0", 6)) + n_Extra +
                   element(0x0028, 0x0010, word(2)) + element(0x0028, 0x0011, word(2)) +
                   element(0x0028, 0x0100, word(16)) +
                   element(0x7FE0, 0x0010, std::string(n_PixelBytes, '\x01')));
}

TEST(DicomWalk, TellsSoundFilesFromBrokenOnes) {
  std::string unknownVr = image();
  unknownVr.replace(136, 2, "RI");  // the transfer syntax's "UI"
  std::string nested = element(0x0010, 0x0010, "AB");
  for (int depth = 0; depth < 14; ++depth)
    nested = undefinedElement(0x0008, 0x1140) + item(nested, true) + sequenceEnd();
  const struct {
    const char* name;
    std::string bytes;
    const char* problem;  // empty: sound
  } cases[] = {
      {"a sound image", image(), ""},
      {"a sound image with a sequence",
       image(undefinedElement(0x0008, 0x1140) + item(element(0x0008, 0x1150, "12"), true) + sequenceEnd()),
       ""},
      {"a value representation that the standard has not", unknownVr,
       "is corrupt: its meta information element (0002,0010) has no known value representation"},
      {"cut inside the meta information", image().substr(0, 140),
       "is cut off: the meta information element (0002,0010)"},
      {"pixel data shorter than the pixels", image("", 6),
       "holds 6 bytes of pixel data, but its 2 x 2 pixels of 16 bits need 8"},
      {"more frames than the pixel data holds", image(element(0x0028, 0x0008, "3 ")),
       "holds 8 bytes of pixel data, but its 2 x 2 pixels x 3 frames of 16 bits need 24"},
      {"an element longer than the file", image().substr(0, image().size() - 3),
       "is cut off: the element (7FE0,0010) of 8 bytes"},
      {"a sequence without its end", dicomFile(undefinedElement(0x0008, 0x1140) + item("", false)),
       "is cut off: a sequence without its end"},
      {"sequences nested too deep", dicomFile(nested), "is corrupt: its sequences nest deeper than 12"},
      {"more bits stored than allocated", image(element(0x0028, 0x0101, word(17))),
       "is corrupt: it stores 17 bits (high bit 0) in 16 bits allocated"},
      {"a high bit beyond the bits allocated, without bits stored", image(element(0x0028, 0x0102, word(16))),
       "is corrupt: it stores 0 bits (high bit 16) in 16 bits allocated"},
      {"a pixel representation beyond signed", image(element(0x0028, 0x0103, word(2))),
       "is corrupt: its pixel representation 2 is none of 0 (unsigned) and 1 (signed)"},
      {"signed single bits",
       dicomFile(element(0x0020, 0x000E, std::string("1.2.3\0", 6)) + element(0x0028, 0x0010, word(2)) +
                 element(0x0028, 0x0011, word(2)) + element(0x0028, 0x0100, word(1)) +
                 element(0x0028, 0x0103, word(1)) + element(0x7FE0, 0x0010, std::string(2, '\x01'))),
       "is corrupt: its pixel representation 1 is none of 0 (unsigned) for single bits"},
      {"a deflated data set", dicomFile(element(0x0010, 0x0010, "AB"), "1.2.840.10008.1.2.1.99"),
       "its data set is deflated"},
      {"compressed pixel data without fragments",
       dicomFile(std::string("\x28\x00\x10\x00US\x02\x00\x02\x00\x28\x00\x11\x00US\x02\x00\x02\x00"
                             "\x28\x00\x00\x01US\x02\x00\x10\x00\xe0\x7f\x10\x00OB\x00\x00",
                             38) +
                     longWord(0xFFFFFFFF) + item("") + sequenceEnd(),
                 "1.2.840.10008.1.2.4.50"),
       "is corrupt: its compressed pixel data holds no fragment"},
  };
  for (const auto& c : cases) {
    const Import::DicomFacts facts = Import::inspectDicomBytes(c.bytes);
    EXPECT_TRUE(facts.dicom) << c.name;
    if (std::string(c.problem).empty()) {
      EXPECT_EQ(facts.problem, "") << c.name;
      EXPECT_TRUE(facts.image) << c.name;
      EXPECT_EQ(facts.seriesUid, "1.2.3") << c.name;
    } else {
      EXPECT_NE(facts.problem.find(c.problem), std::string::npos) << c.name << ": " << facts.problem;
    }
  }
  EXPECT_FALSE(Import::inspectDicomBytes("no DICOM file at all, just some words of text").dicom);
}

// ---------------------------------------------------------------------------------------------
// Series written with ITK and GDCM.

TestImage series() {
  TestImage image;
  image.size = {6, 5, 7};
  for (uint64_t k = 0; k < 7; ++k)
    for (uint64_t j = 0; j < 5; ++j)
      for (uint64_t i = 0; i < 6; ++i) image.values.push_back(10.0 * i + 3.0 * j + 40.0 * k - 100.0);
  image.spacing = {0.8, 0.9, 2.5};
  return image;
}

Import::ImageFile readSeries(const std::string& n_Folder, bool n_AllowGaps = false) {
  const auto list = Import::listDicomSeries(n_Folder);
  if (list.size() != 1) throw Error("not one series");
  return Import::readDicomSeries(n_Folder, list.front(), uint64_t{1} << 30, n_AllowGaps);
}

std::vector<float> voxelsOf(const Import::ImageFile& n_Image) {
  std::vector<float> voxels(static_cast<size_t>(n_Image.geometry.voxelCount()));
  n_Image.voxels->restart();
  n_Image.voxels->read(n_Image.geometry.size[2], reinterpret_cast<unsigned char*>(voxels.data()));
  return voxels;
}

TEST(DicomSeries, GivesTheGeometryAndValuesOfItksSeriesReader) {
  TempDir dir;
  const double c = std::cos(0.3), s = std::sin(0.3);
  const struct {
    const char* name;
    std::array<std::array<double, 3>, 3> direction;
    double slope, intercept;
    std::array<double, 3> tilt;
  } cases[] = {
      {"axial", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 1.0, 0.0, {0, 0, 0}},
      {"oblique", {{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}}, 1.0, 0.0, {0, 0, 0}},
      {"coronal, rescaled", {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}}, 2.0, -1024.0, {0, 0, 0}},
      {"tilted gantry", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 1.0, 0.0, {0, 0.4, 0}},
  };
  int n = 0;
  for (const auto& t : cases) {
    const std::string folder = dir.file("series" + std::to_string(n++));
    TestImage image = series();
    image.direction = t.direction;
    writeDicomSeries(folder, image, "1.2.826.0.1.3680043.2.1125.9." + std::to_string(n), t.slope, t.intercept,
                     t.tilt);
    const ItkSeries expected = readDicomSeriesWithItk(folder);
    const Import::ImageFile read = readSeries(folder);
    EXPECT_EQ(read.geometry.size, expected.size) << t.name;
    EXPECT_EQ(read.geometry.spacing, expected.spacing) << t.name;
    EXPECT_EQ(read.geometry.origin, expected.origin) << t.name;
    EXPECT_EQ(read.geometry.direction, expected.direction) << t.name;
    EXPECT_TRUE(voxelsOf(read) == expected.voxels) << t.name;
    EXPECT_EQ(read.files.size(), 7u) << t.name;
  }
}

/// The slice file of a series written by writeDicomSeries, and its pixel data element.
struct Slice {
  std::string path, bytes;
  size_t pixelData = 0;  // where the element's tag begins
};

Slice sliceOf(const std::string& n_Folder, int n_Index) {
  Slice slice;
  slice.path = (fs::path(n_Folder) / ("slice" + std::to_string(n_Index) + ".dcm")).string();
  slice.bytes = readFile(slice.path);
  slice.pixelData = slice.bytes.rfind(std::string("\xe0\x7f\x10\x00", 4));
  return slice;
}

TEST(DicomSeries, RefusesSlicesWhosePixelDataIsCutShortNamingTheSlice) {
  TempDir dir;
  const struct {
    const char* name;
    std::function<std::string(const Slice&)> change;
    const char* says;
  } cases[] = {
      {"a slice cut to 200 bytes", [](const Slice& s) { return s.bytes.substr(0, 200); },
       "is cut off: the meta information element"},
      {"pixel data of a third of the pixels",
       [](const Slice& s) {
         return s.bytes.substr(0, s.pixelData + 4) + longWord(20) + s.bytes.substr(s.pixelData + 8, 20);
       },
       "holds 20 bytes of pixel data, but its 6 x 5 pixels of 16 bits need 60"},
      {"pixel data two bytes short",
       [](const Slice& s) {
         return s.bytes.substr(0, s.pixelData + 4) + longWord(58) + s.bytes.substr(s.pixelData + 8, 58);
       },
       "holds 58 bytes of pixel data, but its 6 x 5 pixels of 16 bits need 60"},
      {"a slice whose last bytes are lost",
       [](const Slice& s) { return s.bytes.substr(0, s.bytes.size() - 40); },
       "is cut off: the element (7FE0,0010) of 60 bytes"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string folder = dir.file("series" + std::to_string(n++));
    writeDicomSeries(folder, series(), "1.2.826.0.1.3680043.2.1125.8.1");
    const Slice slice = sliceOf(folder, 3);
    writeFile(slice.path, c.change(slice));
    try {
      importOrFail(folder);
      ADD_FAILURE() << c.name << " was imported";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(slice.path), std::string::npos) << c.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

TEST(DicomSeries, RefusesMissingSlicesUnlessAskedToFillThem) {
  TempDir dir;
  // Slices 2 and 4 of 7 missing: each is filled with its nearer neighbour, the earlier at equal
  // distance, which is what a series with slices 1 and 3 in their places holds.
  const std::string gaps = dir.file("gaps");
  writeDicomSeries(gaps, series(), "1.2.826.0.1.3680043.2.1125.8.2");
  fs::remove(sliceOf(gaps, 2).path);
  fs::remove(sliceOf(gaps, 4).path);
  try {
    importOrFail(gaps);
    FAIL() << "a series with missing slices was imported";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("misses slices: the slices \"" + sliceOf(gaps, 1).path +
                                         "\" and \"" + sliceOf(gaps, 3).path +
                                         "\" lie 5 apart where the series' spacing is 2.5 (1 "
                                         "slice missing); --allow-gaps fills"),
              std::string::npos)
        << e.what();
  }
  Import::ImportOptions allow;
  allow.allowGaps = true;
  const auto filled = importOrFail(gaps, allow);
  bool said = false;
  for (const std::string& line : filled.report)
    said = said ||
           line ==
               "the series misses 2 slices (1 between \"slice1.dcm\" and \"slice3.dcm\", 1 between "
               "\"slice3.dcm\" and \"slice5.dcm\"), filled with copies of the nearest slice (--allow-gaps)";
  EXPECT_TRUE(said);

  TestImage copies = series();
  const uint64_t sliceVoxels = copies.size[0] * copies.size[1];
  for (const uint64_t k : {2, 4})
    std::copy_n(copies.values.begin() + static_cast<long>((k - 1) * sliceVoxels), sliceVoxels,
                copies.values.begin() + static_cast<long>(k * sliceVoxels));
  const std::string whole = dir.file("whole");
  writeDicomSeries(whole, copies, "1.2.826.0.1.3680043.2.1125.8.3");
  EXPECT_TRUE(filled.volumeFileBytes() == importOrFail(whole).volumeFileBytes());
  EXPECT_EQ(readSeries(gaps, true).geometry.spacing, readSeries(whole).geometry.spacing);
}

TEST(DicomSeries, RefusesTwoSlicesAtOnePlace) {
  TempDir dir;
  const std::string folder = dir.file("twice");
  writeDicomSeries(folder, series(), "1.2.826.0.1.3680043.2.1125.8.4");
  fs::copy_file(sliceOf(folder, 4).path, dir.file("twice/slice4again.dcm"));
  for (const bool allow : {false, true}) {
    Import::ImportOptions options;
    options.allowGaps = allow;
    try {
      importOrFail(folder, options);
      ADD_FAILURE() << "a series with two slices at one place was imported";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("\" lie at the same position (10 along the slice normal)"),
                std::string::npos)
          << e.what();
    }
  }
}

}  // namespace
