#pragma once

#include <cctype>
#include <locale>
#include <sstream>
#include <string>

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

/// A number with at most n_Digits significant digits, with a point whatever the locale.
inline std::string numberText(double n_Value, int n_Digits = 9) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.precision(n_Digits);
  out << n_Value;
  return out.str();
}

}  // namespace Pramo::Import
