#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cli/CliSupport.h"
#include "cli/ImportOptions.h"
#include "cli/VolumeSession.h"
#include "math/Color.h"
#include "math/Matrix4.h"
#include "scene/RenderSetup.h"
#include "scene/Scene.h"

namespace Pramo::Cli {

class SceneCommand;

/// One --pipeline: the object key, the code, its items and its transfer function.
struct PipelineArgument {
  uint16_t key = 0;
  int8_t code = 0;
  std::optional<std::string> tfFile;  // none: the general one
  /// The name=value items in the order given; each was checked when parsed.
  std::vector<std::pair<std::string, std::string>> items;

  /// KEY=PIPELINE; throws UsageError.
  static PipelineArgument parse(const std::string& n_Text);
  /// The tab's start values from the current defaults (after the configuration was applied), with
  /// the items set on them as an Assign takes them.
  VolumeRenderer::SWVolumeRenderer::RenderSetup::PipelineParameters parameters() const;
};

/// One tool-bar step of camera or light, in the order given.
struct CameraStep {
  enum Kind { Rotate, LightRotate, Zoom } kind;
  char axis = 'x';
  double radians = 0.0;
  int64_t zoom = 0;

  Tools::Matrix4 rotation() const;
};

/// The options of render, checked as far as they can be without reading a file.
struct RenderArguments {
  using RenderSetup = VolumeRenderer::SWVolumeRenderer::RenderSetup;

  /// The most camera options (--rotate, --light-rotate, --zoom) that one render takes.
  static constexpr size_t MAXCAMERASTEPS = 1000;
  /// The work a render may take without --max-samples: samples of all rays of all passes, as
  /// estimated by workEstimate().
  static constexpr double DEFAULTMAXSAMPLES = 1e10;

  bool help = false;
  std::string volume, output;
  /// --scene: the scene whose fields the other options override; --save-scene: where to write
  /// the scene the options describe.
  std::optional<std::string> scene, saveScene;
  /// --save-view: the name under which the saved scene keeps the camera and light of this render.
  std::optional<std::string> saveView;
  /// --view as given: a standard view's name, or a bookmark of the scene.
  std::optional<std::string> viewName;
  /// Every option given, by its name (for what overrides a scene's field).
  std::set<std::string> given;
  std::optional<std::string> config, raw;
  std::vector<MaskArgument> masks;
  /// The import options of a volume in another format (and its label map).
  ImportArguments import;
  std::vector<PipelineArgument> pipelines;
  std::vector<std::pair<uint16_t, uint16_t>> importances;
  std::string mode = "normal";
  /// --renderer: the machine that renders (none: the scene's, else the software machine).
  std::optional<Scenes::Scene::Machine> renderer;
  std::optional<double> slope, gscale, sampling, opacityThreshold, gradientThreshold;
  std::optional<int64_t> resolution, canvas;
  RenderSetup::StandardView view = RenderSetup::StandardView::AlongZ;
  std::vector<CameraStep> steps;
  std::optional<uint8_t> densityInterp, gradientInterp, idInterp;
  uint8_t gradientMethod = 1;
  Tools::Color background{0, 0, 0}, lightColor{255, 255, 255};
  /// --crop (none: the box removed), --clip (every plane given; none: the planes removed) and
  /// --clip-keep (object keys or names, resolved once the objects are known).
  std::optional<std::optional<VolumeRenderer::SWVolumeRenderer::ClipRegion::Box>> crop;
  std::optional<std::vector<VolumeRenderer::SWVolumeRenderer::ClipRegion::Plane>> clips;
  std::vector<std::string> clipKeep;
  int64_t threads = 0;
  double maxSamples = DEFAULTMAXSAMPLES;
  bool quiet = false, stats = false;
  /// --spacing: the voxel spacing to render with (a .dat file's, or in place of a header's);
  /// --voxel-units: render in voxel units whatever the spacing.
  std::optional<std::array<double, 3>> spacing;
  bool voxelUnits = false;

  /// Parses the arguments after "render"; throws UsageError. With --help only help is set. A
  /// command that takes render's scene options (n_Command) reads its own options first and needs
  /// no picture.
  static RenderArguments parse(Arguments& n_Arguments, SceneCommand* n_Command = nullptr);

  /// The files read (the import's every file, inputFilesOf), and the files written, for the check
  /// that no output replaces an input or another output (n_ConfigFile: the configuration that is
  /// applied, if any).
  std::vector<std::pair<std::string, std::string>> inputs(
      const std::optional<std::string>& n_ConfigFile) const;
  std::vector<std::pair<std::string, std::string>> outputs() const;
};

/// Refuses (UsageError) an output that names an input, or with n_AmongOutputs another output: the
/// same file under any name or link where it exists, else the same path.
void refuseOverwritingInputs(const std::vector<std::pair<std::string, std::string>>& n_Inputs,
                             const std::vector<std::pair<std::string, std::string>>& n_Outputs,
                             bool n_AmongOutputs = true);

/// An upper bound of the samples a render takes: rays × (diagonal / sampling distance + 1) for
/// every pass over the rays (two with the footprint pass of importance-driven casting).
double workEstimate(const Volume::DataStructures::Dimensions& n_Dimensions, int64_t n_RaysPerSide,
                    double n_SamplingDistance, bool n_Importance);

/// X,Y,Z of --spacing, each a positive number; throws UsageError.
std::array<double, 3> parseSpacing(const std::string& n_Text);

extern const char* const RENDERHELP;

}  // namespace Pramo::Cli
