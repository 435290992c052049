#pragma once

#include <exception>
#include <functional>
#include <string>

namespace Pramo::Cli {

/// How pramo-cli reports a subcommand's failure: the exit status and the message.
struct Failure {
  int status = 0;
  /// Without the program's prefix ("cancelled, nothing was written.", the error's message).
  std::string message;
  /// A usage error's hint to the subcommand's help.
  bool usage = false;
};

/// The failure n_Error stands for: UsageError → 1, Cancelled → 130, any other error → 2.
Failure describeFailure(std::exception_ptr n_Error);
/// "pramo-cli COMMAND: message" (and for a usage error the line pointing at --help).
std::string failureText(const std::string& n_Command, const Failure& n_Failure);

/// pramo-cli itself: the subcommand argv[1] with the arguments after it; returns the exit status.
/// The text of a failure goes to n_Report (stderr when null).
int runCommandLine(int argc, char** argv, const std::function<void(const std::string&)>& n_Report = nullptr);

}  // namespace Pramo::Cli
