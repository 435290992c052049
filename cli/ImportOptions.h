#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/CliSupport.h"
#include "cli/VolumeSession.h"
#include "import/Importer.h"

namespace Pramo::Cli {

/// The options that bring in volumes and label maps of other formats; `import`, `info`,
/// `render` and `animate` take the same ones.
struct ImportArguments {
  Import::ImportOptions options;
  bool densityGiven = false;

  /// The help lines of these options.
  static const char* const HELP;

  /// Consumes n_Option (and its value) when it is one of these options; false otherwise.
  bool consume(const std::string& n_Option, Arguments& n_Arguments);
  /// Usage errors that show only once every option is known.
  void check() const;
};

/// Loads VOLUME as the desktop application loads it, with the label map's objects as objects
/// 1, 2, ...: a .dat file directly, a file of an importable ending or a folder through the
/// importer, whose volume and masks the loader then reads as its own files. n_Report receives each line of
/// what the import did. Throws Cancelled after Ctrl-C, UsageError for options that do not fit the input.
void loadInput(VolumeSession& n_Session, const std::string& n_Input, const ImportArguments& n_Import,
               uint8_t n_GradientEstimationMode, const std::shared_ptr<Interfaces::IProgressWin>& n_Progress,
               const std::function<void(const std::string&)>& n_Report);

/// Every file that loadInput(n_Input) reads, with what it is for messages ("the volume's data file
/// X"), known before anything is read (Importer::inputFiles): for the check that no output
/// replaces an input.
std::vector<std::pair<std::string, std::string>> inputFilesOf(const std::string& n_Input,
                                                              const ImportArguments& n_Import);

/// Prints the import's lines on stderr unless quiet.
std::function<void(const std::string&)> reportOnStderr(bool n_Quiet);

/// A --pipeline tf value: "preset:ID" names a preset's file, anything else is a file name.
std::string transferFunctionFileOf(const std::string& n_Value);

}  // namespace Pramo::Cli
