#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace Pramo::Tools {

// Numbers as the files and the command line write them: a point as decimal separator whatever the
// process locale, no blanks, no leading '+', no thousands separators.

enum class NumberStatus { Ok, NotANumber, OutOfRange };

/// The whole text as a decimal integer within [n_Min, n_Max]. OutOfRange for a well-formed integer
/// outside (also beyond 64 bits), NotANumber for anything else; n_Value is set only on Ok.
NumberStatus parseInteger(std::string_view n_Text, int64_t n_Min, int64_t n_Max, int64_t& n_Value);

/// The whole text as a double ("0.5", "-2e3", ".5", "inf", "nan"). A magnitude beyond the double
/// range reads as infinity, one too small as zero, each with its sign, so that "1e309" reads as
/// "inf" does. False (n_Value untouched) for anything that is not a number.
bool parseDouble(std::string_view n_Text, double& n_Value);
/// As parseDouble, in single precision (rounded once, from the text).
bool parseFloat(std::string_view n_Text, float& n_Value);

/// The shortest text that reads back as the same value (integers in plain decimal).
template <typename T>
requires std::is_arithmetic_v<T> &&(!std::is_same_v<T, bool>)std::string formatShortest(T n_Value) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n_Value);
  return ec == std::errc() ? std::string(buffer, end) : std::string();
}

/// General form with at most n_Digits significant digits (0.5, 0.9980469, 1e-05), as "%.*g"
/// writes it in the C locale.
std::string formatSignificant(double n_Value, int n_Digits);
std::string formatSignificant(float n_Value, int n_Digits);

/// The value of a float as a numeric field holds it: the decimal of its 7 significant digits,
/// as a double (0.8f gives 0.8). Infinities and NaN stay as they are.
double sevenDigitDecimal(float n_Value);

}  // namespace Pramo::Tools
