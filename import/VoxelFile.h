#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "import/ImageFile.h"

// Voxels read straight from a file, raw or compressed, a slab at a time: a header can claim any
// size, but nothing is held beyond the slab asked for, and the data is checked against the claim
// before the last slice is handed over. Nothing here depends on the image library.

namespace Pramo::Import {

/// Where and how a file holds its voxels.
struct DataLayout {
  enum class Coding : uint8_t {
    Raw,
    /// gzip members one after another, as gzread reads them (NIfTI's .gz, NRRD's gzip).
    Gzip,
    /// One zlib or gzip stream (MetaImage's compressed data).
    Zlib,
  };
  /// The data file, and the file the header is in (messages name the data file where it is
  /// another).
  std::string file, headerFile;
  Coding coding = Coding::Raw;
  /// Where the compressed stream begins in the file.
  uint64_t streamOffset = 0;
  /// The compressed stream's length as the header states it; none: to the end of the file.
  std::optional<uint64_t> streamBytes;
  /// Where the first voxel lies: in the file (raw) or in the decompressed stream.
  uint64_t offset = 0;
  /// Every voxel byte that the header claims (all volumes of a 4-D file).
  uint64_t dataBytes = 0;
  /// The type on disk, and whether its bytes are in the other order.
  ComponentType stored = ComponentType::UInt8;
  bool swapped = false;
  /// NIfTI's scaling: v · slope + intercept in double precision, in `scaledTo` (Float32: of the
  /// value as a float first, as ITK computes it).
  bool scaled = false;
  double slope = 1.0, intercept = 0.0;
  ComponentType scaledTo = ComponentType::Float32;
};

/// The largest ratio of data to compressed data that deflate reaches (about 1032:1), with room.
constexpr uint64_t MAXDEFLATERATIO = 1100;

/// The voxels of an image of n_SliceVoxels voxels per slice and n_Slices slices. Checks at once
/// that the file holds the claim (raw), or that the compressed stream can (compressed), and
/// while reading that it does; a decompression that goes far beyond the claim is stopped.
/// Messages begin with n_What ("The volume file \"x\""). Throws Pramo::Error.
std::shared_ptr<VoxelSource> openVoxelFile(const std::string& n_What, const DataLayout& n_Layout,
                                           uint64_t n_SliceVoxels, uint64_t n_Slices);

/// The bytes deflated into one gzip member (n_Gzip) or one zlib stream, for tests and fuzz targets
/// that build compressed files.
std::string deflated(const std::string& n_Bytes, bool n_Gzip);

/// The component type a layout hands over.
inline ComponentType deliveredType(const DataLayout& n_Layout) {
  return n_Layout.scaled ? n_Layout.scaledTo : n_Layout.stored;
}

}  // namespace Pramo::Import
