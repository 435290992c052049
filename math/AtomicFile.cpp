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

StagedFile::StagedFile(std::string n_Path, const std::string& n_Bytes) : m_Path(std::move(n_Path)) {
  namespace fs = std::filesystem;
  const fs::path target(m_Path);
  const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string pattern = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    throw Error("The file " + m_Path + " could not be written: " + std::strerror(errno));
  }
  const auto fail = [&](const std::string& n_Reason) {
    ::close(fd);
    std::remove(pattern.c_str());
    throw Error("The file " + m_Path + " could not be written: " + n_Reason);
  };
  size_t done = 0;
  while (done < n_Bytes.size()) {
    const ssize_t n = ::write(fd, n_Bytes.data() + done, n_Bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(std::strerror(errno));
    }
    done += static_cast<size_t>(n);
  }
  // mkstemp creates 0600; a data file is as readable as any other new file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  if (::close(fd) != 0) {
    std::remove(pattern.c_str());
    throw Error("The file " + m_Path + " could not be written: " + std::strerror(errno));
  }
  m_Temporary = std::move(pattern);
}

StagedFile::~StagedFile() {
  if (!m_Temporary.empty()) std::remove(m_Temporary.c_str());
}

void StagedFile::commit() {
  if (m_Temporary.empty()) return;
  std::error_code ec;
  std::filesystem::rename(m_Temporary, m_Path, ec);
  if (ec) {
    std::remove(m_Temporary.c_str());
    m_Temporary.clear();
    throw Error("The file " + m_Path + " could not be written: " + ec.message());
  }
  m_Temporary.clear();
}

void writeFileAtomically(const std::string& n_Path, const std::string& n_Bytes) {
  StagedFile(n_Path, n_Bytes).commit();
}

}  // namespace Pramo::Tools
