/*
 * Turns the words of a render command line into a RenderArguments value and refuses what cannot be
 * rendered before any volume is read. RenderArguments::parse walks the words once, hands each
 * value to a small parser that throws UsageError when it is malformed, and checks the combinations
 * of options after the last word. Pipelines and camera steps stay in a compact form, which
 * parameters() and rotation() turn into renderer values on demand. The lists from inputs() and
 * outputs() have the shape refuseOverwritingInputs takes to compare files by identity, and
 * workEstimate gives the size of a render.
 */
#include "cli/RenderArguments.h"

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "cli/SceneCommand.h"
#include "engine/RendererSW.h"
#include "scene/Scene.h"
#include "scene/SceneSetup.h"
#include "volume/VoxelSpacing.h"

namespace Pramo::Cli {

namespace {

using Tools::Matrix4;
using VolumeRenderer::SWVolumeRenderer::RendererSW;
using VolumeRenderer::SWVolumeRenderer::RenderSetup;

// Degrees to radians as the animation editor converts them.
constexpr double DEGREE = 0.017453292519943295;

// Takes exactly six hex digits of either case. The test comes before std::stoul because that
// function would also accept a sign, leading blanks or a 0x prefix, and would throw its own
// exception on text without digits.
Tools::Color parseColor(const std::string& n_Text, const std::string& n_Option) {
  if (n_Text.size() != 6 || n_Text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    throw UsageError("The colour \"" + n_Text + "\" of " + n_Option + " is not RRGGBB hex.");
  }
  const auto v = static_cast<uint32_t>(std::stoul(n_Text, nullptr, 16));
  // Each cast keeps the low eight bits of the shifted value: for FF8000, v >> 16 is FF (255), v >>
  // 8 is FF80 and is cut to 80 (128), and v itself is cut to 00.
  return Tools::Color(static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v));
}

uint8_t parseInterpolation(const std::string& n_Text, const std::string& n_Option) {
  if (n_Text == "nn") return 0;
  if (n_Text == "tl") return 1;
  throw UsageError("The interpolation of " + n_Option + " must be nn or tl, not \"" + n_Text + "\".");
}

// Shared by the options and pipeline items that run from 0 to 1, so that they all refuse the same
// values.
double parseFraction(const std::string& n_Text, const std::string& n_Option) {
  return parseBoundedDouble(n_Text, n_Option, 0.0, 1.0);
}

// Used for both --rotate and --light-rotate; n_Kind tells the two apart in the step. For x:90 the
// axis is 'x', the text from position 2 on is 90, and the step holds about 1.5708 radians.
CameraStep parseAxisAngle(CameraStep::Kind n_Kind, const std::string& n_Text, const std::string& n_Option) {
  const size_t colon = n_Text.find(':');
  // The colon must stand at position 1, which also refuses text without a colon (find gives npos)
  // and empty text, so the first character is read only when there is one.
  if (colon != 1 || (n_Text[0] != 'x' && n_Text[0] != 'y' && n_Text[0] != 'z')) {
    throw UsageError("The rotation \"" + n_Text + "\" of " + n_Option +
                     " is not AXIS:DEGREES with AXIS x, y or z.");
  }
  const double degrees = parseDouble(n_Text.substr(2), n_Option);
  // An infinite or NaN angle has no usable sine or cosine, so it is refused here and never reaches
  // a rotation matrix.
  if (!std::isfinite(degrees))
    throw UsageError("The angle of " + n_Option + " " + n_Text + " is not a finite number.");
  // The last member counts zoom steps, which a rotation does not have.
  return {n_Kind, n_Text[0], degrees * DEGREE, 0};
}

// Looks the text up as a name first and reads it as a number from 0 to 6 otherwise. Names match in
// their exact case, so a misspelt name ends up in parseInteger. The range also keeps the cast to
// int8_t lossless.
int8_t parseRenderMode(const std::string& n_Text) {
  static const std::map<std::string, int8_t> names = {
      {"TF_PHONG_DVR", RendererSW::TF_PHONG_DVR},     {"LIN_MIP_LMIP", RendererSW::LIN_MIP_LMIP},
      {"TF_CONTOUR_DVR", RendererSW::TF_CONTOUR_DVR}, {"LIN_CONTOUR_LMIP", RendererSW::LIN_CONTOUR_LMIP},
      {"TF_TONE_DVR", RendererSW::TF_TONE_DVR},       {"LIN_TONE_LMIP", RendererSW::LIN_TONE_LMIP},
      {"TF_MIP_LMIP", RendererSW::TF_MIP_LMIP}};
  if (const auto it = names.find(n_Text); it != names.end()) return it->second;
  return static_cast<int8_t>(parseInteger(n_Text, "--pipeline", 0, 6));
}

/// Sets one name=value item of a pipeline; the ranges are those of the renderer tabs' controls.
void applyItem(RenderSetup::PipelineParameters& p, const std::string& n_Name, const std::string& n_Value) {
  // The item's name becomes part of the option name, so an error speaks of, for example,
  // "--pipeline k1" and not just of --pipeline.
  const std::string option = "--pipeline " + n_Name;
  // Each branch parses before it assigns, so a refused value leaves p as it was. A new item needs
  // a branch here, and an unknown name ends in the UsageError below. In the default rounding mode
  // the contour exponent rounds halves to the even number: 2.5 becomes 2 and 3.5 becomes 4.
  if (n_Name == "ambient")
    p.Ambient = parseFraction(n_Value, option);
  else if (n_Name == "diffuse")
    p.Diffuse = parseFraction(n_Value, option);
  else if (n_Name == "specular")
    p.Specular = parseFraction(n_Value, option);
  else if (n_Name == "exponent")
    p.SpExponent = static_cast<double>(parseInteger(n_Value, option, 0, 999));
  else if (n_Name == "k1")
    p.DepthK1 = parseBoundedDouble(n_Value, option, 0.1, 1.0);
  else if (n_Name == "k2")
    p.DepthK2 = parseFraction(n_Value, option);
  else if (n_Name == "mip-threshold")
    p.MipThreshold = static_cast<float>(parseInteger(n_Value, option, 0, 4095));
  else if (n_Name == "mip-color")
    p.MipColor = parseColor(n_Value, option);
  else if (n_Name == "contour-gradient")
    p.ContourGradient = parseFraction(n_Value, option);
  else if (n_Name == "contour-exponent") {
    // The exponent field is rounded to a whole number before it becomes a double.
    p.ContourExponent = std::nearbyint(parseBoundedDouble(n_Value, option, 1.0, 20.0));
  } else if (n_Name == "contour-color")
    p.ContourColor = parseColor(n_Value, option);
  else if (n_Name == "contour-ktf")
    p.ContourKTF = static_cast<float>(parseFraction(n_Value, option));
  else if (n_Name == "contour-threshold")
    p.ContourThreshold = static_cast<float>(parseFraction(n_Value, option));
  else if (n_Name == "tone-gradient")
    p.ToneGradient = parseFraction(n_Value, option);
  else if (n_Name == "tone-kwarm")
    p.ToneKW = parseFraction(n_Value, option);
  else if (n_Name == "tone-kcold")
    p.ToneKC = parseFraction(n_Value, option);
  else if (n_Name == "tone-warm")
    p.ToneWarmColor = parseColor(n_Value, option);
  else if (n_Name == "tone-cold")
    p.ToneColdColor = parseColor(n_Value, option);
  else if (n_Name == "tone-ktf")
    p.ToneKTF = static_cast<float>(parseFraction(n_Value, option));
  else if (n_Name == "tone-threshold")
    p.ToneThreshold = static_cast<float>(parseFraction(n_Value, option));
  else
    throw UsageError("Unknown pipeline item \"" + n_Name + "\".");
}

/// What a path names, for telling whether two paths name one file: the file itself (device and
/// inode, links followed) where it exists, else the path made absolute and canonical.
struct FileIdentity {
  // Selects which of the other members count: device and inode when true, path when false.
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;

  // An existing file never equals a missing one. Two existing files are equal when device and
  // inode both match, so hard links to one file count as the same; an inode number alone is unique
  // only within its device.
  bool operator==(const FileIdentity& n_Other) const {
    if (exists != n_Other.exists) return false;
    return exists ? device == n_Other.device && inode == n_Other.inode : path == n_Other.path;
  }
};

// Works for outputs that are yet to be created as well as for existing files. Where neither
// exists, out.png and ./out.png still come out equal, because both become the same absolute path.
FileIdentity identityOf(const std::string& n_Path) {
  namespace fs = std::filesystem;
  FileIdentity identity;
  struct stat status {};
  if (::stat(n_Path.c_str(), &status) == 0) {
    identity.exists = true;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    return identity;
  }
  std::error_code ec;
  // weakly_canonical resolves the links in the part of the path that exists and tidies the rest by
  // its text alone, so the file itself need not be there.
  identity.path = fs::weakly_canonical(fs::absolute(n_Path, ec), ec).string();
  // When the path cannot be resolved, the text as typed is compared instead, and no exception is
  // thrown.
  if (ec) identity.path = n_Path;
  return identity;
}

/// X0:X1,Y0:Y1,Z0:Z1, or none.
std::optional<VolumeRenderer::SWVolumeRenderer::ClipRegion::Box> parseCrop(const std::string& n_Text) {
  // An empty result is the explicit wish for no box, not an error.
  if (n_Text == "none") return std::nullopt;
  std::vector<std::string> axes;
  size_t start = 0;
  while (true) {
    const size_t comma = n_Text.find(',', start);
    // The piece is stored before the loop tests for the end, so text without a comma gives one
    // piece and a trailing comma gives an extra empty one. 0:10,5:20,0:7 gives three pieces; with
    // a comma added at the end it gives four and is refused below.
    axes.push_back(n_Text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (axes.size() != 3)
    throw UsageError("The crop box \"" + n_Text + "\" of --crop is not X0:X1,Y0:Y1,Z0:Z1.");
  VolumeRenderer::SWVolumeRenderer::ClipRegion::Box box;
  for (size_t a = 0; a < 3; ++a) {
    const size_t colon = axes[a].find(':');
    if (colon == std::string::npos)
      throw UsageError("The crop box \"" + n_Text + "\" of --crop is not X0:X1,Y0:Y1,Z0:Z1.");
    // The first colon divides the bounds: 5:20 gives the lower bound 5 and the upper bound 20. A
    // second colon would stay in the upper bound's text and be left for parseDouble to judge.
    box.Lower[a] = parseDouble(axes[a].substr(0, colon), "--crop");
    box.Upper[a] = parseDouble(axes[a].substr(colon + 1), "--crop");
  }
  try {
    // The rules for a box are kept in one place, checkCropBox. Its Error is turned into a
    // UsageError that repeats the option as typed, so the user sees which argument was meant.
    Scenes::checkCropBox(box);
  } catch (const Error& e) {
    throw UsageError(std::string(e.what()) + " (--crop " + n_Text + ")");
  }
  return box;
}

/// NX,NY,NZ,D.
VolumeRenderer::SWVolumeRenderer::ClipRegion::Plane parseClipPlane(const std::string& n_Text,
                                                                   size_t n_Number) {
  // n_Number is the plane's place among the --clip options, counted from 1, and is passed on to
  // checkClipPlane. For 0,0,1,40 the normal is (0, 0, 1) and the offset 40, which by the help text
  // keeps the positions with z of at least 40.
  const std::vector<double> v = parseDoubleList(n_Text, "--clip");
  if (v.size() != 4) throw UsageError("The clip plane \"" + n_Text + "\" of --clip is not NX,NY,NZ,D.");
  VolumeRenderer::SWVolumeRenderer::ClipRegion::Plane plane;
  plane.Normal = {v[0], v[1], v[2]};
  plane.Offset = v[3];
  try {
    Scenes::checkClipPlane(plane, n_Number);
  } catch (const Error& e) {
    throw UsageError(std::string(e.what()) + " (--clip " + n_Text + ")");
  }
  return plane;
}

}  // namespace

const char* const RENDERHELP =
    "Usage: pramo-cli render VOLUME.dat -o PICTURE [options]\n"
    "       pramo-cli render --scene SCENE.pramo -o PICTURE [options]\n"
    "       pramo-cli render --batch FILE [--quiet]   (one render per line; --batch --help)\n"
    "\n"
    "Renders the volume into PICTURE (.jpg, .gif, .tiff, .png or .bmp) with the settings the desktop\n"
    "application starts with right after the volume became ready, or with a scene's.\n"
    "\n"
    "  --scene SCENE.pramo        the scene to render: its volume, objects, pipelines, camera,\n"
    "                             light and settings; the other options override its fields\n"
    "                             (--mask adds objects, --rotate and --zoom move its camera)\n"
    "  --save-scene FILE          also write the scene the options describe (a .pramo file; it may\n"
    "                             be the --scene itself)\n"
    "  --save-view NAME           keep this render's camera and light in the saved scene as the\n"
    "                             view NAME, for a later --view NAME\n"
    "  -o, --output PICTURE       the picture to write (required)\n"
    "  --config FILE              configuration (default ./config.xml where present, else built-in)\n"
    "  --mask FILE[=NAME]         a mask object; repeatable, objects 1, 2, ... in order (split at\n"
    "                             the first '=' before which the argument names an existing file)\n"
    "  --pipeline KEY=PIPELINE    PIPELINE = CODE[,name=value]...; CODE 0..6 or TF_PHONG_DVR, LIN_MIP_LMIP,\n"
    "                             TF_CONTOUR_DVR, LIN_CONTOUR_LMIP, TF_TONE_DVR, LIN_TONE_LMIP, "
    "TF_MIP_LMIP;\n"
    "                             names: tf (file, preset:ID or general), ambient, diffuse, specular,\n"
    "                             exponent, k1,\n"
    "                             k2, mip-threshold, mip-color, contour-gradient, contour-exponent,\n"
    "                             contour-color, contour-ktf, contour-threshold, tone-gradient,\n"
    "                             tone-kwarm, tone-kcold, tone-warm, tone-cold, tone-ktf, tone-threshold\n"
    "  --mode normal|two-level|importance   casting mode (default normal; importance needs objects)\n"
    "  --renderer software|hardware   the machine that renders: the software caster (the exact\n"
    "                             picture; the default, or the scene's) or the hardware renderer\n"
    "                             (OpenGL 3.3 core on the graphics card, headless; within its\n"
    "                             tolerances of the software picture, one process only)\n"
    "  --importance KEY=VALUE     importance 0..20 of an object\n"
    "  --slope S, --gscale G      countersink slope and gradient scale of the importance model,\n"
    "                             0.1..100 (default 1)\n"
    "  --resolution N             rays per side, 1..4096 (default the configured canvas size)\n"
    "  --canvas N                 side of the saved picture (default N)\n"
    "  --view NAME                a standard view: x, y, z (along the axis) or -x, -y, -z (from\n"
    "                             the other side); or a view saved in the --scene (default z)\n"
    "  --rotate AXIS:DEGREES      one view-point rotation step (repeatable, in order)\n"
    "  --light-rotate AXIS:DEGREES  one rotation of the light's offset (repeatable)\n"
    "  --zoom STEPS               zoom steps about the null point (+ in by 0.9, - out by "
    "1.1111111111111112);\n"
    "                             a zoom that would round the image plane's width or height to 0\n"
    "                             voxel units is refused; at most 1000 camera options in all\n"
    "  --spacing X,Y,Z            the size of a voxel (a .dat file has none: 1,1,1); the picture\n"
    "                             shows the volume in these proportions (default the file's)\n"
    "  --voxel-units              render one voxel per unit along every axis, whatever the spacing\n"
    "  --sampling D (> 0), --opacity-threshold T, --gradient-threshold T (0..1)\n"
    "  --density-interp nn|tl, --gradient-interp nn|tl, --id-interp nn|tl, --gradient-method cd|4d\n"
    "  --crop X0:X1,Y0:Y1,Z0:Z1   keep only the positions inside the box (voxel units, bounds\n"
    "                             included; none: no box)\n"
    "  --clip NX,NY,NZ,D          keep only the positions p with NX*p.x + NY*p.y + NZ*p.z >= D\n"
    "                             (repeatable, at most 6; the normal need not be of unit length;\n"
    "                             none: no planes)\n"
    "  --clip-keep OBJECT         the object (key or name) stays whole outside the box and planes\n"
    "                             (repeatable)\n"
    "  --background RRGGBB (default 000000), --light-color RRGGBB (default FFFFFF)\n"
    "  --raw FILE                 also write the frame buffer (3*R*R bytes); no output may name an\n"
    "                             input or the other output\n"
    "  --max-samples N            refuse a render whose estimate of samples (rays x samples per ray\n"
    "                             through the volume's diagonal, twice for importance) exceeds N\n"
    "                             (default 1e10)\n"
    "  --threads N                worker threads (default all cores)\n"
    "  --stats                    print one line on stderr: the wall time of loading, gradients,\n"
    "                             footprint and casting, the samples visited and the threads used\n"
    "  --quiet                    no progress bar and no summary\n";

// Reads KEY=CODE[,name=value]... and checks every item at once. For 1=0,ambient=0.3 the key is 1,
// the code 0 and the one stored item is the pair ambient and 0.3.
PipelineArgument PipelineArgument::parse(const std::string& n_Text) {
  // Only the first '=' ends the key; the later ones belong to the items. A position of 0 means
  // that the key is empty.
  const size_t eq = n_Text.find('=');
  if (eq == std::string::npos || eq == 0)
    throw UsageError("The pipeline \"" + n_Text + "\" is not KEY=PIPELINE.");
  PipelineArgument pipeline;
  pipeline.key = static_cast<uint16_t>(parseInteger(n_Text.substr(0, eq), "--pipeline", 0, 15));
  std::vector<std::string> parts;
  size_t start = eq + 1;
  while (true) {
    const size_t comma = n_Text.find(',', start);
    // Commas divide the items without any way to quote them, so the value of an item, a tf path
    // included, cannot contain one.
    parts.push_back(n_Text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // parts[0] is there even for an empty pipeline, because the loop above stores a piece before it
  // can end.
  pipeline.code = parseRenderMode(parts[0]);
  // A scratch object: applying the items to it makes a wrong name or value fail during parsing.
  // Its contents are then dropped, and parameters() builds the real values.
  RenderSetup::PipelineParameters checked;
  for (size_t i = 1; i < parts.size(); ++i) {
    // The name ends at the first '=' of the item, so a value may contain further ones.
    const size_t e = parts[i].find('=');
    if (e == std::string::npos) throw UsageError("The pipeline item \"" + parts[i] + "\" is not name=value.");
    const std::string name = parts[i].substr(0, e), value = parts[i].substr(e + 1);
    // The transfer function is kept in tfFile and not among the items, since applyItem knows no
    // tf. When tf is repeated the last one counts, and general clears a file named before it.
    if (name == "tf") {
      if (value == "general")
        pipeline.tfFile.reset();
      else if (value.empty())
        throw UsageError("The pipeline item tf needs a file or general.");
      else
        pipeline.tfFile = transferFunctionFileOf(value);
    } else {
      applyItem(checked, name, value);
      // The text is kept, not the parsed value, so that parameters() can lay the given items over
      // the defaults and leave all other fields alone.
      pipeline.items.emplace_back(name, value);
    }
  }
  return pipeline;
}

// Takes the defaults at the time of the call and applies the items in the order given, so the
// later of two equal names wins: ambient=0.2,ambient=0.5 ends at 0.5. Items collected by parse()
// have already passed the same checks.
RenderSetup::PipelineParameters PipelineArgument::parameters() const {
  auto p = RenderSetup::PipelineParameters::fromDefaults();
  for (const auto& [name, value] : items) applyItem(p, name, value);
  return p;
}

// The default branch stands for 'z', since parseAxisAngle lets only x, y and z through. A zoom
// step carries axis 'x' and 0 radians, so its rotation turns nothing.
Matrix4 CameraStep::rotation() const {
  switch (axis) {
    case 'x':
      return Matrix4::CreateRotXMatrix(radians);
    case 'y':
      return Matrix4::CreateRotYMatrix(radians);
    default:
      return Matrix4::CreateRotZMatrix(radians);
  }
}

// Needs exactly three numbers, in the order x, y, z. For 1,1,2.5 a voxel is two and a half times
// as long along z as along the other axes. Zero and negative components are refused by
// isValidSpacing.
std::array<double, 3> parseSpacing(const std::string& n_Text) {
  const std::vector<double> values = parseDoubleList(n_Text, "--spacing");
  if (values.size() != 3) throw UsageError("The spacing \"" + n_Text + "\" of --spacing is not X,Y,Z.");
  const std::array<double, 3> spacing{values[0], values[1], values[2]};
  if (!Volume::isValidSpacing(spacing))
    throw UsageError("The spacing \"" + n_Text +
                     "\" of --spacing has a component that is not a positive number.");
  return spacing;
}

// With n_Command set, the words belong to a scene command that shares the render options: it sees
// each word first, --save-scene and --save-view are not taken here, and the picture file is not
// required. An option given twice mostly overwrites its first value, while masks, pipelines,
// importances, camera steps, clip planes and kept objects add up in order.
RenderArguments RenderArguments::parse(Arguments& n_Arguments, SceneCommand* n_Command) {
  RenderArguments r;
  while (!n_Arguments.empty()) {
    const std::string a = n_Arguments.next();
    // A word the command accepts goes no further, so it is not recorded in given either.
    if (n_Command && n_Command->option(a, n_Arguments)) continue;
    // Records which options were typed, which the values alone cannot tell when one equals its
    // default. Both spellings of the output option are stored as --output, so a lookup needs only
    // that one.
    if (!a.empty() && a[0] == '-') r.given.insert(a == "-o" ? "--output" : a);
    if (a == "--help" || a == "-h") {
      // Returns a fresh object with nothing but help set, which drops whatever was parsed so far
      // and skips the checks after the loop; that is why --help works without a volume or a
      // picture.
      RenderArguments help;
      help.help = true;
      return help;
    } else if (a == "-o" || a == "--output")
      r.output = n_Arguments.value(a);
    else if (a == "--config")
      r.config = n_Arguments.value(a);
    else if (a == "--scene")
      r.scene = n_Arguments.value(a);
    else if (a == "--save-scene" && !n_Command)
      r.saveScene = n_Arguments.value(a);
    else if (a == "--save-view" && !n_Command) {
      r.saveView = n_Arguments.value(a);
      // A standard name is refused because --view looks those names up itself, so a bookmark
      // called x would clash with the standard view x.
      if (r.saveView->empty() || Scenes::standardViewNamed(*r.saveView))
        throw UsageError("The view name \"" + *r.saveView +
                         "\" of --save-view is empty or a standard view's.");
    } else if (r.import.consume(a, n_Arguments))
      continue;
    else if (a == "--spacing")
      r.spacing = parseSpacing(n_Arguments.value(a));
    else if (a == "--voxel-units")
      r.voxelUnits = true;
    else if (a == "--mask")
      r.masks.push_back(MaskArgument::parse(n_Arguments.value(a)));
    else if (a == "--pipeline")
      r.pipelines.push_back(PipelineArgument::parse(n_Arguments.value(a)));
    else if (a == "--mode") {
      r.mode = n_Arguments.value(a);
      if (r.mode != "normal" && r.mode != "two-level" && r.mode != "importance")
        throw UsageError("The mode must be normal, two-level or importance, not \"" + r.mode + "\".");
    } else if (a == "--renderer") {
      const std::string v = n_Arguments.value(a);
      if (v != "software" && v != "hardware")
        throw UsageError("The renderer must be software or hardware, not \"" + v + "\".");
      r.renderer = v == "software" ? Scenes::Scene::Machine::Software : Scenes::Scene::Machine::Hardware;
    } else if (a == "--importance") {
      const std::string v = n_Arguments.value(a);
      const size_t eq = v.find('=');
      if (eq == std::string::npos) throw UsageError("The importance \"" + v + "\" is not KEY=VALUE.");
      // The ranges make both casts to uint16_t lossless. 2=15 gives the pair (2, 15): object 2
      // with importance 15.
      r.importances.emplace_back(static_cast<uint16_t>(parseInteger(v.substr(0, eq), a, 0, 15)),
                                 static_cast<uint16_t>(parseInteger(v.substr(eq + 1), a, 0, 20)));
    } else if (a == "--slope")
      r.slope = parseBoundedDouble(n_Arguments.value(a), a, 0.1, 100.0);
    else if (a == "--gscale")
      r.gscale = parseBoundedDouble(n_Arguments.value(a), a, 0.1, 100.0);
    else if (a == "--resolution")
      r.resolution = parseInteger(n_Arguments.value(a), a, 1, 4096);
    else if (a == "--canvas")
      r.canvas = parseInteger(n_Arguments.value(a), a, 1, 4096);
    else if (a == "--view") {
      const std::string v = n_Arguments.value(a);
      // A standard name fills both view and viewName, a bookmark's name only viewName. Whether the
      // name may be a bookmark depends on --scene, which can still follow, so that is decided
      // after the loop.
      if (const auto standard = Scenes::standardViewNamed(v)) r.view = *standard;
      if (v.empty()) throw UsageError("The view of --view is empty.");
      // Any other name is a bookmark of the scene, checked once the scene is read.
      r.viewName = v;
    } else if (a == "--rotate" || a == "--light-rotate" || a == "--zoom") {
      // The three options share one list and one limit. Sharing the list keeps rotations and zooms
      // in the order they were typed, and testing before the append lets exactly MAXCAMERASTEPS
      // steps through.
      if (r.steps.size() == MAXCAMERASTEPS) {
        throw UsageError("At most " + std::to_string(MAXCAMERASTEPS) +
                         " camera options (--rotate, --light-rotate, --zoom) are taken.");
      }
      // The axis and the angle are only fillers in a zoom step; the signed count in the last
      // member is what matters.
      if (a == "--zoom")
        r.steps.push_back({CameraStep::Zoom, 'x', 0.0, parseInteger(n_Arguments.value(a), a, -1000, 1000)});
      else
        r.steps.push_back(parseAxisAngle(a == "--rotate" ? CameraStep::Rotate : CameraStep::LightRotate,
                                         n_Arguments.value(a), a));
    } else if (a == "--sampling") {
      r.sampling = parseDouble(n_Arguments.value(a), a);
      // Written as a negated comparison so that NaN is refused too, since NaN > 0.0 is false. An
      // infinite distance passes that test and is caught by isfinite. workEstimate divides by this
      // value.
      if (!(*r.sampling > 0.0) || !std::isfinite(*r.sampling))
        throw UsageError("The sampling distance must be positive.");
    } else if (a == "--opacity-threshold")
      r.opacityThreshold = parseFraction(n_Arguments.value(a), a);
    else if (a == "--gradient-threshold")
      r.gradientThreshold = parseFraction(n_Arguments.value(a), a);
    else if (a == "--density-interp")
      r.densityInterp = parseInterpolation(n_Arguments.value(a), a);
    else if (a == "--gradient-interp")
      r.gradientInterp = parseInterpolation(n_Arguments.value(a), a);
    else if (a == "--id-interp")
      r.idInterp = parseInterpolation(n_Arguments.value(a), a);
    else if (a == "--gradient-method")
      r.gradientMethod = parseGradientMethod(n_Arguments.value(a));
    else if (a == "--background")
      r.background = parseColor(n_Arguments.value(a), a);
    else if (a == "--light-color")
      r.lightColor = parseColor(n_Arguments.value(a), a);
    else if (a == "--crop")
      r.crop = parseCrop(n_Arguments.value(a));
    else if (a == "--clip") {
      const std::string v = n_Arguments.value(a);
      // A list that is present but empty differs from no list at all: it records that --clip was
      // given and that no planes are wanted.
      if (!r.clips) r.clips.emplace();
      if (v == "none") {
        // Drops the planes given so far, yet later ones still count: a plane, then none, then
        // another plane leaves just the last.
        r.clips->clear();
        continue;
      }
      // Tested before the append, so the list never grows beyond MAXPLANES. The size plus one
      // below is the new plane's number counted from 1.
      if (r.clips->size() == VolumeRenderer::SWVolumeRenderer::ClipRegion::MAXPLANES)
        throw UsageError("At most six --clip planes are taken.");
      r.clips->push_back(parseClipPlane(v, r.clips->size() + 1));
    } else if (a == "--clip-keep") {
      const std::string v = n_Arguments.value(a);
      if (v.empty()) throw UsageError("The object of --clip-keep is empty.");
      // Kept as text, since the object may be given by key or by name.
      r.clipKeep.push_back(v);
    } else if (a == "--raw")
      r.raw = n_Arguments.value(a);
    else if (a == "--max-samples")
      r.maxSamples = parseBoundedDouble(n_Arguments.value(a), a, 1.0, 1e18);
    else if (a == "--threads")
      r.threads = parseInteger(n_Arguments.value(a), a, 1, 1024);
    else if (a == "--quiet")
      r.quiet = true;
    else if (a == "--stats")
      r.stats = true;
    else if (!a.empty() && a[0] == '-')
      throw UsageError("Unknown option " + a + ".");
    else if (r.volume.empty())
      r.volume = a;
    else
      throw UsageError("Only one volume may be given, not also " + a + ".");
  }
  // The checks from here on concern combinations. They wait until all words are read because the
  // options may come in any order, so --save-view may stand before its --save-scene.
  if (r.saveView && !r.saveScene)
    throw UsageError("--save-view needs --save-scene: the view is kept in the scene.");
  if (r.scene && !r.volume.empty())
    throw UsageError("Give the volume either as VOLUME or in the --scene, not both.");
  // The scene already says how its volume is read, so a label map, a density choice or a series
  // given beside it would be a second answer to the same question.
  if (r.scene && (r.import.options.labelMap || r.import.densityGiven || r.import.options.series))
    throw UsageError("The import options apply to a VOLUME; the --scene names how its volume is read.");
  // Without a scene there are no bookmarks, so only a standard name can be meant. With one, an
  // unknown name passes here and is looked up once the scene is read.
  if (!r.scene && r.viewName && !Scenes::standardViewNamed(*r.viewName))
    throw UsageError("The view must be x, y, z, -x, -y or -z (or a view of a --scene), not \"" + *r.viewName +
                     "\".");
  if (r.volume.empty() && !r.scene) throw UsageError("The volume file VOLUME.dat is missing.");
  if (!n_Command && r.output.empty()) throw UsageError("The picture file -o PICTURE is missing.");
  // A scene passes without --mask because it can bring objects of its own, which are not known
  // before it is read.
  if (r.mode == "importance" && r.masks.empty() && !r.import.options.labelMap && !r.scene) {
    throw UsageError(
        "--mode importance needs at least one --mask or a --label-map: it weighs mask objects against each "
        "other.");
  }
  return r;
}

// Lists each file the render reads as a pair of description and path. The description is worded to
// end the sentence "... would overwrite ...", so it starts in lower case and has no full stop.
std::vector<std::pair<std::string, std::string>> RenderArguments::inputs(
    const std::optional<std::string>& n_ConfigFile) const {
  std::vector<std::pair<std::string, std::string>> files;
  if (!volume.empty()) files = inputFilesOf(volume, import);
  // A scene may be saved over the one it was read from: it is read whole before anything is written.
  if (scene && !(saveScene && identityOf(*saveScene) == identityOf(*scene)))
    files.emplace_back("the scene --scene " + *scene, *scene);
  for (const MaskArgument& mask : masks) files.emplace_back("the mask --mask " + mask.file, mask.file);
  if (n_ConfigFile) files.emplace_back("the configuration", *n_ConfigFile);
  // Only pipelines that name a transfer function file add an entry; with tf=general or without tf
  // the member is empty.
  for (const PipelineArgument& pipeline : pipelines)
    if (pipeline.tfFile) files.emplace_back("the transfer function tf=" + *pipeline.tfFile, *pipeline.tfFile);
  return files;
}

// Lists each file the render writes, in the same pairs as inputs(). These descriptions begin an
// error sentence and therefore start with a capital. The picture can be absent, since a scene
// command need not give one.
std::vector<std::pair<std::string, std::string>> RenderArguments::outputs() const {
  std::vector<std::pair<std::string, std::string>> files;
  if (!output.empty()) files.emplace_back("The picture -o " + output, output);
  if (raw) files.emplace_back("The frame buffer --raw " + *raw, *raw);
  if (saveScene) files.emplace_back("The scene --save-scene " + *saveScene, *saveScene);
  return files;
}

// Throws a UsageError at the first clash and otherwise changes nothing. It has to run before any
// output is opened, because an input that was already truncated could not be saved by the error.
// n_AmongOutputs also refuses two outputs that name one file.
void refuseOverwritingInputs(const std::vector<std::pair<std::string, std::string>>& n_Inputs,
                             const std::vector<std::pair<std::string, std::string>>& n_Outputs,
                             bool n_AmongOutputs) {
  std::vector<FileIdentity> inputs;
  inputs.reserve(n_Inputs.size());
  // The inputs are resolved once, before the loop, so the file system is not asked again for every
  // output. Their order matches n_Inputs, which lets index k find the description.
  for (const auto& input : n_Inputs) inputs.push_back(identityOf(input.second));
  std::vector<FileIdentity> outputs;
  for (size_t i = 0; i < n_Outputs.size(); ++i) {
    const auto& [what, file] = n_Outputs[i];
    const FileIdentity output = identityOf(file);
    for (size_t k = 0; k < inputs.size(); ++k)
      if (inputs[k] == output) throw UsageError(what + " would overwrite " + n_Inputs[k].first + ".");
    // Compares with the earlier outputs only, which covers each pair once. With n_AmongOutputs
    // false the loop does not run at all.
    for (size_t j = 0; n_AmongOutputs && j < outputs.size(); ++j) {
      if (outputs[j] == output) {
        std::string other = n_Outputs[j].first;
        // The description moves to the middle of the sentence, so "The picture" becomes "the
        // picture". The cast to unsigned char is needed because std::tolower is undefined for
        // negative char values. front() requires a description that is not empty.
        other.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(other.front())));
        throw UsageError(what + " names the same file as " + other + ".");
      }
    }
    // Added only after the comparisons, or the output would clash with itself. One entry per round
    // keeps index j in step with n_Outputs.
    outputs.push_back(output);
  }
}

// An upper estimate that assumes every ray crosses the whole diagonal. For 256 x 256 x 256 voxels,
// 512 rays per side and a distance of 1, the diagonal is about 443.4, which gives 444 samples per
// ray and 262144 * 444 = 116391936 in all, or twice that for importance. n_SamplingDistance must
// be greater than 0.
double workEstimate(const Volume::DataStructures::Dimensions& n_Dimensions, int64_t n_RaysPerSide,
                    double n_SamplingDistance, bool n_Importance) {
  // The sizes become doubles before they are squared, so the squares cannot overflow an integer
  // type.
  const double x = n_Dimensions[0], y = n_Dimensions[1], z = n_Dimensions[2];
  const double diagonal = std::sqrt(x * x + y * y + z * z);
  const double rays = double(n_RaysPerSide) * double(n_RaysPerSide);
  // The added 1 counts the sample at the start of the ray: a diagonal shorter than one sampling
  // distance still costs one sample.
  return rays * (std::floor(diagonal / n_SamplingDistance) + 1.0) * (n_Importance ? 2.0 : 1.0);
}

}  // namespace Pramo::Cli
