#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// A DICOM file's structure, walked element by element before any library decodes it: a file
// whose elements run past its end, whose pixel data is shorter than its rows, columns and frames
// need, or whose nesting makes no sense is refused here, so that the decoder only ever sees files
// whose every length fits. Nothing here depends on the image library.

namespace Pramo::Import {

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
  std::string seriesUid;
  uint32_t rows = 0, columns = 0, frames = 1, samples = 1, bitsAllocated = 0;
  /// Compressed pixel data (fragments); else the native bytes and their length.
  bool encapsulated = false;
  uint64_t pixelBytes = 0;
  /// Image Position (Patient) and Image Orientation (Patient), where given and readable.
  std::optional<std::array<double, 3>> position;
  std::optional<std::array<double, 6>> orientation;
  std::string transferSyntax;

  /// Bytes of native pixel data that its rows, columns, frames, samples and bits need.
  uint64_t neededPixelBytes() const;
};

/// Walks the file (opened as a regular file, so a FIFO or device is refused in `problem`).
DicomFacts inspectDicomFile(const std::string& n_Path);

/// The same for bytes in memory (the fuzz target, tests).
DicomFacts inspectDicomBytes(const std::string& n_Bytes);

}  // namespace Pramo::Import
