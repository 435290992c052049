#pragma once

#include <string>

#include "cli/CliSupport.h"

namespace Pramo::Cli {

/// One subcommand of pramo-cli: its name, a one-line summary for the overview, and its body,
/// which returns the exit status (or throws: UsageError → 1, Cancelled → 130, any other → 2).
struct Subcommand {
  const char* name;
  const char* summary;
  int (*run)(Arguments& n_Arguments);
};

int runPhantom(Arguments& n_Arguments);
int runInfo(Arguments& n_Arguments);
int runSceneSummary(Arguments& n_Arguments);
int runConfig(Arguments& n_Arguments);
int runTf(Arguments& n_Arguments);
int runRender(Arguments& n_Arguments);
/// render --batch FILE: one render per line of FILE.
int runBatch(Arguments& n_Arguments);
int runAnimate(Arguments& n_Arguments);
int runImport(Arguments& n_Arguments);
int runBench(Arguments& n_Arguments);

}  // namespace Pramo::Cli

namespace Pramo::Cli {
/// Refuses a name that does not end in ".xml" (case-insensitive), as the main window's dialogs do.
void requireXmlName(const std::string& n_FileName);
}  // namespace Pramo::Cli
