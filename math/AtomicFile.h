#pragma once

#include <string>

namespace Pramo::Tools {

/// Bytes written under a temporary name beside their target; commit() renames them over the
/// target, and a file never committed is removed, so several outputs can be written all or none.
class StagedFile {
 public:
  /// Throws Pramo::Error naming the target when the bytes cannot be written.
  StagedFile(std::string n_Path, const std::string& n_Bytes);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  /// Throws Pramo::Error naming the target when the rename fails (the temporary file is removed).
  void commit();

 private:
  std::string m_Path;
  std::string m_Temporary;
};

/// Writes the bytes to a temporary file in the target's directory and renames it over the
/// target, so a failure leaves the old file. Throws Pramo::Error naming the file.
void writeFileAtomically(const std::string& n_Path, const std::string& n_Bytes);

}  // namespace Pramo::Tools
