/*
 * Starts a program as a child process and returns its exit status and output as one CliResult. The
 * plain run functions all end in runProgramUnder, which sends the two streams to files and reads
 * them once the child has ended. The terminal functions end in runProgramOnTerminalAndInterrupt,
 * which collects the text while the child runs, because the signal depends on it. In both, a child
 * whose program cannot be started ends with status 127, as in a shell.
 */
#include "cli/CliRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/TempDir.h"

namespace Pramo::Testing {

namespace {

// The array points into the caller's strings, so they must stay alive and unchanged until execv;
// callers therefore pass a copy of their const arguments. execv needs the null pointer at the end.
std::vector<char*> argvOf(const std::string& n_Program, std::vector<std::string>& n_Arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(n_Program.c_str()));
  for (auto& a : n_Arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// Follows the shell's convention: exit code 3 stays 3, and death by SIGKILL (9) becomes 137.
int statusOf(int n_WaitStatus) {
  if (WIFEXITED(n_WaitStatus)) return WEXITSTATUS(n_WaitStatus);
  if (WIFSIGNALED(n_WaitStatus)) return 128 + WTERMSIG(n_WaitStatus);
  return -1;
}

}  // namespace

bool contains(const std::string& n_Text, const std::string& n_Part) {
  return n_Text.find(n_Part) != std::string::npos;
}

std::string describe(const std::vector<std::string>& n_Arguments, const CliResult& n_Result) {
  std::string text = "pramo-cli";
  for (const auto& a : n_Arguments) text += " " + a;
  return text + "\nstatus " + std::to_string(n_Result.status) + "\nstdout: " + n_Result.out +
         "\nstderr: " + n_Result.err;
}

// PRAMO_BINARY_DIR has to be a string literal from the build, as it is joined to the next literal
// at compile time.
std::string cliPath() { return PRAMO_BINARY_DIR "/pramo-cli"; }

CliResult runCli(const std::vector<std::string>& n_Arguments, const std::string& n_WorkDir) {
  return runProgram(cliPath(), n_Arguments, n_WorkDir);
}

CliResult runProgram(const std::string& n_Program, const std::vector<std::string>& n_Arguments,
                     const std::string& n_WorkDir) {
  return runProgramUnder(n_Program, n_Arguments, RunConditions{}, n_WorkDir);
}

CliResult runCliUnder(const std::vector<std::string>& n_Arguments, const RunConditions& n_Conditions) {
  return runProgramUnder(cliPath(), n_Arguments, n_Conditions);
}

CliResult runProgramUnder(const std::string& n_Program, const std::vector<std::string>& n_Arguments,
                          const RunConditions& n_Conditions, const std::string& n_WorkDir) {
  // Files take the output instead of pipes, since the parent does not read while the child runs
  // and a full pipe would block it. The directory has to last until the return statement has read
  // both.
  const TempDir capture;
  const std::string outPath = capture.file("out"), errPath = capture.file("err");
  const std::string& program = n_Program;
  std::vector<std::string> arguments = n_Arguments;
  auto argv = argvOf(program, arguments);
  // putenv keeps the pointer it is given, so the entries need writable strings that live until
  // execv.
  std::vector<std::string> environment = n_Conditions.Environment;

  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // With /dev/null as input, a program that reads stdin gets end of file instead of waiting.
    const int nul = open("/dev/null", O_RDONLY);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    dup2(nul, STDIN_FILENO);
    if (!n_WorkDir.empty() && chdir(n_WorkDir.c_str()) != 0) _exit(127);
    for (std::string& entry : environment) putenv(entry.data());
    if (n_Conditions.FileSizeLimit > 0) {
      // An ignored signal stays ignored across execv, so a write past the limit fails with an
      // error instead of killing the program. The limit holds for the captured output files too.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{n_Conditions.FileSizeLimit, n_Conditions.FileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int waitStatus = 0;
  if (n_Conditions.Until) {
    bool sent = false;
    // WNOHANG makes waitpid return 0 while the child runs. The call that reaps it also fills
    // waitStatus, so no second wait is needed.
    while (waitpid(pid, &waitStatus, WNOHANG) != pid) {
      if (!sent && n_Conditions.Until()) {
        if (n_Conditions.Then)
          n_Conditions.Then(pid);
        else
          kill(pid, n_Conditions.Signal);
        sent = true;
      }
      usleep(1000);
    }
  } else {
    waitpid(pid, &waitStatus, 0);
  }
  return CliResult{statusOf(waitStatus), readFile(outPath), readFile(errPath)};
}

CliResult runCliOnTerminalAndInterrupt(const std::vector<std::string>& n_Arguments,
                                       const std::string& n_Trigger) {
  return runProgramOnTerminalAndInterrupt(cliPath(), n_Arguments, n_Trigger);
}

CliResult runProgramOnTerminalAndInterrupt(const std::string& n_Program,
                                           const std::vector<std::string>& n_Arguments,
                                           const std::string& n_Trigger) {
  const std::string& program = n_Program;
  std::vector<std::string> arguments = n_Arguments;
  auto argv = argvOf(program, arguments);
  int master = -1;
  // The child's three standard streams are all this terminal, so stdout and stderr arrive mixed in
  // result.err and result.out stays empty.
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  CliResult result;
  bool sent = false, closed = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (closed) {
      usleep(10000);
    } else if (poll(&p, 1, 100) > 0) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      // The child closed the terminal: it is about to end.
      if (n <= 0)
        closed = true;
      else
        result.err.append(buffer, static_cast<size_t>(n));
    }
    // Searching all the text so far finds a trigger that was split over two reads.
    if (!sent && result.err.find(n_Trigger) != std::string::npos) {
      kill(pid, SIGINT);
      sent = true;
    }
    int waitStatus = 0;
    if (waitpid(pid, &waitStatus, WNOHANG) == pid) {
      result.status = statusOf(waitStatus);
      close(master);
      return result;
    }
  }
  // After five minutes the child is killed and reaped, so a hanging program fails its test instead
  // of blocking the run.
  kill(pid, SIGKILL);
  int waitStatus = 0;
  waitpid(pid, &waitStatus, 0);
  result.status = statusOf(waitStatus);
  close(master);
  return result;
}

}  // namespace Pramo::Testing
