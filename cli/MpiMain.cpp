// pramo-cli-mpi: pramo-cli for the processes of an MPI job. Started by mpirun (or another MPI
// launcher), every process runs render and animate: render splits the frame's rows, animate the
// frames and render --batch the lines over the processes, and process 0 writes what is written
// once; the other subcommands run in process 0 alone. Started on its own it is pramo-cli, without
// MPI.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Distribution.h"
#include "cli/MpiHub.h"
#include "cli/ProgressBar.h"
#include "math/Numbers.h"

namespace {

/// Whether an MPI launcher started this process.
bool launchedByMpi() {
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"})
    if (std::getenv(name) != nullptr) return true;
  return false;
}

constexpr const char* RANKTIMEOUT = "--rank-timeout";

constexpr const char* MPIHELP =
    "\n"
    "pramo-cli-mpi runs render (also --batch) and animate over the processes of an MPI job (mpirun);\n"
    "the other subcommands run in process 0. Its own options come before the subcommand:\n"
    "  --rank-timeout SECONDS   a process of the job from which no message comes for this long\n"
    "                           (stopped, or gone without mpirun ending the job) ends the job with\n"
    "                           an error that names it (default 60, from 0.1 to 86400); once the\n"
    "                           job stops, a process that does not answer within half a second is\n"
    "                           given up\n";

/// Whether this process prints what the job has to say before MPI knows the ranks: the first
/// process of a job, or the only one.
bool speaksForTheJob() {
  for (const char* name : {"OMPI_COMM_WORLD_RANK", "PMIX_RANK", "PMI_RANK"})
    if (const char* rank = std::getenv(name)) return std::strcmp(rank, "0") == 0;
  return true;
}

/// mpirun hands its processes' stderr on through a pipe; where mpirun itself writes to a
/// terminal, process 0 writes there directly, so that its progress bar shows.
void writeToTheLaunchersTerminal() {
  if (isatty(STDERR_FILENO)) return;
  const std::string path = "/proc/" + std::to_string(getppid()) + "/fd/2";
  const int terminal = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) return;
  if (isatty(terminal)) dup2(terminal, STDERR_FILENO);
  close(terminal);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace Pramo::Cli;
  // The options of the job come before the subcommand.
  std::vector<char*> arguments(argv, argv + argc);
  double timeout = MpiHub::DEFAULT_TIMEOUT_SECONDS;
  while (arguments.size() > 1 && std::strcmp(arguments[1], RANKTIMEOUT) == 0) {
    double value = 0;
    if (arguments.size() < 3 || !Pramo::Tools::parseDouble(arguments[2], value) || !(value >= 0.1) ||
        value > 86400) {
      if (speaksForTheJob())
        std::fprintf(stderr, "pramo-cli-mpi: %s takes a number of seconds from 0.1 to 86400.\n", RANKTIMEOUT);
      return EXIT_USAGE;
    }
    timeout = value;
    arguments.erase(arguments.begin() + 1, arguments.begin() + 3);
  }
  argc = static_cast<int>(arguments.size());
  arguments.push_back(nullptr);
  argv = arguments.data();
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    if (speaksForTheJob()) {
      runCommandLine(argc, argv);
      std::fputs(MPIHELP, stdout);
    }
    return EXIT_OK;
  }
  if (!launchedByMpi()) return runCommandLine(argc, argv);

  MpiHub hub(timeout);
  const int status = hub.run(
      argc, argv,
      [&hub] {
        ProgressBar::terminateCancels();
        ProgressBar::installInterruptHandler();
        // What the others would print, process 0 prints once.
        if (hub.rank() == 0)
          writeToTheLaunchersTerminal();
        else if (std::freopen("/dev/null", "w", stdout) == nullptr)
          std::fclose(stdout);
        setDistribution(&hub);
      },
      [&hub, argc, argv](std::string& n_FailureText) {
        // Only render and animate share their work; every other subcommand runs in process 0 alone,
        // so that no two processes write the same files.
        const std::string command = argc > 1 ? argv[1] : "";
        if (hub.rank() != 0 && command != "render" && command != "animate") return 0;
        return runCommandLine(argc, argv,
                              [&n_FailureText](const std::string& n_Text) { n_FailureText += n_Text; });
      });
  setDistribution(nullptr);
  return status;
}
