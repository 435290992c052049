/*
 * Checks the structure of a DICOM file without decoding it, and collects the few facts an import
 * needs along with the first problem found. A walker starts at the preamble or the first element,
 * reads the meta information for the transfer syntax, and with that steps through the data set
 * element by element, descending into sequences. Top-level elements of interest are noted on the
 * way, and once the walk has reached the end, the pixel data is compared with the image's
 * attributes. Each step returns false to stop the walk. The same walker serves files and bytes in
 * memory through a read function.
 */
#include "import/DicomFile.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "import/Text.h"
#include "math/RegularFile.h"

namespace Pramo::Import {

namespace {

// Bounds the recursion between walkDataSet and walkItems, so that a file of endlessly nested
// sequences cannot exhaust the stack.
constexpr int MAXDEPTH = 12;
// The length that stands for "until the end mark" in place of a number of bytes.
constexpr uint32_t UNDEFINED = 0xFFFFFFFFu;

std::string tagText(uint16_t n_Group, uint16_t n_Element) {
  char text[16];
  std::snprintf(text, sizeof text, "(%04X,%04X)", n_Group, n_Element);
  return text;
}

// In explicit coding these representations have two reserved bytes and then a 4-byte length, so
// their header takes 12 bytes. The others have a 2-byte length in a header of 8 bytes. A wrong
// answer here would put every later element at the wrong offset.
bool longVr(const char* n_Vr) {
  for (const char* vr : {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"})
    if (n_Vr[0] == vr[0] && n_Vr[1] == vr[1]) return true;
  return false;
}

/// Whether two bytes are one of the standard's value representations (GDCM asserts on others).
bool vrLetters(const unsigned char* n_Bytes) {
  static constexpr const char* KNOWN[] = {
      "AE", "AS", "AT", "CS", "DA", "DS", "DT", "FL", "FD", "IS", "LO", "LT", "OB", "OD", "OF", "OL", "OV",
      "OW", "PN", "SH", "SL", "SQ", "SS", "ST", "SV", "TM", "UC", "UI", "UL", "UN", "UR", "US", "UT", "UV"};
  for (const char* vr : KNOWN)
    if (n_Bytes[0] == static_cast<unsigned char>(vr[0]) && n_Bytes[1] == static_cast<unsigned char>(vr[1]))
      return true;
  return false;
}

/// Numbers of a multi-valued decimal string ("1.5\-20\3"), where every one reads.
template <size_t N>
std::optional<std::array<double, N>> decimals(const std::string& n_Text) {
  // Cuts the text at the backslashes: "1.5\-20\3" yields 1.5, -20 and 3. With fewer than N parts
  // there is no result, while parts after the Nth are ignored.
  std::array<double, N> values{};
  size_t start = 0;
  for (size_t i = 0; i < N; ++i) {
    const size_t end = n_Text.find('\\', start);
    if (i + 1 < N && end == std::string::npos) return std::nullopt;
    std::string item =
        trimmed(n_Text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    while (!item.empty() && item.back() == '\0') item.pop_back();
    // DICOM allows a leading plus sign, but std::from_chars does not accept one.
    if (!item.empty() && item[0] == '+') item.erase(0, 1);
    const auto [ptr, ec] = std::from_chars(item.data(), item.data() + item.size(), values[i]);
    // The number must use up the whole item, so "1.5x" is refused, as are an empty item and
    // infinity.
    if (ec != std::errc() || ptr != item.data() + item.size() || item.empty() || !std::isfinite(values[i]))
      return std::nullopt;
    start = end == std::string::npos ? n_Text.size() : end + 1;
  }
  return values;
}

/// The file's bytes, read where asked.
using ReadAt = std::function<bool(uint64_t, void*, size_t)>;

// Walks the elements by their absolute offsets and reads headers plus the few values it needs, so
// large pixel data is stepped over and not loaded. The walking methods move the position they are
// given and return false after noting a problem. The facts are held by reference and must outlive
// the walker.
class Walker {
 public:
  Walker(ReadAt n_Read, uint64_t n_Size, DicomFacts& n_Facts)
      : m_Read(std::move(n_Read)), m_Size(n_Size), m_Facts(n_Facts) {}

  void walk() {
    unsigned char head[136] = {};
    const size_t headBytes = static_cast<size_t>(std::min<uint64_t>(m_Size, sizeof head));
    // Fewer than 8 bytes cannot hold even one element header, so the facts stay as they were, not
    // marked as DICOM.
    if (headBytes < 8 || !m_Read(0, head, headBytes)) return;
    uint64_t pos = 0;
    bool meta = false;
    if (headBytes >= 132 && std::memcmp(head + 128, "DICM", 4) == 0) {
      pos = 132;
      meta = true;
    } else if (head[0] == 0x02 && head[1] == 0x00 && vrLetters(head + 4)) {
      meta = true;  // the file meta information without the preamble
    } else if (!(head[0] == 0x08 && head[1] == 0x00)) {
      return;  // no data set begins here: not a DICOM file
    }
    // From here on the input counts as DICOM, so whatever goes wrong is reported as a problem of a
    // DICOM file.
    m_Facts.dicom = true;
    if (meta && !walkMeta(pos)) return;

    // Explicit little-endian holds for all transfer syntaxes not singled out below, which includes
    // the compressed ones: there only the pixel data is coded differently.
    bool explicitVr = true, little = true;
    const std::string& syntax = m_Facts.transferSyntax;
    if (syntax == "1.2.840.10008.1.2") {
      explicitVr = false;
    } else if (syntax == "1.2.840.10008.1.2.2") {
      little = false;
    } else if (syntax == "1.2.840.10008.1.2.1.99") {
      fail("its data set is deflated (transfer syntax 1.2.840.10008.1.2.1.99), which Pramo does not read");
      return;
    } else if (syntax.empty()) {
      // Without a transfer syntax the first element decides: known letters in its bytes 4 and 5
      // mean explicit coding, anything else implicit.
      unsigned char probe[6] = {};
      explicitVr = pos + 6 <= m_Size && m_Read(pos, probe, 6) && vrLetters(probe + 4);
    }
    if (!walkDataSet(pos, m_Size, 0, true, explicitVr, little, false)) return;
    // Reached only after a complete walk, because the attributes may stand anywhere before the
    // end.
    check();
  }

 private:
  void fail(const std::string& n_Problem) {
    // Keeps the first problem, since later ones may only follow from it.
    if (m_Facts.problem.empty()) m_Facts.problem = n_Problem;
  }
  bool cutOff(uint64_t n_At, const std::string& n_What) {
    fail("is cut off: " + n_What + " at byte " + std::to_string(n_At) + " runs past the file's end (" +
         std::to_string(m_Size) + " bytes)");
    // Returns false so that a caller can note the problem and leave in one statement.
    return false;
  }

  uint16_t u16(const unsigned char* n_Bytes, bool n_Little) const {
    return static_cast<uint16_t>(n_Little ? n_Bytes[0] | (n_Bytes[1] << 8) : (n_Bytes[0] << 8) | n_Bytes[1]);
  }
  uint32_t u32(const unsigned char* n_Bytes, bool n_Little) const {
    // The highest byte is widened before the shift: as an int, a byte of 0x80 or more shifted by
    // 24 would not fit.
    return n_Little ? static_cast<uint32_t>(n_Bytes[0] | (n_Bytes[1] << 8) | (n_Bytes[2] << 16) |
                                            (static_cast<uint32_t>(n_Bytes[3]) << 24))
                    : static_cast<uint32_t>((static_cast<uint32_t>(n_Bytes[0]) << 24) | (n_Bytes[1] << 16) |
                                            (n_Bytes[2] << 8) | n_Bytes[3]);
  }

  // Reads a value as text and takes off the zero bytes and spaces that pad it to an even length. A
  // failed read gives an empty text, just like an empty value. The callers have already checked
  // that the value lies within its data set.
  std::string text(uint64_t n_At, uint32_t n_Length) {
    // Values that matter here are short; a long one is not what it claims to be.
    std::string value(std::min<uint32_t>(n_Length, 1024), '\0');
    if (!value.empty() && !m_Read(n_At, value.data(), value.size())) return {};
    while (!value.empty() && (value.back() == '\0' || value.back() == ' ')) value.pop_back();
    return value;
  }

  /// The file meta information: explicit little-endian elements of group 2.
  bool walkMeta(uint64_t& n_Pos) {
    while (n_Pos + 8 <= m_Size) {
      unsigned char header[12];
      if (!m_Read(n_Pos, header, 8)) return cutOff(n_Pos, "an element");
      // The first element of another group ends the meta information. n_Pos stays on it, as the
      // data set begins there.
      if (u16(header, true) != 0x0002) return true;
      const uint16_t element = u16(header + 2, true);
      if (!vrLetters(header + 4)) {
        fail("is corrupt: its meta information element " + tagText(2, element) +
             " has no known value representation");
        return false;
      }
      // Assumes the short form first: 2-byte length, 8-byte header. For example, a value of 20
      // bytes at position 132 starts at 140, and the next element at 160.
      uint64_t length = u16(header + 6, true), size = 8;
      if (longVr(reinterpret_cast<const char*>(header + 4))) {
        if (n_Pos + 12 > m_Size || !m_Read(n_Pos, header, 12)) return cutOff(n_Pos, "an element");
        length = u32(header + 8, true);
        size = 12;
      }
      // The sum is formed in 64 bits, so a length close to 2^32 cannot wrap round and pass the
      // test.
      if (length == UNDEFINED || n_Pos + size + length > m_Size)
        return cutOff(n_Pos, "the meta information element " + tagText(2, element));
      if (element == 0x0010) m_Facts.transferSyntax = text(n_Pos + size, static_cast<uint32_t>(length));
      n_Pos += size + length;
    }
    return n_Pos <= m_Size;
  }

  /// Elements from n_Pos until n_End, or until an item's end when n_InItem.
  bool walkDataSet(uint64_t& n_Pos, uint64_t n_End, int n_Depth, bool n_Top, bool n_Explicit, bool n_Little,
                   bool n_InItem) {
    // The depth grows by one for each sequence entered, and the top level is 0.
    if (n_Depth > MAXDEPTH) {
      fail("is corrupt: its sequences nest deeper than " + std::to_string(MAXDEPTH));
      return false;
    }
    while (n_Pos < n_End) {
      unsigned char header[12];
      if (n_Pos + 8 > n_End || !m_Read(n_Pos, header, 8)) return cutOff(n_Pos, "an element");
      const uint16_t group = u16(header, n_Little), element = u16(header + 2, n_Little);
      // Item marks carry no value representation in either coding, so they are handled before one
      // is looked for. Only an item of undefined length may end with a mark here.
      if (group == 0xFFFE) {
        if (n_InItem && element == 0xE00D) {
          n_Pos += 8;
          return true;
        }
        fail("is corrupt: an item mark " + tagText(group, element) + " at byte " + std::to_string(n_Pos) +
             " stands outside a sequence");
        return false;
      }
      uint64_t length = 0, size = 8;
      bool sequence = false, unknown = false;
      if (n_Explicit) {
        if (!vrLetters(header + 4)) {
          fail("is corrupt: its element " + tagText(group, element) + " at byte " + std::to_string(n_Pos) +
               " has no known value representation");
          return false;
        }
        const char vr[2] = {static_cast<char>(header[4]), static_cast<char>(header[5])};
        sequence = vr[0] == 'S' && vr[1] == 'Q';
        unknown = vr[0] == 'U' && vr[1] == 'N';
        if (longVr(vr)) {
          // The first read took 8 bytes, and the long form needs the 4 length bytes after them.
          if (n_Pos + 12 > n_End || !m_Read(n_Pos, header, 12)) return cutOff(n_Pos, "an element");
          length = u32(header + 8, n_Little);
          size = 12;
        } else {
          length = u16(header + 6, n_Little);
        }
      } else {
        // Implicit coding gives no representation, only a 4-byte length. A sequence of defined
        // length is therefore not recognised and is stepped over as a whole.
        length = u32(header + 4, n_Little);
      }
      // Only the top level counts: a nested data set, such as an icon image, can hold pixel data
      // of its own.
      const bool pixels = n_Top && group == 0x7FE0 && element == 0x0010;
      const uint64_t value = n_Pos + size;
      if (length == UNDEFINED) {
        // No length tells where the value ends, so the nested walk itself moves n_Pos behind the
        // end mark.
        n_Pos = value;
        if (pixels) {
          if (!walkFragments(n_Pos, n_End, n_Little)) return false;
          continue;
        }
        if (n_Explicit && !sequence && !unknown) {
          fail("is corrupt: its element " + tagText(group, element) + " has an undefined length");
          return false;
        }
        // A sequence of undefined length; an unknown one is coded implicitly inside.
        const bool innerExplicit = n_Explicit && !unknown;
        if (!walkItems(n_Pos, n_End, n_Depth + 1, innerExplicit, n_Little, true)) return false;
        continue;
      }
      // n_End is the end of the enclosing item or file, so an element cannot reach beyond what
      // contains it.
      if (value + length > n_End)
        return cutOff(n_Pos,
                      "the element " + tagText(group, element) + " of " + std::to_string(length) + " bytes");
      if (sequence) {
        // A separate position for the contents: afterwards the walk goes on from the length given
        // for the sequence.
        uint64_t inner = value;
        if (!walkItems(inner, value + length, n_Depth + 1, n_Explicit, n_Little, false)) return false;
      }
      // Nested elements are left out, otherwise the rows or position of a data set inside a
      // sequence would replace those of the image.
      if (n_Top) take(group, element, value, length, n_Little);
      n_Pos = value + length;
    }
    if (n_InItem) return cutOff(n_Pos, "an item without its end");
    return true;
  }

  /// The items of a sequence: until its end mark (undefined length) or n_End.
  bool walkItems(uint64_t& n_Pos, uint64_t n_End, int n_Depth, bool n_Explicit, bool n_Little,
                 bool n_Undefined) {
    // Accepts nothing but items, plus the end mark where the sequence has an undefined length.
    // Each item is a data set of its own and goes back to walkDataSet at the same depth, since the
    // depth was raised on entering the sequence.
    while (n_Pos < n_End) {
      unsigned char header[8];
      if (n_Pos + 8 > n_End || !m_Read(n_Pos, header, 8)) return cutOff(n_Pos, "a sequence item");
      const uint16_t group = u16(header, n_Little), element = u16(header + 2, n_Little);
      const uint32_t length = u32(header + 4, n_Little);
      n_Pos += 8;
      // In a sequence of defined length this mark falls through to the next test and is reported
      // as corrupt.
      if (group == 0xFFFE && element == 0xE0DD && n_Undefined) return true;
      if (group != 0xFFFE || element != 0xE000) {
        fail("is corrupt: a sequence holds " + tagText(group, element) + " where an item belongs");
        return false;
      }
      if (length == UNDEFINED) {
        if (!walkDataSet(n_Pos, n_End, n_Depth, false, n_Explicit, n_Little, true)) return false;
      } else {
        if (n_Pos + length > n_End)
          return cutOff(n_Pos - 8, "a sequence item of " + std::to_string(length) + " bytes");
        uint64_t inner = n_Pos;
        // Bounded by the item's own length and without an end mark, so the elements must fit
        // between here and there.
        if (!walkDataSet(inner, n_Pos + length, n_Depth, false, n_Explicit, n_Little, false)) return false;
        n_Pos += length;
      }
    }
    if (n_Undefined) return cutOff(n_Pos, "a sequence without its end");
    return true;
  }

  /// Compressed pixel data: an offset table and fragments, items of defined length, then the
  /// sequence's end.
  bool walkFragments(uint64_t& n_Pos, uint64_t n_End, bool n_Little) {
    m_Facts.encapsulated = true;
    m_HasPixels = true;
    uint64_t fragments = 0;
    // Leaves only at the end mark or with a problem. Every turn moves at least 8 bytes on, so the
    // loop ends at n_End at the latest.
    while (true) {
      unsigned char header[8];
      if (n_Pos + 8 > n_End || !m_Read(n_Pos, header, 8)) return cutOff(n_Pos, "the compressed pixel data");
      const uint16_t group = u16(header, n_Little), element = u16(header + 2, n_Little);
      const uint32_t length = u32(header + 4, n_Little);
      n_Pos += 8;
      if (group == 0xFFFE && element == 0xE0DD) break;
      if (group != 0xFFFE || element != 0xE000 || length == UNDEFINED) {
        fail("is corrupt: its compressed pixel data holds " + tagText(group, element) +
             " where a fragment belongs");
        return false;
      }
      if (n_Pos + length > n_End)
        return cutOff(n_Pos - 8, "a pixel data fragment of " + std::to_string(length) + " bytes");
      n_Pos += length;
      // Adds up the stored bytes, with the offset table included. Their number says nothing about
      // the decoded size, so check does not compare it.
      m_Facts.pixelBytes += length;
      ++fragments;
    }
    // The first item is the offset table, which may be empty but must be there, so even a single
    // frame needs two items.
    if (fragments < 2) {
      fail("is corrupt: its compressed pixel data holds no fragment");
      return false;
    }
    return true;
  }

  void take(uint16_t n_Group, uint16_t n_Element, uint64_t n_At, uint64_t n_Length, bool n_Little) {
    // Joins group and element into one number for the switch: 0x0028 and 0x0010 give 0x00280010.
    const uint32_t tag = (static_cast<uint32_t>(n_Group) << 16) | n_Element;
    // A value shorter than two bytes, or one that cannot be read, leaves the target at 0. For
    // rows, columns, samples and bits allocated, check then refuses that 0 if there is pixel data.
    const auto small = [&](uint16_t& n_Out) {
      unsigned char bytes[2];
      if (n_Length >= 2 && m_Read(n_At, bytes, 2)) n_Out = u16(bytes, n_Little);
    };
    uint16_t value = 0;
    switch (tag) {
      case 0x0020000E:
        m_Facts.seriesUid = text(n_At, static_cast<uint32_t>(n_Length));
        break;
      case 0x00280010:
        small(value);
        m_Facts.rows = value;
        break;
      case 0x00280011:
        small(value);
        m_Facts.columns = value;
        break;
      case 0x00280002:
        small(value);
        m_Facts.samples = value;
        break;
      case 0x00280100:
        small(value);
        m_Facts.bitsAllocated = value;
        break;
      case 0x00280101:
        small(value);
        m_BitsStored = value;
        break;
      case 0x00280102:
        small(value);
        m_HighBit = value;
        m_HasHighBit = true;
        break;
      case 0x00280103:
        small(value);
        m_PixelRepresentation = value;
        break;
      case 0x00280008: {
        const std::string frames = trimmed(text(n_At, static_cast<uint32_t>(n_Length)));
        const auto count = wholeNumber(frames);
        // An empty value is let through and leaves the frame count unchanged. "0" or "abc" is
        // noted as a problem, yet the walk goes on, and check later stops at that problem.
        if (!frames.empty() && (!count || *count < 1 || *count > INT32_MAX)) {
          fail("is corrupt: its number of frames " + inQuotes(frames) + " is no whole number of at least 1");
        } else if (count) {
          m_Facts.frames = static_cast<uint32_t>(*count);
        }
        break;
      }
      case 0x00200032:
        // Without three readable numbers the position is left empty and no problem is noted.
        m_Facts.position = decimals<3>(text(n_At, static_cast<uint32_t>(n_Length)));
        break;
      case 0x00200037:
        m_Facts.orientation = decimals<6>(text(n_At, static_cast<uint32_t>(n_Length)));
        break;
      case 0x7FE00010:
        m_HasPixels = true;
        // For uncompressed pixels the length alone is enough, and the bytes are not read.
        m_Facts.pixelBytes = n_Length;
        break;
      default:
        break;
    }
  }

  /// The pixel data against what the image's attributes say it holds.
  void check() {
    // Without pixel data this is no fault: the file stays DICOM but is not marked as an image.
    if (!m_Facts.problem.empty() || !m_HasPixels) return;
    const std::string size =
        std::to_string(m_Facts.columns) + " x " + std::to_string(m_Facts.rows) + " pixels";
    if (m_Facts.rows == 0 || m_Facts.columns == 0) {
      fail("is corrupt: it has pixel data but no rows or columns");
      return;
    }
    const uint32_t bits = m_Facts.bitsAllocated;
    if (bits != 1 && bits != 8 && bits != 16 && bits != 32 && bits != 64) {
      fail("is corrupt: its " + std::to_string(bits) +
           " bits allocated per pixel are none of 1, 8, 16, 32, 64");
      return;
    }
    // The decoder asserts on what it cannot type: a high bit beyond the bits allocated (with or
    // without bits stored), a representation other than unsigned and signed, signed single bits.
    if (m_BitsStored > bits || ((m_BitsStored > 0 || m_HasHighBit) && m_HighBit >= bits)) {
      // Bits are numbered from 0, so in 16 bits allocated, 12 bits stored with high bit 11 pass,
      // while a high bit of 16 does not.
      fail("is corrupt: it stores " + std::to_string(m_BitsStored) + " bits (high bit " +
           std::to_string(m_HighBit) + ") in " + std::to_string(bits) + " bits allocated");
      return;
    }
    if (m_PixelRepresentation > 1 || (bits == 1 && m_PixelRepresentation != 0)) {
      fail("is corrupt: its pixel representation " + std::to_string(m_PixelRepresentation) + " is none of " +
           (bits == 1 ? "0 (unsigned) for single bits" : "0 (unsigned) and 1 (signed)"));
      return;
    }
    if (m_Facts.samples < 1 || m_Facts.samples > 4) {
      fail("is corrupt: its " + std::to_string(m_Facts.samples) + " samples per pixel are not 1 to 4");
      return;
    }
    // Set before the length is compared, so an image with too few bytes is still marked as an
    // image and has a problem as well.
    m_Facts.image = true;
    if (m_Facts.encapsulated) return;
    const uint64_t needed = m_Facts.neededPixelBytes();
    // Only a shortage is reported; extra bytes, such as padding to an even length, pass.
    if (m_Facts.pixelBytes < needed) {
      fail("holds " + std::to_string(m_Facts.pixelBytes) + " bytes of pixel data, but its " + size +
           (m_Facts.frames > 1 ? " x " + std::to_string(m_Facts.frames) + " frames" : std::string()) +
           (m_Facts.samples > 1 ? " x " + std::to_string(m_Facts.samples) + " samples" : std::string()) +
           " of " + std::to_string(bits) + " bits need " + std::to_string(needed));
    }
  }

  ReadAt m_Read;
  uint64_t m_Size;
  DicomFacts& m_Facts;
  bool m_HasPixels = false;
  // Needed only by check, so they stay in the walker and are not part of the facts.
  uint16_t m_BitsStored = 0, m_HighBit = 0, m_PixelRepresentation = 0;
  bool m_HasHighBit = false;
};

}  // namespace

uint64_t DicomFacts::neededPixelBytes() const {
  // The first factor is a long double, so the whole product is formed in floating point and cannot
  // wrap round as an integer would.
  const long double bits = static_cast<long double>(rows) * columns * frames * samples * bitsAllocated;
  // Rounds up to whole bytes: 10 x 10 single bits are 100 bits, and 107 / 8 gives 13. A product
  // near or beyond the 64-bit range becomes the largest number, which no file can satisfy.
  return bits > 1.8e19L ? UINT64_MAX : static_cast<uint64_t>((bits + 7.0L) / 8.0L);
}

DicomFacts inspectDicomFile(const std::string& n_Path) {
  DicomFacts facts;
  Tools::RegularFile file(n_Path);
  if (!file.isOpen()) {
    // Nothing of the content has been seen here, so the file counts as DICOM with a problem,
    // whatever it holds.
    facts.dicom = true;
    facts.problem = "cannot be opened: " + file.problem();
    return facts;
  }
  // Owned by file, which has to stay open until the walk below has finished.
  const int descriptor = file.descriptor();
  Walker(
      [descriptor](uint64_t n_At, void* n_Out, size_t n_Bytes) {
        auto* out = static_cast<unsigned char*>(n_Out);
        while (n_Bytes > 0) {
          // pread may deliver fewer bytes than asked or be interrupted by a signal, so the loop
          // goes on until all are there. A result of 0 means the end of the file and fails the
          // read.
          const ssize_t got = ::pread(descriptor, out, n_Bytes, static_cast<off_t>(n_At));
          if (got < 0 && errno == EINTR) continue;
          if (got <= 0) return false;
          out += got;
          n_Bytes -= static_cast<size_t>(got);
          n_At += static_cast<uint64_t>(got);
        }
        return true;
      },
      file.size(), facts)
      .walk();
  return facts;
}

DicomFacts inspectDicomBytes(const std::string& n_Bytes) {
  DicomFacts facts;
  Walker(
      [&n_Bytes](uint64_t n_At, void* n_Out, size_t n_Count) {
        // Subtracts instead of adding n_At and n_Count, whose sum could wrap round. The first test
        // keeps the difference from going below 0.
        if (n_At > n_Bytes.size() || n_Count > n_Bytes.size() - n_At) return false;
        std::memcpy(n_Out, n_Bytes.data() + n_At, n_Count);
        return true;
      },
      n_Bytes.size(), facts)
      .walk();
  return facts;
}

}  // namespace Pramo::Import
