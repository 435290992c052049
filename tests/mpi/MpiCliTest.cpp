// pramo-cli-mpi under mpirun with one to four processes on this machine: a frame split into bands
// of rows (each process reading its part of the volume), the frames of an animation and the lines
// of a batch shared out, all giving the bytes of one pramo-cli process; failures and Ctrl-C end
// every process with one clear message and nothing written.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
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
using Pramo::Testing::namesIn;
using Pramo::Testing::readFile;
using Pramo::Testing::runCli;
using Pramo::Testing::RunConditions;
using Pramo::Testing::runProgram;
using Pramo::Testing::runProgramOnTerminalAndInterrupt;
using Pramo::Testing::runProgramUnder;
using Pramo::Testing::TempDir;
using Pramo::Testing::writeFile;

namespace {

using Args = std::vector<std::string>;

/// mpirun's own options: as many processes as asked whatever the cores, no binding (each process
/// uses the threads it is given), and root allowed where the tests run as root (CI does).
Args mpirunOptions(int n_Processes) {
  // The list ends with -np and its count, so a caller can append either the program or, first,
  // more options such as -wdir, as the job in two folders further down does.
  Args args = {"--oversubscribe", "--bind-to", "none", "-np", std::to_string(n_Processes)};
  if (geteuid() == 0) args.insert(args.begin(), "--allow-run-as-root");
  return args;
}

Args mpiCommand(int n_Processes, const Args& n_Arguments) {
  Args args = mpirunOptions(n_Processes);
  // PRAMO_BINARY_DIR has to be a string literal, as it is joined to the name at compile time. What
  // follows the program's path goes to the program: an option meant for mpirun itself must come
  // before this line.
  args.push_back(PRAMO_BINARY_DIR "/pramo-cli-mpi");
  args.insert(args.end(), n_Arguments.begin(), n_Arguments.end());
  return args;
}

CliResult mpirun(int n_Processes, const Args& n_Arguments, const std::string& n_WorkDir = "") {
  return runProgram(PRAMO_MPIEXEC, mpiCommand(n_Processes, n_Arguments), n_WorkDir);
}

// Counts matches that overlap too, since each search starts one character after the last match:
// "aa" is found twice in "aaa". The tests ask for exactly one where a message repeated by several
// processes would be a failure.
size_t occurrences(const std::string& n_Text, const std::string& n_Part) {
  size_t count = 0;
  for (size_t at = n_Text.find(n_Part); at != std::string::npos; at = n_Text.find(n_Part, at + 1)) ++count;
  return count;
}

class MpiCli : public Pramo::Testing::PhantomSuite {
 protected:
  static Args masks() {
    return {"--mask", path("skull.mask"), "--mask", path("brain.mask"), "--mask", path("lesion.mask")};
  }
};

// GoogleTest builds these values before the suite's tests run, so a scene holds no path of the
// suite's folder. The word MASKS in its options stands for the three --mask pairs, which the test
// body fills in.
struct Scene {
  // Also the source of the test's name and of its file names, so two scenes need texts that still
  // differ once punctuation has become underscores.
  const char* what;
  Args options;
  std::vector<int> processes;
};

// Without this operator GoogleTest would print a failing scene as raw bytes. It has to stay in the
// namespace of Scene to be found.
std::ostream& operator<<(std::ostream& os, const Scene& n_Scene) { return os << n_Scene.what; }

// The fixture already descends from testing::Test through its base, so it adds only the parameter
// interface; TestWithParam would bring in a second Test.
class MpiRender : public MpiCli, public ::testing::WithParamInterface<Scene> {};

TEST_P(MpiRender, BandsOfEveryProcessGiveOneProcesssBytes) {
  const Scene& scene = GetParam();
  // A hash gives a file name free of spaces and commas. It need only be the same within one run,
  // as the files are written and compared in this test alone.
  const std::string name = std::to_string(std::hash<std::string>()(scene.what));
  // 27 rows divide evenly among three processes but not among two or four, so bands of unequal
  // height are covered too.
  Args base = {"render", path("head.dat"), "--quiet", "--resolution", "27"};
  // {"MASKS", "--mode", "two-level"} becomes eight arguments: three --mask pairs in place of the
  // word, then the other two unchanged.
  for (const auto& a : scene.options) {
    if (a == "MASKS") {
      const Args objects = masks();
      base.insert(base.end(), objects.begin(), objects.end());
    } else {
      base.push_back(a);
    }
  }
  Args alone = base;
  alone.insert(alone.end(), {"-o", path(name + ".png"), "--raw", path(name + ".raw")});
  const CliResult reference = runCli(alone);
  // Fatal, because the files read below would otherwise be missing and every later comparison
  // meaningless.
  ASSERT_EQ(reference.status, 0) << describe(alone, reference);
  const std::string expected = readFile(path(name + ".raw"));
  // Three bytes for each of 27 x 27 pixels, 2187 in all. This also keeps two empty files from
  // comparing as equal further down.
  ASSERT_EQ(expected.size(), 3u * 27 * 27);

  for (const int processes : scene.processes) {
    SCOPED_TRACE(std::to_string(processes) + " processes");
    Args split = base;
    // The number of processes is part of the name, so a picture left by the previous round cannot
    // pass for this round's.
    const std::string picture = path(name + "-" + std::to_string(processes) + ".png");
    const std::string raw = path(name + "-" + std::to_string(processes) + ".raw");
    split.insert(split.end(), {"-o", picture, "--raw", raw, "--threads", "1"});
    const CliResult r = mpirun(processes, split);
    ASSERT_EQ(r.status, 0) << describe(mpiCommand(processes, split), r);
    // The raw file shows whether the pixels agree; the PNG below must match as a file, so its
    // encoding may not depend on the number of processes either.
    EXPECT_EQ(readFile(raw), expected);
    EXPECT_EQ(readFile(picture), readFile(path(name + ".png")));
  }
}

// Each scene becomes one test, which runs the single-process reference once and then each number
// of processes in the scene's last list.
INSTANTIATE_TEST_SUITE_P(
    Scenes, MpiRender,
    testing::Values(
        Scene{"normal code 0 along z", {"--pipeline", "0=0"}, {1, 2, 3, 4}},
        Scene{"normal code 1 turned", {"--pipeline", "0=1", "--rotate", "y:25", "--rotate", "x:-15"}, {2, 4}},
        Scene{"normal code 2 along x", {"--pipeline", "0=2", "--view", "x"}, {3}},
        Scene{"normal code 3 along y", {"--pipeline", "0=3", "--view", "y"}, {4}},
        Scene{"normal code 4 turned, zoomed", {"--pipeline", "0=4", "--rotate", "z:40", "--zoom", "2"}, {2}},
        Scene{"normal code 5 turned, 4D gradients",
              {"--pipeline", "0=5", "--rotate", "x:70", "--gradient-method", "4d"},
              {3}},
        Scene{"normal code 6 turned", {"--pipeline", "0=6", "--rotate", "y:-60"}, {4}},
        Scene{"two-level, every code",
              {"MASKS", "--mode", "two-level", "--pipeline", "0=0", "--pipeline", "1=3", "--pipeline", "2=4",
               "--pipeline", "3=1", "--rotate", "y:30"},
              {2, 3, 4}},
        Scene{"two-level along x", {"MASKS", "--mode", "two-level", "--view", "x"}, {4}},
        Scene{"importance turned",
              {"MASKS", "--mode", "importance", "--importance", "3=9", "--pipeline", "2=5", "--pipeline",
               "0=6", "--rotate", "y:20", "--rotate", "x:10"},
              {2, 3, 4}},
        Scene{"importance along z", {"MASKS", "--mode", "importance", "--importance", "2=7"}, {3}},
        // The rows' boxes of voxels in a volume of thick slices.
        Scene{"thick slices turned", {"--spacing", "1,1,3", "--rotate", "y:35", "--rotate", "x:-20"}, {2, 4}},
        Scene{"importance, uneven voxels",
              {"MASKS", "--mode", "importance", "--importance", "3=9", "--spacing", "2,1,1.5", "--view", "y"},
              {3}}),
    [](const testing::TestParamInfo<Scene>& n_Info) {
      // GoogleTest accepts only letters, digits and underscores here: "two-level, every code"
      // becomes "two_level__every_code", with one underscore for the comma and one for the space.
      std::string name;
      // The cast to unsigned char below matters because isalnum is undefined for a negative char.
      for (const char c : std::string(n_Info.param.what))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST_F(MpiCli, WithoutMpirunItIsPramoCli) {
  const Args render = {"render", path("head.dat"), "--resolution", "21", "--rotate", "y:40", "--quiet"};
  Args one = render, other = render;
  one.insert(one.end(), {"-o", path("cli.png"), "--raw", path("cli.raw")});
  other.insert(other.end(), {"-o", path("mpi.png"), "--raw", path("mpi.raw")});
  ASSERT_EQ(runCli(one).status, 0);
  // Started directly, the program is a job of one process and has to give the same pixels as
  // pramo-cli.
  const CliResult r = runProgram(PRAMO_BINARY_DIR "/pramo-cli-mpi", other);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(path("mpi.raw")), readFile(path("cli.raw")));
  // A resolution of 0 is refused as a usage error with status 1, and the message carries the name
  // pramo-cli, not that of the program started.
  const CliResult usage = runProgram(PRAMO_BINARY_DIR "/pramo-cli-mpi", {"render", "--resolution", "0"});
  EXPECT_EQ(usage.status, 1);
  EXPECT_TRUE(contains(usage.err, "pramo-cli render: ")) << usage.err;
}

// A scope of 140 degrees in steps of 20 makes seven frames, of which --frames takes four from the
// middle. A process that numbered its share from 1 would show up in the file names.
TEST_F(MpiCli, AnimationFramesAreSharedOutUnderTheirOwnNumbers) {
  const Args animation = {"animate",      path("head.dat"),
                          "--resolution", "24",
                          "--canvas",     "30",
                          "--axis",       "y",
                          "--angle",      "20",
                          "--scope",      "140",
                          "--fps",        "1",
                          "--frames",     "2-5",
                          "--quiet"};
  const fs::path alone = s_Dir->path() / "frames-alone";
  fs::create_directories(alone);
  Args single = animation;
  single.insert(single.end(), {"--output-dir", alone.string()});
  ASSERT_EQ(runCli(single).status, 0);
  // Pins the reference itself down: the numbers are those of the whole animation, not 1 to 4.
  ASSERT_EQ(namesIn(alone), (std::vector<std::string>{"2.tiff", "3.tiff", "4.tiff", "5.tiff"}));
  for (int processes = 1; processes <= 4; ++processes) {
    SCOPED_TRACE(std::to_string(processes) + " processes");
    const fs::path dir = s_Dir->path() / ("frames-" + std::to_string(processes));
    fs::create_directories(dir);
    Args args = animation;
    args.insert(args.end(), {"--output-dir", dir.string(), "--threads", "1"});
    const CliResult r = mpirun(processes, args);
    ASSERT_EQ(r.status, 0) << describe(mpiCommand(processes, args), r);
    // Comparing the whole list first catches missing frames as well as extra files, such as
    // temporary ones left behind; the loop then compares contents.
    ASSERT_EQ(namesIn(dir), namesIn(alone));
    for (const auto& name : namesIn(alone)) EXPECT_EQ(readFile(dir / name), readFile(alone / name)) << name;
  }
}

TEST_F(MpiCli, BatchLinesAreSharedOutAndABadLineIsReportedOnce) {
  // A template for all rounds: PROCS stands where the number of processes goes, so that each round
  // writes pictures of its own.
  std::string batch;
  const Args scenes[] = {{"--resolution", "20"},
                         {"--resolution", "22", "--view", "x"},
                         {"--resolution", "18", "--rotate", "y:30", "--pipeline", "0=4"},
                         {"--resolution", "16", "--view", "y"}};
  for (size_t k = 0; k < 4; ++k) {
    if (k == 2) batch += "'" + path("absent.dat") + "' -o '" + path("never.png") + "'\n";
    // The quotes keep a path with spaces together as one argument of the line.
    batch += "'" + path("head.dat") + "'";
    for (const auto& a : scenes[k]) batch += " " + a;
    batch += " -o '" + path("line" + std::to_string(k) + "-PROCS.png") + "'\n";
  }
  for (int processes = 1; processes <= 4; ++processes) {
    SCOPED_TRACE(std::to_string(processes) + " processes");
    std::string text = batch;
    // Searches from the start until no PROCS is left, which ends because the digits put in cannot
    // form the word again. With three processes "line0-PROCS.png" becomes "line0-3.png".
    for (size_t at; (at = text.find("PROCS")) != std::string::npos;)
      text.replace(at, 5, std::to_string(processes));
    const std::string file = path("batch-" + std::to_string(processes) + ".txt");
    writeFile(file, text);
    const Args args = {"render", "--batch", file};
    const CliResult r = mpirun(processes, args);
    // One failed line sets the status of the whole batch to 2, although the other four were
    // rendered.
    EXPECT_EQ(r.status, 2) << describe(mpiCommand(processes, args), r);
    EXPECT_EQ(occurrences(r.err, ":3: " + path("absent.dat") + ": The choosen file does not exist."), 1u)
        << r.err;
    // The totals must cover the lines of all processes together: a process reporting only its own
    // share would give other numbers, and one summary from each would give a count above one.
    EXPECT_EQ(occurrences(r.err, "4 of 5 lines rendered, 1 failed."), 1u) << r.err;
    EXPECT_FALSE(fs::exists(path("never.png")));
    for (size_t k = 0; k < 4; ++k) {
      Args alone = {"render", path("head.dat"), "-o", path("alone.png"), "--quiet"};
      alone.insert(alone.end(), scenes[k].begin(), scenes[k].end());
      // alone.png is overwritten for every line, so a failed run has to stop the test here, or the
      // picture of the line before would be compared.
      ASSERT_EQ(runCli(alone).status, 0);
      EXPECT_EQ(readFile(path("line" + std::to_string(k) + "-" + std::to_string(processes) + ".png")),
                readFile(path("alone.png")))
          << "line " << k;
    }
  }
}

TEST_F(MpiCli, FailuresEndEveryProcessWithOneMessage) {
  struct Case {
    Args args;
    // In these cases 1 goes with arguments that are refused and 2 with a file that is missing or
    // of the wrong kind.
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{"render", path("missing.dat"), "-o", path("none.png")},
       2,
       "missing.dat: The choosen file does not exist."},
      {{"render", path("head.dat"), "-o", path("none.png"), "--resolution", "x"}, 1, "is not a whole number"},
      {{"render", path("head.dat"), "-o", path("none.png"), "--mask", path("head.dat")},
       2,
       "not a .mask file"},
      {{"render", path("head.dat"), "-o", path("none.png"), "--renderer", "hardware"},
       1,
       "The hardware renderer renders whole frames in one process"},
  };
  for (const Case& c : cases) {
    // All three processes meet the same error, and their error output arrives together in r.err,
    // so a count of one shows that just one of them spoke.
    const CliResult r = mpirun(3, c.args);
    EXPECT_EQ(r.status, c.status) << describe(mpiCommand(3, c.args), r);
    EXPECT_EQ(occurrences(r.err, c.message), 1u) << r.err;
    EXPECT_FALSE(fs::exists(path("none.png")));
  }
  // A volume that only process 0 finds (the others run in another folder): the process that failed
  // first speaks, and nothing is written.
  const fs::path elsewhere = s_Dir->path() / "elsewhere";
  fs::create_directories(elsewhere);
  // The volume is named without a folder, so each process looks for it in its own working folder.
  // The output is given through path() so that a picture written by any of them would be noticed.
  const Args render = {
      PRAMO_BINARY_DIR "/pramo-cli-mpi", "render", "head.dat", "-o", path("none.png"), "--quiet"};
  Args args = mpirunOptions(1);
  args.insert(args.end(), {"-wdir", s_Dir->path().string()});
  args.insert(args.end(), render.begin(), render.end());
  // The colon starts a second group in the same job, with its own -np and -wdir. Ranks continue
  // across groups: the first holds process 0, the second processes 1 and 2.
  args.insert(args.end(), {":", "-np", "2", "-wdir", elsewhere.string()});
  args.insert(args.end(), render.begin(), render.end());
  const CliResult r = runProgram(PRAMO_MPIEXEC, args);
  EXPECT_EQ(r.status, 2) << describe(args, r);
  const size_t first =
      occurrences(r.err, "pramo-cli render: process 1: head.dat: The choosen file does not exist.");
  const size_t second =
      occurrences(r.err, "pramo-cli render: process 2: head.dat: The choosen file does not exist.");
  // Either process may fail first, so only the sum is fixed: 1 + 0 and 0 + 1 both pass, while 2
  // means that both spoke.
  EXPECT_EQ(first + second, 1u) << r.err;
  EXPECT_FALSE(fs::exists(path("none.png")));
}

TEST_F(MpiCli, Process0ShowsTheProgressOfEveryProcess) {
  const Args args = mpiCommand(
      3, {"render", path("head.dat"), "-o", path("progress.png"), "--resolution", "48", "--mode",
          "importance", "--mask", path("brain.mask"), "--mask", path("lesion.mask"), "--threads", "1"});
  // The interrupt waits for a text to appear. This one does not, so the program runs to its end
  // and the call serves only to give it a terminal.
  const CliResult r = runProgramOnTerminalAndInterrupt(PRAMO_MPIEXEC, args, "never shown");
  ASSERT_EQ(r.status, 0) << describe(args, r);
  // Both passes of every process on one bar each, up to the end.
  EXPECT_TRUE(
      contains(r.err, "The footprint is being generated now [########################################] 100%"))
      << r.err;
  EXPECT_TRUE(
      contains(r.err, "The data is being rendered now [########################################] 100%"))
      << r.err;
  EXPECT_TRUE(contains(r.err, "Wrote " + path("progress.png"))) << r.err;
}

TEST_F(MpiCli, Process0CountsTheFramesOfEveryProcess) {
  const fs::path dir = s_Dir->path() / "frames-progress";
  fs::create_directories(dir);
  // 180 degrees in steps of 30 make the six frames that the bar and the final message are checked
  // for.
  const Args args =
      mpiCommand(3, {"animate", path("head.dat"), "--output-dir", dir.string(), "--resolution", "16",
                     "--canvas", "16", "--angle", "30", "--scope", "180", "--fps", "1", "--threads", "1"});
  const CliResult r = runProgramOnTerminalAndInterrupt(PRAMO_MPIEXEC, args, "never shown");
  ASSERT_EQ(r.status, 0) << describe(args, r);
  // Six frames: a bar of steps of 17 (100 / 6 rounded) that each process's frames advance.
  EXPECT_TRUE(contains(r.err, "Rendering Pramo Animation [######..................................]  17%"))
      << r.err;
  // Six steps of 17 come to 102, yet the bar has to end at exactly 100. After the first step, 17%
  // of 40 cells is 6.8, drawn above as six.
  EXPECT_TRUE(contains(r.err, "Rendering Pramo Animation [########################################] 100%"))
      << r.err;
  EXPECT_TRUE(contains(r.err, "Wrote 6 frames into " + dir.string())) << r.err;
  // Counts every name in the folder, so a leftover temporary file would fail here as well.
  EXPECT_EQ(namesIn(dir).size(), 6u);
}

TEST_F(MpiCli, CtrlCOnMpirunStopsEveryProcessAndWritesNothing) {
  // Seconds of casting, well beyond the time mpirun takes to pass the interrupt on.
  const Args args = mpiCommand(3, {"render", path("head.dat"), "-o", path("cancelled.png"), "--resolution",
                                   "1200", "--sampling", "0.01", "--threads", "1"});
  // The text stops at the bracket and so matches the bar however far it is filled: the interrupt
  // comes as soon as rendering shows, not during start-up.
  const CliResult r =
      runProgramOnTerminalAndInterrupt(PRAMO_MPIEXEC, args, "The data is being rendered now [");
  EXPECT_NE(r.status, 0) << describe(args, r);
  EXPECT_TRUE(contains(r.err, "pramo-cli render: cancelled, nothing was written.")) << r.err;
  EXPECT_FALSE(fs::exists(path("cancelled.png")));
  // A partly written picture would carry the output's name with something added after a dot, so
  // each name in the folder is searched for that.
  for (const auto& name : namesIn(s_Dir->path()))
    EXPECT_EQ(name.find("cancelled.png."), std::string::npos) << name;
}

TEST_F(MpiCli, CtrlCDuringAnAnimationKeepsTheFramesWrittenAndCountsThem) {
  const fs::path dir = s_Dir->path() / "frames-cancelled";
  fs::create_directories(dir);
  // 36 frames: the bar steps by 3 after every frame.
  const Args args = mpiCommand(
      3, {"animate", path("head.dat"), "--output-dir", dir.string(), "--resolution", "300", "--canvas", "64",
          "--angle", "10", "--scope", "360", "--fps", "1", "--sampling", "0.05", "--threads", "1"});
  // Once the first frame is written (the bar of the frames moves).
  const CliResult r = runProgramOnTerminalAndInterrupt(PRAMO_MPIEXEC, args, "Rendering Pramo Animation [#");
  EXPECT_NE(r.status, 0) << describe(args, r);
  const auto names = namesIn(dir);
  EXPECT_GE(names.size(), 1u);
  // Fails if the animation finishes before the interrupt takes effect; the high resolution and
  // fine sampling are there to keep the frames slow enough.
  EXPECT_LT(names.size(), 36u);
  // The number in the message is checked against the files really present, so a frame written by
  // any process but not counted, or counted but not kept, shows up.
  EXPECT_TRUE(contains(r.err, "pramo-cli animate: cancelled; " + std::to_string(names.size()) +
                                  " frames were written into " + dir.string() + "."))
      << r.err;
  for (const auto& name : names) EXPECT_EQ(name.find(".pramo-"), std::string::npos) << name;
}

/// The process id of rank n_Rank of the job that mpirun (n_Mpirun) started; -1 while there is none.
pid_t rankPid(pid_t n_Mpirun, int n_Rank) {
  // Relies on Linux's /proc, where each process has a folder named by its number; the other
  // entries are passed over by the digit test.
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = readFile(entry.path() / "stat");
    // The command name in parentheses may itself hold spaces and a ')', so the last one is taken:
    // in "42 (a) b) S 7" the fields start at "S 7", two characters further on.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // "pid (comm) state ppid ..."
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    // Only direct children of mpirun count, which keeps out the ranks of another job on the same
    // machine.
    if (parent != n_Mpirun) continue;
    // Open MPI gives each process its rank in this variable. Entries in environ end with a zero
    // byte, and including it in the search keeps rank 1 from matching rank 10.
    const std::string environment = readFile(entry.path() / "environ");
    if (contains(environment, std::string("OMPI_COMM_WORLD_RANK=") + std::to_string(n_Rank) + '\0'))
      return static_cast<pid_t>(std::stol(name));
  }
  return -1;
}

/// The frames as "1.tiff", ... that a folder holds (no temporary files).
std::vector<std::string> framesIn(const fs::path& n_Folder) {
  // A frame still being written must not count, or the failure tests would act too early and take
  // an unfinished frame for a written one.
  std::vector<std::string> frames;
  for (const std::string& name : namesIn(n_Folder))
    if (name.front() != '.' && name.ends_with(".tiff")) frames.push_back(name);
  return frames;
}

/// The frames that "pramo-cli animate: frames 4, 7-9 were not written into DIR." names.
std::set<int> framesNamedMissing(const std::string& n_Err) {
  std::set<int> frames;
  const size_t at = n_Err.find("pramo-cli animate: frame");
  // An empty set means that no such message was found; expectEveryFrameAccountedFor treats that as
  // a failure.
  if (at == std::string::npos) return frames;
  // For the message above, this leaves "pramo-cli animate: frames 4, 7-9 were". The next line cuts
  // up to the space after "frames", and the last word is dropped after that, leaving "4, 7-9". The
  // singular "frame 4 was" works the same way.
  std::string list = n_Err.substr(at, n_Err.find(" not written", at) - at);
  list = list.substr(list.find(' ', list.find("frame")) + 1);
  std::istringstream items(list.substr(0, list.rfind(' ')));
  for (std::string item; std::getline(items, item, ',');) {
    const size_t dash = item.find('-');
    // stoi skips the space after a comma and stops at the dash, so " 7-9" gives 7 here and 9 from
    // the text after the dash. A single number is a range of one.
    const int first = std::stoi(item),
              last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1));
    for (int frame = first; frame <= last; ++frame) frames.insert(frame);
  }
  return frames;
}

// Tests of this class start a slow animation, disturb one of its processes through animateAndThen,
// and then check the folder against the error output with expectEveryFrameAccountedFor.
class MpiFailure : public MpiCli {
 protected:
  /// An animation of 36 frames of a few tenths of a second each.
  static Args slowAnimation(const fs::path& n_Folder) {
    // 360 degrees in steps of 10 give the 36 frames that expectEveryFrameAccountedFor counts on;
    // change the angle or scope only together with that number.
    return {"animate",      path("head.dat"),
            "--output-dir", n_Folder.string(),
            "--resolution", "300",
            "--canvas",     "64",
            "--angle",      "10",
            "--scope",      "360",
            "--fps",        "1",
            "--sampling",   "0.05",
            "--threads",    "1",
            "--quiet"};
  }
  /// Runs the animation in three processes; once its first frame is written, n_Then acts on the
  /// processes (given mpirun's process id).
  CliResult animateAndThen(const fs::path& n_Folder, const Args& n_Options,
                           const std::function<void(pid_t)>& n_Then) {
    // The folder has to exist before the run, since the condition below lists it while the program
    // is starting.
    fs::create_directories(n_Folder);
    // n_Options go ahead of the animate command because they are options of the job, such as
    // --rank-timeout.
    Args args = n_Options;
    const Args animation = slowAnimation(n_Folder);
    args.insert(args.end(), animation.begin(), animation.end());
    RunConditions conditions;
    conditions.Until = [&] { return !framesIn(n_Folder).empty(); };
    conditions.Then = n_Then;
    return runProgramUnder(PRAMO_MPIEXEC, mpiCommand(3, args), conditions);
  }
  /// Every frame is written or named missing, none both.
  static void expectEveryFrameAccountedFor(const fs::path& n_Folder, const std::string& n_Err) {
    const std::set<int> missing = framesNamedMissing(n_Err);
    // At least one frame must be missing, which shows that the failure struck before the animation
    // was complete.
    EXPECT_FALSE(missing.empty()) << n_Err;
    std::set<int> all = missing;
    for (const std::string& frame : framesIn(n_Folder)) {
      // stoi stops at the dot, so "12.tiff" gives 12.
      const int number = std::stoi(frame);
      EXPECT_EQ(missing.count(number), 0u) << frame << " is written and named missing";
      all.insert(number);
    }
    // With no frame in both groups, the two add up: five written frames, say, need 31 named
    // missing. A frame in neither leaves the set short of 36.
    EXPECT_EQ(all.size(), 36u) << n_Err;
  }
};

// A stopped process (SIGSTOP) sends nothing: after the time-out the job ends with an error that
// names it, and the frames not written are listed.
TEST_F(MpiFailure, AStoppedProcessEndsTheJobAfterTheTimeOut) {
  const fs::path dir = s_Dir->path() / "frames-stopped";
  // One second replaces the default of 60 to keep the test short. SIGSTOP cannot be caught, so
  // process 2 has no chance to announce that it stops.
  const CliResult r = animateAndThen(dir, {"--rank-timeout", "1"},
                                     [](pid_t n_Mpirun) { kill(rankPid(n_Mpirun, 2), SIGSTOP); });
  EXPECT_EQ(r.status, 2) << r.err;
  // The text breaks off after "1." because the decimals of the measured time vary.
  EXPECT_TRUE(contains(r.err, "pramo-cli-mpi: process 2 sent no message for 1.")) << r.err;
  expectEveryFrameAccountedFor(dir, r.err);
}

// SIGTERM to process 0 while another process is stopped ends the job at once, as cancelled.
TEST_F(MpiFailure, SigtermToProcess0EndsTheJobWhileAProcessIsStopped) {
  const fs::path dir = s_Dir->path() / "frames-terminated";
  const CliResult r = animateAndThen(dir, {}, [](pid_t n_Mpirun) {
    // The order matters: process 2 must already be silent when the stop is asked for, and the
    // pause of 0.2 seconds lets SIGSTOP take effect first. SIGTERM goes to process 0 itself, not
    // to mpirun.
    kill(rankPid(n_Mpirun, 2), SIGSTOP);
    usleep(200000);
    kill(rankPid(n_Mpirun, 0), SIGTERM);
  });
  // 130 is 128 + 2, the customary status for Ctrl-C, and it is expected here although the signal
  // sent was SIGTERM.
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_TRUE(contains(r.err, "pramo-cli-mpi: process 2 did not answer the stop for")) << r.err;
  EXPECT_TRUE(contains(r.err, "pramo-cli animate: cancelled; ")) << r.err;
  expectEveryFrameAccountedFor(dir, r.err);
}

// A killed process: mpirun ends the job, and process 0 says which frames are missing first.
TEST_F(MpiFailure, AKilledProcessLeavesNoSilentGap) {
  const fs::path dir = s_Dir->path() / "frames-killed";
  // SIGKILL leaves process 2 no moment to report anything, so the list of missing frames has to
  // come from a process that is still alive.
  const CliResult r = animateAndThen(dir, {}, [](pid_t n_Mpirun) { kill(rankPid(n_Mpirun, 2), SIGKILL); });
  EXPECT_NE(r.status, 0) << r.err;
  expectEveryFrameAccountedFor(dir, r.err);
}

TEST_F(MpiCli, TheTimeOutIsAnOptionOfTheJob) {
  const CliResult help = runProgram(PRAMO_BINARY_DIR "/pramo-cli-mpi", {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(contains(help.out, "--rank-timeout SECONDS")) << help.out;
  EXPECT_TRUE(contains(help.out, "(default 60, from 0.1 to 86400)")) << help.out;
  // 0 lies below the smallest value allowed and is refused as a usage error rather than taken to
  // mean no time-out.
  const CliResult bad = runProgram(PRAMO_BINARY_DIR "/pramo-cli-mpi", {"--rank-timeout", "0", "info"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_TRUE(contains(bad.err, "--rank-timeout takes a number of seconds from 0.1 to 86400.")) << bad.err;
  // The option stands before the command here too. With a value in range, an ordinary render by
  // two processes has to finish as usual.
  const Args render = {"--rank-timeout", "5",  "render", path("head.dat"), "-o", path("timeout.png"),
                       "--resolution",   "16", "--quiet"};
  const CliResult r = mpirun(2, render);
  EXPECT_EQ(r.status, 0) << describe(mpiCommand(2, render), r);
  EXPECT_TRUE(fs::exists(path("timeout.png")));
}

}  // namespace
