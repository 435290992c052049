/*
 * Delivers the voxels of a raw or compressed file slice by slice, with bytes swapped and values
 * scaled where the DataLayout asks for it. openVoxelFile builds a VoxelFile, whose constructor
 * compares the claimed sizes with the file before any voxel is read. For compressed data restart()
 * creates the Inflater, so it has to come before the first read(); each read() then continues
 * where the last one stopped. Reading the last slice of compressed data also runs the stream to
 * its end, so that damage behind the voxels is still reported.
 */
#include "import/VoxelFile.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <type_traits>
#include <vector>

#include "import/Text.h"
#include "math/Error.h"
#include "math/RegularFile.h"

namespace Pramo::Import {

namespace {

// Size of the Inflater's input buffer and the upper limit of the buffers for output that is thrown
// away.
constexpr size_t INPUTBYTES = size_t{1} << 18;

/// Reads exactly n_Bytes at n_Offset; false when the file holds fewer.
bool readAt(int n_Descriptor, uint64_t n_Offset, unsigned char* n_Out, size_t n_Bytes,
            std::string& n_Problem) {
  // pread may deliver fewer bytes than asked for, so the loop goes on from where it stopped; only
  // 0 bytes means the end of the file.
  while (n_Bytes > 0) {
    const ssize_t got = ::pread(n_Descriptor, n_Out, n_Bytes, static_cast<off_t>(n_Offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      n_Problem = std::strerror(errno);
      return false;
    }
    if (got == 0) {
      n_Problem = "the file ends early";
      return false;
    }
    n_Out += got;
    n_Bytes -= static_cast<size_t>(got);
    n_Offset += static_cast<uint64_t>(got);
  }
  return true;
}

/// A compressed stream of a part of a file, decompressed in order. Z_STREAM_END, which zlib
/// gives only once the trailer's check value and length agree, is the only proper end.
class Inflater {
 public:
  // The descriptor is borrowed and must stay open while this object reads. Nothing at or beyond
  // n_Start + n_Length is read, even where the file goes on.
  Inflater(int n_Descriptor, uint64_t n_Start, uint64_t n_Length, DataLayout::Coding n_Coding)
      : m_Descriptor(n_Descriptor),
        m_Position(n_Start),
        m_End(n_Start + n_Length),
        m_Members(n_Coding == DataLayout::Coding::Gzip),
        m_Input(INPUTBYTES) {
    // gzip only, or zlib and gzip told apart by their headers.
    if (inflateInit2(&m_Stream, m_Members ? 15 + 16 : 15 + 32) != Z_OK)
      throw Error("no memory for a decompression");
  }
  ~Inflater() { inflateEnd(&m_Stream); }
  // A copy would share zlib's internal state, which inflateEnd may free only once, and would point
  // into the other object's input buffer.
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  /// Fills n_Out with up to n_Bytes; fewer only at the end of the stream. Throws a bare reason
  /// (Error) for corrupt or cut-off data.
  size_t produce(unsigned char* n_Out, size_t n_Bytes) {
    m_Stream.next_out = n_Out;
    m_Stream.avail_out = static_cast<uInt>(n_Bytes);
    while (m_Stream.avail_out > 0 && !m_Ended) {
      if (m_Stream.avail_in == 0 && !refill())
        throw Error("its compressed data is cut off or corrupt (the stream ends without its end and check)");
      // Z_BUF_ERROR with no input left only means that no progress was possible; the loop then
      // refills and tries again.
      const int result = inflate(&m_Stream, Z_NO_FLUSH);
      if (result == Z_STREAM_END) {
        // When another gzip member follows, the loop keeps filling the same output, so the members
        // read as one continuous stream.
        if (!anotherMember()) m_Ended = true;
      } else if (result != Z_OK && !(result == Z_BUF_ERROR && m_Stream.avail_in == 0)) {
        throw Error(std::string("its compressed data is cut off or corrupt (") +
                    (m_Stream.msg ? m_Stream.msg : "inflate failed") + ")");
      }
    }
    const size_t made = n_Bytes - m_Stream.avail_out;
    m_Produced += made;
    return made;
  }
  bool ended() const { return m_Ended; }
  uint64_t produced() const { return m_Produced; }

 private:
  bool refill() {
    // Bytes not yet taken stay at the front.
    const size_t kept = m_Stream.avail_in;
    // Matters for anotherMember(), which refills while one byte may still be waiting; the move
    // keeps it in front of the new bytes.
    if (kept > 0) std::memmove(m_Input.data(), m_Stream.next_in, kept);
    const uint64_t left = m_End - m_Position;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(left, m_Input.size() - kept));
    std::string problem;
    if (want > 0 && !readAt(m_Descriptor, m_Position, m_Input.data() + kept, want, problem))
      throw Error("its compressed data cannot be read: " + problem);
    m_Position += want;
    m_Stream.next_in = m_Input.data();
    m_Stream.avail_in = static_cast<uInt>(kept + want);
    // False means that the range is used up, even if kept bytes are still in the buffer.
    return want > 0;
  }
  /// gzread goes on with a gzip member that follows one; anything else after it is left alone.
  bool anotherMember() {
    if (!m_Members) return false;
    // The two bytes that mark a gzip member may lie on either side of a buffer's end.
    if (m_Stream.avail_in < 2) refill();
    if (m_Stream.avail_in < 2 || m_Stream.next_in[0] != 0x1F || m_Stream.next_in[1] != 0x8B) return false;
    // Keeps the input position but sets zlib's own totals back to 0, so m_Produced holds the sum
    // over the members.
    inflateReset(&m_Stream);
    return true;
  }

  int m_Descriptor;
  uint64_t m_Position, m_End;
  bool m_Members;
  std::vector<unsigned char> m_Input;
  z_stream m_Stream{};
  bool m_Ended = false;
  uint64_t m_Produced = 0;
};

template <typename T>
void swapBytes(unsigned char* n_Bytes, uint64_t n_Count) {
  // T only supplies the element size: with 4 bytes, 01 02 03 04 becomes 04 03 02 01.
  for (uint64_t i = 0; i < n_Count; ++i) std::reverse(n_Bytes + i * sizeof(T), n_Bytes + (i + 1) * sizeof(T));
}

/// NIfTI's scaling as ITK applies it: integers become float first, then v · slope + intercept in
/// double precision, rounded to the type handed over.
template <typename Stored, typename Out>
void scale(const unsigned char* n_In, unsigned char* n_Out, uint64_t n_Count, double n_Slope,
           double n_Intercept) {
  for (uint64_t i = 0; i < n_Count; ++i) {
    // Copied with memcpy because a byte buffer need not be aligned for Stored.
    Stored v;
    std::memcpy(&v, n_In + i * sizeof(Stored), sizeof v);
    // The step through float applies to float output only: a stored integer 16777217 becomes
    // 16777216 there, but stays exact for double output.
    double value = 0.0;
    if constexpr (std::is_same_v<Out, float>)
      value = static_cast<double>(static_cast<float>(v));
    else
      value = static_cast<double>(v);
    const Out out = static_cast<Out>(value * n_Slope + n_Intercept);
    std::memcpy(n_Out + i * sizeof(Out), &out, sizeof out);
  }
}

// m_Next is the slice the next read() starts with. Raw data is located from it, while compressed
// data depends on the Inflater standing at the same place, so the two must move together.
class VoxelFile final : public VoxelSource {
 public:
  VoxelFile(std::string n_What, DataLayout n_Layout, uint64_t n_SliceVoxels, uint64_t n_Slices)
      : m_What(std::move(n_What)),
        m_Layout(std::move(n_Layout)),
        m_SliceVoxels(n_SliceVoxels),
        m_Slices(n_Slices),
        m_File(m_Layout.file) {
    if (!m_File.isOpen())
      throw Error(m_What + " cannot be read: " + inQuotes(m_Layout.file) + ": " + m_File.problem());
    // For raw data the offset counts bytes of the file, for compressed data bytes of the unpacked
    // stream.
    const uint64_t needed = m_Layout.offset + m_Layout.dataBytes;
    if (m_Layout.coding == DataLayout::Coding::Raw) {
      // The second test catches a sum that wrapped around 64 bits and so looks small.
      if (m_File.size() < needed || needed < m_Layout.offset) {
        throw Error(m_What + " ends before its last voxel: its voxels need " + std::to_string(needed) +
                    " bytes, " + fileText() + " gives " + std::to_string(m_File.size()));
      }
      return;
    }
    // A stream offset beyond the file's end gives 0 here instead of a huge wrapped difference.
    const uint64_t available =
        m_File.size() > m_Layout.streamOffset ? m_File.size() - m_Layout.streamOffset : 0;
    if (m_Layout.streamBytes && *m_Layout.streamBytes > available) {
      throw Error(m_What + " ends before its compressed data does: its header states " +
                  std::to_string(*m_Layout.streamBytes) + " bytes of compressed data, " + fileText() +
                  " holds " + std::to_string(available));
    }
    // Without a stated length the stream may extend to the end of the file.
    m_StreamBytes = m_Layout.streamBytes.value_or(available);
    // A claim that the stream could never hold is refused before anything is decompressed.
    if (needed < m_Layout.offset || needed / MAXDEFLATERATIO > m_StreamBytes) {
      throw Error(m_What + " claims " + std::to_string(needed) + " bytes of data, more than its " +
                  std::to_string(m_StreamBytes) + " bytes of compressed data can hold");
    }
  }

  void restart() override {
    m_Next = 0;
    if (m_Layout.coding == DataLayout::Coding::Raw) return;
    // Decompression only runs forwards, so going back to slice 0 needs a new Inflater and unpacks
    // the leading offset bytes again. The old one is freed first, so two are not held at once.
    m_Inflater.reset();
    m_Inflater = std::make_unique<Inflater>(m_File.descriptor(), m_Layout.streamOffset, m_StreamBytes,
                                            m_Layout.coding);
    skip(m_Layout.offset);
  }

  void read(uint64_t n_Slices, unsigned char* n_Out) override {
    const size_t storedSize = componentSize(m_Layout.stored);
    // Two slices of 262144 voxels are 524288 components, or 1048576 bytes when stored in 16 bits.
    // When scaling, n_Out needs room for that count in the scaledTo type instead.
    const uint64_t count = n_Slices * m_SliceVoxels;
    const size_t bytes = static_cast<size_t>(count * storedSize);
    unsigned char* target = n_Out;
    if (m_Layout.scaled) {
      // Scaled values may be wider than stored ones, so scaling within n_Out could overwrite
      // components not read yet.
      m_Scratch.resize(bytes);
      target = m_Scratch.data();
    }
    if (m_Layout.coding == DataLayout::Coding::Raw) {
      std::string problem;
      if (!readAt(m_File.descriptor(), m_Layout.offset + m_Next * m_SliceVoxels * storedSize, target, bytes,
                  problem))
        throw Error(m_What + " cannot be read: " + fileText() + ": " + problem);
    } else {
      produceExactly(target, bytes);
    }
    m_Next += n_Slices;
    // Must come before scaling, which needs the values in the machine's byte order.
    if (m_Layout.swapped && storedSize > 1) {
      visitComponent(m_Layout.stored, [&](auto n_Tag) { swapBytes<decltype(n_Tag)>(target, count); });
    }
    if (m_Layout.scaled) {
      visitComponent(m_Layout.stored, [&](auto n_Stored) {
        if (m_Layout.scaledTo == ComponentType::Float64)
          scale<decltype(n_Stored), double>(target, n_Out, count, m_Layout.slope, m_Layout.intercept);
        else
          scale<decltype(n_Stored), float>(target, n_Out, count, m_Layout.slope, m_Layout.intercept);
      });
    }
    // This may throw although n_Out is already filled; the slices are then not to be relied on,
    // since the stream's check failed.
    if (m_Next >= m_Slices && m_Layout.coding != DataLayout::Coding::Raw) finishStream();
  }

 private:
  std::string fileText() const {
    return m_Layout.file == m_Layout.headerFile ? std::string("the file") : inQuotes(m_Layout.file);
  }

  void produceExactly(unsigned char* n_Out, size_t n_Bytes) {
    size_t made = 0;
    try {
      made = m_Inflater->produce(n_Out, n_Bytes);
    } catch (const Error& e) {
      throw Error(m_What + " cannot be read: " + e.what());
    }
    // Here the stream ended properly but is shorter than the header claims, unlike the corrupt
    // data reported above.
    if (made < n_Bytes) {
      throw Error(m_What + " ends before its last voxel: its voxels need " +
                  std::to_string(m_Layout.offset + m_Layout.dataBytes) +
                  " bytes, its compressed data gives " + std::to_string(m_Inflater->produced()));
    }
  }

  void skip(uint64_t n_Bytes) {
    // For 0 bytes the buffer is empty and the loop does not run.
    std::vector<unsigned char> scratch(static_cast<size_t>(std::min<uint64_t>(n_Bytes, INPUTBYTES)));
    while (n_Bytes > 0) {
      const size_t part = static_cast<size_t>(std::min<uint64_t>(n_Bytes, scratch.size()));
      produceExactly(scratch.data(), part);
      n_Bytes -= part;
    }
  }

  /// The rest of the claim (further volumes), then the stream's end: its check value and length
  /// are what tells a whole stream from one cut short. A stream that goes on far beyond the claim
  /// is stopped there.
  void finishStream() {
    const uint64_t claimed = m_Layout.offset + m_Layout.dataBytes;
    // The slices read must lie within dataBytes; otherwise this unsigned difference would wrap.
    skip(claimed - m_Inflater->produced());
    // A claim of 800 MiB may run to 900 MiB, one of 1 MiB to 2 MiB.
    const uint64_t limit = claimed + std::max<uint64_t>(uint64_t{1} << 20, claimed / 8);
    std::vector<unsigned char> scratch(INPUTBYTES);
    // produce() stops once its output is full, possibly before the trailer is read, so a stream of
    // exactly the claimed length may still need a call with room left.
    while (!m_Inflater->ended()) {
      if (m_Inflater->produced() > limit) {
        throw Error(m_What + " cannot be read: its compressed data unpacks to more than the " +
                    std::to_string(claimed) + " bytes its header claims (stopped after " +
                    std::to_string(m_Inflater->produced()) + ")");
      }
      try {
        m_Inflater->produce(scratch.data(), scratch.size());
      } catch (const Error& e) {
        throw Error(m_What + " cannot be read: " + e.what());
      }
    }
  }

  std::string m_What;
  DataLayout m_Layout;
  uint64_t m_SliceVoxels, m_Slices;
  // Declared after m_Layout because its initializer uses m_Layout.file.
  Tools::RegularFile m_File;
  uint64_t m_StreamBytes = 0;
  std::unique_ptr<Inflater> m_Inflater;
  uint64_t m_Next = 0;
  std::vector<unsigned char> m_Scratch;
};

}  // namespace

std::string deflated(const std::string& n_Bytes, bool n_Gzip) {
  z_stream stream{};
  deflateInit2(&stream, 6, Z_DEFLATED, n_Gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives an upper limit for the compressed size, so one deflate call with Z_FINISH
  // has enough room; the string is cut to the real length afterwards.
  std::string out(deflateBound(&stream, n_Bytes.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(n_Bytes.data()));
  stream.avail_in = static_cast<uInt>(n_Bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::shared_ptr<VoxelSource> openVoxelFile(const std::string& n_What, const DataLayout& n_Layout,
                                           uint64_t n_SliceVoxels, uint64_t n_Slices) {
  return std::make_shared<VoxelFile>(n_What, n_Layout, n_SliceVoxels, n_Slices);
}

}  // namespace Pramo::Import
