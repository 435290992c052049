// The only place that sees ITK: its image IO reads NIfTI, NRRD, MetaImage and DICOM series into
// ImageFile. Keeping ITK's headers to this file keeps them out of every other translation unit.
#include <gdcmTrace.h>
#include <itkGDCMImageIO.h>
#include <itkGDCMSeriesFileNames.h>
#include <itkImage.h>
#include <itkImageSeriesReader.h>
#include <itkMetaDataObject.h>
#include <itkMetaImageIO.h>
#include <itkNiftiImageIO.h>
#include <itkNrrdImageIO.h>
#include <nifti1_io.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <optional>

#include "import/ImageFile.h"
#include "import/Text.h"
#include "math/Error.h"

namespace Pramo::Import {

namespace {

namespace fs = std::filesystem;

/// ITK and GDCM write warnings to stderr on their own; the importer reports through its errors.
void silenceLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    itk::Object::GlobalWarningDisplayOff();
    nifti_set_debug_level(0);
    gdcm::Trace::SetWarning(false);
    gdcm::Trace::SetDebug(false);
    gdcm::Trace::SetError(false);
  });
}

bool endsWith(const std::string& n_Text, const std::string& n_End) {
  return n_Text.size() >= n_End.size() &&
         n_Text.compare(n_Text.size() - n_End.size(), n_End.size(), n_End) == 0;
}

/// ITK's messages carry the source location first; the description is what the user needs.
std::string describe(const itk::ExceptionObject& n_Error) {
  std::string text = n_Error.GetDescription();
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text.empty() ? std::string(n_Error.what()) : text;
}

std::optional<ComponentType> componentOf(itk::IOComponentEnum n_Type, size_t n_Size) {
  using C = itk::IOComponentEnum;
  const bool isSigned = n_Type == C::CHAR || n_Type == C::SHORT || n_Type == C::INT || n_Type == C::LONG ||
                        n_Type == C::LONGLONG;
  switch (n_Type) {
    case C::FLOAT:
      return ComponentType::Float32;
    case C::DOUBLE:
      return ComponentType::Float64;
    case C::UCHAR:
    case C::CHAR:
    case C::USHORT:
    case C::SHORT:
    case C::UINT:
    case C::INT:
    case C::ULONG:
    case C::LONG:
    case C::ULONGLONG:
    case C::LONGLONG:
      switch (n_Size) {
        case 1:
          return isSigned ? ComponentType::Int8 : ComponentType::UInt8;
        case 2:
          return isSigned ? ComponentType::Int16 : ComponentType::UInt16;
        case 4:
          return isSigned ? ComponentType::Int32 : ComponentType::UInt32;
        case 8:
          return isSigned ? ComponentType::Int64 : ComponentType::UInt64;
        default:
          return std::nullopt;
      }
    default:
      return std::nullopt;
  }
}

/// The reader for a file name's ending, or null where the ending says nothing.
itk::ImageIOBase::Pointer readerForEnding(const std::string& n_Path, std::string& n_Format) {
  const std::string name = lowerAscii(fs::path(n_Path).filename().string());
  const std::string bare = endsWith(name, ".gz") ? name.substr(0, name.size() - 3) : name;
  if (endsWith(bare, ".nii") || endsWith(bare, ".hdr") || endsWith(bare, ".img")) {
    n_Format = "NIfTI";
    return itk::NiftiImageIO::New().GetPointer();
  }
  if (endsWith(name, ".nrrd") || endsWith(name, ".nhdr")) {
    n_Format = "NRRD";
    return itk::NrrdImageIO::New().GetPointer();
  }
  if (endsWith(name, ".mha") || endsWith(name, ".mhd")) {
    n_Format = "MetaImage";
    return itk::MetaImageIO::New().GetPointer();
  }
  return nullptr;
}

/// The first of the three readers that knows the file by its content.
itk::ImageIOBase::Pointer readerForContent(const std::string& n_Path, std::string& n_Format) {
  const std::pair<const char*, itk::ImageIOBase::Pointer> readers[] = {
      {"NIfTI", itk::NiftiImageIO::New().GetPointer()},
      {"NRRD", itk::NrrdImageIO::New().GetPointer()},
      {"MetaImage", itk::MetaImageIO::New().GetPointer()}};
  for (const auto& [format, reader] : readers) {
    if (reader->CanReadFile(n_Path.c_str())) {
      n_Format = format;
      return reader;
    }
  }
  return nullptr;
}

void copyHeader(const itk::MetaDataDictionary& n_Dictionary, ImageFile& n_Image) {
  for (const std::string& key : n_Dictionary.GetKeys()) {
    std::string value;
    if (itk::ExposeMetaData<std::string>(n_Dictionary, key, value)) n_Image.header.emplace_back(key, value);
  }
}

std::string voxelCountText(const std::vector<uint64_t>& n_Size) {
  std::string text;
  for (size_t i = 0; i < n_Size.size(); ++i) text += (i ? " x " : "") + std::to_string(n_Size[i]);
  return text;
}

/// Refuses what Pramo's grid cannot hold before any voxel memory is taken.
void checkSize(const std::string& n_What, const std::vector<uint64_t>& n_Size, size_t n_ComponentBytes,
               uint64_t n_MaxBytes) {
  for (size_t i = 0; i < n_Size.size(); ++i) {
    if (n_Size[i] == 0) throw Error(n_What + " has no voxels along axis " + std::to_string(i + 1));
  }
  for (size_t i = 0; i < std::min<size_t>(3, n_Size.size()); ++i) {
    if (n_Size[i] > MAXAXIS) {
      throw Error(n_What + " has " + voxelCountText(n_Size) + " voxels: axis " + std::to_string(i + 1) +
                  " is longer than the " + std::to_string(MAXAXIS) +
                  " voxels Pramo's 12-bit grid dimensions hold");
    }
  }
  // The whole file's voxels are read, extra dimensions included; a product that overflows is
  // larger than any limit.
  long double bytes = static_cast<long double>(n_ComponentBytes);
  for (const uint64_t s : n_Size) bytes *= static_cast<long double>(s);
  if (bytes > static_cast<long double>(n_MaxBytes)) {
    throw Error(n_What + " has " + voxelCountText(n_Size) + " voxels, which need " +
                std::to_string(static_cast<uint64_t>(std::min<long double>(bytes, 1e18L) / 1e6L)) +
                " MB of memory to read; at most " + std::to_string(n_MaxBytes / 1000000) +
                " MB are available");
  }
}

void fillGeometry(const itk::ImageIOBase& n_Reader, ImageFile& n_Image) {
  const unsigned n = std::min(3u, n_Reader.GetNumberOfDimensions());
  for (unsigned i = 0; i < n; ++i) {
    n_Image.geometry.size[i] = n_Reader.GetDimensions(i);
    n_Image.geometry.spacing[i] = n_Reader.GetSpacing(i);
    n_Image.geometry.origin[i] = n_Reader.GetOrigin(i);
    const std::vector<double> direction = n_Reader.GetDirection(i);
    for (unsigned k = 0; k < 3; ++k)
      n_Image.geometry.direction[i][k] = k < direction.size() ? direction[k] : 0.0;
  }
}

std::string pixelTypeText(itk::IOPixelEnum n_Type) { return itk::ImageIOBase::GetPixelTypeAsString(n_Type); }

/// The bytes a file gives when read: its length, or for a gzip file the length of what it
/// unpacks to, counted up to n_Enough. Throws Pramo::Error for a cut-off compressed stream.
uint64_t availableBytes(const std::string& n_What, const std::string& n_Path, uint64_t n_Enough) {
  std::error_code ec;
  if (!lowerAscii(n_Path).ends_with(".gz")) {
    const uint64_t size = fs::file_size(n_Path, ec);
    if (ec) throw Error(n_What + " cannot be read: " + inQuotes(n_Path) + " " + ec.message());
    return size;
  }
  gzFile file = gzopen(n_Path.c_str(), "rb");
  if (file == nullptr) throw Error(n_What + " cannot be opened: " + inQuotes(n_Path));
  std::vector<char> buffer(1 << 16);
  uint64_t total = 0;
  int read = 0;
  while (total < n_Enough && (read = gzread(file, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0)
    total += static_cast<uint64_t>(read);
  int error = Z_OK;
  gzerror(file, &error);
  const int closed = gzclose(file);
  if (read < 0 || (error != Z_OK && error != Z_STREAM_END) || (total < n_Enough && closed != Z_OK))
    throw Error(n_What + " cannot be read: its compressed data is cut off or corrupt");
  return total;
}

/// Where a text header names its voxel data: the value of the data-file entry (empty: none), and
/// the length of the header up to and including that entry's line.
struct DataFileEntry {
  std::string value;
  uint64_t headerLength = 0;
  bool compressed = false;
};

/// Reads a text header's "KEY<separator>VALUE" lines (NRRD "data file: X", MetaImage
/// "ElementDataFile = X"), up to its first empty line or 1 MB.
DataFileEntry dataFileEntry(const std::string& n_Path, char n_Separator,
                            const std::vector<std::string>& n_Keys) {
  DataFileEntry entry;
  std::ifstream in(n_Path, std::ios::binary);
  std::string line;
  uint64_t offset = 0;
  while (offset < (1u << 20) && std::getline(in, line)) {
    offset += line.size() + 1;
    if (trimmed(line).empty()) break;
    const size_t separator = line.find(n_Separator);
    if (separator == std::string::npos) continue;
    const std::string key = trimmed(line.substr(0, separator)), value = trimmed(line.substr(separator + 1));
    if (key == "CompressedData") entry.compressed = lowerAscii(value) == "true";
    if (std::find(n_Keys.begin(), n_Keys.end(), key) != n_Keys.end()) {
      entry.value = value;
      entry.headerLength = offset;
      break;
    }
  }
  return entry;
}

/// The one file a detached header names for its data. Lists and patterns of files are refused,
/// and so is anything but a regular file, so that a header cannot make the reader wait on a
/// device or a pipe.
std::string detachedDataFile(const std::string& n_What, const std::string& n_Header,
                             const std::string& n_Value) {
  if (n_Value.find_first_of(" \t%") != std::string::npos || lowerAscii(n_Value) == "list" ||
      lowerAscii(n_Value).rfind("list ", 0) == 0) {
    throw Error(n_What + " spreads its voxels over several files (" + inQuotes(n_Value) +
                "); Pramo reads the voxels of a detached header from one file");
  }
  const fs::path file =
      fs::path(n_Value).is_absolute() ? fs::path(n_Value) : fs::path(n_Header).parent_path() / n_Value;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    throw Error(n_What + " has no data file: " + inQuotes(file.string()) +
                " is missing or is not a regular file");
  }
  return file.string();
}

/// ITK's NIfTI reader aborts the process on a transform with numbers that are not finite, and
/// its matrix decomposition does not end on huge ones; such a header is refused before ITK sees
/// it. niftilib reads the header, as it does for ITK. The bounds are far beyond any scanner's:
/// a million millimetres per voxel, a billion for a position.
void checkNiftiHeader(const std::string& n_What, const std::string& n_Path) {
  int swapped = 0;
  nifti_1_header* header = nifti_read_header(n_Path.c_str(), &swapped, 0);
  if (header == nullptr) return;  // ITK's reader says what is wrong
  bool sane = true;
  const auto within = [&sane](float n_Value, double n_Bound) {
    sane = sane && std::isfinite(n_Value) && std::fabs(n_Value) <= n_Bound;
  };
  for (int i = 0; i < 4; ++i) within(header->pixdim[i], 1e6);
  within(header->scl_slope, 1e30);
  within(header->scl_inter, 1e30);
  if (header->qform_code > 0) {
    for (const float v : {header->quatern_b, header->quatern_c, header->quatern_d}) within(v, 1e6);
    for (const float v : {header->qoffset_x, header->qoffset_y, header->qoffset_z}) within(v, 1e9);
  }
  if (header->sform_code > 0) {
    for (const float* row : {header->srow_x, header->srow_y, header->srow_z}) {
      for (int i = 0; i < 3; ++i) within(row[i], 1e6);
      within(row[3], 1e9);
    }
  }
  std::free(header);
  if (!sane) {
    throw Error(n_What +
                " is corrupt: its header holds spacing, scaling or transform values that are not finite "
                "or far beyond any scan");
  }
}

/// Where a file's voxels lie: the file and the offset of the first voxel; `checkLength` where
/// the reader would not refuse a file that ends early itself (NIfTI's and MetaImage's readers
/// leave the rest of the buffer as it was; NRRD's refuses such files).
struct DataLocation {
  std::string file;
  uint64_t offset = 0;
  bool checkLength = false;
};

/// Looked at before the reader opens anything, so that a detached header cannot point it at a
/// device, a pipe or a list of files.
DataLocation dataLocation(const std::string& n_What, const ImageFile& n_Image) {
  DataLocation location{n_Image.path, 0, false};
  if (n_Image.format == "NIfTI") {
    const std::string name = lowerAscii(n_Image.path);
    if (name.ends_with(".hdr") || name.ends_with(".hdr.gz")) {
      const size_t at = name.rfind(".hdr");
      location.file = n_Image.path.substr(0, at) + (n_Image.path[at + 1] == 'H' ? ".IMG" : ".img") +
                      n_Image.path.substr(at + 4);
    }
    location.checkLength = true;
  } else if (n_Image.format == "MetaImage") {
    const DataFileEntry entry = dataFileEntry(n_Image.path, '=', {"ElementDataFile"});
    if (entry.value == "LOCAL") {
      location.offset = entry.headerLength;
    } else if (!entry.value.empty()) {
      location.file = detachedDataFile(n_What, n_Image.path, entry.value);
    }
    location.checkLength = !entry.value.empty() && !entry.compressed;
  } else if (n_Image.format == "NRRD") {
    const DataFileEntry entry = dataFileEntry(n_Image.path, ':', {"data file", "datafile"});
    if (!entry.value.empty()) location.file = detachedDataFile(n_What, n_Image.path, entry.value);
  }
  std::error_code ec;
  if (!fs::is_regular_file(location.file, ec)) {
    throw Error(n_What + " has no data file: " + inQuotes(location.file) +
                " is missing or is not a regular file");
  }
  return location;
}

/// Refuses a file whose voxel data ends before its last voxel.
void checkComplete(const std::string& n_What, const ImageFile& n_Image, DataLocation n_Location,
                   uint64_t n_DataBytes) {
  if (!n_Location.checkLength) return;
  if (n_Image.format == "NIfTI") {
    const double voxOffset = std::atof(n_Image.headerValue("vox_offset").c_str());
    n_Location.offset = voxOffset > 0.0 && std::isfinite(voxOffset) ? static_cast<uint64_t>(voxOffset) : 0;
  }
  const uint64_t needed = n_Location.offset + n_DataBytes;
  const uint64_t available = availableBytes(n_What, n_Location.file, needed);
  if (available < needed) {
    throw Error(n_What + " ends before its last voxel: its voxels need " + std::to_string(needed) +
                " bytes, " +
                (n_Location.file == n_Image.path ? std::string("the file") : inQuotes(n_Location.file)) +
                " gives " + std::to_string(available));
  }
}

}  // namespace

ImageFile readImageFile(const std::string& n_Path, const std::string& n_Kind, uint64_t n_MaxBytes) {
  silenceLibraries();
  const std::string what = "The " + n_Kind + " file " + inQuotes(n_Path);
  std::error_code ec;
  const auto status = fs::status(n_Path, ec);
  if (status.type() == fs::file_type::not_found)
    throw Error(what + " cannot be opened: the file does not exist");
  if (!fs::is_regular_file(status)) throw Error(what + " cannot be opened: it is not a regular file");

  ImageFile image;
  image.path = n_Path;
  try {
    itk::ImageIOBase::Pointer reader = readerForEnding(n_Path, image.format);
    if (!reader) reader = readerForContent(n_Path, image.format);
    if (!reader) {
      throw Error(what + " is in no format Pramo imports (NIfTI .nii/.nii.gz, NRRD .nrrd/.nhdr, " +
                  "MetaImage .mha/.mhd, a DICOM folder, or Pramo's own .dat)");
    }
    if (!reader->CanReadFile(n_Path.c_str()))
      throw Error(what + " is not a readable " + image.format + " file");
    const DataLocation location = dataLocation(what, image);
    if (image.format == "NIfTI") checkNiftiHeader(what, n_Path);
    reader->SetFileName(n_Path);
    reader->ReadImageInformation();

    const unsigned dimensions = reader->GetNumberOfDimensions();
    if (dimensions == 0) throw Error(what + " has no dimensions");
    const itk::IOPixelEnum pixel = reader->GetPixelType();
    if (pixel == itk::IOPixelEnum::COMPLEX) {
      throw Error(what + " holds complex voxels; Pramo reads one real value per voxel");
    }
    if (pixel != itk::IOPixelEnum::SCALAR || reader->GetNumberOfComponents() != 1) {
      throw Error(what + " holds " + pixelTypeText(pixel) + " voxels of " +
                  std::to_string(reader->GetNumberOfComponents()) +
                  " components (colour or vector data); Pramo reads one value per voxel");
    }
    const auto component = componentOf(reader->GetComponentType(), reader->GetComponentSize());
    if (!component) {
      throw Error(what + " holds voxels of the type " +
                  itk::ImageIOBase::GetComponentTypeAsString(reader->GetComponentType()) +
                  ", which Pramo does not read");
    }
    image.component = *component;

    std::vector<uint64_t> size(dimensions);
    for (unsigned i = 0; i < dimensions; ++i) size[i] = reader->GetDimensions(i);
    checkSize(what, size, componentSize(image.component), n_MaxBytes);
    fillGeometry(*reader, image);
    copyHeader(reader->GetMetaDataDictionary(), image);

    uint64_t allVoxels = 1, volumes = 1;
    for (unsigned i = 0; i < dimensions; ++i) {
      allVoxels *= size[i];
      if (i >= 3) volumes *= size[i];
    }
    try {
      image.voxels.resize(static_cast<size_t>(allVoxels * componentSize(image.component)));
    } catch (const std::bad_alloc&) {
      throw Error(what + " is too large: the memory for its " + voxelCountText(size) +
                  " voxels cannot be had");
    }
    itk::ImageIORegion region(dimensions);
    for (unsigned i = 0; i < dimensions; ++i) {
      region.SetIndex(i, 0);
      region.SetSize(i, size[i]);
    }
    // A NIfTI file with a scale is read as float; on disk its voxels keep their own width.
    uint64_t fileBytes = image.voxels.size();
    if (image.format == "NIfTI") {
      const long bitsPerVoxel = std::atol(image.headerValue("bitpix").c_str());
      if (bitsPerVoxel > 0 && bitsPerVoxel % 8 == 0)
        fileBytes = allVoxels * static_cast<uint64_t>(bitsPerVoxel / 8);
    }
    checkComplete(what, image, location, fileBytes);
    reader->SetIORegion(region);
    reader->Read(image.voxels.data());
    if (volumes > 1) {
      // The extra dimensions run slowest: the first volume is the front of the buffer.
      image.voxels.resize(static_cast<size_t>(image.geometry.voxelCount() * componentSize(image.component)));
      image.notes.push_back(n_Kind + " " + inQuotes(fs::path(n_Path).filename().string()) + " has " +
                            std::to_string(dimensions) + " dimensions (" + voxelCountText(size) +
                            "): the first of its " + std::to_string(volumes) + " volumes is taken");
    }
  } catch (const itk::ExceptionObject& e) {
    throw Error(what + " cannot be read as " + (image.format.empty() ? "an image" : image.format) + ": " +
                describe(e));
  }
  return image;
}

std::vector<DicomSeries> listDicomSeries(const std::string& n_Directory) {
  silenceLibraries();
  const std::string what = "The DICOM folder " + inQuotes(n_Directory);
  std::vector<DicomSeries> list;
  try {
    auto names = itk::GDCMSeriesFileNames::New();
    names->SetUseSeriesDetails(false);
    names->SetRecursive(false);
    names->SetDirectory(n_Directory);
    std::vector<std::string> uids = names->GetSeriesUIDs();
    std::sort(uids.begin(), uids.end());
    for (const std::string& uid : uids) {
      DicomSeries series;
      series.uid = uid;
      const auto files = names->GetFileNames(uid);
      series.files = files.size();
      if (!files.empty()) {
        auto io = itk::GDCMImageIO::New();
        io->SetFileName(files.front());
        try {
          io->ReadImageInformation();
          std::string description, modality;
          itk::ExposeMetaData<std::string>(io->GetMetaDataDictionary(), "0008|103e", description);
          itk::ExposeMetaData<std::string>(io->GetMetaDataDictionary(), "0008|0060", modality);
          series.description = trimmed(modality);
          if (!trimmed(description).empty())
            series.description += (series.description.empty() ? "" : ", ") + trimmed(description);
          series.description += (series.description.empty() ? "" : ", ") +
                                std::to_string(io->GetDimensions(0)) + " x " +
                                std::to_string(io->GetDimensions(1)) + " pixels";
        } catch (const itk::ExceptionObject&) {
          series.description = "unreadable first file";
        }
      }
      list.push_back(std::move(series));
    }
  } catch (const itk::ExceptionObject& e) {
    throw Error(what + " cannot be read: " + describe(e));
  }
  return list;
}

ImageFile readDicomSeries(const std::string& n_Directory, const DicomSeries& n_Series, uint64_t n_MaxBytes) {
  silenceLibraries();
  const std::string what = "The DICOM series " + n_Series.uid + " in " + inQuotes(n_Directory);
  ImageFile image;
  image.path = n_Directory;
  image.format = "DICOM";
  try {
    auto names = itk::GDCMSeriesFileNames::New();
    names->SetUseSeriesDetails(false);
    names->SetRecursive(false);
    names->SetDirectory(n_Directory);
    const std::vector<std::string> files = names->GetFileNames(n_Series.uid);
    if (files.empty()) throw Error(what + " holds no files");

    // The first slice tells the pixel kind and the slice size before the series is read.
    auto first = itk::GDCMImageIO::New();
    first->SetFileName(files.front());
    first->ReadImageInformation();
    const itk::IOPixelEnum pixel = first->GetPixelType();
    if (pixel != itk::IOPixelEnum::SCALAR || first->GetNumberOfComponents() != 1) {
      throw Error(what + " holds " + pixelTypeText(pixel) + " pixels of " +
                  std::to_string(first->GetNumberOfComponents()) +
                  " components (colour data); Pramo reads one value per voxel");
    }
    std::vector<uint64_t> size = {first->GetDimensions(0), first->GetDimensions(1),
                                  first->GetNumberOfDimensions() > 2 && first->GetDimensions(2) > 1
                                      ? first->GetDimensions(2)
                                      : files.size()};
    checkSize(what, size, sizeof(float), n_MaxBytes);

    // Rescaled values (CT in Hounsfield units) are whole numbers below 2^24 and so exact in float.
    using Image = itk::Image<float, 3>;
    auto reader = itk::ImageSeriesReader<Image>::New();
    auto io = itk::GDCMImageIO::New();
    reader->SetImageIO(io);
    reader->SetFileNames(files);
    reader->Update();
    const Image* read = reader->GetOutput();
    const auto region = read->GetLargestPossibleRegion();
    for (unsigned i = 0; i < 3; ++i) size[i] = region.GetSize(i);
    checkSize(what, size, sizeof(float), n_MaxBytes);
    image.component = ComponentType::Float32;
    for (unsigned i = 0; i < 3; ++i) {
      image.geometry.size[i] = size[i];
      image.geometry.spacing[i] = read->GetSpacing()[i];
      image.geometry.origin[i] = read->GetOrigin()[i];
      for (unsigned k = 0; k < 3; ++k) image.geometry.direction[i][k] = read->GetDirection()[k][i];
    }
    const size_t bytes = static_cast<size_t>(image.geometry.voxelCount() * sizeof(float));
    image.voxels.resize(bytes);
    std::copy_n(reinterpret_cast<const unsigned char*>(read->GetBufferPointer()), bytes, image.voxels.data());
    copyHeader(io->GetMetaDataDictionary(), image);
  } catch (const itk::ExceptionObject& e) {
    throw Error(what + " cannot be read: " + describe(e));
  } catch (const std::bad_alloc&) {
    throw Error(what + " is too large: the memory for its voxels cannot be had");
  }
  return image;
}

}  // namespace Pramo::Import
