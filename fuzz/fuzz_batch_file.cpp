// Feeds arbitrary bytes to the batch-file reader and splits every line it keeps into words: each
// must accept or refuse with a Pramo::Error, never crash or throw anything else. What they accept
// must hold: the lines are numbered in order, none is blank or a comment or holds a NUL or a line
// feed, and the words of a line, each put in single quotes, split again into the same words.
// An input may also stand for a FIFO or a directory of that name (fuzz/FuzzInput.h).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/BatchFile.h"
#include "fuzz/FuzzInput.h"
#include "math/Error.h"

namespace {

using Pramo::Cli::BatchFile;

const std::string& inputPath() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("fuzz_batch_file_" + std::to_string(::getpid()) + ".txt"))
          .string();
  // Removed when the fuzzer exits.
  static const struct Remover {
    ~Remover() { Pramo::Fuzzing::removeInput(path); }
  } remover;
  return path;
}

/// The words as a line that a shell would split back into them: each in single quotes, a single
/// quote as '\''.
std::string quoted(const std::vector<std::string>& n_Words) {
  std::string line;
  for (const std::string& word : n_Words) {
    line += line.empty() ? "'" : " '";
    for (const char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}

void checkLine(const BatchFile::Line& n_Line, int n_Previous) {
  const std::string& text = n_Line.Text;
  if (n_Line.Number <= n_Previous) std::abort();
  if (text.find_first_of(std::string("\n\0", 2)) != std::string::npos) std::abort();
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos || text[first] == '#') std::abort();
  std::vector<std::string> words;
  try {
    words = BatchFile::splitWords(text);
  } catch (const Pramo::Error&) {
    return;
  }
  if (BatchFile::splitWords(quoted(words)) != words) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The line on its own, as splitWords gets it.
  try {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> words = BatchFile::splitWords(line);
    if (BatchFile::splitWords(quoted(words)) != words) std::abort();
  } catch (const Pramo::Error&) {
  } catch (...) {
    std::abort();
  }
  // The bytes as a file.
  if (!Pramo::Fuzzing::placeInput(inputPath(), data, size)) return 0;
  try {
    int previous = 0;
    for (const BatchFile::Line& line : BatchFile::read(inputPath())) {
      checkLine(line, previous);
      previous = line.Number;
    }
  } catch (const Pramo::Error&) {
  } catch (...) {
    std::abort();
  }
  return 0;
}
