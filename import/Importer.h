#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "import/DensityMapping.h"
#include "import/ImageFile.h"
#include "import/LabelMap.h"
#include "math/AtomicFile.h"
#include "ports/Ports.h"
#include "volume/VoxelData.h"

namespace Pramo::Volume {
class DataLoader;
}

namespace Pramo::Import {

/// What to import and how.
struct ImportOptions {
  DensityRule density;
  /// DICOM: the series UID to read from a folder of several series.
  std::optional<std::string> series;
  /// DICOM: a series with missing slices is read, each filled with a copy of its nearest slice
  /// (and the report says so), instead of refused.
  bool allowGaps = false;
  /// A label map on the volume's grid, whose labels become objects.
  std::optional<std::string> labelMap;
  /// The label table for the label map's names (else the header, a side file, "label N").
  std::optional<std::string> labelNames;
  /// The labels to take, in key order; empty: every label, or the 15 largest.
  std::vector<int64_t> pick;
  /// The most voxel memory a file may take to read; 0: the machine's physical memory.
  uint64_t maxBytes = 0;
};

/// A file that an import reads, and what it is to the import ("the volume's data file").
struct InputFile {
  std::string what;
  std::string path;
};

/// The grid of a data set: its dimensions, and where it came from an imported file, that file's
/// geometry (a .dat volume has none, and a label map is then checked by its dimensions only).
struct GridOrigin {
  Volume::DataStructures::Dimensions dimensions{0, 0, 0};
  std::optional<ImageGeometry> geometry;
  std::string file;
};

/// A volume turned into Pramo's grid (12-bit densities, Pramo's axis order), with the objects of
/// its label map: exactly what a .dat file and .mask files would give.
struct ImportedVolume {
  /// NAME of NAME.dat: the input's file name without its endings, or the DICOM folder's name.
  std::string name;
  Volume::DataStructures::Dimensions dimensions{0, 0, 0};
  /// The .dat file: three little-endian 12-bit dimensions, then the density words slice by slice
  /// with each slice's rows from the top (grid row Y − 1 first). The densities are made in this
  /// form, so that an import holds them once.
  std::string volumeFile;
  /// The spacing along x, y, z as the file gives it (in grid order); the data set carries it.
  std::array<double, 3> spacing{1.0, 1.0, 1.0};
  GridOrigin grid;
  /// The label map's objects, where one was given.
  std::optional<LabelObjects> labels;
  /// What was read and done, a line each: format, orientation, spacing, density rule, labels.
  std::vector<std::string> report;

  const std::string& volumeFileBytes() const { return volumeFile; }
  /// The density of the grid voxel of linear index z·(X·Y) + y·X + x.
  uint16_t density(uint64_t n_Index) const;
};

/// The DICOM series of a folder, for a list to pick from. Throws Pramo::Error.
std::vector<DicomSeries> dicomSeriesOf(const std::string& n_Directory);

/// Reads volumes and label maps of other formats into Pramo's grid.
///
/// Every operation may run on a worker thread. It reports to n_Progress (may be null): for each
/// pass over a file's voxels resetGUIItems("Import Process Control", what the pass does) and
/// Show(), then a step per whole percent of the pass's slices, and returns
/// std::nullopt as soon as it finds the window closed (isWindowActive() false) after a read or
/// when a step is due: the user's request to cancel. It never closes the window: the caller owns
/// it. Failures throw Pramo::Error with a message naming the file and the problem.
class Importer {
 public:
  explicit Importer(ImportOptions n_Options);

  /// A NIfTI, NRRD or MetaImage file, or a DICOM folder, with the label map of the options.
  std::optional<ImportedVolume> importVolume(const std::string& n_Input,
                                             Interfaces::IProgressWin* n_Progress) const;

  /// An image already read, or held in memory (an array of another program, with an empty path),
  /// with the label map of the options: exactly what importVolume makes of a file. n_Name is the
  /// volume's NAME; n_Read names the image in the report ("read " + n_Read), n_What in messages
  /// ("The volume \"x.nii\"").
  std::optional<ImportedVolume> importImage(const ImageFile& n_Image, const std::string& n_Name,
                                            const std::string& n_Read, const std::string& n_What,
                                            Interfaces::IProgressWin* n_Progress) const;

  /// The objects of a label map on the grid of a data set already loaded (`n_Grid`): refused
  /// unless the map lies on that grid (same dimensions in Pramo's order, and where the grid's
  /// geometry is known, the same voxel positions). Names and picks come from the options.
  std::optional<LabelObjects> importLabelMap(const std::string& n_LabelMap, const GridOrigin& n_Grid,
                                             Interfaces::IProgressWin* n_Progress) const;

  /// importLabelMap for a label image already read, or held in memory (an empty path: no label
  /// table is looked for beside it); n_Read and n_What as for importImage.
  std::optional<LabelObjects> labelObjectsOf(const ImageFile& n_Image, const GridOrigin& n_Grid,
                                             const std::string& n_Read, const std::string& n_What,
                                             Interfaces::IProgressWin* n_Progress) const;

  /// The labels of a label map with their names and voxel counts, for a list to pick from.
  std::vector<LabelInfo> listLabels(const std::string& n_LabelMap) const;

  /// Every file that importVolume(n_Input) reads, known from the headers before any voxel is
  /// read: the volume, its data file or the other file of its NIfTI pair, each slice of its DICOM
  /// series; the label map and its files; the label table (given, or the one found beside the
  /// map). For a volume the importer does not read (a .dat file), the volume and the label map's
  /// files. Never throws.
  std::vector<InputFile> inputFiles(const std::string& n_Input) const;

  /// Whether the name is one of the inputs this importer reads (by its ending, or a folder).
  static bool isImportable(const std::string& n_Input);

 private:
  uint64_t byteLimit() const;
  std::optional<LabelObjects> readLabels(const std::string& n_LabelMap, const GridOrigin& n_Grid,
                                         Interfaces::IProgressWin* n_Progress) const;

  ImportOptions m_Options;
};

/// Hands an imported volume to a DataLoader so that it reads it as its own files: the volume is
/// written as a .dat file into a private temporary folder and read there by readDataFile(), so
/// the data set, its histogram, its gradients, the progress calls, cancellation and the GUI
/// handlers are those of any volume load. Set the progress window, the GUI handlers and the
/// gradient method on the loader first, as for a .dat file; afterwards the loader's FileName()
/// is n_Input again. Throws what readDataFile() throws. Call it on the loader's worker.
void loadIntoLoader(Volume::DataLoader& n_Loader, const ImportedVolume& n_Volume, const std::string& n_Input);

/// Adds object n_Index of the label objects to the loader's current data set as readMaskFile()
/// adds a mask file's object (named after the label), with n_Progress as its progress window.
/// Returns the new key. Throws what readMaskFile() throws (cancellation included).
uint16_t addObjectToLoader(Volume::DataLoader& n_Loader, const LabelObjects& n_Objects, size_t n_Index,
                           std::shared_ptr<Interfaces::IProgressWin> n_Progress);

/// A private temporary folder for files handed to the loader, "pramo-import-XXXXXX" in the
/// system's temporary folder ($TMPDIR), removed with its contents, also when a signal ends the
/// process; one that a killed process left goes when the next is made (Tools::TemporaryFolder).
class StagingFolder {
 public:
  /// Throws Pramo::Error when no folder can be made.
  StagingFolder();

  /// Writes the bytes as n_Name in the folder and returns the file's path. Throws Pramo::Error.
  std::string write(const std::string& n_Name, const std::string& n_Bytes);
  void remove(const std::string& n_Path);

 private:
  Tools::TemporaryFolder m_Folder;
};

}  // namespace Pramo::Import
