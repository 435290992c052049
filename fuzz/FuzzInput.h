#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace Pramo::Fuzzing {

/// Inputs that begin with one of these lines are not written as a file: the path becomes a FIFO
/// (no writer ever comes), or a directory (the rest of the input is a file inside it).
constexpr char FIFOINPUT[] = "PRAMO-FUZZ-FIFO\n";
constexpr char DIRECTORYINPUT[] = "PRAMO-FUZZ-DIRECTORY\n";

inline bool startsWith(const uint8_t* n_Data, size_t n_Size, const char* n_Prefix) {
  const size_t length = std::strlen(n_Prefix);
  return n_Size >= length && std::memcmp(n_Data, n_Prefix, length) == 0;
}

/// Puts the input at n_Path as a regular file, a FIFO or a directory (see above); false when the
/// file system refuses.
inline bool placeInput(const std::string& n_Path, const uint8_t* n_Data, size_t n_Size) {
  std::error_code ec;
  std::filesystem::remove_all(n_Path, ec);
  if (startsWith(n_Data, n_Size, FIFOINPUT)) return ::mkfifo(n_Path.c_str(), 0600) == 0;
  std::string file = n_Path;
  if (startsWith(n_Data, n_Size, DIRECTORYINPUT)) {
    if (!std::filesystem::create_directory(n_Path, ec)) return false;
    file = n_Path + "/inside.xml";
    n_Data += std::strlen(DIRECTORYINPUT);
    n_Size -= std::strlen(DIRECTORYINPUT);
  }
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) return false;
  if (n_Size > 0) std::fwrite(n_Data, 1, n_Size, out);
  std::fclose(out);
  return true;
}

/// Removes what placeInput left, whatever it is.
inline void removeInput(const std::string& n_Path) {
  std::error_code ec;
  std::filesystem::remove_all(n_Path, ec);
}

}  // namespace Pramo::Fuzzing
