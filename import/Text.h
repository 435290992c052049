#pragma once

#include <cctype>
#include <charconv>
#include <cstdint>
#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Small text helpers of the importer's messages and reports.

namespace Pramo::Import {

/// "name" in double quotes, as messages name files.
inline std::string inQuotes(const std::string& n_Text) { return "\"" + n_Text + "\""; }

inline std::string lowerAscii(std::string n_Text) {
  for (char& c : n_Text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return n_Text;
}

/// Without leading and trailing white space.
inline std::string trimmed(const std::string& n_Text) {
  size_t begin = 0, end = n_Text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(n_Text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(n_Text[end - 1]))) --end;
  return n_Text.substr(begin, end - begin);
}

/// The words of a text: its runs of characters other than white space.
inline std::vector<std::string> words(const std::string& n_Text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < n_Text.size()) {
    while (i < n_Text.size() && std::isspace(static_cast<unsigned char>(n_Text[i]))) ++i;
    const size_t start = i;
    while (i < n_Text.size() && !std::isspace(static_cast<unsigned char>(n_Text[i]))) ++i;
    if (i > start) out.push_back(n_Text.substr(start, i - start));
  }
  return out;
}

/// A whole number written in decimal digits with an optional sign, and nothing else.
inline std::optional<int64_t> wholeNumber(const std::string& n_Text) {
  int64_t value = 0;
  const char* begin = n_Text.data() + (n_Text.size() > 1 && n_Text[0] == '+' ? 1 : 0);
  const char* end = n_Text.data() + n_Text.size();
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end || begin == end) return std::nullopt;
  return value;
}

/// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points beyond
/// U+10FFFF).
inline bool isUtf8(const std::string& n_Text) {
  size_t i = 0;
  while (i < n_Text.size()) {
    const auto c = static_cast<unsigned char>(n_Text[i]);
    size_t length = 0;
    uint32_t point = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      point = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      point = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      point = c & 0x07u;
    } else {
      return false;
    }
    if (i + length > n_Text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(n_Text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3Fu);
    }
    if ((length == 3 && (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF))) ||
        (length == 4 && (point < 0x10000 || point > 0x10FFFF)))
      return false;
    i += length;
  }
  return true;
}

/// The text as UTF-8: unchanged where it is UTF-8 already, else read as Latin-1 (ISO 8859-1),
/// whose every byte is a code point of its own.
inline std::string asUtf8(const std::string& n_Text) {
  if (isUtf8(n_Text)) return n_Text;
  std::string out;
  for (const char c : n_Text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

/// A number with at most n_Digits significant digits, with a point whatever the locale.
inline std::string numberText(double n_Value, int n_Digits = 9) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.precision(n_Digits);
  out << n_Value;
  return out.str();
}

}  // namespace Pramo::Import
