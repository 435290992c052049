/*
 * Turns command-line text into checked values and plain text into JSON literals. The parsers build
 * on one another: a list goes item by item through parseDouble, and parseBoundedDouble adds
 * finiteness and a range to it. Text they refuse raises UsageError with that text in the message,
 * so callers check no status, while a pending Ctrl-C raises Cancelled. Arguments is a cursor that
 * only moves forward.
 */
#include "cli/CliSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "cli/ProgressBar.h"

namespace Pramo::Cli {

std::string Arguments::value(const std::string& n_Option) {
  if (empty()) throw UsageError("The option " + n_Option + " needs a value.");
  return next();
}

bool Arguments::contains(const std::string& n_Argument) const {
  // The search starts at the cursor, so arguments already consumed are not found, and the cursor
  // stays where it is.
  for (size_t i = m_Position; i < m_Arguments.size(); ++i)
    if (m_Arguments[i] == n_Argument) return true;
  return false;
}

int64_t parseInteger(const std::string& n_Text, const std::string& n_Option, int64_t n_Min, int64_t n_Max) {
  int64_t value = 0;
  switch (Tools::parseInteger(n_Text, n_Min, n_Max, value)) {
    case Tools::NumberStatus::Ok:
      return value;
    case Tools::NumberStatus::OutOfRange:
      throw UsageError("The value " + n_Text + " of " + n_Option + " lies outside " + std::to_string(n_Min) +
                       " to " + std::to_string(n_Max) + ".");
    case Tools::NumberStatus::NotANumber:
      break;
  }
  throw UsageError("The value \"" + n_Text + "\" of " + n_Option + " is not a whole number.");
}

double parseDouble(const std::string& n_Text, const std::string& n_Option) {
  double value = 0;
  if (!Tools::parseDouble(n_Text, value)) {
    throw UsageError("The value \"" + n_Text + "\" of " + n_Option + " is not a number.");
  }
  return value;
}

std::vector<double> parseDoubleList(const std::string& n_Text, const std::string& n_Option) {
  std::vector<double> values;
  size_t start = 0;
  while (true) {
    // For "1,2" the commas found are 1 and npos, giving the items "1" and "2". With npos the count
    // is larger than the rest, so substr stops at the end of the text. A trailing comma passes an
    // empty item to parseDouble instead of being dropped.
    const size_t comma = n_Text.find(',', start);
    values.push_back(parseDouble(n_Text.substr(start, comma - start), n_Option));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return values;
}

double parseBoundedDouble(const std::string& n_Text, const std::string& n_Option, double n_Min,
                          double n_Max) {
  const double value = parseDouble(n_Text, n_Option);
  // This has to come before the range test: NaN compares false with both bounds and would pass it.
  if (!std::isfinite(value))
    throw UsageError("The value " + n_Text + " of " + n_Option + " is not a finite number.");
  if (value < n_Min || value > n_Max) {
    throw UsageError("The value " + n_Text + " of " + n_Option + " lies outside [" +
                     formatSignificant(n_Min, 9) + ", " + formatSignificant(n_Max, 9) + "].");
  }
  return value;
}

uint8_t parseGradientMethod(const std::string& n_Text) {
  if (n_Text == "cd") return 0;
  if (n_Text == "4d") return 1;
  throw UsageError("The gradient method must be cd or 4d, not \"" + n_Text + "\".");
}

std::string jsonString(const std::string& n_Text) {
  std::string out = "\"";
  for (const char c : n_Text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x",
                        static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += buffer;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

void throwIfCancelled() {
  if (ProgressBar::interrupted()) throw Cancelled();
}

}  // namespace Pramo::Cli
