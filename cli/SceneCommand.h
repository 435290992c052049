#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/CliSupport.h"
#include "math/Color.h"
#include "scene/RenderSetup.h"

namespace Pramo::VolumeRenderer::RenderPrimitives {
class ImagePlane;
class Light;
}  // namespace Pramo::VolumeRenderer::RenderPrimitives

namespace Pramo::Cli {

class ProgressBar;

/// A subcommand that takes render's scene options and does its own thing with the scene
/// (animate). runScene parses the scene options exactly as render does and builds the scene the
/// same way; the command adds its own options and takes over where render would cast.
class SceneCommand {
 public:
  /// The scene as render has it right before it builds its machine.
  struct Scene {
    std::shared_ptr<Volume::DataStructures::VolumeData> Data;
    std::shared_ptr<VolumeRenderer::RenderPrimitives::ImagePlane> Plane;
    std::shared_ptr<VolumeRenderer::RenderPrimitives::Light> Light;
    Tools::Color Background;
    VolumeRenderer::SWVolumeRenderer::RenderSetup::MachineSettings Settings;
    /// Rays per side.
    int16_t Resolution = 0;
    /// --canvas, when given.
    std::optional<int64_t> Canvas;
    int Threads = 0;
    bool Quiet = false;
    bool Stats = false;
    std::shared_ptr<ProgressBar> Progress;
    /// Wall time of reading the volume and masks, and of the gradient pass.
    double LoadMilliseconds = 0.0;
    double GradientMilliseconds = 0.0;
    /// The skipping structures built after loading, before the first frame.
    double SkippingMilliseconds = 0.0;
  };

  virtual ~SceneCommand() = default;
  virtual const char* help() const = 0;
  /// Takes one of its own options (and its value) and returns true; false for any other.
  virtual bool option(const std::string& n_Option, Arguments& n_Arguments) = 0;
  /// After every option was read, before any file is read: an exit status ends the command.
  virtual std::optional<int> beforeWork() = 0;
  /// The files it will replace, known after beforeWork(), for the check that none is an input.
  virtual std::vector<std::pair<std::string, std::string>> outputs() const { return {}; }
  virtual int run(Scene& n_Scene) = 0;
};

/// render's option parsing and scene building, handing the scene to n_Command (render itself
/// when null).
int runScene(Arguments& n_Arguments, SceneCommand* n_Command);

}  // namespace Pramo::Cli
