// pramo-cli: the headless face of Pramo. It never opens a window; messages go to stderr.

#include <array>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/ProgressBar.h"

namespace {

using Pramo::Cli::Subcommand;

// Every subcommand; the overview lists them in this order.
constexpr std::array<Subcommand, 8> SUBCOMMANDS = {{
    {"render", "render a volume with masks, pipelines, camera and light into a picture",
     Pramo::Cli::runRender},
    {"animate", "render the animation editor's rotation sequence into numbered TIFF frames",
     Pramo::Cli::runAnimate},
    {"bench", "render frames of a turning view in one process and print the frame times",
     Pramo::Cli::runBench},
    {"info", "load a volume (and masks) as the application does and describe it", Pramo::Cli::runInfo},
    {"import", "turn a NIfTI, NRRD, MetaImage or DICOM volume and its label map into .dat and .mask files",
     Pramo::Cli::runImport},
    {"phantom", "write the sample data set (a head phantom and its masks)", Pramo::Cli::runPhantom},
    {"config", "print the configuration defaults and save a configuration file", Pramo::Cli::runConfig},
    {"tf", "read or make a transfer function, print it and look densities up", Pramo::Cli::runTf},
}};

void printOverview(std::FILE* n_Out) {
  std::fprintf(n_Out, "Usage: pramo-cli SUBCOMMAND [ARGUMENTS]\n\nSubcommands:\n");
  for (const auto& command : SUBCOMMANDS) std::fprintf(n_Out, "  %-8s %s\n", command.name, command.summary);
  std::fprintf(n_Out,
               "\nEvery subcommand takes --help. Exit status: 0 success, 1 usage error, 2 refused input,\n"
               "130 cancelled (Ctrl-C).\n");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace Pramo::Cli;
  if (argc < 2) {
    printOverview(stderr);
    return EXIT_USAGE;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    printOverview(stdout);
    return EXIT_OK;
  }
  const Subcommand* command = nullptr;
  for (const auto& candidate : SUBCOMMANDS)
    if (name == candidate.name) command = &candidate;
  if (command == nullptr) {
    std::fprintf(stderr, "pramo-cli: unknown subcommand \"%s\".\n\n", name.c_str());
    printOverview(stderr);
    return EXIT_USAGE;
  }

  ProgressBar::installInterruptHandler();
  Arguments arguments(std::vector<std::string>(argv + 2, argv + argc));
  try {
    return command->run(arguments);
  } catch (const Cancelled&) {
    std::fprintf(stderr, "pramo-cli %s: cancelled, nothing was written.\n", command->name);
    return EXIT_CANCELLED;
  } catch (const UsageError& e) {
    std::fprintf(stderr, "pramo-cli %s: %s\nTry 'pramo-cli %s --help'.\n", command->name, e.what(),
                 command->name);
    return EXIT_USAGE;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pramo-cli %s: %s\n", command->name, Pramo::fullMessage(e).c_str());
    return EXIT_REFUSED;
  }
}
