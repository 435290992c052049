/*
 * Reads the import options that several subcommands share and loads an input with them, be it a
 * volume file or something to import. A subcommand offers each argument to consume(), which fills
 * the options; check() then tests how they fit together, once all have been read. loadInput()
 * refuses options that make no sense for the input, loads the volume and adds the label objects
 * after it. The other functions name the input files for messages, report on stderr and turn a
 * preset's name into its file.
 */
#include "cli/ImportOptions.h"

#include <cstdio>
#include <set>

#include "cli/ProgressBar.h"
#include "import/TransferFunctionPresets.h"

namespace Pramo::Cli {

const char* const ImportArguments::HELP =
    "\n"
    "  VOLUME may also be a NIfTI (.nii, .nii.gz), NRRD (.nrrd, .nhdr) or MetaImage (.mha, .mhd)\n"
    "  file or a folder of a DICOM series; it is imported as `pramo-cli import` does:\n"
    "  --label-map FILE           a label map on the volume's grid: its labels become objects\n"
    "  --label-names FILE         its label table (VALUE NAME lines, FreeSurfer's colour table)\n"
    "  --pick V,...               the labels to take, at most 15, in key order (default all, or\n"
    "                             the 15 largest)\n"
    "  --window LOW:HIGH | ct     map LOW..HIGH onto 0..4095 (ct: -1024:3071, HU + 1024)\n"
    "  --as-is                    keep whole values within 0..4095 as they are\n"
    "  --series UID               the DICOM series of a folder that holds several\n"
    "  --allow-gaps               read a DICOM series with missing slices, each filled with a copy\n"
    "                             of its nearest slice (and say so), instead of refusing it\n";

namespace {

// The length is tested first because size() - 4 would wrap around for a shorter name.
bool endsWithDat(const std::string& n_Name) {
  const std::string lower = toLowerAscii(n_Name);
  return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".dat") == 0;
}

// For "-1000:400" the colon is found at index 5, giving -1000 and 400. An empty text or ":5" has
// no colon after its first character and is refused.
Import::DensityRule parseWindow(const std::string& n_Text) {
  if (n_Text == "ct") return Import::DensityRule::ct();
  // The separator is the first ':' after the first character, so that a negative low end works.
  const size_t colon = n_Text.find(':', 1);
  if (colon == std::string::npos)
    throw UsageError("The window \"" + n_Text + "\" of --window is not LOW:HIGH or ct.");
  const double low = parseDouble(n_Text.substr(0, colon), "--window");
  const double high = parseDouble(n_Text.substr(colon + 1), "--window");
  try {
    return Import::DensityRule::window(low, high);
  } catch (const Error& e) {
    // The rule's own objection to the two numbers is passed on as a usage error, since they came
    // from the command line.
    throw UsageError(std::string(e.what()) + ".");
  }
}

// Keeps the order given, which becomes the order of the objects' keys: "7,3" puts label 7 before
// label 3. An empty item, as after a trailing comma, goes to parseInteger like the others.
std::vector<int64_t> parsePick(const std::string& n_Text) {
  std::vector<int64_t> values;
  std::set<int64_t> seen;
  size_t start = 0;
  while (true) {
    const size_t comma = n_Text.find(',', start);
    const std::string item =
        n_Text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const int64_t value = parseInteger(item, "--pick", INT64_MIN, INT64_MAX);
    if (value == 0) throw UsageError("--pick cannot take the label 0: it is the background of a label map.");
    if (!seen.insert(value).second) throw UsageError("--pick names the label " + item + " twice.");
    values.push_back(value);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // Tested after the loop so that the message can tell how many labels were named.
  if (values.size() > Import::MAXOBJECTS) {
    throw UsageError("--pick names " + std::to_string(values.size()) +
                     " labels, but a data set holds at most 15 objects besides the general one.");
  }
  return values;
}

}  // namespace

// Returns false without taking anything from n_Arguments when the option is not one of these, so
// that the caller can go on to judge it. Options with a value take it from n_Arguments.
bool ImportArguments::consume(const std::string& n_Option, Arguments& n_Arguments) {
  if (n_Option == "--label-map") {
    options.labelMap = n_Arguments.value(n_Option);
  } else if (n_Option == "--label-names") {
    options.labelNames = n_Arguments.value(n_Option);
  } else if (n_Option == "--pick") {
    options.pick = parsePick(n_Arguments.value(n_Option));
  } else if (n_Option == "--window" || n_Option == "--as-is") {
    if (densityGiven) throw UsageError("Give one density rule: --window or --as-is, once.");
    // Kept apart from the rule itself, so that loadInput() can tell a rule that was given from the
    // default.
    densityGiven = true;
    options.density =
        n_Option == "--as-is" ? Import::DensityRule::asIs() : parseWindow(n_Arguments.value(n_Option));
  } else if (n_Option == "--series") {
    options.series = n_Arguments.value(n_Option);
  } else if (n_Option == "--allow-gaps") {
    options.allowGaps = true;
  } else {
    return false;
  }
  return true;
}

// Cannot be part of consume(), because --label-names and --pick may stand before the --label-map
// they need.
void ImportArguments::check() const {
  if (!options.labelMap && options.labelNames) throw UsageError("--label-names needs a --label-map.");
  if (!options.labelMap && !options.pick.empty()) throw UsageError("--pick needs a --label-map.");
}

std::vector<std::pair<std::string, std::string>> inputFilesOf(const std::string& n_Input,
                                                              const ImportArguments& n_Import) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const Import::InputFile& file : Import::Importer(n_Import.options).inputFiles(n_Input)) {
    // The words are compared with the importer's own, so a change of wording there must be
    // followed here. A label table named by its option is shown with that option, while one the
    // importer found by itself falls through to the last branch and is shown with its path alone.
    std::string what = file.what;
    if (what == "the label map")
      what += " --label-map " + file.path;
    else if (what == "the label table" && n_Import.options.labelNames)
      what += " --label-names " + file.path;
    else if (what != "the volume")
      what += " " + file.path;
    files.emplace_back(what, file.path);
  }
  return files;
}

std::function<void(const std::string&)> reportOnStderr(bool n_Quiet) {
  // Quiet gives a function that does nothing rather than an empty one, so it can be called without
  // a test.
  if (n_Quiet) return [](const std::string&) {};
  return [](const std::string& n_Line) { std::fprintf(stderr, "import: %s\n", n_Line.c_str()); };
}

void loadInput(VolumeSession& n_Session, const std::string& n_Input, const ImportArguments& n_Import,
               uint8_t n_GradientEstimationMode, const std::shared_ptr<Interfaces::IProgressWin>& n_Progress,
               const std::function<void(const std::string&)>& n_Report) {
  n_Import.check();
  // Other endings go to the loader as well, which refuses them as the application does.
  if (endsWithDat(n_Input) || !Import::Importer::isImportable(n_Input)) {
    // Only the density, series and gap options are refused for a volume file; a label map may
    // accompany it.
    if (n_Import.densityGiven) {
      throw UsageError(
          "--window and --as-is apply to imported volumes (NIfTI, NRRD, MetaImage, DICOM), not to " +
          n_Input + ".");
    }
    if (n_Import.options.series)
      throw UsageError("--series applies to a DICOM folder, not to " + n_Input + ".");
    if (n_Import.options.allowGaps)
      throw UsageError("--allow-gaps applies to a DICOM folder, not to " + n_Input + ".");
  }
  Scenes::Scene::Source source;
  source.Volume = n_Input;
  source.Import = n_Import.options;
  // Remains empty when there is no label map; the volume is then the whole input.
  std::optional<Import::LabelObjects> labels;
  n_Session.loadSource(source, n_GradientEstimationMode, n_Progress, n_Report, labels);
  if (!labels) return;
  // The objects are added after the volume and in their own order, which decides their keys.
  for (size_t i = 0; i < labels->objects().size(); ++i) n_Session.addLabelObject(*labels, i, n_Progress);
}

std::string transferFunctionFileOf(const std::string& n_Value) {
  const std::string prefix = "preset:";
  // Only a value that begins with the prefix names a preset; anything else is returned unchanged
  // as a file name.
  if (n_Value.rfind(prefix, 0) != 0) return n_Value;
  const std::string id = n_Value.substr(prefix.size());
  if (const auto file = Import::presetFile(id)) return *file;
  std::string known;
  for (const auto& preset : Import::transferFunctionPresets())
    known += std::string(known.empty() ? "" : ", ") + preset.id;
  // Two failures are told apart: an id in the list whose file was not found is an Error naming the
  // folders searched, while an id not in the list is a usage error naming the known ones.
  bool listed = false;
  for (const auto& preset : Import::transferFunctionPresets()) listed = listed || id == preset.id;
  if (listed) {
    std::string folders;
    for (const std::string& folder : Import::presetFolders()) folders += "\n  " + folder;
    throw Error("The preset " + id + " is not installed; it was looked for in:" + folders);
  }
  throw UsageError("Unknown transfer-function preset \"" + id + "\"; the presets are " + known + ".");
}

}  // namespace Pramo::Cli
