// pramo-cli-mpi: pramo-cli for the processes of an MPI job. Started by mpirun (or another MPI
// launcher), every process runs the same subcommand: render splits the frame's rows, animate the
// frames and render --batch the lines over the processes, and process 0 writes what is written
// once. Started on its own it is pramo-cli, without MPI.

#include <fcntl.h>
#include <mpi.h>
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

  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
  int rank = 0, size = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  if (provided < MPI_THREAD_FUNNELED) {
    if (rank == 0) std::fputs("pramo-cli-mpi: the MPI library offers no threads beside its own.\n", stderr);
    MPI_Finalize();
    return EXIT_REFUSED;
  }
  ProgressBar::terminateCancels();
  ProgressBar::installInterruptHandler();
  if (rank == 0) {
    writeToTheLaunchersTerminal();
  } else if (std::freopen("/dev/null", "w", stdout) == nullptr) {
    // What the others would print, process 0 prints once; without /dev/null they print it too.
  }

  MpiHub hub(rank, size);
  setDistribution(&hub);
  const int status = hub.run([argc, argv](std::string& n_FailureText) {
    return runCommandLine(argc, argv,
                          [&n_FailureText](const std::string& n_Text) { n_FailureText += n_Text; });
  });
  setDistribution(nullptr);
  MPI_Finalize();
  return status;
}
