#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Pramo {

/// Where the desktop application looks for "config.xml", in this order: the working directory,
/// the user's configuration directory, the default installed with the program. The first file
/// that exists is read; a broken one is an error and no later place hides it.
struct StartUp {
  /// The places to look, in order (n_ProgramDirectory: the directory of the executable).
  static std::vector<std::string> configCandidates(const std::string& n_WorkingDirectory,
                                                   const std::string& n_UserConfigDirectory,
                                                   const std::string& n_ProgramDirectory);
  /// The first candidate that exists (as any kind of file: a directory there is an error too),
  /// or none when none does (the built-in defaults stay).
  static std::optional<std::string> findConfigFile(const std::vector<std::string>& n_Candidates);
  /// Reads the first candidate into the configuration defaults; on an error shows the box
  /// "Error by reading the Config-File" with its message and returns false (the program then ends
  /// with exit code 1). True also when no candidate exists.
  static bool readConfiguration(const std::vector<std::string>& n_Candidates);
  /// Ends the process at once with n_Code, flushing the standard streams but tearing nothing
  /// down: what a worker left running (blocked in a reader) may still refer to stays in place.
  [[noreturn]] static void exitLeavingWorkers(int n_Code);
};

}  // namespace Pramo
