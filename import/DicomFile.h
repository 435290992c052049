#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A DICOM file's structure, walked element by element by our own code: a file whose elements run
// past its end, whose pixel data is shorter than its rows, columns and frames need, or whose
// nesting makes no sense is refused here. The walk also keeps every attribute the import reads
// (DicomImage reads the pixels and the geometry from them), so that the image library never parses
// a file that came from outside. Nothing here depends on the image library.

namespace Pramo::Import {

/// A tag as one number: group in the high half, element in the low half.
constexpr uint32_t dicomTag(uint16_t n_Group, uint16_t n_Element) {
  return (static_cast<uint32_t>(n_Group) << 16) | n_Element;
}

/// What a DICOM file's structure tells.
struct DicomFacts {
  /// Not a DICOM file at all (no "DICM" after the preamble, no element where the data set would
  /// begin): left alone.
  bool dicom = false;
  /// A DICOM file that cannot be read safely, as the end of a sentence ("is cut off: ..."); empty
  /// when it can.
  std::string problem;
  /// An image: it has rows, columns and pixel data.
  bool image = false;
  /// The file meta information is there ("DICM", or group 2 at the start).
  bool meta = false;
  std::string transferSyntax;
  /// The data set's byte order and coding of value representations.
  bool bigEndian = false, explicitVr = true;
  std::string seriesUid;
  uint32_t rows = 0, columns = 0, frames = 1, samples = 1, bitsAllocated = 0;
  /// Bits stored (0 where the file gives none), high bit, pixel representation (1: signed).
  uint32_t bitsStored = 0, highBit = 0, pixelRepresentation = 0;
  /// Compressed pixel data (fragments); else the native bytes and their length.
  bool encapsulated = false;
  uint64_t pixelBytes = 0;
  /// Where the native pixel data's value begins in the file, and whether its bytes come in
  /// swapped pairs (big-endian words: any value representation but OB and UN).
  uint64_t pixelOffset = 0;
  bool pixelWordsSwapped = false;
  /// Compressed pixel data: every item (the offset table first) as where its value begins and
  /// its length.
  std::vector<std::pair<uint64_t, uint32_t>> fragments;
  /// Image Position (Patient) and Image Orientation (Patient), where given and readable.
  std::optional<std::array<double, 3>> position;
  std::optional<std::array<double, 6>> orientation;
  /// The text of the attributes the import reads, by tag (0002,0002 from the meta information):
  /// those of the data set itself, and those inside the first item of a functional group macro of
  /// the shared (5200,9229) and of the first frame's (5200,9230) functional groups, by the macro's
  /// sequence tag and the attribute's tag. Trailing spaces and NULs are cut off.
  std::map<uint32_t, std::string> values;
  std::map<std::pair<uint32_t, uint32_t>, std::string> sharedGroups, frameGroups;
  /// Whether a value was longer than what is kept of it (DicomFile keeps 1024 bytes).
  std::map<uint32_t, bool> cut;

  /// Bytes of native pixel data that its rows, columns, frames, samples and bits need.
  uint64_t neededPixelBytes() const;
  /// The text of the tag, or empty.
  std::string value(uint32_t n_Tag) const;
  bool has(uint32_t n_Tag) const { return values.count(n_Tag) != 0; }
};

/// Walks the file (opened as a regular file, so a FIFO or device is refused in `problem`).
DicomFacts inspectDicomFile(const std::string& n_Path);

/// The same for bytes in memory (the fuzz target, tests).
DicomFacts inspectDicomBytes(const std::string& n_Bytes);

}  // namespace Pramo::Import
