#pragma once

#include <string>
#include <vector>

namespace Pramo::Cli {

/// A batch file of renders: one `VOLUME [options] -o PICTURE` per line, with render's options.
/// The words of a line follow the quoting of a POSIX shell, without a shell: nothing is expanded
/// and nothing runs.
class BatchFile {
 public:
  /// A line that holds a render, with its number in the file (from 1).
  struct Line {
    int Number = 0;
    std::string Text;
  };

  /// The most bytes a batch file may have.
  static constexpr uint64_t MAXBYTES = 64ull << 20;

  /// The file's lines that hold a render (blank lines and comment lines left out), a CR before the
  /// end of a line dropped. Throws Pramo::Error naming the file when it cannot be read, is larger
  /// than MAXBYTES or holds a NUL byte.
  static std::vector<Line> read(const std::string& n_FileName);

  /// The words of a line:
  /// - blanks (spaces, tabs) separate words; a '#' that begins a word begins a comment;
  /// - a backslash outside quotes takes the next character as it is;
  /// - single quotes take everything up to the next single quote as it is;
  /// - double quotes take everything up to the next unescaped double quote, where a backslash
  ///   escapes only '"', '\\', '$' and '`';
  /// - "" and '' make an empty word.
  /// Characters to which only a shell gives a meaning (| & ; < > ( ) $ `) are refused unquoted, and
  /// $ and ` within double quotes unescaped, since no shell would expand or run them here. Throws
  /// UsageError for such a character, a quote left open or a backslash at the end.
  static std::vector<std::string> splitWords(const std::string& n_Line);
};

}  // namespace Pramo::Cli
