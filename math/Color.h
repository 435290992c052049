#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <ostream>

namespace Pramo::Tools {

/// An 8-bit-per-channel colour with alpha, convertible to and from the 32-bit signed ARGB number
/// that the files and the light use (alpha in bits 31 to 24, then red, green, blue).
struct Color {
  uint8_t A = 255;
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;

  constexpr Color() = default;
  constexpr Color(uint8_t r, uint8_t g, uint8_t b) : A(255), R(r), G(g), B(b) {}
  constexpr Color(uint8_t a, uint8_t r, uint8_t g, uint8_t b) : A(a), R(r), G(g), B(b) {}

  static constexpr Color FromArgb(int32_t argb) {
    const auto u = static_cast<uint32_t>(argb);
    return Color(static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 8),
                 static_cast<uint8_t>(u));
  }
  constexpr int32_t ToArgb() const {
    const uint32_t u = (uint32_t{A} << 24) | (uint32_t{R} << 16) | (uint32_t{G} << 8) | uint32_t{B};
    return static_cast<int32_t>(u);
  }
  friend constexpr bool operator==(const Color&, const Color&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Color& c) {
    return os << "Color(a=" << int(c.A) << ", r=" << int(c.R) << ", g=" << int(c.G) << ", b=" << int(c.B)
              << ")";
  }
};

/// The colour's red, green and blue in [0, 1], in single precision.
inline std::array<float, 3> toChannels(const Color& n_Color) {
  return {static_cast<float>(n_Color.R) / 255.0f, static_cast<float>(n_Color.G) / 255.0f,
          static_cast<float>(n_Color.B) / 255.0f};
}

/// A channel in [0, 1] as a byte: times 255 in single precision, to the nearest whole number with
/// ties to even, clamped to 0…255 (NaN gives 0).
inline uint8_t toByte(float n_Channel) {
  const float scaled = n_Channel * 255.0f;
  if (!(scaled > 0.0f)) return 0;
  const float rounded = std::nearbyint(scaled);
  return rounded >= 255.0f ? uint8_t{255} : static_cast<uint8_t>(rounded);
}

}  // namespace Pramo::Tools
