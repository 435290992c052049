#pragma once

#include <string>
#include <vector>

#include "import/DicomFile.h"

// The compressed pixel data of a DICOM file, frame by frame, checked by our own code before any
// decoder sees it: the markers of a JPEG, JPEG-LS or JPEG 2000 stream must be well formed and
// describe exactly the image the attributes describe (one grey component, the rows and columns, a
// precision within the bits allocated), or the frame is refused. RLE frames are decoded here.
// Nothing here depends on the image library.

namespace Pramo::Import {

/// The frames of n_Facts' compressed pixel data read from n_Path: the fragments after the offset
/// table, a frame being a fragment that begins a stream and those that follow it (for RLE, one
/// fragment each), every frame checked as a stream of the transfer syntax. Throws Pramo::Error
/// naming n_What and the slice.
std::vector<std::string> compressedFrames(const std::string& n_What, const std::string& n_Path,
                                          const DicomFacts& n_Facts);

/// Whether the transfer syntax is RLE, which decodeRleFrames decodes.
bool isRle(const DicomFacts& n_Facts);

/// RLE frames as little-endian words of the bits allocated. Throws Pramo::Error naming n_What
/// and the slice.
std::vector<unsigned char> decodeRleFrames(const std::string& n_What, const std::string& n_Path,
                                           const DicomFacts& n_Facts,
                                           const std::vector<std::string>& n_Frames);

}  // namespace Pramo::Import
