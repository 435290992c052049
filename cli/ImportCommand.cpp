/*
 * Carries out the import subcommand: it turns a medical image and an optional label map into a set
 * of volume, mask, scene and manifest files. The arguments are read and checked first, then the
 * input files are listed and the volume is imported in memory. After the output names have been
 * compared with the inputs, the files are staged and put in place by one commit. The lines about
 * the result go to stdout only after that commit, so they describe a set that is in its folder.
 */
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/ImportOptions.h"
#include "cli/ProgressBar.h"
#include "cli/RenderArguments.h"
#include "import/Importer.h"
#include "scene/FirstLook.h"
#include "scene/SceneFile.h"
#include "scene/SceneSetup.h"
#include "volume/DataLoader.h"
#include "volume/VoxelSpacing.h"

namespace Pramo::Cli {

namespace {

namespace fs = std::filesystem;

/// NAME.manifest.txt lists the files of NAME's set, the manifest last to arrive.
constexpr const char* MANIFESTENDING = ".manifest.txt";

/// The text on one line of the manifest.
std::string oneLine(std::string n_Text) {
  // A line break in the input's path would split the manifest's first line in two; a path "a",
  // line break, "b" is written as "a?b".
  for (char& c : n_Text)
    if (c == '\n' || c == '\r') c = '?';
  return n_Text;
}

// The limits in this text, such as 15 objects and 0..4095, are written out and do not follow the
// constants in the code, so a change there needs one here.
constexpr const char* IMPORTHELP =
    "Usage: pramo-cli import INPUT -o DIR [--label-map FILE] [--label-names FILE] [--pick V,...]\n"
    "                        [--window LOW:HIGH | ct | --as-is] [--series UID] [--allow-gaps] [--scene]\n"
    "                        [--quiet]\n"
    "\n"
    "Reads a NIfTI (.nii, .nii.gz), NRRD (.nrrd, .nhdr) or MetaImage (.mha, .mhd) file, or the\n"
    "DICOM series of a folder, and writes DIR/NAME.dat (NAME: the input's name without its\n"
    "endings), with a label map one DIR/OBJECT.mask per object, named after the object so that\n"
    "loading the mask proposes that name again, with --scene DIR/NAME.pramo, a scene of the volume\n"
    "and its objects with their names (pramo NAME.pramo and render --scene open it), and\n"
    "DIR/NAME.manifest.txt, which lists them with their sizes. Prints what it did on stdout.\n"
    "\n"
    "The set is written into a new folder beside DIR and replaces the old files as a whole: where\n"
    "DIR holds other files too, they are moved in one by one, NAME.manifest.txt removed first and\n"
    "put in last, and a failure puts the old files back. A failure leaves no folder made for it.\n"
    "\n"
    "Densities: by default the data's minimum..maximum maps linearly onto 0..4095,\n"
    "d = round((v - min) * 4095 / (max - min)) with halves to even; --window maps LOW..HIGH\n"
    "instead (values outside are clamped), --window ct is -1024..3071 (Hounsfield units + 1024),\n"
    "and --as-is keeps whole values that already lie within 0..4095.\n"
    "\n"
    "Orientation: the voxels are reordered by the file's direction cosines so that x grows\n"
    "towards the patient's left, y towards inferior and z towards posterior: the standard view\n"
    "along +Z looks at the face, the top of the head up, the patient's left on the picture's\n"
    "right. Nothing is resampled. The .dat file holds no spacing: it is reported, the scene of\n"
    "--scene keeps it, and render --spacing X,Y,Z gives it back, so that pictures are in proportion.\n"
    "\n"
    "Label maps: each label value other than 0 becomes an object, at most 15 (--pick chooses,\n"
    "else the 15 largest are taken and the rest reported). Names come from --label-names, the\n"
    "header (NRRD segment entries), a side file (for aal.nii.gz: aal.nii.txt or aal.txt, or the\n"
    "text file NIfTI's aux_file names), else \"label N\". A label map on another grid is refused.\n"
    "A DICOM folder of several series lists them; --series picks one. A series with missing slices\n"
    "is refused unless --allow-gaps fills them; slices at one place are always refused.\n"
    "\n"
    "  -o, --output DIR           the folder to write into (made where missing)\n"
    "  --label-map FILE           a label map on the volume's grid\n"
    "  --label-names FILE         its label table\n"
    "  --pick V,...               the labels to take, in key order\n"
    "  --window LOW:HIGH | ct     the density window\n"
    "  --as-is                    keep the values\n"
    "  --series UID               the DICOM series\n"
    "  --allow-gaps               fill missing DICOM slices with copies of their nearest slices\n"
    "  --scene                    also write DIR/NAME.pramo: the volume and its objects as they are\n"
    "                             after loading (default pipelines of the configuration, the view\n"
    "                             along +Z)\n"
    "  --quiet                    no progress bar\n";

}  // namespace

// Returns EXIT_OK for the help and for a finished import; wrong usage, failures and Ctrl-C leave
// by exceptions, on which the caller relies for the exit status.
int runImport(Arguments& n_Arguments) {
  std::string input, output;
  ImportArguments import;
  bool quiet = false, scene = false;
  while (!n_Arguments.empty()) {
    const std::string argument = n_Arguments.next();
    if (argument == "--help" || argument == "-h") {
      std::fputs(IMPORTHELP, stdout);
      return EXIT_OK;
    } else if (argument == "-o" || argument == "--output") {
      // Given twice, the last folder counts.
      output = n_Arguments.value(argument);
    } else if (argument == "--quiet") {
      quiet = true;
    } else if (argument == "--scene") {
      scene = true;
    } else if (import.consume(argument, n_Arguments)) {
    } else if (!argument.empty() && argument[0] == '-') {
      // The shared import options are tried before this test, since they begin with '-' as well
      // and would be refused here. A lone "-" is refused too; an empty argument gets past but
      // leaves the input empty.
      throw UsageError("Unknown option " + argument + ".");
    } else if (input.empty()) {
      input = argument;
    } else {
      throw UsageError("Only one input may be given, not also " + argument + ".");
    }
  }
  // Checked after the loop, so that the input and the options may come in any order.
  if (input.empty()) throw UsageError("The input file or DICOM folder INPUT is missing.");
  if (output.empty()) throw UsageError("The output folder -o DIR is missing.");
  import.check();
  // The test ignores case, so HEAD.DAT is refused as well.
  if (toLowerAscii(input).ends_with(".dat"))
    throw UsageError(input + " is a Pramo volume already; there is nothing to import.");

  // Every file the import reads is known before it starts, so that no file it writes replaces one.
  const auto inputs = inputFilesOf(input, import);
  auto progress = std::make_shared<ProgressBar>(!quiet && ProgressBar::stderrIsTerminal());
  const auto volume = Import::Importer(import.options).importVolume(input, progress.get());
  progress->Close();
  // Nothing has been written up to here, so giving up needs no tidying.
  if (!volume || ProgressBar::interrupted()) throw Cancelled();
  {
    // Each entry pairs the words for a message with the path that is compared.
    std::vector<std::pair<std::string, std::string>> outputs;
    const auto add = [&](const std::string& n_Name) {
      const std::string file = (fs::path(output) / n_Name).string();
      outputs.emplace_back("The file " + file, file);
    };
    // Must be the same expression as the name made for the staged set below, or another file than
    // the one written would be compared with the inputs.
    add(Import::objectName(volume->name, 0) + ".dat");
    if (volume->labels)
      for (const auto& object : volume->labels->objects()) add(object.name + ".mask");
    // Runs before the staging folder is set up. The masks' names come from the label map, so this
    // comparison has to wait until the import is done.
    refuseOverwritingInputs(inputs, outputs);
  }

  // The set is staged beside the folder and put in place as a whole, with its manifest last, so
  // that a failure or Ctrl-C leaves the old set and no folder of its own.
  StagedFolder folder(output, "The output folder " + output);
  const std::string name = Import::objectName(volume->name, 0);
  std::vector<std::string> written;
  const auto& d = volume->dimensions;
  std::string manifest = "Pramo volume of " + std::to_string(d[0]) + " x " + std::to_string(d[1]) + " x " +
                         std::to_string(d[2]) + " voxels imported from " + oneLine(input) + "\n";
  // Keeps three records in step for each file: its staged bytes, its manifest line and its line
  // for stdout. A head.dat of 1000 bytes gives the manifest line "head.dat 1000". The printed path
  // is the one in the output folder, where the file stands after the commit.
  const auto add = [&](const std::string& n_File, const std::string& n_Bytes, const std::string& n_What) {
    folder.add(n_File, n_Bytes);
    manifest += n_File + " " + std::to_string(n_Bytes.size()) + "\n";
    written.push_back("wrote " + (fs::path(output) / n_File).string() + " (" + n_What + ")");
  };
  add(name + ".dat", volume->volumeFileBytes(),
      std::to_string(d[0]) + " x " + std::to_string(d[1]) + " x " + std::to_string(d[2]) + " voxels");
  if (volume->labels) {
    const auto& objects = volume->labels->objects();
    for (size_t i = 0; i < objects.size(); ++i) {
      // Masks are counted from 0 here but objects from 1, because object 0 is the general one: the
      // mask at i = 0 is reported as object 1.
      add(objects[i].name + ".mask", volume->labels->maskFileBytes(i),
          "object " + std::to_string(i + 1) + ", label " + std::to_string(objects[i].value) + ", " +
              std::to_string(objects[i].voxels) + " voxels");
    }
  }
  if (scene) {
    // The scene as the window has it once the volume and the masks are loaded in order.
    applyConfiguration(std::nullopt);
    // Entry 0 is the general object. The masks follow in the order of the label objects, so that
    // an object's place in the scene matches the number reported for it above.
    std::vector<Scenes::Scene::Object> objects(1);
    objects[0].Name = Volume::DataLoader::GeneralDescription;
    if (volume->labels) {
      for (const auto& label : volume->labels->objects()) {
        Scenes::Scene::Object object;
        object.SourceKind = Scenes::Scene::Object::Kind::Mask;
        // Names the file in the output folder and not in the staging folder, which the scene
        // outlives.
        object.MaskFile = (fs::path(output) / (label.name + ".mask")).string();
        object.Name = label.name;
        objects.push_back(object);
      }
    }
    Scenes::Scene::Source source;
    source.Volume = (fs::path(output) / (name + ".dat")).string();
    // The .dat file holds no spacing: the scene keeps the header's, and its camera fits it.
    if (volume->spacing != Volume::UNITSPACING) source.Spacing = volume->spacing;
    // The camera is fitted to the scaled dimensions. Without a spacing in the source, value_or
    // puts the unit spacing in its place.
    const Scenes::Scene described = Scenes::sceneAfterLoading(
        source,
        Volume::renderDimensions(volume->dimensions,
                                 Volume::relativeSpacing(source.Spacing.value_or(Volume::UNITSPACING))),
        objects, static_cast<int16_t>(Volume::DataLoader::CanvasSize), Tools::Color(255, 255, 255).ToArgb());
    std::error_code absolute;
    // The general object is left out of the count: three labels make four entries and are reported
    // as 3 objects.
    add(name + ".pramo", Scenes::SceneFile::write(described, fs::absolute(output, absolute).string()),
        "the scene of the volume and its " + std::to_string(objects.size() - 1) + " objects");
  }
  const std::string manifestFile = name + MANIFESTENDING;
  // Handed over after the last add(), when the text has a line for each of the other files; the
  // manifest does not list itself.
  folder.manifest(manifestFile, manifest);
  written.push_back("wrote " + (fs::path(output) / manifestFile).string() + " (the list of the set)");
  // The last chance to stop on Ctrl-C with the old set untouched, since the next call begins to
  // replace it.
  throwIfCancelled();
  folder.commit();

  for (const std::string& line : volume->report) std::printf("%s\n", line.c_str());
  // The transfer function the volume gets when the window or render reads it without one given.
  std::vector<uint64_t> histogram(Volume::DataLoader::DensityScope, 0);
  // Widening the first factor makes the whole product 64 bits wide: 2048 x 2048 x 1024 voxels are
  // 4294967296, one more than 32 bits can hold.
  const uint64_t voxels = static_cast<uint64_t>(d[0]) * d[1] * d[2];
  // A density beyond the last bin is counted in the last bin, which keeps the index within the
  // histogram; with 4096 bins, 5000 would count in bin 4095.
  for (uint64_t i = 0; i < voxels; ++i)
    ++histogram[std::min<size_t>(volume->density(i), histogram.size() - 1)];
  // The preset depends on the density rule and on this histogram; where none fits, no line is
  // printed.
  if (const auto preset = Scenes::FirstLook::presetFor(import.options.density, true, histogram))
    std::printf("%s\n", preset->reportLine().c_str());
  for (const std::string& line : written) std::printf("%s\n", line.c_str());
  return EXIT_OK;
}

}  // namespace Pramo::Cli
