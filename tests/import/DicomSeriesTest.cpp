// DICOM series: every file's structure is walked before GDCM decodes it, the slices are read one
// at a time with the geometry and values of ITK's series reader, and series with slices cut
// short, missing or twice at one place are refused (or, for missing ones, filled on request).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "ImportFixtures.h"
#include "import/DicomFile.h"
#include "import/DicomImage.h"

namespace {

namespace fs = std::filesystem;
using namespace Pramo;
using namespace Pramo::Testing;

// ---------------------------------------------------------------------------------------------
// Hand-made files for the walk: implicit little-endian elements after the file meta information.

std::string word(uint16_t n_Value) {
  // The low byte comes first, so 0x7FE0 becomes E0 7F. The braces build a string of exactly two
  // characters, so zero bytes are kept rather than ending it.
  return {static_cast<char>(n_Value & 0xFF), static_cast<char>(n_Value >> 8)};
}

// The cast drops the upper half and the shift brings it down, so the low word comes first: 8
// becomes 08 00 00 00.
std::string longWord(uint32_t n_Value) {
  return word(static_cast<uint16_t>(n_Value)) + word(static_cast<uint16_t>(n_Value >> 16));
}

// In implicit coding an element is its tag, a length of 32 bits and the value, with no value
// representation between them. Nothing is padded here, so callers pass values of even length, as
// DICOM demands.
std::string element(uint16_t n_Group, uint16_t n_Element, const std::string& n_Value) {
  return word(n_Group) + word(n_Element) + longWord(static_cast<uint32_t>(n_Value.size())) + n_Value;
}

// The length 0xFFFFFFFF means "undefined": the reader finds the end only by the delimiter that
// follows the content, so a caller has to append sequenceEnd() for a complete sequence.
std::string undefinedElement(uint16_t n_Group, uint16_t n_Element) {
  return word(n_Group) + word(n_Element) + longWord(0xFFFFFFFF);
}

// An item either states its length or leaves it undefined and closes with the item delimiter
// (FFFE,E00D) of length 0. Both forms are legal, and the cases below use both.
std::string item(const std::string& n_Content, bool n_Undefined = false) {
  return word(0xFFFE) + word(0xE000) +
         longWord(n_Undefined ? 0xFFFFFFFF : static_cast<uint32_t>(n_Content.size())) + n_Content +
         (n_Undefined ? word(0xFFFE) + word(0xE00D) + longWord(0) : std::string());
}

// The sequence delimiter (FFFE,E0DD), which also closes compressed pixel data.
std::string sequenceEnd() { return word(0xFFFE) + word(0xE0DD) + longWord(0); }

// The meta information is a single element, the transfer syntax, in explicit little-endian coding
// whatever the data set uses. UIDs are padded with a zero byte: the default has 17 characters and
// takes up 18. The data set is appended as it is, so its coding has to fit n_Syntax.
std::string dicomFile(const std::string& n_DataSet, std::string n_Syntax = "1.2.840.10008.1.2") {
  if (n_Syntax.size() % 2) n_Syntax += '\0';
  return std::string(128, '\0') + "DICM" + word(2) + word(0x10) + "UI" +
         word(static_cast<uint16_t>(n_Syntax.size())) + n_Syntax + n_DataSet;
}

/// A 2 x 2 image of 16 bits, with n_Extra elements before the pixel data of n_PixelBytes bytes.
std::string image(const std::string& n_Extra = "", size_t n_PixelBytes = 8) {
  // Two rows of two pixels at 16 bits need 2 * 2 * 2 = 8 bytes, the default of n_PixelBytes. The
  // extra elements go in before the rows, so a (0028,0101) among them stands out of tag order.
  // Bits stored, high bit and pixel representation are absent unless a case adds them.
  return dicomFile(element(0x0020, 0x000E, std::string("1.2.3\0", 6)) + n_Extra +
                   element(0x0028, 0x0010, word(2)) + element(0x0028, 0x0011, word(2)) +
                   element(0x0028, 0x0100, word(16)) +
                   element(0x7FE0, 0x0010, std::string(n_PixelBytes, '\x01')));
}

TEST(DicomWalk, TellsSoundFilesFromBrokenOnes) {
  std::string unknownVr = image();
  // Offset 136 is 128 bytes of preamble, 4 of "DICM" and 4 of the element's tag; the two letters
  // there are its value representation.
  unknownVr.replace(136, 2, "RI");  // the transfer syntax's "UI"
  std::string nested = element(0x0010, 0x0010, "AB");
  // Each round wraps the data in one more sequence with one item, both of undefined length, so the
  // walk has to descend to find their ends. Fourteen levels exceed the limit of 12 that the
  // expected message names.
  for (int depth = 0; depth < 14; ++depth)
    nested = undefinedElement(0x0008, 0x1140) + item(nested, true) + sequenceEnd();
  // Some cuts and lengths are exact. 140 bytes keep the meta element's header (136 plus 2 for the
  // representation and 2 for the length) but none of its value. Three bytes less leave 5 of the 8
  // that the pixel data states. In the compressed case the one empty item is the offset table,
  // which does not count as a fragment.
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
    // A broken file still counts as DICOM: the flag tells what kind of file it is, and the problem
    // text tells what is wrong with it.
    EXPECT_TRUE(facts.dicom) << c.name;
    // Only sound files must yield the facts about the image. The UID comes back as "1.2.3",
    // without the zero byte that image() pads it with.
    if (std::string(c.problem).empty()) {
      EXPECT_EQ(facts.problem, "") << c.name;
      EXPECT_TRUE(facts.image) << c.name;
      EXPECT_EQ(facts.seriesUid, "1.2.3") << c.name;
    } else {
      // The expected text is looked for inside the problem, so the message may say more around it.
      EXPECT_NE(facts.problem.find(c.problem), std::string::npos) << c.name << ": " << facts.problem;
    }
  }
  // A file of another kind is told by the flag alone, which lets a caller pass over it.
  EXPECT_FALSE(Import::inspectDicomBytes("no DICOM file at all, just some words of text").dicom);
}

// ---------------------------------------------------------------------------------------------
// Series written with ITK and GDCM.

TestImage series() {
  TestImage image;
  image.size = {6, 5, 7};
  // The index i runs fastest, then j, then k. Within a slice no two values are equal, and
  // neighbouring slices differ by 40 at each voxel, so swapped axes, a wrong slice order or a
  // copied slice all show. The values are whole and run from -100 to 202.
  for (uint64_t k = 0; k < 7; ++k)
    for (uint64_t j = 0; j < 5; ++j)
      for (uint64_t i = 0; i < 6; ++i) image.values.push_back(10.0 * i + 3.0 * j + 40.0 * k - 100.0);
  image.spacing = {0.8, 0.9, 2.5};
  return image;
}

// Stops before the mapping to densities, so tests can compare the raw geometry and voxels. It
// throws rather than asserts because it has to return an image, and tests that loop over cases can
// then catch the error and go on.
Import::ImageFile readSeries(const std::string& n_Folder, bool n_AllowGaps = false) {
  const auto list = Import::listDicomSeries(n_Folder);
  if (list.size() != 1) throw Error("not one series");
  return Import::readDicomSeries(n_Folder, list.front(), uint64_t{1} << 30, n_AllowGaps);
}

// The bytes are read straight into floats, so the image's voxels have to be of single precision.
// The buffer has room for exactly voxelCount() of them.
std::vector<float> voxelsOf(const Import::ImageFile& n_Image) {
  std::vector<float> voxels(static_cast<size_t>(n_Image.geometry.voxelCount()));
  // Rewinding first makes the result independent of what was read from the source before; then all
  // slices, size[2] of them, are read in one call.
  n_Image.voxels->restart();
  n_Image.voxels->read(n_Image.geometry.size[2], reinterpret_cast<unsigned char*>(voxels.data()));
  return voxels;
}

// Sizes, spacings, origins and directions are compared exactly, without a tolerance. The importer
// therefore has to do the same arithmetic as ITK in the same order; a result that is only
// mathematically equal may differ in its last bit and fail here.
TEST(DicomSeries, GivesTheGeometryAndValuesOfItksSeriesReader) {
  TempDir dir;
  // A turn by 0.3 radians about the slice normal gives direction cosines that are not round
  // numbers, where differences in rounding can show.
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
    // The counter goes up here, so the folder "series0" gets the series UID ending in 1. Each case
    // has a folder and a UID of its own.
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
    // Comparing inside EXPECT_TRUE keeps a failure from printing both lists of 210 voxels.
    EXPECT_TRUE(voxelsOf(read) == expected.voxels) << t.name;
    // One file for each of the 7 slices.
    EXPECT_EQ(read.files.size(), 7u) << t.name;
  }
}

// ---------------------------------------------------------------------------------------------
// Hand-made image files in any coding, read by the importer and by ITK's GDCM reader.

/// A DICOM file built by hand: the meta information (unless `meta` is false) and the data set's
/// elements in tag order, in the byte order and value coding of `syntax`.
struct Craft {
  // Any syntax other than the implicit and the big-endian one is written by bytes() as explicit
  // little-endian, which is also the coding of the data set around compressed pixel data.
  std::string syntax = "1.2.840.10008.1.2.1";
  bool meta = true;
  std::string metaSopClass = "1.2.840.10008.5.1.4.1.1.2";
  // The key is the group in the upper and the element in the lower 16 bits, so the map's order is
  // the ascending tag order that DICOM demands, whatever the order of the calls.
  std::map<uint32_t, std::pair<std::string, std::string>> elements;  // by tag: VR, value

  // Replaces an element that is already there, which lets a case start from grey() and change one
  // thing. The reference returned for chaining may point to a temporary: copy it within the same
  // statement, as the tables below do.
  Craft& set(uint16_t n_Group, uint16_t n_Element, const std::string& n_Vr, const std::string& n_Value) {
    elements[(uint32_t{n_Group} << 16) | n_Element] = {n_Vr, n_Value};
    return *this;
  }
  // The number is stored little-endian in either case; bytes() swaps it when the syntax is
  // big-endian.
  Craft& number(uint16_t n_Group, uint16_t n_Element, uint16_t n_Value) {
    return set(n_Group, n_Element, "US", word(n_Value));
  }
  Craft& drop(uint16_t n_Group, uint16_t n_Element) {
    elements.erase((uint32_t{n_Group} << 16) | n_Element);
    return *this;
  }

  // Writes the preamble and meta information if wanted, then each element as tag, representation,
  // length and value. Without the meta information the output begins directly with the first
  // element of the data set.
  std::string bytes() const {
    const bool big = syntax == "1.2.840.10008.1.2.2", implicit = syntax == "1.2.840.10008.1.2";
    std::string out;
    if (meta) {
      // The meta information stays explicit little-endian even when the data set is implicit or
      // big-endian. The group is built first because its leading element (0002,0000) holds the
      // number of bytes that follow it.
      std::string group = explicitLittle(2, 1, "OB", std::string("\0\1", 2)) +
                          explicitLittle(2, 2, "UI", metaSopClass) + explicitLittle(2, 0x10, "UI", syntax);
      out = std::string(128, '\0') + "DICM" + explicitLittle(2, 0, "UL", longWord(uint32_t(group.size()))) +
            group;
    }
    // The loop works on copies, so padding and swapping leave the Craft as it was and bytes() can
    // be called again.
    for (auto [tag, element] : elements) {
      auto [vr, value] = element;
      // Values are made even in length: UIDs and byte data with a zero, the rest with a space.
      // Three bytes of single-bit pixels, for example, are written as four.
      if (value.size() % 2) value += vr == "UI" || vr == "OB" ? '\0' : ' ';
      // Swaps the first two bytes only, so a US value has to be a single number. Pixel data is not
      // swapped: its bytes are noise, and both readers interpret the same ones.
      if (big && vr == "US") std::swap(value[0], value[1]);
      const uint16_t group = tag >> 16, number = tag & 0xFFFF;
      const auto put16 = [&](uint16_t n_Value) {
        out += big ? std::string{char(n_Value >> 8), char(n_Value & 0xFF)} : word(n_Value);
      };
      const auto put32 = [&](uint32_t n_Value) {
        if (big) {
          // Big-endian puts the high word first, and put16 then puts the high byte first within
          // each word.
          put16(uint16_t(n_Value >> 16));
          put16(uint16_t(n_Value));
        } else {
          out += longWord(n_Value);
        }
      };
      put16(group);
      put16(number);
      if (implicit) {
        put32(uint32_t(value.size()));
      } else if (vr == "OB" || vr == "OW" || vr == "SQ" || vr == "UN" || vr == "UT") {
        // These representations have two reserved bytes and then a length of 32 bits.
        out += vr + std::string(2, '\0');
        put32(uint32_t(value.size()));
      } else {
        // The other representations have a length of 16 bits straight after the two letters, so a
        // value written this way has to stay below 65536 bytes.
        out += vr;
        put16(uint16_t(value.size()));
      }
      out += value;
    }
    return out;
  }

  // Meant for the meta information, where of the elements written only the OB one takes the long
  // form. It pads with a zero byte, which suits UIDs and bytes but not text.
  static std::string explicitLittle(uint16_t n_Group, uint16_t n_Element, const std::string& n_Vr,
                                    std::string n_Value) {
    if (n_Value.size() % 2) n_Value += '\0';
    const bool longForm = n_Vr == "OB";
    return word(n_Group) + word(n_Element) + n_Vr +
           (longForm ? std::string(2, '\0') + longWord(uint32_t(n_Value.size()))
                     : word(uint16_t(n_Value.size()))) +
           n_Value;
  }
};

/// Bytes in a fixed pseudo-random order, every bit pattern likely.
std::string noise(size_t n_Count, uint32_t n_Seed = 1) {
  // A linear congruential generator whose arithmetic wraps at 32 bits, which is well defined for
  // unsigned numbers. The top byte is taken because the low bits of such a generator repeat after
  // short periods. The same seed gives the same bytes, so a failure can be repeated.
  std::string bytes(n_Count, '\0');
  for (char& b : bytes) {
    n_Seed = n_Seed * 1664525u + 1013904223u;
    b = static_cast<char>(n_Seed >> 24);
  }
  return bytes;
}

/// A grey image of 3 rows and 4 columns (n_Frames frames) with pseudo-random stored values.
Craft grey(uint16_t n_Allocated, uint16_t n_Stored, uint16_t n_Signed, uint32_t n_Frames = 1) {
  // The 12 pixels are packed by their allocated bits and rounded up to whole bytes: 12 * 16 bits
  // are 24 bytes, and two frames of single bits are 24 bits or 3 bytes. The noise also fills the
  // bits above n_Stored, so a reader that fails to mask them gives other values.
  Craft c;
  c.set(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.2")
      .set(0x0020, 0x000E, "UI", "1.2.826.0.1.3680043.2.1125.6.1")
      .number(0x0028, 0x0002, 1)
      .set(0x0028, 0x0004, "CS", "MONOCHROME2")
      .number(0x0028, 0x0010, 3)
      .number(0x0028, 0x0011, 4)
      .number(0x0028, 0x0100, n_Allocated)
      .number(0x0028, 0x0101, n_Stored)
      .number(0x0028, 0x0102, uint16_t(n_Stored - 1))
      .number(0x0028, 0x0103, n_Signed)
      .set(0x7FE0, 0x0010, n_Allocated > 8 ? "OW" : "OB", noise((12 * n_Frames * n_Allocated + 7) / 8));
  // A single frame leaves out the number of frames, so most cases also check the default of one.
  if (n_Frames > 1) c.set(0x0028, 0x0008, "IS", std::to_string(n_Frames));
  return c;
}

void expectSameReading(const Import::ImageFile& n_Read, const ItkSeries& n_Expected,
                       const std::string& n_Name) {
  EXPECT_EQ(n_Read.geometry.size, n_Expected.size) << n_Name;
  EXPECT_EQ(n_Read.geometry.spacing, n_Expected.spacing) << n_Name;
  EXPECT_EQ(n_Read.geometry.origin, n_Expected.origin) << n_Name;
  EXPECT_EQ(n_Read.geometry.direction, n_Expected.direction) << n_Name;
  const std::vector<float> voxels = voxelsOf(n_Read);
  // Ends this function when the counts differ, so the loop below cannot run past the shorter list.
  ASSERT_EQ(voxels.size(), n_Expected.voxels.size()) << n_Name;
  for (size_t i = 0; i < voxels.size(); ++i) {
    // Bit for bit, the sign of zero included.
    if (std::memcmp(&voxels[i], &n_Expected.voxels[i], sizeof(float)) != 0) {
      ADD_FAILURE() << n_Name << ": voxel " << i << " is " << voxels[i] << ", ITK reads "
                    << n_Expected.voxels[i];
      // One differing voxel is enough to fail the case; going on would print the same fault for
      // each voxel.
      break;
    }
  }
}

TEST(DicomImage, ReadsEveryCodingAsItksGdcmReaderDoes) {
  TempDir dir;
  const std::string mr = "1.2.840.10008.5.1.4.1.1.4", enhancedMr = "1.2.840.10008.5.1.4.1.1.4.1";
  // Every spacing has numbers of its own (0.7 and 0.9, 2.1 and 2.2, 3.1 and 3.2, 4.1 and 4.2), so
  // the result shows which element a reader took. The lambda returns a copy, not the reference
  // that set() gives, since its parameter ends with the call.
  const auto geometry = [](Craft c) {
    return c.set(0x0028, 0x0030, "DS", "0.7\\0.9")
        .set(0x0018, 0x1164, "DS", "2.1\\2.2")
        .set(0x0018, 0x2010, "DS", "3.1\\3.2")
        .set(0x3002, 0x0011, "DS", "4.1\\4.2")
        .set(0x0018, 0x0088, "DS", "2.5")
        .set(0x0020, 0x0032, "DS", "-10\\20.5\\30")
        .set(0x0020, 0x0037, "DS", "0\\1\\0\\0\\0\\-1");
  };
  const auto sop = [](Craft c, const std::string& n_Class) { return c.set(0x0008, 0x0016, "UI", n_Class); };
  // Changes only the syntax, and with it how bytes() writes the elements; the pixel bytes stay the
  // same.
  const auto coded = [](Craft c, const std::string& n_Syntax) {
    c.syntax = n_Syntax;
    return c;
  };
  const auto item = [](const std::string& n_Content) {
    return word(0xFFFE) + word(0xE000) + longWord(uint32_t(n_Content.size())) + n_Content;
  };
  // Builds the nested elements as raw bytes, in explicit little-endian coding only, so they fit a
  // Craft that keeps its default syntax. Of the representations used here only SQ takes the long
  // form.
  const auto explicitElement = [](uint16_t n_Group, uint16_t n_Element, const std::string& n_Vr,
                                  std::string n_Value) {
    if (n_Value.size() % 2) n_Value += ' ';
    return word(n_Group) + word(n_Element) + n_Vr +
           (n_Vr == "SQ" ? std::string(2, '\0') + longWord(uint32_t(n_Value.size()))
                         : word(uint16_t(n_Value.size()))) +
           n_Value;
  };
  // Functional groups: shared pixel measures, orientation and rescale; a position per frame.
  const std::string shared =
      item(explicitElement(0x0020, 0x9116, "SQ",
                           item(explicitElement(0x0020, 0x0037, "DS", "0\\1\\0\\0\\0\\-1"))) +
           explicitElement(0x0028, 0x9110, "SQ",
                           item(explicitElement(0x0018, 0x0088, "DS", "3.5") +
                                explicitElement(0x0028, 0x0030, "DS", "0.6\\0.8"))) +
           explicitElement(0x0028, 0x9145, "SQ",
                           item(explicitElement(0x0028, 0x1052, "DS", "-7") +
                                explicitElement(0x0028, 0x1053, "DS", "3"))));
  // The frames lie at 7 and 9, so 2 apart, while the shared group states 3.5 between slices and
  // the plain data set 2.5. A reader that takes the distance from the wrong place is found out.
  std::string frames;
  for (int k = 0; k < 2; ++k)
    frames += item(
        explicitElement(0x0020, 0x9113, "SQ",
                        item(explicitElement(0x0020, 0x0032, "DS", "5\\6\\" + std::to_string(7 + 2 * k)))));
  Craft enhanced = sop(geometry(grey(16, 16, 1, 2)), enhancedMr);
  enhanced.set(0x5200, 0x9229, "SQ", shared).set(0x5200, 0x9230, "SQ", frames);
  Craft acrNema = geometry(grey(16, 12, 0));
  // Without the meta information there is neither preamble nor "DICM", so the reader has to
  // recognise the file by its first elements.
  acrNema.meta = false;
  acrNema.drop(0x0008, 0x0016).set(0x0008, 0x0010, "LO", "ACR-NEMA 2.0");
  Craft noClass = geometry(grey(16, 12, 0));
  noClass.drop(0x0008, 0x0016);
  // The class is now missing from the data set and empty in the meta information, where its
  // element is still written with length 0.
  noClass.metaSopClass = "";
  Craft bigBytes = coded(grey(8, 8, 0), "1.2.840.10008.1.2.2");
  // The noise is the same as in grey(8, 8, 0); only the representation changes from OB to OW. In
  // big-endian words the two bytes of each pair trade places, which the reader has to undo.
  bigBytes.set(0x7FE0, 0x0010, "OW", noise(12));
  const struct {
    const char* name;
    Craft file;
  } cases[] = {
      {"16 bits", grey(16, 16, 0)},
      {"16 bits signed", grey(16, 16, 1)},
      {"12 of 16 bits, overlay bits above", grey(16, 12, 0)},
      {"12 of 16 bits signed", grey(16, 12, 1)},
      {"15 of 16 bits signed, high bit 15", grey(16, 15, 1).number(0x0028, 0x0102, 15)},
      {"8 bits", grey(8, 8, 0)},
      {"8 bits signed", grey(8, 8, 1)},
      {"32 bits", grey(32, 32, 0)},
      {"32 bits signed", grey(32, 32, 1)},
      {"single bits (whole bytes of them: GDCM loses the bits of a last part byte)", grey(1, 1, 0, 2)},
      {"implicit VR", coded(grey(16, 12, 1), "1.2.840.10008.1.2")},
      {"big endian", coded(grey(16, 16, 1), "1.2.840.10008.1.2.2")},
      {"big endian, 12 bits stored", coded(grey(16, 12, 0), "1.2.840.10008.1.2.2")},
      {"big endian, 32 bits in words", coded(grey(32, 32, 1), "1.2.840.10008.1.2.2")},
      {"big endian, bytes as words", bigBytes},
      {"big endian, 16 bits as bytes",
       coded(grey(16, 16, 0), "1.2.840.10008.1.2.2").set(0x7FE0, 0x0010, "OB", noise(24))},
      {"whole rescale", grey(16, 12, 1).set(0x0028, 0x1052, "DS", "-1024").set(0x0028, 0x1053, "DS", "2")},
      {"fractional rescale",
       grey(16, 16, 0).set(0x0028, 0x1052, "DS", "3.25 ").set(0x0028, 0x1053, "DS", "0.5")},
      {"rescale of 32 bits", grey(32, 32, 1).set(0x0028, 0x1052, "DS", "-5").set(0x0028, 0x1053, "DS", "3")},
      {"zero slope, empty intercept",
       grey(16, 16, 0).set(0x0028, 0x1052, "DS", "").set(0x0028, 0x1053, "DS", "0")},
      {"MONOCHROME1", grey(16, 16, 0).set(0x0028, 0x0004, "CS", "MONOCHROME1")},
      {"MONOCHROME1, 12 bits", grey(16, 12, 0).set(0x0028, 0x0004, "CS", "MONOCHROME1")},
      {"MONOCHROME1 signed bytes, rescaled",
       grey(8, 8, 1).set(0x0028, 0x0004, "CS", "MONOCHROME1").set(0x0028, 0x1053, "DS", "0.5")},
      {"CT", geometry(grey(16, 16, 1))},
      {"MR: spacing between slices", sop(geometry(grey(16, 16, 1)), mr)},
      {"MR, three frames", sop(geometry(grey(16, 16, 1, 3)), mr)},
      {"NM: no position", sop(geometry(grey(16, 16, 1)), "1.2.840.10008.5.1.4.1.1.20")},
      {"secondary capture: nominal spacing, no place",
       sop(geometry(grey(16, 16, 1)), "1.2.840.10008.5.1.4.1.1.7")},
      {"CR: imager spacing", sop(geometry(grey(16, 16, 1)), "1.2.840.10008.5.1.4.1.1.1")},
      {"RT image: image plane spacing", sop(geometry(grey(16, 16, 1)), "1.2.840.10008.5.1.4.1.1.481.1")},
      {"RT dose: grid offsets", sop(geometry(grey(16, 16, 1, 3)), "1.2.840.10008.5.1.4.1.1.481.2")
                                    .set(0x3004, 0x000C, "DS", "0\\3\\6")},
      {"video endoscopy: pixel spacing", sop(geometry(grey(8, 8, 0)), "1.2.840.10008.5.1.4.1.1.77.1.1.1")},
      {"VL endoscopy: no spacing", sop(geometry(grey(8, 8, 0)), "1.2.840.10008.5.1.4.1.1.77.1.1")},
      {"enhanced MR: functional groups", enhanced},
      {"enhanced MR without functional groups", sop(geometry(grey(16, 16, 1, 2)), enhancedMr)},
      {"multi-frame word secondary capture",
       sop(geometry(grey(16, 16, 0, 2)), "1.2.840.10008.5.1.4.1.1.7.3")},
      {"SOP class only in the meta information", geometry(grey(16, 16, 1)).drop(0x0008, 0x0016)},
      {"no SOP class at all", noClass},
      {"ACR-NEMA: no meta information", acrNema},
      {"a zero pixel spacing", grey(16, 16, 0).set(0x0028, 0x0030, "DS", "0.5\\0")},
      {"orientation of rows not quite orthogonal",
       grey(16, 16, 0).set(0x0020, 0x0037, "DS", "0.601\\0.8\\0\\-0.8\\0.6\\0")},
      {"orientation slightly off",
       grey(16, 16, 0).set(0x0020, 0x0037, "DS", "0.7071\\0.7071\\0.0001\\-0.7071\\0.7071\\0")},
      {"orientation twice too long", grey(16, 16, 0).set(0x0020, 0x0037, "DS", "2\\0\\0\\0\\2\\0")},
      {"orientation that is none", grey(16, 16, 0).set(0x0020, 0x0037, "DS", "1\\0\\0\\1\\0\\0")},
      {"an unknown photometric interpretation", grey(16, 16, 0).set(0x0028, 0x0004, "CS", "FOO")},
  };
  int n = 0;
  for (const auto& c : cases) {
    // readSeries accepts exactly one series, and the crafted files share one series UID, so each
    // case needs a folder of its own.
    const std::string folder = dir.file("case" + std::to_string(n++));
    fs::create_directories(folder);
    writeFile(folder + "/image.dcm", c.file.bytes());
    // An exception in one case becomes a failure with its name, and the remaining cases still run.
    try {
      expectSameReading(readSeries(folder), readDicomFileWithItk(folder + "/image.dcm"), c.name);
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.name << ": " << e.what();
    }
  }
}

TEST(DicomImage, ReadsEverySopClassAsItksGdcmReaderDoes) {
  // Three frames with every spacing, position, orientation and rescale an image may carry, in the
  // data set and in functional groups: each SOP class takes what GDCM takes.
  TempDir dir;
  const auto item = [](const std::string& n_Content) {
    return word(0xFFFE) + word(0xE000) + longWord(uint32_t(n_Content.size())) + n_Content;
  };
  const auto element = [](uint16_t n_Group, uint16_t n_Element, const std::string& n_Vr,
                          std::string n_Value) {
    if (n_Value.size() % 2) n_Value += ' ';
    return word(n_Group) + word(n_Element) + n_Vr +
           (n_Vr == "SQ" ? std::string(2, '\0') + longWord(uint32_t(n_Value.size()))
                         : word(uint16_t(n_Value.size()))) +
           n_Value;
  };
  // The shared groups contradict the plain elements on purpose: spacing 0.6 and 0.8 against 0.7
  // and 0.9, intercept -7 against -1024, slope 3 against 2, and another orientation. A class that
  // reads from the wrong one of the two gives a different result.
  const std::string shared =
      item(element(0x0020, 0x9116, "SQ", item(element(0x0020, 0x0037, "DS", "1\\0\\0\\0\\0\\1"))) +
           element(0x0028, 0x9110, "SQ", item(element(0x0028, 0x0030, "DS", "0.6\\0.8"))) +
           element(0x0028, 0x9145, "SQ",
                   item(element(0x0028, 0x1052, "DS", "-7") + element(0x0028, 0x1053, "DS", "3"))));
  std::string frames;
  for (int k = 0; k < 3; ++k)
    frames += item(element(0x0020, 0x9113, "SQ",
                           item(element(0x0020, 0x0032, "DS", "5\\6\\" + std::to_string(7 + 2 * k)))));
  int n = 0;
  // The list comes from the importer itself, so a class added there is tested here without a
  // change to this test.
  for (const std::string& sopClass : Import::dicomImageClasses()) {
    Craft c = grey(16, 12, 1, 3);
    // Both places name the same class, so this loop does not depend on which of them takes
    // precedence.
    c.metaSopClass = sopClass;
    c.set(0x0008, 0x0016, "UI", sopClass)
        .set(0x0028, 0x0030, "DS", "0.7\\0.9")
        .set(0x0018, 0x1164, "DS", "2.1\\2.2")
        .set(0x0018, 0x2010, "DS", "3.1\\3.2")
        .set(0x3002, 0x0011, "DS", "4.1\\4.2")
        .set(0x0018, 0x0088, "DS", "2.5")
        .set(0x3004, 0x000C, "DS", "0\\1.5\\3")
        .set(0x0020, 0x0032, "DS", "-10\\20.5\\30")
        .set(0x0020, 0x0037, "DS", "0\\1\\0\\0\\0\\-1")
        .set(0x0028, 0x1052, "DS", "-1024")
        .set(0x0028, 0x1053, "DS", "2")
        .set(0x5200, 0x9229, "SQ", shared)
        .set(0x5200, 0x9230, "SQ", frames);
    const std::string folder = dir.file("class" + std::to_string(n++));
    fs::create_directories(folder);
    writeFile(folder + "/image.dcm", c.bytes());
    try {
      expectSameReading(readSeries(folder), readDicomFileWithItk(folder + "/image.dcm"), sopClass);
    } catch (const std::exception& e) {
      ADD_FAILURE() << sopClass << ": " << e.what();
    }
  }
  // A loop over an empty or shortened list would pass without checking much, so the number of
  // classes has a lower bound.
  EXPECT_GE(n, 60);
}

TEST(DicomImage, DecodesCompressedSeriesAsItksSeriesReaderDoes) {
  TempDir dir;
  TestImage bytes;  // 8 bits for the lossy codings and JPEG 2000, whose coder needs larger images
  bytes.size = {16, 16, 3};
  // The remainder keeps the values in 0..199, which fit into 8 bits: i = 29 gives 203 % 200 = 3.
  for (uint64_t i = 0; i < 16 * 16 * 3; ++i) bytes.values.push_back(double((i * 7) % 200));
  const struct {
    const char* name;
    const char* syntax;
    // Chooses the 6 x 5 x 7 volume of series(); only JPEG 2000 takes the 16 x 16 x 3 one.
    bool small;
  } cases[] = {
      {"RLE", "1.2.840.10008.1.2.5", true},
      {"JPEG lossless", "1.2.840.10008.1.2.4.70", true},
      {"JPEG lossless, any predictor", "1.2.840.10008.1.2.4.57", true},
      {"JPEG-LS", "1.2.840.10008.1.2.4.80", true},
      {"JPEG-LS near-lossless", "1.2.840.10008.1.2.4.81", true},
      {"JPEG 2000", "1.2.840.10008.1.2.4.90", false},
      {"big endian", "1.2.840.10008.1.2.2", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string folder = dir.file("series" + std::to_string(n++));
    writeDicomSeries(folder, c.small ? series() : bytes, "1.2.826.0.1.3680043.2.1125.5." + std::to_string(n));
    recodeDicomFolder(folder, c.syntax);
    // Both readers read the same recoded files and are compared with each other, not with the
    // values written first, so a coding that loses precision can still be held to exact equality.
    expectSameReading(readSeries(folder), readDicomSeriesWithItk(folder), c.name);
  }
}

TEST(DicomImage, ReadsOrRefusesWhatGdcmAssertsOn) {
  // Each of these stopped the program inside GDCM (an assertion, a crash) before the importer read
  // the files itself; now each is read, or refused with a message naming the slice.
  TempDir dir;
  Craft palette = grey(8, 8, 0).set(0x0028, 0x0004, "CS", "PALETTE COLOR");
  Craft unknownClass = grey(16, 16, 0).set(0x0008, 0x0016, "UI", "1.2.3.4.99");
  // The class is changed in both places, so neither offers a known one to fall back on.
  unknownClass.metaSopClass = "1.2.3.4.99";
  Craft deflated = grey(16, 16, 0);
  deflated.syntax = "1.2.840.10008.1.2.1.99";
  Craft future = grey(16, 16, 0);
  future.syntax = "1.2.840.10008.1.2.4.201";
  // The last case builds its pixel data by hand. undefinedElement() gives a tag and a length; the
  // length's 4 bytes are overwritten with "OB" and two reserved bytes, and a new length is
  // appended. Pixel data has the highest tag used here, so appending it after bytes() keeps the
  // tag order.
  const struct {
    const char* name;
    std::string bytes;
    const char* says;  // empty: read
  } cases[] = {
      {"a recognition code that is no ACR-NEMA one",
       grey(16, 16, 1).set(0x0008, 0x0010, "LO", "1.2.840.10008.5.1.4.1.1.2").bytes(), ""},
      {"7 of 8 bits stored", grey(8, 7, 1).bytes(), ""},
      {"20 of 32 bits stored", grey(32, 20, 0).bytes(), ""},
      {"MONOCHROME1 with 12 signed bits", grey(16, 12, 1).set(0x0028, 0x0004, "CS", "MONOCHROME1").bytes(),
       ""},
      {"an RT dose of one frame with one grid offset",
       grey(16, 16, 0)
           .set(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.481.2")
           .set(0x3004, 0x000C, "DS", "0")
           .bytes(),
       ""},
      {"palette colour without its palette", palette.bytes(),
       "holds colour pixels (1 sample per pixel, photometric interpretation \"PALETTE COLOR\")"},
      {"three samples per pixel",
       grey(8, 8, 0)
           .number(0x0028, 0x0002, 3)
           .set(0x0028, 0x0004, "CS", "RGB")
           .set(0x7FE0, 0x0010, "OB", noise(36))
           .bytes(),
       "holds colour pixels (3 samples per pixel"},
      {"a SOP class that is no image", unknownClass.bytes(),
       "is of the SOP class \"1.2.3.4.99\", which is no image"},
      {"a rescale slope that is no number", grey(16, 16, 0).set(0x0028, 0x1053, "DS", "abc").bytes(),
       "is corrupt: its rescale slope \"abc\" is no number"},
      {"a rescale beyond single precision", grey(32, 32, 0).set(0x0028, 0x1053, "DS", "1e300").bytes(),
       "take its values beyond single precision"},
      {"a pixel spacing of three numbers", grey(16, 16, 0).set(0x0028, 0x0030, "DS", "1\\2\\3").bytes(),
       "is corrupt: its pixel spacing \"1\\2\\3\" is no list of 2 numbers"},
      {"a pixel spacing far beyond any scan", grey(16, 16, 0).set(0x0028, 0x0030, "DS", "1\\1e300").bytes(),
       "is corrupt: its pixel spacing 1e+300 lies far beyond any scan"},
      {"a position far beyond any scan", grey(16, 16, 0).set(0x0020, 0x0032, "DS", "0\\0\\-1e200").bytes(),
       "is corrupt: its image position -1e+200 lies far beyond any scan"},
      {"a position of two numbers", grey(16, 16, 0).set(0x0020, 0x0032, "DS", "1\\2").bytes(),
       "is corrupt: its image position \"1\\2\" is no list of 3 numbers"},
      {"an orientation with a word", grey(16, 16, 0).set(0x0020, 0x0037, "DS", "x\\0\\0\\0\\1\\0").bytes(),
       "is corrupt: its image orientation"},
      {"a transfer syntax Pramo does not read", future.bytes(),
       "is coded in the transfer syntax \"1.2.840.10008.1.2.4.201\""},
      {"a deflated data set", deflated.bytes(), "its data set is deflated"},
      {"compressed pixel data in a native coding",
       grey(8, 8, 0).drop(0x7FE0, 0x0010).bytes() +
           undefinedElement(0x7FE0, 0x0010).replace(4, 4, std::string("OB\0\0", 4)) + longWord(0xFFFFFFFF) +
           item("") + item(noise(12)) + sequenceEnd(),
       "its pixel data is compressed, but its transfer syntax 1.2.840.10008.1.2.1 is not a compressed one"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string folder = dir.file("case" + std::to_string(n++));
    fs::create_directories(folder);
    writeFile(folder + "/image.dcm", c.bytes);
    try {
      // The whole import runs here, not just readSeries, so the messages are checked as a user of
      // the importer gets them.
      const auto volume = importOrFail(folder);
      // Reaching this line means that the file was read, which is right only for cases that expect
      // no message.
      EXPECT_EQ(std::string(c.says), "") << c.name << " was read";
    } catch (const Error& e) {
      // An expected text that is empty would be found in any message, so a case that should have
      // been read has to fail here.
      EXPECT_NE(std::string(c.says), "") << c.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(folder + "/image.dcm"), std::string::npos)
          << c.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

TEST(DicomImage, RefusesCompressedFramesThatDoNotDescribeTheImage) {
  TempDir dir;
  TestImage bytes;
  bytes.size = {16, 16, 2};
  // The remainder keeps the values in 0..249, so they fit into 8 bits.
  for (uint64_t i = 0; i < 16 * 16 * 2; ++i) bytes.values.push_back(double((i * 5) % 250));
  // The first JPEG table marker becomes a byte no marker has (what the fuzzer found); a JPEG-LS
  // width and a JPEG 2000 height that are not the image's; a JPEG 2000 tile-part whose data starts
  // with a byte no marker has (what the decoder's own walk read past the stream on); an RLE segment
  // that starts late.
  const auto replaceAfter = [](std::string n_Bytes, const std::string& n_From, const std::string& n_Old,
                               const std::string& n_New) {
    // The search starts at n_From, the beginning of the compressed stream or of the pixel data, so
    // that equal bytes in the elements before it are not hit. If n_From is absent, the second
    // search finds nothing either.
    const size_t at = n_Bytes.find(n_Old, n_Bytes.find(n_From));
    // A pattern that is not found has to end the test: otherwise the unchanged slice would be
    // imported and say nothing about the damage intended.
    if (at == std::string::npos) throw std::runtime_error("no " + n_Old);
    // Old and new bytes are equally long in the cases below, so element lengths and offsets stay
    // right and only the intended damage remains.
    return n_Bytes.replace(at, n_Old.size(), n_New);
  };
  const struct {
    const char* name;
    const char* syntax;
    std::function<std::string(const std::string&)> change;
    const char* says;
  } cases[] = {
      {"JPEG lossless, a table marker broken", "1.2.840.10008.1.2.4.70",
       [&](const std::string& b) {
         return replaceAfter(b, "\xff\xd8", "\xff\xc4", std::string("\xff\x00", 2));
       },
       "is corrupt: its compressed frame 1 holds an unknown marker"},
      {"JPEG baseline, a precision other than its bits stored", "1.2.840.10008.1.2.4.70",
       [&](const std::string& b) {
         // The lossless stream of 16 bits made a baseline one of 8 (its syntax, frame marker and
         // precision): GDCM's decoder asserted on lossy samples narrower than the bits stored.
         std::string changed = b;
         // Both UIDs have 22 characters, so no length changes. The position may stay where it is
         // after a replacement, because the new text no longer matches there.
         for (size_t at = 0; (at = changed.find("1.2.840.10008.1.2.4.70", at)) != std::string::npos;)
           changed.replace(at, 22, "1.2.840.10008.1.2.4.50");
         // FF C3 opens the frame header of a lossless JPEG, and the search for it begins at the
         // start of the image, FF D8.
         const size_t frame = changed.find("\xff\xc3", changed.find("\xff\xd8"));
         changed[frame + 1] = '\xc0';
         // The precision comes after the marker and the header's length, 2 bytes each, hence
         // offset 4.
         changed[frame + 4] = 8;
         return changed;
       },
       "is corrupt: its compressed frame 1 has a precision of 8 bits for 16 bits stored"},
      {"JPEG-LS, another width", "1.2.840.10008.1.2.4.80",
       [&](const std::string& b) {
         // In the JPEG-LS frame header, marker (2 bytes), length (2), precision (1) and height (2)
         // come before the width, so the width is at offset 7. Its new value 0x0011 is the 17 in
         // the message.
         const size_t at = b.find("\xff\xf7", b.find("\xff\xd8"));
         return b.substr(0, at + 7) + std::string("\x00\x11", 2) + b.substr(at + 9);
       },
       "is corrupt: its compressed frame 1 describes 17 x 16 pixels"},
      {"JPEG 2000, another height", "1.2.840.10008.1.2.4.90",
       [&](const std::string& b) {
         // The size marker's segment holds width and height as big-endian numbers of 32 bits, 16
         // each; the second one becomes 17.
         return replaceAfter(b, std::string("\xff\x4f\xff\x51", 4),
                             std::string("\x00\x00\x00\x10\x00\x00\x00\x10", 8),
                             std::string("\x00\x00\x00\x10\x00\x00\x00\x11", 8));
       },
       "is corrupt: its compressed frame 1 describes an image of another size"},
      {"JPEG 2000, a tile-part header broken", "1.2.840.10008.1.2.4.90",
       [&](const std::string& b) {
         return replaceAfter(b, std::string("\xff\x4f\xff\x51", 4), "\xff\x93", std::string("\xfe\xff", 2));
       },
       "is corrupt: its compressed frame 1 has no marker where one belongs"},
      {"RLE, a segment that starts late", "1.2.840.10008.1.2.5",
       [&](const std::string& b) {
         // The RLE header is 64 bytes long, so the first of the two segments has to start at 0x40.
         // The new offset 0x48 would leave 8 bytes that belong to no segment.
         return replaceAfter(b, "\xe0\x7f", std::string("\x02\x00\x00\x00\x40\x00\x00\x00", 8),
                             std::string("\x02\x00\x00\x00\x48\x00\x00\x00", 8));
       },
       "is corrupt: its RLE frame 1"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string folder = dir.file("series" + std::to_string(n++));
    writeDicomSeries(folder, bytes, "1.2.826.0.1.3680043.2.1125.4." + std::to_string(n));
    recodeDicomFolder(folder, c.syntax);
    const std::string slice = folder + "/slice1.dcm";
    // Only this slice is damaged, and only after recoding, so the message has to name it and not
    // its sound neighbour. The change happens outside the try block: a pattern not found ends the
    // test instead of passing for a refusal.
    writeFile(slice, c.change(readFile(slice)));
    try {
      importOrFail(folder);
      ADD_FAILURE() << c.name << " was imported";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(slice), std::string::npos) << c.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

/// The slice file of a series written by writeDicomSeries, and its pixel data element.
struct Slice {
  std::string path, bytes;
  size_t pixelData = 0;  // where the element's tag begins
};

Slice sliceOf(const std::string& n_Folder, int n_Index) {
  Slice slice;
  // Slices are numbered from 0, so index 3 is the fourth one. The tests look for this same path in
  // the importer's messages.
  slice.path = (fs::path(n_Folder) / ("slice" + std::to_string(n_Index) + ".dcm")).string();
  slice.bytes = readFile(slice.path);
  // Searches from the end for the little-endian tag (7FE0,0010), because the pixel data is the
  // last large element and the same bytes might turn up earlier.
  slice.pixelData = slice.bytes.rfind(std::string("\xe0\x7f\x10\x00", 4));
  return slice;
}

TEST(DicomSeries, RefusesSlicesWhosePixelDataIsCutShortNamingTheSlice) {
  TempDir dir;
  const struct {
    const char* name;
    // Gets the sound slice and returns the bytes to write in its place.
    std::function<std::string(const Slice&)> change;
    const char* says;
  } cases[] = {
      {"a slice cut to 200 bytes", [](const Slice& s) { return s.bytes.substr(0, 200); },
       "is cut off: the meta information element"},
      {"pixel data of a third of the pixels",
       [](const Slice& s) {
         // Keeps the tag, writes a new length into the 4 bytes after it and then as many bytes of
         // pixels. This relies on the implicit coding of these slices, where the length follows
         // the tag directly. The length agrees with the data, so the walk finds a whole element
         // and only the comparison with 6 * 5 * 2 = 60 bytes fails.
         return s.bytes.substr(0, s.pixelData + 4) + longWord(20) + s.bytes.substr(s.pixelData + 8, 20);
       },
       "holds 20 bytes of pixel data, but its 6 x 5 pixels of 16 bits need 60"},
      {"pixel data two bytes short",
       [](const Slice& s) {
         // Two bytes are a single pixel, the smallest shortage there can be at 16 bits.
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
    // A slice from the middle of the series, so it is not enough to check the first or the last
    // file.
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
    // Slices 1 and 3 lie 2 * 2.5 = 5 apart, so one is missing between them. The message names this
    // first gap only, though slice 4 is missing as well.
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

  // Builds by hand what filling should give: slices 2 and 4 become copies of slices 1 and 3. The
  // slice before and the slice after each gap are equally far away, so this also pins down that
  // the earlier one wins.
  TestImage copies = series();
  const uint64_t sliceVoxels = copies.size[0] * copies.size[1];
  for (const uint64_t k : {2, 4})
    std::copy_n(copies.values.begin() + static_cast<long>((k - 1) * sliceVoxels), sliceVoxels,
                copies.values.begin() + static_cast<long>(k * sliceVoxels));
  const std::string whole = dir.file("whole");
  writeDicomSeries(whole, copies, "1.2.826.0.1.3680043.2.1125.8.3");
  // Folder names and series UIDs differ between the two imports, so the volume files can only be
  // equal if neither enters them.
  EXPECT_TRUE(filled.volumeFileBytes() == importOrFail(whole).volumeFileBytes());
  // The spacing must stay at that of the complete series, 2.5, and not be stretched by the gaps of
  // 5.
  EXPECT_EQ(readSeries(gaps, true).geometry.spacing, readSeries(whole).geometry.spacing);
}

TEST(DicomSeries, RefusesTwoSlicesAtOnePlace) {
  TempDir dir;
  const std::string folder = dir.file("twice");
  writeDicomSeries(folder, series(), "1.2.826.0.1.3680043.2.1125.8.4");
  // The copy lies in the same folder under another name, with the same position and the same
  // series UID, so it joins the series as an eighth slice.
  fs::copy_file(sliceOf(folder, 4).path, dir.file("twice/slice4again.dcm"));
  // Allowing gaps must not let duplicates through: there is no telling which of two slices at one
  // place should count, so both settings have to refuse.
  for (const bool allow : {false, true}) {
    Import::ImportOptions options;
    options.allowGaps = allow;
    try {
      importOrFail(folder, options);
      ADD_FAILURE() << "a series with two slices at one place was imported";
    } catch (const Error& e) {
      // Slice 4 lies at 4 * 2.5 = 10 along the normal, the position that the message gives.
      EXPECT_NE(std::string(e.what()).find("\" lie at the same position (10 along the slice normal)"),
                std::string::npos)
          << e.what();
    }
  }
}

}  // namespace
