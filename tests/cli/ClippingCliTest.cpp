// render --crop, --clip and --clip-keep: the volume's bounds as the box change no byte, a plane
// that keeps nothing leaves the background, objects are named by key or name, and hostile values
// are usage errors that say what is wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "cli/PhantomSuite.h"
#include "support/Files.h"

namespace {

using Pramo::Testing::CliResult;
using Pramo::Testing::contains;
using Pramo::Testing::describe;
using Pramo::Testing::readFile;
using Pramo::Testing::runCli;
using Args = std::vector<std::string>;

class ClippingCli : public Pramo::Testing::PhantomSuite {
 protected:
  /// The frame buffer of a render of the phantom with its brain and lesion in two-level casting.
  static std::string raw(const Args& n_Options, const std::string& n_Name) {
    Args a = {"render",
              path("head.dat"),
              "--mask",
              path("brain.mask") + "=Brain",
              "--mask",
              path("lesion.mask"),
              "--mode",
              "two-level",
              "--resolution",
              "16",
              "--background",
              "102030",
              "--quiet",
              "-o",
              path(n_Name + ".png"),
              "--raw",
              path(n_Name + ".raw")};
    a.insert(a.end(), n_Options.begin(), n_Options.end());
    const CliResult r = runCli(a);
    EXPECT_EQ(r.status, 0) << describe(a, r);
    return readFile(path(n_Name + ".raw"));
  }
};

TEST_F(ClippingCli, ClipsAsTheOptionsSay) {
  const std::string whole = raw({}, "whole");
  EXPECT_EQ(raw({"--crop", "0:31,0:31,0:31"}, "bounds"), whole);
  const std::string cut = raw({"--clip", "1,0,0,16", "--crop", "0:31,2:29.5,0:31"}, "cut");
  EXPECT_NE(cut, whole);
  // Every position removed: the background everywhere.
  std::string background;
  for (int k = 0; k < 16 * 16; ++k) background += std::string("\x10\x20\x30", 3);
  EXPECT_EQ(raw({"--clip", "0,0,1,1000"}, "none"), background);
  // Kept whole by key or by name, the same; --clip none and --crop none undo the options before.
  const std::string kept = raw({"--clip", "1,0,0,16", "--clip-keep", "1"}, "key");
  EXPECT_EQ(raw({"--clip", "1,0,0,16", "--clip-keep", "Brain"}, "name"), kept);
  EXPECT_NE(kept, raw({"--clip", "1,0,0,16"}, "plain"));
  EXPECT_EQ(
      raw({"--clip", "1,0,0,16", "--clip", "none", "--crop", "1:2,1:2,1:2", "--crop", "none"}, "undone"),
      whole);
}

TEST_F(ClippingCli, HostileValuesAreUsageErrors) {
  const struct {
    Args options;
    const char* message;
  } cases[] = {
      {{"--clip", "0,0,0,5"}, "clip plane 1's normal is zero"},
      {{"--clip", "nan,0,1,5"}, "not made of finite numbers"},
      {{"--clip", "1,0,0,inf"}, "offset is not a finite number"},
      {{"--clip", "1,0,0"}, "is not NX,NY,NZ,D"},
      {{"--clip", "1,0,x,0"}, "\"x\" of --clip is not a number"},
      {{"--crop", "5:3,0:10,0:10"}, "x bounds 5:3 have the lower bound above the upper one"},
      {{"--crop", "0:10,0:10"}, "is not X0:X1,Y0:Y1,Z0:Z1"},
      {{"--crop", "0:10,0-10,0:10"}, "is not X0:X1,Y0:Y1,Z0:Z1"},
      {{"--crop", "0:10,0:1e999,0:10"}, "y bounds are not finite numbers"},
      {{"--clip", "1,0,0,1", "--clip", "1,0,0,2", "--clip", "1,0,0,3", "--clip", "1,0,0,4", "--clip",
        "1,0,0,5", "--clip", "1,0,0,6", "--clip", "1,0,0,7"},
       "At most six --clip planes"},
      {{"--clip-keep", "Liver"},
       "\"Liver\" of --clip-keep is none of the objects (0 \"Allgemein\", 1 \"Brain\""},
      {{"--clip-keep", "7"}, "\"7\" of --clip-keep is none of the objects"},
  };
  for (const auto& c : cases) {
    Args a = {
        "render", path("head.dat"),   "--mask", path("brain.mask") + "=Brain", "--resolution", "8", "--quiet",
        "-o",     path("refused.png")};
    a.insert(a.end(), c.options.begin(), c.options.end());
    const CliResult r = runCli(a);
    EXPECT_EQ(r.status, 1) << describe(a, r);
    EXPECT_TRUE(contains(r.err, c.message)) << describe(a, r);
  }
  EXPECT_FALSE(std::filesystem::exists(path("refused.png")));
}

}  // namespace
