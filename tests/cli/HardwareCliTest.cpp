// pramo-cli with --renderer hardware: headless on Mesa's surfaceless platform (llvmpipe without a
// graphics card), within the hardware renderer's tolerances of the software picture.

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QString>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "cli/PhantomSuite.h"
#include "support/Files.h"
#include "support/FrameDifference.h"

namespace fs = std::filesystem;

namespace Pramo::Testing {
namespace {

// Runs pramo-cli on the phantom and checks two things about each picture: that the frame is close
// enough to the software one, and that the intended renderer drew it. The fixture's render()
// supplies both, returning the raw bytes for comparison and the stats line that tells the
// renderers apart. Frames of different renderers are compared by tolerance, while a scene rendered
// again on the same renderer must match byte for byte. The tests write into the suite's folder, so
// each run needs a file name that no other run still relies on.
class HardwareCli : public PhantomSuite {
 protected:
  /// render with the options and --raw; the frame buffer's bytes and the stats line.
  static std::pair<std::string, std::string> render(std::vector<std::string> n_Options,
                                                    const std::string& n_Name) {
    std::vector<std::string> arguments = {"render",       path("head.dat"),
                                          "-o",           path(n_Name + ".png"),
                                          "--raw",        path(n_Name + ".raw"),
                                          "--resolution", "48",
                                          "--rotate",     "y:-35",
                                          "--rotate",     "x:20",
                                          "--sampling",   "0.5",
                                          "--quiet",      "--stats"};
    // The caller's options follow the fixed ones, so software and hardware runs share view,
    // sampling and resolution and differ only in what the caller adds.
    arguments.insert(arguments.end(), n_Options.begin(), n_Options.end());
    const CliResult r = runCli(arguments);
    // EXPECT, because the ASSERT macros return without a value and work only in void functions.
    // After a failed run the function still goes on to read the raw file.
    EXPECT_EQ(r.status, 0) << describe(arguments, r);
    return {readFile(path(n_Name + ".raw")), r.err};
  }
};

// Every mode renders on the hardware renderer (its statistics: one thread, no samples counted)
// within the mode's tolerance of the software frame.
TEST_F(HardwareCli, RendersEveryModeWithinItsTolerance) {
  // The order matters: the options below name objects by key, and masks are keyed in the order
  // given, from 1. Skull is 1, brain 2 and lesion 3; key 0 is the general object, which needs no
  // mask.
  const std::vector<std::string> masks = {"--mask",           path("skull.mask"), "--mask",
                                          path("brain.mask"), "--mask",           path("lesion.mask")};
  struct Case {
    const char* name;
    std::vector<std::string> options;
    Tolerance tolerance;
  };
  std::vector<Case> cases = {
      {"normal", {"--pipeline", "0=TF_PHONG_DVR"}, NORMALTOLERANCE},
      {"two-level",
       {"--mode", "two-level", "--pipeline", "1=TF_CONTOUR_DVR", "--pipeline", "2=TF_TONE_DVR"},
       TWOLEVELTOLERANCE},
      {"importance",
       {"--mode", "importance", "--importance", "3=10", "--importance", "1=2", "--slope", "2"},
       IMPORTANCETOLERANCE},
  };
  for (Case& c : cases) {
    // Only the normal case goes without masks. They are added to the case itself, before its
    // options are copied for the hardware run, so both runs get them.
    if (std::string(c.name) != "normal") c.options.insert(c.options.end(), masks.begin(), masks.end());
    const auto [software, softwareStats] = render(c.options, std::string(c.name) + "-software");
    auto hardwareOptions = c.options;
    hardwareOptions.insert(hardwareOptions.end(), {"--renderer", "hardware"});
    const auto [hardware, hardwareStats] = render(hardwareOptions, std::string(c.name) + "-hardware");
    // Three bytes for each of 48 x 48 pixels, 6912 in all. The 48 must follow the resolution set
    // in render(). ASSERT ends the test before a frame of the wrong size is compared.
    ASSERT_EQ(hardware.size(), 3u * 48 * 48) << c.name;
    const FrameDifference d = compareFrames(software, hardware);
    EXPECT_TRUE(c.tolerance.admits(d)) << c.name << ": " << d;
    // Without this check a run that quietly used the software renderer would pass, as its picture
    // lies within the tolerance.
    EXPECT_NE(hardwareStats.find("samples=0 threads=1"), std::string::npos)
        << c.name << ": " << hardwareStats;
    // The counterpart: the software run must count samples, otherwise a count of zero would not
    // tell the two apart.
    EXPECT_EQ(softwareStats.find("samples=0 "), std::string::npos) << c.name << ": " << softwareStats;
  }
}

// A scene's machine field selects the hardware renderer, --renderer overrides it, and a saved
// scene keeps the machine it was rendered with.
TEST_F(HardwareCli, TheScenesMachineFieldSelectsIt) {
  const auto [hardware, hardwareStats] =
      render({"--renderer", "hardware", "--save-scene", path("hw.pramo")}, "scene-first");
  EXPECT_NE(readFile(path("hw.pramo")).find("machine=\"hardware\""), std::string::npos);
  // Neither volume, view, sampling nor renderer is given here, so equal bytes show that the scene
  // file supplied them.
  const std::vector<std::string> fromScene = {"render",          "--scene", path("hw.pramo"),  "-o",
                                              path("again.png"), "--raw",   path("again.raw"), "--quiet",
                                              "--stats"};
  const CliResult again = runCli(fromScene);
  ASSERT_EQ(again.status, 0) << describe(fromScene, again);
  EXPECT_EQ(readFile(path("again.raw")), hardware);
  EXPECT_NE(again.err.find("samples=0 threads=1"), std::string::npos) << again.err;

  std::vector<std::string> software = fromScene;
  // The scene still says hardware, so the option has to win over it. This run writes again.raw
  // anew, which is why the comparison above comes first.
  software.insert(software.end(), {"--renderer", "software", "--save-scene", path("sw.pramo")});
  const CliResult r = runCli(software);
  ASSERT_EQ(r.status, 0) << describe(software, r);
  EXPECT_EQ(r.err.find("samples=0 "), std::string::npos) << r.err;
  EXPECT_NE(readFile(path("sw.pramo")).find("machine=\"software\""), std::string::npos);
}

// bench and animate take --renderer too.
TEST_F(HardwareCli, BenchAndAnimate) {
  const std::vector<std::string> bench = {"bench", path("head.dat"), "--renderer", "hardware", "--frames",
                                          "3",     "--resolution",   "32",         "--quiet"};
  const CliResult b = runCli(bench);
  ASSERT_EQ(b.status, 0) << describe(bench, b);
  EXPECT_NE(b.out.find("bench: first_ms="), std::string::npos) << b.out;
  EXPECT_NE(b.out.find("threads=1"), std::string::npos) << b.out;

  // Renders one animation into a folder named after the renderer, so the second run cannot
  // overwrite the first, and returns the pixels of its frames. Files are numbered from 1.
  const auto frames = [&](const std::string& n_Renderer) {
    const fs::path dir = s_Dir->path() / ("animation-" + n_Renderer);
    fs::create_directories(dir);
    const std::vector<std::string> animate = {"animate",      path("head.dat"),
                                              "--output-dir", dir.string(),
                                              "--renderer",   n_Renderer,
                                              "--resolution", "32",
                                              "--canvas",     "32",
                                              "--axis",       "y",
                                              "--angle",      "20",
                                              "--scope",      "40",
                                              "--fps",        "1",
                                              "--quiet"};
    const CliResult r = runCli(animate);
    EXPECT_EQ(r.status, 0) << describe(animate, r);
    std::vector<std::string> bytes;
    for (int k = 1; k <= 2; ++k) {
      // Decoding to RGB888 gives three bytes per pixel whatever the TIFF stores. An unreadable
      // file gives a null image of width 0, which the next check reports.
      QImage frame = QImageReader(QString::fromStdString((dir / (std::to_string(k) + ".tiff")).string()))
                         .read()
                         .convertToFormat(QImage::Format_RGB888);
      EXPECT_EQ(frame.width(), 32) << n_Renderer << " frame " << k;
      std::string rows;
      // Copied row by row, because QImage pads scan lines to a multiple of four bytes. A width of
      // 32 needs 96 and has no padding, but 33 would need 99 and occupy 100.
      for (int y = 0; y < frame.height(); ++y)
        rows.append(reinterpret_cast<const char*>(frame.constScanLine(y)),
                    3 * static_cast<size_t>(frame.width()));
      bytes.push_back(rows);
    }
    return bytes;
  };
  const auto software = frames("software"), hardware = frames("hardware");
  ASSERT_EQ(hardware.size(), 2u);
  for (size_t k = 0; k < hardware.size(); ++k) {
    const FrameDifference d = compareFrames(software[k], hardware[k]);
    // No mode or mask is given to animate, so the tolerance of the normal mode applies.
    EXPECT_TRUE(NORMALTOLERANCE.admits(d)) << "frame " << k + 1 << ": " << d;
  }
}

// Where no OpenGL 3.3 core context can be had, the hardware renderer is refused with the reason
// (exit status 2) and nothing is written; a renderer that does not exist is a usage error.
TEST_F(HardwareCli, RefusedWhereUnavailable) {
  const std::vector<std::string> arguments = {"render",     path("head.dat"), "-o",     path("none.png"),
                                              "--renderer", "hardware",       "--quiet"};
  // Mesa then reports OpenGL 3.0, below the 3.3 needed, which brings about the refusal even on a
  // machine that could render.
  setenv("MESA_GL_VERSION_OVERRIDE", "3.0", 1);
  const CliResult r = runCli(arguments);
  // Removed straight after the run, since the variable belongs to the whole test process and would
  // reach later hardware runs.
  unsetenv("MESA_GL_VERSION_OVERRIDE");
  EXPECT_EQ(r.status, 2) << describe(arguments, r);
  EXPECT_NE(r.err.find("pramo-cli render: The hardware renderer is not available: OpenGL 3.3 core is not "
                       "available"),
            std::string::npos)
      << r.err;
  // Holds only while no other test writes none.png into the shared folder.
  EXPECT_FALSE(fs::exists(path("none.png")));

  const std::vector<std::string> unknown = {"render",         path("head.dat"), "-o",
                                            path("none.png"), "--renderer",     "gpu"};
  const CliResult u = runCli(unknown);
  EXPECT_EQ(u.status, 1) << describe(unknown, u);
  EXPECT_NE(u.err.find("The renderer must be software or hardware, not \"gpu\"."), std::string::npos)
      << u.err;
}

}  // namespace
}  // namespace Pramo::Testing
