/*
 * Builds the ordered list of places for the configuration file, picks the first one that exists
 * and loads it, reporting a failure in a modal box. The candidate list is all that passes between
 * these steps, since the functions keep no state. Ending the process without teardown is a
 * separate path, for when workers may still be running.
 */
#include "app/StartUp.h"

#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <system_error>

#include "settings/XMLParser.h"
#include "volume/DataLoader.h"

namespace Pramo {

namespace fs = std::filesystem;

// With /usr/bin as the program directory the last entry becomes /usr/share/pramo/ plus the file
// name. It is normalised as text only, so links are not resolved.
std::vector<std::string> StartUp::configCandidates(const std::string& n_WorkingDirectory,
                                                   const std::string& n_UserConfigDirectory,
                                                   const std::string& n_ProgramDirectory) {
  const std::string name = Volume::DataLoader::configFileName;
  std::vector<std::string> candidates{(fs::path(n_WorkingDirectory) / name).string()};
  // An empty directory is skipped, because joining it with the name would give the bare name,
  // which is looked up in the current directory again.
  if (!n_UserConfigDirectory.empty()) candidates.push_back((fs::path(n_UserConfigDirectory) / name).string());
  // Installed as <prefix>/bin/pramo with <prefix>/share/pramo/config.xml.
  candidates.push_back(
      (fs::path(n_ProgramDirectory) / ".." / "share" / "pramo" / name).lexically_normal().string());
  return candidates;
}

std::optional<std::string> StartUp::findConfigFile(const std::vector<std::string>& n_Candidates) {
  for (const std::string& candidate : n_Candidates) {
    std::error_code ec;
    const auto status = fs::status(candidate, ec);
    // A file that exists but cannot be looked at is there all the same: its read will say why.
    if (status.type() != fs::file_type::not_found && (!ec || ec == std::errc::permission_denied))
      return candidate;
  }
  return std::nullopt;
}

bool StartUp::readConfiguration(const std::vector<std::string>& n_Candidates) {
  const auto config = findConfigFile(n_Candidates);
  if (!config) return true;
  try {
    Tools::XMLParser(*config).load_ConfigFile();
    return true;
  } catch (const std::exception& e) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error by reading the Config-File"),
                    QString::fromStdString(e.what()), QMessageBox::Ok);
    box.exec();
    return false;
  }
}

void StartUp::exitLeavingWorkers(int n_Code) {
  // _Exit() runs no exit handlers or static destructors and need not write out buffered output, so
  // it is flushed here first.
  std::fflush(nullptr);
  std::_Exit(n_Code);
}

}  // namespace Pramo
