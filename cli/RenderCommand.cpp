#include <tbb/global_control.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/ImportOptions.h"
#include "cli/ProgressBar.h"
#include "cli/SceneCommand.h"
#include "cli/VolumeSession.h"
#include "display/DrawModelGLSW.h"
#include "display/PictureWriter.h"
#include "engine/ImagePlane.h"
#include "engine/RendererSW.h"
#include "math/Matrix4.h"
#include "math/Parallel.h"
#include "models/Light.h"
#include "render/RenderMachineSW.h"
#include "render/RenderSetup.h"
#include "settings/XMLParser.h"
#include "volume/DataLoader.h"
#include "volume/Transferfunction.h"

namespace Pramo::Cli {

namespace {

using Tools::Matrix4;
using Volume::DataStructures::Transferfunction;
using VolumeRenderer::SWVolumeRenderer::RendererSW;
using VolumeRenderer::SWVolumeRenderer::RenderMachineSW;
using VolumeRenderer::SWVolumeRenderer::RenderSetup;

// Degrees to radians as the animation editor converts them.
constexpr double DEGREE = 0.017453292519943295;
// Far beyond any useful sampling; a distance that needs more samples per ray would never finish.
constexpr double MAXSAMPLESPERRAY = 16777216.0;

constexpr const char* RENDERHELP =
    "Usage: pramo-cli render VOLUME.dat -o PICTURE [options]\n"
    "\n"
    "Renders the volume into PICTURE (.jpg, .gif, .tiff, .png or .bmp) with the settings the desktop\n"
    "application starts with right after the volume became ready.\n"
    "\n"
    "  -o, --output PICTURE       the picture to write (required)\n"
    "  --config FILE              configuration (default ./config.xml where present, else built-in)\n"
    "  --mask FILE[=NAME]         a mask object; repeatable, objects 1, 2, ... in order\n"
    "  --pipeline KEY=SPEC        SPEC = CODE[,name=value]...; CODE 0..6 or TF_PHONG_DVR, LIN_MIP_LMIP,\n"
    "                             TF_CONTOUR_DVR, LIN_CONTOUR_LMIP, TF_TONE_DVR, LIN_TONE_LMIP, "
    "TF_MIP_LMIP;\n"
    "                             names: tf (file, preset:ID or general), ambient, diffuse, specular, "
    "exponent, k1,\n"
    "                             k2, mip-threshold, mip-color, contour-gradient, contour-exponent,\n"
    "                             contour-color, contour-ktf, contour-threshold, tone-gradient,\n"
    "                             tone-kwarm, tone-kcold, tone-warm, tone-cold, tone-ktf, tone-threshold\n"
    "  --mode normal|two-level|importance   casting mode (default normal; importance needs objects)\n"
    "  --importance KEY=VALUE     importance 0..20 of an object\n"
    "  --slope S, --gscale G      countersink slope and gradient scale of the importance model,\n"
    "                             0.1..100 (default 1)\n"
    "  --resolution N             rays per side, 1..4096 (default the configured canvas size)\n"
    "  --canvas N                 side of the saved picture (default N)\n"
    "  --view x|y|z               standard view (default z)\n"
    "  --rotate AXIS:DEGREES      one view-point rotation step (repeatable, in order)\n"
    "  --light-rotate AXIS:DEGREES  one rotation of the light's offset (repeatable)\n"
    "  --zoom STEPS               zoom steps about the null point (+ in by 0.9, - out by "
    "1.1111111111111112)\n"
    "  --sampling D (> 0), --opacity-threshold T, --gradient-threshold T (0..1)\n"
    "  --density-interp nn|tl, --gradient-interp nn|tl, --id-interp nn|tl, --gradient-method cd|4d\n"
    "  --background RRGGBB (default 000000), --light-color RRGGBB (default FFFFFF)\n"
    "  --raw FILE                 also write the frame buffer (3*R*R bytes)\n"
    "  --threads N                worker threads (default all cores)\n"
    "  --stats                    print one line on stderr: the wall time of loading, gradients,\n"
    "                             footprint and casting, the samples visited and the threads used\n"
    "  --quiet                    no progress bar and no summary\n";

Tools::Color parseColor(const std::string& n_Text, const std::string& n_Option) {
  if (n_Text.size() != 6 || n_Text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    throw UsageError("The colour \"" + n_Text + "\" of " + n_Option + " is not RRGGBB hex.");
  }
  const auto v = static_cast<uint32_t>(std::stoul(n_Text, nullptr, 16));
  return Tools::Color(static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v));
}

uint8_t parseInterpolation(const std::string& n_Text, const std::string& n_Option) {
  if (n_Text == "nn") return 0;
  if (n_Text == "tl") return 1;
  throw UsageError("The interpolation of " + n_Option + " must be nn or tl, not \"" + n_Text + "\".");
}

double parseFraction(const std::string& n_Text, const std::string& n_Option) {
  return parseBoundedDouble(n_Text, n_Option, 0.0, 1.0);
}

struct AxisAngle {
  char axis;
  double radians;
};

AxisAngle parseAxisAngle(const std::string& n_Text, const std::string& n_Option) {
  const size_t colon = n_Text.find(':');
  if (colon != 1 || (n_Text[0] != 'x' && n_Text[0] != 'y' && n_Text[0] != 'z')) {
    throw UsageError("The rotation \"" + n_Text + "\" of " + n_Option +
                     " is not AXIS:DEGREES with AXIS x, y or z.");
  }
  const double degrees = parseDouble(n_Text.substr(2), n_Option);
  if (!std::isfinite(degrees))
    throw UsageError("The angle of " + n_Option + " " + n_Text + " is not a finite number.");
  return {n_Text[0], degrees * DEGREE};
}

Matrix4 rotation(const AxisAngle& n_Rotation) {
  switch (n_Rotation.axis) {
    case 'x':
      return Matrix4::CreateRotXMatrix(n_Rotation.radians);
    case 'y':
      return Matrix4::CreateRotYMatrix(n_Rotation.radians);
    default:
      return Matrix4::CreateRotZMatrix(n_Rotation.radians);
  }
}

int8_t parseRenderMode(const std::string& n_Text) {
  static const std::map<std::string, int8_t> names = {
      {"TF_PHONG_DVR", RendererSW::TF_PHONG_DVR},     {"LIN_MIP_LMIP", RendererSW::LIN_MIP_LMIP},
      {"TF_CONTOUR_DVR", RendererSW::TF_CONTOUR_DVR}, {"LIN_CONTOUR_LMIP", RendererSW::LIN_CONTOUR_LMIP},
      {"TF_TONE_DVR", RendererSW::TF_TONE_DVR},       {"LIN_TONE_LMIP", RendererSW::LIN_TONE_LMIP},
      {"TF_MIP_LMIP", RendererSW::TF_MIP_LMIP}};
  if (const auto it = names.find(n_Text); it != names.end()) return it->second;
  return static_cast<int8_t>(parseInteger(n_Text, "--pipeline", 0, 6));
}

/// One --pipeline: the object key, the code, its parameters and its transfer function.
struct PipelineSpec {
  uint16_t key = 0;
  int8_t code = 0;
  RenderSetup::PipelineParameters parameters;
  std::optional<std::string> tfFile;  // none: the general one
};

PipelineSpec parsePipeline(const std::string& n_Text) {
  const size_t eq = n_Text.find('=');
  if (eq == std::string::npos || eq == 0)
    throw UsageError("The pipeline \"" + n_Text + "\" is not KEY=SPEC.");
  PipelineSpec spec;
  spec.key = static_cast<uint16_t>(parseInteger(n_Text.substr(0, eq), "--pipeline", 0, 15));
  spec.parameters = RenderSetup::PipelineParameters::fromDefaults();
  std::vector<std::string> parts;
  size_t start = eq + 1;
  while (true) {
    const size_t comma = n_Text.find(',', start);
    parts.push_back(n_Text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  spec.code = parseRenderMode(parts[0]);
  auto& p = spec.parameters;
  for (size_t i = 1; i < parts.size(); ++i) {
    const size_t e = parts[i].find('=');
    if (e == std::string::npos) throw UsageError("The pipeline item \"" + parts[i] + "\" is not name=value.");
    const std::string name = parts[i].substr(0, e), value = parts[i].substr(e + 1);
    const std::string option = "--pipeline " + name;
    // The ranges are those of the renderer tabs' controls.
    if (name == "tf") {
      if (value == "general")
        spec.tfFile.reset();
      else if (value.empty())
        throw UsageError("The pipeline item tf needs a file or general.");
      else
        spec.tfFile = transferFunctionFileOf(value);
    } else if (name == "ambient")
      p.Ambient = parseFraction(value, option);
    else if (name == "diffuse")
      p.Diffuse = parseFraction(value, option);
    else if (name == "specular")
      p.Specular = parseFraction(value, option);
    else if (name == "exponent")
      p.SpExponent = static_cast<double>(parseInteger(value, option, 0, 999));
    else if (name == "k1")
      p.DepthK1 = parseBoundedDouble(value, option, 0.1, 1.0);
    else if (name == "k2")
      p.DepthK2 = parseFraction(value, option);
    else if (name == "mip-threshold")
      p.MipThreshold = static_cast<float>(parseInteger(value, option, 0, 4095));
    else if (name == "mip-color")
      p.MipColor = parseColor(value, option);
    else if (name == "contour-gradient")
      p.ContourGradient = parseFraction(value, option);
    else if (name == "contour-exponent") {
      // The exponent field is rounded to a whole number before it becomes a double.
      p.ContourExponent = std::nearbyint(parseBoundedDouble(value, option, 1.0, 20.0));
    } else if (name == "contour-color")
      p.ContourColor = parseColor(value, option);
    else if (name == "contour-ktf")
      p.ContourKTF = static_cast<float>(parseFraction(value, option));
    else if (name == "contour-threshold")
      p.ContourThreshold = static_cast<float>(parseFraction(value, option));
    else if (name == "tone-gradient")
      p.ToneGradient = parseFraction(value, option);
    else if (name == "tone-kwarm")
      p.ToneKW = parseFraction(value, option);
    else if (name == "tone-kcold")
      p.ToneKC = parseFraction(value, option);
    else if (name == "tone-warm")
      p.ToneWarmColor = parseColor(value, option);
    else if (name == "tone-cold")
      p.ToneColdColor = parseColor(value, option);
    else if (name == "tone-ktf")
      p.ToneKTF = static_cast<float>(parseFraction(value, option));
    else if (name == "tone-threshold")
      p.ToneThreshold = static_cast<float>(parseFraction(value, option));
    else
      throw UsageError("Unknown pipeline item \"" + name + "\".");
  }
  return spec;
}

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

}  // namespace

int runScene(Arguments& n_Arguments, SceneCommand* n_Command) {
  std::string volume, output;
  std::optional<std::string> config, raw;
  std::vector<MaskSpec> masks;
  std::vector<PipelineSpec> pipelines;
  std::vector<std::pair<uint16_t, uint16_t>> importances;
  std::string mode = "normal";
  std::optional<double> slope, gscale, sampling, opacityThreshold, gradientThreshold;
  std::optional<int64_t> resolution, canvas;
  RenderSetup::StandardView view = RenderSetup::StandardView::AlongZ;
  struct Step {
    enum Kind { Rotate, LightRotate, Zoom } kind;
    AxisAngle rotation;
    int64_t zoom;
  };
  std::vector<Step> steps;
  std::optional<uint8_t> densityInterp, gradientInterp, idInterp;
  uint8_t gradientMethod = 1;
  Tools::Color background(0, 0, 0), lightColor(255, 255, 255);
  int64_t threads = 0;
  bool quiet = false, stats = false;
  ImportArguments import;

  while (!n_Arguments.empty()) {
    const std::string a = n_Arguments.next();
    if (n_Command && n_Command->option(a, n_Arguments)) continue;
    if (a == "--help" || a == "-h") {
      std::fputs(n_Command ? n_Command->help() : RENDERHELP, stdout);
      std::fputs(ImportArguments::HELP, stdout);
      return EXIT_OK;
    } else if (import.consume(a, n_Arguments)) {
    } else if (a == "-o" || a == "--output")
      output = n_Arguments.value(a);
    else if (a == "--config")
      config = n_Arguments.value(a);
    else if (a == "--mask")
      masks.push_back(MaskSpec::parse(n_Arguments.value(a)));
    else if (a == "--pipeline")
      pipelines.push_back(parsePipeline(n_Arguments.value(a)));
    else if (a == "--mode") {
      mode = n_Arguments.value(a);
      if (mode != "normal" && mode != "two-level" && mode != "importance")
        throw UsageError("The mode must be normal, two-level or importance, not \"" + mode + "\".");
    } else if (a == "--importance") {
      const std::string v = n_Arguments.value(a);
      const size_t eq = v.find('=');
      if (eq == std::string::npos) throw UsageError("The importance \"" + v + "\" is not KEY=VALUE.");
      importances.emplace_back(static_cast<uint16_t>(parseInteger(v.substr(0, eq), a, 0, 15)),
                               static_cast<uint16_t>(parseInteger(v.substr(eq + 1), a, 0, 20)));
    } else if (a == "--slope")
      slope = parseBoundedDouble(n_Arguments.value(a), a, 0.1, 100.0);
    else if (a == "--gscale")
      gscale = parseBoundedDouble(n_Arguments.value(a), a, 0.1, 100.0);
    else if (a == "--resolution")
      resolution = parseInteger(n_Arguments.value(a), a, 1, 4096);
    else if (a == "--canvas")
      canvas = parseInteger(n_Arguments.value(a), a, 1, 4096);
    else if (a == "--view") {
      const std::string v = n_Arguments.value(a);
      if (v == "x")
        view = RenderSetup::StandardView::AlongX;
      else if (v == "y")
        view = RenderSetup::StandardView::AlongY;
      else if (v == "z")
        view = RenderSetup::StandardView::AlongZ;
      else
        throw UsageError("The view must be x, y or z, not \"" + v + "\".");
    } else if (a == "--rotate")
      steps.push_back({Step::Rotate, parseAxisAngle(n_Arguments.value(a), a), 0});
    else if (a == "--light-rotate")
      steps.push_back({Step::LightRotate, parseAxisAngle(n_Arguments.value(a), a), 0});
    else if (a == "--zoom")
      steps.push_back({Step::Zoom, {}, parseInteger(n_Arguments.value(a), a, -1000, 1000)});
    else if (a == "--sampling") {
      sampling = parseDouble(n_Arguments.value(a), a);
      if (!(*sampling > 0.0) || !std::isfinite(*sampling))
        throw UsageError("The sampling distance must be positive.");
    } else if (a == "--opacity-threshold")
      opacityThreshold = parseFraction(n_Arguments.value(a), a);
    else if (a == "--gradient-threshold")
      gradientThreshold = parseFraction(n_Arguments.value(a), a);
    else if (a == "--density-interp")
      densityInterp = parseInterpolation(n_Arguments.value(a), a);
    else if (a == "--gradient-interp")
      gradientInterp = parseInterpolation(n_Arguments.value(a), a);
    else if (a == "--id-interp")
      idInterp = parseInterpolation(n_Arguments.value(a), a);
    else if (a == "--gradient-method")
      gradientMethod = parseGradientMethod(n_Arguments.value(a));
    else if (a == "--background")
      background = parseColor(n_Arguments.value(a), a);
    else if (a == "--light-color")
      lightColor = parseColor(n_Arguments.value(a), a);
    else if (a == "--raw")
      raw = n_Arguments.value(a);
    else if (a == "--threads")
      threads = parseInteger(n_Arguments.value(a), a, 1, 1024);
    else if (a == "--quiet")
      quiet = true;
    else if (a == "--stats")
      stats = true;
    else if (!a.empty() && a[0] == '-')
      throw UsageError("Unknown option " + a + ".");
    else if (volume.empty())
      volume = a;
    else
      throw UsageError("Only one volume may be given, not also " + a + ".");
  }
  if (volume.empty()) throw UsageError("The volume file VOLUME.dat is missing.");
  if (!n_Command && output.empty()) throw UsageError("The picture file -o PICTURE is missing.");
  if (mode == "importance" && masks.empty() && !import.options.labelMap) {
    throw UsageError(
        "--mode importance needs at least one --mask or a --label-map: it weighs mask objects against each "
        "other.");
  }
  if (n_Command)
    if (const auto status = n_Command->beforeWork()) return *status;
  // Refuse an unknown picture format before any work is done.
  const auto format = n_Command ? Tools::OpenGLTools::PictureWriter::PictureFormat::TIFF
                                : Tools::OpenGLTools::PictureWriter::chooseFormat(output);

  // --threads bounds every parallel pass of the process, the gradient pass included.
  std::optional<tbb::global_control> threadLimit;
  if (threads > 0)
    threadLimit.emplace(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(threads));
  const int threadsUsed = Tools::workerSlots(static_cast<int>(threads));

  using Clock = std::chrono::steady_clock;
  const auto loadStart = Clock::now();
  applyConfiguration(config);
  // Transfer-function files before the volume, so that a bad one is refused at once; one load
  // per file, shared by the pipelines that name it as one input function is.
  std::map<std::string, std::shared_ptr<Transferfunction>> inputFunctions;
  for (const PipelineSpec& pipeline : pipelines)
    if (pipeline.tfFile && !inputFunctions.count(*pipeline.tfFile))
      inputFunctions[*pipeline.tfFile] = loadInputTransferFunction(*pipeline.tfFile);

  auto progress = std::make_shared<ProgressBar>(!quiet && ProgressBar::stderrIsTerminal());
  VolumeSession session;
  loadInput(session, volume, import, gradientMethod, progress, reportOnStderr(quiet));
  for (const MaskSpec& mask : masks) session.addMask(mask, progress);
  throwIfCancelled();
  const double loadMs = millisecondsSince(loadStart) - session.gradientMilliseconds();
  auto data = session.dataset();
  if (sampling) {
    // Positive but so small that no ray would end: refused instead of casting for ever.
    const auto& d = data->VolumeDimension();
    const double diagonal = std::sqrt(double(d[0]) * d[0] + double(d[1]) * d[1] + double(d[2]) * d[2]);
    if (!(diagonal / *sampling <= MAXSAMPLESPERRAY)) {
      throw UsageError("The sampling distance " + formatSignificant(*sampling) +
                       " is too small for this volume: a ray through it would take more than " +
                       std::to_string(static_cast<int64_t>(MAXSAMPLESPERRAY)) + " samples.");
    }
  }

  // The scene as the window leaves it after loading the volume and the masks in order; then the
  // given pipelines as an Assign builds them.
  RenderSetup::prepareScene(*data, RenderSetup::PipelineParameters::fromDefaults());
  for (const PipelineSpec& pipeline : pipelines) {
    auto* object = data->getObjectMember(pipeline.key);
    if (object == nullptr)
      throw Error("The pipeline names the object " + std::to_string(pipeline.key) +
                  ", which does not exist.");
    const std::shared_ptr<Transferfunction> input =
        pipeline.tfFile ? inputFunctions.at(*pipeline.tfFile) : nullptr;
    object->RenderModel(RenderSetup::assignPipeline(pipeline.code, pipeline.parameters, input));
  }
  for (const auto& [key, importance] : importances) {
    auto* object = data->getObjectMember(key);
    if (object == nullptr)
      throw Error("The importance names the object " + std::to_string(key) + ", which does not exist.");
    object->Importance(importance);
  }
  if (slope || gscale) {
    // The importance Assign; a field not given keeps its start value 1.0.
    RenderSetup::assignImportanceModel(*data, RenderSetup::MAXIMUM_IMPORTANCE, RenderSetup::COLOR_AND_OPACITY,
                                       slope.value_or(1.0), gscale.value_or(1.0));
  }

  // Camera and light as the window has them after the volume became ready, then the tool-bar steps.
  const auto r = static_cast<int16_t>(resolution.value_or(Volume::DataLoader::CanvasSize));
  auto plane = RenderSetup::createStandardView(view, data->VolumeDimension(), r);
  auto light = RenderSetup::createReadyLight(lightColor.ToArgb());
  for (const Step& step : steps) {
    if (step.kind == Step::Rotate) {
      RenderSetup::rotateViewPoint(*plane, *light, rotation(step.rotation));
    } else if (step.kind == Step::LightRotate) {
      RenderSetup::rotateLight(*light, rotation(step.rotation));
    } else {
      for (int64_t i = 0; i < std::llabs(step.zoom); ++i) RenderSetup::zoomStep(*plane, step.zoom > 0);
    }
  }

  auto settings = RenderSetup::MachineSettings::fromDefaults();
  settings.GradientEstimationMode = gradientMethod;
  if (densityInterp) settings.DensityInterpolationMode = *densityInterp;
  if (gradientInterp) settings.GradientInterpolationMode = *gradientInterp;
  if (idInterp) settings.VoxelIDInterpolationMode = *idInterp;
  if (sampling) settings.SamplingDistance = *sampling;
  if (opacityThreshold) settings.OpacityThreshold = *opacityThreshold;
  if (gradientThreshold) settings.GradientThreshold = *gradientThreshold;
  // Importance without two-level cannot be chosen in the window: importance means both flags.
  settings.TwoLevelRendering = mode != "normal";
  settings.ImportanceDrivenRendering = mode == "importance";

  if (n_Command) {
    SceneCommand::Scene scene{data,   plane,       light, background, settings, r,
                              canvas, threadsUsed, quiet, stats,      progress};
    return n_Command->run(scene);
  }
  auto machine = RenderSetup::createMachine(data, plane, background, nullptr, settings);
  machine->setThreadCount(threadsUsed);
  RenderSetup::refreshViewDependent(*data, *plane, *light);
  progress->resetGUIItems("Rendering Process Control", settings.ImportanceDrivenRendering
                                                           ? "The footprint is being generated now"
                                                           : "The data is being rendered now");
  progress->Show();
  machine->setProgressWin(progress);
  machine->start_Raycasting();
  throwIfCancelled();
  const auto& frame = machine->getFrameBuffer();
  if (!frame) throw Cancelled();

  // Every output is encoded and staged first, so that a failure or Ctrl-C leaves none of them.
  const int32_t rays = r;
  const auto side = static_cast<int32_t>(canvas.value_or(rays));
  const QImage picture = Tools::OpenGLTools::DrawModelGLSW::GetBitmap(*frame, side, side, rays);
  StagedFile pictureFile(output, Tools::OpenGLTools::PictureWriter::encode(picture, format));
  std::optional<StagedFile> rawFile;
  if (raw) rawFile.emplace(*raw, std::string(frame->begin(), frame->end()));
  throwIfCancelled();
  pictureFile.commit();
  if (rawFile) rawFile->commit();

  if (stats) {
    std::fprintf(
        stderr,
        "stats: load_ms=%.3f gradients_ms=%.3f footprint_ms=%.3f cast_ms=%.3f samples=%llu threads=%d\n",
        loadMs, session.gradientMilliseconds(), machine->footprintMilliseconds(), machine->castMilliseconds(),
        static_cast<unsigned long long>(machine->samplesVisited()), machine->threadCount());
  }
  if (!quiet)
    std::fprintf(stderr, "Wrote %s (%d x %d pixels, %d rays per side)\n", output.c_str(), side, side, rays);
  return EXIT_OK;
}

int runRender(Arguments& n_Arguments) { return runScene(n_Arguments, nullptr); }

}  // namespace Pramo::Cli
