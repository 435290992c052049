// pramo-cli render --batch: every line renders the bytes its own render gives, a failing line is
// reported with its number while the others go on, and no line runs a shell.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "cli/PhantomSuite.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using Pramo::Testing::CliResult;
using Pramo::Testing::contains;
using Pramo::Testing::describe;
using Pramo::Testing::readFile;
using Pramo::Testing::runCli;
using Pramo::Testing::TempDir;
using Pramo::Testing::writeFile;

namespace {

class BatchCli : public Pramo::Testing::PhantomSuite {
 protected:
  // Hides the base's static function of the same name, so that one has to be called here, and
  // first: path() and the phantom files depend on it.
  static void SetUpTestSuite() {
    PhantomSuite::SetUpTestSuite();
    // A configuration that changes the sampling distance, for one line only.
    ASSERT_EQ(runCli({"config", "--save", path("coarse.xml")}).status, 0);
    std::string config = readFile(path("coarse.xml"));
    const std::string sampling = "key=\"samplingDistance\" value=\"0.7\"";
    // Without this check a changed default or layout of the saved file would make find() return
    // npos, and replace() would throw instead of showing the configuration.
    ASSERT_NE(config.find(sampling), std::string::npos) << config;
    config.replace(config.find(sampling), sampling.size(), "key=\"samplingDistance\" value=\"1\"");
    writeFile(path("coarse.xml"), config);
  }
};

TEST_F(BatchCli, EveryLineGivesItsOwnRendersBytesAndABadLineStopsNothing) {
  const std::string masks = " --mask '" + path("skull.mask") + "' --mask '" + path("lesion.mask") + "'";
  const std::vector<std::string> scenes = {
      "--resolution 24 --config '" + path("coarse.xml") + "'",
      "--resolution 24",
      "--resolution 20 --view x --mode two-level" + masks,
      "--resolution 20 --rotate y:30 --mode importance --importance 2=9" + masks,
  };
  // The reported numbers count all lines of the file. The comment and the empty line are 1 and 2,
  // the first two scenes 3 and 4, the missing volume 5, the other scenes 6 and 7, and the line
  // with the $ is 8.
  std::string batch = "# renders of the head\n\n";
  for (size_t k = 0; k < scenes.size(); ++k) {
    batch += "'" + path("head.dat") + "' " + scenes[k] + " -o '" + path("b" + std::to_string(k) + ".png") +
             "' --raw '" + path("b" + std::to_string(k) + ".raw") + "'\n";
    if (k == 1) batch += "'" + path("missing.dat") + "' -o '" + path("never.png") + "'\n";
  }
  // A shell would run the touch inside the double quotes and create the file owned; its absence
  // afterwards shows that nothing was executed.
  batch += "'" + path("head.dat") + "' -o \"$(touch " + path("owned") + ")\"\n";
  writeFile(path("b.txt"), batch);

  const std::vector<std::string> args = {"render", "--batch", path("b.txt")};
  const CliResult r = runCli(args);
  EXPECT_EQ(r.status, 2) << describe(args, r);
  EXPECT_TRUE(contains(r.err, "b.txt:5: " + path("missing.dat") + ": The choosen file does not exist."))
      << r.err;
  EXPECT_TRUE(contains(r.err, "b.txt:8: The character $ at column")) << r.err;
  EXPECT_TRUE(contains(r.err, "b.txt:3: wrote " + path("b0.png"))) << r.err;
  // Only lines that ask for a render are counted: four scenes and two failures, without the
  // comment and the empty line.
  EXPECT_TRUE(contains(r.err, "4 of 6 lines rendered, 2 failed.")) << r.err;
  EXPECT_FALSE(fs::exists(path("owned")));
  EXPECT_FALSE(fs::exists(path("never.png")));

  for (size_t k = 0; k < scenes.size(); ++k) {
    SCOPED_TRACE(scenes[k]);
    std::vector<std::string> alone = {"render", path("head.dat"),  "-o",     path("alone.png"),
                                      "--raw",  path("alone.raw"), "--quiet"};
    // The line's words, as a shell would give them.
    std::string scene = scenes[k];
    // Dropping the quotes and cutting at spaces gives the right words only as long as no quoted
    // path contains a space. A scene with such a path would need real splitting here.
    for (size_t q; (q = scene.find('\'')) != std::string::npos;) scene.erase(q, 1);
    for (size_t start = 0; start < scene.size();) {
      // For the last word find() gives npos, which min() cuts to the length; start then passes the
      // end and the loop stops.
      const size_t end = std::min(scene.find(' ', start), scene.size());
      if (end > start) alone.push_back(scene.substr(start, end - start));
      start = end + 1;
    }
    ASSERT_EQ(runCli(alone).status, 0);
    EXPECT_EQ(readFile(path("b" + std::to_string(k) + ".raw")), readFile(path("alone.raw")));
  }
  // The configuration of the first line changed its picture only.
  EXPECT_NE(readFile(path("b0.raw")), readFile(path("b1.raw")));
}

TEST_F(BatchCli, RefusesABatchWithoutRendersAndOptionsBesideIt) {
  writeFile(path("empty.txt"), "# nothing\n\n   \n");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{"render", "--batch", path("empty.txt")}, 1, "holds no render"},
      {{"render", "--batch", path("empty.txt"), "--resolution", "32"}, 1, "go on the lines of FILE"},
      {{"render", "--batch"}, 1, "needs a value"},
      {{"render", "--batch", path("nowhere.txt")}, 2, "cannot be opened"},
  };
  for (const Case& c : cases) {
    const CliResult r = runCli(c.args);
    EXPECT_EQ(r.status, c.status) << describe(c.args, r);
    EXPECT_TRUE(contains(r.err, c.message)) << describe(c.args, r);
  }
  // Here --help stands where the file name belongs and must still win over the complaint about a
  // missing value.
  const CliResult help = runCli({"render", "--batch", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(contains(help.out, "Usage: pramo-cli render --batch FILE")) << help.out;
}

}  // namespace
