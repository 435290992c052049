#pragma once

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace Pramo::Testing {

/// Empty when the two frame buffers hold the same bytes; otherwise where the first pixel differs.
inline std::string firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a == b) return {};
  if (a.size() != b.size()) return "sizes differ";
  for (size_t k = 0; k < a.size(); ++k) {
    if (a[k] == b[k]) continue;
    std::ostringstream out;
    out << "first difference at pixel " << k / 3 << " (byte " << k << "): " << int(a[k]) << " vs "
        << int(b[k]);
    return out.str();
  }
  return {};
}

}  // namespace Pramo::Testing
