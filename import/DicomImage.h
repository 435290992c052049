#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "import/DicomFile.h"

// A DICOM image read by our own code from its walked attributes: its geometry, its rescaling and
// its native pixels, by the rules ITK's GDCM reader applies (measured on GDCM 3.0 and kept byte for
// byte), so that a series reads as it did through ITK. The image library (GDCM, which asserts on
// countless crafted values) only ever decodes compressed pixel data, and only from a file that
// canonicalDicom wrote from checked attributes. Nothing here depends on the image library.

namespace Pramo::Import {

/// What an image file gives the import beyond its structure.
struct DicomImageInfo {
  /// Along the columns (i), the rows (j) and the frames.
  std::array<double, 3> spacing{1.0, 1.0, 1.0};
  std::array<double, 3> origin{0.0, 0.0, 0.0};
  /// The directions in which the columns (i), the rows (j) and the frames grow: unit vectors.
  std::array<std::array<double, 3>, 3> direction{{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
  double slope = 1.0, intercept = 0.0;
  /// MONOCHROME1: the stored values are turned over within their range.
  bool inverted = false;
  /// The pixel data is compressed (the transfer syntax's name in `codec`).
  bool compressed = false;
  std::string codec;
  std::string modality, description;
};

/// The image's attributes as the import reads them; throws nothing. Returns what is wrong as the
/// end of a sentence ("is corrupt: its pixel spacing ..."), or an empty text.
std::string readDicomImageInfo(const DicomFacts& n_Facts, DicomImageInfo& n_Info);

/// The SOP classes of the images the import reads (every one that GDCM reads as an image).
std::vector<std::string> dicomImageClasses();

/// Turns stored pixel values into the import's floats: n_Stored holds n_Count values of the
/// file's bits allocated, little-endian (single bits packed, the first in the lowest bit), as
/// the native pixel data holds them or a decoder gives them.
void storedToFloat(const DicomFacts& n_Facts, const DicomImageInfo& n_Info, const unsigned char* n_Stored,
                   uint64_t n_Count, float* n_Out);

/// The native pixel data of every frame, read from the file at n_Path as n_Facts found it, in
/// little-endian words. Throws Pramo::Error naming n_What.
std::vector<unsigned char> readNativePixels(const std::string& n_What, const std::string& n_Path,
                                            const DicomFacts& n_Facts);

/// A DICOM file that holds n_Facts' pixel description and the checked compressed frames
/// (compressedFrames) and nothing else: what the decoder is given instead of the file.
std::string canonicalDicom(const DicomFacts& n_Facts, const std::vector<std::string>& n_Frames);

/// The checked compressed frames decoded (by GDCM, from canonicalDicom's file) into little-endian
/// words of the bits allocated. Throws Pramo::Error naming n_What and the slice.
std::vector<unsigned char> decodeCompressedPixels(const std::string& n_What, const std::string& n_Path,
                                                  const DicomFacts& n_Facts,
                                                  const std::vector<std::string>& n_Frames);

}  // namespace Pramo::Import
