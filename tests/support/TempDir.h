#pragma once

#include <stdlib.h>

#include <filesystem>
#include <iterator>
#include <string>

namespace Pramo::Testing {

/// A fresh directory of its own under the system's temporary directory, removed with everything
/// in it (also where a test took away its permissions).
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pramo-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) m_Path = pattern;
  }
  ~TempDir() {
    if (m_Path.empty()) return;
    std::error_code ec;
    std::filesystem::permissions(m_Path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_Path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return m_Path; }
  std::string file(const std::string& n_Name) const { return (m_Path / n_Name).string(); }
  std::filesystem::path operator/(const std::string& n_Name) const { return m_Path / n_Name; }
  /// How many entries the directory holds.
  size_t entries() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(m_Path), {}));
  }

 private:
  std::filesystem::path m_Path;
};

}  // namespace Pramo::Testing
