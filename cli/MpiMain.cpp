// pramo-cli-mpi: pramo-cli for the processes of an MPI job. Started by mpirun (or another MPI
// launcher), every process runs render and animate: render splits the frame's rows, animate the
// frames and render --batch the lines over the processes, and process 0 writes what is written
// once; the other subcommands run in process 0 alone. Started on its own it is pramo-cli, without
// MPI.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/CommandLine.h"
#include "cli/Distribution.h"
#include "cli/MpiHub.h"
#include "cli/ProgressBar.h"

namespace {

/// Whether an MPI launcher started this process.
bool launchedByMpi() {
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"})
    if (std::getenv(name) != nullptr) return true;
  return false;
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
  if (!launchedByMpi()) return runCommandLine(argc, argv);

  MpiHub hub;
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
