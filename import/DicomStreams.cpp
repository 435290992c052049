/*
 * Reads the compressed frames of a DICOM file and holds them against the image's attributes before
 * a decoder is given them. compressedFrames takes the fragments that the file walk located, joins
 * them into one stream per frame, and walks the markers of each JPEG, JPEG-LS or JPEG 2000 stream
 * without decoding a pixel. RLE frames leave it unchecked, because decodeRleFrames both checks and
 * decodes them. The transfer syntax picks the Kind that steers each of these choices. The checkers
 * return the end of a sentence, empty when nothing is wrong, and their caller puts the slice and
 * frame in front of it and throws.
 */
#include "import/DicomStreams.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "import/Text.h"
#include "math/Error.h"
#include "math/RegularFile.h"

namespace Pramo::Import {

namespace {

// The codings told apart by how their streams are checked, not by transfer syntax: two syntaxes
// can share one kind. None stands for every other syntax and makes compressedFrames refuse the
// slice.
enum class Kind {
  JpegBaseline,
  JpegExtended,
  JpegLossless,
  JpegLosslessFirstOrder,
  JpegLs,
  Jpeg2000,
  Rle,
  None
};

// Compares whole identifiers after trimming, since a DICOM identifier may carry a padding
// character that would defeat an exact match.
Kind kindOf(const std::string& n_Syntax) {
  const std::string syntax = trimmed(n_Syntax);
  if (syntax == "1.2.840.10008.1.2.4.50") return Kind::JpegBaseline;
  if (syntax == "1.2.840.10008.1.2.4.51") return Kind::JpegExtended;
  if (syntax == "1.2.840.10008.1.2.4.57") return Kind::JpegLossless;
  if (syntax == "1.2.840.10008.1.2.4.70") return Kind::JpegLosslessFirstOrder;
  if (syntax == "1.2.840.10008.1.2.4.80" || syntax == "1.2.840.10008.1.2.4.81") return Kind::JpegLs;
  if (syntax == "1.2.840.10008.1.2.4.90" || syntax == "1.2.840.10008.1.2.4.91") return Kind::Jpeg2000;
  if (syntax == "1.2.840.10008.1.2.5") return Kind::Rle;
  return Kind::None;
}

// The casts to unsigned char keep bytes from 0x80 up from being sign-extended: FF 4F gives 0xFF4F.
// There is no bounds check, so the caller must know that n_At + 2 lies within the text, and n_At +
// 4 for be32 and le32.
uint32_t be16(const std::string& n_Bytes, size_t n_At) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(n_Bytes[n_At])) << 8) |
         static_cast<unsigned char>(n_Bytes[n_At + 1]);
}
uint32_t be32(const std::string& n_Bytes, size_t n_At) {
  return (be16(n_Bytes, n_At) << 16) | be16(n_Bytes, n_At + 2);
}
// The RLE header is little-endian, unlike the JPEG markers, so this goes from the highest byte
// down.
uint32_t le32(const std::string& n_Bytes, size_t n_At) {
  uint32_t value = 0;
  for (int b = 3; b >= 0; --b)
    value = (value << 8) | static_cast<unsigned char>(n_Bytes[n_At + static_cast<size_t>(b)]);
  return value;
}

// JPEG and JPEG-LS both begin with FF D8, a JPEG 2000 code stream with FF 4F. RLE has no start
// marker, so callers must sort out Kind::Rle before they ask.
bool startsStream(Kind n_Kind, const std::string& n_Fragment) {
  if (n_Fragment.size() < 2) return false;
  const auto b0 = static_cast<unsigned char>(n_Fragment[0]), b1 = static_cast<unsigned char>(n_Fragment[1]);
  return n_Kind == Kind::Jpeg2000 ? (b0 == 0xFF && b1 == 0x4F) : (b0 == 0xFF && b1 == 0xD8);
}

/// What is wrong with a JPEG or JPEG-LS stream for the image, or nothing: its markers in order
/// and in bounds, one frame header of the syntax's kind for one component of the image's size
/// and a precision within the bits allocated, one scan of that component.
std::string jpegProblem(Kind n_Kind, const DicomFacts& n_Facts, const std::string& n_Stream) {
  const bool ls = n_Kind == Kind::JpegLs;
  // Skips the start marker, which compressedFrames has already found through startsStream.
  size_t at = 2;
  bool frame = false, scan = false;
  uint32_t component = 0, precision = 0;
  while (true) {
    if (at + 2 > n_Stream.size()) return "ends before its end marker";
    if (static_cast<unsigned char>(n_Stream[at]) != 0xFF) return "has no marker where one belongs";
    while (at + 1 < n_Stream.size() && static_cast<unsigned char>(n_Stream[at + 1]) == 0xFF)
      ++at;  // fill bytes
    if (at + 2 > n_Stream.size()) return "ends before its end marker";
    const unsigned marker = static_cast<unsigned char>(n_Stream[at + 1]);
    at += 2;
    // Whatever follows the end marker is not looked at, so a padding byte there does no harm.
    if (marker == 0xD9) break;
    // Restart markers and 0x01 stand alone: they have no length field to read.
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;
    if (at + 2 > n_Stream.size()) return "ends inside a marker segment";
    // The length counts its own two bytes but not the marker, so at + length is where the next
    // marker belongs. Less than 2 would be no valid segment.
    const size_t length = be16(n_Stream, at);
    if (length < 2 || at + length > n_Stream.size()) return "has a marker segment that runs past its end";
    const size_t body = at + 2;
    // C4, C8 and CC lie in the range of the frame headers but are none; F7 is the frame header of
    // JPEG-LS.
    const bool sof =
        (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) ||
        marker == 0xF7;
    if (sof) {
      if (frame) return "has two frame headers";
      frame = true;
      const bool allowed = n_Kind == Kind::JpegBaseline   ? marker == 0xC0
                           : n_Kind == Kind::JpegExtended ? (marker == 0xC0 || marker == 0xC1)
                           : ls                           ? marker == 0xF7
                                                          : marker == 0xC3;
      if (!allowed) return "has a frame header of a kind its transfer syntax does not allow";
      // 11 bytes are the length (2), precision (1), rows (2), columns (2), component count (1) and
      // three for a single component. Fixing the length here also keeps the reads up to body + 7
      // inside the segment.
      if (length != 11) return "has a frame header for other than one component";
      precision = static_cast<unsigned char>(n_Stream[body]);
      const uint32_t rows = be16(n_Stream, body + 1), columns = be16(n_Stream, body + 3);
      const auto components = static_cast<unsigned char>(n_Stream[body + 5]);
      component = static_cast<unsigned char>(n_Stream[body + 6]);
      const auto sampling = static_cast<unsigned char>(n_Stream[body + 7]);
      if (components != 1 || sampling != 0x11) return "has a frame header for other than one component";
      if (rows != n_Facts.rows || columns != n_Facts.columns)
        return "describes " + std::to_string(columns) + " x " + std::to_string(rows) + " pixels";
      const bool sequential = n_Kind == Kind::JpegBaseline || n_Kind == Kind::JpegExtended;
      // Baseline allows 8 bits, extended 8 or 12, the lossless codings and JPEG-LS 2 to 16.
      const bool precise = sequential ? (precision == 8 || (n_Kind == Kind::JpegExtended && precision == 12))
                                      : (precision >= 2 && precision <= 16);
      if (!precise || precision > n_Facts.bitsAllocated)
        return "has a precision of " + std::to_string(precision) + " bits for " +
               std::to_string(n_Facts.bitsAllocated) + " bits allocated";
      // A lossy stream's samples fill their bits: the decoder takes no fewer bits stored.
      const uint32_t stored = n_Facts.bitsStored ? n_Facts.bitsStored : n_Facts.bitsAllocated;
      // With 16 bits allocated and 12 stored, an extended stream of 12 bits passes and one of 8
      // bits is refused. The lossless kinds are held only to the bits allocated.
      if (sequential && precision != stored)
        return "has a precision of " + std::to_string(precision) + " bits for " + std::to_string(stored) +
               " bits stored";
    } else if (marker == 0xDA) {
      // The scan is judged by the component and precision that the frame header gave, so that
      // header must come first. A second scan is refused.
      if (!frame || scan) return "has a scan header out of place";
      scan = true;
      // 8 bytes are the length (2), component count (1), two for the one component and three
      // parameters, so body + 5 is still inside the segment.
      if (length != 8 || static_cast<unsigned char>(n_Stream[body]) != 1 ||
          static_cast<unsigned char>(n_Stream[body + 1]) != component)
        return "has a scan of other than its one component";
      const unsigned start = static_cast<unsigned char>(n_Stream[body + 3]);
      const unsigned end = static_cast<unsigned char>(n_Stream[body + 4]);
      const unsigned approximation = static_cast<unsigned char>(n_Stream[body + 5]);
      bool sound = true;
      if (n_Kind == Kind::JpegBaseline || n_Kind == Kind::JpegExtended) {
        sound = start == 0 && end == 63 && approximation == 0;
      } else if (!ls) {
        // In lossless JPEG the start value is the predictor, 1 to 7, and first-order prediction
        // demands 1. The low four bits of the approximation shift the samples down, so they must
        // stay below the precision.
        sound = start >= 1 && start <= 7 && end == 0 && (approximation >> 4) == 0 &&
                (approximation & 15) < precision && (n_Kind != Kind::JpegLosslessFirstOrder || start == 1);
      }
      if (!sound) return "has a scan header with values its coding does not allow";
      // The entropy-coded data runs to the next marker.
      at += length;
      // In JPEG data an FF followed by 00 is a stuffed data byte, and restart markers belong to
      // the data. JPEG-LS stuffs a bit instead, so there an FF followed by a byte below 0x80 is
      // still data.
      while (at + 1 < n_Stream.size()) {
        const auto b = static_cast<unsigned char>(n_Stream[at]);
        const auto next = static_cast<unsigned char>(n_Stream[at + 1]);
        if (b == 0xFF &&
            (ls ? next >= 0x80 : (next != 0x00 && !(next >= 0xD0 && next <= 0xD7)) && next != 0xFF))
          break;
        ++at;
      }
      // The position already stands on the next marker, so the step by the segment's length at the
      // loop's end must be left out. If no marker was found, the next round reports the missing
      // end.
      continue;
    } else if (!(marker == 0xC4 || marker == 0xDB || marker == 0xDD || marker == 0xDC || marker == 0xFE ||
                 (marker >= 0xE0 && marker <= 0xEF) || (ls && marker == 0xF8))) {
      return "holds an unknown marker";
    }
    at += length;
  }
  // A scan is accepted only after a frame header, so this one test covers both.
  if (!scan) return "has no scan";
  return {};
}

/// What is wrong with the marker segments of a JPEG 2000 code stream from n_At (after its image
/// size marker), or nothing: the main header's segments, each tile-part (a tile-part marker, its
/// header's segments up to the start of its data, its data to the length it gives) and the end
/// marker, every segment within the stream. The decoder walks the same segments by their lengths.
std::string jpeg2000MarkerProblem(const std::string& n_Stream, size_t n_At) {
  const size_t size = n_Stream.size();
  // A fragment is padded to an even length.
  const size_t end =
      size >= 3 && n_Stream[size - 1] == '\0' && be16(n_Stream, size - 3) == 0xFFD9 ? size - 1 : size;
  if (end < n_At + 2 || be16(n_Stream, end - 2) != 0xFFD9) return "does not end with its end marker";
  // Everything before the end marker must be accounted for by segments and tile-parts, so this
  // position bounds the walk.
  const size_t last = end - 2;
  size_t at = n_At;
  bool tiles = false;
  // Segments up to the next tile-part (main header) or up to its data (tile-part header).
  const auto segments = [&](size_t n_Limit, uint32_t n_Until) -> std::string {
    while (true) {
      if (at + 2 > n_Limit) return "ends inside a header";
      const uint32_t marker = be16(n_Stream, at);
      if (marker == n_Until) return {};
      // Markers that have a fixed place, such as the start, the image size or the end marker, are
      // refused among the header's segments.
      if ((marker >> 8) != 0xFF || (marker & 0xFF) < 0x30 || marker == 0xFF4F || marker == 0xFF51 ||
          marker == 0xFF90 || marker == 0xFF93 || marker == 0xFFD9)
        return "has no marker where one belongs";
      // FF30 to FF3F have no length field.
      if (marker <= 0xFF3F) {
        at += 2;
        continue;
      }
      if (at + 4 > n_Limit) return "ends inside a marker segment";
      // Here the position is still on the marker, and the length does not count those two bytes,
      // hence at + 2 + length.
      const size_t length = be16(n_Stream, at + 2);
      if (length < 2 || at + 2 + length > n_Limit) return "has a marker segment that runs past its end";
      if (marker == 0xFF52 && length < 12) return "has a coding style marker too short for its values";
      at += 2 + length;
    }
  };
  if (auto problem = segments(last, 0xFF90); !problem.empty()) return problem;
  while (at < last) {
    if (be16(n_Stream, at) != 0xFF90) return "has no tile-part where one belongs";
    // A tile-part marker segment takes 12 bytes in all: the marker (2), its length field (2),
    // whose value is 10, and 8 bytes of values, with the tile-part's length at offset 6.
    if (at + 12 > last || be16(n_Stream, at + 2) != 10) return "has a tile-part marker of the wrong length";
    const uint32_t tilePart = be32(n_Stream, at + 6);
    const size_t start = at;
    // 0: the last tile-part, which runs to the end marker.
    const size_t stop = tilePart == 0 ? last : start + tilePart;
    // The length counts from the tile-part marker's first byte: at 100 with length 50, the next
    // one belongs at 150. 14 is the least that holds the 12-byte marker segment and the 2-byte
    // start of data, and it also makes each round move forward.
    if (tilePart != 0 && (tilePart < 14 || stop > last)) return "has a tile-part that runs past its end";
    at += 12;
    if (auto problem = segments(stop, 0xFF93); !problem.empty()) return problem;
    // The coded data is jumped over by the given length, not searched for markers.
    at = stop;
    tiles = true;
  }
  if (!tiles) return "has no tile-part";
  return {};
}

/// What is wrong with a JPEG 2000 code stream for the image, or nothing: its image and tile size
/// marker must describe one component of the image's size and a precision within the bits
/// allocated.
std::string jpeg2000Problem(const DicomFacts& n_Facts, const std::string& n_Stream) {
  // The start marker and the size marker take 4 bytes and a one-component size segment 41, so 45
  // bytes cover every read below.
  if (n_Stream.size() < 4 + 38 + 3 || be16(n_Stream, 2) != 0xFF51)
    return "has no image size marker after its start";
  const size_t siz = 4;
  const uint32_t length = be16(n_Stream, siz);
  const uint32_t width = be32(n_Stream, siz + 4), height = be32(n_Stream, siz + 8);
  const uint32_t left = be32(n_Stream, siz + 12), top = be32(n_Stream, siz + 16);
  const uint32_t tileWidth = be32(n_Stream, siz + 20), tileHeight = be32(n_Stream, siz + 24);
  const uint32_t tileLeft = be32(n_Stream, siz + 28), tileTop = be32(n_Stream, siz + 32);
  const uint32_t components = be16(n_Stream, siz + 36);
  // The length is 38 plus 3 for each component, thus 41 for one.
  if (length != 41 || components != 1) return "has an image size marker for other than one component";
  const auto depth = static_cast<unsigned char>(n_Stream[siz + 38]);
  const auto stepX = static_cast<unsigned char>(n_Stream[siz + 39]),
             stepY = static_cast<unsigned char>(n_Stream[siz + 40]);
  // Width and height are the far edges on the reference grid, so the image is what lies beyond the
  // offset: an edge of 528 with an offset of 16 gives 512 columns. The offsets are compared first,
  // because the unsigned subtraction would wrap around.
  if (left >= width || top >= height || width - left != n_Facts.columns || height - top != n_Facts.rows)
    return "describes an image of another size";
  // The first tile must start at or before the image's corner and reach past it. The sums are made
  // in 64 bits, as two 32-bit values could wrap around.
  if (tileWidth == 0 || tileHeight == 0 || tileLeft > left || tileTop > top ||
      uint64_t{tileLeft} + tileWidth <= left || uint64_t{tileTop} + tileHeight <= top || stepX != 1 ||
      stepY != 1)
    return "has tiles that do not cover the image";
  // The low seven bits hold the precision less one and the top bit the sign: 0x0B means 12 bits
  // unsigned, 0x8F 16 bits signed.
  const uint32_t precision = (depth & 0x7Fu) + 1;
  if (precision > n_Facts.bitsAllocated || precision > 16)
    return "has a precision of " + std::to_string(precision) + " bits for " +
           std::to_string(n_Facts.bitsAllocated) + " bits allocated";
  if (((depth & 0x80u) != 0) != (n_Facts.pixelRepresentation != 0))
    return "is signed where the pixels are not, or not where they are";
  return jpeg2000MarkerProblem(n_Stream, siz + length);
}

}  // namespace

// Tells slicePixels which decoder takes the frames: decodeRleFrames or the image library.
bool isRle(const DicomFacts& n_Facts) { return kindOf(n_Facts.transferSyntax) == Kind::Rle; }

// Gives one stream per frame in the file's order, or throws. Fragments are joined before the
// check, since a stream may be cut anywhere between two of them.
std::vector<std::string> compressedFrames(const std::string& n_What, const std::string& n_Path,
                                          const DicomFacts& n_Facts) {
  const std::string slice = "the slice " + inQuotes(n_Path);
  const Kind kind = kindOf(n_Facts.transferSyntax);
  if (kind == Kind::None)
    throw Error(n_What + " cannot be read: " + slice + " is in no compressed coding Pramo reads");
  Tools::RegularFile file(n_Path);
  if (!file.isOpen()) throw Error(n_What + " cannot be read: " + slice + " " + file.problem());
  std::vector<std::string> frames;
  // The first item of encapsulated pixel data is the offset table, which holds no pixels, so the
  // frames start at item 1.
  for (size_t f = 1; f < n_Facts.fragments.size(); ++f) {
    const auto [at, length] = n_Facts.fragments[f];
    std::string fragment(length, '\0');
    uint64_t done = 0;
    while (done < length) {
      // pread may return fewer bytes than asked for, so the loop goes on from what it has. An
      // interrupted call is tried again; a failed read or an early end of the file ends the import
      // of the slice.
      const ssize_t got = ::pread(file.descriptor(), fragment.data() + done,
                                  static_cast<size_t>(length - done), static_cast<off_t>(at + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) throw Error(n_What + " cannot be read: " + slice + " has changed since it was checked");
      done += static_cast<uint64_t>(got);
    }
    // An RLE frame is one fragment. In the other codings a fragment that begins with the start
    // marker opens a frame and any other continues the last one: start, other, start gives two
    // frames. The very first always opens one, so that a bad beginning is reported below.
    if (kind == Kind::Rle || frames.empty() || startsStream(kind, fragment)) {
      frames.push_back(std::move(fragment));
    } else {
      frames.back() += fragment;
    }
  }
  // The split into frames rests on the fragments' first bytes, so the count is held against the
  // frames the attributes give.
  if (frames.size() != n_Facts.frames) {
    throw Error(n_What + " cannot be read: " + slice + " holds " + std::to_string(frames.size()) +
                " compressed frames where it has " + std::to_string(n_Facts.frames));
  }
  for (size_t f = 0; f < frames.size(); ++f) {
    std::string problem;
    if (kind == Kind::Rle) {
      // Checked as it is decoded.
    } else if (!startsStream(kind, frames[f])) {
      problem = "does not begin as its coding's streams do";
    } else {
      problem = kind == Kind::Jpeg2000 ? jpeg2000Problem(n_Facts, frames[f])
                                       : jpegProblem(kind, n_Facts, frames[f]);
    }
    if (!problem.empty()) {
      throw Error(n_What + " cannot be read: " + slice + " is corrupt: its compressed frame " +
                  std::to_string(f + 1) + " " + problem);
    }
  }
  return frames;
}

// Writes the frames one after the other as little-endian words of the bits allocated, the same
// layout that storedToFloat takes for native pixels.
std::vector<unsigned char> decodeRleFrames(const std::string& n_What, const std::string& n_Path,
                                           const DicomFacts& n_Facts,
                                           const std::vector<std::string>& n_Frames) {
  // Multiplied in 64 bits, because rows times columns times bytes and frames could overflow 32.
  const uint64_t pixels = uint64_t{n_Facts.rows} * n_Facts.columns;
  const uint32_t bytes = n_Facts.bitsAllocated / 8;
  std::vector<unsigned char> out(static_cast<size_t>(pixels * bytes * n_Frames.size()));
  for (size_t f = 0; f < n_Frames.size(); ++f) {
    const std::string& frame = n_Frames[f];
    const auto corrupt = [&](const std::string& n_Problem) {
      return Error(n_What + " cannot be read: the slice " + inQuotes(n_Path) + " is corrupt: its RLE frame " +
                   std::to_string(f + 1) + " " + n_Problem);
    };
    // The header is 64 bytes: the segment count and room for 15 offsets, four bytes each.
    if (frame.size() < 64) throw corrupt("has no header");
    const uint32_t segments = le32(frame, 0);
    if (segments != bytes)
      throw corrupt("holds " + std::to_string(segments) + " segments, not " + std::to_string(bytes));
    for (uint32_t s = 0; s < segments; ++s) {
      const uint64_t start = le32(frame, 4 + 4 * s);
      // A segment has no length of its own: it ends where the next one starts, and the last one at
      // the frame's end.
      const uint64_t end = s + 1 < segments ? le32(frame, 4 + 4 * (s + 1)) : frame.size();
      if (start < 64 || start > end || end > frame.size()) throw corrupt("has segments out of place");
      // Segment s holds byte (bytes - 1 - s) of every pixel: the most significant first.
      unsigned char* target = out.data() + f * pixels * bytes + (bytes - 1 - s);
      uint64_t made = 0;
      // Stops once the segment's pixels are complete, so padding left behind them is not read as a
      // run.
      for (uint64_t at = start; at < end && made < pixels;) {
        const auto count = static_cast<int8_t>(static_cast<unsigned char>(frame[at++]));
        if (count >= 0) {
          // A count of 0 to 127 copies the next count + 1 bytes: 02 copies three.
          const uint64_t n = static_cast<uint64_t>(count) + 1;
          if (at + n > end || made + n > pixels) throw corrupt("runs past its pixels");
          for (uint64_t i = 0; i < n; ++i) target[(made++) * bytes] = static_cast<unsigned char>(frame[at++]);
        } else if (count != -128) {
          // A negative count repeats the next byte 1 - count times: FE is -2 and gives three
          // copies. -128 stands for nothing and is skipped.
          const uint64_t n = static_cast<uint64_t>(1 - count);
          if (at >= end || made + n > pixels) throw corrupt("runs past its pixels");
          const auto value = static_cast<unsigned char>(frame[at++]);
          for (uint64_t i = 0; i < n; ++i) target[(made++) * bytes] = value;
        }
      }
      // Runs beyond the pixels were refused above, so only a segment that ended too early gets
      // here with another number.
      if (made != pixels) throw corrupt("holds fewer pixels than its rows and columns");
    }
  }
  return out;
}

}  // namespace Pramo::Import
