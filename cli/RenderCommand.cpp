#include <tbb/global_control.h>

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
#include "cli/ProgressBar.h"
#include "cli/RenderArguments.h"
#include "cli/SceneCommand.h"
#include "cli/VolumeSession.h"
#include "display/DrawModelGLSW.h"
#include "display/PictureWriter.h"
#include "engine/ImagePlane.h"
#include "engine/RendererSW.h"
#include "math/Parallel.h"
#include "models/Light.h"
#include "render/RenderMachineSW.h"
#include "render/RenderSetup.h"
#include "settings/XMLParser.h"
#include "volume/DataLoader.h"
#include "volume/Transferfunction.h"

namespace Pramo::Cli {

namespace {

using Volume::DataStructures::Transferfunction;
using VolumeRenderer::SWVolumeRenderer::RenderMachineSW;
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

  auto settings = RenderSetup::MachineSettings::fromDefaults();
  settings.GradientEstimationMode = a.gradientMethod;
  if (a.densityInterp) settings.DensityInterpolationMode = *a.densityInterp;
  if (a.gradientInterp) settings.GradientInterpolationMode = *a.gradientInterp;
  if (a.idInterp) settings.VoxelIDInterpolationMode = *a.idInterp;
  if (a.sampling) settings.SamplingDistance = *a.sampling;
  if (a.opacityThreshold) settings.OpacityThreshold = *a.opacityThreshold;
  if (a.gradientThreshold) settings.GradientThreshold = *a.gradientThreshold;
  // Importance without two-level cannot be chosen in the window: importance means both flags.
  settings.TwoLevelRendering = a.mode != "normal";
  settings.ImportanceDrivenRendering = a.mode == "importance";
  const auto r = static_cast<int16_t>(a.resolution.value_or(Volume::DataLoader::CanvasSize));
  // Camera and light as the window has them after the volume became ready, then the tool-bar steps.
  const auto cameraOf = [&](const Volume::DataStructures::Dimensions& n_Dimensions,
                            RenderSetup::Light& n_Light) {
    auto plane = RenderSetup::createStandardView(a.view, n_Dimensions, r);
    applyCameraSteps(a.steps, *plane, n_Light);
    return plane;
  };

  auto progress = std::make_shared<ProgressBar>(!quiet && ProgressBar::stderrIsTerminal());
  VolumeSession session;
  if (split) {
    split->prepareLoad(
        session, a.volume,
        [&](const Volume::DataStructures::Dimensions& n_Dimensions) {
          return cameraOf(n_Dimensions, *RenderSetup::createReadyLight(a.lightColor.ToArgb()));
        },
        settings.SamplingDistance, threadsUsed);
  }
  loadInput(session, a.volume, a.import, a.gradientMethod, progress, reportOnStderr(quiet));
  for (const MaskArgument& mask : a.masks) session.addMask(mask, progress);
  throwIfCancelled();
  if (split) split->completeLoad(*session.dataset());
  const double loadMs = millisecondsSince(loadStart) - session.gradientMilliseconds();
  auto data = session.dataset();

  refuseExcessiveWork(data->VolumeDimension(), r, settings.SamplingDistance,
                      settings.ImportanceDrivenRendering, a.maxSamples);

  // The scene as the window leaves it after loading the volume and the masks in order; then the
  // given pipelines as an Assign builds them.
  RenderSetup::prepareScene(*data, RenderSetup::PipelineParameters::fromDefaults());
  for (const PipelineArgument& pipeline : a.pipelines) {
    auto* object = data->getObjectMember(pipeline.key);
    if (object == nullptr)
      throw Error("The pipeline names the object " + std::to_string(pipeline.key) +
                  ", which does not exist.");
    const std::shared_ptr<Transferfunction> input =
        pipeline.tfFile ? inputFunctions.at(*pipeline.tfFile) : nullptr;
    object->RenderModel(RenderSetup::assignPipeline(pipeline.code, pipeline.parameters(), input));
  }
  for (const auto& [key, importance] : a.importances) {
    auto* object = data->getObjectMember(key);
    if (object == nullptr)
      throw Error("The importance names the object " + std::to_string(key) + ", which does not exist.");
    object->Importance(importance);
  }
  if (a.slope || a.gscale) {
    // The importance Assign; a field not given keeps its start value 1.0.
    RenderSetup::assignImportanceModel(*data, RenderSetup::MAXIMUM_IMPORTANCE, RenderSetup::COLOR_AND_OPACITY,
                                       a.slope.value_or(1.0), a.gscale.value_or(1.0));
  }

  auto light = RenderSetup::createReadyLight(a.lightColor.ToArgb());
  auto plane = cameraOf(data->VolumeDimension(), *light);

  if (n_Command) {
    SceneCommand::Scene scene{data,     plane,       light, a.background, settings, r,
                              a.canvas, threadsUsed, quiet, a.stats,      progress};
    scene.LoadMilliseconds = loadMs;
    scene.GradientMilliseconds = session.gradientMilliseconds();
    // What the frames skip by is built once, before the first of them.
    const auto skippingStart = Clock::now();
    RenderMachineSW::prepareSkipping(*data, settings.GradientThreshold,
                                     static_cast<int8_t>(settings.GradientInterpolationMode),
                                     static_cast<int8_t>(settings.GradientEstimationMode), threadsUsed);
    scene.SkippingMilliseconds = millisecondsSince(skippingStart);
    return n_Command->run(scene);
  }

  auto machine = RenderSetup::createMachine(data, plane, a.background, nullptr, settings);
  machine->setThreadCount(threadsUsed);
  RenderSetup::refreshViewDependent(*data, *plane, *light);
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
    machine->start_Raycasting();
    frame = machine->getFrameBuffer();
  }
  throwIfCancelled();
  if (!frame) throw Cancelled();

  // Every output is encoded and staged first, so that a failure or Ctrl-C leaves none of them.
  const int32_t rays = r;
  const auto side = static_cast<int32_t>(a.canvas.value_or(rays));
  const QImage picture = Tools::OpenGLTools::DrawModelGLSW::GetBitmap(*frame, side, side, rays);
  StagedFile pictureFile(a.output, Tools::OpenGLTools::PictureWriter::encode(picture, format));
  std::optional<StagedFile> rawFile;
  if (a.raw) rawFile.emplace(*a.raw, std::string(frame->begin(), frame->end()));
  throwIfCancelled();
  pictureFile.commit();
  if (rawFile) rawFile->commit();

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
