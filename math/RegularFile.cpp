/*
 * Opens a path for reading only if it names a regular file, and reads it up to a byte limit. The
 * constructor checks the type by path, opens, then checks the open descriptor again; the
 * descriptor is stored only after both checks pass, so a stored one means success. Failures are
 * kept as text for messages. The destructor closes the descriptor unless the caller has taken it
 * over.
 */
#include "math/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Pramo::Tools {

namespace {

std::string notRegular(mode_t n_Mode) {
  return "it is " + fileTypeText(fileTypeOfMode(n_Mode)) + ", not a regular file";
}

}  // namespace

std::filesystem::file_type fileTypeOfMode(uint32_t n_Mode) {
  using std::filesystem::file_type;
  if (S_ISREG(n_Mode)) return file_type::regular;
  if (S_ISDIR(n_Mode)) return file_type::directory;
  if (S_ISFIFO(n_Mode)) return file_type::fifo;
  if (S_ISCHR(n_Mode)) return file_type::character;
  if (S_ISBLK(n_Mode)) return file_type::block;
  if (S_ISSOCK(n_Mode)) return file_type::socket;
  if (S_ISLNK(n_Mode)) return file_type::symlink;
  return file_type::unknown;
}

std::string fileTypeText(std::filesystem::file_type n_Type) {
  using std::filesystem::file_type;
  switch (n_Type) {
    case file_type::regular:
      return "a regular file";
    case file_type::directory:
      return "a directory";
    case file_type::fifo:
      return "a FIFO (named pipe)";
    case file_type::character:
      return "a character device";
    case file_type::block:
      return "a block device";
    case file_type::socket:
      return "a socket";
    case file_type::symlink:
      return "a symbolic link";
    default:
      return "a special file";
  }
}

RegularFile::RegularFile(const std::string& n_Path) {
  struct stat status {};
  // stat follows symbolic links, so a link to a regular file is accepted.
  if (::stat(n_Path.c_str(), &status) != 0) {
    m_Missing = errno == ENOENT;
    m_Problem = m_Missing ? "the file does not exist" : std::strerror(errno);
    return;
  }
  // Opening a device can have effects of its own; a FIFO would wait for a writer.
  if (!S_ISREG(status.st_mode)) {
    m_Problem = notRegular(status.st_mode);
    return;
  }
  // The path may have changed since the stat: O_NONBLOCK keeps the open from waiting on a FIFO,
  // O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the
  // descriptor out of programs started by exec.
  const int fd = ::open(n_Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    m_Missing = errno == ENOENT;
    m_Problem = m_Missing ? "the file does not exist" : std::strerror(errno);
    return;
  }
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    // The message is built before the close, which could overwrite errno.
    m_Problem = S_ISREG(status.st_mode) ? std::strerror(errno) : notRegular(status.st_mode);
    ::close(fd);
    return;
  }
  // Reads of a regular file never block; the flag only served the open.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  m_Descriptor = fd;
  m_Size = static_cast<uint64_t>(status.st_size);
}

RegularFile::~RegularFile() {
  if (m_Descriptor >= 0) ::close(m_Descriptor);
}

int RegularFile::release() {
  const int fd = m_Descriptor;
  // With −1 stored the destructor closes nothing, and isOpen() turns false.
  m_Descriptor = -1;
  return fd;
}

bool RegularFile::readAll(std::string& n_Bytes, uint64_t n_MaxBytes) {
  if (m_Descriptor < 0) return false;
  const auto tooLarge = [&] {
    m_Problem = "it has more than " + std::to_string(n_MaxBytes) + " bytes, the most that is read";
    return false;
  };
  // A file already too large at the open is refused before n_Bytes is touched; later failures
  // leave in it what was read so far.
  if (m_Size > n_MaxBytes) return tooLarge();
  n_Bytes.clear();
  n_Bytes.reserve(static_cast<size_t>(m_Size));
  // Read to the end, which may differ from the size at the open when the file changes meanwhile.
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(m_Descriptor, buffer, sizeof buffer);
    // A signal interrupted the read before any data arrived, so it is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      m_Problem = std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    // Checked before appending, so n_Bytes never grows past the limit even if the file does.
    if (n_Bytes.size() + static_cast<size_t>(n) > n_MaxBytes) return tooLarge();
    n_Bytes.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace Pramo::Tools
