#include <tbb/global_control.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Distribution.h"
#include "cli/FrameSplit.h"
#include "cli/HardwareSession.h"
#include "cli/ProgressBar.h"
#include "cli/RenderArguments.h"
#include "cli/SceneCommand.h"
#include "cli/VolumeSession.h"
#include "display/DrawModelGLSW.h"
#include "display/PictureWriter.h"
#include "engine/ImagePlane.h"
#include "engine/RendererSW.h"
#include "math/Numbers.h"
#include "math/Parallel.h"
#include "models/Light.h"
#include "scene/FirstLook.h"
#include "scene/MachineFactory.h"
#include "scene/RenderSetup.h"
#include "scene/SceneFile.h"
#include "scene/SceneSetup.h"
#include "settings/XMLParser.h"
#include "volume/DataLoader.h"
#include "volume/Transferfunction.h"

namespace Pramo::Cli {

namespace {

using Volume::DataStructures::Transferfunction;
using VolumeRenderer::SWVolumeRenderer::RenderSetup;

// Far beyond any useful sampling; a distance that needs more samples per ray would never finish.
constexpr double MAXSAMPLESPERRAY = 16777216.0;

double millisecondsSince(std::chrono::steady_clock::time_point n_Start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - n_Start).count();
}

/// A transfer-function file as the main window loads it into its input function: the ".xml"
/// check, the file, then the look-up tables for DensityScope densities.
std::shared_ptr<Transferfunction> loadInputTransferFunction(const std::string& n_File) {
  requireXmlName(n_File);
  try {
    auto tf = Tools::XMLParser(n_File).load_Transferfunction();
    tf->calculateOpacityFrequency(Volume::DataLoader::DensityScope);
    tf->calculateColorFrequency(Volume::DataLoader::DensityScope);
    return tf;
  } catch (...) {
    std::throw_with_nested(Error("Error by reading the Transfer Function-File " + n_File));
  }
}

/// Refuses a sampling distance so small that a ray, or the whole render, would take more samples
/// than is sensible.
void refuseExcessiveWork(const Volume::DataStructures::Dimensions& n_Dimensions, int64_t n_RaysPerSide,
                         double n_SamplingDistance, bool n_Importance, double n_MaxSamples) {
  const double x = n_Dimensions[0], y = n_Dimensions[1], z = n_Dimensions[2];
  const double diagonal = std::sqrt(x * x + y * y + z * z);
  if (!(diagonal / n_SamplingDistance <= MAXSAMPLESPERRAY)) {
    throw UsageError("The sampling distance " + formatSignificant(n_SamplingDistance, 9) +
                     " is too small for this volume: a ray through it would take more than " +
                     std::to_string(static_cast<int64_t>(MAXSAMPLESPERRAY)) + " samples.");
  }
  const double samples = workEstimate(n_Dimensions, n_RaysPerSide, n_SamplingDistance, n_Importance);
  if (samples > n_MaxSamples) {
    const double perRay = std::floor(diagonal / n_SamplingDistance) + 1.0;
    throw UsageError("The render would take up to " + formatSignificant(samples, 3) + " samples (" +
                     std::to_string(n_RaysPerSide) + " x " + std::to_string(n_RaysPerSide) +
                     " rays of up to " + formatSignificant(perRay, 9) + " samples each" +
                     (n_Importance ? ", and the footprint pass as many" : "") + "), more than " +
                     formatSignificant(n_MaxSamples, 9) +
                     "; give a larger sampling distance or a lower resolution, or raise the bound with "
                     "--max-samples.");
  }
}

/// The tool-bar steps in order. A zoom that rounds a side of the plane to 0 voxel units would give
/// every ray the same origin: refused.
void applyCameraSteps(const std::vector<CameraStep>& n_Steps, RenderSetup::ImagePlane& n_Plane,
                      RenderSetup::Light& n_Light) {
  int64_t zoomSteps = 0;
  for (const CameraStep& step : n_Steps) {
    if (step.kind == CameraStep::Rotate) {
      RenderSetup::rotateViewPoint(n_Plane, n_Light, step.rotation());
    } else if (step.kind == CameraStep::LightRotate) {
      RenderSetup::rotateLight(n_Light, step.rotation());
    } else {
      for (int64_t i = 0; i < std::llabs(step.zoom); ++i) {
        RenderSetup::zoomStep(n_Plane, step.zoom > 0);
        ++zoomSteps;
        if (n_Plane.Width() == 0.0 || n_Plane.Heigth() == 0.0) {
          throw UsageError("The zoom is refused: after " + std::to_string(zoomSteps) +
                           " zoom steps the width or height of the image plane rounds to 0 voxel "
                           "units, and every ray would leave from the same point.");
        }
      }
    }
  }
}

/// The object a key or a name names; throws UsageError naming the objects there are.
size_t objectNamed(const Scenes::Scene& n_Scene, const std::string& n_Object, const char* n_Option) {
  int64_t key = 0;
  if (Tools::parseInteger(n_Object, 0, 15, key) == Tools::NumberStatus::Ok &&
      static_cast<size_t>(key) < n_Scene.Objects.size())
    return static_cast<size_t>(key);
  for (size_t i = 0; i < n_Scene.Objects.size(); ++i)
    if (n_Scene.Objects[i].Name == n_Object) return i;
  std::string names;
  for (size_t i = 0; i < n_Scene.Objects.size(); ++i)
    names += (i ? ", " : "") + std::to_string(i) + " \"" + n_Scene.Objects[i].Name + "\"";
  throw UsageError(std::string("The object \"") + n_Object + "\" of " + n_Option +
                   " is none of the objects (" + names + ").");
}

}  // namespace

int runScene(Arguments& n_Arguments, SceneCommand* n_Command) {
  const RenderArguments a = RenderArguments::parse(n_Arguments, n_Command);
  if (a.help) {
    std::fputs(n_Command ? n_Command->help() : RENDERHELP, stdout);
    std::fputs(ImportArguments::HELP, stdout);
    return EXIT_OK;
  }
  if (n_Command)
    if (const auto status = n_Command->beforeWork()) return *status;
  // Refuse an unknown picture format, and an output that would replace an input or the other
  // output, before any work is done.
  const auto format = n_Command ? Tools::OpenGLTools::PictureWriter::PictureFormat::TIFF
                                : Tools::OpenGLTools::PictureWriter::chooseFormat(a.output);
  auto outputs = a.outputs();
  if (n_Command) {
    const auto replaced = n_Command->outputs();
    outputs.insert(outputs.end(), replaced.begin(), replaced.end());
  }
  refuseOverwritingInputs(a.inputs(configurationFile(a.config)), outputs);

  // --threads bounds every parallel pass of the process, the gradient pass included.
  std::optional<tbb::global_control> threadLimit;
  if (a.threads > 0)
    threadLimit.emplace(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(a.threads));
  const int threadsUsed = Tools::workerSlots(static_cast<int>(a.threads));
  // In a job of several processes render splits the frame; the other processes say nothing.
  Distribution* const job = distribution();
  std::optional<FrameSplit> split;
  if (!n_Command && job != nullptr && job->size() > 1) split.emplace(*job);
  const bool quiet = a.quiet || (job != nullptr && job->rank() != 0);

  using Clock = std::chrono::steady_clock;
  const auto loadStart = Clock::now();
  applyConfiguration(a.config);
  // Transfer-function files before the volume, so that a bad one is refused at once; one load
  // per file, shared by the pipelines that name it as one input function is.
  std::map<std::string, std::shared_ptr<Transferfunction>> inputFunctions;
  for (const PipelineArgument& pipeline : a.pipelines)
    if (pipeline.tfFile && !inputFunctions.count(*pipeline.tfFile))
      inputFunctions[*pipeline.tfFile] = loadInputTransferFunction(*pipeline.tfFile);

  // A scene's fields, or the window's state right after loading; the options given override them.
  std::optional<Scenes::Scene> stored;
  if (a.scene) {
    stored = Scenes::SceneFile::load(*a.scene);
    // The scene's pipelines were built for its density scope, and so are the volume's histograms.
    Volume::DataLoader::DensityScope = stored->DensityScope;
  }
  const auto given = [&](const char* n_Option) { return a.given.count(n_Option) > 0; };
  double hardwareStartMs = 0.0;
  const Scenes::Scene::Machine machineKind =
      a.renderer.value_or(stored ? stored->MachineKind : Scenes::Scene::Machine::Software);
  if (machineKind == Scenes::Scene::Machine::Hardware) {
    if (split)
      throw UsageError(
          "The hardware renderer renders whole frames in one process; give --renderer software "
          "to share a frame among the job's processes.");
    // Before the volume is read: a program that cannot render here says so at once.
    const auto start = Clock::now();
    HardwareSession::require();
    hardwareStartMs = millisecondsSince(start);
  }
  const Scenes::ViewBookmark* bookmark = nullptr;
  if (stored && a.viewName && !Scenes::standardViewNamed(*a.viewName)) {
    bookmark = stored->view(*a.viewName);
    if (bookmark == nullptr) {
      std::string names;
      for (const auto& view : stored->Views) names += (names.empty() ? "" : ", ") + view.Name;
      throw UsageError("The scene " + *a.scene + " has no view \"" + *a.viewName + "\" (its views: " +
                       (names.empty() ? "none" : names) + "; the standard views: x, y, z, -x, -y, -z).");
    }
  }

  auto settings = stored ? stored->Settings : RenderSetup::MachineSettings::fromDefaults();
  if (!stored || given("--gradient-method")) settings.GradientEstimationMode = a.gradientMethod;
  if (a.densityInterp) settings.DensityInterpolationMode = *a.densityInterp;
  if (a.gradientInterp) settings.GradientInterpolationMode = *a.gradientInterp;
  if (a.idInterp) settings.VoxelIDInterpolationMode = *a.idInterp;
  if (a.sampling) settings.SamplingDistance = *a.sampling;
  if (a.opacityThreshold) settings.OpacityThreshold = *a.opacityThreshold;
  if (a.gradientThreshold) settings.GradientThreshold = *a.gradientThreshold;
  if (a.crop) settings.Clipping.CropBox = *a.crop;
  if (a.clips) settings.Clipping.Planes = *a.clips;
  if (!stored || given("--mode")) {
    // Importance without two-level cannot be chosen in the window: importance means both flags.
    settings.TwoLevelRendering = a.mode != "normal";
    settings.ImportanceDrivenRendering = a.mode == "importance";
  }
  const auto r = static_cast<int16_t>(
      a.resolution.value_or(stored ? stored->resolution() : Volume::DataLoader::CanvasSize));
  // Camera and light: the scene's (or a view of it), or as the window has them after the volume
  // became ready; then the tool-bar steps.
  const auto cameraAndLight = [&](const Volume::DataStructures::Dimensions& n_Dimensions) {
    std::shared_ptr<RenderSetup::ImagePlane> plane;
    std::shared_ptr<RenderSetup::Light> light = stored ? (bookmark ? bookmark->Light : stored->Light).create()
                                                       : RenderSetup::createReadyLight(a.lightColor.ToArgb());
    if (stored && !a.viewName) {
      plane = stored->Camera.create();
    } else if (bookmark != nullptr) {
      plane = bookmark->Camera.create();
    } else {
      plane = RenderSetup::createStandardView(a.view, n_Dimensions, r);
    }
    if (stored && (bookmark != nullptr || !a.viewName) && a.resolution) {
      // As the window's resolution control changes the camera.
      plane->Resolution(r);
      plane->calculateRayDistance();
    }
    if (stored && given("--light-color")) light->LightColor(a.lightColor.ToArgb());
    applyCameraSteps(a.steps, *plane, *light);
    return std::make_pair(plane, light);
  };

  auto progress = std::make_shared<ProgressBar>(!quiet && ProgressBar::stderrIsTerminal());
  VolumeSession session;
  const std::string volumeName = stored ? stored->VolumeSource.Volume : a.volume;
  if (split) {
    split->prepareLoad(
        session, volumeName,
        [&](const Volume::DataStructures::Dimensions& n_Dimensions) {
          return cameraAndLight(n_Dimensions).first;
        },
        settings.SamplingDistance, threadsUsed,
        [&] {
          // A volume file has no spacing of its own: the scene's or the option's.
          const auto spacing = a.spacing ? a.spacing : (stored ? stored->VolumeSource.Spacing : std::nullopt);
          const bool voxelUnits = a.voxelUnits || (stored && stored->VolumeSource.VoxelUnits);
          return voxelUnits || !spacing ? Volume::UNITSPACING : Volume::relativeSpacing(*spacing);
        }());
  }
  if (stored) {
    Scenes::Scene toLoad = *stored;
    toLoad.Settings.GradientEstimationMode = settings.GradientEstimationMode;
    session.loadScene(toLoad, progress, reportOnStderr(quiet));
  } else {
    loadInput(session, a.volume, a.import, a.gradientMethod, progress, reportOnStderr(quiet));
  }
  for (const MaskArgument& mask : a.masks) session.addMask(mask, progress);
  throwIfCancelled();
  if (split) split->completeLoad(*session.dataset());
  const double loadMs = millisecondsSince(loadStart) - session.gradientMilliseconds() - hardwareStartMs;
  auto data = session.dataset();
  // The spacing the volume renders with: the scene's or the file's, unless the options say.
  Scenes::Scene::Source spacingSource = stored ? stored->VolumeSource : session.session().source();
  if (a.spacing) spacingSource.Spacing = a.spacing;
  if (a.voxelUnits) spacingSource.VoxelUnits = true;
  Scenes::applySpacing(*data, spacingSource);
  const auto renderDims = data->renderDimensions();

  // The scene as the window leaves it after loading the volume and the masks in order (or as the
  // scene file has it, with the masks given added); then the given pipelines as an Assign builds
  // them, the importances, the camera and the light.
  Scenes::Scene scene = Scenes::sceneAfterLoading(session.session().source(), renderDims,
                                                  session.session().objects(), r, a.lightColor.ToArgb());
  if (!stored) {
    // The first look the window gives the data set: the scan's preset, the label objects' colours.
    const auto& preset = session.session().preset();
    Scenes::FirstLook::apply(scene, *data, preset, session.session().labelColors());
    const bool generalGiven =
        std::any_of(a.pipelines.begin(), a.pipelines.end(),
                    [](const PipelineArgument& n_Pipeline) { return n_Pipeline.key == 0; });
    if (preset && !generalGiven) reportOnStderr(quiet)(preset->reportLine());
    // As the window enters two-level rendering when objects are added: label objects are shown
    // each with its own pipeline unless --mode says otherwise.
    const bool labels = std::any_of(scene.Objects.begin(), scene.Objects.end(), [](const auto& n_Object) {
      return n_Object.SourceKind == Scenes::Scene::Object::Kind::Label;
    });
    if (labels && !given("--mode")) settings.TwoLevelRendering = true;
  }
  if (stored) {
    const auto added = scene.Objects;
    const bool hadModel = scene.ImportanceModel.has_value();
    scene.Objects = stored->Objects;
    scene.Objects.insert(scene.Objects.end(),
                         added.begin() + static_cast<std::ptrdiff_t>(stored->Objects.size()), added.end());
    scene.ImportanceModel = stored->ImportanceModel;
    if (!scene.ImportanceModel && hadModel) scene.ImportanceModel = Scenes::Scene::ImportanceSettings{};
    scene.VolumeSource = stored->VolumeSource;
    scene.Views = stored->Views;
    scene.Background = stored->Background;
    scene.Canvas = stored->Canvas;
    scene.DensityScope = stored->DensityScope;
  }
  scene.VolumeSource.Spacing = spacingSource.Spacing;
  scene.VolumeSource.VoxelUnits = spacingSource.VoxelUnits;
  scene.Settings = settings;
  scene.MachineKind = machineKind;
  refuseExcessiveWork(renderDims, r, settings.SamplingDistance, settings.ImportanceDrivenRendering,
                      a.maxSamples);
  // The file of every object's last pipeline; one input function for every pipeline that names it.
  std::map<uint16_t, std::string> functionFiles;
  for (const PipelineArgument& pipeline : a.pipelines) {
    if (pipeline.key >= scene.Objects.size())
      throw Error("The pipeline names the object " + std::to_string(pipeline.key) +
                  ", which does not exist.");
    Scenes::Scene::Object& object = scene.Objects[pipeline.key];
    object.RenderMode = pipeline.code;
    object.Parameters = pipeline.parameters();
    object.TransferFunction.reset();
    functionFiles.erase(pipeline.key);
    if (!Scenes::usesTransferFunction(pipeline.code)) continue;
    if (pipeline.tfFile)
      functionFiles[pipeline.key] = *pipeline.tfFile;
    else
      object.TransferFunction = Scenes::TransferFunctionState::general(Volume::DataLoader::DensityScope);
  }
  std::map<std::string, size_t> owners;
  for (const auto& [key, file] : functionFiles) {
    Scenes::Scene::Object& object = scene.Objects[key];
    const auto [owner, first] = owners.emplace(file, key);
    if (!first) {
      object.SharesTransferFunctionOf = owner->second;
      continue;
    }
    object.TransferFunction = Scenes::TransferFunctionState::of(*inputFunctions.at(file));
    object.TransferFunction->File = file;
  }
  for (const std::string& object : a.clipKeep)
    scene.Objects[objectNamed(scene, object, "--clip-keep")].KeepWhole = true;
  for (const auto& [key, importance] : a.importances) {
    if (key >= scene.Objects.size())
      throw Error("The importance names the object " + std::to_string(key) + ", which does not exist.");
    scene.Objects[key].Importance = importance;
  }
  if (a.slope || a.gscale) {
    // The importance Assign; a field not given keeps its start value 1.0.
    scene.ImportanceModel = Scenes::Scene::ImportanceSettings{};
    scene.ImportanceModel->CountersinkSlope = a.slope.value_or(1.0);
    scene.ImportanceModel->GradientScale = a.gscale.value_or(1.0);
  }
  const auto [finalPlane, finalLight] = cameraAndLight(renderDims);
  scene.Camera = Scenes::CameraState::of(*finalPlane);
  scene.Light = Scenes::LightState::of(*finalLight);
  if (!stored || given("--background")) scene.Background = a.background;
  if (a.canvas) scene.Canvas = a.canvas;
  if (a.saveView) {
    const Scenes::ViewBookmark view{*a.saveView, scene.Camera, scene.Light};
    auto it = std::find_if(scene.Views.begin(), scene.Views.end(),
                           [&](const Scenes::ViewBookmark& n_View) { return n_View.Name == view.Name; });
    if (it == scene.Views.end())
      scene.Views.push_back(view);
    else
      *it = view;
  }
  // Written with the picture, so that a failure or Ctrl-C leaves neither.
  std::optional<StagedFile> sceneFile;
  if (a.saveScene) {
    std::error_code ec;
    const std::string folder = std::filesystem::absolute(*a.saveScene, ec).parent_path().string();
    sceneFile.emplace(*a.saveScene, Scenes::SceneFile::write(scene, folder));
  }
  const Scenes::PreparedScene prepared = Scenes::prepareScene(scene, data);
  auto plane = prepared.Plane;
  auto light = prepared.Light;

  if (n_Command) {
    SceneCommand::Scene built{data,         plane,       light, scene.Background, settings, r,
                              scene.Canvas, threadsUsed, quiet, a.stats,          progress};
    built.LoadMilliseconds = loadMs;
    built.GradientMilliseconds = session.gradientMilliseconds();
    built.Machine = machineKind;
    // What the software frames skip by is built once, before the first of them.
    const auto skippingStart = Clock::now();
    if (machineKind == Scenes::Scene::Machine::Software)
      Scenes::MachineFactory::prepareSkipping(*data, settings, threadsUsed);
    built.SkippingMilliseconds = millisecondsSince(skippingStart);
    return n_Command->run(built);
  }

  auto machine = Scenes::MachineFactory::create(prepared, scene.MachineKind);
  machine->setThreadCount(threadsUsed);
  progress->resetGUIItems("Rendering Process Control", settings.ImportanceDrivenRendering
                                                           ? "The footprint is being generated now"
                                                           : "The data is being rendered now");
  progress->Show();
  std::shared_ptr<Interfaces::FrameBuffer> frame;
  if (split) {
    frame = split->cast(*machine, *progress, threadsUsed);
    if (!frame) return EXIT_OK;  // process 0 writes the frame
  } else {
    machine->setProgressWin(progress);
    machine->render();
    frame = machine->getFrameBuffer();
  }
  throwIfCancelled();
  if (!frame) throw Cancelled();

  // Every output is encoded and staged first, so that a failure or Ctrl-C leaves none of them.
  const int32_t rays = r;
  const auto side = static_cast<int32_t>(scene.Canvas.value_or(rays));
  const QImage picture = Tools::OpenGLTools::DrawModelGLSW::GetBitmap(*frame, side, side, rays);
  StagedFile pictureFile(a.output, Tools::OpenGLTools::PictureWriter::encode(picture, format));
  std::optional<StagedFile> rawFile;
  if (a.raw) rawFile.emplace(*a.raw, std::string(frame->begin(), frame->end()));
  throwIfCancelled();
  pictureFile.commit();
  if (rawFile) rawFile->commit();
  if (sceneFile) sceneFile->commit();

  if (a.stats) {
    std::fprintf(
        stderr,
        "stats: load_ms=%.3f gradients_ms=%.3f footprint_ms=%.3f cast_ms=%.3f samples=%llu threads=%d%s\n",
        loadMs, session.gradientMilliseconds(), machine->footprintMilliseconds(), machine->castMilliseconds(),
        static_cast<unsigned long long>(machine->samplesVisited()), machine->threadCount(),
        (split ? split->statsText() : " peak_rss_kb=" + std::to_string(FrameSplit::peakMemoryKB())).c_str());
  }
  if (!quiet)
    std::fprintf(stderr, "Wrote %s (%d x %d pixels, %d rays per side)\n", a.output.c_str(), side, side, rays);
  return EXIT_OK;
}

int runRender(Arguments& n_Arguments) {
  if (n_Arguments.contains("--batch")) return runBatch(n_Arguments);
  return runScene(n_Arguments, nullptr);
}

}  // namespace Pramo::Cli
