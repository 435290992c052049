#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "import/ImageFile.h"
#include "import/Orientation.h"
#include "ports/Ports.h"

namespace Pramo::Import {

/// The most mask objects a data set holds: the 4-bit object ID less the general object.
constexpr size_t MAXOBJECTS = 15;

/// One label value of a label map.
struct LabelInfo {
  int64_t value = 0;
  std::string name;
  uint64_t voxels = 0;
};

/// Names by label value, read from a label table.
using LabelNames = std::map<int64_t, std::string>;

/// Reads a label table: lines "VALUE NAME [numbers...]" (the common text form, and FreeSurfer's
/// colour table "VALUE NAME R G B A"), or with the name in double quotes anywhere after the
/// value (ITK-SNAP's). Blank lines and lines starting with '#' are skipped. Throws Pramo::Error
/// naming the file and the line for anything else and for a value named twice.
LabelNames readLabelTable(const std::string& n_File);
/// Names from a header: NRRD's segmentation entries (SegmentN_LabelValue with SegmentN_Name).
LabelNames labelNamesFromHeader(const ImageFile& n_Image);
/// The side files a label table is looked for beside a label map, in order: for "aal.nii.gz"
/// "aal.nii.txt", "aal.txt", "aal.nii.gz.txt", "aal_lut.txt" and "aal.lut.txt" ... and the file
/// that the NIfTI header's aux_file names.
std::vector<std::string> labelTableCandidates(const std::string& n_LabelMap, const ImageFile& n_Image);

/// The label table that names a label map's labels: n_NamesFile where given, else none where
/// the header names them, else the first side file that exists (none for an image without a path,
/// one held in memory).
std::optional<std::string> labelTableFile(const ImageFile& n_Image,
                                          const std::optional<std::string>& n_NamesFile);

/// Every value of a label map with its voxel count, ascending.
using LabelCounts = std::vector<std::pair<int64_t, uint64_t>>;

/// A name usable as the object's name and, with ".mask", as its file name: characters that a
/// file name cannot hold become '_'; never empty, ".", ".." nor longer than 200 bytes.
std::string objectName(const std::string& n_Name, int64_t n_Value);

/// The objects of a label map on Pramo's grid.
class LabelObjects {
 public:
  /// The objects in key order (key = position + 1).
  const std::vector<LabelInfo>& objects() const { return m_Objects; }
  /// Labels that became no object, largest first.
  const std::vector<LabelInfo>& leftOut() const { return m_LeftOut; }
  /// Every label value other than 0 of the map, ascending, with its name and voxel count.
  const std::vector<LabelInfo>& labels() const { return m_Labels; }
  /// The report's lines (the file read, where the names came from, each object, what was left
  /// out).
  const std::vector<std::string>& report() const { return m_Report; }
  /// Puts lines before the report's own.
  void prependReport(const std::vector<std::string>& n_Lines) {
    m_Report.insert(m_Report.begin(), n_Lines.begin(), n_Lines.end());
  }
  /// The mask file of object n_Index (0-based): one bit per grid voxel by linear index, most
  /// significant bit first, ceil(X·Y·Z / 8) bytes.
  std::string maskFileBytes(size_t n_Index) const;

  /// For each grid voxel, 0 or the key (1…15) of its object.
  const std::vector<uint8_t>& objectOfVoxel() const { return m_ObjectOfVoxel; }

 private:
  friend class LabelMapReader;
  std::vector<LabelInfo> m_Objects, m_LeftOut, m_Labels;
  std::vector<std::string> m_Report;
  std::vector<uint8_t> m_ObjectOfVoxel;
};

/// Turns a label image into objects in two passes over its voxels: one per label value other
/// than 0, at most MAXOBJECTS. With n_Pick given, those labels in that order (each must occur in
/// the map); otherwise every label, ascending, or the MAXOBJECTS largest (ties to the lower value)
/// where there are more. Each pass steps n_Progress (may be null) per whole percent of the slices
/// and gives nothing once its window is closed. Throws Pramo::Error naming n_What.
class LabelMapReader {
 public:
  /// The first pass: the values and their counts; refuses values that are no whole numbers and
  /// maps of more values than a label map has.
  static std::optional<LabelCounts> count(const ImageFile& n_Image, const std::string& n_What,
                                          Interfaces::IProgressWin* n_Progress);
  /// The labels other than 0 with their names (from labelTableFile, the header, or "label N"),
  /// and where the names came from for the report.
  static std::vector<LabelInfo> label(const ImageFile& n_Image, const LabelCounts& n_Counts,
                                      const std::optional<std::string>& n_NamesFile,
                                      std::string* n_NamesFrom);
  /// The second pass: the objects. n_NamesFile: an explicit table (--label-names), or empty to
  /// look in the header, then beside the file, then "label N".
  static std::optional<LabelObjects> build(const ImageFile& n_Image, const AxisOrder& n_Order,
                                           const LabelCounts& n_Counts,
                                           const std::optional<std::string>& n_NamesFile,
                                           const std::vector<int64_t>& n_Pick, const std::string& n_What,
                                           Interfaces::IProgressWin* n_Progress);
};

}  // namespace Pramo::Import
