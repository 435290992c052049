/*
 * Small file helpers for tests that read and write whole files as raw bytes and inspect
 * directories and permission bits.
 */
#include "support/Files.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace Pramo::Testing {

std::string readFile(const std::filesystem::path& n_Path) {
  std::ifstream in(n_Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::filesystem::path& n_Path, const std::string& n_Bytes) {
  // Binary mode keeps line endings from being translated; trunc drops the old content.
  std::ofstream out(n_Path, std::ios::binary | std::ios::trunc);
  out << n_Bytes;
}

void writeBytes(const std::filesystem::path& n_Path, const std::vector<uint8_t>& n_Bytes) {
  std::ofstream out(n_Path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(n_Bytes.data()), static_cast<std::streamsize>(n_Bytes.size()));
}

std::vector<std::string> namesIn(const std::filesystem::path& n_Directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(n_Directory))
    names.push_back(entry.path().filename().string());
  // The iteration order of a directory is unspecified, so only sorting makes the result
  // comparable.
  std::sort(names.begin(), names.end());
  return names;
}

unsigned modeOf(const std::filesystem::path& n_Path) {
  // Zeroed first, so a path that lstat cannot read yields 0. The mask keeps the permission bits
  // with setuid, setgid and sticky, and drops the file type.
  struct stat status {};
  ::lstat(n_Path.c_str(), &status);
  return status.st_mode & 07777;
}

}  // namespace Pramo::Testing
