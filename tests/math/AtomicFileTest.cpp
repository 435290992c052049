#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "math/AtomicFile.h"
#include "math/Error.h"
#include "support/ErrorMessage.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Pramo::Testing::errorMessage;
using Pramo::Testing::modeOf;
using Pramo::Testing::namesIn;
using Pramo::Testing::readFile;
using Pramo::Testing::TempDir;
using Pramo::Testing::writeFile;
using Pramo::Tools::isStagedName;
using Pramo::Tools::StagedFile;
using Pramo::Tools::StagedFolder;
using Pramo::Tools::TemporaryFolder;
using Pramo::Tools::writeFileAtomically;

// Tells a replaced folder from one changed in place, since the path stays the same in both cases
// and only the inode number differs. The path must exist, because the result of stat is not
// checked.
ino_t inodeOf(const fs::path& n_Path) {
  struct stat status {};
  ::stat(n_Path.c_str(), &status);
  return status.st_ino;
}

/// The message of a save that fills the disk: here, that goes beyond a file size limit of 4 kB.
std::string messageOnAFullDisk(const std::function<void()>& n_Save) {
  struct rlimit previous {};
  ::getrlimit(RLIMIT_FSIZE, &previous);
  const auto handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = previous;
  small.rlim_cur = 4096;
  if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return "the limit cannot be set";
  const std::string message = errorMessage(n_Save);
  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, handler);
  return message;
}

/// A child process that makes temporaries through n_Make, says so and then waits to be killed.
pid_t childHolding(const std::function<void()>& n_Make) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    n_Make();
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(ready[1], &byte, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  const ssize_t n = ::read(ready[0], &byte, 1);
  ::close(ready[0]);
  return n == 1 ? pid : -1;
}

void killHard(pid_t n_Pid) {
  ::kill(n_Pid, SIGKILL);
  int status = 0;
  ::waitpid(n_Pid, &status, 0);
}

TEST(AtomicFile, ReplacesTheFileAndKeepsItsModeAndOwner) {
  TempDir dir;
  const fs::path target = dir / "picture.png";
  writeFile(target, "old");
  ::chmod(target.c_str(), 0600);
  writeFileAtomically(target.string(), "new");
  EXPECT_EQ(readFile(target), "new");
  EXPECT_EQ(modeOf(target), 0600u) << "a private file stays private";

  ::chmod(target.c_str(), 0640);
  // The second save uses another mode than the first, so a mode fixed at 0600 would not pass.
  writeFileAtomically(target.string(), "newer");
  EXPECT_EQ(modeOf(target), 0640u);

  // A new file is as readable as any other new file of the process.
  const mode_t mask = ::umask(022);
  // With a umask of 022 a usual new file gets 0666 & ~022 = 0644. The umask is set here so that
  // the result does not depend on the environment the tests run in.
  writeFileAtomically((dir / "fresh.png").string(), "x");
  ::umask(mask);
  EXPECT_EQ(modeOf(dir / "fresh.png"), 0644u);

  // Only root may give a file to another user, so for other users the check of the owner is left
  // out.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(target.c_str(), 12345, 23456), 0);
    writeFileAtomically(target.string(), "again");
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 12345u);
    EXPECT_EQ(status.st_gid, 23456u);
    EXPECT_EQ(modeOf(target), 0640u);
  }
  // The full listing is compared in name order, so one leftover temporary from the four saves is
  // enough to fail.
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"fresh.png", "picture.png"}));
}

TEST(AtomicFile, FollowsSymbolicLinksAndReplacesWhereTheyLead) {
  TempDir dir;
  fs::create_directory(dir / "real");
  writeFile(dir / "real" / "config.xml", "old");
  ::chmod((dir / "real" / "config.xml").c_str(), 0600);
  // The relative target counts from the folder that holds the link, not from the working directory
  // of the process. The second link has an absolute target, so the chain covers both kinds.
  fs::create_symlink("real/config.xml", dir / "link.xml");
  fs::create_symlink(dir / "link.xml", dir / "chain.xml");

  writeFileAtomically((dir / "chain.xml").string(), "new");
  // Both links must survive: a save that replaced the path it was given would leave a regular file
  // here and the old content in the real folder.
  EXPECT_TRUE(fs::is_symlink(dir / "chain.xml"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.xml"));
  EXPECT_EQ(readFile(dir / "real" / "config.xml"), "new");
  EXPECT_EQ(modeOf(dir / "real" / "config.xml"), 0600u);
  EXPECT_EQ(namesIn(dir / "real"), std::vector<std::string>{"config.xml"}) << "the temporary file went there";

  // A link that leads nowhere yet creates the file it names.
  fs::create_symlink("real/new.xml", dir / "dangling.xml");
  writeFileAtomically((dir / "dangling.xml").string(), "created");
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.xml"));
  EXPECT_EQ(readFile(dir / "real" / "new.xml"), "created");

  // Each link names the other, so following them has no end and only the limit on the number of
  // links stops it.
  fs::create_symlink("loop2.xml", dir / "loop1.xml");
  fs::create_symlink("loop1.xml", dir / "loop2.xml");
  // The third argument opens the error message in place of a text made by the function, so the
  // expected message can be spelled out without the random path of the temporary folder.
  EXPECT_EQ(
      errorMessage([&] { writeFileAtomically((dir / "loop1.xml").string(), "x", "The file loop1.xml"); }),
      "The file loop1.xml could not be written: its symbolic links lead on through more than 40 links");
}

// Guards the case where a link planted by one user in a shared folder would lead another user's
// save to a file elsewhere.
TEST(AtomicFile, RefusesALinkOfAnotherUserInAStickyFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a link of another user";
  TempDir dir;
  const fs::path shared = dir / "shared";
  fs::create_directory(shared);
  ::chmod(shared.c_str(), 01777);
  // The target lies outside the shared folder and belongs to the running user, so file permissions
  // alone would not stop the save.
  writeFile(dir / "victim", "precious");
  fs::create_symlink(dir / "victim", shared / "out.png");
  // lchown changes the owner of the link itself; chown would follow it and give away the file it
  // leads to.
  ASSERT_EQ(::lchown((shared / "out.png").c_str(), 12345, 12345), 0);
  EXPECT_EQ(
      errorMessage([&] { writeFileAtomically((shared / "out.png").string(), "x", "The file out.png"); }),
      "The file out.png could not be written: it is a symbolic link of another user in a folder that "
      "anyone may write to");
  EXPECT_EQ(readFile(dir / "victim"), "precious");
}

// Replacing one of these by a regular file would destroy it, and opening a FIFO for writing could
// block until a reader comes. The save must therefore refuse by type and leave the entry alone.
TEST(AtomicFile, RefusesDirectoriesFifosDevicesAndSockets) {
  TempDir dir;
  struct Case {
    const char* name;
    const char* type;
  };
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::vector<Case> cases = {{"folder", "a directory"}, {"fifo", "a FIFO (named pipe)"}};
  // Making a device node needs root and can be denied even then, for instance in a container, so
  // the case joins the table only if mknod succeeds.
  if (::geteuid() == 0 && ::mknod((dir / "device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
    cases.push_back({"device", "a character device"});
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (dir / "socket").string();
  // The path field of a Unix socket address is short. The strict comparison leaves room for the
  // closing zero byte; with a longer temporary path the socket case is left out.
  if (socketPath.size() < sizeof address.sun_path) {
    std::strcpy(address.sun_path, socketPath.c_str());
    if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
      cases.push_back({"socket", "a socket"});
  }
  for (const Case& c : cases) {
    const fs::path target = dir / c.name;
    // symlink_status looks at the entry without opening it, which matters for the FIFO. The type
    // is kept to compare after the refused save.
    const auto type = fs::symlink_status(target).type();
    // For the FIFO this gives "The file fifo could not be written: it is a FIFO (named pipe), not
    // a regular file".
    EXPECT_EQ(
        errorMessage([&] { writeFileAtomically(target.string(), "x", std::string("The file ") + c.name); }),
        std::string("The file ") + c.name + " could not be written: it is " + c.type +
            ", not a regular file");
    EXPECT_EQ(fs::symlink_status(target).type(), type) << c.name << " stays what it was";
  }
  ::close(sock);
  // Each case stands for one entry in the folder. Closing the socket does not remove its path, so
  // it still counts here.
  EXPECT_EQ(namesIn(dir.path()).size(), cases.size()) << "no temporary file is left";
}

TEST(AtomicFile, TemporaryFilesAreRecognisableAndGoOnEveryFailure) {
  EXPECT_TRUE(isStagedName(".picture.png.pramo-a1B2c3"));
  EXPECT_TRUE(isStagedName(".sample.pramo-ZZZZZZ"));
  for (const std::string name :
       {"picture.png.pramo-a1B2c3", ".picture.png.pramo-a1B2c", ".picture.png.pramo-a1B2c3d", ".pramo-a1B2c3",
        ".picture.png.pramo-a1B2-3", ".picture.png.tmp123", ".picture.png.XXXXXX"})
    EXPECT_FALSE(isStagedName(name)) << name;

  TempDir dir;
  const fs::path target = dir / "out.raw";
  writeFile(target, "old");
  {
    StagedFile staged(target.string(), "never committed");
    const auto names = namesIn(dir.path());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(isStagedName(names[0])) << names[0];
    EXPECT_EQ(names[0].rfind(".out.raw.pramo-", 0), 0u) << names[0];
  }
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.raw"});
  EXPECT_EQ(readFile(target), "old");

  // A write that fails half way.
  const std::string message =
      messageOnAFullDisk([&] { writeFileAtomically(target.string(), std::string(100000, 'x')); });
  EXPECT_NE(message.find("could not be written: File too large"), std::string::npos) << message;
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.raw"});
  EXPECT_EQ(readFile(target), "old");
}

TEST(AtomicFile, ASignalHandlerRemovesTheTemporaryFilesOfSavesInProgress) {
  TempDir dir;
  StagedFile first((dir / "a.png").string(), "a");
  StagedFolder folder((dir / "set").string());
  folder.add("one.dat", "1");
  folder.manifest("manifest.txt", "one.dat 1\n");
  TemporaryFolder staging(dir.path().string(), "pramo-import-");
  staging.write("head.dat", "staged");
  ASSERT_EQ(namesIn(dir.path()).size(), 3u);
  Pramo::Tools::removeStagedFiles();
  EXPECT_TRUE(namesIn(dir.path()).empty());
}

// A save in progress holds the lock of its temporary; one that a killed process left has a free
// lock and goes at the next save into its folder, however young.
TEST(AtomicFile, TemporariesOfKilledSavesGoAtTheNextSaveWhateverTheirAge) {
  TempDir dir;
  const pid_t child = childHolding([&] {
    new StagedFile((dir / "picture.png").string(), "half a save");
    auto* set = new StagedFolder((dir / "sample").string());
    set->add("head.dat", "half a set");
  });
  ASSERT_GT(child, 0);
  writeFile(dir / ".old.png.pramo-abc123", "left by a save of another build, unlocked");
  writeFile(dir / ".notours.png.tmp", "someone else's");
  std::vector<std::string> kept = {".notours.png.tmp"};
  if (::geteuid() == 0) {
    writeFile(dir / ".other.png.pramo-def456", "another user's");
    ASSERT_EQ(::chown((dir / ".other.png.pramo-def456").c_str(), 12345, 12345), 0);
    kept.push_back(".other.png.pramo-def456");
  }
  const auto temporaries = [&] {
    std::vector<std::string> ours;
    for (const std::string& name : namesIn(dir.path()))
      if (isStagedName(name) && name != ".other.png.pramo-def456") ours.push_back(name);
    return ours;
  };
  ASSERT_EQ(temporaries().size(), 3u);

  // This process's own save in progress is locked as well.
  StagedFile mine((dir / "mine.png").string(), "mine");
  writeFileAtomically((dir / "a.png").string(), "x");
  auto names = temporaries();
  EXPECT_EQ(names.size(), 3u) << "the child's two and this process's own stay; the unlocked one went";
  EXPECT_TRUE(std::none_of(names.begin(), names.end(),
                           [](const std::string& n) { return n == ".old.png.pramo-abc123"; }));

  killHard(child);
  writeFileAtomically((dir / "b.png").string(), "x");
  names = temporaries();
  ASSERT_EQ(names.size(), 1u) << "the killed child's temporaries went at once";
  EXPECT_EQ(names[0].rfind(".mine.png.pramo-", 0), 0u) << names[0];
  mine.commit();
  std::vector<std::string> expected = {"a.png", "b.png", "mine.png"};
  expected.insert(expected.begin(), kept.begin(), kept.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(namesIn(dir.path()), expected);
}

// The loader's private folders: removed with their files, and those of killed processes by the
// next one of the same prefix.
TEST(AtomicFile, TemporaryFoldersGoWithTheirFilesAndAfterAKill) {
  TempDir dir;
  const pid_t child = childHolding([&] { new TemporaryFolder(dir.path().string(), "pramo-import-"); });
  ASSERT_GT(child, 0);
  const pid_t killed = childHolding([&] {
    auto* folder = new TemporaryFolder(dir.path().string(), "pramo-import-");
    folder->write("head.dat", "staged");
  });
  ASSERT_GT(killed, 0);
  killHard(killed);
  fs::create_directory(dir / "pramo-test-abcdef");
  ASSERT_EQ(namesIn(dir.path()).size(), 3u);
  {
    TemporaryFolder folder(dir.path().string(), "pramo-import-");
    EXPECT_EQ(folder.path().rfind((dir / "pramo-import-").string(), 0), 0u) << folder.path();
    EXPECT_EQ(modeOf(folder.path()), 0700u);
    const std::string file = folder.write("head.dat", "one");
    EXPECT_EQ(readFile(file), "one");
    EXPECT_EQ(readFile(folder.write("head.dat", "two")), "two") << "a file of the same name is replaced";
    folder.write("brain.mask", "mask");
    folder.remove(file);
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"brain.mask"});
    EXPECT_EQ(namesIn(dir.path()).size(), 3u) << "the killed process's folder went, the living one's stays";
    EXPECT_NE(errorMessage([&] { folder.write("a/b", "x"); }).find("\"a/b\" is no file name"),
              std::string::npos);
  }
  killHard(child);
  EXPECT_EQ(namesIn(dir.path()).size(), 2u) << "one made later would take it";
  { TemporaryFolder later(dir.path().string(), "pramo-import-"); }
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"pramo-test-abcdef"});
  EXPECT_EQ(
      errorMessage([&] { TemporaryFolder((dir / "missing").string(), "pramo-import-"); }),
      "No temporary folder can be made in \"" + (dir / "missing").string() + "\": No such file or directory");
}

TEST(AtomicFile, AFolderSetIsMovedInOrSwappedAsAWhole) {
  TempDir dir;
  const fs::path target = dir / "sample";
  // Runs one whole save in the order the class is used: add the files, then the manifest, then
  // commit. Each file gets its own prefix, so contents swapped between files would show.
  const auto write = [&](const std::string& n_Content) {
    StagedFolder folder(target.string());
    folder.add("head.dat", "head " + n_Content);
    folder.add("skull.mask", "skull " + n_Content);
    folder.manifest("manifest.txt", "manifest " + n_Content);
    folder.commit();
  };
  write("1");
  EXPECT_EQ(namesIn(target), (std::vector<std::string>{"head.dat", "manifest.txt", "skull.mask"}));
  EXPECT_EQ(readFile(target / "head.dat"), "head 1");

  // Holding only the set, the folder is swapped for a new one at once, its mode kept.
  ::chmod(target.c_str(), 0750);
  ::chmod((target / "head.dat").c_str(), 0600);
  // Taken before the save to tell the swap from a file-by-file move. The staged folder exists
  // beside the old one until the swap, so the two cannot share a number.
  const ino_t before = inodeOf(target);
  write("2");
  EXPECT_NE(inodeOf(target), before) << "a new folder took the place of the old one";
  EXPECT_EQ(modeOf(target), 0750u);
  EXPECT_EQ(modeOf(target / "head.dat"), 0600u);
  EXPECT_EQ(readFile(target / "skull.mask"), "skull 2");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"sample"});

  // With a file of its own the folder stays; the set is moved in file by file, the manifest last.
  writeFile(target / "notes.txt", "mine");
  // Swapping the folder now would lose notes.txt, which is not part of the set. The unchanged
  // inode shows that the other way was taken.
  const ino_t kept = inodeOf(target);
  write("3");
  EXPECT_EQ(inodeOf(target), kept);
  EXPECT_EQ(readFile(target / "notes.txt"), "mine");
  EXPECT_EQ(readFile(target / "manifest.txt"), "manifest 3");
  EXPECT_EQ(readFile(target / "head.dat"), "head 3");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"sample"});
}

// Processes that make and remove folders side by side: each one's clean-up may meet the others'
// folders just made and not yet locked, and no making fails for it.
TEST(AtomicFile, TemporaryFoldersMadeSideBySideAllSucceed) {
  TempDir dir;
  std::vector<pid_t> children;
  for (int c = 0; c < 4; ++c) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      int failures = 0;
      for (int i = 0; i < 1000; ++i) {
        try {
          TemporaryFolder folder(dir.path().string(), "pramo-import-");
          folder.write("head.dat", "x");
        } catch (const Pramo::Error&) {
          ++failures;
        }
      }
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_TRUE(namesIn(dir.path()).empty());
}

// A set that cannot be moved in whole leaves the old set as it was: the files put aside go back.
TEST(AtomicFile, AFolderSetThatFailsHalfWayKeepsTheOldSet) {
  TempDir dir;
  const fs::path target = dir / "sample";
  fs::create_directory(target);
  writeFile(target / "head.dat", "old head");
  writeFile(target / "brain.mask", "old brain");
  writeFile(target / "manifest.txt", "old manifest");
  writeFile(target / "notes.txt", "mine");
  fs::create_directory(target / "skull.mask");  // cannot be replaced by a file
  writeFile(target / "skull.mask" / "inside", "x");
  {
    StagedFolder folder(target.string(), "The directory sample");
    folder.add("head.dat", "new head");
    folder.add("brain.mask", "new brain");
    folder.add("eyes.mask", "new eyes");
    folder.add("skull.mask", "new skull");
    folder.manifest("manifest.txt", "new manifest");
    const std::string message = errorMessage([&] { folder.commit(); });
    EXPECT_EQ(message, "The directory sample could not be written: skull.mask: Is a directory") << message;
  }
  EXPECT_EQ(namesIn(target),
            (std::vector<std::string>{"brain.mask", "head.dat", "manifest.txt", "notes.txt", "skull.mask"}));
  EXPECT_EQ(readFile(target / "head.dat"), "old head");
  EXPECT_EQ(readFile(target / "brain.mask"), "old brain");
  EXPECT_EQ(readFile(target / "manifest.txt"), "old manifest");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"sample"}) << "no temporary folder is left";

  // Not committed: nothing changes.
  {
    StagedFolder folder((dir / "other").string());
    folder.add("head.dat", "x");
  }
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"sample"});
  EXPECT_EQ(errorMessage([&] { StagedFolder((target / "head.dat").string(), "The directory x"); }),
            "The directory x could not be written: it is a regular file, not a directory");
}

// The folders above a set are made where missing, and go again with a set that never comes: one
// given up, one that fills the disk (here: the process's file size limit), one ended by a signal.
TEST(AtomicFile, FoldersMadeForASetGoWhenItFails) {
  TempDir dir;
  const fs::path target = dir / "a" / "b" / "set";
  {
    StagedFolder folder(target.string());
    folder.add("head.dat", "x");
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));
  }
  EXPECT_TRUE(namesIn(dir.path()).empty());

  const std::string message = messageOnAFullDisk([&] {
    StagedFolder folder(target.string(), "The directory set");
    folder.add("small.mask", "x");
    folder.add("head.dat", std::string(100000, 'x'));
    folder.commit();
  });
  EXPECT_EQ(message, "The directory set could not be written: head.dat: File too large");
  EXPECT_TRUE(namesIn(dir.path()).empty()) << namesIn(dir.path()).front();

  {
    StagedFolder folder(target.string());
    folder.add("head.dat", "x");
    Pramo::Tools::removeStagedFiles();
    EXPECT_TRUE(namesIn(dir.path()).empty()) << "the signal handler's clean-up";
  }

  StagedFolder folder(target.string());
  folder.add("head.dat", "kept");
  folder.commit();
  EXPECT_EQ(readFile(target / "head.dat"), "kept");
  EXPECT_EQ(namesIn(dir / "a" / "b"), std::vector<std::string>{"set"});
}

}  // namespace
