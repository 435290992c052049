#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The text headers of NRRD and MetaImage files, parsed as their readers parse them, for what the
// voxels' place and size depend on: which file holds them, where they begin, how they are coded.
// A header is read to its end however long it is; lines end in LF, CR LF or CR.

namespace Pramo::Import {

/// What a NRRD header says about its data, as teem reads it: fields are "NAME: VALUE" with the
/// name in any case, key/value pairs "KEY:=VALUE", comments '#'; the header ends at the first
/// blank line or at the end of the file.
struct NrrdHeader {
  /// The first line is a NRRD magic ("NRRD0001" to "NRRD0005").
  bool magic = false;
  /// Where attached data begins: after the blank line (or at the end of the file).
  uint64_t length = 0;
  /// The field values, as given (encoding and endian in lower case).
  std::string encoding, endian;
  std::optional<std::string> dataFile;
  std::optional<std::string> lineSkip, byteSkip;
  /// Every value of a line whose name reads "data file" in any spelling, case or separator:
  /// each must be a regular file (or a value that names none), whatever the reader makes of it.
  std::vector<std::string> dataFileMentions;
};

/// What a MetaImage header says, as MetaIO reads it: "KEY = VALUE" or "KEY: VALUE" lines (keys
/// as written), blank lines skipped, up to the ElementDataFile line, which ends the header.
struct MetaImageHeader {
  std::vector<std::pair<std::string, std::string>> fields;
  /// Where LOCAL data begins: after the ElementDataFile line.
  uint64_t length = 0;
  /// As NrrdHeader::dataFileMentions, for "ElementDataFile".
  std::vector<std::string> dataFileMentions;
  /// The longest key (a line's text before its separator, or the whole line without one).
  size_t longestKey = 0;

  /// The value of the last field of that key, if any.
  std::optional<std::string> value(const std::string& n_Key) const;
};

/// Read from the file's start to the header's end, the file opened as a regular file (a FIFO or
/// a device is refused). Messages begin with n_What. Throw Pramo::Error.
NrrdHeader readNrrdHeader(const std::string& n_What, const std::string& n_Path);
MetaImageHeader readMetaImageHeader(const std::string& n_What, const std::string& n_Path);

/// Parses header text held in memory (the readers above, the fuzz targets).
NrrdHeader parseNrrdHeader(const std::string& n_Text);
MetaImageHeader parseMetaImageHeader(const std::string& n_Text);

/// Refuses (Pramo::Error) the MetaImage fields that the size or place of the voxels depends on
/// where MetaIO would misread them: NDims outside 1..10, DimSize not NDims whole numbers of at
/// least 1, or ElementNumberOfChannels, HeaderSize, CompressedDataSize that are no sensible whole
/// numbers; and a key longer than MetaIO's field names hold (it copies keys into 255 bytes).
void checkMetaImageHeader(const std::string& n_What, const MetaImageHeader& n_Header);

}  // namespace Pramo::Import
