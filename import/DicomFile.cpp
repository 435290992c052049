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

constexpr int MAXDEPTH = 12;
constexpr uint32_t UNDEFINED = 0xFFFFFFFFu;
constexpr uint32_t TEXTBYTES = 1024;

/// The attributes whose text the import reads.
bool textTag(uint32_t n_Tag) {
  switch (n_Tag) {
    case dicomTag(0x0008, 0x0016):  // SOP class
    case dicomTag(0x0008, 0x0060):  // modality
    case dicomTag(0x0008, 0x103E):  // series description
    case dicomTag(0x0018, 0x0050):  // slice thickness
    case dicomTag(0x0018, 0x0088):  // spacing between slices
    case dicomTag(0x0018, 0x1164):  // imager pixel spacing
    case dicomTag(0x0018, 0x2010):  // nominal scanned pixel spacing
    case dicomTag(0x0020, 0x000E):  // series instance UID
    case dicomTag(0x0020, 0x0013):  // instance number
    case dicomTag(0x0020, 0x0032):  // image position (patient)
    case dicomTag(0x0020, 0x0037):  // image orientation (patient)
    case dicomTag(0x0028, 0x0004):  // photometric interpretation
    case dicomTag(0x0028, 0x0008):  // number of frames
    case dicomTag(0x0028, 0x0030):  // pixel spacing
    case dicomTag(0x0028, 0x1052):  // rescale intercept
    case dicomTag(0x0028, 0x1053):  // rescale slope
    case dicomTag(0x3002, 0x0011):  // image plane pixel spacing
    case dicomTag(0x3004, 0x000C):  // grid frame offset vector
      return true;
    default:
      return false;
  }
}

constexpr uint32_t SHAREDGROUPS = dicomTag(0x5200, 0x9229), FRAMEGROUPS = dicomTag(0x5200, 0x9230);

/// The sequences that the import looks into, known by their tags where no value representation is
/// written (implicit VR): the functional groups and the macros read from them.
bool groupsSequence(uint32_t n_Tag) {
  return n_Tag == SHAREDGROUPS || n_Tag == FRAMEGROUPS || n_Tag == dicomTag(0x0028, 0x9110) ||
         n_Tag == dicomTag(0x0020, 0x9113) || n_Tag == dicomTag(0x0020, 0x9116) ||
         n_Tag == dicomTag(0x0028, 0x9145);
}

std::string tagText(uint16_t n_Group, uint16_t n_Element) {
  char text[16];
  std::snprintf(text, sizeof text, "(%04X,%04X)", n_Group, n_Element);
  return text;
}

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
  std::array<double, N> values{};
  size_t start = 0;
  for (size_t i = 0; i < N; ++i) {
    const size_t end = n_Text.find('\\', start);
    if (i + 1 < N && end == std::string::npos) return std::nullopt;
    std::string item =
        trimmed(n_Text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    while (!item.empty() && item.back() == '\0') item.pop_back();
    if (!item.empty() && item[0] == '+') item.erase(0, 1);
    const auto [ptr, ec] = std::from_chars(item.data(), item.data() + item.size(), values[i]);
    if (ec != std::errc() || ptr != item.data() + item.size() || item.empty() || !std::isfinite(values[i]))
      return std::nullopt;
    start = end == std::string::npos ? n_Text.size() : end + 1;
  }
  return values;
}

/// The file's bytes, read where asked.
using ReadAt = std::function<bool(uint64_t, void*, size_t)>;

class Walker {
 public:
  Walker(ReadAt n_Read, uint64_t n_Size, DicomFacts& n_Facts)
      : m_Read(std::move(n_Read)), m_Size(n_Size), m_Facts(n_Facts) {}

  void walk() {
    unsigned char head[136] = {};
    const size_t headBytes = static_cast<size_t>(std::min<uint64_t>(m_Size, sizeof head));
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
    m_Facts.dicom = true;
    m_Facts.meta = meta;
    if (meta && !walkMeta(pos)) return;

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
      unsigned char probe[6] = {};
      explicitVr = pos + 6 <= m_Size && m_Read(pos, probe, 6) && vrLetters(probe + 4);
    }
    m_Facts.explicitVr = explicitVr;
    m_Facts.bigEndian = !little;
    if (!walkDataSet(pos, m_Size, 0, true, explicitVr, little, false)) return;
    check();
  }

 private:
  void fail(const std::string& n_Problem) {
    if (m_Facts.problem.empty()) m_Facts.problem = n_Problem;
  }
  bool cutOff(uint64_t n_At, const std::string& n_What) {
    fail("is cut off: " + n_What + " at byte " + std::to_string(n_At) + " runs past the file's end (" +
         std::to_string(m_Size) + " bytes)");
    return false;
  }

  uint16_t u16(const unsigned char* n_Bytes, bool n_Little) const {
    return static_cast<uint16_t>(n_Little ? n_Bytes[0] | (n_Bytes[1] << 8) : (n_Bytes[0] << 8) | n_Bytes[1]);
  }
  uint32_t u32(const unsigned char* n_Bytes, bool n_Little) const {
    return n_Little ? static_cast<uint32_t>(n_Bytes[0] | (n_Bytes[1] << 8) | (n_Bytes[2] << 16) |
                                            (static_cast<uint32_t>(n_Bytes[3]) << 24))
                    : static_cast<uint32_t>((static_cast<uint32_t>(n_Bytes[0]) << 24) | (n_Bytes[1] << 16) |
                                            (n_Bytes[2] << 8) | n_Bytes[3]);
  }

  std::string text(uint64_t n_At, uint32_t n_Length) {
    // Values that matter here are short; of a long one the start is kept.
    std::string value(std::min<uint32_t>(n_Length, TEXTBYTES), '\0');
    if (!value.empty() && !m_Read(n_At, value.data(), value.size())) return {};
    while (!value.empty() && (value.back() == '\0' || value.back() == ' ')) value.pop_back();
    return value;
  }

  /// The file meta information: explicit little-endian elements of group 2.
  bool walkMeta(uint64_t& n_Pos) {
    while (n_Pos + 8 <= m_Size) {
      unsigned char header[12];
      if (!m_Read(n_Pos, header, 8)) return cutOff(n_Pos, "an element");
      if (u16(header, true) != 0x0002) return true;
      const uint16_t element = u16(header + 2, true);
      if (!vrLetters(header + 4)) {
        fail("is corrupt: its meta information element " + tagText(2, element) +
             " has no known value representation");
        return false;
      }
      uint64_t length = u16(header + 6, true), size = 8;
      if (longVr(reinterpret_cast<const char*>(header + 4))) {
        if (n_Pos + 12 > m_Size || !m_Read(n_Pos, header, 12)) return cutOff(n_Pos, "an element");
        length = u32(header + 8, true);
        size = 12;
      }
      if (length == UNDEFINED || n_Pos + size + length > m_Size)
        return cutOff(n_Pos, "the meta information element " + tagText(2, element));
      if (element == 0x0010) m_Facts.transferSyntax = text(n_Pos + size, static_cast<uint32_t>(length));
      if (element == 0x0002)
        m_Facts.values[dicomTag(2, 2)] = text(n_Pos + size, static_cast<uint32_t>(length));
      n_Pos += size + length;
    }
    return n_Pos <= m_Size;
  }

  /// Elements from n_Pos until n_End, or until an item's end when n_InItem.
  bool walkDataSet(uint64_t& n_Pos, uint64_t n_End, int n_Depth, bool n_Top, bool n_Explicit, bool n_Little,
                   bool n_InItem) {
    if (n_Depth > MAXDEPTH) {
      fail("is corrupt: its sequences nest deeper than " + std::to_string(MAXDEPTH));
      return false;
    }
    while (n_Pos < n_End) {
      unsigned char header[12];
      if (n_Pos + 8 > n_End || !m_Read(n_Pos, header, 8)) return cutOff(n_Pos, "an element");
      const uint16_t group = u16(header, n_Little), element = u16(header + 2, n_Little);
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
          if (n_Pos + 12 > n_End || !m_Read(n_Pos, header, 12)) return cutOff(n_Pos, "an element");
          length = u32(header + 8, n_Little);
          size = 12;
        } else {
          length = u16(header + 6, n_Little);
        }
      } else {
        length = u32(header + 4, n_Little);
        sequence = groupsSequence(dicomTag(group, element));
      }
      const uint32_t tag = dicomTag(group, element);
      const bool pixels = n_Top && tag == dicomTag(0x7FE0, 0x0010);
      if (pixels) {
        // Big-endian words come swapped in pairs; bytes (OB, UN) as they are.
        const bool bytes =
            n_Explicit && ((header[4] == 'O' && header[5] == 'B') || (header[4] == 'U' && header[5] == 'N'));
        m_Facts.pixelWordsSwapped = !n_Little && !bytes;
      }
      const uint64_t value = n_Pos + size;
      if (length == UNDEFINED) {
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
        if (!walkItems(n_Pos, n_End, n_Depth + 1, innerExplicit, n_Little, true, tag)) return false;
        continue;
      }
      if (value + length > n_End)
        return cutOff(n_Pos,
                      "the element " + tagText(group, element) + " of " + std::to_string(length) + " bytes");
      if (sequence) {
        uint64_t inner = value;
        if (!walkItems(inner, value + length, n_Depth + 1, n_Explicit, n_Little, false, tag)) return false;
      } else {
        take(tag, value, length, n_Little);
      }
      n_Pos = value + length;
    }
    if (n_InItem) return cutOff(n_Pos, "an item without its end");
    return true;
  }

  /// The items of a sequence: until its end mark (undefined length) or n_End.
  bool walkItems(uint64_t& n_Pos, uint64_t n_End, int n_Depth, bool n_Explicit, bool n_Little,
                 bool n_Undefined, uint32_t n_Sequence) {
    uint32_t index = 0;
    while (n_Pos < n_End) {
      unsigned char header[8];
      if (n_Pos + 8 > n_End || !m_Read(n_Pos, header, 8)) return cutOff(n_Pos, "a sequence item");
      const uint16_t group = u16(header, n_Little), element = u16(header + 2, n_Little);
      const uint32_t length = u32(header + 4, n_Little);
      n_Pos += 8;
      if (group == 0xFFFE && element == 0xE0DD && n_Undefined) return true;
      if (group != 0xFFFE || element != 0xE000) {
        fail("is corrupt: a sequence holds " + tagText(group, element) + " where an item belongs");
        return false;
      }
      m_Context.emplace_back(n_Sequence, index++);
      if (length == UNDEFINED) {
        if (!walkDataSet(n_Pos, n_End, n_Depth, false, n_Explicit, n_Little, true)) return false;
      } else {
        if (n_Pos + length > n_End)
          return cutOff(n_Pos - 8, "a sequence item of " + std::to_string(length) + " bytes");
        uint64_t inner = n_Pos;
        if (!walkDataSet(inner, n_Pos + length, n_Depth, false, n_Explicit, n_Little, false)) return false;
        n_Pos += length;
      }
      m_Context.pop_back();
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
      m_Facts.fragments.emplace_back(n_Pos, length);
      n_Pos += length;
      m_Facts.pixelBytes += length;
      ++fragments;
    }
    if (fragments < 2) {
      fail("is corrupt: its compressed pixel data holds no fragment");
      return false;
    }
    return true;
  }

  /// Keeps what the import reads: the data set's own attributes, and those of the first items of
  /// the functional group macros.
  void take(uint32_t n_Tag, uint64_t n_At, uint64_t n_Length, bool n_Little) {
    if (!m_Context.empty()) {
      if (m_Context.size() == 2 && m_Context[0].second == 0 && m_Context[1].second == 0 &&
          (m_Context[0].first == SHAREDGROUPS || m_Context[0].first == FRAMEGROUPS) && textTag(n_Tag)) {
        auto& groups = m_Context[0].first == SHAREDGROUPS ? m_Facts.sharedGroups : m_Facts.frameGroups;
        groups[{m_Context[1].first, n_Tag}] = text(n_At, static_cast<uint32_t>(n_Length));
      }
      return;
    }
    const auto small = [&](uint32_t& n_Out) {
      unsigned char bytes[2];
      if (n_Length >= 2 && m_Read(n_At, bytes, 2)) n_Out = u16(bytes, n_Little);
    };
    if (textTag(n_Tag)) {
      m_Facts.values[n_Tag] = text(n_At, static_cast<uint32_t>(n_Length));
      if (n_Length > TEXTBYTES) m_Facts.cut[n_Tag] = true;
    }
    switch (n_Tag) {
      case dicomTag(0x0020, 0x000E):
        m_Facts.seriesUid = m_Facts.values[n_Tag];
        break;
      case dicomTag(0x0028, 0x0010):
        small(m_Facts.rows);
        break;
      case dicomTag(0x0028, 0x0011):
        small(m_Facts.columns);
        break;
      case dicomTag(0x0028, 0x0002):
        small(m_Facts.samples);
        break;
      case dicomTag(0x0028, 0x0100):
        small(m_Facts.bitsAllocated);
        break;
      case dicomTag(0x0028, 0x0101):
        small(m_Facts.bitsStored);
        break;
      case dicomTag(0x0028, 0x0102):
        small(m_Facts.highBit);
        m_HasHighBit = true;
        break;
      case dicomTag(0x0028, 0x0103):
        small(m_Facts.pixelRepresentation);
        break;
      case dicomTag(0x0028, 0x0008): {
        const std::string frames = trimmed(m_Facts.values[n_Tag]);
        const auto count = wholeNumber(frames);
        if (!frames.empty() && (!count || *count < 1 || *count > INT32_MAX)) {
          fail("is corrupt: its number of frames " + inQuotes(frames) + " is no whole number of at least 1");
        } else if (count) {
          m_Facts.frames = static_cast<uint32_t>(*count);
        }
        break;
      }
      case dicomTag(0x0020, 0x0032):
        m_Facts.position = decimals<3>(m_Facts.values[n_Tag]);
        break;
      case dicomTag(0x0020, 0x0037):
        m_Facts.orientation = decimals<6>(m_Facts.values[n_Tag]);
        break;
      case dicomTag(0x7FE0, 0x0010):
        m_HasPixels = true;
        m_Facts.pixelBytes = n_Length;
        m_Facts.pixelOffset = n_At;
        break;
      default:
        break;
    }
  }

  /// The pixel data against what the image's attributes say it holds.
  void check() {
    if (!m_Facts.problem.empty() || !m_HasPixels) return;
    const std::string size =
        std::to_string(m_Facts.columns) + " x " + std::to_string(m_Facts.rows) + " pixels";
    if (m_Facts.rows == 0 || m_Facts.columns == 0) {
      fail("is corrupt: it has pixel data but no rows or columns");
      return;
    }
    const uint32_t bits = m_Facts.bitsAllocated;
    if (bits != 1 && bits != 8 && bits != 16 && bits != 32) {
      fail("is corrupt: its " + std::to_string(bits) + " bits allocated per pixel are none of 1, 8, 16, 32");
      return;
    }
    if (m_Facts.bitsStored > bits || ((m_Facts.bitsStored > 0 || m_HasHighBit) && m_Facts.highBit >= bits)) {
      fail("is corrupt: it stores " + std::to_string(m_Facts.bitsStored) + " bits (high bit " +
           std::to_string(m_Facts.highBit) + ") in " + std::to_string(bits) + " bits allocated");
      return;
    }
    if (bits == 1 && m_Facts.bitsStored > 1) {
      fail("is corrupt: it stores " + std::to_string(m_Facts.bitsStored) + " bits in single bits allocated");
      return;
    }
    if (m_Facts.pixelRepresentation > 1 || (bits == 1 && m_Facts.pixelRepresentation != 0)) {
      fail("is corrupt: its pixel representation " + std::to_string(m_Facts.pixelRepresentation) +
           " is none of " + (bits == 1 ? "0 (unsigned) for single bits" : "0 (unsigned) and 1 (signed)"));
      return;
    }
    if (m_Facts.samples < 1 || m_Facts.samples > 4) {
      fail("is corrupt: its " + std::to_string(m_Facts.samples) + " samples per pixel are not 1 to 4");
      return;
    }
    m_Facts.image = true;
    if (m_Facts.encapsulated) return;
    const uint64_t needed = m_Facts.neededPixelBytes();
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
  bool m_HasHighBit = false;
  /// The sequences the walk is in, outermost first, with the item's index in each.
  std::vector<std::pair<uint32_t, uint32_t>> m_Context;
};

}  // namespace

std::string DicomFacts::value(uint32_t n_Tag) const {
  const auto found = values.find(n_Tag);
  return found == values.end() ? std::string() : found->second;
}

uint64_t DicomFacts::neededPixelBytes() const {
  const long double bits = static_cast<long double>(rows) * columns * frames * samples * bitsAllocated;
  return bits > 1.8e19L ? UINT64_MAX : static_cast<uint64_t>((bits + 7.0L) / 8.0L);
}

DicomFacts inspectDicomFile(const std::string& n_Path) {
  DicomFacts facts;
  Tools::RegularFile file(n_Path);
  if (!file.isOpen()) {
    facts.dicom = true;
    facts.problem = "cannot be opened: " + file.problem();
    return facts;
  }
  const int descriptor = file.descriptor();
  Walker(
      [descriptor](uint64_t n_At, void* n_Out, size_t n_Bytes) {
        auto* out = static_cast<unsigned char*>(n_Out);
        while (n_Bytes > 0) {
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
        if (n_At > n_Bytes.size() || n_Count > n_Bytes.size() - n_At) return false;
        std::memcpy(n_Out, n_Bytes.data() + n_At, n_Count);
        return true;
      },
      n_Bytes.size(), facts)
      .walk();
  return facts;
}

}  // namespace Pramo::Import
