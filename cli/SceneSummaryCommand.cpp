/*
 * Prints a description of one scene file to stdout. All arguments are read before the file is
 * opened, so an unknown option, a second file or a missing one ends in a UsageError with nothing
 * loaded.
 */
#include <cstdio>
#include <string>

#include "cli/Commands.h"
#include "scene/SceneFile.h"

namespace Pramo::Cli {

namespace {

constexpr const char* SCENEHELP =
    "Usage: pramo-cli scene SCENE.pramo\n"
    "\n"
    "Reads a scene file as render --scene does (every value checked, the files it names not yet\n"
    "read) and describes it on stdout: the volume, the casting mode and resolution, every object\n"
    "with its pipeline, importance and source, the view direction and the saved views.\n"
    "\n"
    "A scene is written by render --save-scene FILE (the scene the options describe) and by\n"
    "import --scene (the imported volume and its label objects); render --scene and animate\n"
    "--scene render it.\n";

}  // namespace

int runSceneSummary(Arguments& n_Arguments) {
  std::string file;
  while (!n_Arguments.empty()) {
    const std::string argument = n_Arguments.next();
    // Help wins as soon as it is reached, even behind a scene name: "a.pramo --help" prints the
    // help and returns EXIT_OK without loading a.pramo.
    if (argument == "--help" || argument == "-h") {
      std::fputs(SCENEHELP, stdout);
      return EXIT_OK;
    }
    if (!argument.empty() && argument[0] == '-') throw UsageError("Unknown option " + argument + ".");
    if (!file.empty()) throw UsageError("Only one scene may be given, not also " + argument + ".");
    file = argument;
  }
  if (file.empty()) throw UsageError("The scene file SCENE.pramo is missing.");
  const Scenes::Scene scene = Scenes::SceneFile::load(file);
  // The version shown is the constant of Scenes::Scene, not a value taken from the loaded scene.
  std::printf("scene: %s (version %d)\n%s", file.c_str(), Scenes::Scene::VERSION,
              Scenes::SceneFile::summary(scene).c_str());
  return EXIT_OK;
}

}  // namespace Pramo::Cli
