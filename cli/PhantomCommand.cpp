/*
 * Carries out the phantom subcommand: it reads the arguments, generates the sample data set and
 * then writes it into the target directory. One ProgressBar is handed to both steps, and a false
 * return from either one leaves through the Cancelled exception, as does a cancel noticed between
 * them. Wrong arguments leave as a UsageError before any generating starts.
 */
#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/Commands.h"
#include "cli/ProgressBar.h"
#include "tools/Phantom.h"

namespace Pramo::Cli {

using Tools::Phantom;

namespace {
constexpr const char* PHANTOMHELP =
    "Usage: pramo-cli phantom DIR [--size N] [--quiet]\n"
    "\n"
    "Writes the sample data set into DIR (created when missing): DIR/head.dat, a head phantom of\n"
    "N x N x N voxels with 12-bit densities (default N = 256), the masks DIR/skull.mask,\n"
    "DIR/brain.mask, DIR/ventricles.mask, DIR/eyes.mask and DIR/lesion.mask, and DIR/manifest.txt,\n"
    "which lists them with their sizes. The same N gives the same bytes on every run.\n"
    "\n"
    "The set is written into a new folder beside DIR and replaces the old set as a whole. Where DIR\n"
    "holds other files too, the files are moved in one by one: manifest.txt is removed first and\n"
    "comes last, so a set without it is incomplete, and a failure puts the old files back.\n"
    "\n"
    "  --size N   edge length in voxels, 2 to 1024 (default 256)\n"
    "  --quiet    no progress bar\n";
}

int runPhantom(Arguments& n_Arguments) {
  std::string directory;
  int64_t size = Phantom::DEFAULT_SIZE;
  bool quiet = false;
  while (!n_Arguments.empty()) {
    const std::string argument = n_Arguments.next();
    if (argument == "--help" || argument == "-h") {
      std::fputs(PHANTOMHELP, stdout);
      return EXIT_OK;
    } else if (argument == "--size") {
      size = parseInteger(n_Arguments.value(argument), "--size", 2, Phantom::MAX_SIZE);
    } else if (argument == "--quiet") {
      quiet = true;
    } else if (!argument.empty() && argument[0] == '-') {
      // This test must come before the directory is taken, or a mistyped option such as --sise
      // would become the target directory.
      throw UsageError("Unknown option " + argument + ".");
    } else if (directory.empty()) {
      directory = argument;
    } else {
      throw UsageError("Only one directory may be given, not also " + argument + ".");
    }
  }
  if (directory.empty()) throw UsageError("The target directory DIR is missing.");

  ProgressBar progress(!quiet && ProgressBar::stderrIsTerminal());
  // The cast loses nothing, because size is either the default or was held between 2 and MAX_SIZE
  // when it was parsed.
  Phantom phantom(static_cast<uint16_t>(size));
  if (!phantom.generate(&progress)) throw Cancelled();
  // A cancel that arrives as generation ends is caught here, before write() touches the target
  // directory.
  throwIfCancelled();
  if (!phantom.write(directory, &progress)) throw Cancelled();
  if (!quiet) {
    std::fprintf(stderr, "Wrote %s and %d masks of %lld^3 voxels into %s\n", Phantom::VOLUMEFILENAME,
                 Phantom::PARTCOUNT - 1, static_cast<long long>(size), directory.c_str());
  }
  return EXIT_OK;
}

}  // namespace Pramo::Cli
