/*
 * Turns the pixel lists of a range of footprint rows into a flat byte string and back. The bytes
 * open with three 4-byte words (first row, end row, grid width); then, row by row, each pixel has
 * a count byte and nine bytes per element. pack and unpack must keep the same order and word
 * sizes. unpack checks the header before it sets a list, but sets lists as it reads, so bytes that
 * end early leave the earlier pixels changed.
 */
#include "render/FootprintRows.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "math/Error.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

namespace {

// Least significant byte first, whatever the machine's own byte order: 0x0102 in two bytes goes
// out as 02, 01. Bits above n_Bytes are dropped.
void putWord(std::vector<uint8_t>& n_Out, uint64_t n_Value, int n_Bytes) {
  for (int b = 0; b < n_Bytes; ++b) n_Out.push_back(static_cast<uint8_t>(n_Value >> (8 * b)));
}

/// Reads little-endian words from the packed bytes; throws once they run out.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& n_Bytes) : m_Bytes(n_Bytes) {}
  uint64_t word(int n_Bytes) {
    if (m_Position + static_cast<size_t>(n_Bytes) > m_Bytes.size())
      throw Error("The footprint rows end before their last list");
    uint64_t value = 0;
    for (int b = 0; b < n_Bytes; ++b) value |= uint64_t{m_Bytes[m_Position++]} << (8 * b);
    return value;
  }
  bool done() const { return m_Position == m_Bytes.size(); }

 private:
  // Held by reference, so the bytes must outlive the reader.
  const std::vector<uint8_t>& m_Bytes;
  size_t m_Position = 0;
};

}  // namespace

std::vector<uint8_t> FootprintRows::pack(const Footprint& n_Footprint, const RowRange& n_Rows) {
  std::vector<uint8_t> out;
  // The end row is exclusive: rows -2 to 5 of a grid 4 high become 0 to 4.
  const int32_t first = std::max(n_Rows.First, 0);
  const int32_t last = std::min(n_Rows.Last, n_Footprint.getHeight());
  putWord(out, static_cast<uint32_t>(first), 4);
  // An end below the start is written as the start, because unpack refuses last < first.
  putWord(out, static_cast<uint32_t>(std::max(last, first)), 4);
  putWord(out, static_cast<uint32_t>(n_Footprint.getWidth()), 4);
  Interfaces::FootprintArrayList list;
  list.reserve(Footprint::MAXELEMENTS);
  for (int32_t y = first; y < last; ++y) {
    for (int32_t x = 0; x < n_Footprint.getWidth(); ++x) {
      n_Footprint.getFootprintArrayList(x, y, list);
      putWord(out, list.size(), 1);
      for (const auto& element : list) {
        uint64_t depth = 0;
        const double distance = element.getDistance();
        std::memcpy(&depth, &distance, sizeof depth);
        putWord(out, element.getObjectID(), 1);
        putWord(out, depth, 8);
      }
    }
  }
  return out;
}

void FootprintRows::unpack(const std::vector<uint8_t>& n_Bytes, Footprint& n_Footprint) {
  Reader in(n_Bytes);
  // A word of 2^31 or more turns negative here and so fails the check below.
  const auto first = static_cast<int32_t>(in.word(4));
  const auto last = static_cast<int32_t>(in.word(4));
  const auto width = static_cast<int32_t>(in.word(4));
  if (first < 0 || last < first || last > n_Footprint.getHeight() || width != n_Footprint.getWidth()) {
    throw Error("The footprint rows " + std::to_string(first) + " to " + std::to_string(last) + " of " +
                std::to_string(width) + " pixels do not fit a ray grid of " +
                std::to_string(n_Footprint.getWidth()) + " x " + std::to_string(n_Footprint.getHeight()));
  }
  Interfaces::FootprintArrayList list;
  list.reserve(Footprint::MAXELEMENTS);
  for (int32_t y = first; y < last; ++y) {
    for (int32_t x = 0; x < n_Footprint.getWidth(); ++x) {
      const auto count = in.word(1);
      list.clear();
      for (uint64_t e = 0; e < count; ++e) {
        const auto id = static_cast<uint16_t>(in.word(1));
        const uint64_t bits = in.word(8);
        double depth = 0.0;
        std::memcpy(&depth, &bits, sizeof depth);
        list.emplace_back(id, 0, depth);
      }
      n_Footprint.setFootprintArrayList(x, y, list);
    }
  }
  if (!in.done()) throw Error("The footprint rows hold more bytes than their lists");
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
