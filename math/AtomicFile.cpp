#include "math/AtomicFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "math/Error.h"

namespace Pramo::Tools {

StagedFile::StagedFile(std::string n_Path, const std::string& n_Bytes, std::string n_Subject)
    : m_Path(std::move(n_Path)), m_Subject(n_Subject.empty() ? "The file " + m_Path : std::move(n_Subject)) {
  namespace fs = std::filesystem;
  const fs::path target(m_Path);
  if (!target.has_filename()) fail("the path names no file");
  const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string pattern = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) fail(std::strerror(errno));
  const auto failWith = [&](int n_Errno) {
    ::close(fd);
    std::remove(pattern.c_str());
    fail(std::strerror(n_Errno));
  };
  size_t done = 0;
  while (done < n_Bytes.size()) {
    const ssize_t n = ::write(fd, n_Bytes.data() + done, n_Bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      failWith(errno);
    }
    done += static_cast<size_t>(n);
  }
  // mkstemp creates 0600; a data file is as readable as any other new file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  if (::fsync(fd) != 0) failWith(errno);
  if (::close(fd) != 0) {
    const int error = errno;
    std::remove(pattern.c_str());
    fail(std::strerror(error));
  }
  m_Temporary = std::move(pattern);
}

StagedFile::~StagedFile() {
  if (!m_Temporary.empty()) std::remove(m_Temporary.c_str());
}

void StagedFile::fail(const std::string& n_Reason) const {
  throw Error(m_Subject + " could not be written: " + n_Reason);
}

void StagedFile::commit() {
  if (m_Temporary.empty()) return;
  std::error_code ec;
  std::filesystem::rename(m_Temporary, m_Path, ec);
  if (ec) {
    std::remove(m_Temporary.c_str());
    m_Temporary.clear();
    fail(ec.message());
  }
  m_Temporary.clear();
}

void writeFileAtomically(const std::string& n_Path, const std::string& n_Bytes, std::string n_Subject) {
  StagedFile(n_Path, n_Bytes, std::move(n_Subject)).commit();
}

}  // namespace Pramo::Tools
