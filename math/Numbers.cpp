/*
 * Converts between text and numbers with std::from_chars and std::to_chars, which ignore the
 * locale. Both real parsers share one template, which must consume the whole text and asks a
 * helper whether an out-of-range value becomes infinity or zero. The formatters share another
 * template, and the seven-digit conversion goes through text and back.
 */
#include "math/Numbers.h"

#include <cmath>
#include <limits>

namespace Pramo::Tools {

namespace {

/// Whether a well-formed decimal whose value lies outside the range of its type is too large
/// (rather than too small): the power of ten of its first significant digit is not negative.
bool isTooLarge(std::string_view n_Text) {
  size_t i = (!n_Text.empty() && n_Text.front() == '-') ? 1 : 0;
  int64_t leading = 0;  // digits before the point, counted from the first that is not 0
  bool significant = false;
  for (; i < n_Text.size() && n_Text[i] >= '0' && n_Text[i] <= '9'; ++i) {
    significant = significant || n_Text[i] != '0';
    if (significant) ++leading;
  }
  int64_t zeros = 0;  // zeros after the point before the first significant digit
  if (i < n_Text.size() && n_Text[i] == '.') {
    for (++i; i < n_Text.size() && n_Text[i] >= '0' && n_Text[i] <= '9'; ++i) {
      if (!significant && n_Text[i] == '0') ++zeros;
      significant = significant || n_Text[i] != '0';
    }
  }
  int64_t exponent = 0;
  if (i < n_Text.size() && (n_Text[i] == 'e' || n_Text[i] == 'E')) {
    std::string_view digits = n_Text.substr(i + 1);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
    // An exponent too long for 64 bits outweighs the digits, so its sign alone decides.
    if (ec == std::errc::result_out_of_range) return digits.front() != '-';
  }
  // The power of ten of the first significant digit: "0.00123e5" has two zeros after the point, so
  // −3 + 5 = 2, matching 123. "1e309" gives 309.
  const int64_t power = leading > 0 ? leading - 1 + exponent : -(zeros + 1) + exponent;
  return power >= 0;
}

template <typename T>
bool parseReal(std::string_view n_Text, T& n_Value) {
  if (n_Text.empty()) return false;
  const char* first = n_Text.data();
  const char* last = first + n_Text.size();
  T value{};
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  // Tested before the range, so that an oversized number with trailing characters still counts as
  // no number.
  if (end != last) return false;
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves value unset when out of range, so the result is made here; "-1e-400" gives
    // a negative zero.
    const T magnitude = isTooLarge(n_Text) ? std::numeric_limits<T>::infinity() : T(0);
    n_Value = n_Text.front() == '-' ? -magnitude : magnitude;
    return true;
  }
  if (ec != std::errc()) return false;
  n_Value = value;
  return true;
}

template <typename T>
std::string significant(T n_Value, int n_Digits) {
  char buffer[128];
  // Clamping to 1 to 40 digits keeps the longest general form, with sign, point and exponent,
  // within the buffer.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n_Value, std::chars_format::general,
                                       n_Digits < 1 ? 1 : (n_Digits > 40 ? 40 : n_Digits));
  return ec == std::errc() ? std::string(buffer, end) : std::string();
}

}  // namespace

NumberStatus parseInteger(std::string_view n_Text, int64_t n_Min, int64_t n_Max, int64_t& n_Value) {
  if (n_Text.empty()) return NumberStatus::NotANumber;
  const char* first = n_Text.data();
  const char* last = first + n_Text.size();
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(first, last, value);
  if (end != last) return NumberStatus::NotANumber;
  if (ec == std::errc::result_out_of_range) return NumberStatus::OutOfRange;
  if (ec != std::errc()) return NumberStatus::NotANumber;
  // Values that fit 64 bits but miss the caller's range end here: "-5" with n_Min = 0 is
  // OutOfRange, and n_Value keeps its old content.
  if (value < n_Min || value > n_Max) return NumberStatus::OutOfRange;
  n_Value = value;
  return NumberStatus::Ok;
}

bool parseDouble(std::string_view n_Text, double& n_Value) { return parseReal(n_Text, n_Value); }

bool parseFloat(std::string_view n_Text, float& n_Value) { return parseReal(n_Text, n_Value); }

std::string formatSignificant(double n_Value, int n_Digits) { return significant(n_Value, n_Digits); }

std::string formatSignificant(float n_Value, int n_Digits) { return significant(n_Value, n_Digits); }

double sevenDigitDecimal(float n_Value) {
  if (!std::isfinite(n_Value)) return static_cast<double>(n_Value);
  // Widening 0.1f directly would give about 0.10000000149; going through the text "0.1" gives the
  // double nearest to 0.1.
  const std::string text = formatSignificant(n_Value, 7);
  double value = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  return value;
}

}  // namespace Pramo::Tools
