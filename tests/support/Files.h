#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Pramo::Testing {

/// The whole file as bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& n_Path);
/// Creates or replaces the file with exactly these bytes.
void writeFile(const std::filesystem::path& n_Path, const std::string& n_Bytes);
void writeBytes(const std::filesystem::path& n_Path, const std::vector<uint8_t>& n_Bytes);
/// The names of the entries of a directory, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& n_Directory);
/// The permission bits of a path itself (a link is not followed).
unsigned modeOf(const std::filesystem::path& n_Path);

}  // namespace Pramo::Testing
