#include "volume/DataLoader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "math/Error.h"
#include "math/Parallel.h"
#include "math/RegularFile.h"
#include "volume/GradientEstimationSW.h"

namespace Pramo::Volume {

using DataStructures::DataObject;
using DataStructures::Dimensions;
using DataStructures::Histogram;
using DataStructures::VolumeData;
using DataStructures::VoxelData;
using VolumeRenderer::SWVolumeRenderer::RenderCalculations::GradientEstimationSW;

namespace {

// ---------------------------------------------------------------------------------------------
// Files

struct FileCloser {
  // A unique_ptr calls its deleter only for a non-null pointer, so fclose never receives null
  // here.
  void operator()(std::FILE* n_File) const { std::fclose(n_File); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::string quoted(const std::string& n_FileName) { return "\"" + n_FileName + "\""; }

std::string dimensionText(uint16_t n_X, uint16_t n_Y, uint16_t n_Z) {
  return std::to_string(n_X) + " x " + std::to_string(n_Y) + " x " + std::to_string(n_Z);
}

/// Opens a regular file for reading and returns it with its length; n_Kind names it in messages.
FilePtr openForReading(const std::string& n_FileName, const std::string& n_Kind, uint64_t& n_Length) {
  // A FIFO or device would block or never end; only plain files are data.
  Tools::RegularFile regular(n_FileName);
  if (!regular.isOpen())
    throw Error("The " + n_Kind + " " + quoted(n_FileName) + " cannot be opened: " + regular.problem());
  // The length is taken from the already opened file, so the later size checks concern the same
  // file that is read, even if the path is replaced meanwhile.
  n_Length = regular.size();
  FilePtr file(::fdopen(regular.descriptor(), "rb"));
  if (!file)
    throw Error("The " + n_Kind + " " + quoted(n_FileName) + " cannot be opened: " + std::strerror(errno));
  // From here the stream owns the descriptor and fclose will close it. Giving it up only after
  // fdopen has succeeded leaves exactly one owner on both paths; without this call the descriptor
  // would be closed twice.
  regular.release();
  return file;
}

/// Reads exactly n_Count bytes; false when the file ends (or fails) first.
bool readBytes(std::FILE* n_File, unsigned char* n_Buffer, size_t n_Count) {
  return std::fread(n_Buffer, 1, n_Count, n_File) == n_Count;
}

/// Reads and checks the header of an open volume file of n_Length bytes: the three dimensions,
/// none of them 0, and a length that holds every voxel. Throws naming the file (n_What).
Dimensions readHeader(std::FILE* n_File, uint64_t n_Length, const std::string& n_What) {
  // Header: three little-endian words, of which the low 12 bits count.
  constexpr size_t HEADERBYTES = size_t{DataLoader::HeaderLength} * DataLoader::NumBytes;
  // Tested against the file length before reading, so that a file too short for a header gets a
  // message with both byte counts.
  if (n_Length < HEADERBYTES) {
    throw Error(n_What + " ends within its header: it has " + std::to_string(n_Length) +
                " bytes, the header needs " + std::to_string(HEADERBYTES));
  }
  std::array<unsigned char, HEADERBYTES> header{};
  if (!readBytes(n_File, header.data(), header.size()))
    throw Error(n_What + " cannot be read: its header is cut off");
  Dimensions dims{};
  for (size_t k = 0; k < DataLoader::HeaderLength; ++k) {
    // The low byte comes first: the bytes 00 02 give 0x0200 = 512. The upper four bits are
    // dropped, so a dimension is at most 4095.
    dims[k] = static_cast<uint16_t>((header[2 * k] | (header[2 * k + 1] << 8)) & 0x0FFF);
  }
  const uint16_t X = dims[0], Y = dims[1], Z = dims[2];
  if (X == 0 || Y == 0 || Z == 0) throw Error(n_What + " has a zero dimension: " + dimensionText(X, Y, Z));
  // Checked before anything is allocated or dropped, so a short file leaves the current data set.
  const uint64_t needed = HEADERBYTES + uint64_t{X} * Y * Z * DataLoader::NumBytes;
  // The product is formed in 64 bits because three dimensions of up to 4095 exceed 32 bits. Only a
  // shortage is an error; bytes after the last voxel are accepted and never read.
  if (n_Length < needed) {
    throw Error(n_What + " ends before the last voxel: " + dimensionText(X, Y, Z) + " voxels need " +
                std::to_string(needed) + " bytes, the file has " + std::to_string(n_Length));
  }
  return dims;
}

// ---------------------------------------------------------------------------------------------
// Progress

/// The per-slice account of a long pass: whole percent steps, fractions carried over.
class SliceProgress {
 public:
  // The share is the percentage of the pass that one slice stands for, so callers may pass voxel
  // counts or plain slice counts as long as both use the same unit. n_AllVoxels must not be 0.
  SliceProgress(Interfaces::IProgressWin& n_Window, uint64_t n_SliceVoxels, uint64_t n_AllVoxels,
                bool n_Repaint)
      : m_Window(n_Window),
        m_Share(static_cast<float>(n_SliceVoxels) / static_cast<float>(n_AllVoxels) * 100.0f),
        m_Repaint(n_Repaint) {}

  /// Books one finished slice; false when the user has closed the window (the request to cancel).
  bool sliceDone() {
    // With 128 slices the share is 0.78125. The second slice brings the account to 1.5625, which
    // rounds to 2 steps and leaves -0.4375; two slices later it is 1.125, giving 1 step and
    // leaving 0.125. The remainder may be negative, and this keeps the total of steps close to the
    // true percentage.
    m_Account = m_Account + m_Share;
    if (m_Account > 1.0f) {
      // The window is asked only when a step is due, so in a volume of many thin slices a cancel
      // is noticed a few slices late.
      if (!m_Window.isWindowActive()) return false;
      const float n = std::nearbyint(m_Account);
      for (int i = 0; i < static_cast<int>(n); ++i) {
        m_Window.setProgressbarStep();
        if (m_Repaint) m_Window.Refresh();
      }
      m_Account = m_Account - n;
    }
    return true;
  }

 private:
  Interfaces::IProgressWin& m_Window;
  float m_Share;
  float m_Account = 0.0f;
  bool m_Repaint;
};

// ---------------------------------------------------------------------------------------------
// Gradient pass

/// The gradients of the voxels of slice n_Z within n_Box.
template <bool REGRESSION>
void fillSliceGradients(const GradientEstimationSW& n_Estimation, VolumeData& n_Data, uint16_t n_Z,
                        const VoxelBox& n_Box) {
  VoxelData& grid = n_Data.VoxelDataset();
  const Dimensions& d = grid.VolumeDimension();
  // The upper bounds of a box are inclusive, hence the + 1. A box that spans the full x and y
  // range takes the whole-slice routine, which writes straight into the grid's gradient array at
  // three floats per voxel.
  if (n_Box.Lower[0] == 0 && n_Box.Lower[1] == 0 && n_Box.Upper[0] + 1 == d[0] &&
      n_Box.Upper[1] + 1 == d[1]) {
    float* gradients = grid.gradientData() + 3 * grid.linearIndex(0, 0, n_Z);
    n_Estimation.calculate_SliceGradients(
        REGRESSION ? GradientEstimationSW::BY_4DREGRESSION : GradientEstimationSW::BY_DIFFERENCES, n_Data,
        n_Z, gradients);
    return;
  }
  // A part of the slice voxel by voxel, with the bits of the whole slice's pass.
  float* gradients = grid.gradientData();
  const auto x0 = static_cast<uint16_t>(n_Box.Lower[0]), x1 = static_cast<uint16_t>(n_Box.Upper[0]);
  for (auto y = static_cast<uint16_t>(n_Box.Lower[1]); y <= n_Box.Upper[1]; ++y) {
    // The output pointer is set anew for each row, because the voxels between the end of the box
    // in one row and its start in the next are skipped.
    float* out = gradients + 3 * grid.linearIndex(x0, y, n_Z);
    for (uint16_t x = x0; x <= x1; ++x, out += 3) {
      const std::array<float, 3> g =
          REGRESSION ? n_Estimation.calculate_4DLinerRegressionEstimation(x, y, n_Z, n_Data)
                     : n_Estimation.calculate_NormalEstimation(x, y, n_Z, n_Data);
      out[0] = g[0];
      out[1] = g[1];
      out[2] = g[2];
    }
  }
}

/// Runs n_Body(z) for every slice z on the threads the caller allows.
template <typename F>
void forEachSlice(uint32_t n_Count, const F& n_Body) {
  // Bodies for different slices may run at the same time, so n_Body may write only to data of its
  // own slice or must lock what it shares.
  Tools::parallelFor(static_cast<int>(n_Count), 0, [&](int n_Z, int) { n_Body(static_cast<uint32_t>(n_Z)); });
}

constexpr uint32_t DENSITYVALUES = 4096;  // 12-bit densities

// The mask keeps the result within 0 to 4095, so it can index a table of DENSITYVALUES entries
// without a range check.
uint16_t densityOfWord(const unsigned char* n_Bytes) {
  return static_cast<uint16_t>((n_Bytes[0] | (n_Bytes[1] << 8)) & 0x0FFF);
}

/// readMaskFile for a part of the grid: the object's IDs within the part's voxels, and its
/// histogram over the part's slices, whose densities come from the volume file again. The mask's
/// bits are read first and the voxels change last, so that a cancelled read leaves them as they
/// were.
uint16_t readMaskPart(VolumeData& n_Data, std::FILE* n_Mask, uint64_t n_Length, const std::string& n_MaskFile,
                      const std::string& n_VolumeFile, const VolumePart& n_Part,
                      const std::string& n_Description, Interfaces::IProgressWin* n_Window) {
  const std::string what = "The mask file " + quoted(n_MaskFile);
  const Dimensions& dims = n_Data.VolumeDimension();
  const uint64_t X = dims[0], Y = dims[1], sliceVoxels = X * Y;
  // A mask that ends early leaves the rest of the grid to the objects it belongs to.
  std::vector<unsigned char> bits(static_cast<size_t>(DataLoader::expectedMaskFileSize(dims)), 0);
  const size_t present = static_cast<size_t>(std::min<uint64_t>(n_Length, bits.size()));
  if (!readBytes(n_Mask, bits.data(), present))
    throw Error(what + " cannot be read: " + std::strerror(errno));
  // The highest bit of a byte belongs to the first of its eight voxels. Voxel 10 is in byte 1
  // under the mask 0x80 >> 2 = 0x20.
  const auto bit = [&bits](uint64_t n_Index) { return (bits[n_Index / 8] & (0x80u >> (n_Index % 8))) != 0; };

  // The object has to exist before the counting because its histogram receives the totals. The
  // catch block below takes it out again when anything later fails.
  const uint16_t key = n_Data.addObject(n_Description, DataLoader::GeneralImportance, nullptr);
  const auto scopeError = [&](uint16_t n_Density) {
    return Error(what + " cannot be read: the density " + std::to_string(n_Density) +
                 " lies beyond the density scope " + std::to_string(n_Data.DensityScope()));
  };
  try {
    uint64_t volumeLength = 0;
    FilePtr volume = openForReading(n_VolumeFile, "volume file", volumeLength);
    const uint64_t counted = n_Part.CountedLast - n_Part.CountedFirst;
    std::optional<SliceProgress> progress;
    // Progress is measured in counted slices alone, each worth one of them: 50 slices give 2
    // percent apiece. With nothing to count there is no account, which also avoids a division by
    // zero.
    if (n_Window && counted > 0) progress.emplace(*n_Window, 1, counted, false);
    std::vector<unsigned char> slice(static_cast<size_t>(sliceVoxels) * DataLoader::NumBytes);
    std::array<uint32_t, DENSITYVALUES> counts{};
    // The counted range excludes its last value, unlike the voxel box further down, whose upper
    // bounds are included.
    for (uint64_t z = n_Part.CountedFirst; z < n_Part.CountedLast; ++z) {
      const auto offset = static_cast<off_t>(DataLoader::HeaderLength * DataLoader::NumBytes +
                                             z * sliceVoxels * DataLoader::NumBytes);
      // The seek is absolute, so slices before the range cost nothing. For 512 x 512 voxels, slice
      // 1 starts at byte 6 + 524288 = 524294.
      if (::fseeko(volume.get(), offset, SEEK_SET) != 0 ||
          !readBytes(volume.get(), slice.data(), slice.size()))
        throw Error("The volume file " + quoted(n_VolumeFile) + " cannot be read again for the mask");
      for (uint64_t i = 0; i < sliceVoxels; ++i) {
        if (!bit(z * sliceVoxels + i)) continue;
        const uint64_t x = i % X, y = i / X;
        // Mask bits follow the grid order, while the volume file stores its rows the other way
        // round. With X = 4 and Y = 3, index 9 is x = 1, y = 2, which lies in file row 0 at byte
        // 2.
        ++counts[densityOfWord(slice.data() + 2 * ((Y - 1 - y) * X + x))];
      }
      if (progress && !progress->sliceDone())
        throw Error("The reading of the mask file " + quoted(n_MaskFile) + " was cancelled");
    }
    Histogram& histogram = n_Data.getObjectMember(key)->DensityHistogram();
    const size_t scope = histogram.HistogramValues().size();
    for (uint32_t d = 0; d < DENSITYVALUES; ++d) {
      // Only densities that occur are held against the scope, so a scope below 4096 is fine as
      // long as the object has no voxel beyond it.
      if (counts[d] == 0) continue;
      if (d >= scope) throw scopeError(static_cast<uint16_t>(d));
      histogram.addNewValue(static_cast<int32_t>(d), static_cast<int32_t>(counts[d]));
    }

    // A voxel that an earlier mask claimed passes to the new object.
    const VoxelBox& box = n_Part.Voxels;
    uint16_t* words = n_Data.VoxelDataset().wordData();
    // The low four bits of the key become the top four bits of the word: key 3 gives 0x3000, and
    // with density 0x123 the word is 0x3123.
    const auto idBits = static_cast<uint16_t>((key & 15u) << 12);
    for (int32_t z = box.Lower[2]; z <= box.Upper[2]; ++z)
      for (int32_t y = box.Lower[1]; y <= box.Upper[1]; ++y)
        for (int32_t x = box.Lower[0]; x <= box.Upper[0]; ++x) {
          const uint64_t j = static_cast<uint64_t>(z) * sliceVoxels + static_cast<uint64_t>(y) * X +
                             static_cast<uint64_t>(x);
          if (!bit(j)) continue;
          const uint16_t density = VoxelData::getVoxelDensity(words[j]);
          if (density >= scope) throw scopeError(density);
          words[j] = static_cast<uint16_t>(idBits | density);
        }
  } catch (...) {
    // The lookup guards the removal, so it is attempted only while the object is still there. The
    // original exception then goes on unchanged to readMaskFile, which closes the progress window.
    if (n_Data.getObjectMember(key) != nullptr) n_Data.removeObject(key);
    throw;
  }
  return key;
}

}  // namespace

// -------------------------------------------------------------------------------------------------
// Class-level defaults: the built-in values (the configuration's table gives them again, with the
// keys and ranges; a test keeps the two equal).

constinit uint16_t DataLoader::DensityScope = 4096;
constinit uint16_t DataLoader::MaxUsableMemory = 300;
std::string DataLoader::Default_DataFileDirectory = "";
std::string DataLoader::Default_MaskFileDirectory = "";
std::string DataLoader::Default_TransFuncFileDirectory = "";
std::string DataLoader::Default_ConfigFileDirectory = "";
constinit float DataLoader::Default_Ambient = 0.5f;
constinit float DataLoader::Default_Diffuse = 0.8f;
constinit float DataLoader::Default_Specular = 0.5f;
constinit int16_t DataLoader::Default_SpExponent = 10;
constinit float DataLoader::Default_SamplingDistance = 0.7f;
constinit float DataLoader::Default_GradientThreshold = 0.01f;
constinit float DataLoader::Default_OpacityThreshold = 1.0f;
constinit float DataLoader::Default_K1DepthCueing = 1.0f;
constinit float DataLoader::Default_K2DepthCueing = 0.0f;
constinit int32_t DataLoader::Default_MipThreshold = 255;
constinit Tools::Color DataLoader::Default_MipColor = Tools::Color(255, 255, 255);
constinit float DataLoader::Default_ContourThreshold = 1.0f;
constinit float DataLoader::Default_ContourGradientThreshold = 0.4f;
constinit int32_t DataLoader::Default_ContourExponent = 4;
constinit float DataLoader::Default_ContourKTF = 0.5f;
constinit Tools::Color DataLoader::Default_ContourColor = Tools::Color(255, 255, 255);
constinit float DataLoader::Default_ToneThreshold = 1.0f;
constinit float DataLoader::Default_ToneMagnitudeThreshold = 0.2f;
constinit float DataLoader::Default_ToneKWarm = 0.5f;
constinit float DataLoader::Default_ToneKCold = 0.5f;
constinit float DataLoader::Default_ToneKTF = 0.5f;
constinit Tools::Color DataLoader::Default_ToneWarmColor = Tools::Color(255, 255, 0);
constinit Tools::Color DataLoader::Default_ToneColdColor = Tools::Color(0, 0, 255);

// Counts a megabyte as 1,000,000 bytes and rounds down, so a small volume gives 0. readDataFile
// compares the result with MaxUsableMemory to decide whether gradients are calculated in advance.
uint64_t DataLoader::memoryEstimateMB(const Dimensions& n_Dimensions) {
  const uint64_t voxels = uint64_t{n_Dimensions[0]} * n_Dimensions[1] * n_Dimensions[2];
  return voxels * NumOfBytesPerVoxel / 1000000u;
}

// One bit per voxel, rounded up to whole bytes: 3 x 3 x 3 = 27 voxels need 4 bytes, and the last 5
// bits are padding.
uint64_t DataLoader::expectedMaskFileSize(const Dimensions& n_Dimensions) {
  const uint64_t voxels = uint64_t{n_Dimensions[0]} * n_Dimensions[1] * n_Dimensions[2];
  return (voxels + 7) / 8;
}

// May be called repeatedly: once the handler is reset, further calls do nothing. The catch blocks
// rely on this, since the window may have been closed before the exception was thrown.
void DataLoader::closeProgressWindow() {
  if (m_ProgressbarHandler) {
    m_ProgressbarHandler->Close();
    m_ProgressbarHandler.reset();
  }
}

void DataLoader::resetObjectIDs() {
  if (m_Dataset) m_Dataset->resetDataset();
}

// -------------------------------------------------------------------------------------------------
// Volume file

DataStructures::Dimensions DataLoader::checkDataFile(const std::string& n_FileName) {
  // Opens the file and checks its header with the same helpers as readDataFile, so it reports the
  // same errors, but it reads no voxels and leaves the loader's state alone.
  const std::string what = "The volume file " + quoted(n_FileName);
  uint64_t length = 0;
  FilePtr file = openForReading(n_FileName, "volume file", length);
  return readHeader(file.get(), length, what);
}

void DataLoader::readDataFile() {
  const std::string fileName = m_FileName;
  const std::string what = "The volume file " + quoted(fileName);
  try {
    // Refused before the file is opened, because calculateGradients would otherwise find the bad
    // mode only after the old data set had been replaced.
    if (m_GradientEstimationMode > 1) {
      throw Error("Unknown gradient estimation method " + std::to_string(m_GradientEstimationMode));
    }
    uint64_t length = 0;
    FilePtr file = openForReading(fileName, "volume file", length);

    const Dimensions dims = readHeader(file.get(), length, what);
    const uint16_t X = dims[0], Y = dims[1], Z = dims[2];
    const uint64_t sliceVoxels = uint64_t{X} * Y;
    const uint64_t allVoxels = sliceVoxels * Z;

    // The new data set is built aside and replaces the current one only once it is read in full,
    // so that a failure (memory included) leaves the current one in place.
    std::shared_ptr<VolumeData> data;
    std::vector<unsigned char> buffer;
    try {
      // Both large allocations stand in one try block, so running out of memory for either is
      // reported with the dimensions, and the data set in use is still untouched.
      data = std::make_shared<VolumeData>(dims, DensityScope);
      buffer.resize(static_cast<size_t>(sliceVoxels) * NumBytes);
    } catch (const std::bad_alloc&) {
      std::throw_with_nested(Error(what + " is too large: the memory for " + dimensionText(X, Y, Z) +
                                   " voxels cannot be allocated"));
    } catch (const Error&) {
      std::throw_with_nested(Error(what + " cannot be loaded"));
    }
    // Voxel words are stored with object ID 0 below, and this object's histogram receives the
    // counts at the end, so it is added before the reading starts.
    data->addGeneralObject(GeneralDescription, GeneralImportance, nullptr);

    std::optional<SliceProgress> progress;
    if (m_ProgressbarHandler) progress.emplace(*m_ProgressbarHandler, sliceVoxels, allVoxels, true);

    // One slice of words per read; each row of the file lands in grid row Y − 1 − (file row).
    // A part stores only its voxels, counts only its slices and passes over the other slices.
    uint16_t* words = data->VoxelDataset().wordData();
    std::array<uint32_t, DENSITYVALUES> counts{};
    // Without a part the box covers the whole grid, so the storing test below holds for every
    // slice.
    const VoxelBox stored = m_Part ? m_Part->Voxels : VoxelBox::of(dims);
    for (uint32_t z = 0; z < Z; ++z) {
      const bool storing =
          static_cast<int32_t>(z) >= stored.Lower[2] && static_cast<int32_t>(z) <= stored.Upper[2];
      // Storing and counting are decided separately: a slice may be needed for the histogram only,
      // for its voxels only, for both or for neither.
      const bool counting = !m_Part || m_Part->counts(z);
      if (!storing && !counting) {
        // The skip is exactly one slice long, which keeps the file position in step with z for the
        // next read.
        if (::fseeko(file.get(), static_cast<off_t>(buffer.size()), SEEK_CUR) != 0)
          throw Error(what + " cannot be read: " + std::strerror(errno));
      } else if (!readBytes(file.get(), buffer.data(), buffer.size())) {
        throw Error(what + " ends before the last voxel (slice " + std::to_string(z) + " cannot be read)");
      } else if (!m_Part) {
        for (uint32_t fileRow = 0; fileRow < Y; ++fileRow) {
          const unsigned char* in = buffer.data() + size_t{fileRow} * X * NumBytes;
          // With Y = 3, file row 0 goes to grid row 2 and file row 2 to grid row 0. The order of
          // the voxels within a row stays as it is.
          uint16_t* out = words + z * sliceVoxels + size_t{Y - 1 - fileRow} * X;
          for (uint32_t x = 0; x < X; ++x) {
            const uint16_t density = densityOfWord(in + 2 * x);
            out[x] = density;  // object ID 0
            ++counts[density];
          }
        }
      } else {
        for (uint32_t fileRow = 0; fileRow < Y; ++fileRow) {
          const unsigned char* in = buffer.data() + size_t{fileRow} * X * NumBytes;
          // The histogram takes the full row, not just the columns of the box, so it describes
          // whole slices even when few of their voxels are stored.
          if (counting)
            for (uint32_t x = 0; x < X; ++x) ++counts[densityOfWord(in + 2 * x)];
          const auto y = static_cast<int32_t>(Y - 1 - fileRow);
          // This test has to follow the counting, since rows outside the box still belong to the
          // histogram.
          if (!storing || y < stored.Lower[1] || y > stored.Upper[1]) continue;
          uint16_t* out = words + z * sliceVoxels + size_t{Y - 1 - fileRow} * X;
          for (auto x = static_cast<uint32_t>(stored.Lower[0]); x <= static_cast<uint32_t>(stored.Upper[0]);
               ++x)
            out[x] = densityOfWord(in + 2 * x);
        }
      }
      if (progress && !progress->sliceDone()) {
        // Cancelled by the user: no data set remains, and only the "no data" handler runs.
        file.reset();
        closeProgressWindow();
        // Unlike a failure, a cancel also drops the data set that was loaded before, and the
        // half-read new one is freed on return.
        clearDataSet();
        m_GUIHandler1 = nullptr;
        if (m_GUIHandler2) {
          // The handler is moved out and the member emptied before the call, so a handler that it
          // registers itself is not wiped afterwards.
          auto handler = std::move(m_GUIHandler2);
          m_GUIHandler2 = nullptr;
          handler();
        }
        return;
      }
    }

    // Counting per voxel and storing the totals gives the same counts and maximum as adding one by one.
    Histogram& histogram = data->getGeneralDataObject().DensityHistogram();
    const size_t scope = histogram.HistogramValues().size();
    for (uint32_t d = 0; d < DENSITYVALUES; ++d) {
      if (counts[d] == 0) continue;
      // This check runs before the old data set is given up, so a file with a density beyond the
      // scope leaves the loader as it was.
      if (d >= scope) {
        throw Error(what + " holds the density " + std::to_string(d) + ", beyond the density scope " +
                    std::to_string(scope));
      }
      histogram.addNewValue(static_cast<int32_t>(d), static_cast<int32_t>(counts[d]));
    }

    if (m_ProgressbarHandler) m_ProgressbarHandler->setProgressbarToMaximum();
    file.reset();
    // The reading can no longer be cancelled. A cancel during the gradient pass keeps the volume,
    // so the "no data" handler must not run for it.
    m_GUIHandler2 = nullptr;
    // Hidden rather than closed, because calculateGradients may show the same window again with
    // new texts.
    if (m_ProgressbarHandler) m_ProgressbarHandler->Hide();

    // Old and new data sets exist side by side up to this point, so loading needs memory for both
    // at once.
    clearDataSet();
    m_Dataset = std::move(data);
    // readMaskPart fetches densities from this file again, as the grid of a part lacks the voxels
    // outside its box. The file therefore has to stay in place for as long as masks are added.
    m_PartVolumeFile = m_Part ? fileName : std::string();

    // The estimate is based on the full dimensions even when only a part is loaded. Above the
    // limit, or after a cancelled gradient pass, the data set stays loaded without the mark that
    // its gradients are calculated.
    if (memoryEstimateMB(dims) <= MaxUsableMemory) {
      if (calculateGradients()) m_Dataset->GradientsPreCalculated(true);
    }
    if (m_GUIHandler1) {
      auto handler = std::move(m_GUIHandler1);
      m_GUIHandler1 = nullptr;
      handler();
    }
    // Closes the window when the gradient pass was left out; after that pass the handler is
    // already empty and nothing happens.
    closeProgressWindow();
  } catch (const Error&) {
    closeProgressWindow();
    throw;
  } catch (const std::exception&) {
    closeProgressWindow();
    // Errors of other kinds are wrapped so that callers see one type with the file name in its
    // text, while the cause stays reachable as the nested exception.
    std::throw_with_nested(Error(what + " cannot be read"));
  }
}

// -------------------------------------------------------------------------------------------------
// Mask file

uint16_t DataLoader::readMaskFile(const std::string& n_Description) {
  const std::string fileName = m_FileName;
  const std::string what = "The mask file " + quoted(fileName);
  try {
    if (!m_Dataset) throw Error(what + " cannot be read: no volume is loaded");
    // The 4-bit object ID holds the general object and 15 mask objects.
    constexpr uint16_t MAXOBJECTS = 16;
    // The count includes the general object, so 16 means that the IDs 0 to 15 are used up. A
    // further key would share its low four bits with an existing object.
    if (m_Dataset->ObjectCount() >= MAXOBJECTS) {
      throw Error(what + " cannot be added: the volume already holds " + std::to_string(MAXOBJECTS - 1) +
                  " mask objects, the most that a 4-bit object ID can tell apart");
    }
    VolumeData& data = *m_Dataset;
    const Dimensions& dims = data.VolumeDimension();
    const uint64_t voxels = data.VoxelCountOverall();

    uint64_t length = 0;
    FilePtr file = openForReading(fileName, "mask file", length);
    // A part takes its own route because the histogram needs densities of voxels that the grid
    // does not hold. Its errors and cancels still pass through the catch blocks below.
    if (m_Part) {
      const uint16_t key = readMaskPart(data, file.get(), length, fileName, m_PartVolumeFile, *m_Part,
                                        n_Description, m_ProgressbarHandler.get());
      if (m_ProgressbarHandler) m_ProgressbarHandler->setProgressbarToMaximum();
      file.reset();
      closeProgressWindow();
      return key;
    }

    // The bytes that cover the grid are read before the data set changes; the rest is looked at
    // only as far as the reading goes on.
    const uint64_t gridBytes = std::min<uint64_t>(length, expectedMaskFileSize(dims));
    std::vector<unsigned char> bytes(static_cast<size_t>(gridBytes));
    if (!readBytes(file.get(), bytes.data(), bytes.size())) {
      throw Error(what + " cannot be read: " + std::strerror(errno));
    }

    // One step for about each percent of the file: 32768 bytes give 328. A very short file would
    // round to 0 and make the modulo below divide by zero, hence the minimum of 1.
    uint64_t interval = static_cast<uint64_t>(std::nearbyint(static_cast<float>(length) * 0.01f));
    if (interval < 1) interval = 1;

    const uint16_t key = data.addObject(n_Description, GeneralImportance, nullptr);
    // What the new object claims, so that a cancelled or failed read can give every voxel back to
    // the object that held it before and leave the other objects as they were.
    std::vector<std::pair<uint32_t, uint16_t>> claimed;
    // Puts back whole words, object ID and density together, and then removes the object. It has
    // to run before each throw inside the loop, since the catch blocks only close the window.
    const auto undo = [&] {
      for (auto it = claimed.rbegin(); it != claimed.rend(); ++it)
        data.VoxelDataset().wordData()[it->first] = it->second;
      data.removeObject(key);
    };
    Histogram& histogram = data.getObjectMember(key)->DensityHistogram();
    const size_t scope = histogram.HistogramValues().size();
    uint16_t* words = data.VoxelDataset().wordData();
    const auto idBits = static_cast<uint16_t>((key & 15u) << 12);

    std::array<unsigned char, 65536> tail{};
    size_t tailFill = 0, tailPos = 0;
    bool finished = false;
    for (uint64_t b = 0; b < length && !finished; ++b) {
      unsigned char byte;
      if (b < gridBytes) {
        byte = bytes[static_cast<size_t>(b)];
      } else {
        // Bytes beyond the grid are fetched in blocks of up to 64 KB, so an overlong file needs no
        // memory for its full length.
        if (tailPos == tailFill) {
          tailFill = std::fread(tail.data(), 1, tail.size(), file.get());
          tailPos = 0;
          if (tailFill == 0) break;  // the file ends
        }
        byte = tail[tailPos++];
      }
      for (unsigned k = 0; k < 8; ++k) {
        if ((byte & (0x80u >> k)) == 0) continue;
        // Bit k counts from the highest bit: byte 1 with k = 2 is voxel 10.
        const uint64_t j = 8 * b + k;
        // Only set bits get this far, so zero padding after the grid is passed over. With 27
        // voxels, a set bit at k = 3 in byte 3 gives 27 and ends the reading without an error.
        if (j >= voxels) {
          finished = true;  // beyond the last voxel of the grid
          break;
        }
        const uint16_t density = VoxelData::getVoxelDensity(words[j]);
        if (density >= scope) {
          undo();
          throw Error(what + " cannot be read: the density " + std::to_string(density) +
                      " lies beyond the density scope " + std::to_string(scope));
        }
        // The old word has to be recorded before it is overwritten, as undo has no other source
        // for the previous owner.
        claimed.emplace_back(static_cast<uint32_t>(j), words[j]);
        words[j] = static_cast<uint16_t>(idBits | density);
        histogram.addNewValue(density);
      }
      if (finished) break;
      // The window is asked between bytes, so the voxels of a byte are either all handled or not
      // begun when a cancel is seen.
      if (m_ProgressbarHandler && b % interval == 0) {
        if (!m_ProgressbarHandler->isWindowActive()) {
          file.reset();
          closeProgressWindow();
          // The new object and its claims are gone when the exception leaves; the volume and the
          // earlier masks stay loaded.
          undo();
          throw Error("The reading of the mask file " + quoted(fileName) + " was cancelled");
        }
        m_ProgressbarHandler->setProgressbarStep();
      }
    }

    if (m_ProgressbarHandler) m_ProgressbarHandler->setProgressbarToMaximum();
    file.reset();
    closeProgressWindow();
    return key;
  } catch (const Error&) {
    closeProgressWindow();
    throw;
  } catch (const std::exception&) {
    closeProgressWindow();
    std::throw_with_nested(Error(what + " cannot be read"));
  }
}

// -------------------------------------------------------------------------------------------------
// Gradient pass

bool DataLoader::calculateGradients() {
  if (!m_Dataset) throw Error("The gradients cannot be calculated: no volume is loaded");
  if (m_GradientEstimationMode > 1) {
    throw Error("Unknown gradient estimation method " + std::to_string(m_GradientEstimationMode));
  }
  const bool regression = m_GradientEstimationMode == GradientEstimationSW::BY_4DREGRESSION;
  // A reference of its own keeps the window alive for this pass, including after the member is
  // reset at the end.
  std::shared_ptr<Interfaces::IProgressWin> window = m_ProgressbarHandler;
  if (window) {
    window->resetGUIItems("Gradient Calculation Process",
                          regression ? "Gradient values are being calculated by 4D Regression."
                                     : "Gradient values are being calculated by Central Differences.");
    window->Show();
    window->Refresh();
  }

  const GradientEstimationSW estimation;
  VolumeData& data = *m_Dataset;
  const Dimensions& dims = data.VolumeDimension();
  // A part's gradients only: the rest of the grid is never read.
  const VoxelBox box = m_Part ? m_Part->Gradients : VoxelBox::of(dims);
  // The bounds are inclusive, so slices 2 to 5 make 4. An empty box gives 0 slices: no gradient is
  // calculated and the method still returns true.
  const uint32_t slices = box.empty() ? 0 : static_cast<uint32_t>(box.Upper[2] - box.Lower[2] + 1);
  const uint64_t sliceVoxels = uint64_t{dims[0]} * dims[1];
  std::optional<SliceProgress> progress;
  // The voxel count per slice cancels out, so each slice weighs 1 / slices. The last argument
  // turns off the Refresh after each step that the volume read asks for.
  if (window && slices > 0) progress.emplace(*window, sliceVoxels, sliceVoxels * slices, false);

  // Slices run in parallel; the progress account books them in the order they finish, so the
  // sequence of progress calls is that of one thread.
  std::atomic<bool> cancelled{false};
  std::mutex progressMutex;
  forEachSlice(slices, [&](uint32_t n_Slice) {
    // The parallel loop still visits the remaining slices after a cancel; this test makes each of
    // them return at once.
    if (cancelled.load(std::memory_order_relaxed)) return;
    const auto z = static_cast<uint16_t>(box.Lower[2] + static_cast<int32_t>(n_Slice));
    if (regression) {
      fillSliceGradients<true>(estimation, data, z, box);
    } else {
      fillSliceGradients<false>(estimation, data, z, box);
    }
    if (progress) {
      // SliceProgress has no locking of its own, so its account and the window calls are guarded
      // here. The flag is tested again under the lock, because another thread may have seen the
      // cancel while this one waited, and no step should follow it.
      std::lock_guard lock(progressMutex);
      if (cancelled.load()) return;
      if (!progress->sliceDone()) cancelled.store(true);
    }
  });

  if (cancelled.load()) {
    if (window) window->Close();
    // Some slices are finished and others not, so the gradients are set back to zero instead of
    // staying mixed. For a part, just the rows of its box are cleared, three floats per voxel,
    // since nothing outside it was written.
    if (m_Part) {
      float* gradients = data.VoxelDataset().gradientData();
      for (int32_t z = box.Lower[2]; z <= box.Upper[2]; ++z)
        for (int32_t y = box.Lower[1]; y <= box.Upper[1]; ++y) {
          const size_t first = data.VoxelDataset().linearIndex(
              static_cast<uint16_t>(box.Lower[0]), static_cast<uint16_t>(y), static_cast<uint16_t>(z));
          std::fill_n(gradients + 3 * first, 3 * static_cast<size_t>(box.Upper[0] - box.Lower[0] + 1), 0.0f);
        }
    } else {
      data.VoxelDataset().resetVoxelGradients();
    }
    // With the flag cleared and false returned, readDataFile goes on with the volume but does not
    // mark its gradients as calculated.
    data.GradientsPreCalculated(false);
    m_ProgressbarHandler.reset();
    return false;
  }
  if (window) {
    window->setProgressbarToMaximum();
    window->Close();
  }
  // The handler serves one pass only; a later call shows no progress unless a new one has been
  // set.
  m_ProgressbarHandler.reset();
  return true;
}

}  // namespace Pramo::Volume
