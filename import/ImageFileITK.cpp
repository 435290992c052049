// The only place that sees ITK: its image IO reads NIfTI, NRRD, MetaImage and DICOM series into
// ImageFile. Keeping ITK's headers to this file keeps them out of every other translation unit.
#include <gdcmTrace.h>
#include <itkGDCMImageIO.h>
#include <itkImage.h>
#include <itkMetaDataObject.h>
#include <itkMetaImageIO.h>
#include <itkNiftiImageIO.h>
#include <itkNrrdImageIO.h>
#include <nifti1_io.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>

#include "import/DicomFile.h"
#include "import/ImageFile.h"
#include "import/Text.h"
#include "import/TextHeaders.h"
#include "import/VoxelFile.h"
#include "math/Error.h"
#include "math/RegularFile.h"

namespace Pramo::Import {

namespace {

namespace fs = std::filesystem;

/// ITK and GDCM write warnings to stderr on their own; the importer reports through its errors.
void silenceLibraries() {
  // The switches are global to the process, so they are set once, however many imports run;
  // call_once also makes a concurrent first caller wait until they are set.
  static std::once_flag once;
  std::call_once(once, [] {
    itk::Object::GlobalWarningDisplayOff();
    nifti_set_debug_level(0);
    gdcm::Trace::SetWarning(false);
    gdcm::Trace::SetDebug(false);
    gdcm::Trace::SetError(false);
  });
}

// The length test has to come first: for a text shorter than n_End the subtraction would wrap
// around and compare would throw.
bool endsWith(const std::string& n_Text, const std::string& n_End) {
  return n_Text.size() >= n_End.size() &&
         n_Text.compare(n_Text.size() - n_End.size(), n_End.size(), n_End) == 0;
}

/// ITK's messages carry the source location first; the description is what the user needs.
std::string describe(const itk::ExceptionObject& n_Error) {
  // Trailing white space is cut so that the description can end a sentence of ours; if nothing
  // remains, the full what() text is better than an empty reason.
  std::string text = n_Error.GetDescription();
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text.empty() ? std::string(n_Error.what()) : text;
}

// Integers are mapped by their size in bytes and not by their C name, because a long has 4 or 8
// bytes depending on the platform: LONG with size 8 becomes Int64, with size 4 Int32. The name
// decides just the sign. No value means a type or width that has no ComponentType, which callers
// must refuse.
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
  // Just the NIfTI endings are tested on the name without .gz: "Scan.NII.gz" becomes "scan.nii"
  // and matches, while "scan.nrrd.gz" matches nothing here and is left to readerForContent.
  // n_Format is set only together with a reader, so it stays as it was when null is returned.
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
  // The array's order is the order of precedence: a file that two readers would accept goes to the
  // earlier one. As in readerForEnding, n_Format changes only when a reader is found.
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
  // ExposeMetaData gives false for an entry that is not stored as a string, so numbers and
  // matrices in the dictionary are left out of the header texts.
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
  // Zero is refused along every axis, the fourth and later included. Without this a single zero
  // would make the product below zero and let any other extent pass the memory limit.
  for (size_t i = 0; i < n_Size.size(); ++i) {
    if (n_Size[i] == 0) throw Error(n_What + " has no voxels along axis " + std::to_string(i + 1));
  }
  // The grid limit concerns the three spatial axes; a fourth axis, such as time, may be longer
  // because just its first volume is kept.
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
  // 256 x 256 x 180 voxels of 2 bytes give 23,592,960 bytes, reported as 23 MB. Passing this test
  // also means that the voxel count fits 64 bits, which the callers' integer products of the same
  // sizes rely on.
  for (const uint64_t s : n_Size) bytes *= static_cast<long double>(s);
  if (bytes > static_cast<long double>(n_MaxBytes)) {
    // The cap of 1e18 keeps the conversion to a 64-bit integer defined when the product is far
    // larger; the message then shows the capped figure.
    throw Error(n_What + " has " + voxelCountText(n_Size) + " voxels, which need " +
                std::to_string(static_cast<uint64_t>(std::min<long double>(bytes, 1e18L) / 1e6L)) +
                " MB of memory to read; at most " + std::to_string(n_MaxBytes / 1000000) +
                " MB are available");
  }
}

void fillGeometry(const itk::ImageIOBase& n_Reader, ImageFile& n_Image) {
  // Axes that the reader does not have keep ImageGeometry's defaults, so a 2-D image becomes one
  // slice with spacing 1 along z. Its two direction vectors have two entries each and get 0 as
  // their third component.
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

/// A data file named by a header: one file, relative to the header's folder. Lists and patterns
/// of files are refused, and so is anything but a regular file, so that a header cannot make the
/// reader wait on a device or a pipe.
std::string detachedDataFile(const std::string& n_What, const std::string& n_Header,
                             const std::string& n_Value) {
  // White space separates the parts of a file list or numbered pattern and a percent sign marks
  // the number's place in the pattern, so either one means more than one file. The test looks at
  // the characters alone, so a single file name containing a space is refused too.
  if (n_Value.find_first_of(" \t%") != std::string::npos || lowerAscii(n_Value) == "list" ||
      lowerAscii(n_Value).rfind("list ", 0) == 0) {
    throw Error(n_What + " spreads its voxels over several files (" + inQuotes(n_Value) +
                "); Pramo reads the voxels of a detached header from one file");
  }
  // A relative name is looked up beside the header and not in the working directory:
  // "scans/brain.nhdr" naming "brain.raw" gives "scans/brain.raw".
  const fs::path file =
      fs::path(n_Value).is_absolute() ? fs::path(n_Value) : fs::path(n_Header).parent_path() / n_Value;
  std::error_code ec;
  // Symbolic links are followed, so a link to a regular file passes. A failed query gives false
  // and is refused like a missing file.
  if (!fs::is_regular_file(file, ec)) {
    throw Error(n_What + " has no data file: " + inQuotes(file.string()) +
                " is missing or is not a regular file");
  }
  return file.string();
}

/// Every file that a header's data-file lines name in any spelling must be a regular file where it
/// exists, whatever the reader makes of the line: none can then block a read.
void refuseSpecialDataFiles(const std::string& n_What, const std::string& n_Header,
                            const std::vector<std::string>& n_Mentions) {
  // Looser than detachedDataFile on purpose of its input: a mention may be a pattern or a list
  // keyword and name no file at all, so what does not exist is passed over. An existing directory,
  // pipe or device is refused. This has to run before the reader is given the header.
  for (const std::string& value : n_Mentions) {
    if (value.empty() || value == "LOCAL") continue;
    const fs::path file =
        fs::path(value).is_absolute() ? fs::path(value) : fs::path(n_Header).parent_path() / value;
    std::error_code ec;
    const auto status = fs::status(file, ec);
    if (ec || status.type() == fs::file_type::not_found || status.type() == fs::file_type::regular) continue;
    throw Error(n_What + " has no data file: " + inQuotes(file.string()) + " is " +
                Tools::fileTypeText(status.type()) + ", not a regular file");
  }
}

/// ITK's NIfTI reader aborts the process on a transform with numbers that are not finite, and
/// its matrix decomposition does not end on huge ones; such a header is refused before ITK sees
/// it. niftilib reads the header, as it does for ITK. The bounds are far beyond any scanner's:
/// a million millimetres per voxel, a billion for a position.
void checkNiftiHeader(const std::string& n_What, const nifti_1_header& n_Header) {
  bool sane = true;
  // Collects the result over all fields instead of throwing at the first, so one message serves
  // them all. The finite test is needed beside the bound to state that NaN and infinity fail.
  const auto within = [&sane](float n_Value, double n_Bound) {
    sane = sane && std::isfinite(n_Value) && std::fabs(n_Value) <= n_Bound;
  };
  // pixdim[0] holds the sign factor of the quaternion transform and 1 to 3 the voxel spacings; the
  // later entries belong to time and further axes and are not tested.
  for (int i = 0; i < 4; ++i) within(n_Header.pixdim[i], 1e6);
  within(n_Header.scl_slope, 1e30);
  within(n_Header.scl_inter, 1e30);
  // The bound keeps niftiLayout's conversion of this float to an unsigned 64-bit offset within
  // range, as 1e18 is below the type's maximum of about 1.8e19.
  within(n_Header.vox_offset, 1e18);
  // The quaternion fields have a meaning only with a positive code. Leftover numbers in an unused
  // transform therefore do not refuse the file; the same holds for the matrix rows below.
  if (n_Header.qform_code > 0) {
    for (const float v : {n_Header.quatern_b, n_Header.quatern_c, n_Header.quatern_d}) within(v, 1e6);
    for (const float v : {n_Header.qoffset_x, n_Header.qoffset_y, n_Header.qoffset_z}) within(v, 1e9);
  }
  if (n_Header.sform_code > 0) {
    // Each row holds three matrix entries and then a translation, hence the smaller bound for the
    // first three and the position bound for the fourth.
    for (const float* row : {n_Header.srow_x, n_Header.srow_y, n_Header.srow_z}) {
      for (int i = 0; i < 3; ++i) within(row[i], 1e6);
      within(row[3], 1e9);
    }
  }
  if (!sane) {
    throw Error(n_What +
                " is corrupt: its header holds spacing, scaling or transform values that are not finite "
                "or far beyond any scan");
  }
}

/// NIfTI's data types as Pramo's component types.
std::optional<ComponentType> niftiComponent(int n_DataType) {
  // Complex, colour and extended-precision types end in the default; niftiLayout turns the missing
  // value into an error that gives the type's number.
  switch (n_DataType) {
    case DT_UINT8:
      return ComponentType::UInt8;
    case DT_INT8:
      return ComponentType::Int8;
    case DT_UINT16:
      return ComponentType::UInt16;
    case DT_INT16:
      return ComponentType::Int16;
    case DT_UINT32:
      return ComponentType::UInt32;
    case DT_INT32:
      return ComponentType::Int32;
    case DT_UINT64:
      return ComponentType::UInt64;
    case DT_INT64:
      return ComponentType::Int64;
    case DT_FLOAT32:
      return ComponentType::Float32;
    case DT_FLOAT64:
      return ComponentType::Float64;
    default:
      return std::nullopt;
  }
}

// A file that cannot be opened or has fewer than two bytes counts as not compressed. Reading the
// content matters because a name ending in .gz does not prove that the data is gzip.
bool startsWithGzipMagic(const std::string& n_Path) {
  Tools::RegularFile file(n_Path);
  unsigned char magic[2] = {0, 0};
  return file.isOpen() && ::pread(file.descriptor(), magic, 2, 0) == 2 && magic[0] == 0x1F &&
         magic[1] == 0x8B;
}

/// The .img of a NIfTI pair given by its .hdr (or the file itself), and the header of one given by
/// its .img.
std::pair<std::string, std::string> niftiPair(const std::string& n_Path) {
  // Returns header and data file in that order. "brain.img.gz" gives "brain.hdr.gz" and
  // "brain.img.gz"; "brain.nii" gives itself twice, which callers read as a single file. The
  // position is found in the lowered copy and used in the original, so lowering must not change
  // the length.
  const std::string name = lowerAscii(n_Path);
  for (const auto& [from, to] : {std::pair{".hdr", ".img"}, std::pair{".img", ".hdr"}}) {
    const size_t at = name.rfind(from);
    if (at == std::string::npos ||
        (at + 4 != name.size() && name.compare(at + 4, std::string::npos, ".gz") != 0))
      continue;
    // The letter after the dot decides the partner's case as a whole: "BRAIN.HDR" looks for
    // "BRAIN.IMG". On a case-sensitive file system the other spelling would not be found.
    const bool upper = n_Path[at + 1] == 'H' || n_Path[at + 1] == 'I';
    std::string other = to;
    if (upper) other = lowerAscii(other) == ".img" ? ".IMG" : ".HDR";
    // The tail after the four characters of the ending is carried over, so a .gz stays on the
    // partner.
    const std::string partner = n_Path.substr(0, at) + other + n_Path.substr(at + 4);
    return std::string(from) == ".hdr" ? std::pair{n_Path, partner} : std::pair{partner, n_Path};
  }
  return {n_Path, n_Path};
}

/// A NIfTI header as niftilib reads it for ITK, checked; whether its bytes are swapped.
struct NiftiHeader {
  nifti_1_header fields{};
  bool swapped = false;
};

NiftiHeader readNiftiHeader(const std::string& n_What, const std::string& n_Path) {
  int swapped = 0;
  // The header comes back in the machine's byte order, with swapped telling that the file's order
  // was the other one; the voxels still need that flag. The last argument turns off niftilib's own
  // validity check, and checkNiftiHeader tests the fields instead.
  nifti_1_header* header = nifti_read_header(niftiPair(n_Path).first.c_str(), &swapped, 0);
  if (header == nullptr) throw Error(n_What + " is not a readable NIfTI file");
  // niftilib allocates the header with malloc and the caller owns it. It is copied and freed
  // before checkNiftiHeader runs, because that may throw and the memory would be lost.
  NiftiHeader result{*header, swapped != 0};
  std::free(header);
  checkNiftiHeader(n_What, result.fields);
  return result;
}

/// Where a NIfTI file's voxels lie and how they are stored, from niftilib's reading of the
/// header, with ITK's scaling rule: integers are scaled into float where ITK reports float.
DataLayout niftiLayout(const std::string& n_What, const std::string& n_Path, const NiftiHeader& n_Header,
                       ComponentType n_Reported, uint64_t n_AllVoxels) {
  const std::string dataFile = niftiPair(n_Path).second;
  const nifti_1_header& copy = n_Header.fields;
  const int swapped = n_Header.swapped;
  const auto stored = niftiComponent(copy.datatype);
  if (!stored) {
    throw Error(n_What + " holds voxels of the NIfTI data type " + std::to_string(copy.datatype) +
                ", which Pramo does not read");
  }
  DataLayout layout;
  layout.file = dataFile;
  layout.headerFile = n_Path;
  layout.stored = *stored;
  layout.swapped = swapped != 0;
  // Counted in the stored type and over all volumes, not in the type delivered: 64 x 64 x 30 x 100
  // voxels of Int16 are 24,576,000 bytes, even when they are handed out as floats.
  layout.dataBytes = n_AllVoxels * componentSize(*stored);
  // Both the name and the first bytes must say gzip; a plain file that merely ends in .gz is read
  // as raw.
  layout.coding = lowerAscii(dataFile).ends_with(".gz") && startsWithGzipMagic(dataFile)
                      ? DataLayout::Coding::Gzip
                      : DataLayout::Coding::Raw;
  if (copy.vox_offset >= 0.0f) {
    layout.offset = static_cast<uint64_t>(copy.vox_offset);
  } else {
    // niftilib's rule for a negative offset: the voxels are the end of the file.
    if (layout.coding != DataLayout::Coding::Raw)
      throw Error(n_What + " is corrupt: a compressed file cannot give its voxels from its end");
    std::error_code ec;
    const uint64_t size = fs::file_size(dataFile, ec);
    // With 1,352 bytes in the file and 1,000 bytes of voxels the offset is 352. A file that is too
    // short, or whose size cannot be had, gives 0 instead of an unsigned wrap-around.
    layout.offset = !ec && size > layout.dataBytes ? size - layout.dataBytes : 0;
  }
  // A slope of 0 is NIfTI's way of saying that no slope is set, so it is taken as 1; used as a
  // factor it would erase every voxel.
  const double slope = copy.scl_slope == 0.0f ? 1.0 : static_cast<double>(copy.scl_slope);
  const double intercept = copy.scl_inter;
  // For integers the reported type decides: Float32 means that slope and intercept are to be
  // applied, an integer type that the values are passed on. Stored floats keep their type either
  // way, so the type says nothing and the scaling numbers themselves are tested; scaledTo keeps a
  // Float64 from being narrowed.
  if (isIntegerType(*stored)) {
    layout.scaled = n_Reported == ComponentType::Float32;
  } else {
    layout.scaled = slope != 1.0 || intercept != 0.0;
    layout.scaledTo = *stored;
  }
  layout.slope = slope;
  layout.intercept = intercept;
  // image.component was set from the reported type and the caller interprets the bytes by it. If
  // the layout delivered another type, the voxels would be misread, so a disagreement refuses the
  // file.
  if (deliveredType(layout) != n_Reported) {
    throw Error(n_What + " holds " + componentName(*stored) + " voxels that the reader gives as " +
                componentName(n_Reported) + "; Pramo cannot tell how they are scaled");
  }
  return layout;
}

// An absent text and a text that is no whole number both give no value. A caller for whom absence
// has a default must test for presence first, as nrrdLayout does for its skips.
std::optional<int64_t> headerWhole(const std::optional<std::string>& n_Text) {
  return n_Text ? wholeNumber(*n_Text) : std::nullopt;
}

/// The offset after n_Lines lines (teem's line ends) from n_Start in the file.
uint64_t afterLines(const std::string& n_What, const std::string& n_File, uint64_t n_Start, int64_t n_Lines) {
  // Counts LF, CR and CR LF as one line end each. For "a\r\nb\n" and two lines the result is 5,
  // the offset just after the second line. The file is read in 64 KiB blocks, and at is both the
  // result and the place of the next read.
  Tools::RegularFile file(n_File);
  if (!file.isOpen()) throw Error(n_What + " cannot be read: " + inQuotes(n_File) + ": " + file.problem());
  std::vector<unsigned char> buffer(1 << 16);
  uint64_t at = n_Start;
  int64_t lines = 0;
  // A CR is counted when the byte after it is seen, since an LF there belongs to the same line
  // end. The flag lives outside the read loop so that a pair split between two blocks still counts
  // once.
  bool afterCr = false;
  while (lines < n_Lines) {
    const ssize_t got = ::pread(file.descriptor(), buffer.data(), buffer.size(), static_cast<off_t>(at));
    // The end of the file or a read error before enough lines are counted refuses the file. This
    // includes a last line ended by a CR with nothing after it, as that CR is still waiting to be
    // counted.
    if (got <= 0) throw Error(n_What + " ends before the lines its header skips");
    for (ssize_t i = 0; i < got && lines < n_Lines; ++i) {
      const unsigned char c = buffer[static_cast<size_t>(i)];
      if (afterCr) {
        afterCr = false;
        ++lines;
        if (c == '\n') {
          ++at;
          continue;
        }
        // The byte after a lone CR is already data when this was the last line to skip, so the
        // loop stops before at moves past it: one line of "a\rb" gives 2, the offset of b.
        if (lines == n_Lines) break;
      }
      ++at;
      if (c == '\n') ++lines;
      if (c == '\r') afterCr = true;
    }
  }
  return at;
}

/// Where a NRRD file's voxels lie, from the header as teem reads it. Raw and gzip data are read
/// here; other encodings (text, hex, bzip2) by ITK (no value in n_Layout's file then).
std::optional<DataLayout> nrrdLayout(const std::string& n_What, const std::string& n_Path,
                                     const NrrdHeader& n_Header, ComponentType n_Stored,
                                     uint64_t n_AllVoxels) {
  DataLayout layout;
  layout.headerFile = n_Path;
  layout.file = n_Header.dataFile ? detachedDataFile(n_What, n_Path, *n_Header.dataFile) : n_Path;
  // Voxels within the header's own file begin where the header ends; a detached file holds no
  // header and is counted from its first byte.
  const uint64_t start = n_Header.dataFile ? 0 : n_Header.length;
  layout.stored = n_Stored;
  layout.dataBytes = n_AllVoxels * componentSize(n_Stored);
  const std::string& encoding = n_Header.encoding;
  if (encoding == "raw") {
    layout.coding = DataLayout::Coding::Raw;
  } else if (encoding == "gzip" || encoding == "gz") {
    layout.coding = DataLayout::Coding::Gzip;
  } else {
    // The caller takes the missing layout as the sign to read through readWithItk.
    return std::nullopt;
  }
  // One-byte voxels have no byte order, so a missing endian field matters just for wider ones.
  // Guessing it would give plausible but wrong values, hence the error. Big-endian data is marked
  // as swapped, which takes the machine to be little-endian.
  if (componentSize(n_Stored) > 1) {
    if (n_Header.endian != "little" && n_Header.endian != "big")
      throw Error(n_What + " is corrupt: it gives no byte order (endian) for its multi-byte voxels");
    layout.swapped = n_Header.endian == "big";
  }
  // An absent skip means 0, while one that is present but no whole number gives no value and is
  // refused below. The two cases must not be merged with a value_or.
  const auto lineSkip = n_Header.lineSkip ? headerWhole(n_Header.lineSkip) : std::optional<int64_t>(0);
  const auto byteSkip = n_Header.byteSkip ? headerWhole(n_Header.byteSkip) : std::optional<int64_t>(0);
  if (!lineSkip || *lineSkip < 0) throw Error(n_What + " is corrupt: its line skip is no number of lines");
  // Minus one is the one negative byte skip with a meaning: the voxels are the last bytes of the
  // file.
  if (!byteSkip || *byteSkip < -1) throw Error(n_What + " is corrupt: its byte skip is no number of bytes");
  // Lines are skipped before bytes, and counted in the file as it is stored, before any
  // decompression. The common case of no lines avoids opening the file.
  const uint64_t afterSkip = *lineSkip > 0 ? afterLines(n_What, layout.file, start, *lineSkip) : start;
  if (layout.coding == DataLayout::Coding::Raw) {
    if (*byteSkip == -1) {
      // The voxels are the end of the file.
      std::error_code ec;
      const uint64_t size = fs::file_size(layout.file, ec);
      // The data's place follows from the file's length alone, so neither the header's length nor
      // the skipped lines enter it. A file shorter than the data gives 0, not a wrapped
      // difference.
      layout.offset = !ec && size > layout.dataBytes ? size - layout.dataBytes : 0;
    } else {
      layout.offset = afterSkip + static_cast<uint64_t>(*byteSkip);
    }
  } else {
    if (*byteSkip == -1) throw Error(n_What + " is corrupt: compressed data cannot be given from its end");
    // For compressed data the two skips act at different levels: the lines lead to the start of
    // the gzip stream, the bytes are dropped from the decompressed data. With a 200-byte attached
    // header and a byte skip of 352, the stream starts at 200 and the voxels 352 bytes into its
    // output.
    layout.streamOffset = afterSkip;
    layout.offset = static_cast<uint64_t>(*byteSkip);
  }
  return layout;
}

/// Where a MetaImage file's voxels lie: the data file and coding as MetaIO read them (which must
/// be what the header says), the place of LOCAL data from the header's length. Binary data is
/// read here, text by ITK (no value then).
std::optional<DataLayout> metaImageLayout(const std::string& n_What, const std::string& n_Path,
                                          const MetaImageHeader& n_Header, itk::MetaImageIO& n_Reader,
                                          ComponentType n_Stored, uint64_t n_AllVoxels) {
  MetaImage* meta = n_Reader.GetMetaImagePointer();
  const std::string dataFile = meta->ElementDataFileName();
  // The files checked so far are those our own parser found. If MetaIO understood another name,
  // the reader would open a file that passed none of those checks.
  if (n_Header.value("ElementDataFile").value_or("") != dataFile) {
    throw Error(n_What + " is corrupt: its data file " + inQuotes(dataFile) +
                " is not the one its header's last line names");
  }
  if (!meta->BinaryData()) return std::nullopt;
  DataLayout layout;
  layout.headerFile = n_Path;
  const bool local = dataFile == "LOCAL";
  layout.file = local ? n_Path : detachedDataFile(n_What, n_Path, dataFile);
  layout.stored = n_Stored;
  layout.dataBytes = n_AllVoxels * componentSize(n_Stored);
  // A one-byte type ignores the header's byte order; for wider types most significant byte first
  // means swapping, again with a little-endian machine in mind.
  layout.swapped = componentSize(n_Stored) > 1 && meta->BinaryDataByteOrderMSB();
  const int headerSize = meta->HeaderSize();
  const uint64_t start = local ? n_Header.length : 0;
  if (meta->CompressedData()) {
    layout.coding = DataLayout::Coding::Zlib;
    // A positive header size moves the start of the compressed stream, within the file that holds
    // it. Zero or -1 adds nothing here, since a compressed stream is not located from the file's
    // end.
    layout.streamOffset = start + (headerSize > 0 ? static_cast<uint64_t>(headerSize) : 0);
    const auto compressed = headerWhole(n_Header.value("CompressedDataSize"));
    // The compressed length is optional: where it is absent, unreadable or not positive,
    // streamBytes keeps its default and no length is imposed from the header.
    if (compressed && *compressed > 0) layout.streamBytes = static_cast<uint64_t>(*compressed);
  } else if (headerSize == -1) {
    std::error_code ec;
    const uint64_t size = fs::file_size(layout.file, ec);
    // A header size of -1 places raw voxels at the end of the file, whatever precedes them: 10,500
    // bytes with 10,000 of voxels give the offset 500.
    layout.offset = !ec && size > layout.dataBytes ? size - layout.dataBytes : 0;
  } else {
    // Raw voxels follow the skipped bytes, which for LOCAL data are counted from the end of the
    // text header. A negative size other than -1 counts as 0 so that the cast cannot wrap.
    layout.offset = start + static_cast<uint64_t>(std::max(headerSize, 0));
  }
  return layout;
}

/// Reads the whole image with ITK, for the few codings read nowhere else (NRRD text, hex and
/// bzip2, MetaImage text). The claim is checked against the file first: each value takes at
/// least a character of text, each byte two hex digits.
std::shared_ptr<VoxelSource> readWithItk(const std::string& n_What, itk::ImageIOBase& n_Reader,
                                         const std::vector<uint64_t>& n_Size, const ImageFile& n_Image,
                                         const std::string& n_Encoding) {
  // Expects a reader whose ReadImageInformation has run, and sizes that passed checkSize, so that
  // these products do not overflow.
  uint64_t allVoxels = 1;
  for (const uint64_t s : n_Size) allVoxels *= s;
  const uint64_t bytes = allVoxels * componentSize(n_Image.component);
  std::error_code ec;
  uint64_t fileBytes = 0;
  for (const std::string& file : n_Image.files) fileBytes += fs::file_size(file, ec);
  // A hex file of 10,000 bytes holds at most 5,000 bytes of voxels, or 2,500 of Int16. Text is
  // compared by the number of values, not their width, as a 4-byte value may be a single digit.
  // The remaining case, bzip2, is bounded by a compression ratio.
  const uint64_t bound = n_Encoding == "hex"    ? fileBytes / 2
                         : n_Encoding == "text" ? fileBytes
                                                : fileBytes * MAXDEFLATERATIO;
  if ((n_Encoding == "text" ? allVoxels : bytes) > bound) {
    throw Error(n_What + " ends before its last voxel: its " + std::to_string(allVoxels) +
                " voxels cannot be held by its " + std::to_string(fileBytes) + " bytes");
  }
  // Allocated after the check above, so that a tiny file claiming a huge image is refused before
  // it costs memory. The buffer covers all volumes because the region below does, and Read fills
  // the whole region.
  std::vector<unsigned char> voxels(static_cast<size_t>(bytes));
  itk::ImageIORegion region(static_cast<unsigned>(n_Size.size()));
  for (unsigned i = 0; i < n_Size.size(); ++i) {
    region.SetIndex(i, 0);
    region.SetSize(i, n_Size[i]);
  }
  n_Reader.SetIORegion(region);
  n_Reader.Read(voxels.data());
  // The first volume lies at the front of the buffer, since the later dimensions run slowest;
  // cutting the tail drops the other volumes. The MemorySource then holds exactly the slices of
  // the image's geometry.
  voxels.resize(static_cast<size_t>(n_Image.geometry.voxelCount() * componentSize(n_Image.component)));
  return std::make_shared<MemorySource>(std::move(voxels),
                                        n_Image.sliceVoxels() * componentSize(n_Image.component));
}

}  // namespace

// Serves to learn the files of an import without doing it, so it goes by the name's ending and the
// header text and creates no voxel source. A file with an unknown ending is listed alone.
std::vector<std::string> imageFilesOf(const std::string& n_Path) {
  std::vector<std::string> files = {n_Path};
  std::error_code ec;
  // Anything but a regular file is returned before its header is opened, as opening a pipe could
  // wait for a writer.
  if (!fs::is_regular_file(n_Path, ec)) return files;
  const auto add = [&](const std::string& n_Value) {
    if (n_Value.empty() || n_Value == "LOCAL") return;
    const fs::path file =
        fs::path(n_Value).is_absolute() ? fs::path(n_Value) : fs::path(n_Path).parent_path() / n_Value;
    // A data file can be both the parsed value and one of the mentions, and would be listed twice
    // without this search. Paths are compared as text, so two spellings of one file stay two
    // entries.
    if (std::find(files.begin(), files.end(), file.string()) == files.end()) files.push_back(file.string());
  };
  std::string format;
  // Called for the format it sets; the reader it returns is dropped. When no ending matches,
  // format stays empty and none of the branches below runs.
  readerForEnding(n_Path, format);
  try {
    if (format == "NIfTI") {
      const auto [header, data] = niftiPair(n_Path);
      add(header);
      add(data);
    } else if (format == "NRRD") {
      // The empty name is enough because the text of an error raised here is discarded below.
      const NrrdHeader header = readNrrdHeader("", n_Path);
      if (header.dataFile) add(*header.dataFile);
      for (const std::string& mention : header.dataFileMentions) add(mention);
    } else if (format == "MetaImage") {
      const MetaImageHeader header = readMetaImageHeader("", n_Path);
      for (const std::string& mention : header.dataFileMentions) add(mention);
    }
  } catch (const Error&) {
    // A header that cannot be read names no more files; its import is refused.
  }
  return files;
}

// Picks a reader, checks the header with our own parsers, lets ITK interpret it, and then decides
// where the voxels come from: a DataLayout opened by openVoxelFile, or readWithItk where no layout
// is given. Apart from that second way, ITK delivers the header alone. ITK exceptions and failed
// allocations leave as Error with the file's name.
ImageFile readImageFile(const std::string& n_Path, const std::string& n_Kind, uint64_t n_MaxBytes) {
  silenceLibraries();
  const std::string what = "The " + n_Kind + " file " + inQuotes(n_Path);
  std::error_code ec;
  const auto status = fs::status(n_Path, ec);
  if (status.type() == fs::file_type::not_found)
    throw Error(what + " cannot be opened: the file does not exist");
  // A failed status query ends here too, as its type is neither "not found" nor regular.
  if (!fs::is_regular_file(status)) throw Error(what + " cannot be opened: it is not a regular file");

  ImageFile image;
  image.path = n_Path;
  image.files = {n_Path};
  try {
    itk::ImageIOBase::Pointer reader = readerForEnding(n_Path, image.format);
    // Content is tried only when the ending says nothing. A file with a known ending is held to it
    // and refused further down if its content does not fit.
    if (!reader) reader = readerForContent(n_Path, image.format);
    if (!reader) {
      throw Error(what + " is in no format Pramo imports (NIfTI .nii/.nii.gz, NRRD .nrrd/.nhdr, " +
                  "MetaImage .mha/.mhd, a DICOM folder, or Pramo's own .dat)");
    }
    // The header as the reader will read it, checked before the reader sees it.
    std::optional<NrrdHeader> nrrd;
    std::optional<MetaImageHeader> meta;
    std::optional<NiftiHeader> nifti;
    if (image.format == "NIfTI") {
      // For a single .nii both names equal n_Path and the loop does nothing. For a pair it adds
      // the other half and opens it once, so that a missing or special partner is reported by name
      // before ITK looks for it.
      const auto [header, data] = niftiPair(n_Path);
      for (const std::string& file : {header, data}) {
        if (file == n_Path) continue;
        image.files.push_back(file);
        Tools::RegularFile partner(file);
        if (!partner.isOpen())
          throw Error(what + " has no data file: " + inQuotes(file) + ": " + partner.problem());
      }
    } else if (image.format == "NRRD") {
      nrrd = readNrrdHeader(what, n_Path);
      // The mentions are tested before the reader opens anything, since it may follow a data-file
      // line that our parser treats differently.
      refuseSpecialDataFiles(what, n_Path, nrrd->dataFileMentions);
      if (nrrd->dataFile) image.files.push_back(detachedDataFile(what, n_Path, *nrrd->dataFile));
    } else {
      // The format is one of three by now, so what is neither NIfTI nor NRRD is MetaImage; a
      // fourth reader would need its own branch here and at the layout below.
      meta = readMetaImageHeader(what, n_Path);
      refuseSpecialDataFiles(what, n_Path, meta->dataFileMentions);
      if (const auto file = meta->value("ElementDataFile"); file && *file != "LOCAL")
        image.files.push_back(detachedDataFile(what, n_Path, *file));
    }
    // Needed even after readerForContent's own test, because a reader chosen by the ending has not
    // looked at the content yet.
    if (!reader->CanReadFile(n_Path.c_str()))
      throw Error(what + " is not a readable " + image.format + " file");
    if (meta) checkMetaImageHeader(what, *meta);
    // Has to come before ReadImageInformation, where ITK would work on the header's transform. The
    // result is kept for niftiLayout, so that the voxels are located from the same fields that
    // were checked.
    if (image.format == "NIfTI") nifti = readNiftiHeader(what, n_Path);
    reader->SetFileName(n_Path);
    // The dimension, pixel type and geometry queries below have values only after this call.
    reader->ReadImageInformation();

    const unsigned dimensions = reader->GetNumberOfDimensions();
    if (dimensions == 0) throw Error(what + " has no dimensions");
    const itk::IOPixelEnum pixel = reader->GetPixelType();
    if (pixel == itk::IOPixelEnum::COMPLEX) {
      throw Error(what + " holds complex voxels; Pramo reads one real value per voxel");
    }
    // Both conditions are needed: a colour pixel type and a scalar type with several components
    // each mean more than one number per voxel, while image.component and the slice sizes count
    // one.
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
    // Placed before any voxel memory is taken and before the products below, which rely on its
    // limits.
    checkSize(what, size, componentSize(image.component), n_MaxBytes);
    fillGeometry(*reader, image);
    copyHeader(reader->GetMetaDataDictionary(), image);

    // For 64 x 64 x 30 x 100 allVoxels is 12,288,000 and volumes is 100. The layout needs the
    // first to know how long the stored data is, while the image's geometry describes one volume.
    uint64_t allVoxels = 1, volumes = 1;
    for (unsigned i = 0; i < dimensions; ++i) {
      allVoxels *= size[i];
      if (i >= 3) volumes *= size[i];
    }
    std::optional<DataLayout> layout;
    std::string encoding;
    if (image.format == "NIfTI") {
      layout = niftiLayout(what, n_Path, *nifti, image.component, allVoxels);
    } else if (image.format == "NRRD") {
      layout = nrrdLayout(what, n_Path, *nrrd, image.component, allVoxels);
      // The name only selects the size bound in readWithItk and goes unused when there is a
      // layout. Every spelling that begins with "bz" counts as bzip2; what is neither that nor hex
      // is treated as text.
      encoding = nrrd->encoding == "hex" ? "hex" : (nrrd->encoding.rfind("bz", 0) == 0 ? "bzip2" : "text");
    } else {
      // The cast holds because the format MetaImage is set together with a MetaImageIO, in
      // readerForEnding as in readerForContent.
      layout = metaImageLayout(what, n_Path, *meta, dynamic_cast<itk::MetaImageIO&>(*reader), image.component,
                               allVoxels);
      encoding = "text";
    }
    if (layout) {
      // The source is given the slice size and the slice count of the first volume, while the
      // layout's dataBytes covers the whole file.
      image.voxels = openVoxelFile(what, *layout, image.sliceVoxels(), image.geometry.size[2]);
    } else {
      image.voxels = readWithItk(what, *reader, size, image, encoding);
    }
    if (volumes > 1) {
      // Further dimensions multiply: 64 x 64 x 30 x 2 x 3 is reported as the first of 6 volumes.
      // Dimensions of length 1 add no volumes and cause no note.
      image.notes.push_back(n_Kind + " " + inQuotes(fs::path(n_Path).filename().string()) + " has " +
                            std::to_string(dimensions) + " dimensions (" + voxelCountText(size) +
                            "): the first of its " + std::to_string(volumes) + " volumes is taken");
    }
  } catch (const itk::ExceptionObject& e) {
    // The format is still empty if the exception came while the readers were being tried, hence
    // the neutral wording.
    throw Error(what + " cannot be read as " + (image.format.empty() ? "an image" : image.format) + ": " +
                describe(e));
  } catch (const std::bad_alloc&) {
    // n_MaxBytes is a limit, not a reservation, so an allocation can fail even after checkSize has
    // passed.
    throw Error(what + " is too large: the memory for its voxels cannot be had");
  }
  return image;
}

namespace {

/// A slice of a DICOM series: its file and what its structure tells.
struct DicomSlice {
  std::string path;
  DicomFacts facts;
  // Zero until sortSlices fills it in; it has no meaning in a series of one file, where sorting
  // returns early.
  double distance = 0.0;  // along the series' slice normal
};

/// The DICOM files of a folder by series, each file's structure walked first: only files whose
/// every length fits ever reach GDCM. Files that are no DICOM images are left out. A broken file
/// refuses its series, or the folder where it gives no series.
struct DicomFolder {
  std::map<std::string, std::vector<DicomSlice>> series;
  // A UID can be in both maps, when some files of a series are whole and another is broken.
  // Whoever reads the series must therefore look here first.
  std::map<std::string, std::string> problems;  // by series: what is wrong with its first broken file
};

DicomFolder scanDicomFolder(const std::string& n_Directory) {
  const std::string what = "The DICOM folder " + inQuotes(n_Directory);
  std::error_code ec;
  std::vector<std::string> paths;
  // An error while walking ends the loop and refuses the folder, because a silently shortened list
  // would look like missing slices. An entry whose type cannot be found out uses its own error
  // code and is just left out.
  for (fs::directory_iterator it(n_Directory, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->is_regular_file(typeError)) paths.push_back(it->path().string());
  }
  if (ec) throw Error(what + " cannot be read: " + ec.message());
  // Directory order is unspecified. Sorting by path fixes which file counts as a series' first and
  // which problem is reported, so that repeated scans give the same answer.
  std::sort(paths.begin(), paths.end());
  DicomFolder folder;
  for (const std::string& path : paths) {
    DicomFacts facts = inspectDicomFile(path);
    if (!facts.dicom) continue;
    if (!facts.problem.empty()) {
      // Without a series UID there is no way to tell which series the broken file belongs to, so
      // none of them could be called complete and the folder as a whole is refused.
      if (facts.seriesUid.empty()) throw Error("The DICOM file " + inQuotes(path) + " " + facts.problem);
      // emplace leaves an existing entry alone, which keeps the problem of the first broken file
      // in path order.
      folder.problems.emplace(facts.seriesUid, "its slice " + inQuotes(path) + " " + facts.problem);
      continue;
    }
    if (!facts.image) continue;
    // The key is looked up before facts is moved from: since C++17 the object of a member call is
    // evaluated before its arguments.
    folder.series[facts.seriesUid].push_back({path, std::move(facts), 0.0});
  }
  return folder;
}

// The first three numbers are the direction along a row, the last three the direction down a
// column; their cross product is the slice normal. (1, 0, 0) and (0, 1, 0) give (0, 0, 1).
std::array<double, 3> cross(const std::array<double, 6>& n_Orientation) {
  const double* r = n_Orientation.data();
  const double* c = n_Orientation.data() + 3;
  return {r[1] * c[2] - r[2] * c[1], r[2] * c[0] - r[0] * c[2], r[0] * c[1] - r[1] * c[0]};
}

std::string fileName(const std::string& n_Path) { return inQuotes(fs::path(n_Path).filename().string()); }

/// The slices of a series in the order of their positions along the first one's normal, as
/// GDCM sorts them; slices without a position, in another orientation or at the same place as
/// another are refused.
void sortSlices(const std::string& n_What, std::vector<DicomSlice>& n_Slices) {
  // A lone file needs no order, so it may lack a position and may hold several frames, both of
  // which are refused below for a series of files.
  if (n_Slices.size() < 2) return;
  // Refers to the element at the front, which is the first by path until the sort below moves the
  // slices; it must not be used after that.
  const auto& first = n_Slices.front().facts;
  for (const DicomSlice& slice : n_Slices) {
    // The first slice passes through this test as well, before anything dereferences
    // first.orientation.
    if (!slice.facts.position || !slice.facts.orientation) {
      throw Error(n_What + " cannot be read: the slice " + inQuotes(slice.path) +
                  " gives no readable image position and orientation, so its place in the series is unknown");
    }
    if (slice.facts.rows != first.rows || slice.facts.columns != first.columns) {
      throw Error(n_What + " cannot be read: the slice " + inQuotes(slice.path) + " has " +
                  std::to_string(slice.facts.columns) + " x " + std::to_string(slice.facts.rows) +
                  " pixels, the series' first " + std::to_string(first.columns) + " x " +
                  std::to_string(first.rows));
    }
    if (slice.facts.frames != 1) {
      throw Error(n_What + " cannot be read: the slice " + inQuotes(slice.path) + " holds " +
                  std::to_string(slice.facts.frames) +
                  " frames; a series of several files takes one from each");
    }
    // The tolerance of 1e-4 per component allows for the rounding of decimal numbers in the files.
    // Distances along one common normal can be compared only if the slices are parallel.
    for (int i = 0; i < 6; ++i) {
      if (std::fabs((*slice.facts.orientation)[i] - (*first.orientation)[i]) > 1e-4) {
        throw Error(n_What + " cannot be read: the slice " + inQuotes(slice.path) +
                    " lies in another orientation than the series' first");
      }
    }
  }
  const auto normal = cross(*first.orientation);
  for (DicomSlice& slice : n_Slices) {
    const auto& p = *slice.facts.position;
    // The projection of the position on the normal: (-120, -90, 35) on (0, 0, 1) gives 35. It
    // orders oblique slices too, where no single coordinate would do.
    slice.distance = p[0] * normal[0] + p[1] * normal[1] + p[2] * normal[2];
  }
  // Slices at equal distance keep their order by path, so that the later refusal in sliceFiles
  // names the same pair each time.
  std::stable_sort(n_Slices.begin(), n_Slices.end(),
                   [](const DicomSlice& a, const DicomSlice& b) { return a.distance < b.distance; });
}

/// Which file gives each slice of the volume: the sorted slices, and where slices are missing
/// (a step of at least 1.5 times the series' spacing, the lower median step) and n_AllowGaps, copies
/// of the nearer neighbour (the earlier one at equal distance). Refuses duplicate positions,
/// steps far below the spacing, and gaps without n_AllowGaps. n_Notes gets what was filled.
std::vector<size_t> sliceFiles(const std::string& n_What, const std::vector<DicomSlice>& n_Slices,
                               bool n_AllowGaps, std::vector<std::string>& n_Notes) {
  // Gives, for each slice of the volume, an index into n_Slices, which must already be sorted by
  // sortSlices. Distances 0, 3, 6, 15, 18 give the steps 3, 3, 9, 3, a spacing of 3 and two
  // missing slices; the result is 0, 1, 2, 2, 3, 3, 4.
  std::vector<size_t> files;
  if (n_Slices.empty()) return files;
  std::vector<double> steps;
  for (size_t i = 1; i < n_Slices.size(); ++i)
    steps.push_back(n_Slices[i].distance - n_Slices[i - 1].distance);
  std::vector<double> positive;
  // Steps of practically zero are left out, since many duplicates would otherwise pull the median
  // down and make ordinary steps look like gaps.
  for (const double step : steps)
    if (step > 1e-4) positive.push_back(step);
  double spacing = 0.0;
  if (!positive.empty()) {
    // For an even number of steps this takes the lower of the two middle ones, a step that really
    // occurs. A median is used because one large gap would raise a mean. nth_element reorders
    // positive, which is a copy; steps keeps the slice order.
    const size_t middle = (positive.size() - 1) / 2;
    std::nth_element(positive.begin(), positive.begin() + static_cast<long>(middle), positive.end());
    spacing = positive[middle];
  }
  files.push_back(0);
  uint64_t filled = 0;
  std::string filledText;
  for (size_t i = 0; i < steps.size(); ++i) {
    const DicomSlice &before = n_Slices[i], &after = n_Slices[i + 1];
    const std::string pair = "the slices " + inQuotes(before.path) + " and " + inQuotes(after.path);
    // At a spacing of 3 anything up to 0.003 counts as the same position. If all slices coincide,
    // spacing is 0 and the first step is refused here, before the division further down.
    if (steps[i] <= std::max(1e-4, 1e-3 * spacing)) {
      throw Error(n_What + " cannot be read: " + pair + " lie at the same position (" +
                  numberText(before.distance) + " along the slice normal)");
    }
    if (steps[i] < 0.5 * spacing) {
      throw Error(n_What + " cannot be read: " + pair + " lie " + numberText(steps[i]) +
                  " apart, but the series' spacing is " + numberText(spacing) +
                  ": its slices are not evenly spaced");
    }
    // Steps from half to just under one and a half times the spacing pass as neighbours: with a
    // spacing of 3, a step of 4.4 is accepted as it is and one of 4.5 counts as a gap.
    if (steps[i] >= 1.5 * spacing) {
      // A step of 9 at a spacing of 3 spans three intervals and so lacks two slices between its
      // ends.
      const auto missing = static_cast<uint64_t>(std::nearbyint(steps[i] / spacing)) - 1;
      if (!n_AllowGaps) {
        throw Error(n_What + " misses slices: " + pair + " lie " + numberText(steps[i]) +
                    " apart where the series' spacing is " + numberText(spacing) + " (" +
                    std::to_string(missing) + (missing == 1 ? " slice" : " slices") +
                    " missing); --allow-gaps fills missing slices with copies of their nearest slices");
      }
      // With three missing, k = 1 and 2 copy the earlier slice and k = 3 the later one; with two,
      // each side gives one. The indices stay in ascending order.
      for (uint64_t k = 1; k <= missing; ++k) files.push_back(2 * k <= missing + 1 ? i : i + 1);
      filled += missing;
      filledText += std::string(filledText.empty() ? "" : ", ") + std::to_string(missing) + " between " +
                    fileName(before.path) + " and " + fileName(after.path);
    }
    files.push_back(i + 1);
  }
  if (filled > 0) {
    n_Notes.push_back("the series misses " + std::to_string(filled) + (filled == 1 ? " slice" : " slices") +
                      " (" + filledText + "), filled with copies of the nearest slice (--allow-gaps)");
  }
  return files;
}

/// One float per pixel from a DICOM file read by GDCM, as ITK's series reader converts them.
template <typename T>
void toFloat(const std::vector<unsigned char>& n_Bytes, uint64_t n_Count, float* n_Out) {
  // memcpy reads the value without assuming that the byte buffer is aligned or typed as T. A float
  // holds whole numbers exactly up to 16,777,216, so larger 32-bit values are rounded.
  for (uint64_t i = 0; i < n_Count; ++i) {
    T v;
    std::memcpy(&v, n_Bytes.data() + i * sizeof(T), sizeof v);
    n_Out[i] = static_cast<float>(v);
  }
}

std::vector<float> readDicomPixels(const std::string& n_What, const std::string& n_Path, uint64_t n_Columns,
                                   uint64_t n_Rows, uint64_t n_Frames) {
  // Each call uses a reader of its own, so nothing of one file carries over to the next.
  auto io = itk::GDCMImageIO::New();
  io->SetFileName(n_Path);
  io->ReadImageInformation();
  const uint64_t frames = io->GetNumberOfDimensions() > 2 ? io->GetDimensions(2) : 1;
  // The caller's buffers and offsets are laid out for the series' size, so a file that GDCM reads
  // with other dimensions must be refused before its pixels are copied.
  if (io->GetDimensions(0) != n_Columns || io->GetDimensions(1) != n_Rows || frames != n_Frames) {
    throw Error(n_What + " cannot be read: the slice " + inQuotes(n_Path) + " has " +
                std::to_string(io->GetDimensions(0)) + " x " + std::to_string(io->GetDimensions(1)) + " x " +
                std::to_string(frames) + " pixels, the series " + std::to_string(n_Columns) + " x " +
                std::to_string(n_Rows) + " x " + std::to_string(n_Frames));
  }
  if (io->GetPixelType() != itk::IOPixelEnum::SCALAR || io->GetNumberOfComponents() != 1) {
    throw Error(n_What + " holds " + pixelTypeText(io->GetPixelType()) + " pixels of " +
                std::to_string(io->GetNumberOfComponents()) +
                " components (colour data); Pramo reads one value per voxel");
  }
  const uint64_t count = n_Columns * n_Rows * n_Frames;
  const auto component = componentOf(io->GetComponentType(), io->GetComponentSize());
  // The byte count must equal pixels times component size, because toFloat walks the buffer by
  // that measure and would otherwise run past its end.
  if (!component || static_cast<uint64_t>(io->GetImageSizeInBytes()) != count * componentSize(*component))
    throw Error(n_What + " cannot be read: the slice " + inQuotes(n_Path) +
                " holds pixels of no type Pramo reads");
  itk::ImageIORegion region(io->GetNumberOfDimensions());
  for (unsigned i = 0; i < io->GetNumberOfDimensions(); ++i) {
    region.SetIndex(i, 0);
    region.SetSize(i, io->GetDimensions(i));
  }
  io->SetIORegion(region);
  std::vector<unsigned char> bytes(static_cast<size_t>(io->GetImageSizeInBytes()));
  io->Read(bytes.data());
  std::vector<float> pixels(static_cast<size_t>(count));
  // The component type is taken from each file, so files of one series may store different types
  // and still give the same float layout. The visitor's argument serves only for its type.
  visitComponent(*component, [&](auto n_Tag) { toFloat<decltype(n_Tag)>(bytes, count, pixels.data()); });
  return pixels;
}

/// The slices of a series as float voxels, a file at a time (a multi-frame file at once).
class DicomSource final : public VoxelSource {
 public:
  // n_Files has one path per slice of the volume, in order, with repeats where a gap is filled.
  // More than one frame switches to the multi-frame way, in which just the first path is used.
  DicomSource(std::string n_What, std::vector<std::string> n_Files, uint64_t n_Columns, uint64_t n_Rows,
              uint64_t n_Frames)
      : m_What(std::move(n_What)),
        m_Files(std::move(n_Files)),
        m_Columns(n_Columns),
        m_Rows(n_Rows),
        m_Frames(n_Frames) {}

  // The decoded multi-frame file is kept, so a second pass over it does not decode it again; files
  // with one frame are read anew.
  void restart() override { m_Next = 0; }
  void read(uint64_t n_Slices, unsigned char* n_Out) override {
    const uint64_t sliceVoxels = m_Columns * m_Rows;
    try {
      // m_Next is advanced in the loop's head so that the multi-frame branch, which leaves by
      // continue, moves on as well.
      for (uint64_t s = 0; s < n_Slices; ++s, ++m_Next) {
        std::vector<float> pixels;
        if (m_Frames > 1) {
          if (m_Frame.empty())
            m_Frame = readDicomPixels(m_What, m_Files.front(), m_Columns, m_Rows, m_Frames);
          // Frames lie one after another: frame 3 of 512 x 512 pixels starts at float 786,432. The
          // target offset counts from the start of this call, the source offset from the start of
          // the volume.
          std::memcpy(n_Out + s * sliceVoxels * sizeof(float), m_Frame.data() + m_Next * sliceVoxels,
                      static_cast<size_t>(sliceVoxels * sizeof(float)));
          continue;
        }
        // One slice is held in memory at a time. A slice that fills a gap decodes its neighbour's
        // file once more.
        pixels = readDicomPixels(m_What, m_Files.at(static_cast<size_t>(m_Next)), m_Columns, m_Rows, 1);
        std::memcpy(n_Out + s * sliceVoxels * sizeof(float), pixels.data(),
                    static_cast<size_t>(sliceVoxels * sizeof(float)));
      }
    } catch (const itk::ExceptionObject& e) {
      // Callers of a VoxelSource expect Pramo::Error, and this runs long after readDicomSeries and
      // its own handler have returned.
      throw Error(m_What + " cannot be read: " + describe(e));
    }
  }

 private:
  std::string m_What;
  std::vector<std::string> m_Files;
  uint64_t m_Columns, m_Rows, m_Frames;
  // All frames of a multi-frame file, filled by the first read and kept as long as the source
  // lives; empty for a series of single-frame files.
  std::vector<float> m_Frame;
  uint64_t m_Next = 0;
};

}  // namespace

std::vector<DicomSeries> listDicomSeries(const std::string& n_Directory) {
  silenceLibraries();
  const DicomFolder folder = scanDicomFolder(n_Directory);
  std::vector<DicomSeries> list;
  // Joins the UIDs of both maps, so that a series with nothing but broken files is still listed,
  // and one found in both appears once. The set also gives the order by UID.
  std::set<std::string> uids;
  for (const auto& [uid, slices] : folder.series) uids.insert(uid);
  for (const auto& [uid, problem] : folder.problems) uids.insert(uid);
  for (const std::string& uid : uids) {
    DicomSeries series;
    series.uid = uid;
    const auto found = folder.series.find(uid);
    if (found != folder.series.end()) {
      for (const DicomSlice& slice : found->second) series.paths.push_back(slice.path);
      series.files = series.paths.size();
      // The first by path, as scanDicomFolder sorted them; sortSlices has not run here, so it need
      // not be the lowest slice.
      const DicomSlice& first = found->second.front();
      auto io = itk::GDCMImageIO::New();
      io->SetFileName(first.path);
      // The try stands inside the loop: a first file that GDCM cannot read changes the description
      // of its own series and leaves the others listed.
      try {
        io->ReadImageInformation();
        std::string description, modality;
        // These are the DICOM tags for series description and modality. A missing tag leaves its
        // text empty, and the parts are joined so that no stray comma appears: "MR, T1 axial, 256
        // x 256 pixels", or just the size.
        itk::ExposeMetaData<std::string>(io->GetMetaDataDictionary(), "0008|103e", description);
        itk::ExposeMetaData<std::string>(io->GetMetaDataDictionary(), "0008|0060", modality);
        series.description = trimmed(modality);
        if (!trimmed(description).empty())
          series.description += (series.description.empty() ? "" : ", ") + trimmed(description);
      } catch (const itk::ExceptionObject&) {
        series.description = "unreadable first file";
      }
      series.description += (series.description.empty() ? "" : ", ") + std::to_string(first.facts.columns) +
                            " x " + std::to_string(first.facts.rows) + " pixels";
    } else {
      // Such a series has no paths and a file count of 0; choosing it makes readDicomSeries report
      // the recorded problem.
      series.description = "unreadable";
    }
    list.push_back(std::move(series));
  }
  return list;
}

std::vector<std::string> dicomFilesOf(const std::string& n_Directory,
                                      const std::optional<std::string>& n_Series) {
  std::vector<std::string> files;
  try {
    const auto list = listDicomSeries(n_Directory);
    // For a series with a broken file this gives the paths of its readable slices; a UID that is
    // not in the folder gives an empty list.
    for (const DicomSeries& series : list)
      if (!n_Series || series.uid == *n_Series)
        files.insert(files.end(), series.paths.begin(), series.paths.end());
  } catch (const Error&) {
    // The import refuses such a folder; its files are then read by nobody.
  }
  return files;
}

// Scans and sorts the files, takes the geometry from the first and last slice, and hands over a
// DicomSource. No pixels are decoded here; they are read when a pass asks for them, so errors in
// the pixel data appear then.
ImageFile readDicomSeries(const std::string& n_Directory, const DicomSeries& n_Series, uint64_t n_MaxBytes,
                          bool n_AllowGaps) {
  silenceLibraries();
  const std::string what = "The DICOM series " + n_Series.uid + " in " + inQuotes(n_Directory);
  ImageFile image;
  image.path = n_Directory;
  image.format = "DICOM";
  try {
    // The folder is scanned again and n_Series serves by its UID alone; its list of paths may be
    // out of date by now.
    DicomFolder folder = scanDicomFolder(n_Directory);
    // Looked up before the slices, because a series with one broken file also has an entry of its
    // whole ones and would otherwise be read incomplete.
    if (const auto problem = folder.problems.find(n_Series.uid); problem != folder.problems.end())
      throw Error(what + " cannot be read: " + problem->second);
    auto found = folder.series.find(n_Series.uid);
    if (found == folder.series.end() || found->second.empty()) throw Error(what + " holds no files");
    std::vector<DicomSlice>& slices = found->second;
    // Must come before front() and back() are used below, which stand for the two ends of the
    // volume, and before sliceFiles, which expects rising distances.
    sortSlices(what, slices);
    // Taken from the slices and not from the filled order, so each file is listed once even if it
    // is copied into a gap.
    for (const DicomSlice& slice : slices) image.files.push_back(slice.path);

    // The first slice tells the pixel kind, the slice size and the geometry.
    auto first = itk::GDCMImageIO::New();
    first->SetFileName(slices.front().path);
    first->ReadImageInformation();
    const itk::IOPixelEnum pixel = first->GetPixelType();
    if (pixel != itk::IOPixelEnum::SCALAR || first->GetNumberOfComponents() != 1) {
      throw Error(what + " holds " + pixelTypeText(pixel) + " pixels of " +
                  std::to_string(first->GetNumberOfComponents()) +
                  " components (colour data); Pramo reads one value per voxel");
    }
    const uint64_t frames = first->GetNumberOfDimensions() > 2 ? first->GetDimensions(2) : 1;
    std::vector<size_t> order;
    if (slices.size() == 1) {
      // The one file supplies each frame, so index 0 is repeated and order.size() is the slice
      // count in both cases.
      order.assign(static_cast<size_t>(frames), 0);
    } else {
      order = sliceFiles(what, slices, n_AllowGaps, image.notes);
    }
    std::vector<uint64_t> size = {first->GetDimensions(0), first->GetDimensions(1), order.size()};
    // The third size includes the copies that fill gaps, and the voxel size is that of the
    // delivered float, whatever the files store.
    checkSize(what, size, sizeof(float), n_MaxBytes);
    image.component = ComponentType::Float32;
    for (unsigned i = 0; i < 3; ++i) {
      image.geometry.size[i] = size[i];
      image.geometry.spacing[i] = first->GetSpacing(i);
      image.geometry.origin[i] = first->GetOrigin(i);
      const std::vector<double> direction = first->GetDirection(i);
      for (unsigned k = 0; k < 3; ++k)
        image.geometry.direction[i][k] = k < direction.size() ? direction[k] : 0.0;
    }
    if (slices.size() > 1) {
      // As ITK's series reader: the third spacing from the first and the last slice.
      auto last = itk::GDCMImageIO::New();
      last->SetFileName(slices.back().path);
      last->ReadImageInformation();
      double norm = 0.0;
      for (unsigned k = 0; k < 3; ++k) {
        // The distance between the two origins in space, not along one axis, so it also holds for
        // oblique series.
        const double d = last->GetOrigin(k) - first->GetOrigin(k);
        norm += d * d;
      }
      norm = std::sqrt(norm);
      // Intervals are counted with the filled slices: 10 files and 2 copies over 33 units give 33
      // / 11 = 3, where the files alone would give 33 / 9. At least two slices are present here,
      // so the divisor is not zero.
      image.geometry.spacing[2] = norm > 0.0 ? norm / static_cast<double>(order.size() - 1) : 1.0;
    }
    std::vector<std::string> files;
    for (const size_t index : order) files.push_back(slices[index].path);
    // The frame count goes to the source only for a single file; for several files it is 1, which
    // makes the source take one path per slice.
    image.voxels = std::make_shared<DicomSource>(what, std::move(files), size[0], size[1],
                                                 slices.size() == 1 ? frames : 1);
    copyHeader(first->GetMetaDataDictionary(), image);
  } catch (const itk::ExceptionObject& e) {
    throw Error(what + " cannot be read: " + describe(e));
  } catch (const std::bad_alloc&) {
    throw Error(what + " is too large: the memory for its voxels cannot be had");
  }
  return image;
}

}  // namespace Pramo::Import
