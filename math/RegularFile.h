#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace Pramo::Tools {

/// What a path names, as messages say it: "a directory", "a FIFO (named pipe)", "a character
/// device", "a block device", "a socket", "a symbolic link", "a regular file".
std::string fileTypeText(std::filesystem::file_type n_Type);
/// The type that the st_mode of a stat names.
std::filesystem::file_type fileTypeOfMode(uint32_t n_Mode);

/// A regular file opened for reading. Anything else (a FIFO that would block, a device, a
/// directory) is refused before it is read; the type is checked again on the open file, so a
/// path swapped in between cannot slip through.
class RegularFile {
 public:
  /// Opens n_Path; on failure the file is not open and problem() says why.
  explicit RegularFile(const std::string& n_Path);
  ~RegularFile();
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  bool isOpen() const { return m_Descriptor >= 0; }
  /// True when the path names nothing (then problem() is "the file does not exist").
  bool missing() const { return m_Missing; }
  /// Why the file is not open, as the end of a sentence ("it is a directory, not a regular file").
  const std::string& problem() const { return m_Problem; }
  uint64_t size() const { return m_Size; }
  /// The descriptor; it stays owned by this object unless released.
  int descriptor() const { return m_Descriptor; }
  /// Hands the descriptor over to the caller, who closes it.
  int release();

  /// Reads the whole file (at most n_MaxBytes) into n_Bytes; false with problem() set otherwise.
  bool readAll(std::string& n_Bytes, uint64_t n_MaxBytes);

 private:
  int m_Descriptor = -1;
  uint64_t m_Size = 0;
  bool m_Missing = false;
  std::string m_Problem;
};

}  // namespace Pramo::Tools
