/*
 * Runs the command line's render command end to end on the suite's small head volume and judges
 * each run by its exit status, its error text and the files it leaves. The main yardstick is the
 * --raw dump, three bytes per pixel in rows of the chosen resolution, because two runs can be
 * compared byte for byte. Tests that expect equal bytes are mostly paired with a run that must
 * differ, so an ignored option cannot pass unnoticed. Refused or interrupted runs must give a set
 * status and message and leave no output file. All tests share one directory, so each uses output
 * names of its own.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QString>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "cli/PhantomSuite.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using Pramo::Testing::CliResult;
using Pramo::Testing::readFile;
using Pramo::Testing::runCli;
using Pramo::Testing::runCliOnTerminalAndInterrupt;
using Pramo::Testing::TempDir;
using Pramo::Testing::writeFile;

namespace {

// The inherited set-up writes the 32³ phantom once before the first test, and the directory lives
// until the last one ends. Files from one test are therefore still there for the next: a check
// that a file does not exist holds only while no other test writes that name.
class RenderCli : public Pramo::Testing::PhantomSuite {
 protected:
};

// Renders the same view twice. The first run ties the picture file to the raw dump; the second
// changes the thread count, picture format and canvas size and must still give the same raw bytes.
TEST_F(RenderCli, PictureIsTheFrameBufferAndThreadsDoNotMatter) {
  const CliResult r = runCli({"render", path("head.dat"), "-o", path("a.png"), "--resolution", "32", "--raw",
                              path("a.raw"), "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string raw = readFile(path("a.raw"));
  // 32 × 32 pixels of three bytes make 3072. The row loop below cuts the dump by this size, so a
  // short dump has to stop the test here.
  ASSERT_EQ(raw.size(), 3u * 32 * 32);
  // The decoder may choose another pixel layout, so the picture is brought to three bytes per
  // pixel in red, green, blue order to match the dump.
  QImage picture =
      QImageReader(QString::fromStdString(path("a.png"))).read().convertToFormat(QImage::Format_RGB888);
  // A picture that could not be read has width 0, so this also keeps the loop from asking for scan
  // lines that do not exist.
  ASSERT_EQ(picture.width(), 32);
  // Rows are compared one at a time because QImage gives access by scan line. A row is 32 × 3 = 96
  // bytes, so row 2 is matched with bytes 192 to 287 of the dump.
  for (int y = 0; y < 32; ++y)
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(picture.constScanLine(y)), 96),
              raw.substr(size_t(y) * 96, 96))
        << "row " << y;
  // Two all-black images would satisfy the comparison above, so at least one byte has to be
  // non-zero.
  EXPECT_NE(raw, std::string(raw.size(), '\0')) << "the head is visible";

  // PNG and BMP are both lossless, but only the raw dumps are compared here, since the canvas of
  // 64 gives the second picture another size.
  const CliResult single =
      runCli({"render", path("head.dat"), "-o", path("b.bmp"), "--resolution", "32", "--raw", path("b.raw"),
              "--threads", "1", "--canvas", "64", "--quiet", "--stats"});
  ASSERT_EQ(single.status, 0) << single.err;
  EXPECT_EQ(readFile(path("b.raw")), raw);
  // The statistics line has to reach the error stream even though --quiet is given.
  EXPECT_NE(single.err.find("stats: load_ms="), std::string::npos) << single.err;
  // The canvas sets the size of the picture file alone: it is 64 wide, while the raw dump above
  // still equals the one of 32 × 32.
  EXPECT_EQ(QImageReader(QString::fromStdString(path("b.bmp"))).read().width(), 64);
}

// Each row holds a complete command line, since the first one has to leave out the -o that the
// others need.
TEST_F(RenderCli, BadOptionsWriteNothing) {
  const std::string volume = path("head.dat");
  // Status 1 goes with a missing option or an unacceptable value. Status 2 goes with an unknown
  // picture suffix, a transfer function file that is not there, and a pipeline for object 4, a
  // number within the accepted range but without a mask to back it.
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  } cases[] = {
      {{"render", volume}, 1, "-o PICTURE is missing"},
      {{"render", volume, "-o", path("x.tif")},
       2,
       "The choosen file format \".tif\" is an unknown image file format."},
      {{"render", volume, "-o", path("x.png"), "--sampling", "0"}, 1, "must be positive"},
      {{"render", volume, "-o", path("x.png"), "--resolution", "4097"}, 1, "lies outside 1 to 4096"},
      {{"render", volume, "-o", path("x.png"), "--resolution", "0"}, 1, "lies outside 1 to 4096"},
      {{"render", volume, "-o", path("x.png"), "--opacity-threshold", "1.5"}, 1, "outside [0, 1]"},
      {{"render", volume, "-o", path("x.png"), "--rotate", "w:10"}, 1, "AXIS x, y or z"},
      {{"render", volume, "-o", path("x.png"), "--pipeline", "0=9"}, 1, "lies outside 0 to 6"},
      {{"render", volume, "-o", path("x.png"), "--pipeline", "0=TF_PHONG_DVR,shine=1"},
       1,
       "Unknown pipeline item"},
      {{"render", volume, "-o", path("x.png"), "--pipeline", "0=0,tf=" + path("none.xml")}, 2, "none.xml"},
      {{"render", volume, "-o", path("x.png"), "--pipeline", "4=0"}, 2, "does not exist"},
      {{"render", volume, "-o", path("x.png"), "--mode", "fancy"}, 1, "normal, two-level or importance"},
      {{"render", volume, "-o", path("x.png"), "--background", "12345"}, 1, "RRGGBB"},
  };
  // The message is searched for as a part of the error text, so other output around it does no
  // harm. EXPECT lets the remaining rows run after a failure.
  for (const auto& c : cases) {
    const CliResult r = runCli(c.arguments);
    EXPECT_EQ(r.status, c.status) << c.arguments.back() << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // One check after the loop covers all rows, because no row may write either name and nothing
  // removes the files in between.
  EXPECT_FALSE(fs::exists(path("x.png")));
  EXPECT_FALSE(fs::exists(path("x.tif")));
}

// Checks only that each combination succeeds and writes a picture; what the picture shows is left
// to the other tests.
TEST_F(RenderCli, CastingModesAndCamerasRender) {
  // Rows that address object 1 through --pipeline or --importance also load one mask, as a number
  // without an object is refused. The third row gives --rotate twice, so a repeated option has to
  // be accepted too.
  const std::vector<std::vector<std::string>> extras = {
      {"--mode", "two-level", "--mask", path("skull.mask"), "--pipeline", "1=TF_CONTOUR_DVR"},
      {"--mode", "importance", "--mask", path("lesion.mask"), "--importance", "1=10", "--slope", "2",
       "--gscale", "1"},
      {"--view", "x", "--rotate", "y:11.25", "--rotate", "y:11.25", "--light-rotate", "x:-30"},
      {"--zoom", "30"},
      {"--zoom", "-30", "--view", "y"},
      {"--pipeline", "0=1,mip-color=FF8000", "--density-interp", "nn", "--gradient-method", "cd"},
  };
  for (const auto& extra : extras) {
    std::vector<std::string> arguments = {"render", path("head.dat"), "-o", path("m.jpg"), "--resolution",
                                          "24",     "--quiet"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const CliResult r = runCli(arguments);
    EXPECT_EQ(r.status, 0) << extra.front() << " " << extra.back() << "\n" << r.err;
    EXPECT_TRUE(fs::exists(path("m.jpg")));
    // All rows write the same name. Without the removal, the picture of an earlier row would
    // satisfy the existence check of a later one.
    fs::remove(path("m.jpg"));
  }
}

// The options that spell out what the desktop application starts with give the bytes of no option.
TEST_F(RenderCli, DefaultsAreTheApplicationsStartValues) {
  // The mask and the two-level mode are in the base so that object 1 exists and its default
  // pipeline can be spelled out as well.
  const std::vector<std::string> base = {"render", path("head.dat"),   "--resolution", "32",       "--quiet",
                                         "--mask", path("skull.mask"), "--mode",       "two-level"};
  // Renders under a name of its own and returns the raw bytes. The status is checked with EXPECT
  // because a failing ASSERT returns without a value, which does not compile in a lambda that
  // returns a string.
  auto run = [&](const std::string& n_Name, const std::vector<std::string>& n_Extra) {
    std::vector<std::string> arguments = base;
    arguments.insert(arguments.end(), {"-o", path(n_Name + ".png"), "--raw", path(n_Name + ".raw")});
    arguments.insert(arguments.end(), n_Extra.begin(), n_Extra.end());
    const CliResult r = runCli(arguments);
    EXPECT_EQ(r.status, 0) << n_Name << "\n" << r.err;
    return readFile(path(n_Name + ".raw"));
  };
  // The first 0 is the pipeline and the rest are its items. With the prefix added below, the
  // argument starts "0=0,tf=general": object 0 takes pipeline 0. Object 1 is given its pipeline by
  // name instead, so both spellings are used.
  const std::string phong = "0,tf=general,ambient=0.5,diffuse=0.8,specular=0.5,exponent=10,k1=1,k2=0";
  const std::string implicit = run("implicit", {});
  const std::string spelled = run("spelled", {"--view",
                                              "z",
                                              "--sampling",
                                              "0.7",
                                              "--opacity-threshold",
                                              "1",
                                              "--gradient-threshold",
                                              "0.01",
                                              "--density-interp",
                                              "tl",
                                              "--gradient-interp",
                                              "tl",
                                              "--id-interp",
                                              "nn",
                                              "--gradient-method",
                                              "4d",
                                              "--background",
                                              "000000",
                                              "--light-color",
                                              "FFFFFF",
                                              "--pipeline",
                                              "0=" + phong,
                                              "--pipeline",
                                              "1=TF_PHONG_DVR"});
  // Two empty strings would also be equal, so the size is checked before the comparison.
  ASSERT_EQ(implicit.size(), 3u * 32 * 32);
  EXPECT_EQ(spelled, implicit);
  // These three runs each change one value from the spelled-out list or the light's direction and
  // must change the bytes. They show that the equality above does not come from options without
  // effect.
  EXPECT_NE(run("sampled", {"--sampling", "0.5"}), implicit);
  EXPECT_NE(run("lit", {"--light-rotate", "y:45"}), implicit);
  EXPECT_NE(run("dark", {"--light-color", "404040"}), implicit);
}

// Uses the rendered bytes to tell which transfer function was in force, then checks that unusable
// files stop the run before a picture is written.
TEST_F(RenderCli, TransferFunctionFileIsLoadedAsTheInputFunction) {
  ASSERT_EQ(runCli({"tf", "--general", "--save", path("general.xml")}).status, 0);
  // The text breaks off with both elements still open, so it has the right suffix but is not
  // well-formed XML.
  writeFile(path("broken.xml"), "<Transferfunction functionLength=\"4096\"><opacitySamples length=\"3\">");
  // Each call overwrites the same tf.raw, so the bytes are returned as a string and kept by the
  // caller for comparison.
  auto render = [&](const std::string& n_Tf) {
    const CliResult r = runCli({"render", path("head.dat"), "-o", path("tf.png"), "--raw", path("tf.raw"),
                                "--resolution", "24", "--quiet", "--pipeline", "0=TF_PHONG_DVR,tf=" + n_Tf});
    EXPECT_EQ(r.status, 0) << n_Tf << "\n" << r.err;
    return readFile(path("tf.raw"));
  };
  const std::string general = render("general");
  // Saving and loading must lose nothing that shows in the image: the path to the saved file has
  // to give the same bytes as the word "general".
  EXPECT_EQ(render(path("general.xml")), general) << "the general function saved and loaded again";
  // A second file with another function must change the image; otherwise a loader that fell back
  // to the general function would pass the check above.
  const std::string bone = render(std::string(PRAMO_SOURCE_DIR) + "/examples/bone.xml");
  EXPECT_NE(bone, general);

  // The three rows fail at different points: the suffix, the opening and the parsing. This test
  // never writes general.txt either, so its row also shows that the suffix is reported ahead of
  // the missing file.
  const struct {
    std::string tf;
    const char* message;
  } refused[] = {
      {path("general.txt"), "apparently not a .xml file"},
      {path("missing.xml"), "missing.xml"},
      {path("broken.xml"), "Error by reading the Transfer Function-File"},
  };
  for (const auto& c : refused) {
    const CliResult r = runCli({"render", path("head.dat"), "-o", path("tfbad.png"), "--quiet", "--pipeline",
                                "0=TF_MIP_LMIP,tf=" + c.tf});
    EXPECT_EQ(r.status, 2) << c.tf << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(path("tfbad.png")));
}

// A pipeline's items that are not named take the tab's start values, that is the configured ones.
TEST_F(RenderCli, PipelineItemsNotNamedTakeTheConfiguredDefaults) {
  // Starts from a configuration the program saved itself, so that one changed value is the only
  // difference from the defaults.
  ASSERT_EQ(runCli({"config", "--save", path("phong.xml")}).status, 0);
  std::string config = readFile(path("phong.xml"));
  const std::string ambient = "key=\"ambient\" value=\"0.5\"";
  // Replacing at npos would throw std::out_of_range, so the entry must be found first. The search
  // is for the exact text, including the value 0.5, and only the first match is replaced.
  ASSERT_NE(config.find(ambient), std::string::npos) << config;
  config.replace(config.find(ambient), ambient.size(), "key=\"ambient\" value=\"0.25\"");
  writeFile(path("phong.xml"), config);
  // The three calls share one output name; only the returned bytes are compared.
  const auto render = [&](const std::vector<std::string>& n_Extra) {
    std::vector<std::string> arguments = {"render",      path("head.dat"), "-o", path("c.png"), "--raw",
                                          path("c.raw"), "--resolution",   "24", "--quiet"};
    arguments.insert(arguments.end(), n_Extra.begin(), n_Extra.end());
    const CliResult r = runCli(arguments);
    EXPECT_EQ(r.status, 0) << r.err;
    return readFile(path("c.raw"));
  };
  // Names specular but not ambient, so ambient has to come from the configuration file as 0.25.
  // The next line reaches the same values by naming ambient and using no file.
  const std::string configured = render({"--config", path("phong.xml"), "--pipeline", "0=0,specular=0.2"});
  EXPECT_EQ(configured, render({"--pipeline", "0=0,ambient=0.25,specular=0.2"}));
  // The same pipeline without the file takes ambient 0.5. The difference proves that ambient shows
  // in this image and that the equality above means something.
  EXPECT_NE(configured, render({"--pipeline", "0=0,specular=0.2"}));
}

// Compares a run that names no slope or scale with runs that name both or only the scale. All must
// give the same bytes.
TEST_F(RenderCli, ImportanceTakesTheDefaultModelOnceMasksAreLoaded) {
  // Two masks are loaded, which makes object 2 available for --importance 2=10; with fewer the
  // number would be refused.
  auto render = [&](const std::vector<std::string>& n_Extra) {
    std::vector<std::string> arguments = {"render",
                                          path("head.dat"),
                                          "-o",
                                          path("imp.png"),
                                          "--raw",
                                          path("imp.raw"),
                                          "--resolution",
                                          "24",
                                          "--quiet",
                                          "--mode",
                                          "importance",
                                          "--mask",
                                          path("skull.mask"),
                                          "--mask",
                                          path("lesion.mask"),
                                          "--importance",
                                          "2=10"};
    arguments.insert(arguments.end(), n_Extra.begin(), n_Extra.end());
    const CliResult r = runCli(arguments);
    EXPECT_EQ(r.status, 0) << r.err;
    return readFile(path("imp.raw"));
  };
  const std::string byDefault = render({});
  // Guards the equalities below against empty dumps: 24 × 24 pixels of three bytes are 1728.
  ASSERT_EQ(byDefault.size(), 3u * 24 * 24);
  EXPECT_EQ(render({"--slope", "1", "--gscale", "1"}), byDefault)
      << "the default model has slope 1 and scale 1";
  EXPECT_EQ(render({"--gscale", "1"}), byDefault) << "an absent slope keeps its start value 1";

  // Without a mask, importance mode is refused with status 1, the status of a bad option, and no
  // picture is left.
  const CliResult alone =
      runCli({"render", path("head.dat"), "-o", path("alone.png"), "--mode", "importance"});
  EXPECT_EQ(alone.status, 1);
  EXPECT_NE(alone.err.find("needs at least one --mask"), std::string::npos) << alone.err;
  EXPECT_FALSE(fs::exists(path("alone.png")));
}

TEST_F(RenderCli, StatsNameTheThreadsUsed) {
  // Group 1 captures the sample count and group 2 the thread count. The times are matched for
  // their form only, since they change from run to run.
  const std::regex line(
      R"(stats: load_ms=[0-9.]+ gradients_ms=[0-9.]+ footprint_ms=[0-9.]+ cast_ms=[0-9.]+ samples=([0-9]+) threads=([0-9]+))");
  // The last row repeats the thread check in importance mode, so that the count is reported there
  // as well as in the mode used by default.
  const struct {
    std::vector<std::string> extra;
    int threads;  // 0: any count of at least one
  } cases[] = {
      {{"--threads", "1"}, 1},
      {{"--threads", "3"}, 3},
      {{}, 0},
      {{"--mode", "importance", "--mask", path("lesion.mask"), "--threads", "2"}, 2},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {
        "render", path("head.dat"), "-o", path("st.png"), "--resolution", "16", "--quiet", "--stats"};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    const CliResult r = runCli(arguments);
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch m;
    // The match keeps iterators into r.err, so r must live as long as m is read. The assertion
    // also protects the number conversions below, which throw on empty text.
    ASSERT_TRUE(std::regex_search(r.err, m, line)) << r.err;
    // Read as an unsigned 64-bit-capable type, since a sample count grows with pixels times steps
    // and could pass the range of int.
    EXPECT_GT(std::stoull(m[1].str()), 0u) << r.err;
    if (c.threads > 0)
      EXPECT_EQ(std::stoi(m[2].str()), c.threads) << r.err;
    else
      EXPECT_GE(std::stoi(m[2].str()), 1) << r.err;
  }
}

// Runs the same rendering with and without a memory limit of 0 and tells from the reported
// gradient time whether the pass took place. The larger phantom goes into a subdirectory so that
// the suite's own head.dat stays as it is.
TEST_F(RenderCli, StatsShowNoGradientPassWhenTheMemoryEstimateSkipsIt) {
  // 48³ voxels give a memory estimate of 1 MB: precomputed by default, skipped under a 0 MB limit.
  ASSERT_EQ(runCli({"phantom", path("big"), "--size", "48", "--quiet"}).status, 0);
  ASSERT_EQ(runCli({"config", "--save", path("nomemory.xml")}).status, 0);
  std::string config = readFile(path("nomemory.xml"));
  // The pattern accepts whatever limit was saved. If the key were not found, the text would come
  // back unchanged and the limited run would keep the saved limit.
  config = std::regex_replace(config, std::regex(R"(key="maxUsableMemory" value="[0-9]+")"),
                              R"(key="maxUsableMemory" value="0")");
  writeFile(path("nomemory.xml"), config);
  const std::vector<std::string> render = {
      "render", path("big/head.dat"), "-o", path("big.png"), "--resolution", "8", "--quiet", "--stats"};
  std::vector<std::string> limited = render;
  limited.insert(limited.end(), {"--config", path("nomemory.xml")});
  const CliResult skipped = runCli(limited);
  ASSERT_EQ(skipped.status, 0) << skipped.err;
  // The spaces at both ends make the whole field match, so a time such as 10.000 or 0.0001 is not
  // taken for a skipped pass.
  EXPECT_NE(skipped.err.find(" gradients_ms=0.000 "), std::string::npos) << skipped.err;
  // The counterpart under the default limit must show some other time; otherwise a field that is
  // always zero would pass.
  const CliResult computed = runCli(render);
  ASSERT_EQ(computed.status, 0) << computed.err;
  EXPECT_EQ(computed.err.find(" gradients_ms=0.000 "), std::string::npos) << computed.err;
}

// Whatever the camera, a valid volume renders: rays that all miss, a plane whose side rounds to
// nothing (its rays share one origin and lose their direction), every standard view turned about
// every axis.
TEST_F(RenderCli, EveryCameraRenders) {
  // OneColour stands for a uniform image in a colour other than the background. No row expects it;
  // it gives such a result a value of its own, so it is taken neither for a miss nor for a proper
  // picture.
  enum class Picture { Background, OneColour, Varied };
  // The first two rows reach the background by one large zoom and by three smaller ones, so
  // repeated --zoom options have to add up far enough for all rays to miss.
  const struct {
    const char* description;
    std::vector<std::string> extra;
    Picture expected;
  } cases[] = {
      {"zoomed out until every ray misses", {"--zoom", "-300"}, Picture::Background},
      {"zoomed out in many steps",
       {"--zoom", "-100", "--zoom", "-100", "--zoom", "-100"},
       Picture::Background},
      {"zoomed in to a side that rounds to one voxel", {"--zoom", "39"}, Picture::Varied},
      {"x view turned",
       {"--view", "x", "--rotate", "x:30", "--rotate", "y:-45", "--rotate", "z:200"},
       Picture::Varied},
      {"y view turned",
       {"--view", "y", "--rotate", "y:11.25", "--rotate", "z:-11.25", "--zoom", "3"},
       Picture::Varied},
      {"z view turned",
       {"--view", "z", "--rotate", "z:90", "--rotate", "x:135", "--zoom", "-2"},
       Picture::Varied},
      {"edge on", {"--rotate", "x:90", "--rotate", "y:45", "--light-rotate", "z:180"}, Picture::Varied},
  };
  // The three bytes of the --background value 102030 given below. A colour other than black, with
  // three different channels, also shows up swapped channels and a buffer left at zero.
  const std::string background = "\x10\x20\x30";
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"render",  path("head.dat"), "-o",           path("cam.png"),
                                          "--raw",   path("cam.raw"),  "--resolution", "16",
                                          "--quiet", "--background",   "102030"};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    const CliResult r = runCli(arguments);
    ASSERT_EQ(r.status, 0) << c.description << "\n" << r.err;
    const std::string raw = readFile(path("cam.raw"));
    // Also ensures that the first pixel exists before it is used as the reference below.
    ASSERT_EQ(raw.size(), 3u * 16 * 16) << c.description;
    bool oneColour = true;
    // Compares each byte with the same channel of the first pixel, so the loop starts at the
    // second one. Byte 7, for example, is green and is compared with byte 1.
    for (size_t k = 3; k < raw.size(); ++k) oneColour = oneColour && raw[k] == raw[k % 3];
    const Picture seen = !oneColour
                             ? Picture::Varied
                             : (raw.substr(0, 3) == background ? Picture::Background : Picture::OneColour);
    // The cast to int lets a failure print the kinds as 0, 1 or 2, as a scoped enumeration has no
    // output operator of its own.
    EXPECT_EQ(static_cast<int>(seen), static_cast<int>(c.expected)) << c.description;
  }
}

// Complements BadOptionsWriteNothing with values at the edges of the ranges. Every row is added to
// the same otherwise valid command, so the refusal comes from the added option.
TEST_F(RenderCli, OutOfRangeValuesWriteNothing) {
  const std::string volume = path("head.dat");
  // Many rows lie just past a limit: 4096 for a maximum of 4095, 16 for 15, 21 for 20. The value
  // 1e-300 is positive and passes the sign check, but is refused as too small for the volume.
  // Object 3 is within range and fails with status 2 because no mask provides it.
  const struct {
    std::vector<std::string> extra;
    int status;
    const char* message;
  } cases[] = {
      {{"--sampling", "-0.5"}, 1, "must be positive"},
      {{"--sampling", "nan"}, 1, "must be positive"},
      {{"--sampling", "1e-300"}, 1, "too small for this volume"},
      {{"--gradient-threshold", "-0.01"}, 1, "outside [0, 1]"},
      {{"--opacity-threshold", "inf"}, 1, "not a finite number"},
      {{"--rotate", "y:nan"}, 1, "not a finite number"},
      {{"--rotate", "y"}, 1, "AXIS x, y or z"},
      {{"--light-rotate", "Y:10"}, 1, "AXIS x, y or z"},
      {{"--view", "w"}, 1, "x, y, z, -x, -y or -z"},
      {{"--zoom", "1.5"}, 1, "not a whole number"},
      {{"--canvas", "0"}, 1, "lies outside 1 to 4096"},
      {{"--threads", "0"}, 1, "lies outside 1 to 1024"},
      {{"--slope", "0"}, 1, "outside [0.1, 100]"},
      {{"--gscale", "101"}, 1, "outside [0.1, 100]"},
      {{"--importance", "0=21"}, 1, "lies outside 0 to 20"},
      {{"--light-color", "GG0000"}, 1, "RRGGBB"},
      {{"--density-interp", "cubic"}, 1, "nn or tl"},
      {{"--frobnicate"}, 1, "Unknown option --frobnicate"},
      {{"--pipeline", "0"}, 1, "is not KEY=PIPELINE"},
      {{"--pipeline", "16=0"}, 1, "lies outside 0 to 15"},
      {{"--pipeline", "0=TF_PHONG"}, 1, "is not a whole number"},
      {{"--pipeline", "0=0,ambient"}, 1, "is not name=value"},
      {{"--pipeline", "0=0,ambient=1.5"}, 1, "outside [0, 1]"},
      {{"--pipeline", "0=0,k1=0"}, 1, "outside [0.1, 1]"},
      {{"--pipeline", "0=3,contour-exponent=0"}, 1, "outside [1, 20]"},
      {{"--pipeline", "0=1,mip-threshold=4096"}, 1, "lies outside 0 to 4095"},
      {{"--pipeline", "0=5,tone-threshold=2"}, 1, "outside [0, 1]"},
      {{"--pipeline", "0=0,tf="}, 1, "needs a file or general"},
      {{"--importance", "3=5"}, 2, "does not exist"},
      {{"-o", path("bad.jpeg")}, 2, "The choosen file format \".jpeg\" is an unknown image file format."},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"render",        volume,         "-o", path("bad.png"), "--raw",
                                          path("bad.raw"), "--resolution", "8",  "--quiet"};
    // The additions come last, which matters for the row with a second -o: the message has to name
    // .jpeg, so the later path must win over bad.png.
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    const CliResult r = runCli(arguments);
    EXPECT_EQ(r.status, c.status) << c.extra.front() << " " << c.extra.back() << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.extra.back() << "\n" << r.err;
  }
  // Looks for bad.jpeg too, the one output name that comes from a row and not from the common
  // arguments.
  for (const char* name : {"bad.png", "bad.raw", "bad.jpeg"}) EXPECT_FALSE(fs::exists(path(name))) << name;
}

// Casts 512 × 512 pixels at a sampling of 0.005, which is 140 times finer than the default 0.7, so
// that the interrupt arrives before the picture is done. Unlike most other runs this one leaves
// out --quiet, because it depends on the progress output.
TEST_F(RenderCli, CtrlCDuringTheRenderingWritesNothing) {
  // Fine sampling keeps the casting busy long after its progress bar appeared.
  const CliResult r =
      runCliOnTerminalAndInterrupt({"render", path("head.dat"), "-o", path("cut.png"), "--raw",
                                    path("cut.raw"), "--resolution", "512", "--sampling", "0.005"},
                                   "rendered now");
  // 130 is 128 plus 2, the number of SIGINT, the shell's usual status for a program ended by
  // Ctrl-C.
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(path("cut.png")));
  EXPECT_FALSE(fs::exists(path("cut.raw")));
}

}  // namespace
