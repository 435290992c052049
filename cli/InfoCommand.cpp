/*
 * Loads one volume with its masks and prints what came of it on stdout, as text or as one JSON
 * object. The arguments are read to the end before anything is loaded, so a usage error costs no
 * loading time. The session then takes the volume first and the masks after it, and the report is
 * read from its dataset. The report is collected in a stream and written in one piece at the end,
 * so an exception on the way leaves no half report on stdout.
 */
#include <cstdio>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/ImportOptions.h"
#include "cli/ProgressBar.h"
#include "cli/VolumeSession.h"
#include "math/Numbers.h"
#include "volume/DataLoader.h"
#include "volume/VoxelSpacing.h"

namespace Pramo::Cli {

namespace {
// Only the options parsed here stand in this text; runInfo prints ImportArguments::HELP after it,
// so the import options are not repeated.
constexpr const char* INFOHELP =
    "Usage: pramo-cli info VOLUME.dat [--mask FILE[=NAME]]... [--gradient-method cd|4d]\n"
    "                     [--config FILE] [--json] [--quiet]\n"
    "\n"
    "Loads the volume as the application does (gradients precomputed when the memory estimate\n"
    "allows) and adds the masks as objects 1, 2, ... in order, then prints the dimensions, the\n"
    "voxel count, the memory estimate, whether gradients were precomputed and by which method,\n"
    "the voxel spacing (an imported file's header; 1 x 1 x 1 for a .dat file) and per object its\n"
    "key, description, importance, histogram total and MaxVoxelCount.\n"
    "\n"
    "  --mask FILE[=NAME]        a mask of exactly ceil(X*Y*Z/8) bytes; the object's name is NAME\n"
    "                            or the file name without directory and extension; the argument\n"
    "                            splits at the first '=' before which it names an existing file\n"
    "  --gradient-method cd|4d   central differences or 4D linear regression (default 4d)\n"
    "  --config FILE             configuration file (default ./config.xml where present)\n"
    "  --json                    print one JSON object instead of text\n"
    "  --quiet                   no progress bar (and no import report)\n";
}  // namespace

// Returns EXIT_OK or throws; turning an exception into an exit status is left to the caller.
int runInfo(Arguments& n_Arguments) {
  std::string volume;
  std::vector<MaskArgument> masks;
  // 0 stands for central differences; the report below names every other value as 4D linear
  // regression, which is the default.
  uint8_t method = 1;
  // Stays empty without --config, so that applyConfiguration can tell the default from a file that
  // was named.
  std::optional<std::string> config;
  bool json = false;
  bool quiet = false;
  ImportArguments import;
  while (!n_Arguments.empty()) {
    const std::string argument = n_Arguments.next();
    // Takes effect when it is reached: an unknown option before it throws first, while one after
    // it is never looked at.
    if (argument == "--help" || argument == "-h") {
      std::fputs(INFOHELP, stdout);
      std::fputs(ImportArguments::HELP, stdout);
      return EXIT_OK;
    } else if (import.consume(argument, n_Arguments)) {
    } else if (argument == "--mask") {
      masks.push_back(MaskArgument::parse(n_Arguments.value(argument)));
    } else if (argument == "--gradient-method") {
      method = parseGradientMethod(n_Arguments.value(argument));
    } else if (argument == "--config") {
      config = n_Arguments.value(argument);
    } else if (argument == "--json") {
      json = true;
    } else if (argument == "--quiet") {
      quiet = true;
    } else if (!argument.empty() && argument[0] == '-') {
      // A lone "-" ends up here too, so no volume name can begin with a dash. The test for an
      // empty argument protects the look at its first character.
      throw UsageError("Unknown option " + argument + ".");
    } else if (volume.empty()) {
      volume = argument;
    } else {
      throw UsageError("Only one volume may be given, not also " + argument + ".");
    }
  }
  // Checked after the loop because the volume may stand before, between or after the options.
  if (volume.empty()) throw UsageError("The volume file VOLUME.dat is missing.");

  applyConfiguration(config);
  // The bar needs a terminal on stderr; with stderr redirected to a file it is off even without
  // --quiet.
  auto progress = std::make_shared<ProgressBar>(!quiet && ProgressBar::stderrIsTerminal());
  VolumeSession session;
  loadInput(session, volume, import, method, progress, reportOnStderr(quiet));
  // The order on the command line decides the order of the objects. Objects of a label map are
  // there already, since loadInput has run.
  for (const MaskArgument& mask : masks) session.addMask(mask, progress);
  // A Ctrl-C that came during the loading ends the command here, before any of the report is
  // printed.
  throwIfCancelled();

  const auto& data = *session.dataset();
  const auto& d = data.VolumeDimension();
  // The first factor is widened so that the whole product is computed in 64 bits: 2048 x 2048 x
  // 1024 gives 4294967296, one more than 32 bits can hold.
  const uint64_t voxels = uint64_t{d[0]} * d[1] * d[2];
  const uint64_t megabytes = Volume::DataLoader::memoryEstimateMB(d);
  const bool precomputed = data.GradientsPreCalculated();
  const char* methodCode = method == 0 ? "cd" : "4d";
  const char* methodName = method == 0 ? "central differences" : "4D linear regression";

  std::ostringstream out;
  if (json) {
    out << "{\"dimensions\":[" << d[0] << "," << d[1] << "," << d[2] << "],\"voxels\":" << voxels
        << ",\"memoryEstimateMB\":" << megabytes
        << ",\"gradientsPrecomputed\":" << (precomputed ? "true" : "false") << ",\"gradientMethod\":\""
        << methodCode << "\",\"objects\":[";
    // Puts the comma before each object but the first, so that no objects give an empty array.
    bool first = true;
    for (const uint16_t key : data.getObjectIDs()) {
      const auto* object = data.getObjectMember(key);
      const auto& values = object->DensityHistogram().HistogramValues();
      // accumulate adds in the type of its start value; a plain 0 would add up in int and overflow
      // beyond 2147483647 voxels.
      const int64_t total = std::accumulate(values.begin(), values.end(), int64_t{0});
      out << (first ? "" : ",") << "{\"key\":" << key
          << ",\"description\":" << jsonString(object->ObjectDescription())
          << ",\"importance\":" << object->Importance() << ",\"histogramTotal\":" << total
          << ",\"histogramMax\":" << object->DensityHistogram().MaxVoxelCount() << "}";
      first = false;
    }
    const auto& spacing = data.VoxelSpacing();
    out << "],\"spacing\":[" << Tools::formatShortest(spacing[0]) << "," << Tools::formatShortest(spacing[1])
        << "," << Tools::formatShortest(spacing[2]) << "]}\n";
  } else {
    out << "dimensions: " << d[0] << " x " << d[1] << " x " << d[2] << "\n"
        << "voxels: " << voxels << "\n"
        << "memory estimate: " << megabytes << " MB\n"
        << "gradients precomputed: " << (precomputed ? "yes" : "no") << "\n"
        << "gradient method: " << methodCode << " (" << methodName << ")\n"
        << "spacing: " << Volume::spacingText(data.VoxelSpacing()) << "\n"
        << "objects: " << data.ObjectCount() << "\n";
    for (const uint16_t key : data.getObjectIDs()) {
      const auto* object = data.getObjectMember(key);
      const auto& values = object->DensityHistogram().HistogramValues();
      const int64_t total = std::accumulate(values.begin(), values.end(), int64_t{0});
      // The description is printed as it is, without the escaping that the JSON form gets from
      // jsonString.
      out << "  key " << key << ": description \"" << object->ObjectDescription() << "\", importance "
          << object->Importance() << ", histogram total " << total << ", MaxVoxelCount "
          << object->DensityHistogram().MaxVoxelCount() << "\n";
    }
  }
  std::fputs(out.str().c_str(), stdout);
  return EXIT_OK;
}

}  // namespace Pramo::Cli
