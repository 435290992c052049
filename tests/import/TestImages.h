#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Small image files for the importer's tests: written with ITK itself (the only test source that
// sees ITK), or by hand as text headers.

namespace Pramo::Testing {

/// A test image: voxels with index i fastest, then j, then k; direction[i] is the patient-space
/// (left, posterior, superior) direction of index axis i.
struct TestImage {
  std::array<uint64_t, 3> size{1, 1, 1};
  std::array<double, 3> spacing{1.0, 1.0, 1.0};
  std::array<double, 3> origin{0.0, 0.0, 0.0};
  std::array<std::array<double, 3>, 3> direction{{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
  std::vector<double> values;

  double at(uint64_t i, uint64_t j, uint64_t k) const { return values[i + size[0] * (j + size[1] * k)]; }
};

/// The voxel kinds the ITK writer can store.
enum class PixelKind { Int16, UInt8, Float32 };

/// Writes the image with ITK's writer for the file's ending (.nii, .nii.gz, .nrrd, .nhdr, .mha,
/// .mhd), the values converted to the pixel kind.
void writeWithItk(const std::string& n_Path, const TestImage& n_Image, PixelKind n_Kind = PixelKind::Int16);

/// Writes one DICOM file per slice k into n_Folder as a CT series with the given series UID
/// (int16 values, slice positions from the origin and direction).
void writeDicomSeries(const std::string& n_Folder, const TestImage& n_Image, const std::string& n_SeriesUid,
                      const std::string& n_FilePrefix = "slice");
/// The same with a rescale (GDCM stores (v - intercept) / slope; a whole slope) and each slice k moved by
/// k · n_Tilt in patient space beside its place along the third direction, as a tilted gantry does.
void writeDicomSeries(const std::string& n_Folder, const TestImage& n_Image, const std::string& n_SeriesUid,
                      double n_Slope, double n_Intercept, const std::array<double, 3>& n_Tilt);

/// A DICOM series as ITK's own series reader reads it (series file names, then the series reader
/// into float), the way the importer read series before it read them slice by slice.
struct ItkSeries {
  std::array<uint64_t, 3> size{};
  std::array<double, 3> spacing{}, origin{};
  /// direction[i]: the direction of index axis i.
  std::array<std::array<double, 3>, 3> direction{};
  std::vector<float> voxels;
};
ItkSeries readDicomSeriesWithItk(const std::string& n_Folder);

/// Writes a colour (RGB) image of that size with ITK (NIfTI or MetaImage by ending).
void writeRgbWithItk(const std::string& n_Path, const std::array<uint64_t, 3>& n_Size);
/// Writes a complex image of that size with ITK.
void writeComplexWithItk(const std::string& n_Path, const std::array<uint64_t, 3>& n_Size);

/// The voxel count of every value of a label image, read with ITK's own reader.
std::map<int64_t, uint64_t> countValuesWithItk(const std::string& n_Path);

/// The voxels of a file as ITK's own image IO reads them, all of them, in the type ITK gives
/// (n_ComponentBytes: that type's size).
std::vector<unsigned char> readVoxelsWithItk(const std::string& n_Path, size_t& n_ComponentBytes);

/// The little-endian bytes of the values as int16.
std::string int16Bytes(const std::vector<double>& n_Values);

}  // namespace Pramo::Testing
