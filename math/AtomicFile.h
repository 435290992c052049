#pragma once

#include <string>

namespace Pramo::Tools {

/// Bytes written under a temporary name beside their target; commit() renames them over the
/// target, and a file never committed is removed, so several outputs can be written all or none.
class StagedFile {
 public:
  /// Throws Pramo::Error when the bytes cannot be written. Messages read n_Subject + " could not
  /// be written: " + the reason; without a subject, "The file " + n_Path.
  StagedFile(std::string n_Path, const std::string& n_Bytes, std::string n_Subject = {});
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  /// Throws Pramo::Error naming the target when the rename fails (the temporary file is removed).
  void commit();

 private:
  [[noreturn]] void fail(const std::string& n_Reason) const;

  std::string m_Path;
  std::string m_Subject;
  std::string m_Temporary;
};

/// Writes the bytes to a temporary file in the target's directory and renames it over the
/// target, so a failure leaves the old file. Throws Pramo::Error as StagedFile does.
void writeFileAtomically(const std::string& n_Path, const std::string& n_Bytes, std::string n_Subject = {});

}  // namespace Pramo::Tools
