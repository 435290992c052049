#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Pramo::Testing {

/// The outcome of one pramo-cli run.
struct CliResult {
  int status = -1;  // exit status, or 128 + signal when killed
  std::string out;
  std::string err;
};

/// Path of the built program.
std::string cliPath();
/// Runs pramo-cli with the arguments in n_WorkDir (empty: the current directory).
CliResult runCli(const std::vector<std::string>& n_Arguments, const std::string& n_WorkDir = "");
/// Runs pramo-cli with stderr (and stdout) on a pseudo terminal; once the terminal shows
/// n_Trigger, sends SIGINT. Returns the status and everything the terminal showed in err.
CliResult runCliOnTerminalAndInterrupt(const std::vector<std::string>& n_Arguments,
                                       const std::string& n_Trigger);

/// What a run needs beyond runCli's: its environment, a full disk, a signal at the right moment.
struct RunConditions {
  /// NAME=VALUE entries added to the environment.
  std::vector<std::string> Environment;
  /// The most bytes a file may grow to (RLIMIT_FSIZE, SIGXFSZ ignored, so that writes fail as on
  /// a full disk); 0: no limit.
  uint64_t FileSizeLimit = 0;
  /// Asked every millisecond while the program runs; once it holds, Then runs with the program's
  /// process id, or where there is none, Signal is sent to it (nothing happens without Until).
  std::function<bool()> Until;
  int Signal = SIGTERM;
  std::function<void(pid_t)> Then;
};
CliResult runCliUnder(const std::vector<std::string>& n_Arguments, const RunConditions& n_Conditions);

/// runCli and runCliOnTerminalAndInterrupt for another program.
CliResult runProgram(const std::string& n_Program, const std::vector<std::string>& n_Arguments,
                     const std::string& n_WorkDir = "");
CliResult runProgramUnder(const std::string& n_Program, const std::vector<std::string>& n_Arguments,
                          const RunConditions& n_Conditions, const std::string& n_WorkDir = "");
CliResult runProgramOnTerminalAndInterrupt(const std::string& n_Program,
                                           const std::vector<std::string>& n_Arguments,
                                           const std::string& n_Trigger);

/// Whether n_Text holds n_Part.
bool contains(const std::string& n_Text, const std::string& n_Part);
/// The command line with its status and output, for a failing expectation.
std::string describe(const std::vector<std::string>& n_Arguments, const CliResult& n_Result);

}  // namespace Pramo::Testing
