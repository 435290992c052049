// pramo-cli: the headless face of Pramo. It never opens a window; messages go to stderr.

#include "cli/CommandLine.h"

int main(int argc, char** argv) { return Pramo::Cli::runCommandLine(argc, argv); }
