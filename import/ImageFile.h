#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "volume/VoxelData.h"

// What the readers hand over: one scalar image as a file holds it. Nothing here depends on the
// image library that reads the files.

namespace Pramo::Import {

/// The scalar types a file's voxels may have.
enum class ComponentType : uint8_t {
  UInt8,
  Int8,
  UInt16,
  Int16,
  UInt32,
  Int32,
  UInt64,
  Int64,
  Float32,
  Float64
};

size_t componentSize(ComponentType n_Type);
bool isIntegerType(ComponentType n_Type);
/// "unsigned 8-bit integer", "32-bit float", ...
std::string componentName(ComponentType n_Type);

/// Where an image's voxels lie. The index axes i, j, k (i runs fastest in memory) each have a
/// voxel count, a spacing and a direction: a unit vector in patient coordinates, whose x points
/// towards the patient's left, y towards posterior and z towards superior.
struct ImageGeometry {
  std::array<uint64_t, 3> size{1, 1, 1};
  std::array<double, 3> spacing{1.0, 1.0, 1.0};
  /// direction[i]: the patient-coordinate direction in which index axis i grows.
  std::array<std::array<double, 3>, 3> direction{{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
  /// The position of voxel (0, 0, 0), in the spacing's unit.
  std::array<double, 3> origin{0.0, 0.0, 0.0};

  uint64_t voxelCount() const { return size[0] * size[1] * size[2]; }
};

/// Whether two grids hold the same voxels at the same places (up to the rounding that files with
/// single-precision headers show).
bool sameGrid(const ImageGeometry& n_A, const ImageGeometry& n_B);
/// "181 x 217 x 181 voxels, spacing 1 x 1 x 1"
std::string describeGrid(const ImageGeometry& n_Geometry);

/// One scalar image as read from a file or a DICOM series.
struct ImageFile {
  std::string path;
  /// "NIfTI", "NRRD", "MetaImage", "DICOM".
  std::string format;
  ImageGeometry geometry;
  ComponentType component = ComponentType::UInt8;
  /// geometry.voxelCount() voxels of `component`, index i fastest, then j, then k. Zeroed pages
  /// from the system, so a buffer that a short file never fills costs no memory.
  std::vector<unsigned char, Volume::DataStructures::ZeroedAllocator<unsigned char>> voxels;
  /// The header's text entries (NRRD key/value pairs, NIfTI fields such as aux_file).
  std::vector<std::pair<std::string, std::string>> header;
  /// What the reader did beyond reading, for the report (a 4-D file's first volume, ...).
  std::vector<std::string> notes;

  /// The header entry of that key, or an empty text.
  std::string headerValue(const std::string& n_Key) const;
};

/// Calls n_Visit(const T* voxels) with the voxels as their own scalar type.
template <typename F>
decltype(auto) visitVoxels(const ImageFile& n_Image, F&& n_Visit) {
  const unsigned char* data = n_Image.voxels.data();
  switch (n_Image.component) {
    case ComponentType::UInt8:
      return n_Visit(reinterpret_cast<const uint8_t*>(data));
    case ComponentType::Int8:
      return n_Visit(reinterpret_cast<const int8_t*>(data));
    case ComponentType::UInt16:
      return n_Visit(reinterpret_cast<const uint16_t*>(data));
    case ComponentType::Int16:
      return n_Visit(reinterpret_cast<const int16_t*>(data));
    case ComponentType::UInt32:
      return n_Visit(reinterpret_cast<const uint32_t*>(data));
    case ComponentType::Int32:
      return n_Visit(reinterpret_cast<const int32_t*>(data));
    case ComponentType::UInt64:
      return n_Visit(reinterpret_cast<const uint64_t*>(data));
    case ComponentType::Int64:
      return n_Visit(reinterpret_cast<const int64_t*>(data));
    case ComponentType::Float32:
      return n_Visit(reinterpret_cast<const float*>(data));
    case ComponentType::Float64:
      break;
  }
  return n_Visit(reinterpret_cast<const double*>(data));
}

/// One series of a DICOM folder.
struct DicomSeries {
  std::string uid;
  size_t files = 0;
  /// Its series description, modality and size, as far as the first file tells.
  std::string description;
};

/// The largest axis Pramo's grid holds (12-bit dimensions).
constexpr uint64_t MAXAXIS = 4095;

// The readers. Each throws Pramo::Error with a message that names the file and the problem: a
// file that cannot be read, an unknown format, complex, colour or vector voxels, an axis of more
// than MAXAXIS voxels, or more than n_MaxBytes of voxel memory. A 4-D file gives its first volume
// (and says so in `notes`).

/// NIfTI (.nii, .nii.gz, .hdr/.img), NRRD (.nrrd, .nhdr) or MetaImage (.mha, .mhd), chosen by
/// the file's ending, else by asking each reader. n_Kind names the file in messages ("volume").
ImageFile readImageFile(const std::string& n_Path, const std::string& n_Kind, uint64_t n_MaxBytes);
/// The DICOM series in a folder (not its subfolders), in the order of their UIDs.
std::vector<DicomSeries> listDicomSeries(const std::string& n_Directory);
/// One series of a DICOM folder, its slices in the order of their positions.
ImageFile readDicomSeries(const std::string& n_Directory, const DicomSeries& n_Series, uint64_t n_MaxBytes);

}  // namespace Pramo::Import
