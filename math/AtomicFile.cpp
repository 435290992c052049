#include "math/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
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

/// A slot for the path, or -1 when there is none free (the path then relies on the stale clean-up).
int registerPath(const std::string& n_Path, bool n_Directory) {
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

/// ".NAME.pramo-" + six random letters or digits.
std::string temporaryName(const std::string& n_Name) {
  static constexpr char CHARS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::atomic<uint64_t> counter{0};
  thread_local std::mt19937_64 random(std::random_device{}() ^ (uint64_t(::getpid()) << 32) ^ counter++);
  std::string name = "." + n_Name.substr(0, MAXNAMEPART) + TAG;
  for (size_t i = 0; i < RANDOMCHARS; ++i) name += CHARS[random() % (sizeof CHARS - 1)];
  return name;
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

/// A new file at n_Path with n_Bytes, flushed and closed, its slot registered before the first
/// byte. 0 or the errno of the failure (the file is removed then).
int createFile(const fs::path& n_Path, const std::string& n_Bytes, const std::optional<Metadata>& n_Old,
               int& n_Slot) {
  // 0666 less the process's umask, as any new file.
  // Registered before it exists, so that a signal cannot come between the two.
  n_Slot = registerPath(n_Path.string(), false);
  const int fd = ::open(n_Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    const int error = errno;
    unregisterPath(n_Slot);
    return error;
  }
  takeOver(fd, n_Old);
  int error = writeAll(fd, n_Bytes);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(n_Path.c_str());
    unregisterPath(n_Slot);
  }
  return error;
}

/// Removes the temporary files and folders of ours that are older than a day, in n_Folder. A
/// folder goes only when it holds nothing but files.
void removeStaleTemporaries(const fs::path& n_Folder) {
  DIR* folder = ::opendir(n_Folder.c_str());
  if (folder == nullptr) return;
  const int fd = ::dirfd(folder);
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  const auto isStale = [&](const struct stat& n_Status) {
    return n_Status.st_uid == ::geteuid() && now - n_Status.st_mtime > STALESECONDS;
  };
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (!isStagedName(name)) continue;
    struct stat status {};
    if (::fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !isStale(status)) continue;
    if (S_ISREG(status.st_mode)) {
      ::unlinkat(fd, name.c_str(), 0);
    } else if (S_ISDIR(status.st_mode)) {
      const int inner = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (inner < 0) continue;
      DIR* set = ::fdopendir(inner);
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
  const size_t tag = n_Name.size() - tagged;
  if (n_Name.compare(tag, std::strlen(TAG), TAG) != 0) return false;
  return std::all_of(
      n_Name.begin() + static_cast<std::ptrdiff_t>(tag + std::strlen(TAG)), n_Name.end(),
      [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

void removeStagedFiles() noexcept {
  // Files first, then the folders they were in.
  for (const bool directories : {false, true}) {
    for (Slot& slot : g_Slots) {
      if (slot.state.load() != LIVE || slot.directory != directories) continue;
      if (directories)
        ::rmdir(slot.path);
      else
        ::unlink(slot.path);
    }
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
  removeStaleTemporaries(folder);
  const std::optional<Metadata> old = metadataOf(target);
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    const fs::path temporary = folder / temporaryName(target.filename().string());
    error = createFile(temporary, n_Bytes, old, m_Slot);
    if (error == 0) m_Temporary = temporary.string();
  }
  if (error != 0) fail(std::strerror(error));
}

StagedFile::~StagedFile() { discard(); }

void StagedFile::discard() noexcept {
  if (m_Temporary.empty()) return;
  ::unlink(m_Temporary.c_str());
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
  if (path.empty()) fail("the path names no folder");
  std::string problem;
  const fs::path target = resolveTarget(path, problem);
  if (!problem.empty()) fail(problem);
  struct stat status {};
  const bool exists = ::lstat(target.c_str(), &status) == 0;
  if (exists && !S_ISDIR(status.st_mode)) fail(typeProblem(status.st_mode, "a directory"));
  m_Target = target.string();

  const fs::path folder = folderOf(target);
  removeStaleTemporaries(folder);
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    const fs::path temporary = folder / temporaryName(target.filename().string());
    m_Slot = registerPath(temporary.string(), true);
    error = ::mkdir(temporary.c_str(), 0777) == 0 ? 0 : errno;
    if (error == 0)
      m_Temporary = temporary.string();
    else
      unregisterPath(m_Slot);
  }
  if (error != 0) fail(std::strerror(error));
  if (exists) {
    // The new folder takes the place of the old one with its mode and owner.
    const int fd = ::open(m_Temporary.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      takeOver(fd, Metadata{status.st_mode, status.st_uid, status.st_gid});
      ::close(fd);
    }
  }
}

StagedFolder::~StagedFolder() { discard(); }

void StagedFolder::discard() noexcept {
  for (Entry& file : m_Files) {
    if (!m_Committed) ::unlink((fs::path(m_Temporary) / file.name).c_str());
    unregisterPath(file.slot);
  }
  if (!m_Temporary.empty() && !m_Committed) ::rmdir(m_Temporary.c_str());
  unregisterPath(m_Slot);
  m_Files.clear();
}

void StagedFolder::fail(const std::string& n_Reason) const {
  throw Error(m_Subject + " could not be written: " + n_Reason);
}

void StagedFolder::write(const std::string& n_Name, const std::string& n_Bytes) {
  if (n_Name.empty() || n_Name.find('/') != std::string::npos || n_Name == "." || n_Name == "..")
    fail("\"" + n_Name + "\" is no file name");
  Entry entry{n_Name, -1};
  const int error = createFile(fs::path(m_Temporary) / n_Name, n_Bytes,
                               metadataOf(fs::path(m_Target) / n_Name), entry.slot);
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

void StagedFolder::moveInOneByOne() {
  const fs::path target(m_Target), temporary(m_Temporary);
  if (!m_Manifest.empty()) {
    // Without its manifest the old set is marked incomplete before the first file changes.
    if (::unlink((target / m_Manifest).c_str()) != 0 && errno != ENOENT)
      fail(m_Manifest + ": " + std::strerror(errno));
    if (const int error = flushFolder(target); error != 0) fail(std::strerror(error));
  }
  const auto moveIn = [&](const std::string& n_Name) {
    if (::rename((temporary / n_Name).c_str(), (target / n_Name).c_str()) != 0)
      fail(n_Name + ": " + std::strerror(errno));
  };
  for (const Entry& file : m_Files)
    if (file.name != m_Manifest) moveIn(file.name);
  if (const int error = flushFolder(target); error != 0) fail(std::strerror(error));
  if (!m_Manifest.empty()) moveIn(m_Manifest);
  m_Committed = true;
  ::rmdir(m_Temporary.c_str());
  if (const int error = flushFolder(target); error != 0) fail(std::strerror(error));
}

void StagedFolder::commit() {
  if (m_Committed) return;
  if (const int error = flushFolder(m_Temporary); error != 0) fail(std::strerror(error));
  const fs::path folder = folderOf(fs::path(m_Target));
  struct stat status {};
  if (::lstat(m_Target.c_str(), &status) != 0) {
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

}  // namespace Pramo::Tools
