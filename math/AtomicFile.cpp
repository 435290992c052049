#include "math/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <random>

#include "math/Error.h"
#include "math/RegularFile.h"

namespace Pramo::Tools {

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------
// The temporary paths of the saves in progress, for a signal handler: fixed storage, no locks.

constexpr size_t SLOTCOUNT = 64;
constexpr size_t PATHBYTES = 4096;
enum SlotState : int { FREE = 0, BUSY = 1, LIVE = 2 };
static_assert(std::atomic<int>::is_always_lock_free);

struct Slot {
  std::atomic<int> state{FREE};
  bool directory = false;
  char path[PATHBYTES] = {};
};
Slot g_Slots[SLOTCOUNT];
std::once_flag g_AtExit;

extern "C" void removeAtExit() { removeStagedFiles(); }

/// A slot for the path, or -1 when there is none free (the path then relies on the clean-up of
/// a later save).
int registerPath(const std::string& n_Path, bool n_Directory) {
  // What an exit leaves unfinished goes with the process, as after a signal.
  std::call_once(g_AtExit, [] { std::atexit(removeAtExit); });
  if (n_Path.size() >= PATHBYTES) return -1;
  for (size_t i = 0; i < SLOTCOUNT; ++i) {
    int expected = FREE;
    if (!g_Slots[i].state.compare_exchange_strong(expected, BUSY)) continue;
    g_Slots[i].directory = n_Directory;
    std::memcpy(g_Slots[i].path, n_Path.c_str(), n_Path.size() + 1);
    g_Slots[i].state.store(LIVE);
    return static_cast<int>(i);
  }
  return -1;
}

void unregisterPath(int& n_Slot) {
  if (n_Slot < 0) return;
  g_Slots[n_Slot].state.store(BUSY);
  g_Slots[n_Slot].path[0] = '\0';
  g_Slots[n_Slot].state.store(FREE);
  n_Slot = -1;
}

// ---------------------------------------------------------------------------------------------
// Names and paths

constexpr const char* TAG = ".pramo-";
constexpr size_t RANDOMCHARS = 6;
// Room for the dot, the tag and the random part within a file name of at most 255 bytes.
constexpr size_t MAXNAMEPART = 200;

/// Six random letters or digits.
std::string randomPart() {
  static constexpr char CHARS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::atomic<uint64_t> counter{0};
  thread_local std::mt19937_64 random(std::random_device{}() ^ (uint64_t(::getpid()) << 32) ^ counter++);
  std::string part;
  for (size_t i = 0; i < RANDOMCHARS; ++i) part += CHARS[random() % (sizeof CHARS - 1)];
  return part;
}

/// ".NAME.pramo-" + six random letters or digits.
std::string temporaryName(const std::string& n_Name) {
  return "." + n_Name.substr(0, MAXNAMEPART) + TAG + randomPart();
}

/// Whether n_Name is n_Prefix followed by the random part alone.
bool isPrefixedName(const std::string& n_Name, const std::string& n_Prefix) {
  return n_Name.size() == n_Prefix.size() + RANDOMCHARS &&
         n_Name.compare(0, n_Prefix.size(), n_Prefix) == 0 &&
         std::all_of(n_Name.begin() + static_cast<std::ptrdiff_t>(n_Prefix.size()), n_Name.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
         });
}

fs::path folderOf(const fs::path& n_Path) {
  return n_Path.has_parent_path() ? n_Path.parent_path() : fs::path(".");
}

std::string typeProblem(mode_t n_Mode, const char* n_Wanted) {
  return "it is " + fileTypeText(fileTypeOfMode(n_Mode)) + ", not " + n_Wanted;
}

/// The path a save replaces: n_Path itself, or where its symbolic links lead. Sets n_Problem when
/// a link must not be followed.
fs::path resolveTarget(const fs::path& n_Path, std::string& n_Problem) {
  constexpr int MAXLINKS = 40;
  fs::path current = n_Path;
  for (int links = 0;; ++links) {
    struct stat link {};
    if (::lstat(current.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return current;
    if (links == MAXLINKS) {
      n_Problem = "its symbolic links lead on through more than " + std::to_string(MAXLINKS) + " links";
      return current;
    }
    // As the kernel's protection of symbolic links has it: in a sticky folder that anyone may
    // write to, only links of the follower or of the folder's owner are followed.
    struct stat folder {};
    if (::stat(folderOf(current).c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) &&
        (folder.st_mode & S_IWOTH) && link.st_uid != ::geteuid() && link.st_uid != folder.st_uid) {
      n_Problem = "it is a symbolic link of another user in a folder that anyone may write to";
      return current;
    }
    std::error_code ec;
    const fs::path destination = fs::read_symlink(current, ec);
    if (ec) {
      n_Problem = "its symbolic link cannot be read (" + ec.message() + ")";
      return current;
    }
    current = destination.is_absolute() ? destination : folderOf(current) / destination;
  }
}

/// The mode and owner a new file takes over from the one it replaces.
struct Metadata {
  mode_t mode;
  uid_t owner;
  gid_t group;
};

/// Gives a new file the mode and owner of the one it replaces (owner and group where the process
/// may set them; the mode after them, since a change of owner clears set-user-ID bits).
void takeOver(int n_Descriptor, const std::optional<Metadata>& n_Old) {
  if (!n_Old) return;
  struct stat now {};
  if (::fstat(n_Descriptor, &now) == 0 && (now.st_uid != n_Old->owner || now.st_gid != n_Old->group)) {
    if (::fchown(n_Descriptor, n_Old->owner, n_Old->group) != 0) {
      // Not allowed to give the file away: the group alone may still be ours to set.
      [[maybe_unused]] const int ignored = ::fchown(n_Descriptor, static_cast<uid_t>(-1), n_Old->group);
    }
  }
  ::fchmod(n_Descriptor, n_Old->mode & 07777);
}

/// The metadata of an existing file, or none where there is no file.
std::optional<Metadata> metadataOf(const fs::path& n_Path) {
  struct stat status {};
  if (::lstat(n_Path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return Metadata{status.st_mode, status.st_uid, status.st_gid};
}

/// Writes all bytes; 0 or the errno of the failure.
int writeAll(int n_Descriptor, const std::string& n_Bytes) {
  size_t done = 0;
  while (done < n_Bytes.size()) {
    const ssize_t n = ::write(n_Descriptor, n_Bytes.data() + done, n_Bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

/// Flushes a folder's entries to disk; 0 or the errno of the failure (none where the file
/// system cannot flush folders).
int flushFolder(const fs::path& n_Folder) {
  const int fd = ::open(n_Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = ::fsync(fd) == 0 ? 0 : errno;
  if (error == EINVAL || error == EROFS) error = 0;
  ::close(fd);
  return error;
}

/// Takes the advisory lock of a temporary just made at n_Path and open as n_Descriptor. False when
/// the clean-up of another save found it first and removes it: the caller makes another. Where the
/// file system has no locks, the temporary lives unlocked.
bool lockFresh(int n_Descriptor, const fs::path& n_Path) {
  if (::flock(n_Descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
  struct stat mine {
  }, there{};
  return ::fstat(n_Descriptor, &mine) == 0 && ::lstat(n_Path.c_str(), &there) == 0 &&
         mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

/// A new file at n_Path with n_Bytes, its slot registered before the first byte; flushed to disk
/// when n_Flush. With n_Lock, the file is locked before the first byte and stays open, its
/// descriptor in *n_Lock; else it is closed. 0 or the errno of the failure (the file is removed
/// then); EEXIST also when another save's clean-up took the new file before it was locked.
int createFile(const fs::path& n_Path, const std::string& n_Bytes, const std::optional<Metadata>& n_Old,
               int& n_Slot, int* n_Lock, bool n_Flush) {
  // 0666 less the process's umask, as any new file.
  // Registered before it exists, so that a signal cannot come between the two.
  n_Slot = registerPath(n_Path.string(), false);
  const int fd = ::open(n_Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    const int error = errno;
    unregisterPath(n_Slot);
    return error;
  }
  if (n_Lock != nullptr && !lockFresh(fd, n_Path)) {
    ::close(fd);
    unregisterPath(n_Slot);
    return EEXIST;
  }
  takeOver(fd, n_Old);
  int error = writeAll(fd, n_Bytes);
  if (error == 0 && n_Flush && ::fsync(fd) != 0) error = errno;
  if (error != 0) {
    ::unlink(n_Path.c_str());
    ::close(fd);
    unregisterPath(n_Slot);
    return error;
  }
  if (n_Lock != nullptr) {
    *n_Lock = fd;
    return 0;
  }
  if (::close(fd) != 0) {
    error = errno;
    ::unlink(n_Path.c_str());
    unregisterPath(n_Slot);
  }
  return error;
}

/// A new folder at n_Path with n_Mode (less the umask), registered before it exists, open and
/// locked (its descriptor in n_Lock). 0 or the errno of the failure; EEXIST also when another
/// save's clean-up took it before it was locked.
int createFolder(const fs::path& n_Path, mode_t n_Mode, int& n_Slot, int& n_Lock) {
  n_Slot = registerPath(n_Path.string(), true);
  if (::mkdir(n_Path.c_str(), n_Mode) != 0) {
    const int error = errno;
    unregisterPath(n_Slot);
    return error;
  }
  const int fd = ::open(n_Path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 || !lockFresh(fd, n_Path)) {
    // Gone before it was locked: another save's clean-up took the empty folder.
    const int error = fd < 0 && errno != ENOENT ? errno : EEXIST;
    if (fd < 0) ::rmdir(n_Path.c_str());
    if (fd >= 0) ::close(fd);
    unregisterPath(n_Slot);
    return error;
  }
  n_Lock = fd;
  return 0;
}

/// A new temporary folder in n_Folder named by n_Name() (tried anew while the name is taken).
int createTemporaryFolder(const fs::path& n_Folder, const std::function<std::string()>& n_Name, mode_t n_Mode,
                          std::string& n_Path, int& n_Slot, int& n_Lock) {
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    const fs::path path = n_Folder / n_Name();
    error = createFolder(path, n_Mode, n_Slot, n_Lock);
    if (error == 0) n_Path = path.string();
  }
  return error;
}

void closeLock(int& n_Lock) {
  if (n_Lock >= 0) ::close(n_Lock);
  n_Lock = -1;
}

/// Whether the temporary open as n_Descriptor (n_Status from its folder) was left behind: its lock
/// is free, and now held by this process; or, where it cannot be locked, it is a day old.
bool abandoned(int n_Descriptor, const struct stat& n_Status, time_t n_Now) {
  struct stat open {};
  if (::fstat(n_Descriptor, &open) != 0 || open.st_dev != n_Status.st_dev || open.st_ino != n_Status.st_ino)
    return false;
  if (::flock(n_Descriptor, LOCK_EX | LOCK_NB) == 0) return true;
  return errno != EWOULDBLOCK && n_Now - n_Status.st_mtime > STALESECONDS;
}

/// Removes the temporary files and folders of this user in n_Folder whose names n_Ours knows and
/// whose lock is free: their process ended without removing them. A folder goes only when it
/// holds nothing but files.
void removeAbandoned(const fs::path& n_Folder, const std::function<bool(const std::string&)>& n_Ours) {
  DIR* folder = ::opendir(n_Folder.c_str());
  if (folder == nullptr) return;
  const int fd = ::dirfd(folder);
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (!n_Ours(name)) continue;
    struct stat status {};
    if (::fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || status.st_uid != ::geteuid())
      continue;
    if (S_ISREG(status.st_mode)) {
      int file = ::openat(fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (file < 0 && errno == EACCES)
        file = ::openat(fd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      const bool gone = file >= 0 ? abandoned(file, status, now) : now - status.st_mtime > STALESECONDS;
      if (gone) ::unlinkat(fd, name.c_str(), 0);
      if (file >= 0) ::close(file);
    } else if (S_ISDIR(status.st_mode)) {
      const int inner = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (inner < 0) continue;
      if (!abandoned(inner, status, now)) {
        ::close(inner);
        continue;
      }
      DIR* set = ::fdopendir(inner);  // holds the lock until closed
      if (set == nullptr) {
        ::close(inner);
        continue;
      }
      std::vector<std::string> files;
      bool onlyFiles = true;
      while (const dirent* file = ::readdir(set)) {
        const std::string fileName = file->d_name;
        if (fileName == "." || fileName == "..") continue;
        struct stat fileStatus {};
        if (::fstatat(inner, fileName.c_str(), &fileStatus, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(fileStatus.st_mode)) {
          onlyFiles = false;
          break;
        }
        files.push_back(fileName);
      }
      if (onlyFiles) {
        for (const std::string& file : files) ::unlinkat(inner, file.c_str(), 0);
        ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
      }
      ::closedir(set);
    }
  }
  ::closedir(folder);
}

}  // namespace

bool isStagedName(const std::string& n_Name) {
  const size_t tagged = std::strlen(TAG) + RANDOMCHARS;
  if (n_Name.size() < 2 + tagged || n_Name.front() != '.') return false;
  return isPrefixedName(n_Name.substr(n_Name.size() - tagged), TAG);
}

void removeStagedFiles() noexcept {
  for (Slot& slot : g_Slots)
    if (slot.state.load() == LIVE && !slot.directory) ::unlink(slot.path);
  // Then the folders, inner ones before those that hold them: until no more can go.
  for (bool removed = true; removed;) {
    removed = false;
    for (Slot& slot : g_Slots)
      if (slot.state.load() == LIVE && slot.directory && ::rmdir(slot.path) == 0) removed = true;
  }
}

// -------------------------------------------------------------------------------------------------
// StagedFile

StagedFile::StagedFile(std::string n_Path, const std::string& n_Bytes, std::string n_Subject)
    : m_Subject(n_Subject.empty() ? "The file " + n_Path : std::move(n_Subject)) {
  const fs::path path(n_Path);
  if (!path.has_filename()) fail("the path names no file");
  std::string problem;
  const fs::path target = resolveTarget(path, problem);
  if (!problem.empty()) fail(problem);
  struct stat status {};
  if (::lstat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
    fail(typeProblem(status.st_mode, "a regular file"));
  m_Target = target.string();

  const fs::path folder = folderOf(target);
  removeAbandoned(folder, isStagedName);
  const std::optional<Metadata> old = metadataOf(target);
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    const fs::path temporary = folder / temporaryName(target.filename().string());
    error = createFile(temporary, n_Bytes, old, m_Slot, &m_Lock, true);
    if (error == 0) m_Temporary = temporary.string();
  }
  if (error != 0) fail(std::strerror(error));
}

StagedFile::~StagedFile() { discard(); }

void StagedFile::discard() noexcept {
  if (!m_Temporary.empty()) ::unlink(m_Temporary.c_str());
  closeLock(m_Lock);
  unregisterPath(m_Slot);
  m_Temporary.clear();
}

void StagedFile::fail(const std::string& n_Reason) const {
  throw Error(m_Subject + " could not be written: " + n_Reason);
}

void StagedFile::commit() {
  if (m_Temporary.empty()) return;
  if (::rename(m_Temporary.c_str(), m_Target.c_str()) != 0) {
    const int error = errno;
    discard();
    fail(std::strerror(error));
  }
  m_Temporary.clear();
  closeLock(m_Lock);
  unregisterPath(m_Slot);
  if (const int error = flushFolder(folderOf(m_Target)); error != 0)
    fail(std::string("its folder could not be flushed to disk (") + std::strerror(error) + ")");
}

void writeFileAtomically(const std::string& n_Path, const std::string& n_Bytes, std::string n_Subject) {
  StagedFile(n_Path, n_Bytes, std::move(n_Subject)).commit();
}

// -------------------------------------------------------------------------------------------------
// StagedFolder

StagedFolder::StagedFolder(std::string n_Path, std::string n_Subject)
    : m_Subject(n_Subject.empty() ? "The directory " + n_Path : std::move(n_Subject)) {
  fs::path path(n_Path);
  if (!path.has_filename()) path = path.parent_path();  // "dir/" names the folder dir
  if (path.filename() == "." || path.filename() == "..") {
    // "." and ".." are names of the folder, not of an entry in it.
    std::error_code ec;
    if (const fs::path canonical = fs::weakly_canonical(path, ec); !ec) path = canonical;
  }
  if (path.empty() || !path.has_filename()) fail("the path names no folder");
  std::string problem;
  const fs::path target = resolveTarget(path, problem);
  if (!problem.empty()) fail(problem);
  struct stat status {};
  const bool exists = ::lstat(target.c_str(), &status) == 0;
  if (exists && !S_ISDIR(status.st_mode)) fail(typeProblem(status.st_mode, "a directory"));
  m_Target = target.string();

  const fs::path folder = folderOf(target);
  // The folders above the target that are missing, outermost first.
  std::vector<fs::path> missing;
  for (fs::path above = folder; !above.empty(); above = above.parent_path()) {
    struct stat aboveStatus {};
    if (::lstat(above.c_str(), &aboveStatus) == 0) break;
    missing.insert(missing.begin(), above);
    if (above == above.parent_path()) break;
  }
  for (const fs::path& above : missing) {
    Entry made{above.string(), registerPath(above.string(), true)};
    if (::mkdir(above.c_str(), 0777) != 0) {
      const int error = errno;
      unregisterPath(made.slot);
      if (error == EEXIST) continue;  // made by someone else meanwhile
      discard();
      fail("the folder " + above.string() + " cannot be made: " + std::strerror(error));
    }
    m_MadeParents.push_back(std::move(made));
  }

  removeAbandoned(folder, isStagedName);
  const auto name = [&] { return temporaryName(target.filename().string()); };
  int error = createTemporaryFolder(folder, name, 0777, m_Temporary, m_Slot, m_Lock);
  if (exists && (error == EACCES || error == EPERM || error == EROFS)) {
    // A folder that may be written to in one that may not: the set is staged inside it.
    removeAbandoned(target, isStagedName);
    error = createTemporaryFolder(target, name, 0777, m_Temporary, m_Slot, m_Lock);
    m_Inside = error == 0;
  }
  if (error != 0) {
    discard();
    fail(std::strerror(error));
  }
  if (exists && !m_Inside) {
    // The new folder takes the place of the old one with its mode and owner.
    takeOver(m_Lock, Metadata{status.st_mode, status.st_uid, status.st_gid});
  }
}

StagedFolder::~StagedFolder() { discard(); }

void StagedFolder::discard() noexcept {
  for (Entry& file : m_Files) {
    if (!m_Committed) ::unlink((fs::path(m_Temporary) / file.name).c_str());
    unregisterPath(file.slot);
  }
  if (!m_Temporary.empty() && !m_Committed) ::rmdir(m_Temporary.c_str());
  closeLock(m_Lock);
  unregisterPath(m_Slot);
  m_Files.clear();
  // The folders made for a set that never came: innermost first, each only while empty.
  for (auto made = m_MadeParents.rbegin(); made != m_MadeParents.rend(); ++made) {
    if (!m_Committed) ::rmdir(made->name.c_str());
    unregisterPath(made->slot);
  }
  m_MadeParents.clear();
}

void StagedFolder::fail(const std::string& n_Reason) const {
  throw Error(m_Subject + " could not be written: " + n_Reason);
}

void StagedFolder::write(const std::string& n_Name, const std::string& n_Bytes) {
  if (n_Name.empty() || n_Name.find('/') != std::string::npos || n_Name == "." || n_Name == "..")
    fail("\"" + n_Name + "\" is no file name");
  Entry entry{n_Name, -1};
  const int error = createFile(fs::path(m_Temporary) / n_Name, n_Bytes,
                               metadataOf(fs::path(m_Target) / n_Name), entry.slot, nullptr, true);
  if (error != 0) fail(n_Name + ": " + std::strerror(error));
  m_Files.push_back(std::move(entry));
}

void StagedFolder::add(const std::string& n_Name, const std::string& n_Bytes) { write(n_Name, n_Bytes); }

void StagedFolder::manifest(const std::string& n_Name, const std::string& n_Bytes) {
  write(n_Name, n_Bytes);
  m_Manifest = n_Name;
}

bool StagedFolder::holdsOnlyTheSet() const {
  std::error_code ec;
  for (fs::directory_iterator it(m_Target, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const bool inSet =
        std::any_of(m_Files.begin(), m_Files.end(), [&](const Entry& n_File) { return n_File.name == name; });
    if (!inSet || !it->is_regular_file(ec) || it->is_symlink(ec)) return false;
  }
  return !ec;
}

std::string StagedFolder::putBack(const std::vector<Move>& n_Moves, const std::string& n_Aside) noexcept {
  const fs::path target(m_Target), temporary(m_Temporary), aside(n_Aside);
  std::string lost;
  for (auto move = n_Moves.rbegin(); move != n_Moves.rend(); ++move) {
    const fs::path place = target / move->name;
    if (move->movedIn) ::rename(place.c_str(), (temporary / move->name).c_str());
    if (move->putAside && ::rename((aside / move->name).c_str(), place.c_str()) != 0)
      lost += (lost.empty() ? "" : ", ") + move->name;
  }
  flushFolder(target);
  return lost;
}

void StagedFolder::moveInOneByOne() {
  const fs::path target(m_Target), temporary(m_Temporary);
  // The old files of the set's names wait in a folder of their own until the new set is whole.
  std::string aside;
  int asideSlot = -1, asideLock = -1;
  const auto name = [&] { return temporaryName(target.filename().string()); };
  if (const int error = createTemporaryFolder(m_Inside ? target : folderOf(target), name, 0700, aside,
                                              asideSlot, asideLock);
      error != 0)
    fail(std::strerror(error));
  const fs::path asideFolder(aside);

  std::vector<Move> moves;
  std::string failure;
  const auto moveOf = [&](const std::string& n_Name) -> Move& {
    for (Move& move : moves)
      if (move.name == n_Name) return move;
    return moves.emplace_back(Move{n_Name});
  };
  const auto putAside = [&](const std::string& n_Name) {
    const fs::path place = target / n_Name;
    struct stat status {};
    if (::lstat(place.c_str(), &status) != 0) return true;
    if (S_ISDIR(status.st_mode)) {
      failure = n_Name + ": " + std::strerror(EISDIR);
      return false;
    }
    if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
      failure = n_Name + ": " + typeProblem(status.st_mode, "a regular file");
      return false;
    }
    if (::rename(place.c_str(), (asideFolder / n_Name).c_str()) != 0) {
      failure = n_Name + ": " + std::strerror(errno);
      return false;
    }
    moveOf(n_Name).putAside = true;
    return true;
  };
  const auto moveIn = [&](const std::string& n_Name) {
    if (::rename((temporary / n_Name).c_str(), (target / n_Name).c_str()) != 0) {
      failure = n_Name + ": " + std::strerror(errno);
      return false;
    }
    moveOf(n_Name).movedIn = true;
    return true;
  };
  const auto flushed = [&] {
    if (const int error = flushFolder(target); error != 0) {
      failure = std::strerror(error);
      return false;
    }
    return true;
  };

  // Without its manifest the old set is marked incomplete before the first file changes.
  bool ok = m_Manifest.empty() || (putAside(m_Manifest) && flushed());
  for (const Entry& file : m_Files)
    if (ok && file.name != m_Manifest) ok = putAside(file.name) && moveIn(file.name);
  ok = ok && flushed() && (m_Manifest.empty() || moveIn(m_Manifest));

  if (!ok) {
    const std::string lost = putBack(moves, aside);
    if (lost.empty()) ::rmdir(aside.c_str());
    closeLock(asideLock);
    unregisterPath(asideSlot);
    fail(failure + (lost.empty() ? "" : "; the old " + lost + " could not be put back and are in " + aside));
  }
  m_Committed = true;
  for (const Move& move : moves)
    if (move.putAside) ::unlink((asideFolder / move.name).c_str());
  ::rmdir(aside.c_str());
  closeLock(asideLock);
  unregisterPath(asideSlot);
  ::rmdir(m_Temporary.c_str());
  if (const int error = flushFolder(target); error != 0) fail(std::strerror(error));
}

void StagedFolder::commit() {
  if (m_Committed) return;
  if (const int error = flushFolder(m_Temporary); error != 0) fail(std::strerror(error));
  const fs::path folder = folderOf(fs::path(m_Target));
  struct stat status {};
  if (m_Inside) {
    moveInOneByOne();
  } else if (::lstat(m_Target.c_str(), &status) != 0) {
    // A new folder: one rename puts the whole set in place.
    if (::rename(m_Temporary.c_str(), m_Target.c_str()) != 0) fail(std::strerror(errno));
    m_Committed = true;
  } else if (holdsOnlyTheSet() &&
             ::renameat2(AT_FDCWD, m_Temporary.c_str(), AT_FDCWD, m_Target.c_str(), RENAME_EXCHANGE) == 0) {
    // The old set now stands under the temporary name; nothing else was in it.
    m_Committed = true;
    for (const Entry& file : m_Files) ::unlink((fs::path(m_Temporary) / file.name).c_str());
    ::rmdir(m_Temporary.c_str());
  } else {
    moveInOneByOne();
  }
  discard();
  if (const int error = flushFolder(folder); error != 0)
    fail(std::string("its folder could not be flushed to disk (") + std::strerror(error) + ")");
}

// -------------------------------------------------------------------------------------------------
// TemporaryFolder

TemporaryFolder::TemporaryFolder(const std::string& n_Parent, const std::string& n_Prefix) {
  const fs::path parent(n_Parent);
  removeAbandoned(parent, [&](const std::string& n_Name) { return isPrefixedName(n_Name, n_Prefix); });
  const int error = createTemporaryFolder(
      parent, [&] { return n_Prefix + randomPart(); }, 0700, m_Path, m_Slot, m_Lock);
  if (error != 0)
    throw Error("No temporary folder can be made in \"" + n_Parent + "\": " + std::strerror(error));
}

TemporaryFolder::~TemporaryFolder() {
  for (Entry& file : m_Files) {
    ::unlink(file.path.c_str());
    unregisterPath(file.slot);
  }
  if (::rmdir(m_Path.c_str()) != 0 && errno == ENOTEMPTY) {
    std::error_code ec;
    fs::remove_all(m_Path, ec);
  }
  closeLock(m_Lock);
  unregisterPath(m_Slot);
}

std::string TemporaryFolder::write(const std::string& n_Name, const std::string& n_Bytes) {
  const std::string path = (fs::path(m_Path) / n_Name).string();
  if (n_Name.empty() || n_Name.find('/') != std::string::npos || n_Name == "." || n_Name == "..")
    throw Error("The temporary file " + path + " cannot be written: \"" + n_Name + "\" is no file name");
  remove(path);
  Entry entry{path, -1};
  // Read once and removed again: not worth a flush to disk.
  if (const int error = createFile(path, n_Bytes, std::nullopt, entry.slot, nullptr, false); error != 0)
    throw Error("The temporary file \"" + path + "\" cannot be written: " + std::strerror(error));
  m_Files.push_back(std::move(entry));
  return path;
}

void TemporaryFolder::remove(const std::string& n_Path) {
  ::unlink(n_Path.c_str());
  for (size_t i = 0; i < m_Files.size(); ++i) {
    if (m_Files[i].path != n_Path) continue;
    unregisterPath(m_Files[i].slot);
    m_Files.erase(m_Files.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

}  // namespace Pramo::Tools
