// render --spacing and --voxel-units: a volume file renders in the proportions given, the spacing
// goes into the saved scene and back, --voxel-units and every isotropic spacing give the bytes of a
// volume without spacing, a scene of version 1 renders in voxel units, and bad spacings are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "cli/PhantomSuite.h"
#include "support/Files.h"

namespace {

using Pramo::Testing::CliResult;
using Pramo::Testing::contains;
using Pramo::Testing::readFile;
using Pramo::Testing::runCli;
using Pramo::Testing::writeFile;
using Args = std::vector<std::string>;

class SpacingCli : public Pramo::Testing::PhantomSuite {
 protected:
  /// The frame buffer of render with the options (turned, so that every axis shows).
  static std::string frame(const Args& n_Options, const std::string& n_Name) {
    Args args = {"render",
                 path("head.dat"),
                 "--resolution",
                 "24",
                 "--rotate",
                 "y:40",
                 "--rotate",
                 "x:25",
                 "--quiet",
                 "-o",
                 path(n_Name + ".png"),
                 "--raw",
                 path(n_Name + ".raw")};
    args.insert(args.end(), n_Options.begin(), n_Options.end());
    const CliResult r = runCli(args);
    EXPECT_EQ(r.status, 0) << Pramo::Testing::describe(args, r);
    return readFile(path(n_Name + ".raw"));
  }
};

TEST_F(SpacingCli, VoxelUnitsAndIsotropicSpacingsKeepTheBytes) {
  const std::string plain = frame({}, "plain");
  ASSERT_EQ(plain.size(), 3u * 24 * 24);
  EXPECT_EQ(frame({"--spacing", "1,1,3", "--voxel-units"}, "voxel-units"), plain);
  EXPECT_EQ(frame({"--spacing", "0.7,0.7,0.7"}, "even"), plain);
  EXPECT_NE(frame({"--spacing", "1,1,3"}, "thick"), plain);
  EXPECT_NE(frame({"--spacing", "1.2,1,1"}, "uneven"), plain);
}

TEST_F(SpacingCli, TheSpacingGoesIntoTheSceneAndBack) {
  const std::string thick = frame({"--spacing", "1,1,3", "--save-scene", path("thick.pramo")}, "thick");
  const std::string scene = readFile(path("thick.pramo"));
  EXPECT_TRUE(contains(scene, "<pramoScene version=\"2\">")) << scene;
  EXPECT_TRUE(contains(scene, "<spacing x=\"1\" y=\"1\" z=\"3\" />")) << scene;
  const Args again = {"render",          "--scene", path("thick.pramo"), "--quiet", "-o",
                      path("again.png"), "--raw",   path("again.raw")};
  ASSERT_EQ(runCli(again).status, 0);
  EXPECT_EQ(readFile(path("again.raw")), thick);
  // The scene's camera is one for these proportions: in voxel units it does not fit.
  Args squashed = again;
  squashed.push_back("--voxel-units");
  const CliResult refused = runCli(squashed);
  EXPECT_EQ(refused.status, 2);
  EXPECT_TRUE(contains(refused.err, "other dimensions or proportions")) << refused.err;
  // ... unless the view is built anew.
  squashed.insert(squashed.end(), {"--view", "z", "--save-scene", path("squashed.pramo")});
  EXPECT_EQ(runCli(squashed).status, 0);
  EXPECT_TRUE(contains(readFile(path("squashed.pramo")), "units=\"voxel\""));
}

TEST_F(SpacingCli, AVersion1SceneRendersInVoxelUnits) {
  const std::string plain = frame({"--save-scene", path("plain.pramo")}, "plain");
  std::string scene = readFile(path("plain.pramo"));
  const size_t at = scene.find("version=\"2\"");
  ASSERT_NE(at, std::string::npos);
  // A version 1 scene that gave a spacing (which version 1 never rendered).
  scene.replace(at, 11, "version=\"1\"");
  const size_t volume = scene.find(" />", scene.find("<volume "));
  scene.replace(volume, 3, "><spacing x=\"1\" y=\"1\" z=\"3\" /></volume>");
  writeFile(path("old.pramo"), scene);
  const Args old = {"render", "--scene",       path("old.pramo"), "--quiet",
                    "-o",     path("old.png"), "--raw",           path("old.raw")};
  const CliResult r = runCli(old);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(path("old.raw")), plain);
}

// An imported file takes its header's spacing: info shows it, and its picture is that of its
// imported .dat file given the same spacing; import --scene keeps it in the scene.
TEST_F(SpacingCli, AnImportedFileRendersInItsHeadersProportions) {
  std::string voxels;
  for (int k = 0; k < 6; ++k)
    for (int j = 0; j < 10; ++j)
      for (int i = 0; i < 12; ++i) {
        const int r2 = (i - 6) * (i - 6) + (j - 5) * (j - 5) + 4 * (k - 3) * (k - 3);
        const auto v = static_cast<int16_t>(r2 < 20 ? 900 + 40 * (20 - r2) : 10 * i);
        voxels += static_cast<char>(v & 0xFF);
        voxels += static_cast<char>((v >> 8) & 0xFF);
      }
  writeFile(path("thick.mha"),
            "ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = False\n"
            "TransformMatrix = 1 0 0 0 1 0 0 0 1\nOffset = 0 0 0\nElementSpacing = 1 1 3\nDimSize = 12 10 6\n"
            "ElementType = MET_SHORT\nElementDataFile = LOCAL\n" +
                voxels);
  const CliResult info = runCli({"info", path("thick.mha"), "--quiet"});
  ASSERT_EQ(info.status, 0) << info.err;
  // The grid's y is the file's third axis.
  EXPECT_TRUE(contains(info.out, "spacing: 1 x 3 x 1\n")) << info.out;
  EXPECT_TRUE(contains(runCli({"info", path("thick.mha"), "--json", "--quiet"}).out, "\"spacing\":[1,3,1]"));

  const Args turned = {"--resolution", "24", "--rotate", "y:40", "--rotate", "x:25", "--quiet"};
  const auto render = [&](const Args& n_Input, const std::string& n_Name) {
    Args args = {"render"};
    args.insert(args.end(), n_Input.begin(), n_Input.end());
    args.insert(args.end(), turned.begin(), turned.end());
    args.insert(args.end(), {"-o", path(n_Name + ".png"), "--raw", path(n_Name + ".raw")});
    const CliResult r = runCli(args);
    EXPECT_EQ(r.status, 0) << Pramo::Testing::describe(args, r);
    return readFile(path(n_Name + ".raw"));
  };
  // As is: the first look's preset is for an imported scan only, and a .dat file keeps the default.
  const std::string imported = render({path("thick.mha"), "--as-is"}, "imported");
  ASSERT_EQ(
      runCli({"import", path("thick.mha"), "-o", path("thick"), "--scene", "--as-is", "--quiet"}).status, 0);
  EXPECT_EQ(render({path("thick/thick.dat"), "--spacing", "1,3,1"}, "dat"), imported);
  EXPECT_NE(render({path("thick/thick.dat")}, "squashed"), imported);
  EXPECT_NE(render({path("thick.mha"), "--as-is", "--voxel-units"}, "voxel-units"), imported);
  EXPECT_TRUE(contains(readFile(path("thick/thick.pramo")), "<spacing x=\"1\" y=\"3\" z=\"1\" />"));
  const Args scene = {"render", "--scene", path("thick/thick.pramo"), "--quiet", "-o", path("scene.png")};
  EXPECT_EQ(runCli(scene).status, 0);
}

TEST_F(SpacingCli, BadSpacingsAreRefused) {
  const struct {
    const char* spacing;
    const char* message;
  } cases[] = {{"1,1", "is not X,Y,Z"},
               {"1,1,1,1", "is not X,Y,Z"},
               {"1,0,1", "not a positive number"},
               {"1,-2,1", "not a positive number"},
               {"1,inf,1", "not a positive number"},
               {"1,x,1", "--spacing"}};
  for (const auto& c : cases) {
    const CliResult r =
        runCli({"render", path("head.dat"), "-o", path("bad.png"), "--spacing", c.spacing, "--quiet"});
    EXPECT_EQ(r.status, 1) << c.spacing;
    EXPECT_TRUE(contains(r.err, c.message)) << c.spacing << ": " << r.err;
  }
}

}  // namespace
