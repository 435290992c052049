/*
 * Turns the text header of a NRRD or MetaImage file into a struct with its fields, the offset
 * where the header ends and the data files it mentions. LineSplitter pulls bytes through a
 * callback, from a string or by pread from a file, and cuts them into lines. parseLines hands each
 * line, with the offset after it, to NrrdReader or MetaImageReader until that reader returns false
 * or the input ends. checkMetaImageHeader is a separate step on a finished MetaImageHeader:
 * parsing alone does not run it.
 */
#include "import/TextHeaders.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "import/Text.h"
#include "math/Error.h"
#include "math/RegularFile.h"

namespace Pramo::Import {

namespace {

// No header line of a real file comes near this; a longer one is refused, not held.
constexpr uint64_t MAXHEADERLINE = uint64_t{64} << 20;
// MetaIO copies a key into a field name of 255 bytes.
constexpr size_t MAXMETAKEY = 250;

/// Splits bytes into lines as teem's airOneLine does: a line ends at LF, at CR LF or at a CR
/// alone. n_More fills a buffer and gives the bytes it put there, 0 at the end.
class LineSplitter {
 public:
  LineSplitter(std::function<size_t(char*, size_t)> n_More, uint64_t n_MaxLine)
      : m_More(std::move(n_More)), m_MaxLine(n_MaxLine), m_Buffer(1 << 16) {}

  /// The next line without its end, and the offset after its end; false at the end of the input.
  bool next(std::string& n_Line, uint64_t& n_After) {
    n_Line.clear();
    // Tells a last line without a line end, which is still returned, from the end of the input:
    // "a\nb" gives "a" with offset 2, "b" with offset 3, then false.
    bool any = false;
    while (true) {
      if (m_At == m_Filled && !fill()) {
        n_After = m_Offset;
        return any;
      }
      any = true;
      const char c = m_Buffer[m_At++];
      ++m_Offset;
      if (c == '\n') break;
      if (c == '\r') {
        // The LF of a CR LF may be the first byte of the next buffer, so an empty buffer is
        // refilled before looking. Without this the LF would count as a blank line, which ends a
        // NRRD header.
        if ((m_At < m_Filled || fill()) && m_Buffer[m_At] == '\n') {
          ++m_At;
          ++m_Offset;
        }
        break;
      }
      // Checked before the byte is added, so a line of exactly m_MaxLine bytes still passes; line
      // ends do not count.
      if (n_Line.size() >= m_MaxLine)
        throw Error("a header line is longer than " + std::to_string(m_MaxLine) + " bytes");
      n_Line += c;
    }
    n_After = m_Offset;
    return true;
  }

 private:
  // Overwrites the buffer, so it may only be called once every byte in it has been taken.
  bool fill() {
    m_At = 0;
    m_Filled = m_More(m_Buffer.data(), m_Buffer.size());
    return m_Filled > 0;
  }

  std::function<size_t(char*, size_t)> m_More;
  uint64_t m_MaxLine;
  std::vector<char> m_Buffer;
  size_t m_At = 0, m_Filled = 0;
  // Bytes taken so far, line ends included. The input itself is usually read further ahead, by
  // whole buffers, so its position cannot serve as a header length.
  uint64_t m_Offset = 0;
};

// Holds the text by reference: the string must outlive the returned function. The position is the
// function's own state.
std::function<size_t(char*, size_t)> textInput(const std::string& n_Text) {
  return [&n_Text, at = size_t{0}](char* n_Out, size_t n_Size) mutable {
    const size_t part = std::min(n_Size, n_Text.size() - at);
    std::memcpy(n_Out, n_Text.data() + at, part);
    at += part;
    return part;
  };
}

/// The key of a line read loosely: before the first ':' or '=', lower case, without blanks.
std::string looseKey(const std::string& n_Line, size_t& n_ValueStart) {
  // "Data File:= a.raw" gives the key "datafile" and a value start of 11, behind both separator
  // characters. Without a separator the key is empty and n_ValueStart keeps the caller's value.
  const size_t separator = n_Line.find_first_of(":=");
  if (separator == std::string::npos) return {};
  std::string key;
  for (size_t i = 0; i < separator; ++i)
    if (!std::isspace(static_cast<unsigned char>(n_Line[i])))
      key += static_cast<char>(std::tolower(static_cast<unsigned char>(n_Line[i])));
  n_ValueStart = separator + 1;
  while (n_ValueStart < n_Line.size() && (n_Line[n_ValueStart] == '=' || n_Line[n_ValueStart] == ':'))
    ++n_ValueStart;
  return key;
}

/// A NRRD header line by line.
class NrrdReader {
 public:
  /// False once the header has ended.
  bool line(const std::string& n_Line, uint64_t n_After) {
    // Set before any return, so that the blank line ending the header is counted in its length.
    m_Header.length = n_After;
    if (m_First) {
      m_First = false;
      m_Header.magic =
          n_Line.size() == 8 && n_Line.compare(0, 7, "NRRD000") == 0 && n_Line[7] >= '1' && n_Line[7] <= '5';
      // Without a magic the parse stops after this first line and the other fields keep their
      // defaults.
      return m_Header.magic;
    }
    if (n_Line.empty()) return false;
    size_t valueStart = 0;
    const std::string key = looseKey(n_Line, valueStart);
    // Comes before the key/value test below, so "Data File:=x.raw" is recorded as a mention
    // although it never sets dataFile.
    if (key == "datafile") m_Header.dataFileMentions.push_back(trimmed(n_Line.substr(valueStart)));
    if (n_Line[0] == '#' || n_Line.find(":=") != std::string::npos) return true;
    // A field: "NAME: VALUE", the name in any case.
    const size_t separator = n_Line.find(": ");
    if (separator == std::string::npos) return true;
    const std::string name = lowerAscii(n_Line.substr(0, separator));
    size_t start = separator + 2;
    while (start < n_Line.size() && (n_Line[start] == ' ' || n_Line[start] == '\t')) ++start;
    const std::string value = n_Line.substr(start);
    // A repeated field replaces the earlier value. Skips stay text here; no number is checked.
    if (name == "encoding") m_Header.encoding = lowerAscii(trimmed(value));
    if (name == "endian") m_Header.endian = lowerAscii(trimmed(value));
    if (name == "data file" || name == "datafile") m_Header.dataFile = trimmed(value);
    if (name == "line skip" || name == "lineskip") m_Header.lineSkip = trimmed(value);
    if (name == "byte skip" || name == "byteskip") m_Header.byteSkip = trimmed(value);
    return true;
  }
  NrrdHeader result() const { return m_Header; }

 private:
  NrrdHeader m_Header;
  bool m_First = true;
};

/// A MetaImage header line by line.
class MetaImageReader {
 public:
  bool line(const std::string& n_Line, uint64_t n_After) {
    m_Header.length = n_After;
    // The mention is matched loosely, while the end of the header needs the exact spelling:
    // "elementdatafile = x" is recorded and parsing goes on.
    size_t valueStart = 0;
    if (looseKey(n_Line, valueStart) == "elementdatafile")
      m_Header.dataFileMentions.push_back(trimmed(n_Line.substr(valueStart)));
    const std::string text = trimmed(n_Line);
    if (text.empty()) return true;
    const size_t separator = text.find_first_of("=:");
    // Measured before blanks ahead of the separator are removed: "NDims  = 3" counts 7, not 5.
    m_Header.longestKey =
        std::max(m_Header.longestKey, separator == std::string::npos ? text.size() : separator);
    if (separator == std::string::npos) return true;
    const std::string key = trimmed(text.substr(0, separator));
    const std::string value = trimmed(text.substr(separator + 1));
    m_Header.fields.emplace_back(key, value);
    return key != "ElementDataFile";
  }
  MetaImageHeader result() const { return m_Header; }

 private:
  MetaImageHeader m_Header;
};

// A header that simply stops at the end of the input is no error here; the reader's result holds
// whatever was found until then.
template <typename Reader>
auto parseLines(std::function<size_t(char*, size_t)> n_Input) {
  Reader reader;
  LineSplitter lines(std::move(n_Input), MAXHEADERLINE);
  std::string line;
  uint64_t after = 0;
  while (lines.next(line, after))
    if (!reader.line(line, after)) break;
  return reader.result();
}

template <typename Reader>
auto readLines(const std::string& n_What, const std::string& n_Path) {
  // The file stays open for the whole parse because the lambda below reads through its descriptor.
  // The lambda keeps its own offset for pread, and a result of 0 tells LineSplitter that the input
  // has ended.
  Tools::RegularFile file(n_Path);
  if (!file.isOpen()) throw Error(n_What + " cannot be opened: " + file.problem());
  uint64_t offset = 0;
  try {
    return parseLines<Reader>([&](char* n_Out, size_t n_Size) -> size_t {
      while (true) {
        const ssize_t got = ::pread(file.descriptor(), n_Out, n_Size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw Error(std::string("it cannot be read: ") + std::strerror(errno));
        offset += static_cast<uint64_t>(got);
        return static_cast<size_t>(got);
      }
    });
  } catch (const Error& e) {
    // Errors from the line limit and from pread do not name the file, so n_What is put in front
    // here. The failed opening above is thrown outside the try block and gets its prefix only
    // once.
    throw Error(n_What + " cannot be read: " + e.what());
  }
}

}  // namespace

std::optional<std::string> MetaImageHeader::value(const std::string& n_Key) const {
  std::optional<std::string> found;
  // No early exit: a later field of the same key has to win.
  for (const auto& [key, value] : fields)
    if (key == n_Key) found = value;
  return found;
}

NrrdHeader parseNrrdHeader(const std::string& n_Text) { return parseLines<NrrdReader>(textInput(n_Text)); }

MetaImageHeader parseMetaImageHeader(const std::string& n_Text) {
  return parseLines<MetaImageReader>(textInput(n_Text));
}

NrrdHeader readNrrdHeader(const std::string& n_What, const std::string& n_Path) {
  return readLines<NrrdReader>(n_What, n_Path);
}

MetaImageHeader readMetaImageHeader(const std::string& n_What, const std::string& n_Path) {
  return readLines<MetaImageReader>(n_What, n_Path);
}

void checkMetaImageHeader(const std::string& n_What, const MetaImageHeader& n_Header) {
  // Only builds the error; each caller throws it.
  const auto field = [&](const std::string& n_Key, const std::string& n_Value,
                         const std::string& n_Expected) {
    return Error(n_What + " is corrupt: its " + n_Key + " " + inQuotes(n_Value) + " is not " + n_Expected);
  };
  if (n_Header.longestKey > MAXMETAKEY) {
    throw Error(n_What + " is corrupt: a line of its header holds a key of " +
                std::to_string(n_Header.longestKey) + " characters, more than the " +
                std::to_string(MAXMETAKEY) + " a MetaImage key may have");
  }
  // 0 stands for "no NDims seen", which works because accepted values start at 1.
  int64_t dimensions = 0;
  for (const auto& [key, value] : n_Header.fields) {
    if (key == "NDims") {
      // wholeNumber takes the entire value, so "3.0" or "3 4" is refused just like a missing
      // number.
      const auto n = wholeNumber(value);
      if (!n || *n < 1 || *n > 10) throw field(key, value, "a number of dimensions from 1 to 10");
      dimensions = *n;
    } else if (key == "ElementNumberOfChannels") {
      const auto n = wholeNumber(value);
      if (!n || *n < 1 || *n > 65535) throw field(key, value, "a number of channels from 1 to 65535");
    } else if (key == "HeaderSize") {
      const auto n = wholeNumber(value);
      // -1 is allowed because MetaIO takes it as a request to work out the header size from the
      // file's size.
      if (!n || *n < -1 || *n > INT32_MAX) throw field(key, value, "-1 or a number of bytes below 2^31");
    } else if (key == "CompressedDataSize") {
      const auto n = wholeNumber(value);
      if (!n || *n < 0) throw field(key, value, "a number of bytes");
    }
  }
  for (const auto& [key, value] : n_Header.fields) {
    if (key != "DimSize") continue;
    if (dimensions == 0)
      throw Error(n_What + " is corrupt: its DimSize comes before its NDims, or without one");
    const auto sizes = words(value);
    if (sizes.size() < static_cast<size_t>(dimensions))
      throw field(key, value, std::to_string(dimensions) + " sizes (NDims)");
    // With NDims 3 the first three words are checked, each from 1 to 2^31 - 1, so a size fits a
    // signed 32-bit integer.
    for (int64_t i = 0; i < dimensions; ++i) {
      const auto n = wholeNumber(sizes[static_cast<size_t>(i)]);
      if (!n || *n < 1 || *n > INT32_MAX) throw field(key, value, "a list of sizes of at least 1");
    }
  }
  if (dimensions == 0) throw Error(n_What + " is corrupt: its header gives no NDims");
}

}  // namespace Pramo::Import
