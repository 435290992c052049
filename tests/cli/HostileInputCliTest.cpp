// Hostile files and careless command lines: special files as inputs and outputs, outputs that
// name inputs, saves that must keep what they replace, and work without a sensible bound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using Pramo::Testing::CliResult;
using Pramo::Testing::contains;
using Pramo::Testing::describe;
using Pramo::Testing::modeOf;
using Pramo::Testing::namesIn;
using Pramo::Testing::readFile;
using Pramo::Testing::runCli;
using Pramo::Testing::TempDir;
using Pramo::Testing::writeFile;

namespace {

// Holds a sample set of 16³ voxels, made once by the program itself and shared by the tests, and a
// work folder for each test. The shared set has to stay unchanged, so tests that aim an output at
// an input use copies in the work folder.
class HostileInput : public ::testing::Test {
 protected:
  static constexpr int SIZE = 16;
  static void SetUpTestSuite() {
    s_Data = new TempDir();
    ASSERT_EQ(runCli({"phantom", data("set"), "--size", std::to_string(SIZE), "--quiet"}).status, 0);
  }
  static void TearDownTestSuite() { delete s_Data; }
  static std::string data(const std::string& n_Name) { return (s_Data->path() / n_Name).string(); }
  static std::string volume() { return data("set/head.dat"); }
  std::string work(const std::string& n_Name) const { return m_Work.file(n_Name); }
  /// A render of the sample at a small resolution into the work folder.
  std::vector<std::string> render(std::vector<std::string> n_Extra) const {
    // n_Extra comes last, so a --resolution in it wins over the 8 given here. The test of the
    // sample bound relies on that when it asks for 512.
    std::vector<std::string> arguments = {"render", volume(), "--resolution", "8", "--quiet"};
    arguments.insert(arguments.end(), n_Extra.begin(), n_Extra.end());
    return arguments;
  }

  static inline TempDir* s_Data = nullptr;
  TempDir m_Work;
};

// A FIFO, a directory or a device where a file is expected: refused at once with a message that
// says what it is, in every reader, also as the ./config.xml that render and info read by default.
TEST_F(HostileInput, SpecialFilesAsInputsAreRefusedAndSaySo) {
  // Nobody opens the writing end of these FIFOs, so a plain open for reading would block for good.
  // That the test ends at all is part of what it checks.
  ASSERT_EQ(::mkfifo(work("f.xml").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(work("f.dat").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(work("f.mask").c_str(), 0600), 0);
  fs::create_directory(work("d.xml"));
  fs::create_directory(work("d.dat"));
  fs::create_directory(work("d.mask"));
  fs::create_directory(work("cwd"));
  ASSERT_EQ(::mkfifo(work("cwd/config.xml").c_str(), 0600), 0);
  const struct {
    std::vector<std::string> arguments;
    std::string message;
    bool inCwd = false;  // where ./config.xml is a FIFO
  } cases[] = {
      {{"tf", work("f.xml")}, "It is a FIFO (named pipe), not a regular file."},
      {{"tf", work("d.xml")}, "It is a directory, not a regular file."},
      {{"config", "--config", work("f.xml")}, "It is a FIFO (named pipe), not a regular file."},
      {{"config", "--config", work("d.xml")}, "It is a directory, not a regular file."},
      {{"info", work("f.dat")}, work("f.dat") + ": It is a FIFO (named pipe), not a regular file."},
      {{"info", work("d.dat")}, work("d.dat") + ": It is a directory, not a regular file."},
      {{"info", volume(), "--mask", work("f.mask")}, work("f.mask") + ": It is a FIFO (named pipe), not a"},
      {{"info", volume(), "--mask", work("d.mask")}, work("d.mask") + ": It is a directory, not a"},
      {{"info", volume()},
       "Error by reading the Config-File config.xml: An error during reading config.xml has occured.\n It is "
       "a "
       "FIFO (named pipe), not a regular file.",
       true},
      {render({"-o", work("p.png")}), "It is a FIFO (named pipe), not a regular file.", true},
  };
  for (const auto& c : cases) {
    // The plain work folder has no config.xml, so only the marked cases meet the FIFO of that
    // name.
    const CliResult r = runCli(c.arguments, c.inCwd ? work("cwd") : m_Work.path().string());
    EXPECT_EQ(r.status, 2) << describe(c.arguments, r);
    EXPECT_TRUE(contains(r.err, c.message)) << describe(c.arguments, r);
  }
  // The unreadable config.xml has to stop the render before a picture is written.
  EXPECT_FALSE(fs::exists(work("p.png")));
}

TEST_F(HostileInput, OutputsNeverReplaceAnInputOrEachOther) {
  fs::copy_file(volume(), work("copy.dat"));
  fs::copy_file(data("set/brain.mask"), work("brain.mask"));
  // The link has a name of its own, so the clash with copy.dat shows only when the files behind
  // the names are compared.
  fs::create_symlink(work("copy.dat"), work("alias.raw"));
  ASSERT_EQ(runCli({"tf", "--general", "--save", work("tf.xml")}).status, 0);
  const std::string copy = readFile(work("copy.dat"));
  const std::string tf = readFile(work("tf.xml"));
  // x.png does not exist yet, so the case with /./ cannot be found by comparing existing files;
  // the paths themselves have to be brought to one form. The first four cases vary the spelling,
  // the last two the kind of input that is at risk.
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"render", volume(), "-o", work("x.png"), "--raw", work("x.png")},
       "The frame buffer --raw " + work("x.png") + " names the same file as the picture -o " + work("x.png")},
      {{"render", volume(), "-o", work("x.png"), "--raw", m_Work.path().string() + "/./x.png"},
       "names the same file as the picture"},
      {{"render", work("copy.dat"), "-o", work("x.png"), "--raw", work("copy.dat")},
       "would overwrite the volume"},
      {{"render", work("copy.dat"), "-o", work("x.png"), "--raw", work("alias.raw")},
       "would overwrite the volume"},
      {{"render", work("copy.dat"), "-o", work("x.png"), "--mask", work("brain.mask"), "--raw",
        work("brain.mask")},
       "would overwrite the mask --mask " + work("brain.mask")},
      {{"render", volume(), "-o", work("x.png"), "--pipeline", "0=0,tf=" + work("tf.xml"), "--raw",
        work("tf.xml")},
       "would overwrite the transfer function tf=" + work("tf.xml")},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    // Keeps a run short if it wrongly gets through.
    arguments.insert(arguments.end(), {"--resolution", "8", "--quiet"});
    const CliResult r = runCli(arguments);
    // The clash can be seen from the command line, so this is a usage error with status 1, not a
    // failed save with status 2.
    EXPECT_EQ(r.status, 1) << describe(arguments, r);
    EXPECT_TRUE(contains(r.err, c.message)) << describe(arguments, r);
  }
  EXPECT_EQ(readFile(work("copy.dat")), copy);
  EXPECT_EQ(readFile(work("tf.xml")), tf);
  EXPECT_TRUE(fs::is_symlink(work("alias.raw")));
  EXPECT_FALSE(fs::exists(work("x.png")));
}

TEST_F(HostileInput, SavesKeepModeAndLinksAndRefuseSpecialTargets) {
  // A private picture and configuration stay private.
  writeFile(work("private.png"), "old");
  ::chmod(work("private.png").c_str(), 0600);
  writeFile(work("private.xml"), "old");
  ::chmod(work("private.xml").c_str(), 0600);
  // The file is there with mode 0600 already. A save that puts a new file in its place has to
  // carry that mode over.
  ASSERT_EQ(runCli(render({"-o", work("private.png")})).status, 0);
  ASSERT_EQ(runCli({"config", "--save", work("private.xml")}).status, 0);
  EXPECT_EQ(modeOf(work("private.png")), 0600u);
  EXPECT_EQ(modeOf(work("private.xml")), 0600u);
  // Shows that the picture was really written, since an untouched file would have kept its mode
  // too.
  EXPECT_NE(readFile(work("private.png")), "old");

  // A link is followed: the file it leads to is replaced, the link stays.
  fs::create_directory(work("real"));
  writeFile(work("real/target.png"), "old");
  // A relative target is resolved from the folder of the link, not from the working directory of
  // the program.
  fs::create_symlink("real/target.png", work("link.png"));
  ASSERT_EQ(runCli(render({"-o", work("link.png")})).status, 0);
  EXPECT_TRUE(fs::is_symlink(work("link.png")));
  EXPECT_NE(readFile(work("real/target.png")), "old");
  // The folder the link leads to must hold nothing but the target, so no temporary file of the
  // save stays there.
  EXPECT_EQ(namesIn(work("real")), std::vector<std::string>{"target.png"});

  // A FIFO, a directory and a device are not replaced.
  ASSERT_EQ(::mkfifo(work("fifo.png").c_str(), 0600), 0);
  fs::create_directory(work("folder.xml"));
  std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {render({"-o", work("fifo.png")}), "it is a FIFO (named pipe), not a regular file"},
      {render({"-o", work("p.png"), "--raw", work("folder.xml")}), "it is a directory, not a regular file"},
      {{"config", "--save", work("folder.xml")}, "it is a directory, not a regular file"},
      {{"tf", "--general", "--save", work("folder.xml")}, "it is a directory, not a regular file"},
  };
  // Making a device node takes root, and even root may be refused, for instance in a container;
  // the case is then left out. On Linux major 1, minor 3 is the null device.
  if (::geteuid() == 0 && ::mknod(work("device.png").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
    cases.push_back({render({"-o", work("device.png")}), "it is a character device, not a regular file"});
  for (const auto& [arguments, message] : cases) {
    const CliResult r = runCli(arguments);
    EXPECT_EQ(r.status, 2) << describe(arguments, r);
    EXPECT_TRUE(contains(r.err, message)) << describe(arguments, r);
  }
  // symlink_status looks at the entry without opening it, so this check cannot block on the FIFO.
  EXPECT_EQ(fs::symlink_status(work("fifo.png")).type(), fs::file_type::fifo);
  EXPECT_TRUE(fs::is_directory(work("folder.xml")));
  // The bad --raw target has to be noticed before the picture is saved, or p.png would be left
  // from a failed run.
  EXPECT_FALSE(fs::exists(work("p.png")));
  // The files a save writes first carry .pramo- in their names, so a leftover shows by that part.
  for (const std::string& name : namesIn(m_Work.path()))
    EXPECT_EQ(name.find(".pramo-"), std::string::npos) << name << " is left behind";
}

// A save in progress holds the lock of its temporary; the next save into the folder removes every
// temporary of ours whose lock is free, at once, and leaves those in use.
TEST_F(HostileInput, TemporariesOfKilledSavesGoAtTheNextSave) {
  writeFile(work(".old.png.pramo-Ab12Cd"), std::string(1000, 'x'));
  writeFile(work(".inuse.png.pramo-Ef34Gh"), "a save in progress");
  const int inUse = ::open(work(".inuse.png.pramo-Ef34Gh").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(inUse, LOCK_EX), 0);
  ASSERT_EQ(runCli(render({"-o", work("new.png")})).status, 0);
  EXPECT_EQ(namesIn(m_Work.path()), (std::vector<std::string>{".inuse.png.pramo-Ef34Gh", "new.png"}));
  ::close(inUse);
}

// The sample set is replaced as a whole: a second run gives a complete set of the new size; a run
// that fails half way leaves a set without its manifest, and nothing temporary.
TEST_F(HostileInput, PhantomReplacesItsSetAsAWhole) {
  const std::string set = work("sample");
  ASSERT_EQ(runCli({"phantom", set, "--size", "8", "--quiet"}).status, 0);
  ::chmod((fs::path(set) / "head.dat").c_str(), 0600);
  ASSERT_EQ(runCli({"phantom", set, "--size", "12", "--quiet"}).status, 0);
  EXPECT_EQ(fs::file_size(fs::path(set) / "head.dat"), 6u + 2 * 12 * 12 * 12);
  EXPECT_EQ(modeOf(fs::path(set) / "head.dat"), 0600u);
  for (const char* mask : {"skull", "brain", "ventricles", "eyes", "lesion"})
    EXPECT_EQ(fs::file_size(fs::path(set) / (std::string(mask) + ".mask")), (12u * 12 * 12 + 7) / 8) << mask;
  EXPECT_TRUE(contains(readFile(fs::path(set) / "manifest.txt"), "of 12 x 12 x 12 voxels\nhead.dat 3462\n"));
  EXPECT_EQ(namesIn(m_Work.path()), std::vector<std::string>{"sample"});

  // Other files in the folder stay.
  writeFile(fs::path(set) / "notes.txt", "mine");
  ASSERT_EQ(runCli({"phantom", set, "--size", "10", "--quiet"}).status, 0);
  EXPECT_EQ(readFile(fs::path(set) / "notes.txt"), "mine");
  EXPECT_TRUE(contains(readFile(fs::path(set) / "manifest.txt"), "of 10 x 10 x 10 voxels"));

  // A file of the set that cannot be replaced stops the run, and the old set stays as it was.
  const std::string head = readFile(fs::path(set) / "head.dat");
  fs::remove(fs::path(set) / "brain.mask");
  fs::create_directory(fs::path(set) / "brain.mask");
  writeFile(fs::path(set) / "brain.mask" / "inside", "x");
  const CliResult failed = runCli({"phantom", set, "--size", "14", "--quiet"});
  EXPECT_EQ(failed.status, 2) << failed.err;
  EXPECT_TRUE(contains(failed.err, "brain.mask: Is a directory")) << failed.err;
  EXPECT_TRUE(readFile(fs::path(set) / "head.dat") == head) << "the old volume is back";
  EXPECT_TRUE(contains(readFile(fs::path(set) / "manifest.txt"), "of 10 x 10 x 10 voxels"));
  EXPECT_EQ(namesIn(m_Work.path()), std::vector<std::string>{"sample"});
}

// A save in progress that is ended by a signal (a second Ctrl-C, SIGTERM) leaves nothing behind;
// one ended by SIGKILL leaves its temporary folder, which the next save into that folder removes.
TEST_F(HostileInput, ASignalDuringASaveLeavesNoTemporaryFiles) {
  const std::string set = work("big");
  const auto saving = [&] {
    for (const std::string& name : namesIn(m_Work.path()))
      if (name.rfind(".big.pramo-", 0) == 0) return true;
    return false;
  };
  for (const int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGKILL");
    Pramo::Testing::RunConditions conditions;
    conditions.Until = saving;
    conditions.Signal = signal;
    const CliResult r = Pramo::Testing::runCliUnder({"phantom", set, "--size", "512", "--quiet"}, conditions);
    ASSERT_EQ(r.status, 128 + signal) << "the save never began";
    if (signal == SIGKILL) {
      ASSERT_TRUE(saving()) << "a kill leaves the temporary folder";
      ASSERT_EQ(runCli(render({"-o", work("next.png")})).status, 0);
      EXPECT_EQ(namesIn(m_Work.path()), std::vector<std::string>{"next.png"});
    } else {
      EXPECT_TRUE(namesIn(m_Work.path()).empty()) << namesIn(m_Work.path()).front();
    }
  }
}

TEST_F(HostileInput, WorkWithoutASensibleBoundIsRefused) {
  // 1001 options are one more than the limit of 1000.
  std::vector<std::string> manyRotations = render({"-o", work("r.png")});
  for (int i = 0; i < 1001; ++i) manyRotations.insert(manyRotations.end(), {"--rotate", "y:1"});
  std::vector<std::string> manyZooms = render({"-o", work("r.png")});
  // A single --zoom -1000 is refused further down for its size. Getting the message about the
  // count here shows that the options are counted before they are applied.
  for (int i = 0; i < 1001; ++i) manyZooms.insert(manyZooms.end(), {"--zoom", i % 2 ? "1000" : "-1000"});
  // The diagonal of the volume is 16 · √3 = 27.713 voxels, so steps of 1e-3 give up to 27713
  // samples a ray, and 512 · 512 · 27713 is about 7.26e9. The case at 4096 gives no --max-samples,
  // so a bound that holds by default has to stop it.
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      // A sampling distance of 1e-3 on 16³ at 512 x 512 rays: about 7e9 samples.
      {render({"-o", work("r.png"), "--resolution", "512", "--sampling", "1e-3", "--max-samples", "1e9"}),
       "The render would take up to 7.26e+09 samples (512 x 512 rays of up to 27713 samples each), more than "
       "1e+09; give a larger sampling distance or a lower resolution, or raise the bound with "
       "--max-samples."},
      {render({"-o", work("r.png"), "--resolution", "4096", "--sampling", "1e-3"}),
       "raise the bound with --max-samples"},
      {render({"-o", work("r.png"), "--mode", "importance", "--mask", data("set/brain.mask"), "--max-samples",
               "100"}),
       "and the footprint pass as many"},
      {manyRotations, "At most 1000 camera options (--rotate, --light-rotate, --zoom) are taken."},
      {manyZooms, "At most 1000 camera options"},
      {render({"-o", work("r.png"), "--zoom", "40"}),
       "The zoom is refused: after 33 zoom steps the width or height of the image plane rounds to 0 voxel "
       "units, and every ray would leave from the same point."},
      {render({"-o", work("r.png"), "--zoom", "20", "--zoom", "-5", "--zoom", "30"}), "after 43 zoom steps"},
      {render({"-o", work("r.png"), "--zoom", "-1000"}), "rounds to 0 voxel units"},
  };
  // The two zoom counts agree: 20 steps in, 5 back and 18 more in are a net 33, the point where
  // --zoom 40 fails, but they are reached at step 43.
  for (const auto& c : cases) {
    const CliResult r = runCli(c.arguments);
    // Shows the first eight arguments only, as two of the lists hold over 2000. Each case has at
    // least nine, so the range stays inside the list.
    EXPECT_EQ(r.status, 1) << describe({c.arguments.begin(), c.arguments.begin() + 8}, r);
    EXPECT_TRUE(contains(r.err, c.message)) << r.err;
  }
  EXPECT_FALSE(fs::exists(work("r.png")));
  // Within the bound it renders.
  EXPECT_EQ(runCli(render({"-o", work("r.png"), "--sampling", "0.5", "--max-samples", "8000"})).status, 0);
}

TEST_F(HostileInput, MessagesSayWhatIsWrong) {
  // A mask whose file name has an '=' in it: the argument splits after the existing file.
  fs::copy_file(data("set/brain.mask"), work("a=b.mask"));
  // The argument a=b.mask=Brain=2 has three '=' signs. Only the cut after a=b.mask leaves the name
  // of an existing file, so the rest, with its own '=', becomes the object name.
  const CliResult named = runCli({"info", volume(), "--mask", work("a=b.mask") + "=Brain=2", "--json"});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_TRUE(contains(named.out, "\"description\":\"Brain=2\"")) << named.out;
  // With no name added, the '=' belongs to the file name and the object is called a=b.
  const CliResult whole = runCli({"info", volume(), "--mask", work("a=b.mask"), "--json"});
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_TRUE(contains(whole.out, "\"description\":\"a=b\"")) << whole.out;

  // Beyond the range of a double reads as infinity does.
  const CliResult huge = runCli(render({"-o", work("h.png"), "--slope", "1e309"}));
  // The largest double is about 1.8e308, so 1e309 cannot be held and counts as a bad argument.
  EXPECT_EQ(huge.status, 1);
  EXPECT_TRUE(contains(huge.err, "The value 1e309 of --slope is not a finite number.")) << huge.err;

  // A volume too large for its counts names its cause once.
  const std::string big = work("big.dat");
  {
    std::ofstream out(big, std::ios::binary);
    // FF 0F is 0x0FFF = 4095 in little-endian order, once for each dimension.
    const unsigned char header[6] = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F};
    out.write(reinterpret_cast<const char*>(header), 6);
  }
  // Grows the file to the size its header promises, about 137 GB, so that the number of voxels and
  // not a short file is the cause. Where the file system supports holes this takes almost no disk
  // space.
  fs::resize_file(big, 6 + 2ull * 4095 * 4095 * 4095);
  const CliResult tooLarge = runCli({"info", big, "--quiet"});
  // Removed before the checks, since a failing ASSERT would leave the test early.
  fs::remove(big);
  EXPECT_EQ(tooLarge.status, 2);
  const std::string cause = "is too large: it has more than 2147483647 voxels";
  const size_t first = tooLarge.err.find(cause);
  ASSERT_NE(first, std::string::npos) << tooLarge.err;
  // Searches on from just behind the first hit; a second one would mean the cause was wrapped into
  // the message twice.
  EXPECT_EQ(tooLarge.err.find(cause, first + 1), std::string::npos) << tooLarge.err;
}

}  // namespace
