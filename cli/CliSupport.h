#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "math/AtomicFile.h"
#include "math/Error.h"
#include "math/Numbers.h"

namespace Pramo::Cli {

using Tools::formatSignificant;
using Tools::StagedFile;
using Tools::StagedFolder;
using Tools::writeFileAtomically;

/// Exit statuses of every subcommand.
constexpr int EXIT_OK = 0;
constexpr int EXIT_USAGE = 1;
constexpr int EXIT_REFUSED = 2;
constexpr int EXIT_CANCELLED = 130;

/// A malformed command line: exit status 1.
class UsageError : public Error {
 public:
  using Error::Error;
};

/// The user pressed Ctrl-C: nothing was written, exit status 130.
class Cancelled : public Error {
 public:
  Cancelled() : Error("cancelled") {}
};

/// The arguments of one subcommand, consumed front to back.
class Arguments {
 public:
  explicit Arguments(std::vector<std::string> n_Arguments) : m_Arguments(std::move(n_Arguments)) {}

  bool empty() const { return m_Position >= m_Arguments.size(); }
  const std::string& peek() const { return m_Arguments[m_Position]; }
  std::string next() { return m_Arguments[m_Position++]; }
  /// The value after an option; a missing value is a usage error naming the option.
  std::string value(const std::string& n_Option);
  bool contains(const std::string& n_Argument) const;

 private:
  std::vector<std::string> m_Arguments;
  size_t m_Position = 0;
};

/// Whole-string number parsing; anything else is a usage error naming the option. A magnitude
/// beyond the range of a double reads as infinity (or zero), as the text "inf" does.
int64_t parseInteger(const std::string& n_Text, const std::string& n_Option, int64_t n_Min, int64_t n_Max);
double parseDouble(const std::string& n_Text, const std::string& n_Option);
/// A comma-separated list of numbers.
std::vector<double> parseDoubleList(const std::string& n_Text, const std::string& n_Option);

/// A finite number within [n_Min, n_Max]; anything else is a usage error naming the option.
double parseBoundedDouble(const std::string& n_Text, const std::string& n_Option, double n_Min, double n_Max);

/// "cd" → 0 (central differences), "4d" → 1 (4D linear regression); anything else a usage error.
uint8_t parseGradientMethod(const std::string& n_Text);

/// A JSON string literal.
std::string jsonString(const std::string& n_Text);

/// Throws Cancelled when Ctrl-C arrived.
void throwIfCancelled();

}  // namespace Pramo::Cli
