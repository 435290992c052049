/*
 * Turns a volume image, from a file, a DICOM folder or memory, into the byte image of a .dat file,
 * optionally with the objects of a label map on the same grid. importVolume() reads the input and
 * passes it to importImage(), which checks the grid and spacing, scans the value range, converts
 * the densities and then reads the label map against the grid just made. Label maps, whether
 * imported with a volume or alone, end in labelObjectsOf(), which compares grids before it builds
 * objects. Cancelling travels up as std::nullopt and failure as Error. The free functions at the
 * end stage the result as temporary files, because the loader reads from a path.
 */
#include "import/Importer.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "import/Orientation.h"
#include "import/Text.h"
#include "math/Error.h"
#include "volume/DataLoader.h"
#include "volume/VoxelSpacing.h"

namespace Pramo::Import {

namespace {

namespace fs = std::filesystem;
using Volume::DataStructures::Dimensions;

constexpr const char* PROGRESSTITLE = "Import Process Control";

// Only the last ending goes, after a .gz: "scan.v2.nii.gz" becomes "scan.v2.nii" and then
// "scan.v2". A folder's name is kept whole, dots included. A name that starts with its only dot,
// such as ".nii", stays as it is, since cutting there would leave nothing.
std::string baseName(const std::string& n_Input) {
  fs::path path(n_Input);
  if (!path.has_filename()) path = path.parent_path();  // a folder given with a trailing slash
  std::string name = path.filename().string();
  if (fs::is_directory(n_Input)) return name.empty() ? std::string("volume") : name;
  if (lowerAscii(name).ends_with(".gz")) name.resize(name.size() - 3);
  const size_t point = name.find_last_of('.');
  if (point != std::string::npos && point > 0) name.resize(point);
  return name.empty() ? std::string("volume") : name;
}

std::string dimensionText(const std::array<uint64_t, 3>& n_Size) {
  return std::to_string(n_Size[0]) + " x " + std::to_string(n_Size[1]) + " x " + std::to_string(n_Size[2]);
}

/// True while the user keeps the window open; a closed window asks to cancel.
bool stillWanted(Interfaces::IProgressWin* n_Progress) {
  // Without a window there is nobody to cancel, so null counts as still wanted.
  return n_Progress == nullptr || n_Progress->isWindowActive();
}

// The reset comes before Show(), so the window appears with the new phase's text and not the last
// one's.
void startPhase(Interfaces::IProgressWin* n_Progress, const std::string& n_Description) {
  if (n_Progress == nullptr) return;
  n_Progress->resetGUIItems(PROGRESSTITLE, n_Description);
  n_Progress->Show();
}

// Each entry starts with its own line break, so the text can be appended directly after a colon in
// an error message.
std::string seriesList(const std::vector<DicomSeries>& n_List) {
  std::string text;
  for (const DicomSeries& s : n_List)
    text += "\n  " + s.uid + " (" + std::to_string(s.files) + " files" +
            (s.description.empty() ? "" : ", " + s.description) + ")";
  return text;
}

// A series is never guessed: a folder with several needs n_Series, and a UID that matches nothing
// is an error even if the folder holds a single series. Both messages list the UIDs to choose
// from.
ImageFile readDicomFolder(const std::string& n_Folder, const std::optional<std::string>& n_Series,
                          uint64_t n_Limit, bool n_AllowGaps) {
  const auto list = listDicomSeries(n_Folder);
  if (list.empty()) throw Error("The folder " + inQuotes(n_Folder) + " holds no DICOM series");
  // Points into list, which must therefore outlive the readDicomSeries() call below.
  const DicomSeries* chosen = nullptr;
  if (n_Series) {
    for (const DicomSeries& s : list)
      if (s.uid == *n_Series) chosen = &s;
    if (chosen == nullptr) {
      throw Error("The folder " + inQuotes(n_Folder) + " holds no DICOM series " + *n_Series +
                  "; its series are:" + seriesList(list));
    }
  } else if (list.size() > 1) {
    throw Error("The folder " + inQuotes(n_Folder) + " holds " + std::to_string(list.size()) +
                " DICOM series; pick one with --series UID:" + seriesList(list));
  } else {
    chosen = &list.front();
  }
  return readDicomSeries(n_Folder, *chosen, n_Limit, n_AllowGaps);
}

// The tolerance is relative to the largest spacing, so the unit of length does not matter.
// Spacings 1, 1, 1.0005 differ by 0.0005, below 0.0010005, and count as even; 1, 1, 1.002 differ
// by 0.002, above 0.001002, and do not.
bool anisotropic(const std::array<double, 3>& n_Spacing) {
  const double largest = std::max({n_Spacing[0], n_Spacing[1], n_Spacing[2]});
  const double smallest = std::min({n_Spacing[0], n_Spacing[1], n_Spacing[2]});
  return largest - smallest > 1e-3 * largest;
}

}  // namespace

std::vector<DicomSeries> dicomSeriesOf(const std::string& n_Directory) {
  return listDicomSeries(n_Directory);
}

// Undoes the file's row order: y counts up in the grid, while each slice is stored from row Y - 1
// down. On a 4 x 3 grid, index 14 is x 2, y 0, z 1, and its word starts at byte 6 + 2 * (12 + 2 *
// 4 + 2) = 50. The index must be below X * Y * Z, as nothing checks it here.
uint16_t ImportedVolume::density(uint64_t n_Index) const {
  // Widened to 64 bits before multiplying, since the product of two 16-bit dimensions could
  // overflow an int.
  const uint64_t X = dimensions[0], Y = dimensions[1];
  const uint64_t x = n_Index % X, y = n_Index / X % Y, z = n_Index / (X * Y);
  const size_t at = static_cast<size_t>(6 + 2 * (z * X * Y + (Y - 1 - y) * X + x));
  // char may be signed, so without the casts a byte of 0x80 or more would be sign-extended and
  // spoil the other half of the word.
  return static_cast<uint16_t>(static_cast<unsigned char>(volumeFile[at]) |
                               (static_cast<unsigned char>(volumeFile[at + 1]) << 8));
}

Importer::Importer(ImportOptions n_Options) : m_Options(std::move(n_Options)) {}

// An explicit option wins over the physical memory. Where sysconf() cannot tell the memory size,
// there is no limit rather than a limit of zero.
uint64_t Importer::byteLimit() const {
  if (m_Options.maxBytes > 0) return m_Options.maxBytes;
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return UINT64_MAX;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

// Goes by the name alone and opens nothing; a folder passes whatever it holds. The .gz is dropped
// before the comparison, so "a.nrrd.gz" is matched as "a.nrrd". The error_code overload keeps a
// path that cannot be examined from throwing.
bool Importer::isImportable(const std::string& n_Input) {
  std::error_code ec;
  if (fs::is_directory(n_Input, ec)) return true;
  std::string name = lowerAscii(fs::path(n_Input).filename().string());
  if (name.ends_with(".gz")) name.resize(name.size() - 3);
  for (const char* ending : {".nii", ".hdr", ".img", ".nrrd", ".nhdr", ".mha", ".mhd"})
    if (name.ends_with(ending)) return true;
  return false;
}

std::vector<InputFile> Importer::inputFiles(const std::string& n_Input) const {
  std::vector<InputFile> files;
  // The first entry of imageFilesOf() carries the plain description, and any further ones are
  // listed as its data files.
  const auto imageFiles = [&files](const std::string& n_File, const std::string& n_What) {
    const auto all = imageFilesOf(n_File);
    files.push_back({n_What, all.front()});
    for (size_t i = 1; i < all.size(); ++i) files.push_back({n_What + "'s data file", all[i]});
  };
  std::error_code ec;
  const std::string lower = lowerAscii(n_Input);
  if (fs::is_directory(n_Input, ec)) {
    files.push_back({"the volume", n_Input});
    // The same series option that picks the slices for the import is passed here, so the list
    // follows the user's choice.
    for (const std::string& slice : dicomFilesOf(n_Input, m_Options.series))
      files.push_back({"the DICOM slice", slice});
  } else if (isImportable(n_Input) && !lower.ends_with(".dat")) {
    imageFiles(n_Input, "the volume");
  } else {
    files.push_back({"the volume", n_Input});
  }
  if (m_Options.labelMap) {
    imageFiles(*m_Options.labelMap, "the label map");
    if (m_Options.labelNames) {
      files.push_back({"the label table", *m_Options.labelNames});
    } else {
      // The table found beside the map, as the import finds it; every candidate where the map's
      // header cannot be read.
      try {
        // The size limit is lifted, so a large map is not refused here merely for its size; this
        // read only serves to find the table.
        const ImageFile image = readImageFile(*m_Options.labelMap, "label map", UINT64_MAX);
        if (const auto table = labelTableFile(image, std::nullopt))
          files.push_back({"the label table", *table});
      } catch (const Error&) {
        // An image with nothing but its path stands in for the unreadable one, so the candidates
        // cannot draw on header content. Those that exist on disk are all listed, not just the
        // first.
        ImageFile bare;
        bare.path = *m_Options.labelMap;
        for (const std::string& candidate : labelTableCandidates(bare.path, bare))
          if (fs::exists(candidate, ec)) files.push_back({"the label table", candidate});
      }
    }
  }
  return files;
}

// The options that apply only to DICOM folders are checked after the read, because their messages
// name the format that was found. A cancelled read returns before those checks.
std::optional<ImportedVolume> Importer::importVolume(const std::string& n_Input,
                                                     Interfaces::IProgressWin* n_Progress) const {
  startPhase(n_Progress, "The file is being read now.");
  std::error_code ec;
  const bool folder = fs::is_directory(n_Input, ec);
  const ImageFile image = folder
                              ? readDicomFolder(n_Input, m_Options.series, byteLimit(), m_Options.allowGaps)
                              : readImageFile(n_Input, "volume", byteLimit());
  if (!stillWanted(n_Progress)) return std::nullopt;
  if (!folder && m_Options.series) {
    throw Error("--series picks a series of a DICOM folder, but " + inQuotes(n_Input) + " is a " +
                image.format + " file");
  }
  if (!folder && m_Options.allowGaps) {
    throw Error("--allow-gaps fills the gaps of a DICOM series, but " + inQuotes(n_Input) + " is a " +
                image.format + " file");
  }

  return importImage(image, baseName(n_Input), inQuotes(n_Input), "The volume " + inQuotes(n_Input),
                     n_Progress);
}

// The checks on size and spacing come before the first pass over the voxels and before the
// volume's buffer is allocated, so an unusable image fails early. Cancelling in any later step,
// the label map included, discards the whole volume.
std::optional<ImportedVolume> Importer::importImage(const ImageFile& n_Image, const std::string& n_Name,
                                                    const std::string& n_Read, const std::string& n_What,
                                                    Interfaces::IProgressWin* n_Progress) const {
  const ImageFile& image = n_Image;
  const AxisOrder order = AxisOrder::fromDirection(image.geometry.direction);
  const auto gridSize = order.gridSize(image.geometry.size);
  // Must come before the dimensions are narrowed to uint16_t below, where a larger size would wrap
  // silently.
  for (const uint64_t axis : gridSize)
    if (axis == 0 || axis > MAXAXIS)
      throw Error(n_What + " has " + dimensionText(gridSize) + " voxels; every axis takes 1 to " +
                  std::to_string(MAXAXIS));
  ImportedVolume volume;
  volume.name = n_Name;
  volume.dimensions = {static_cast<uint16_t>(gridSize[0]), static_cast<uint16_t>(gridSize[1]),
                       static_cast<uint16_t>(gridSize[2])};
  volume.spacing = order.inGridOrder(image.geometry.spacing);
  // A length: the direction cosines carry the axes' senses.
  for (double& v : volume.spacing) v = std::fabs(v);
  // The data set renders in the spacing's proportions, which must give a camera.
  if (!Volume::isValidSpacing(volume.spacing))
    throw Error(n_What + " has a voxel spacing of " + numberText(volume.spacing[0], 6) + " x " +
                numberText(volume.spacing[1], 6) + " x " + numberText(volume.spacing[2], 6) +
                ", which is not positive along every axis.");
  // Called only for the error it may throw; the result is dropped. The error is rethrown with
  // n_What in front, so the message names the input.
  try {
    Volume::renderDimensions(volume.dimensions, Volume::relativeSpacing(volume.spacing));
  } catch (const Error& e) {
    throw Error(n_What + " has a voxel spacing too uneven for its grid: " + e.what());
  }
  // Keeps the image's full geometry, so that a label map, now or later, is compared by voxel
  // positions and not just by dimensions.
  volume.grid = {volume.dimensions, image.geometry, image.path};

  volume.report.push_back("read " + n_Read + " (" + image.format + "): " + describeGrid(image.geometry) +
                          ", " + componentName(image.component) + " values");
  for (const std::string& note : image.notes) volume.report.push_back(note);
  volume.report.push_back("orientation: " + order.describe());
  std::string gridLine = "grid: " + dimensionText(gridSize) + " voxels (x, y, z), spacing " +
                         numberText(volume.spacing[0], 6) + " x " + numberText(volume.spacing[1], 6) + " x " +
                         numberText(volume.spacing[2], 6);
  if (anisotropic(volume.spacing))
    gridLine +=
        "; the spacing is anisotropic: Pramo renders in its proportions (--voxel-units: one voxel per unit)";
  volume.report.push_back(gridLine);

  // Two passes over the voxels: their range, then the densities.
  ValueRange range;
  // The range found here feeds the mapping below, so the scan has to finish first; false means
  // cancelled.
  if (!scanValues(image, m_Options.density, n_What, n_Progress, range)) return std::nullopt;
  startPhase(n_Progress, "The densities are being converted now.");
  // Six header bytes plus two per voxel: 256 x 256 x 100 voxels need 6 + 2 * 6553600 = 13107206
  // bytes. Reordering the axes does not change the count, so the image's own geometry serves.
  volume.volumeFile.assign(static_cast<size_t>(6 + 2 * image.geometry.voxelCount()), '\0');
  // Low byte first: a dimension of 300 (0x012C) is stored as 0x2C, 0x01.
  for (size_t k = 0; k < 3; ++k) {
    volume.volumeFile[2 * k] = static_cast<char>(volume.dimensions[k] & 0xFF);
    volume.volumeFile[2 * k + 1] = static_cast<char>(volume.dimensions[k] >> 8);
  }
  // The densities go straight into the file image behind its header, in the row order that
  // density() reads back, so no second array of them is needed.
  const auto densities =
      mapDensities(image, order.scatter(image.geometry.size, true), m_Options.density, range, n_Progress,
                   reinterpret_cast<unsigned char*>(volume.volumeFile.data() + 6));
  if (!densities) return std::nullopt;
  volume.report.push_back(*densities);

  if (m_Options.labelMap) {
    auto labels = readLabels(*m_Options.labelMap, volume.grid, n_Progress);
    if (!labels) return std::nullopt;
    // The report lines are copied before labels is moved from; the other way round they could be
    // gone.
    volume.report.insert(volume.report.end(), labels->report().begin(), labels->report().end());
    volume.labels = std::move(labels);
  }
  return volume;
}

std::optional<LabelObjects> Importer::importLabelMap(const std::string& n_LabelMap, const GridOrigin& n_Grid,
                                                     Interfaces::IProgressWin* n_Progress) const {
  return readLabels(n_LabelMap, n_Grid, n_Progress);
}

// Counts without a window, so it cannot be cancelled. The map is not compared with any grid, and
// the pick option is not applied: the list is there to pick from.
std::vector<LabelInfo> Importer::listLabels(const std::string& n_LabelMap) const {
  const ImageFile image = readImageFile(n_LabelMap, "label map", byteLimit());
  const auto counts = LabelMapReader::count(image, "The label map " + inQuotes(n_LabelMap), nullptr);
  return counts ? LabelMapReader::label(image, *counts, m_Options.labelNames, nullptr)
                : std::vector<LabelInfo>{};
}

// The step shared by importVolume() and importLabelMap(): it reads the file, then leaves every
// check to labelObjectsOf(), so both routes accept and refuse the same maps.
std::optional<LabelObjects> Importer::readLabels(const std::string& n_LabelMap, const GridOrigin& n_Grid,
                                                 Interfaces::IProgressWin* n_Progress) const {
  startPhase(n_Progress, "The label map is being read now.");
  const ImageFile image = readImageFile(n_LabelMap, "label map", byteLimit());
  if (!stillWanted(n_Progress)) return std::nullopt;
  return labelObjectsOf(image, n_Grid, inQuotes(n_LabelMap), "The label map " + inQuotes(n_LabelMap),
                        n_Progress);
}

// Two grids are compared in one of two ways. If the volume's geometry is known, sameGrid() decides
// on both geometries as stored in their files. Otherwise only the sizes are compared, after the
// map's has been put into grid order, because n_Grid.dimensions are in that order. Nothing is
// counted or built until this passes.
std::optional<LabelObjects> Importer::labelObjectsOf(const ImageFile& n_Image, const GridOrigin& n_Grid,
                                                     const std::string& n_Read, const std::string& n_What,
                                                     Interfaces::IProgressWin* n_Progress) const {
  const ImageFile& image = n_Image;
  const std::string& what = n_What;
  const AxisOrder order = AxisOrder::fromDirection(image.geometry.direction);
  const auto size = order.gridSize(image.geometry.size);
  const std::array<uint64_t, 3> volumeSize = {n_Grid.dimensions[0], n_Grid.dimensions[1],
                                              n_Grid.dimensions[2]};
  const std::string volume =
      n_Grid.file.empty() ? std::string("the volume") : "the volume " + inQuotes(n_Grid.file);
  if (n_Grid.geometry) {
    if (!sameGrid(image.geometry, *n_Grid.geometry)) {
      // Only affects the wording: with equal sizes the two descriptions might look alike, so the
      // message adds that the positions differ.
      const bool sameSize = image.geometry.size == n_Grid.geometry->size;
      throw Error(what + " lies on another grid than " + volume + " (" + describeGrid(image.geometry) +
                  " against " + describeGrid(*n_Grid.geometry) +
                  (sameSize ? ", with other voxel positions" : "") +
                  "); Pramo does not resample, so a label map must share the volume's grid");
    }
  } else if (size != volumeSize) {
    throw Error(what + " has " + dimensionText(size) + " voxels in Pramo's axis order, but " + volume +
                " has " + dimensionText(volumeSize) +
                "; Pramo does not resample, so a label map must share the volume's grid");
  }
  // A first pass over the voxels: build() needs the counts of the labels before it can make their
  // objects.
  const auto counts = LabelMapReader::count(image, what, n_Progress);
  if (!counts) return std::nullopt;
  startPhase(n_Progress, "The label map's objects are being made now.");
  auto objects =
      LabelMapReader::build(image, order, *counts, m_Options.labelNames, m_Options.pick, what, n_Progress);
  if (!objects) return std::nullopt;
  std::vector<std::string> notes = {"read " + n_Read + " (" + image.format +
                                    "): " + describeGrid(image.geometry) + ", " +
                                    componentName(image.component) + " values"};
  notes.insert(notes.end(), image.notes.begin(), image.notes.end());
  // Tells the user that the check was the weaker one. A map held in memory has an empty path and
  // gets no such note.
  if (!n_Grid.geometry && !image.path.empty()) {
    notes.push_back(
        "the volume has no geometry of its own: the label map is oriented by its own direction "
        "cosines and checked by its dimensions only");
  }
  // Puts what was read ahead of the lines that build() has already reported.
  objects->prependReport(notes);
  return objects;
}

// ---------------------------------------------------------------------------------------------
// The loader's own files

StagingFolder::StagingFolder() : m_Folder(fs::temp_directory_path().string(), "pramo-import-") {}

std::string StagingFolder::write(const std::string& n_Name, const std::string& n_Bytes) {
  return m_Folder.write(n_Name, n_Bytes);
}

void StagingFolder::remove(const std::string& n_Path) { m_Folder.remove(n_Path); }

// The staging folder lives until this function returns, so the file exists for the whole of
// readDataFile() and is removed afterwards, also when that throws. The loader's name ends as
// n_Input either way, and never as the path of a file that is gone.
void loadIntoLoader(Volume::DataLoader& n_Loader, const ImportedVolume& n_Volume,
                    const std::string& n_Input) {
  StagingFolder folder;
  const std::string file = folder.write(objectName(n_Volume.name, 0) + ".dat", n_Volume.volumeFileBytes());
  n_Loader.FileName(file);
  try {
    n_Loader.readDataFile();
  } catch (...) {
    // Any exception is caught, whatever its type, and passed on unchanged once the name is set.
    n_Loader.FileName(n_Input);
    throw;
  }
  n_Loader.FileName(n_Input);
}

// Works like loadIntoLoader(), but restores the name the loader had before, since the data set it
// holds stays the same one. The progress handler is not put back.
uint16_t addObjectToLoader(Volume::DataLoader& n_Loader, const LabelObjects& n_Objects, size_t n_Index,
                           std::shared_ptr<Interfaces::IProgressWin> n_Progress) {
  // at() throws std::out_of_range for a bad index, before a folder is made or the loader is
  // touched.
  const LabelInfo& object = n_Objects.objects().at(n_Index);
  StagingFolder folder;
  const std::string file = folder.write(object.name + ".mask", n_Objects.maskFileBytes(n_Index));
  // A copy, taken before the next line replaces the loader's name.
  const std::string previous = n_Loader.FileName();
  n_Loader.FileName(file);
  n_Loader.setProgressbarHandler(std::move(n_Progress));
  try {
    const uint16_t key = n_Loader.readMaskFile(object.name);
    n_Loader.FileName(previous);
    return key;
  } catch (...) {
    n_Loader.FileName(previous);
    throw;
  }
}

}  // namespace Pramo::Import
