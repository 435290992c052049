#include "support/Files.h"

#include <fstream>
#include <iterator>

namespace Pramo::Testing {

std::string readFile(const std::filesystem::path& n_Path) {
  std::ifstream in(n_Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::filesystem::path& n_Path, const std::string& n_Bytes) {
  std::ofstream out(n_Path, std::ios::binary | std::ios::trunc);
  out << n_Bytes;
}

void writeBytes(const std::filesystem::path& n_Path, const std::vector<uint8_t>& n_Bytes) {
  std::ofstream out(n_Path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(n_Bytes.data()), static_cast<std::streamsize>(n_Bytes.size()));
}

}  // namespace Pramo::Testing
