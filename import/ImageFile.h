#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ports/Ports.h"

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

/// The geometry of voxels already in Pramo's grid order (index axis i is x, j is y, k is z, as an
/// array indexed [z][y][x] holds them), with the spacing along x, y, z: the directions under which
/// AxisOrder keeps the order as it is.
ImageGeometry gridOrderGeometry(const std::array<uint64_t, 3>& n_Size,
                                const std::array<double, 3>& n_Spacing);

/// Whether two grids hold the same voxels at the same places (up to the rounding that files with
/// single-precision headers show).
bool sameGrid(const ImageGeometry& n_A, const ImageGeometry& n_B);
/// "181 x 217 x 181 voxels, spacing 1 x 1 x 1"
std::string describeGrid(const ImageGeometry& n_Geometry);

/// Where an image's voxels come from: the slices (index k) of its first volume, read in order from
/// slice 0, as many passes as wanted. Sources read their files a part at a time, so that nothing
/// but what is asked for is held in memory.
class VoxelSource {
 public:
  virtual ~VoxelSource() = default;
  /// Starts a pass at slice 0.
  virtual void restart() = 0;
  /// Reads the next n_Slices slices into n_Out (each size[0]·size[1] voxels of the image's
  /// component, the machine's byte order). Throws Pramo::Error for data that is cut off or
  /// corrupt; a pass that reads the last slice has checked that the file holds all it claims.
  virtual void read(uint64_t n_Slices, unsigned char* n_Out) = 0;
};

/// Voxels already in memory (tests, and readers that can only read a file at once).
class MemorySource final : public VoxelSource {
 public:
  explicit MemorySource(std::vector<unsigned char> n_Bytes, uint64_t n_SliceBytes)
      : m_Bytes(std::move(n_Bytes)), m_SliceBytes(n_SliceBytes) {}
  void restart() override { m_Next = 0; }
  void read(uint64_t n_Slices, unsigned char* n_Out) override;

 private:
  std::vector<unsigned char> m_Bytes;
  uint64_t m_SliceBytes;
  uint64_t m_Next = 0;
};

/// One scalar image as read from a file or a DICOM series: its header, and where its voxels are.
struct ImageFile {
  std::string path;
  /// "NIfTI", "NRRD", "MetaImage", "DICOM".
  std::string format;
  ImageGeometry geometry;
  ComponentType component = ComponentType::UInt8;
  /// The voxels of the first volume: geometry.voxelCount() of `component`, index i fastest,
  /// then j, then k.
  std::shared_ptr<VoxelSource> voxels;
  /// Every file that reading the image opens: the header, its data file, the slices.
  std::vector<std::string> files;
  /// The header's text entries (NRRD key/value pairs, NIfTI fields such as aux_file).
  std::vector<std::pair<std::string, std::string>> header;
  /// What the reader did beyond reading, for the report (a 4-D file's first volume, ...).
  std::vector<std::string> notes;

  /// The header entry of that key, or an empty text.
  std::string headerValue(const std::string& n_Key) const;
  uint64_t sliceVoxels() const { return geometry.size[0] * geometry.size[1]; }
};

/// Calls n_Visit(T{}) with a value of the image's component type.
template <typename F>
decltype(auto) visitComponent(ComponentType n_Type, F&& n_Visit) {
  switch (n_Type) {
    case ComponentType::UInt8:
      return n_Visit(uint8_t{});
    case ComponentType::Int8:
      return n_Visit(int8_t{});
    case ComponentType::UInt16:
      return n_Visit(uint16_t{});
    case ComponentType::Int16:
      return n_Visit(int16_t{});
    case ComponentType::UInt32:
      return n_Visit(uint32_t{});
    case ComponentType::Int32:
      return n_Visit(int32_t{});
    case ComponentType::UInt64:
      return n_Visit(uint64_t{});
    case ComponentType::Int64:
      return n_Visit(int64_t{});
    case ComponentType::Float32:
      return n_Visit(float{});
    case ComponentType::Float64:
      break;
  }
  return n_Visit(double{});
}

/// Counts finished slices into whole percent steps of a progress window, fractions carried over;
/// false once the window has been closed.
class SliceSteps {
 public:
  SliceSteps(Interfaces::IProgressWin* n_Window, uint64_t n_Slices)
      : m_Window(n_Window), m_Share(100.0 / static_cast<double>(n_Slices ? n_Slices : 1)) {}
  bool sliceDone();

 private:
  Interfaces::IProgressWin* m_Window;
  double m_Share;
  double m_Account = 0.0;
};

/// The most bytes of voxels a pass holds at once (at least one slice).
constexpr uint64_t SLABBYTES = uint64_t{16} << 20;

/// One pass over the image's voxels: n_Visit(const T* values, uint64_t firstSlice, uint64_t
/// slices) for each slab of whole slices, in order, T being the image's component type. Steps
/// n_Progress (may be null) per whole percent of the slices and returns false once its window is
/// closed. Throws what the source throws.
template <typename T, typename F>
bool forEachSlab(const ImageFile& n_Image, Interfaces::IProgressWin* n_Progress, F&& n_Visit) {
  const uint64_t sliceVoxels = n_Image.sliceVoxels(), slices = n_Image.geometry.size[2];
  const uint64_t perSlab = std::max<uint64_t>(
      1, std::min<uint64_t>(slices, SLABBYTES / std::max<uint64_t>(1, sliceVoxels * sizeof(T))));
  std::vector<T> slab(static_cast<size_t>(perSlab * sliceVoxels));
  n_Image.voxels->restart();
  SliceSteps progress(n_Progress, slices);
  for (uint64_t k = 0; k < slices; k += perSlab) {
    const uint64_t count = std::min(perSlab, slices - k);
    n_Image.voxels->read(count, reinterpret_cast<unsigned char*>(slab.data()));
    n_Visit(static_cast<const T*>(slab.data()), k, count);
    for (uint64_t c = 0; c < count; ++c)
      if (!progress.sliceDone()) return false;
  }
  return true;
}

/// One series of a DICOM folder.
struct DicomSeries {
  std::string uid;
  size_t files = 0;
  /// Its files, by name.
  std::vector<std::string> paths;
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
/// The files that reading the image file reads, from its header as the reader parses it: the file,
/// its detached data file or the other file of a NIfTI pair (and any file its data-file lines
/// name). Never throws: a header that cannot be read gives the file alone.
std::vector<std::string> imageFilesOf(const std::string& n_Path);
/// The DICOM series in a folder (not its subfolders), in the order of their UIDs.
std::vector<DicomSeries> listDicomSeries(const std::string& n_Directory);
/// One series of a DICOM folder, its slices in the order of their positions. Each file's structure
/// is checked before it is decoded; slices at one position, and missing slices unless
/// n_AllowGaps (then filled with copies of the nearest slice, and said so in `notes`), are
/// refused.
ImageFile readDicomSeries(const std::string& n_Directory, const DicomSeries& n_Series, uint64_t n_MaxBytes,
                          bool n_AllowGaps = false);
/// The files that reading the folder's series n_Series reads (every series' where none is
/// given); none where the folder cannot be read.
std::vector<std::string> dicomFilesOf(const std::string& n_Directory,
                                      const std::optional<std::string>& n_Series);

}  // namespace Pramo::Import
