#include "TestImages.h"

#include <gdcmImageChangeTransferSyntax.h>
#include <gdcmImageReader.h>
#include <gdcmImageWriter.h>
#include <gdcmTrace.h>
#include <itkGDCMImageIO.h>
#include <itkGDCMSeriesFileNames.h>
#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkImageSeriesReader.h>
#include <itkMetaDataObject.h>
#include <itkMetaImageIO.h>
#include <itkNiftiImageIO.h>
#include <itkNrrdImageIO.h>
#include <itkRGBPixel.h>

#include <complex>
#include <filesystem>
#include <stdexcept>

#include "import/Text.h"

namespace Pramo::Testing {

namespace {

// The size is compared first: for a text shorter than the ending the subtraction would wrap around
// and compare would throw.
bool endsWith(const std::string& n_Text, const std::string& n_End) {
  return n_Text.size() >= n_End.size() &&
         n_Text.compare(n_Text.size() - n_End.size(), n_End.size(), n_End) == 0;
}

// Sets the format by the ending alone, so a test never depends on which IO ITK would pick. The
// match is case-sensitive: "a.nii.gz" gives NIfTI, "a.NII" throws.
itk::ImageIOBase::Pointer ioFor(const std::string& n_Path) {
  if (endsWith(n_Path, ".nii") || endsWith(n_Path, ".nii.gz")) return itk::NiftiImageIO::New().GetPointer();
  if (endsWith(n_Path, ".nrrd") || endsWith(n_Path, ".nhdr")) return itk::NrrdImageIO::New().GetPointer();
  if (endsWith(n_Path, ".mha") || endsWith(n_Path, ".mhd")) return itk::MetaImageIO::New().GetPointer();
  throw std::runtime_error("no test writer for " + n_Path);
}

template <typename Image>
typename Image::Pointer makeImage(const std::array<uint64_t, 3>& n_Size,
                                  const std::array<double, 3>& n_Spacing,
                                  const std::array<double, 3>& n_Origin,
                                  const std::array<std::array<double, 3>, 3>& n_Direction) {
  auto image = Image::New();
  typename Image::RegionType region;
  typename Image::SizeType size;
  typename Image::SpacingType spacing;
  typename Image::PointType origin;
  typename Image::DirectionType direction;
  for (unsigned i = 0; i < 3; ++i) {
    size[i] = n_Size[i];
    spacing[i] = n_Spacing[i];
    origin[i] = n_Origin[i];
    // ITK's direction matrix holds the axes' directions as columns.
    for (unsigned k = 0; k < 3; ++k) direction[k][i] = n_Direction[i][k];
  }
  region.SetSize(size);
  image->SetRegions(region);
  image->SetSpacing(spacing);
  image->SetOrigin(origin);
  image->SetDirection(direction);
  // Allocated after the region is set, as the buffer's size comes from it. The argument zeroes the
  // voxels, which writeBlank relies on.
  image->Allocate(true);
  return image;
}

/// An image of zero voxels of any pixel type.
template <typename Pixel>
void writeBlank(const std::string& n_Path, const std::array<uint64_t, 3>& n_Size) {
  using Image = itk::Image<Pixel, 3>;
  // The default direction is the identity.
  auto image = makeImage<Image>(n_Size, {1, 1, 1}, {0, 0, 0}, TestImage{}.direction);
  auto writer = itk::ImageFileWriter<Image>::New();
  writer->SetImageIO(ioFor(n_Path));
  writer->SetFileName(n_Path);
  writer->SetInput(image);
  writer->Update();
}

// The values may not outnumber the voxels of the size; if there are fewer, the rest stay zero. The
// cast to an integer kind drops the fraction (2.9 becomes 2), and the values must fit the kind's
// range.
template <typename Pixel>
void writeTyped(const std::string& n_Path, const TestImage& n_Image) {
  using Image = itk::Image<Pixel, 3>;
  auto image = makeImage<Image>(n_Image.size, n_Image.spacing, n_Image.origin, n_Image.direction);
  Pixel* out = image->GetBufferPointer();
  for (size_t i = 0; i < n_Image.values.size(); ++i) out[i] = static_cast<Pixel>(n_Image.values[i]);
  auto writer = itk::ImageFileWriter<Image>::New();
  writer->SetImageIO(ioFor(n_Path));
  writer->SetFileName(n_Path);
  writer->SetInput(image);
  writer->Update();
}

std::string number(double n_Value) { return Import::numberText(n_Value, 10); }

// DICOM separates the values of a multi-valued text element with a backslash.
std::string triple(double a, double b, double c) { return number(a) + "\\" + number(b) + "\\" + number(c); }

void writeSeries(const std::string& n_Folder, const TestImage& n_Image, const std::string& n_SeriesUid,
                 const std::string& n_FilePrefix, double n_Slope, double n_Intercept,
                 const std::array<double, 3>& n_Tilt);

}  // namespace

// The kind is known at run time but the pixel type is a template argument, so each kind names its
// own instance.
void writeWithItk(const std::string& n_Path, const TestImage& n_Image, PixelKind n_Kind) {
  switch (n_Kind) {
    case PixelKind::Int16:
      return writeTyped<int16_t>(n_Path, n_Image);
    case PixelKind::UInt8:
      return writeTyped<uint8_t>(n_Path, n_Image);
    case PixelKind::Float32:
      return writeTyped<float>(n_Path, n_Image);
  }
}

void writeDicomSeries(const std::string& n_Folder, const TestImage& n_Image, const std::string& n_SeriesUid,
                      const std::string& n_FilePrefix) {
  writeSeries(n_Folder, n_Image, n_SeriesUid, n_FilePrefix, 1.0, 0.0, {0.0, 0.0, 0.0});
}

void writeDicomSeries(const std::string& n_Folder, const TestImage& n_Image, const std::string& n_SeriesUid,
                      double n_Slope, double n_Intercept, const std::array<double, 3>& n_Tilt) {
  writeSeries(n_Folder, n_Image, n_SeriesUid, "slice", n_Slope, n_Intercept, n_Tilt);
}

namespace {

void writeSeries(const std::string& n_Folder, const TestImage& n_Image, const std::string& n_SeriesUid,
                 const std::string& n_FilePrefix, double n_Slope, double n_Intercept,
                 const std::array<double, 3>& n_Tilt) {
  using Image = itk::Image<int16_t, 3>;
  gdcm::Trace::SetWarning(false);
  std::filesystem::create_directories(n_Folder);
  const auto& d = n_Image.direction;
  for (uint64_t k = 0; k < n_Image.size[2]; ++k) {
    std::array<double, 3> origin = n_Image.origin;
    for (unsigned a = 0; a < 3; ++a)
      origin[a] += static_cast<double>(k) * (n_Image.spacing[2] * d[2][a] + n_Tilt[a]);
    auto slice = makeImage<Image>({n_Image.size[0], n_Image.size[1], 1}, n_Image.spacing, origin, d);
    int16_t* out = slice->GetBufferPointer();
    const uint64_t sliceVoxels = n_Image.size[0] * n_Image.size[1];
    for (uint64_t i = 0; i < sliceVoxels; ++i)
      out[i] = static_cast<int16_t>(n_Image.values[k * sliceVoxels + i]);

    itk::MetaDataDictionary& dictionary = slice->GetMetaDataDictionary();
    itk::EncapsulateMetaData<std::string>(dictionary, "0008|0060", "CT");
    itk::EncapsulateMetaData<std::string>(dictionary, "0008|103e", "test series");
    itk::EncapsulateMetaData<std::string>(dictionary, "0020|000d", "1.2.826.0.1.3680043.2.1125.1.1");
    itk::EncapsulateMetaData<std::string>(dictionary, "0020|000e", n_SeriesUid);
    itk::EncapsulateMetaData<std::string>(dictionary, "0020|0052", "1.2.826.0.1.3680043.2.1125.1.2");
    itk::EncapsulateMetaData<std::string>(dictionary, "0008|0018", n_SeriesUid + "." + std::to_string(k + 1));
    itk::EncapsulateMetaData<std::string>(dictionary, "0020|0013", std::to_string(k + 1));
    itk::EncapsulateMetaData<std::string>(dictionary, "0020|0032", triple(origin[0], origin[1], origin[2]));
    itk::EncapsulateMetaData<std::string>(
        dictionary, "0020|0037",
        triple(d[0][0], d[0][1], d[0][2]) + "\\" + triple(d[1][0], d[1][1], d[1][2]));
    // Pixel spacing is "row spacing\column spacing": the spacing along j, then along i.
    itk::EncapsulateMetaData<std::string>(dictionary, "0028|0030",
                                          number(n_Image.spacing[1]) + "\\" + number(n_Image.spacing[0]));
    itk::EncapsulateMetaData<std::string>(dictionary, "0018|0050", number(n_Image.spacing[2]));
    if (n_Slope != 1.0 || n_Intercept != 0.0) {
      itk::EncapsulateMetaData<std::string>(dictionary, "0028|1052", number(n_Intercept));
      itk::EncapsulateMetaData<std::string>(dictionary, "0028|1053", number(n_Slope));
    }

    auto io = itk::GDCMImageIO::New();
    io->KeepOriginalUIDOn();
    auto writer = itk::ImageFileWriter<Image>::New();
    writer->SetImageIO(io);
    writer->SetFileName(n_Folder + "/" + n_FilePrefix + std::to_string(k) + ".dcm");
    writer->SetInput(slice);
    writer->Update();
  }
}

}  // namespace

void writeRgbWithItk(const std::string& n_Path, const std::array<uint64_t, 3>& n_Size) {
  writeBlank<itk::RGBPixel<uint8_t>>(n_Path, n_Size);
}

void writeComplexWithItk(const std::string& n_Path, const std::array<uint64_t, 3>& n_Size) {
  writeBlank<std::complex<float>>(n_Path, n_Size);
}

// ITK converts the file's voxels to int32 while reading. Only values that occur get an entry, so
// at() throws for a label the file lacks.
std::map<int64_t, uint64_t> countValuesWithItk(const std::string& n_Path) {
  using Image = itk::Image<int32_t, 3>;
  auto reader = itk::ImageFileReader<Image>::New();
  reader->SetImageIO(ioFor(n_Path));
  reader->SetFileName(n_Path);
  reader->Update();
  const Image* image = reader->GetOutput();
  std::map<int64_t, uint64_t> counts;
  const int32_t* v = image->GetBufferPointer();
  const size_t n = image->GetLargestPossibleRegion().GetNumberOfPixels();
  for (size_t i = 0; i < n; ++i) ++counts[v[i]];
  return counts;
}

namespace {

/// What ITK's reader gave: geometry and voxels.
ItkSeries seriesOf(const itk::Image<float, 3>& n_Image) {
  ItkSeries series;
  for (unsigned i = 0; i < 3; ++i) {
    series.size[i] = n_Image.GetLargestPossibleRegion().GetSize(i);
    series.spacing[i] = n_Image.GetSpacing()[i];
    series.origin[i] = n_Image.GetOrigin()[i];
    for (unsigned k = 0; k < 3; ++k) series.direction[i][k] = n_Image.GetDirection()[k][i];
  }
  const float* voxels = n_Image.GetBufferPointer();
  series.voxels.assign(voxels, voxels + n_Image.GetLargestPossibleRegion().GetNumberOfPixels());
  return series;
}

}  // namespace

ItkSeries readDicomSeriesWithItk(const std::string& n_Folder) {
  using Image = itk::Image<float, 3>;
  auto names = itk::GDCMSeriesFileNames::New();
  names->SetUseSeriesDetails(false);
  names->SetRecursive(false);
  names->SetDirectory(n_Folder);
  const auto uids = names->GetSeriesUIDs();
  if (uids.size() != 1) throw std::runtime_error("not one series in " + n_Folder);
  auto reader = itk::ImageSeriesReader<Image>::New();
  reader->SetImageIO(itk::GDCMImageIO::New());
  reader->SetFileNames(names->GetFileNames(uids.front()));
  reader->Update();
  return seriesOf(*reader->GetOutput());
}

ItkSeries readDicomFileWithItk(const std::string& n_Path) {
  using Image = itk::Image<float, 3>;
  auto reader = itk::ImageFileReader<Image>::New();
  reader->SetImageIO(itk::GDCMImageIO::New());
  reader->SetFileName(n_Path);
  reader->Update();
  return seriesOf(*reader->GetOutput());
}

void recodeDicomFolder(const std::string& n_Folder, const std::string& n_TransferSyntax) {
  gdcm::Trace::SetWarning(false);
  for (const auto& entry : std::filesystem::directory_iterator(n_Folder)) {
    const std::string path = entry.path().string();
    gdcm::ImageReader reader;
    reader.SetFileName(path.c_str());
    if (!reader.Read()) throw std::runtime_error("GDCM cannot read " + path);
    gdcm::ImageChangeTransferSyntax change;
    change.SetTransferSyntax(gdcm::TransferSyntax::GetTSType(n_TransferSyntax.c_str()));
    change.SetInput(reader.GetImage());
    if (!change.Change()) throw std::runtime_error("GDCM cannot recode " + path);
    gdcm::ImageWriter writer;
    writer.SetFileName(path.c_str());
    writer.SetFile(reader.GetFile());
    writer.SetImage(change.GetOutput());
    if (!writer.Write()) throw std::runtime_error("GDCM cannot write " + path);
  }
}

std::vector<unsigned char> readVoxelsWithItk(const std::string& n_Path, size_t& n_ComponentBytes) {
  itk::ImageIOBase::Pointer io;
  if (endsWith(n_Path, ".hdr") || endsWith(n_Path, ".img"))
    io = itk::NiftiImageIO::New().GetPointer();
  else
    io = ioFor(n_Path);
  io->SetFileName(n_Path);
  io->ReadImageInformation();
  itk::ImageIORegion region(io->GetNumberOfDimensions());
  for (unsigned i = 0; i < io->GetNumberOfDimensions(); ++i) {
    region.SetIndex(i, 0);
    region.SetSize(i, io->GetDimensions(i));
  }
  io->SetIORegion(region);
  std::vector<unsigned char> voxels(io->GetImageSizeInBytes());
  io->Read(voxels.data());
  n_ComponentBytes = io->GetComponentSize();
  return voxels;
}

std::string int16Bytes(const std::vector<double>& n_Values) {
  std::string bytes;
  for (const double v : n_Values) {
    // Through int16 first, since converting a negative double straight to an unsigned type is
    // undefined. -2 becomes 0xFFFE and is stored as FE FF, whatever the machine's own byte order.
    const auto word = static_cast<uint16_t>(static_cast<int16_t>(v));
    bytes += static_cast<char>(word & 0xFF);
    bytes += static_cast<char>(word >> 8);
  }
  return bytes;
}

}  // namespace Pramo::Testing
