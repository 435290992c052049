// render --save-scene and --scene, animate --scene, --view and the scene subcommand: a scene
// saved from options renders the options' bytes, options override its fields, bad scene files are
// refused with status 2 and change nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "cli/PhantomSuite.h"
#include "support/Files.h"

namespace {

namespace fs = std::filesystem;
using Pramo::Testing::CliResult;
using Pramo::Testing::readFile;
using Pramo::Testing::runCli;
using Pramo::Testing::writeFile;
using Args = std::vector<std::string>;

// Tests here build argument lists with plus and execute them with run. Files pass from one command
// to the next within a test, so the order of the runs matters: a scene has to be saved before it
// is read.
class SceneCli : public Pramo::Testing::PhantomSuite {
 protected:
  // Checks the exit status with EXPECT, so a wrong one is reported with the arguments and output
  // while the test goes on. A test of a refusal passes the status it expects and then searches the
  // returned err for the message.
  static CliResult run(const Args& n_Arguments, int n_Status = 0) {
    const CliResult r = runCli(n_Arguments);
    EXPECT_EQ(r.status, n_Status) << Pramo::Testing::describe(n_Arguments, r);
    return r;
  }
  // Takes the first list by value, so shared lists such as head, base and frames stay unchanged
  // and can be used again. The second list lands behind the first on the command line.
  static Args plus(Args n_A, const Args& n_B) {
    n_A.insert(n_A.end(), n_B.begin(), n_B.end());
    return n_A;
  }
};

// Four checks per state: the saved scene gives the options' bytes, saving it again gives the same
// file, and further options have the same effect after the scene as after the options, in a state
// that already sets some of them.
TEST_F(SceneCli, ASavedSceneRendersTheBytesOfTheOptionsThatDescribeIt) {
  const std::string tf = path("edited.xml");
  writeFile(tf,
            "<?xml version=\"1.0\"?>\n<Transferfunction functionLength=\"4096\"><opacitySamples length=\"3\">"
            "<newElement key=\"0\" value=\"0\"/><newElement key=\"0.4\" value=\"0.1\"/><newElement key=\"1\" "
            "value=\"0.9\"/></opacitySamples><colorSamples length=\"1\"><newElement key=\"0.5\" "
            "value=\"-65536\"/></colorSamples><interpolationFactor value=\"0.3\"/><backColor "
            "value=\"-16776961\"/></Transferfunction>\n");
  // The resolution is given here but not in the runs that read the scene, so it has to travel in
  // the scene file along with the volume.
  const Args head = {"render", path("head.dat"), "--resolution", "24", "--quiet"};
  const struct {
    const char* what;
    Args options;
  } states[] = {
      {"two-level with masks and codes",
       {"--mask", path("skull.mask"), "--mask", path("brain.mask") + "=Gehirn", "--pipeline",
        "1=4,tone-kwarm=0.3", "--pipeline", "2=TF_MIP_LMIP", "--mode", "two-level"}},
      {"importance",
       {"--mask", path("skull.mask"), "--mask", path("lesion.mask"), "--mode", "importance", "--importance",
        "2=9", "--slope", "2", "--gscale", "0.5"}},
      {"turned and zoomed", {"--rotate", "y:30", "--rotate", "x:-20", "--zoom", "3", "--view", "-x"}},
      {"a changed light", {"--light-rotate", "z:40", "--light-color", "ffe0c0", "--background", "203040"}},
      {"an edited transfer function shared by two pipelines",
       {"--mask", path("brain.mask"), "--pipeline", "0=0,tf=" + tf + ",ambient=0.3", "--pipeline",
        "1=TF_CONTOUR_DVR,tf=" + tf, "--mode", "two-level", "--sampling", "0.5", "--canvas", "40"}},
      {"clipped, the brain kept whole",
       {"--mask", path("skull.mask"), "--mask", path("brain.mask") + "=Brain", "--mode", "importance",
        "--crop", "2:28,0:31,3.5:30", "--clip", "1,0.2,0,12", "--clip", "0,0,-1,-25", "--clip-keep",
        "Brain"}},
  };
  for (const auto& state : states) {
    SCOPED_TRACE(state.what);
    // One command writes both the reference pictures and the scene, so the two describe the same
    // state.
    run(plus(head, plus(state.options,
                        {"-o", path("a.png"), "--raw", path("a.raw"), "--save-scene", path("s.pramo")})));
    // No volume, mask or mode is named: apart from the output files and --quiet, the scene file is
    // the sole source of the state.
    run({"render", "--scene", path("s.pramo"), "-o", path("b.png"), "--raw", path("b.raw"), "--quiet"});
    // Compared inside EXPECT_TRUE, so that a mismatch does not print binary data. The scene files
    // below are text, and there EXPECT_EQ shows the difference.
    EXPECT_TRUE(readFile(path("a.raw")) == readFile(path("b.raw")));
    EXPECT_TRUE(readFile(path("a.png")) == readFile(path("b.png")));
    // Saved again from the scene, the file is the same.
    run({"render", "--scene", path("s.pramo"), "-o", path("c.png"), "--save-scene", path("t.pramo"),
         "--quiet"});
    EXPECT_EQ(readFile(path("s.pramo")), readFile(path("t.pramo")));
    // Options after it override the scene's fields as they would the options'.
    const Args more = {"--rotate", "x:10", "--sampling", "0.9", "--mask", path("eyes.mask")};
    // The options come after the state's own. With the shared transfer function, for instance,
    // this command has --sampling 0.5 and later 0.9, while the next one has 0.9 alone and gets the
    // 0.5 from the scene. In the states with masks, eyes.mask must likewise become the next object
    // in both.
    run(plus(head, plus(state.options, plus(more, {"-o", path("d.png"), "--raw", path("d.raw")}))));
    run(plus({"render", "--scene", path("s.pramo"), "-o", path("e.png"), "--raw", path("e.raw"), "--quiet"},
             more));
    EXPECT_TRUE(readFile(path("d.raw")) == readFile(path("e.raw")));
  }
}

TEST_F(SceneCli, AnimateTakesTheSceneAsRenderDoes) {
  run({"render", path("head.dat"), "--mask", path("skull.mask"), "--mode", "two-level", "--rotate", "y:20",
       "--resolution", "16", "-o", path("x.png"), "--save-scene", path("anim.pramo"), "--quiet"});
  // Given to both runs, as the scene is not asked to supply them. A scope of 60 at an angle of 30
  // and one frame per second goes with the two frames compared below (60 / 30 = 2).
  const Args frames = {"--angle", "30", "--scope", "60", "--fps", "1", "--canvas", "16", "--quiet"};
  // Both runs write the frame names 1.tiff and 2.tiff, so they need separate directories; in a
  // common one the second run would replace the files of the first.
  fs::create_directories(path("byOptions"));
  fs::create_directories(path("byScene"));
  run(plus({"animate", path("head.dat"), "--mask", path("skull.mask"), "--mode", "two-level", "--rotate",
            "y:20", "--resolution", "16", "--output-dir", path("byOptions")},
           frames));
  run(plus({"animate", "--scene", path("anim.pramo"), "--output-dir", path("byScene")}, frames));
  for (const char* frame : {"1.tiff", "2.tiff"})
    EXPECT_TRUE(readFile(path("byOptions/") + frame) == readFile(path("byScene/") + frame)) << frame;
}

TEST_F(SceneCli, TheSummaryNamesTheObjectsAndTheViews) {
  run({"render", path("head.dat"), "--mask", path("brain.mask") + "=Gehirn", "--mode", "two-level",
       "--resolution", "16", "-o", path("y.png"), "--save-scene", path("summary.pramo"), "--quiet"});
  // Reads the scene without rendering it. The object's number, its name from the mask option and
  // its pipeline must stand together in one piece of the output.
  const CliResult r = run({"scene", path("summary.pramo")});
  EXPECT_NE(r.out.find("mode: two-level"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 \"Gehirn\" TF_PHONG_DVR"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("16 rays per side"), std::string::npos) << r.out;
  // rfind with position 0 can match at the very start and nowhere else, so this tests that the
  // help begins with the usage line.
  EXPECT_EQ(run({"scene", "--help"}).out.rfind("Usage: pramo-cli scene", 0), 0u);
}

TEST_F(SceneCli, ASavedViewBringsBackItsCameraAndLight) {
  const Args base = {"render", path("head.dat"), "--resolution", "16", "--quiet"};
  // Two scenes come from the same options. views.pramo is overwritten below with a turned camera
  // and a saved view, while base.pramo stays as it is for the comparison of the standard view.
  // v0.png is written twice and not compared.
  run(plus(base, {"-o", path("v0.png"), "--save-scene", path("views.pramo")}));
  run(plus(base, {"-o", path("v0.png"), "--save-scene", path("base.pramo")}));
  // Saved into the scene it was read from, under a name.
  run({"render", "--scene", path("views.pramo"), "--rotate", "y:40", "--light-rotate", "x:30", "-o",
       path("v1.png"), "--raw", path("v1.raw"), "--save-view", "oblique", "--save-scene", path("views.pramo"),
       "--quiet"});
  // The turns by 40 and 30 are not repeated here, so camera and light have to come out of the file
  // for the bytes to agree.
  run({"render", "--scene", path("views.pramo"), "--view", "oblique", "-o", path("v2.png"), "--raw",
       path("v2.raw"), "--quiet"});
  EXPECT_TRUE(readFile(path("v1.raw")) == readFile(path("v2.raw")));
  // A standard view must not depend on where the volume comes from: -y with the options and -y
  // with the untouched scene give the same bytes.
  run(plus(base, {"--view", "-y", "-o", path("v3.png"), "--raw", path("v3.raw")}));
  run({"render", "--scene", path("base.pramo"), "--view", "-y", "-o", path("v4.png"), "--raw", path("v4.raw"),
       "--quiet"});
  EXPECT_TRUE(readFile(path("v3.raw")) == readFile(path("v4.raw")));
  EXPECT_NE(run({"scene", path("views.pramo")}).out.find("views: oblique"), std::string::npos);
  // x is the name of a standard view, and --view takes standard and saved names alike, so saving a
  // view under it is refused, with status 1.
  EXPECT_NE(run(plus(base, {"--save-view", "x", "-o", path("v5.png"), "--save-scene", path("w.pramo")}), 1)
                .err.find("standard view"),
            std::string::npos);
}

// Two kinds of refusal are told apart by status: a scene that cannot be used gives 2, a wrong
// option or combination of options gives 1.
TEST_F(SceneCli, BadScenesAndViewsAreRefusedAndWriteNothing) {
  run({"render", path("head.dat"), "--resolution", "16", "-o", path("z.png"), "--save-scene",
       path("good.pramo"), "--quiet"});
  const std::string good = readFile(path("good.pramo"));
  // Writes a copy of the good scene with the first occurrence of n_From replaced and returns its
  // path. If the text is not found, replace throws std::out_of_range, so a change of the scene
  // format breaks the test instead of letting an unaltered scene through as a bad one.
  const auto variant = [&](const std::string& n_Name, const std::string& n_From, const std::string& n_To) {
    std::string text = good;
    text.replace(text.find(n_From), n_From.size(), n_To);
    writeFile(path(n_Name), text);
    return path(n_Name);
  };
  // The variant calls write their files while this table is being built, so all scenes but the
  // missing one exist before the loop starts. Each variant differs from the good scene in one
  // place, which ties the expected message to that change.
  const struct {
    std::string scene;
    int status;
    const char* message;
  } cases[] = {
      {variant("later.pramo", "version=\"2\"", "version=\"7\""), 2, "is of version 7"},
      {variant("unknown.pramo", "<picture ", "<fog/><picture "), 2, "unknown element <fog>"},
      {variant("range.pramo", "opacityThreshold=\"1\"", "opacityThreshold=\"3\""), 2, "opacity threshold 3"},
      {variant("cut.pramo", "</pramoScene>", ""), 2, "not well-formed XML"},
      {variant("novolume.pramo", "file=\"head.dat\"", "file=\"gone.dat\""), 2, "does not exist"},
      {path("missing.pramo"), 2, "does not exist"},
  };
  // All cases share the output name refused.png. It must not exist after any of them, so a file
  // left by one case cannot hide behind another.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    const CliResult r = run({"render", "--scene", c.scene, "-o", path("refused.png"), "--quiet"}, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path("refused.png")));
  }
  // The scene itself is good here; the name top is neither a standard view nor one saved in it.
  EXPECT_NE(run({"render", "--scene", path("good.pramo"), "--view", "top", "-o", path("refused.png")}, 1)
                .err.find("has no view \"top\""),
            std::string::npos);
  EXPECT_NE(
      run({"render", path("head.dat"), "--view", "w", "-o", path("refused.png")}, 1).err.find("-x, -y or -z"),
      std::string::npos);
  EXPECT_NE(run({"render", path("head.dat"), "--scene", path("good.pramo"), "-o", path("refused.png")}, 1)
                .err.find("not both"),
            std::string::npos);
  // Covers the three option errors above together, as they name the same output file.
  EXPECT_FALSE(fs::exists(path("refused.png")));
}

}  // namespace
