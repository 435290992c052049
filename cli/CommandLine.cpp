/*
 * Picks the subcommand named by the first argument, runs it on the rest and turns whatever it
 * throws into a message and an exit status. One table drives both the lookup and the overview
 * text, so a new subcommand needs only its entry there. Subcommands return a status or throw;
 * describeFailure() sorts the exception, failureText() words it and the caller's report function,
 * or stderr, receives it. Help and version requests are answered on stdout before any subcommand
 * is looked up.
 */
#include "cli/CommandLine.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/ProgressBar.h"

namespace Pramo::Cli {

namespace {

// Every subcommand; the overview lists them in this order.
constexpr std::array<Subcommand, 9> SUBCOMMANDS = {{
    {"render", "render a volume with masks, pipelines, camera and light into a picture", runRender},
    {"animate", "render the animation editor's rotation sequence into numbered TIFF frames", runAnimate},
    {"bench", "render frames of a turning view in one process and print the frame times", runBench},
    {"info", "load a volume (and masks) as the application does and describe it", runInfo},
    {"scene", "read a scene file (.pramo) and describe it", runSceneSummary},
    {"import", "turn a NIfTI, NRRD, MetaImage or DICOM volume and its label map into .dat and .mask files",
     runImport},
    {"phantom", "write the sample data set (a head phantom and its masks)", runPhantom},
    {"config", "print the configuration defaults and save a configuration file", runConfig},
    {"tf", "read or make a transfer function, print it and look densities up", runTf},
}};

std::string overview() {
  std::string text = "Usage: pramo-cli SUBCOMMAND [ARGUMENTS]\n\nSubcommands:\n";
  for (const auto& command : SUBCOMMANDS) {
    // Holds a summary of up to 147 characters beside a name of up to 8; snprintf would cut a
    // longer one and lose its line break.
    char line[160];
    std::snprintf(line, sizeof line, "  %-8s %s\n", command.name, command.summary);
    text += line;
  }
  return text +
         "\nEvery subcommand takes --help; --version prints the version. Exit status: 0 success,\n"
         "1 usage error, 2 refused input, 130 cancelled (Ctrl-C).\n";
}

}  // namespace

// Rethrows the exception to find its type, so n_Error must not be null. Cancelled and UsageError
// derive from Error and have to be caught before the general case, or both would end with status
// 2.
Failure describeFailure(std::exception_ptr n_Error) {
  try {
    std::rethrow_exception(n_Error);
  } catch (const Cancelled&) {
    return {EXIT_CANCELLED, "cancelled, nothing was written.", false};
  } catch (const UsageError& e) {
    return {EXIT_USAGE, e.what(), true};
  } catch (const std::exception& e) {
    return {EXIT_REFUSED, fullMessage(e), false};
  } catch (...) {
    return {EXIT_REFUSED, "an unknown failure", false};
  }
}

// An unknown argument --foo to config gives "pramo-cli config: Unknown argument --foo." and then
// "Try 'pramo-cli config --help'."
std::string failureText(const std::string& n_Command, const Failure& n_Failure) {
  std::string text = "pramo-cli " + n_Command + ": " + n_Failure.message + "\n";
  if (n_Failure.usage) text += "Try 'pramo-cli " + n_Command + " --help'.\n";
  return text;
}

int runCommandLine(int argc, char** argv, const std::function<void(const std::string&)>& n_Report) {
  const auto report = [&n_Report](const std::string& n_Text) {
    if (n_Report)
      n_Report(n_Text);
    else
      std::fputs(n_Text.c_str(), stderr);
  };
  // Without a subcommand the overview is an error report with status 1; asked for by --help, the
  // same text goes to stdout with status 0.
  if (argc < 2) {
    report(overview());
    return EXIT_USAGE;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    std::fputs(overview().c_str(), stdout);
    return EXIT_OK;
  }
  if (name == "--version" || name == "-V") {
    // pramo-cli-mpi says its own name.
    const std::string program = std::filesystem::path(argv[0]).filename().string();
    std::fputs((program + " " PRAMO_VERSION "\n").c_str(), stdout);
    return EXIT_OK;
  }
  const Subcommand* command = nullptr;
  for (const auto& candidate : SUBCOMMANDS)
    if (name == candidate.name) command = &candidate;
  if (command == nullptr) {
    report("pramo-cli: unknown subcommand \"" + name + "\".\n\n" + overview());
    return EXIT_USAGE;
  }

  // Has to precede the run, since the subcommands learn of Ctrl-C through
  // ProgressBar::interrupted().
  ProgressBar::installInterruptHandler();
  // Skips the program and the subcommand; with nothing after them the list is empty.
  Arguments arguments(std::vector<std::string>(argv + 2, argv + argc));
  try {
    return command->run(arguments);
  } catch (...) {
    const Failure failure = describeFailure(std::current_exception());
    report(failureText(command->name, failure));
    return failure.status;
  }
}

}  // namespace Pramo::Cli
