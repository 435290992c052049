/*
 * Turns the text of a batch file into numbered lines and a line into the words of a command.
 * read() loads the whole file, drops lines without a render and keeps each remaining line's text
 * unsplit. splitWords() later works on one such line, so a quoting mistake concerns that line
 * alone, while a file that cannot be read or holds a NUL byte is refused as a whole. Neither keeps
 * state between calls.
 */
#include "cli/BatchFile.h"

#include <cstring>

#include "cli/CliSupport.h"
#include "math/RegularFile.h"

namespace Pramo::Cli {

namespace {

bool blank(char n_Char) { return n_Char == ' ' || n_Char == '\t'; }

// strchr also finds the terminating NUL of its string, so '\0' is ruled out first.
bool shellOnly(char n_Char) { return n_Char != '\0' && std::strchr("|&;<>()$`", n_Char) != nullptr; }

// n_Column is an index from 0; the message counts from 1.
std::string refusal(char n_Char, size_t n_Column, const char* n_Where) {
  return std::string("The character ") + n_Char + " at column " + std::to_string(n_Column + 1) + n_Where +
         " means something to a shell only, and no shell runs the lines of a batch: quote it (or put a "
         "backslash before it) to take it as it is.";
}

}  // namespace

std::vector<BatchFile::Line> BatchFile::read(const std::string& n_FileName) {
  Tools::RegularFile file(n_FileName);
  if (!file.isOpen()) throw Error("The batch file " + n_FileName + " cannot be opened: " + file.problem());
  if (file.size() > MAXBYTES) {
    throw Error("The batch file " + n_FileName + " has " + std::to_string(file.size()) +
                " bytes, more than " + std::to_string(MAXBYTES) + ".");
  }
  std::string bytes;
  if (!file.readAll(bytes, MAXBYTES))
    throw Error("The batch file " + n_FileName + " cannot be read: " + file.problem());
  std::vector<Line> lines;
  int number = 0;
  for (size_t start = 0; start < bytes.size();) {
    // Without a final newline, find returns npos, the largest size_t, and min cuts it to the
    // file's size. For "a\nb" the lines start at 0 and 2; start then becomes 4, past the size of
    // 3, and the loop ends.
    const size_t end = std::min(bytes.find('\n', start), bytes.size());
    std::string text = bytes.substr(start, end - start);
    start = end + 1;
    // Counted before any line is skipped, so the number is the one an editor shows.
    ++number;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // Comes before the test for comments, so a NUL byte inside a comment refuses the file too.
    if (text.find('\0') != std::string::npos)
      throw Error("The batch file " + n_FileName + " holds a NUL byte in line " + std::to_string(number) +
                  ".");
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos || text[first] == '#') continue;
    // The text keeps its leading blanks, so the columns splitWords() reports match the file.
    lines.push_back({number, std::move(text)});
  }
  return lines;
}

std::vector<std::string> BatchFile::splitWords(const std::string& n_Line) {
  std::vector<std::string> words;
  std::string word;
  // Kept apart from word.empty(), because '' begins a word that has no characters and must still
  // be added.
  bool inWord = false;
  for (size_t i = 0; i < n_Line.size(); ++i) {
    const char c = n_Line[i];
    if (blank(c)) {
      if (inWord) words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is cleared before the next word uses
      // it.
      word.clear();
      inWord = false;
    } else if (c == '#' && !inWord) {
      break;
    } else if (c == '\\') {
      if (i + 1 == n_Line.size()) throw UsageError("The line ends with a backslash.");
      word += n_Line[++i];
      inWord = true;
    } else if (c == '\'') {
      const size_t close = n_Line.find('\'', i + 1);
      if (close == std::string::npos)
        throw UsageError("The single quote at column " + std::to_string(i + 1) + " is not closed.");
      // Appended to the current word rather than added as its own: a'b c'd gives the single word
      // ab cd.
      word += n_Line.substr(i + 1, close - i - 1);
      i = close;
      inWord = true;
    } else if (c == '"') {
      const size_t open = i;
      for (++i;; ++i) {
        if (i == n_Line.size())
          throw UsageError("The double quote at column " + std::to_string(open + 1) + " is not closed.");
        const char q = n_Line[i];
        if (q == '"') break;
        // Before any other character the backslash stays in the word: "a\b" keeps all three
        // characters, while "a\$" gives a$.
        if (q == '\\' && i + 1 < n_Line.size() && std::strchr("\"\\$`", n_Line[i + 1]) != nullptr) {
          word += n_Line[++i];
        } else if (q == '$' || q == '`') {
          throw UsageError(refusal(q, i, " within double quotes"));
        } else {
          word += q;
        }
      }
      inWord = true;
    } else if (shellOnly(c)) {
      throw UsageError(refusal(c, i, ""));
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

}  // namespace Pramo::Cli
