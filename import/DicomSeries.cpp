// DICOM series: the folder's files walked by our own code (DicomFile), their attributes and native
// pixels read by our own code (DicomImage). GDCM only decodes compressed pixel data, from a file
// written here (decodeCompressedPixels, in ImageFileITK.cpp).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <set>

#include "import/DicomFile.h"
#include "import/DicomImage.h"
#include "import/DicomStreams.h"
#include "import/ImageFile.h"
#include "import/Text.h"
#include "math/Error.h"

namespace Pramo::Import {

namespace {

namespace fs = std::filesystem;

/// A slice of a DICOM series: its file and what its structure and attributes tell.
struct DicomSlice {
  std::string path;
  DicomFacts facts;
  DicomImageInfo info;
  double distance = 0.0;  // along the series' slice normal
};

/// The DICOM files of a folder by series, each file's structure walked and its attributes read
/// first. Files that are no DICOM images are left out. A broken file refuses its series, or the
/// folder where it gives no series.
struct DicomFolder {
  std::map<std::string, std::vector<DicomSlice>> series;
  std::map<std::string, std::string> problems;  // by series: what is wrong with its first broken file
};

DicomFolder scanDicomFolder(const std::string& n_Directory) {
  const std::string what = "The DICOM folder " + inQuotes(n_Directory);
  std::error_code ec;
  std::vector<std::string> paths;
  for (fs::directory_iterator it(n_Directory, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->is_regular_file(typeError)) paths.push_back(it->path().string());
  }
  if (ec) throw Error(what + " cannot be read: " + ec.message());
  std::sort(paths.begin(), paths.end());
  DicomFolder folder;
  for (const std::string& path : paths) {
    DicomSlice slice{path, inspectDicomFile(path), {}, 0.0};
    DicomFacts& facts = slice.facts;
    if (!facts.dicom) continue;
    if (facts.problem.empty() && facts.image) facts.problem = readDicomImageInfo(facts, slice.info);
    if (!facts.problem.empty()) {
      if (facts.seriesUid.empty()) throw Error("The DICOM file " + inQuotes(path) + " " + facts.problem);
      folder.problems.emplace(facts.seriesUid, "its slice " + inQuotes(path) + " " + facts.problem);
      continue;
    }
    if (!facts.image) continue;
    folder.series[facts.seriesUid].push_back(std::move(slice));
  }
  return folder;
}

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
  if (n_Slices.size() < 2) return;
  const auto& first = n_Slices.front().facts;
  for (const DicomSlice& slice : n_Slices) {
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
    slice.distance = p[0] * normal[0] + p[1] * normal[1] + p[2] * normal[2];
  }
  std::stable_sort(n_Slices.begin(), n_Slices.end(),
                   [](const DicomSlice& a, const DicomSlice& b) { return a.distance < b.distance; });
}

/// Which file gives each slice of the volume: the sorted slices, and where slices are missing
/// (a step of at least 1.5 times the series' spacing, the lower median step) and n_AllowGaps, copies
/// of the nearer neighbour (the earlier one at equal distance). Refuses duplicate positions,
/// steps far below the spacing, and gaps without n_AllowGaps. n_Notes gets what was filled.
std::vector<size_t> sliceFiles(const std::string& n_What, const std::vector<DicomSlice>& n_Slices,
                               bool n_AllowGaps, std::vector<std::string>& n_Notes) {
  std::vector<size_t> files;
  if (n_Slices.empty()) return files;
  std::vector<double> steps;
  for (size_t i = 1; i < n_Slices.size(); ++i)
    steps.push_back(n_Slices[i].distance - n_Slices[i - 1].distance);
  std::vector<double> positive;
  for (const double step : steps)
    if (step > 1e-4) positive.push_back(step);
  double spacing = 0.0;
  if (!positive.empty()) {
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
    if (steps[i] <= std::max(1e-4, 1e-3 * spacing)) {
      throw Error(n_What + " cannot be read: " + pair + " lie at the same position (" +
                  numberText(before.distance) + " along the slice normal)");
    }
    if (steps[i] < 0.5 * spacing) {
      throw Error(n_What + " cannot be read: " + pair + " lie " + numberText(steps[i]) +
                  " apart, but the series' spacing is " + numberText(spacing) +
                  ": its slices are not evenly spaced");
    }
    if (steps[i] >= 1.5 * spacing) {
      const auto missing = static_cast<uint64_t>(std::nearbyint(steps[i] / spacing)) - 1;
      if (!n_AllowGaps) {
        throw Error(n_What + " misses slices: " + pair + " lie " + numberText(steps[i]) +
                    " apart where the series' spacing is " + numberText(spacing) + " (" +
                    std::to_string(missing) + (missing == 1 ? " slice" : " slices") +
                    " missing); --allow-gaps fills missing slices with copies of their nearest slices");
      }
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

/// Every frame of a slice's file as the import's floats.
std::vector<float> slicePixels(const std::string& n_What, const DicomSlice& n_Slice) {
  const DicomFacts& facts = n_Slice.facts;
  const uint64_t count = uint64_t{facts.rows} * facts.columns * facts.frames;
  std::vector<unsigned char> stored;
  if (n_Slice.info.compressed) {
    const std::vector<std::string> frames = compressedFrames(n_What, n_Slice.path, facts);
    stored = isRle(facts) ? decodeRleFrames(n_What, n_Slice.path, facts, frames)
                          : decodeCompressedPixels(n_What, n_Slice.path, facts, frames);
  } else {
    stored = readNativePixels(n_What, n_Slice.path, facts);
  }
  std::vector<float> pixels(static_cast<size_t>(count));
  storedToFloat(facts, n_Slice.info, stored.data(), count, pixels.data());
  return pixels;
}

/// The slices of a series as float voxels, a file at a time (a multi-frame file at once).
class DicomSource final : public VoxelSource {
 public:
  DicomSource(std::string n_What, std::vector<DicomSlice> n_Slices, std::vector<size_t> n_Order)
      : m_What(std::move(n_What)), m_Slices(std::move(n_Slices)), m_Order(std::move(n_Order)) {}

  void restart() override { m_Next = 0; }
  void read(uint64_t n_Slices, unsigned char* n_Out) override {
    const DicomFacts& first = m_Slices.front().facts;
    const uint64_t sliceBytes = uint64_t{first.columns} * first.rows * sizeof(float);
    for (uint64_t s = 0; s < n_Slices; ++s, ++m_Next) {
      if (first.frames > 1) {
        if (m_Frames.empty()) m_Frames = slicePixels(m_What, m_Slices.front());
        std::memcpy(n_Out + s * sliceBytes,
                    reinterpret_cast<const unsigned char*>(m_Frames.data()) + m_Next * sliceBytes,
                    static_cast<size_t>(sliceBytes));
        continue;
      }
      const std::vector<float> pixels =
          slicePixels(m_What, m_Slices.at(m_Order.at(static_cast<size_t>(m_Next))));
      std::memcpy(n_Out + s * sliceBytes, pixels.data(), static_cast<size_t>(sliceBytes));
    }
  }

 private:
  std::string m_What;
  std::vector<DicomSlice> m_Slices;
  std::vector<size_t> m_Order;
  std::vector<float> m_Frames;
  uint64_t m_Next = 0;
};

/// The attributes read, as the header's entries ("0028|0030" and its text).
void copyHeader(const DicomFacts& n_Facts, ImageFile& n_Image) {
  for (const auto& [tag, text] : n_Facts.values) {
    char key[16];
    std::snprintf(key, sizeof key, "%04x|%04x", tag >> 16, tag & 0xFFFF);
    n_Image.header.emplace_back(key, asUtf8(text));
  }
}

}  // namespace

std::vector<DicomSeries> listDicomSeries(const std::string& n_Directory) {
  const DicomFolder folder = scanDicomFolder(n_Directory);
  std::vector<DicomSeries> list;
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
      const DicomSlice& first = found->second.front();
      series.description = asUtf8(first.info.modality);
      if (!first.info.description.empty())
        series.description += (series.description.empty() ? "" : ", ") + asUtf8(first.info.description);
      series.description += (series.description.empty() ? "" : ", ") + std::to_string(first.facts.columns) +
                            " x " + std::to_string(first.facts.rows) + " pixels";
    } else {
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
    for (const DicomSeries& series : list)
      if (!n_Series || series.uid == *n_Series)
        files.insert(files.end(), series.paths.begin(), series.paths.end());
  } catch (const Error&) {
    // The import refuses such a folder; its files are then read by nobody.
  }
  return files;
}

ImageFile readDicomSeries(const std::string& n_Directory, const DicomSeries& n_Series, uint64_t n_MaxBytes,
                          bool n_AllowGaps) {
  const std::string what = "The DICOM series " + n_Series.uid + " in " + inQuotes(n_Directory);
  ImageFile image;
  image.path = n_Directory;
  image.format = "DICOM";
  try {
    DicomFolder folder = scanDicomFolder(n_Directory);
    if (const auto problem = folder.problems.find(n_Series.uid); problem != folder.problems.end())
      throw Error(what + " cannot be read: " + problem->second);
    auto found = folder.series.find(n_Series.uid);
    if (found == folder.series.end() || found->second.empty()) throw Error(what + " holds no files");
    std::vector<DicomSlice>& slices = found->second;
    sortSlices(what, slices);
    for (const DicomSlice& slice : slices) image.files.push_back(slice.path);

    // The first slice tells the slice size and the geometry.
    const DicomSlice& first = slices.front();
    const uint64_t frames = first.facts.frames;
    std::vector<size_t> order;
    if (slices.size() == 1) {
      order.assign(static_cast<size_t>(frames), 0);
    } else {
      order = sliceFiles(what, slices, n_AllowGaps, image.notes);
    }
    const std::vector<uint64_t> size = {first.facts.columns, first.facts.rows, order.size()};
    checkVoxelMemory(what, size, sizeof(float), n_MaxBytes);
    image.component = ComponentType::Float32;
    for (unsigned i = 0; i < 3; ++i) {
      image.geometry.size[i] = size[i];
      image.geometry.spacing[i] = first.info.spacing[i];
      image.geometry.origin[i] = first.info.origin[i];
    }
    image.geometry.direction = first.info.direction;
    if (slices.size() > 1) {
      // As ITK's series reader: the third spacing from the first and the last slice.
      double norm = 0.0;
      for (unsigned k = 0; k < 3; ++k) {
        const double d = slices.back().info.origin[k] - first.info.origin[k];
        norm += d * d;
      }
      norm = std::sqrt(norm);
      image.geometry.spacing[2] = norm > 0.0 ? norm / static_cast<double>(order.size() - 1) : 1.0;
    }
    copyHeader(first.facts, image);
    image.voxels = std::make_shared<DicomSource>(what, std::move(slices), std::move(order));
  } catch (const std::bad_alloc&) {
    throw Error(what + " is too large: the memory for its voxels cannot be had");
  }
  return image;
}

}  // namespace Pramo::Import
