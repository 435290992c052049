// The files of pramo-cli import arrive as one set or not at all, and the staged files of render,
// info and animate on an imported input leave with their process, also after a signal or a kill.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "ImportFixtures.h"
#include "cli/CliRunner.h"

namespace {

using namespace Pramo::Testing;
namespace fs = std::filesystem;

/// A NIfTI volume of 64³ voxels with a label map of the labels 1, 2 and 5: large enough that a
/// small limit on the file size stops its .dat half way.
class ImportSet : public ::testing::Test {
 protected:
  void SetUp() override {
    TestImage volume;
    volume.size = {64, 64, 64};
    for (uint64_t n = 0; n < 64 * 64 * 64; ++n) volume.values.push_back(static_cast<double>(n % 1000));
    TestImage labels = volume;
    for (size_t n = 0; n < labels.values.size(); ++n)
      labels.values[n] = n % 3 == 0 ? 1 : (n % 3 == 1 ? 2 : 5);
    writeWithItk(dir.file("vol.nii"), volume);
    writeWithItk(dir.file("labels.nii"), labels, PixelKind::UInt8);
    writeFile(dir.file("names.txt"), "1 one\n2 two\n5 five\n");
  }
  std::vector<std::string> import(const std::string& n_Output, std::vector<std::string> n_Extra = {}) const {
    std::vector<std::string> arguments = {
        "import",        dir.file("vol.nii"),   "--label-map", dir.file("labels.nii"),
        "--label-names", dir.file("names.txt"), "-o",          n_Output,
        "--quiet"};
    arguments.insert(arguments.end(), n_Extra.begin(), n_Extra.end());
    return arguments;
  }
  /// What the folder holds, file by file.
  static std::vector<std::pair<std::string, std::string>> contents(const fs::path& n_Folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& name : namesIn(n_Folder))
      files.emplace_back(name, fs::is_regular_file(n_Folder / name) ? readFile(n_Folder / name) : "(folder)");
    return files;
  }
  TempDir dir;
};

TEST_F(ImportSet, WritesItsFilesAndTheirManifestAsOneSet) {
  const std::string out = dir.file("out");
  const CliResult r = runCli(import(out));
  ASSERT_EQ(r.status, 0) << describe(import(out), r);
  EXPECT_EQ(namesIn(out),
            (std::vector<std::string>{"five.mask", "one.mask", "two.mask", "vol.dat", "vol.manifest.txt"}));
  const std::string mask = std::to_string(64 * 64 * 64 / 8);
  EXPECT_EQ(readFile(fs::path(out) / "vol.manifest.txt"),
            "Pramo volume of 64 x 64 x 64 voxels imported from " + dir.file("vol.nii") + "\nvol.dat " +
                std::to_string(6 + 2 * 64 * 64 * 64) + "\none.mask " + mask + "\ntwo.mask " + mask +
                "\nfive.mask " + mask + "\n");
  EXPECT_TRUE(contains(r.out, "wrote " + out + "/vol.manifest.txt")) << r.out;
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"labels.nii", "names.txt", "out", "vol.nii"}))
      << "nothing temporary stays beside the set";

  // Again, with another window: the set is replaced as a whole.
  const std::string before = readFile(fs::path(out) / "vol.dat");
  ASSERT_EQ(runCli(import(out, {"--window", "0:100"})).status, 0);
  EXPECT_NE(readFile(fs::path(out) / "vol.dat"), before);
  EXPECT_EQ(namesIn(out).size(), 5u);
}

// A failure half way (a later mask meets a folder of the same name) puts the old files back: the
// old set stays whole, with its manifest, beside the folder's other files.
TEST_F(ImportSet, AFailureHalfWayKeepsTheOldSetWhole) {
  const fs::path out = dir / "out";
  ASSERT_EQ(runCli(import(out.string(), {"--pick", "1,2"})).status, 0);
  fs::create_directory(out / "five.mask");
  writeFile(out / "five.mask" / "inside", "the user's own");
  writeFile(out / "notes.txt", "mine");
  const auto old = contents(out);

  const CliResult r = runCli(import(out.string(), {"--window", "0:100"}));
  EXPECT_EQ(r.status, 2) << describe(import(out.string()), r);
  EXPECT_TRUE(contains(r.err, "five.mask: Is a directory")) << r.err;
  EXPECT_TRUE(contents(out) == old) << "the old set is whole again";
  EXPECT_EQ(readFile(out / "five.mask" / "inside"), "the user's own");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"labels.nii", "names.txt", "out", "vol.nii"}));
}

// A full disk (here: a limit on the file size) leaves the old set, and no folder that the import
// made for itself.
TEST_F(ImportSet, AFullDiskLeavesTheOldSetAndNoFolderOfItsOwn) {
  RunConditions full;
  full.FileSizeLimit = 64 * 1024;
  const std::vector<std::string> deep = import(dir.file("new/a/b"));
  const CliResult r = runCliUnder(deep, full);
  EXPECT_EQ(r.status, 2) << describe(deep, r);
  EXPECT_TRUE(contains(r.err, "vol.dat: File too large")) << r.err;
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"labels.nii", "names.txt", "vol.nii"}));

  const fs::path out = dir / "out";
  ASSERT_EQ(runCli(import(out.string(), {"--pick", "5"})).status, 0);
  const auto old = contents(out);
  EXPECT_EQ(runCliUnder(import(out.string()), full).status, 2);
  EXPECT_TRUE(contents(out) == old);
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"labels.nii", "names.txt", "out", "vol.nii"}));
}

// render, info and animate stage an imported volume in $TMPDIR/pramo-import-XXXXXX: SIGTERM takes
// it away with the process; after SIGKILL the next such run removes it.
TEST(ImportStaging, GoesWithItsProcessAndAfterAKill) {
  const std::string scan = "/usr/share/mricron/templates/ch2better.nii.gz";
  ASSERT_TRUE(fs::exists(scan)) << "scripts/setup.sh installs mricron-data";
  TempDir dir;
  fs::create_directory(dir / "tmp");
  fs::create_directory(dir / "frames");
  const std::string tmp = dir.file("tmp");
  const auto staging = [&] {
    for (const std::string& name : namesIn(tmp))
      if (name.rfind("pramo-import-", 0) == 0) return true;
    return false;
  };
  RunConditions conditions;
  conditions.Environment = {"TMPDIR=" + tmp};
  conditions.Until = staging;
  const std::vector<std::string> commands[] = {
      {"info", scan, "--quiet"},
      {"render", scan, "-o", dir.file("p.png"), "--resolution", "8", "--quiet"},
      {"animate", scan, "--output-dir", dir.file("frames"), "--resolution", "8", "--canvas", "8", "--quiet"},
  };
  for (const auto& command : commands) {
    const CliResult r = runCliUnder(command, conditions);
    EXPECT_EQ(r.status, 128 + SIGTERM) << describe(command, r);
    EXPECT_TRUE(namesIn(tmp).empty()) << command[0] << " left " << namesIn(tmp).front();
  }

  conditions.Signal = SIGKILL;
  const CliResult killed = runCliUnder(commands[0], conditions);
  EXPECT_EQ(killed.status, 128 + SIGKILL);
  EXPECT_TRUE(staging()) << "a kill leaves the folder";
  // One in use: another process holds its lock.
  fs::create_directory(dir / "tmp" / "pramo-import-inuse0");
  const int inUse = ::open(dir.file("tmp/pramo-import-inuse0").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(inUse, LOCK_EX), 0);
  TempDir small;
  writeWithItk(small.file("vol.nii"), asymmetricVolume());
  RunConditions next;
  next.Environment = conditions.Environment;
  const CliResult after = runCliUnder({"info", small.file("vol.nii"), "--quiet"}, next);
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(namesIn(tmp), std::vector<std::string>{"pramo-import-inuse0"}) << "the killed run's folder went";
  ::close(inUse);
}

}  // namespace
