// The words of a batch line by a shell's quoting, without a shell, and the lines of a batch file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/BatchFile.h"
#include "cli/CliSupport.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace Pramo::Cli {
namespace {

using Words = std::vector<std::string>;

TEST(BatchFile, SplitsWordsAsAShellQuotesThem) {
  struct Case {
    const char* line;
    Words words;
  };
  // Adjacent quoted and plain pieces join into one word, so \"x\"'y'z becomes xyz, and an empty
  // pair of quotes still counts as a word. Inside double quotes a backslash is dropped before a
  // quote, backslash, $ or backtick but kept before n. A # starts a comment only at the beginning
  // of a word.
  const Case cases[] = {
      {"head.dat -o out.png", {"head.dat", "-o", "out.png"}},
      {"  head.dat\t\t--view  x  ", {"head.dat", "--view", "x"}},
      {"'my head.dat' -o \"a b.png\"", {"my head.dat", "-o", "a b.png"}},
      {"a\\ b c", {"a b", "c"}},
      {"'it''s' \"x\"'y'z", {"its", "xyz"}},
      {"\"say \\\"hi\\\" \\\\ \\$HOME \\`x\\` \\n\"", {"say \"hi\" \\ $HOME `x` \\n"}},
      {"'$HOME `ls` | ; & < > ( )'", {"$HOME `ls` | ; & < > ( )"}},
      {"a\\|b \\$x", {"a|b", "$x"}},
      {"\"\" '' x", {"", "", "x"}},
      {"head.dat # -o never.png", {"head.dat"}},
      {"a#b", {"a#b"}},
      {"~/head.dat *.png", {"~/head.dat", "*.png"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(BatchFile::splitWords(c.line), c.words) << c.line;
}

TEST(BatchFile, RefusesWhatOnlyAShellWouldDo) {
  // Besides operators and substitutions, unclosed quotes and a trailing backslash are refused.
  // Double quotes do not protect a $, whereas single quotes or a backslash do, as the accepted
  // cases above show.
  const char* refused[] = {
      "head.dat -o x.png | cat",
      "head.dat -o x.png; rm -rf /",
      "head.dat -o $(touch owned)",
      "head.dat -o `touch owned`",
      "head.dat -o x.png > log",
      "head.dat -o \"$HOME/x.png\"",
      "head.dat -o x.png &",
      "head.dat -o 'open",
      "head.dat -o \"open",
      "head.dat -o x.png \\",
      "(head.dat)",
  };
  for (const char* line : refused) EXPECT_THROW(BatchFile::splitWords(line), UsageError) << line;
}

TEST(BatchFile, ReadsTheLinesThatHoldARender) {
  const Testing::TempDir dir;
  Testing::writeFile(dir.file("b.txt"),
                     "# header\r\n\r\nfirst.dat -o 1.png\r\n   \n  # indented comment\nsecond.dat -o 2.png");
  const auto lines = BatchFile::read(dir.file("b.txt"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Number, 3);
  EXPECT_EQ(lines[0].Text, "first.dat -o 1.png");
  EXPECT_EQ(lines[1].Number, 6);
  EXPECT_EQ(lines[1].Text, "second.dat -o 2.png");

  // The explicit length carries the string past its zero byte: 15 + 5 + 1 + 10 = 31. Without it
  // the text would end after b.dat and the case would test nothing.
  Testing::writeFile(dir.file("nul.txt"), std::string("a.dat -o 1.png\nb.dat\0 -o 2.png\n", 31));
  EXPECT_THROW(BatchFile::read(dir.file("nul.txt")), Error);
  EXPECT_THROW(BatchFile::read(dir.file("missing.txt")), Error);
  EXPECT_THROW(BatchFile::read(dir.path().string()), Error);
}

}  // namespace
}  // namespace Pramo::Cli
