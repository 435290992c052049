/*
 * Runs the animate subcommand of the built program as a child process and judges it by exit
 * status, printed text and the TIFF files left in the output folder. The fixture supplies empty
 * folders and a short three-frame command line, to which the tests add options before running it.
 * No expected pictures are stored: frames are compared byte for byte with those of another run, so
 * these tests need rendering to be repeatable. The folders all lie in the suite's shared
 * directory, and the tests stay apart by using different folder names.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "cli/PhantomSuite.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using Pramo::Testing::CliResult;
using Pramo::Testing::namesIn;
using Pramo::Testing::readFile;
using Pramo::Testing::runCli;
using Pramo::Testing::runCliOnTerminalAndInterrupt;
using Pramo::Testing::TempDir;

namespace {

// Both helpers are static and build on the suite's shared directory, so nothing here belongs to a
// single test, and what one test leaves there the next can see.
class AnimateCli : public Pramo::Testing::PhantomSuite {
 protected:
  /// A fresh empty folder under the suite's directory.
  static fs::path folder(const std::string& n_Name) {
    const fs::path dir = s_Dir->path() / n_Name;
    // Emptying comes first so that frames from an earlier call with the same name cannot make a
    // run refuse; remove_all on a path that does not exist is no error.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
  }
  /// Three frames of 10 degrees about y at 32 rays, on 48-pixel pictures.
  static std::vector<std::string> threeFrames(const fs::path& n_Dir) {
    // The angle is the turn per second: 30 / 10 = 3 seconds at 1 frame per second give 3 frames,
    // each 10 degrees after the last. Raising --fps would change both the number of frames and the
    // step between them.
    return {"animate",      path("head.dat"),
            "--output-dir", n_Dir.string(),
            "--resolution", "32",
            "--canvas",     "48",
            "--axis",       "y",
            "--angle",      "10",
            "--scope",      "30",
            "--fps",        "1",
            "--quiet"};
  }
};

// Neither the volume nor the output folder exists, so the printed figures have to come from the
// options alone.
TEST_F(AnimateCli, DryRunPrintsTheEditorsStatusTexts) {
  struct Case {
    std::vector<std::string> options;
    const char* expected;
  };
  // The length is scope / angle in whole seconds and the count is that length times the frame
  // rate: 100 / 7 gives 14 seconds and 14 * 35 = 490 frames, and 20 / 8 = 2.5 gives 2 seconds.
  // Without --fps the rate is 24 (8640 / 360). A rate of 0 passes here with 0 frames, while a real
  // run refuses it.
  const Case cases[] = {
      {{}, "Framecount to be rendered: 8640\nLength of Animation (sec): 360\n"},
      {{"--angle", "10", "--scope", "90", "--fps", "10"},
       "Framecount to be rendered: 90\nLength of Animation (sec): 9\n"},
      {{"--angle", "7", "--scope", "100", "--fps", "35"},
       "Framecount to be rendered: 490\nLength of Animation (sec): 14\n"},
      {{"--angle", "8.00", "--scope", "20"}, "Framecount to be rendered: 48\nLength of Animation (sec): 2\n"},
      {{"--fps", "0"}, "Framecount to be rendered: 0\nLength of Animation (sec): 360\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"animate", path("missing.dat"), "--output-dir", path("nowhere"),
                                     "--dry-run"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliResult r = runCli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.expected);
  }
  EXPECT_FALSE(fs::exists(path("nowhere")));
}

// Status 2 marks a folder that cannot take the frames, status 1 a command line at fault. The
// messages are matched as parts of stderr.
TEST_F(AnimateCli, RefusedBeforeAnyWork) {
  const fs::path dir = folder("refused");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  // The volume does not exist: each refusal comes before it would be read.
  const std::string volume = path("missing.dat");
  // An angle of 100 with a scope of 40 is in range value by value, but 40 / 100 is less than one
  // whole second, which leaves no frames. Likewise 8641 is just one past the 8640 frames of the
  // default settings.
  const Case cases[] = {
      {{"animate", volume, "--output-dir", path("nowhere")}, 2, "does not exist"},
      {{"animate", volume, "--output-dir", path("head.dat")}, 2, "is not a folder"},
      {{"animate", volume, "--output-dir", "/proc"}, 2, "cannot be written to"},
      {{"animate", volume, "--output-dir", dir.string(), "--fps", "0"}, 1, "no frames"},
      {{"animate", volume, "--output-dir", dir.string(), "--angle", "100", "--scope", "40"}, 1, "no frames"},
      {{"animate", volume}, 1, "--output-dir DIR is missing"},
      {{"animate", volume, "--output-dir", dir.string(), "--angle", "1.125"}, 1, "more than 2 decimals"},
      {{"animate", volume, "--output-dir", dir.string(), "--angle", "0.5"}, 1, "outside 1 to 360"},
      {{"animate", volume, "--output-dir", dir.string(), "--angle", "1e2"}, 1, "not a number of degrees"},
      {{"animate", volume, "--output-dir", dir.string(), "--scope", "10000"}, 1, "outside"},
      {{"animate", volume, "--output-dir", dir.string(), "--fps", "36"}, 1, "outside"},
      {{"animate", volume, "--output-dir", dir.string(), "--axis", "w"}, 1, "x, y or z"},
      {{"animate", volume, "--output-dir", dir.string(), "--frames", "3-2"}, 1, "end before they begin"},
      {{"animate", volume, "--output-dir", dir.string(), "--frames", "1-8641"}, 1, "beyond the 8640 frames"},
      {{"animate", volume, "--output-dir", dir.string(), "--pre-steps", "-1"}, 1, "outside"},
      {{"animate", volume, "--output-dir", dir.string(), "--pre-steps", "2147483647"},
       1,
       "--pre-steps 2147483647 is more than 100000000, the most turns before the first frame"},
      {{"animate", volume, "--output-dir", dir.string(), "-o", "a.png"}, 1, "not one of its options"},
      {{"animate", volume, "--output-dir", dir.string(), "--raw", "a.raw"}, 1, "not one of its options"},
      {{"animate", volume, "--output-dir", dir.string(), "--bogus"}, 1, "Unknown option --bogus"},
  };
  for (const Case& c : cases) {
    const CliResult r = runCli(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back() << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // The cases share this folder, so one look at the end covers every refusal that was given it.
  EXPECT_TRUE(namesIn(dir).empty());
}

TEST_F(AnimateCli, WritesNumberedTiffFramesAndRefusesToReplaceThem) {
  const fs::path dir = folder("frames");
  const CliResult r = runCli(threeFrames(dir));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"1.tiff", "2.tiff", "3.tiff"}));
  std::vector<QImage> frames;
  for (const char* name : {"1.tiff", "2.tiff", "3.tiff"}) {
    QImageReader reader(QString::fromStdString((dir / name).string()));
    EXPECT_EQ(reader.format(), "tiff");
    frames.push_back(reader.read());
    // A file that cannot be decoded gives a null image of size 0 by 0, so this check catches that
    // as well.
    ASSERT_EQ(frames.back().size(), QSize(48, 48)) << name;
  }
  EXPECT_NE(frames[0], frames[2]) << "the head turns";

  // A second run finds the frames: refused, the files untouched; --overwrite replaces them.
  const std::string before = readFile(dir / "2.tiff");
  // The old time stamp makes a rewrite visible even if the new bytes are the same, which comparing
  // contents alone could not show.
  fs::last_write_time(dir / "2.tiff", fs::file_time_type{});
  const CliResult again = runCli(threeFrames(dir));
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("--overwrite"), std::string::npos) << again.err;
  EXPECT_EQ(fs::last_write_time(dir / "2.tiff"), fs::file_time_type{});
  auto overwrite = threeFrames(dir);
  overwrite.push_back("--overwrite");
  ASSERT_EQ(runCli(overwrite).status, 0);
  EXPECT_NE(fs::last_write_time(dir / "2.tiff"), fs::file_time_type{});
  // A new time with the same bytes means that the file was replaced and that the same command gave
  // the same picture again.
  EXPECT_EQ(readFile(dir / "2.tiff"), before);
}

TEST_F(AnimateCli, FrameRangeAndPreStepsWriteTheSameFiles) {
  // Each run needs its own folder, because a run that finds its frames already there is refused
  // without --overwrite.
  const fs::path full = folder("full"), part = folder("part"), later = folder("later");
  ASSERT_EQ(runCli(threeFrames(full)).status, 0);
  auto args = threeFrames(part);
  // The range selects from the whole animation and the files keep their numbers, so the first one
  // written is 2.tiff and not 1.tiff.
  args.insert(args.end(), {"--frames", "2-3"});
  ASSERT_EQ(runCli(args).status, 0);
  EXPECT_EQ(namesIn(part), (std::vector<std::string>{"2.tiff", "3.tiff"}));
  EXPECT_EQ(readFile(part / "2.tiff"), readFile(full / "2.tiff"));
  EXPECT_EQ(readFile(part / "3.tiff"), readFile(full / "3.tiff"));
  // Two steps before the first frame: frame 1 is the full run's frame 3.
  args = threeFrames(later);
  args.insert(args.end(), {"--pre-steps", "2", "--frames", "1-1"});
  ASSERT_EQ(runCli(args).status, 0);
  EXPECT_EQ(namesIn(later), (std::vector<std::string>{"1.tiff"}));
  EXPECT_EQ(readFile(later / "1.tiff"), readFile(full / "3.tiff"));
}

// The two runs differ only in --threads, so any dependence of the picture on how the work is split
// would show as differing bytes.
TEST_F(AnimateCli, ThreadsDoNotMatter) {
  const fs::path many = folder("many"), one = folder("one");
  auto args = threeFrames(many);
  args.insert(args.end(),
              {"--mode", "importance", "--mask", path("skull.mask"), "--mask", path("lesion.mask"),
               "--importance", "2=5", "--object-system", "--negative", "--light-fixed"});
  ASSERT_EQ(runCli(args).status, 0);
  args = threeFrames(one);
  args.insert(args.end(),
              {"--mode", "importance", "--mask", path("skull.mask"), "--mask", path("lesion.mask"),
               "--importance", "2=5", "--object-system", "--negative", "--light-fixed", "--threads", "1"});
  ASSERT_EQ(runCli(args).status, 0);
  for (const char* name : {"1.tiff", "2.tiff", "3.tiff"})
    EXPECT_EQ(readFile(many / name), readFile(one / name));
}

TEST_F(AnimateCli, CtrlCStopsWithinTheRunningFrameAndKeepsTheWrittenOnes) {
  // Quick frames: Ctrl-C arrives some frames after the third one started.
  const fs::path quick = folder("quick");
  // The trigger has to match the program's progress line to the letter, including the 8640 frames
  // of the default settings. So many frames also keep the run from ending before the signal
  // arrives.
  CliResult r = runCliOnTerminalAndInterrupt(
      {"animate", path("head.dat"), "--output-dir", quick.string(), "--resolution", "32", "--canvas", "32"},
      "Frame number 3 of 8640 is being rendered.");
  // 130 is 128 + SIGINT (2). A program killed outright by the signal would give the same number,
  // so it is the message checked next that shows an orderly stop.
  EXPECT_EQ(r.status, 130) << r.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.err, m, std::regex("cancelled; ([0-9]+) frames were written"))) << r.err;
  const int written = std::stoi(m[1]);
  // Frame 3 had started, so frames 1 and 2 were done. Only a lower bound holds, since more frames
  // may finish before the signal takes effect.
  EXPECT_GE(written, 2);
  const auto names = namesIn(quick);
  ASSERT_EQ(static_cast<int>(names.size()), written) << "no partial or temporary file";
  // The count matches already; reading 1 to written by name also proves that the numbering has no
  // gaps and that the last file is complete.
  for (int frame = 1; frame <= written; ++frame) {
    const fs::path file = quick / (std::to_string(frame) + ".tiff");
    EXPECT_FALSE(QImageReader(QString::fromStdString(file.string())).read().isNull()) << file;
  }

  // A slow first frame: stopped within it, nothing is written.
  const fs::path slow = folder("slow");
  // The high resolution and the fine sampling have to keep frame 1 running until the signal lands.
  // Were it finished sooner, the count would no longer be 0.
  r = runCliOnTerminalAndInterrupt({"animate", path("head.dat"), "--output-dir", slow.string(),
                                    "--resolution", "512", "--sampling", "0.005"},
                                   "Frame number 1 of 8640 is being rendered.");
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_NE(r.err.find("cancelled; 0 frames were written"), std::string::npos) << r.err;
  EXPECT_TRUE(namesIn(slow).empty());
}

}  // namespace
