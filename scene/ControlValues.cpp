/*
 * Turns control positions and typed text into render settings, and settings or a pipeline back
 * into control positions, without touching a widget. Start values come from the DataLoader
 * defaults, and a live pipeline is read back through its render-mode code together with the
 * concrete type of its shader. From the held fields the class builds pipeline parameters, machine
 * settings and the list of configuration values. That list is purely positional, so configValues,
 * the settings table and refusedConfigValue have to agree on one order. Nearly every number passes
 * through one of two clamping helpers, which also settle what NaN becomes. The functions keep no
 * state besides the fields of the object.
 */
#include "scene/ControlValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "engine/RendererSW.h"
#include "engine/TFClassificationModelSW.h"
#include "models/ContourShadingModelSW.h"
#include "models/LMipCompositingModelSW.h"
#include "models/MipShadingModelSW.h"
#include "models/PhongShadingModelSW.h"
#include "models/ToneShadingModelSW.h"
#include "settings/ConfigurationSettings.h"
#include "volume/DataLoader.h"
#include "volume/Transferfunction.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

using ClassificationModels::TFClassificationModelSW;
using CompositingModels::LMipCompositingModelSW;
using ShadingModels::ContourShadingModelSW;
using ShadingModels::MipShadingModelSW;
using ShadingModels::PhongShadingModelSW;
using ShadingModels::ToneShadingModelSW;
using Volume::DataLoader;

namespace {

/// Rounds to nearest, ties to even, and keeps the result inside [n_Min, n_Max]; NaN gives n_Min.
int roundedTrack(double n_Value, int n_Min, int n_Max) {
  // The limits are compared while the value is still a double, because converting a double that
  // does not fit an int is undefined behaviour.
  const double rounded = std::nearbyint(n_Value);
  // Written as a negated comparison so that NaN, for which every ordering test is false, takes
  // this exit too.
  if (!(rounded >= n_Min)) return n_Min;
  if (rounded > n_Max) return n_Max;
  return static_cast<int>(rounded);
}

/// A field value inside the field's range; NaN gives the minimum.
double clampField(double n_Value, double n_Min, double n_Max) {
  // The negated test catches NaN before std::min sees it. For the range 0 to 1, -0.2 and NaN give
  // 0, and 1.5 gives 1.
  if (!(n_Value >= n_Min)) return n_Min;
  return std::min(n_Value, n_Max);
}

/// A float default as a numeric field holds it (a decimal of 7 significant digits), clamped.
double fieldOf(float n_Default, double n_Min, double n_Max, const char* n_Key,
               std::vector<std::string>* n_Adjusted) {
  const double value = RenderSetup::decimalToDouble(n_Default);
  const double held = clampField(value, n_Min, n_Max);
  // Reports the key only when clamping changed the value. NaN is unequal to everything, so it is
  // reported as well.
  if (held != value && n_Adjusted) n_Adjusted->emplace_back(n_Key);
  return held;
}

// Clamps a default already scaled to track units and reports its key when the track cannot hold
// it. The comparison is with the rounded value, so plain rounding is not reported: on a track of 1
// to 20, 7.4 becomes 7 silently, while 25 becomes 20 and lists the key.
int trackOf(double n_Scaled, int n_Min, int n_Max, const char* n_Key, std::vector<std::string>* n_Adjusted) {
  const int held = roundedTrack(n_Scaled, n_Min, n_Max);
  if (static_cast<double>(held) != std::nearbyint(n_Scaled) && n_Adjusted) n_Adjusted->emplace_back(n_Key);
  return held;
}

// Returns a view into the caller's characters, so the result is valid only as long as that text
// is.
std::string_view trimmed(std::string_view n_Text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!n_Text.empty() && blank(n_Text.front())) n_Text.remove_prefix(1);
  while (!n_Text.empty() && blank(n_Text.back())) n_Text.remove_suffix(1);
  return n_Text;
}

// Accepts the ASCII digits only, independent of the locale, which matches what std::from_chars
// reads later.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---- start values ----

ControlValues ControlValues::fromDefaults(std::vector<std::string>* n_AdjustedKeys) {
  std::vector<std::string>* a = n_AdjustedKeys;
  ControlValues v;
  // The track counts tenths, so the default is scaled by 10 first. A default of 0.25 gives 2.5,
  // which rounds to the even 2 and therefore to a distance of 0.2.
  v.Optimation.SamplingTrack = trackOf(static_cast<double>(DataLoader::Default_SamplingDistance * 10.0f),
                                       SAMPLINGTRACKMIN, SAMPLINGTRACKMAX, "samplingDistance", a);
  v.Optimation.OpacityThreshold =
      fieldOf(DataLoader::Default_OpacityThreshold, 0.0, 1.0, "opacityThreshold", a);
  v.Optimation.GradientThreshold =
      fieldOf(DataLoader::Default_GradientThreshold, 0.0, 1.0, "gradientThreshold", a);

  v.Dvr.Ambient = fieldOf(DataLoader::Default_Ambient, 0.0, 1.0, "ambient", a);
  v.Dvr.Diffuse = fieldOf(DataLoader::Default_Diffuse, 0.0, 1.0, "diffuse", a);
  v.Dvr.Specular = fieldOf(DataLoader::Default_Specular, 0.0, 1.0, "specular", a);
  // Converted directly instead of through fieldOf, so the key has to be reported by the separate
  // comparison that follows.
  v.Dvr.SpExponent = clampField(static_cast<double>(DataLoader::Default_SpExponent), 0.0, SPEXPONENTMAX);
  if (v.Dvr.SpExponent != static_cast<double>(DataLoader::Default_SpExponent) && a)
    a->emplace_back("spExponent");
  // The lower limit here is K1MIN, not 0 as for the neighbouring fields, so a default of 0 is
  // raised to 0.1 and its key is listed.
  v.Dvr.DepthK1 = fieldOf(DataLoader::Default_K1DepthCueing, K1MIN, 1.0, "K1", a);
  v.Dvr.DepthK2 = fieldOf(DataLoader::Default_K2DepthCueing, 0.0, 1.0, "K2", a);

  v.Mip.TFClassification = false;
  // This threshold is already in track units and is not scaled, whereas the contour and tone
  // thresholds are fractions multiplied by 100 to reach theirs.
  v.Mip.ThresholdTrack =
      trackOf(static_cast<double>(DataLoader::Default_MipThreshold), 0, MIPTRACKMAX, "mipThreshold", a);
  v.Mip.Col = DataLoader::Default_MipColor;

  v.Contour.DvrCompositing = false;
  v.Contour.ThresholdTrack = trackOf(static_cast<double>(DataLoader::Default_ContourThreshold * 100.0f), 0,
                                     LMIPTRACKMAX, "contourThreshold", a);
  v.Contour.Gradient =
      fieldOf(DataLoader::Default_ContourGradientThreshold, 0.0, 1.0, "contourGradientThreshold", a);
  const auto exponent = static_cast<double>(DataLoader::Default_ContourExponent);
  v.Contour.Exponent = clampField(exponent, CONTOUREXPONENTMIN, CONTOUREXPONENTMAX);
  if (v.Contour.Exponent != exponent && a) a->emplace_back("contourExponent");
  v.Contour.KTF = fieldOf(DataLoader::Default_ContourKTF, 0.0, 1.0, "ContourKTF", a);
  v.Contour.Col = DataLoader::Default_ContourColor;

  v.Tone.DvrCompositing = false;
  v.Tone.ThresholdTrack = trackOf(static_cast<double>(DataLoader::Default_ToneThreshold * 100.0f), 0,
                                  LMIPTRACKMAX, "toneThreshold", a);
  v.Tone.Gradient =
      fieldOf(DataLoader::Default_ToneMagnitudeThreshold, 0.0, 1.0, "toneMagnitudeThreshold", a);
  v.Tone.KW = fieldOf(DataLoader::Default_ToneKWarm, 0.0, 1.0, "toneKWarm", a);
  v.Tone.KC = fieldOf(DataLoader::Default_ToneKCold, 0.0, 1.0, "toneKCold", a);
  v.Tone.KTF = fieldOf(DataLoader::Default_ToneKTF, 0.0, 1.0, "ToneKTF", a);
  v.Tone.Warm = DataLoader::Default_ToneWarmColor;
  v.Tone.Cold = DataLoader::Default_ToneColdColor;
  return v;
}

// ---- image resolution, canvas size and sampling factor ----

ControlValues::BasicsTracks ControlValues::imageTrackMoved(int n_Factor, BasicsTracks t) {
  // Derives the canvas from the image position that the user moved. Where the partner would leave
  // 1 to 32, the image is pulled to the nearest usable position and the canvas is returned as it
  // came in. With SUPERSAMPLING4, {3, 2} gives {4, 2}, and passing that in again gives {4, 1}.
  // Division drops the remainder, so an image of 18 gives a canvas of 4.
  switch (n_Factor) {
    case SUPERSAMPLING4:
      if (t.Image < 4)
        t.Image = 4;
      else
        t.Canvas = t.Image / 4;
      break;
    case SUPERSAMPLING2:
      if (t.Image < 2)
        t.Image = 2;
      else
        t.Canvas = t.Image / 2;
      break;
    // Subsampling makes the canvas the larger side, so the limit is an upper one: 16 × 2 and, in
    // the next case, 8 × 4 both reach the track's end at 32.
    case SUBSAMPLING2:
      if (t.Image > 16)
        t.Image = 16;
      else
        t.Canvas = t.Image * 2;
      break;
    case SUBSAMPLING4:
      if (t.Image > 8)
        t.Image = 8;
      else
        t.Canvas = t.Image * 4;
      break;
    default:
      t.Canvas = t.Image;
  }
  return t;
}

// Mirror of imageTrackMoved: the canvas leads and the image follows, with the limits exchanged.
// With SUPERSAMPLING4 a canvas of 8 gives an image of 32, while 9 is pulled back to 8 and leaves
// the image untouched.
ControlValues::BasicsTracks ControlValues::canvasTrackMoved(int n_Factor, BasicsTracks t) {
  switch (n_Factor) {
    case SUPERSAMPLING4:
      if (t.Canvas > 8)
        t.Canvas = 8;
      else
        t.Image = t.Canvas * 4;
      break;
    case SUPERSAMPLING2:
      if (t.Canvas > 16)
        t.Canvas = 16;
      else
        t.Image = t.Canvas * 2;
      break;
    case SUBSAMPLING2:
      if (t.Canvas < 2)
        t.Canvas = 2;
      else
        t.Image = t.Canvas / 2;
      break;
    case SUBSAMPLING4:
      if (t.Canvas < 4)
        t.Canvas = 4;
      else
        t.Image = t.Canvas / 4;
      break;
    default:
      t.Image = t.Canvas;
  }
  return t;
}

// Settles both tracks in one call after the factor changes. The image is kept if a canvas can
// follow from it, otherwise the canvas is kept and the image follows, and if neither works a fixed
// pair with the exact ratio is used. For SUPERSAMPLING4, {20, 9} gives {20, 5}, {3, 8} gives {32,
// 8}, and {3, 9} gives {16, 4}.
ControlValues::BasicsTracks ControlValues::factorChosen(int n_Factor, BasicsTracks t) {
  switch (n_Factor) {
    case SUPERSAMPLING4:
      if (t.Image >= 4)
        t.Canvas = t.Image / 4;
      else if (t.Canvas <= 8)
        t.Image = t.Canvas * 4;
      else
        t = {16, 4};
      break;
    case SUPERSAMPLING2:
      if (t.Image >= 2)
        t.Canvas = t.Image / 2;
      else if (t.Canvas <= 16)
        t.Image = t.Canvas * 2;
      else
        t = {16, 8};
      break;
    case SUBSAMPLING2:
      if (t.Image <= 16)
        t.Canvas = t.Image * 2;
      else if (t.Canvas >= 2)
        t.Image = t.Canvas / 2;
      else
        t = {8, 16};
      break;
    case SUBSAMPLING4:
      if (t.Image <= 8)
        t.Canvas = t.Image * 4;
      else if (t.Canvas >= 4)
        t.Image = t.Canvas / 4;
      else
        t = {4, 16};
      break;
    default:
      t.Canvas = t.Image;
  }
  return t;
}

// ---- text boxes ----

std::optional<double> ControlValues::parseNumber(std::string_view n_Text,
                                                 std::string_view n_DecimalSeparator) {
  const std::string_view text = trimmed(n_Text);
  // The number is rebuilt in the form std::from_chars reads, with a point as separator and no
  // leading plus, so the result does not depend on the program's locale. With a comma as separator
  // "+1,5" becomes "1.5", while "1.5" is refused because the point is then an unknown character.
  std::string plain;
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') plain += '-';
    ++i;
  }
  // Two flags are enough for the mantissa: at least one digit must appear somewhere, and a second
  // separator ends the loop. Both ",5" and "5," are therefore numbers, but a lone separator is
  // not.
  bool digits = false, separator = false;
  while (i < text.size()) {
    if (isDigit(text[i])) {
      plain += text[i++];
      digits = true;
    } else if (!separator && !n_DecimalSeparator.empty() &&
               text.substr(i, n_DecimalSeparator.size()) == n_DecimalSeparator) {
      plain += '.';
      // The separator may be longer than one byte, for example a multi-byte UTF-8 character, so
      // the position advances by its full length.
      i += n_DecimalSeparator.size();
      separator = true;
    } else {
      break;
    }
  }
  // Tested before the exponent is read, so that "e5" is refused for want of a mantissa.
  if (!digits) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    plain += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
    bool exponentDigits = false;
    while (i < text.size() && isDigit(text[i])) {
      plain += text[i++];
      exponentDigits = true;
    }
    // Without this test "2e" would reach the conversion with an incomplete exponent. It is refused
    // here as soon as the exponent turns out to have no digits.
    if (!exponentDigits) return std::nullopt;
  }
  // Anything left over, such as a unit, a second separator or a blank inside the number, refuses
  // the whole text; a valid beginning is not used.
  if (i != text.size()) return std::nullopt;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  // The syntax is already known to be good here, so this mainly catches size: "1e999" is well
  // formed but does not fit a double and gives none.
  if (ec != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int64_t> ControlValues::parseInteger(std::string_view n_Text) {
  std::string_view text = trimmed(n_Text);
  // std::from_chars takes a minus but no plus, so the plus is removed by hand. The test for a
  // following minus is needed because "+-5" would otherwise be read as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // An overflow is reported through the error code, and trailing characters through the end
  // position: "12.5" stops at the point and gives none.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string ControlValues::formatNumber(float n_Value, std::string_view n_DecimalSeparator) {
  char buffer[64];
  // The conversion works on the float itself. Widening to double first would give the shortest
  // text of the widened value, which for 0.7 is a long run of digits instead of "0.7".
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n_Value);
  std::string text = ec == std::errc() ? std::string(buffer, end) : std::string("0");
  // A whole value has no point and stays as it is, so 7 gives "7". The replacement may be longer
  // than one character.
  const size_t point = text.find('.');
  if (point != std::string::npos) text.replace(point, 1, n_DecimalSeparator);
  return text;
}

int ControlValues::samplingTrackOfText(std::optional<double> n_Number) {
  // Missing input and numbers below 0.1 go to track 7, a distance of 0.7, instead of to the
  // nearest end. Typing 0.05 thus gives 7, not 1.
  if (!n_Number || *n_Number < 0.1) return 7;
  // Limited before scaling, so 5 becomes 2.0 and track 20.
  const double number = std::min(*n_Number, 2.0);
  return roundedTrack(number * 10.0, SAMPLINGTRACKMIN, SAMPLINGTRACKMAX);
}

// Input that is not a whole number leads to the top of the track. Others are clamped while still
// 64 bits wide, so narrowing to int cannot wrap: -5 gives 0 and 5000 gives 4095.
int ControlValues::mipTrackOfText(std::optional<int64_t> n_Number) {
  if (!n_Number) return MIPTRACKMAX;
  return static_cast<int>(std::clamp<int64_t>(*n_Number, 0, MIPTRACKMAX));
}

// Missing input gives the highest position, as for the MIP box. Otherwise the fraction is limited
// to 0 to 1 and counted in hundredths: 0.35 gives 35 and 3 gives 100.
int ControlValues::lmipTrackOfText(std::optional<double> n_Number) {
  if (!n_Number) return LMIPTRACKMAX;
  const double number = std::clamp(*n_Number, 0.0, 1.0);
  return roundedTrack(number * 100.0, 0, LMIPTRACKMAX);
}

// ---- presets and menus ----

ControlValues::Preset ControlValues::qualityPreset(int n_Index) {
  // The initialisers are positional, so reordering the members of Preset would shift values
  // without necessarily failing to compile. An index other than 0 or 2 gets the middle preset, so
  // an invalid index is not reported.
  switch (n_Index) {
    case 0:
      return {SUPERSAMPLING2, 5, 1.0, 0.01, 1, 1, 1, GradientAction::Regression};
    case 2:
      return {NORMALSAMPLING, 15, 0.9, 0.1, 0, 0, 0, GradientAction::CentralDifferences};
    default:
      return {NORMALSAMPLING, 7, 1.0, 0.01, 1, 1, 0, GradientAction::None};
  }
}

ControlValues::InterpolationChecks ControlValues::interpolationChecks(uint8_t n_Density, uint8_t n_Gradient,
                                                                      uint8_t n_VoxelID) {
  InterpolationChecks c;
  // Zero alone means nearest neighbour; any other mode counts as trilinear.
  c.NearestNeighbour = {n_Density == 0, n_Gradient == 0, n_VoxelID == 0};
  c.NearestNeighbourForAll = c.NearestNeighbour[0] && c.NearestNeighbour[1] && c.NearestNeighbour[2];
  // Not the negation of the flag above it. For mixed modes such as 0, 1, 0 both "for all" flags
  // are false.
  c.TriLinearForAll = !c.NearestNeighbour[0] && !c.NearestNeighbour[1] && !c.NearestNeighbour[2];
  return c;
}

// ---- read-back ----

int ControlValues::tabOfCode(int8_t n_Code) {
  // Each pair of codes differs in compositing or classification but shares a tab. Codes not
  // listed, including the -1 used for no pipeline, end on the DVR tab.
  switch (n_Code) {
    case RendererSW::LIN_MIP_LMIP:
    case RendererSW::TF_MIP_LMIP:
      return MIPTAB;
    case RendererSW::TF_CONTOUR_DVR:
    case RendererSW::LIN_CONTOUR_LMIP:
      return CONTOURTAB;
    case RendererSW::TF_TONE_DVR:
    case RendererSW::LIN_TONE_LMIP:
      return TONETAB;
    default:
      return DVRTAB;
  }
}

namespace {

// Lets the read-back functions accept a null pipeline: -1 stands for no code, and they then fall
// through to their defaults.
int8_t codeOf(const Interfaces::IRenderer* n_Pipeline) {
  return n_Pipeline ? n_Pipeline->getRenderMode() : -1;
}

// Gives null for a missing pipeline, a missing shader or a shader of another type, so callers need
// one test. The pointer does not own the shader and must not be kept beyond the shader's lifetime.
template <class Model>
const Model* shaderOf(const Interfaces::IRenderer* n_Pipeline) {
  return n_Pipeline ? dynamic_cast<const Model*>(n_Pipeline->getShader().get()) : nullptr;
}

// Null unless the pipeline classifies through a TFClassificationModelSW; callers supply their own
// fallback.
std::shared_ptr<Volume::DataStructures::Transferfunction> classificationFunction(
    const Interfaces::IRenderer* n_Pipeline) {
  const auto* tf = n_Pipeline
                       ? dynamic_cast<const TFClassificationModelSW*>(n_Pipeline->getClassificator().get())
                       : nullptr;
  return tf ? tf->TransferFunc() : nullptr;
}

// Gives 0 when there is no LMIP compositor, which the callers then round to track position 0.
float lmipThresholdOf(const Interfaces::IRenderer* n_Pipeline) {
  const auto* lmip =
      n_Pipeline ? dynamic_cast<const LMipCompositingModelSW*>(n_Pipeline->getCompositor().get()) : nullptr;
  return lmip ? lmip->Threshold() : 0.0f;
}

// Creates a separate object at each call, so tabs that fall back to an empty function do not share
// one.
std::shared_ptr<Volume::DataStructures::Transferfunction> emptyFunction() {
  return std::make_shared<Volume::DataStructures::Transferfunction>();
}

/// The function a read-back hands the editor: the pipeline's own where it classifies by one,
/// else an empty one.
std::shared_ptr<Volume::DataStructures::Transferfunction> inputFunction(
    const Interfaces::IRenderer* n_Pipeline, bool n_ByFunction) {
  // The caller's flag is decided from the render-mode code. Even when it is set, a classifier
  // without a function ends in the empty one, so the result is not null.
  auto input = n_ByFunction ? classificationFunction(n_Pipeline) : nullptr;
  return input ? input : emptyFunction();
}

/// The LMIP threshold's track position, in hundredths (the default where the pipeline composites
/// by DVR).
int lmipTrack(const Interfaces::IRenderer* n_Pipeline, bool n_Dvr, int n_Default) {
  // A DVR pipeline has no LMIP threshold to show, so the default is kept instead of the 0 that
  // lmipThresholdOf would return. Otherwise a threshold of 0.35 becomes position 35, the reverse
  // of the division in pipelineParameters.
  return n_Dvr ? n_Default
               : roundedTrack(static_cast<double>(lmipThresholdOf(n_Pipeline) * 100.0f), 0,
                              ControlValues::LMIPTRACKMAX);
}

}  // namespace

// Takes the pipeline's values only if both the code and the shader type say Phong. The input
// function then comes from the shader and is not the classifier's.
ControlValues::ReadBack<ControlValues::DvrFields> ControlValues::readBackDvr(
    const Interfaces::IRenderer* n_Pipeline, const DvrFields& n_Defaults) {
  if (codeOf(n_Pipeline) == RendererSW::TF_PHONG_DVR) {
    if (const auto* phong = shaderOf<PhongShadingModelSW>(n_Pipeline)) {
      // The dereference relies on resetDvr making the same two tests as the lines above. A further
      // condition added there has to be added here too, or an empty optional would be
      // dereferenced.
      return {*resetDvr(n_Pipeline), phong->TransferFunc()};
    }
  }
  // Without a Phong pipeline this tab starts from a general function over the density range,
  // whereas the other tabs start from an empty one.
  return {n_Defaults,
          Volume::DataStructures::Transferfunction::CreateGeneralTransfer(DataLoader::DensityScope)};
}

// Gives none rather than defaults, so the caller can tell that there is nothing to reset to. The
// shader may hold values outside what the fields take, hence the clamping.
std::optional<ControlValues::DvrFields> ControlValues::resetDvr(const Interfaces::IRenderer* n_Pipeline) {
  if (codeOf(n_Pipeline) != RendererSW::TF_PHONG_DVR) return std::nullopt;
  const auto* phong = shaderOf<PhongShadingModelSW>(n_Pipeline);
  if (!phong) return std::nullopt;
  DvrFields f;
  f.Ambient = clampField(phong->Ambient(), 0.0, 1.0);
  f.Diffuse = clampField(phong->Diffuse(), 0.0, 1.0);
  f.Specular = clampField(phong->Specular(), 0.0, 1.0);
  f.SpExponent = clampField(phong->SpExponent(), 0.0, SPEXPONENTMAX);
  f.DepthK1 = clampField(phong->DepthK1(), K1MIN, 1.0);
  f.DepthK2 = clampField(phong->DepthK2(), 0.0, 1.0);
  return f;
}

ControlValues::ReadBack<ControlValues::MipFields> ControlValues::readBackMip(
    const Interfaces::IRenderer* n_Pipeline, const MipFields& n_Defaults) {
  const int8_t code = codeOf(n_Pipeline);
  const auto* mip = shaderOf<MipShadingModelSW>(n_Pipeline);
  // Code and shader type are checked together, because the code selects the variant while the
  // colour can be read only from the matching shader class.
  if ((code == RendererSW::LIN_MIP_LMIP || code == RendererSW::TF_MIP_LMIP) && mip) {
    MipFields f;
    f.TFClassification = code == RendererSW::TF_MIP_LMIP;
    // Rounded without the factor of 100, since this track counts density values directly, just as
    // pipelineParameters passes it on unscaled.
    f.ThresholdTrack = roundedTrack(static_cast<double>(lmipThresholdOf(n_Pipeline)), 0, MIPTRACKMAX);
    f.Col = mip->Col();
    return {f, inputFunction(n_Pipeline, f.TFClassification)};
  }
  MipFields f = n_Defaults;
  // The defaults may ask for classification by function, but the input returned here is empty, so
  // the flag is cleared to match it.
  f.TFClassification = false;
  return {f, emptyFunction()};
}

ControlValues::ReadBack<ControlValues::ContourFields> ControlValues::readBackContour(
    const Interfaces::IRenderer* n_Pipeline, const ContourFields& n_Defaults) {
  const int8_t code = codeOf(n_Pipeline);
  const auto* contour = shaderOf<ContourShadingModelSW>(n_Pipeline);
  if ((code == RendererSW::TF_CONTOUR_DVR || code == RendererSW::LIN_CONTOUR_LMIP) && contour) {
    ContourFields f;
    f.DvrCompositing = code == RendererSW::TF_CONTOUR_DVR;
    // The two variants each leave one field without a source in the pipeline: DVR has no LMIP
    // threshold and LMIP uses no KTF. The missing one keeps the caller's default, so switching the
    // variant later starts from a sensible value.
    f.ThresholdTrack = lmipTrack(n_Pipeline, f.DvrCompositing, n_Defaults.ThresholdTrack);
    f.Col = contour->Col();
    f.Gradient = clampField(contour->ContourGradientMagnitudeThreshold(), 0.0, 1.0);
    f.Exponent = clampField(contour->Exponent(), CONTOUREXPONENTMIN, CONTOUREXPONENTMAX);
    // KTF is held as a float, so it goes through decimalToDouble to appear as the short decimal,
    // for example 0.7, and not as its widened binary value.
    f.KTF = f.DvrCompositing ? clampField(RenderSetup::decimalToDouble(contour->ContourKTF()), 0.0, 1.0)
                             : n_Defaults.KTF;
    return {f, inputFunction(n_Pipeline, f.DvrCompositing)};
  }
  ContourFields f = n_Defaults;
  f.DvrCompositing = false;
  return {f, emptyFunction()};
}

// Follows the same scheme as readBackContour: the code decides the compositing flag, the flag
// decides whether threshold or KTF comes from the pipeline, and a mismatch of code and shader
// returns the defaults with LMIP compositing and an empty function.
ControlValues::ReadBack<ControlValues::ToneFields> ControlValues::readBackTone(
    const Interfaces::IRenderer* n_Pipeline, const ToneFields& n_Defaults) {
  const int8_t code = codeOf(n_Pipeline);
  const auto* tone = shaderOf<ToneShadingModelSW>(n_Pipeline);
  if ((code == RendererSW::TF_TONE_DVR || code == RendererSW::LIN_TONE_LMIP) && tone) {
    ToneFields f;
    f.DvrCompositing = code == RendererSW::TF_TONE_DVR;
    f.ThresholdTrack = lmipTrack(n_Pipeline, f.DvrCompositing, n_Defaults.ThresholdTrack);
    f.Gradient = clampField(tone->ToneGradientMagnitudeThreshold(), 0.0, 1.0);
    f.KW = clampField(tone->ToneKWarm(), 0.0, 1.0);
    f.KC = clampField(tone->ToneKCold(), 0.0, 1.0);
    f.Warm = tone->ToneWarmColor();
    f.Cold = tone->ToneColdColor();
    f.KTF = f.DvrCompositing ? clampField(RenderSetup::decimalToDouble(tone->ToneKTF()), 0.0, 1.0)
                             : n_Defaults.KTF;
    return {f, inputFunction(n_Pipeline, f.DvrCompositing)};
  }
  ToneFields f = n_Defaults;
  f.DvrCompositing = false;
  return {f, emptyFunction()};
}

std::shared_ptr<ControlValues::Transferfunction> ControlValues::previewFunction(
    const std::shared_ptr<Transferfunction>& n_Input, const Interfaces::IRenderer* n_Pipeline) {
  // An existing but empty function counts as no input, which is the state the MIP, contour and
  // tone fallbacks leave behind.
  if (n_Input && n_Input->FunctionLength() != 0) return n_Input;
  // Restricted to the Phong code: a tone or contour pipeline may also classify by a function, but
  // the DVR preview does not show it.
  if (codeOf(n_Pipeline) == RendererSW::TF_PHONG_DVR)
    if (auto tf = classificationFunction(n_Pipeline)) return tf;
  return Transferfunction::CreateGeneralTransfer(DataLoader::DensityScope);
}

// ---- what the controls build ----

RenderSetup::PipelineParameters ControlValues::pipelineParameters(
    const Tools::Vector3& n_LightOffsetDirection) const {
  RenderSetup::PipelineParameters p;
  p.Ambient = Dvr.Ambient;
  p.Diffuse = Dvr.Diffuse;
  p.Specular = Dvr.Specular;
  p.SpExponent = Dvr.SpExponent;
  p.DepthK1 = Dvr.DepthK1;
  p.DepthK2 = Dvr.DepthK2;
  p.MipColor = Mip.Col;
  p.MipThreshold = static_cast<float>(Mip.ThresholdTrack);
  p.ContourGradient = Contour.Gradient;
  // The field may hold a fraction, and the shading gets a whole exponent. Ties go to the even
  // number, so 4.5 gives 4 and 5.5 gives 6.
  p.ContourExponent = std::nearbyint(Contour.Exponent);
  p.ContourColor = Contour.Col;
  p.ContourKTF = static_cast<float>(Contour.KTF);
  // Converted to float before dividing; an integer division would turn every position below 100
  // into 0. Position 35 gives 0.35.
  p.ContourThreshold = static_cast<float>(Contour.ThresholdTrack) / 100.0f;
  p.ToneGradient = Tone.Gradient;
  p.ToneKW = Tone.KW;
  p.ToneKC = Tone.KC;
  p.ToneWarmColor = Tone.Warm;
  p.ToneColdColor = Tone.Cold;
  p.ToneKTF = static_cast<float>(Tone.KTF);
  p.ToneThreshold = static_cast<float>(Tone.ThresholdTrack) / 100.0f;
  p.LightOffsetDirection = n_LightOffsetDirection;
  return p;
}

// Goes the opposite way to tabOfCode, with the tab's own flag choosing between its two codes. A
// new code has to be entered in both functions, or a pipeline assigned from one tab would be read
// back into another.
int8_t ControlValues::assignCode(int n_Tab) const {
  switch (n_Tab) {
    case DVRTAB:
      return RendererSW::TF_PHONG_DVR;
    case MIPTAB:
      return Mip.TFClassification ? RendererSW::TF_MIP_LMIP : RendererSW::LIN_MIP_LMIP;
    case TONETAB:
      return Tone.DvrCompositing ? RendererSW::TF_TONE_DVR : RendererSW::LIN_TONE_LMIP;
    case CONTOURTAB:
      return Contour.DvrCompositing ? RendererSW::TF_CONTOUR_DVR : RendererSW::LIN_CONTOUR_LMIP;
    default:
      return -1;
  }
}

RenderSetup::MachineSettings ControlValues::machineSettings(uint8_t n_DensityInterpolation,
                                                            uint8_t n_GradientEstimation,
                                                            uint8_t n_VoxelIDInterpolation,
                                                            uint8_t n_GradientInterpolation, bool n_TwoLevel,
                                                            bool n_Importance) const {
  // The modes and the two flags come in as arguments because this class holds no fields for them;
  // only the sampling distance and the two thresholds are taken from Optimation.
  RenderSetup::MachineSettings s;
  s.DensityInterpolationMode = n_DensityInterpolation;
  s.GradientEstimationMode = n_GradientEstimation;
  s.VoxelIDInterpolationMode = n_VoxelIDInterpolation;
  s.GradientInterpolationMode = n_GradientInterpolation;
  s.SamplingDistance = RenderSetup::samplingDistanceFromTrack(Optimation.SamplingTrack);
  s.TwoLevelRendering = n_TwoLevel;
  s.ImportanceDrivenRendering = n_Importance;
  s.OpacityThreshold = Optimation.OpacityThreshold;
  s.GradientThreshold = Optimation.GradientThreshold;
  return s;
}

// ---- configuration ----

std::vector<ControlValues::ConfigValue> ControlValues::configValues() const {
  // The position in this list is the only link between a value and its key. Inserting, removing or
  // swapping an entry therefore needs the same change in the settings table.
  std::vector<ConfigValue> values;
  values.reserve(Volume::CONFIGVALUECOUNT);
  // A colour takes three consecutive positions. The explicit int64_t selects the variant's integer
  // alternative.
  const auto color = [&values](const Color& c) {
    values.emplace_back(int64_t{c.R});
    values.emplace_back(int64_t{c.G});
    values.emplace_back(int64_t{c.B});
  };
  // The first six entries have no control in this class and are passed through from the current
  // DataLoader values, so saving keeps them.
  values.emplace_back(int64_t{DataLoader::DensityScope});
  values.emplace_back(DataLoader::Default_DataFileDirectory);
  values.emplace_back(DataLoader::Default_MaskFileDirectory);
  values.emplace_back(DataLoader::Default_TransFuncFileDirectory);
  values.emplace_back(DataLoader::Default_ConfigFileDirectory);
  values.emplace_back(int64_t{DataLoader::MaxUsableMemory});
  values.emplace_back(Dvr.Ambient);
  values.emplace_back(Dvr.Diffuse);
  values.emplace_back(Dvr.Specular);
  values.emplace_back(Dvr.SpExponent);
  // Track value / (maximum × 0.5), a float.
  values.emplace_back(
      static_cast<float>(static_cast<double>(Optimation.SamplingTrack) / (SAMPLINGTRACKMAX * 0.5)));
  // The gradient threshold comes before the opacity threshold here, the reverse of their order in
  // OptimationFields. Both are doubles, so a swap would compile unnoticed.
  values.emplace_back(Optimation.GradientThreshold);
  values.emplace_back(Optimation.OpacityThreshold);
  values.emplace_back(Dvr.DepthK1);
  values.emplace_back(Dvr.DepthK2);
  values.emplace_back(int64_t{Mip.ThresholdTrack});
  color(Mip.Col);
  values.emplace_back(static_cast<float>(Contour.ThresholdTrack) / 100.0f);
  values.emplace_back(Contour.Gradient);
  values.emplace_back(Contour.Exponent);
  values.emplace_back(Contour.KTF);
  color(Contour.Col);
  values.emplace_back(static_cast<float>(Tone.ThresholdTrack) / 100.0f);
  values.emplace_back(Tone.Gradient);
  values.emplace_back(Tone.KW);
  values.emplace_back(Tone.KC);
  values.emplace_back(Tone.KTF);
  color(Tone.Warm);
  color(Tone.Cold);
  return values;
}

namespace {

/// What the configuration reader accepts under a key, by position in the saved list.
struct ReaderRange {
  // Any skips the check and leaves the limits unused, Bounded compares in single precision, and
  // Integer also demands a whole number.
  enum Kind { Any, Bounded, Integer } kind;
  double min;
  double max;
};

/// The table's row of the value at n_Position of the saved list, and its key there.
std::pair<const Volume::ConfigurationSetting*, const char*> settingAt(size_t n_Position) {
  // A setting can cover several keys, so the position is reduced row by row until it falls inside
  // one. With rows of 1, 1 and 3 keys, position 3 becomes 2, then 1, and names the second key of
  // the third row.
  for (const auto& setting : Volume::CONFIGURATIONSETTINGS) {
    if (n_Position < setting.keyCount()) return {&setting, setting.savedKey(n_Position)};
    n_Position -= setting.keyCount();
  }
  // A position beyond the table gives a null row, which readerRangeAt treats as unrestricted.
  return {nullptr, "?"};
}

// Derives the check from the type of the member a setting is stored in, so a new row in the table
// is covered without a change here.
ReaderRange readerRangeAt(size_t n_Position) {
  const auto* setting = settingAt(n_Position).first;
  // Texts take anything; a value written under another key than the reader's is never read.
  if (setting == nullptr || setting->writtenKey != nullptr ||
      std::holds_alternative<std::string*>(setting->member))
    return {ReaderRange::Any, 0.0, 0.0};
  // The reader holds floats in single precision and compares there; everything else is whole.
  const bool single = std::holds_alternative<float*>(setting->member);
  return {single ? ReaderRange::Bounded : ReaderRange::Integer, setting->minimum, setting->maximum};
}

// Used for the numbers in the refusal message, so that a limit reads "0.1" or "4095" without
// padding zeros.
std::string shortest(double n_Value) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n_Value);
  return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

}  // namespace

std::optional<std::string> ControlValues::refusedConfigValue(const std::vector<ConfigValue>& n_Values) {
  // Checked first, because with a different count the positions would no longer match their keys
  // and the later messages would name the wrong ones.
  if (n_Values.size() != Volume::CONFIGVALUECOUNT) {
    return "A configuration holds " + std::to_string(Volume::CONFIGVALUECOUNT) + " values, not " +
           std::to_string(n_Values.size()) + ".";
  }
  for (size_t i = 0; i < n_Values.size(); ++i) {
    const ReaderRange range = readerRangeAt(i);
    // A text under a numeric key is passed over here, not refused.
    if (range.kind == ReaderRange::Any || std::holds_alternative<std::string>(n_Values[i])) continue;
    const double value = std::visit(
        [](const auto& v) -> double {
          using T = std::decay_t<decltype(v)>;
          // The branch has to be resolved at compile time, since a string has no conversion to
          // double. Texts were skipped above, so the 0.0 is not used.
          if constexpr (std::is_same_v<T, std::string>) {
            return 0.0;
          } else {
            return static_cast<double>(v);
          }
        },
        n_Values[i]);
    bool accepted;
    if (range.kind == ReaderRange::Integer) {
      // 4.0 passes although it is stored as a double, while 4.5 is refused. NaN is refused too,
      // because it does not equal itself.
      accepted = value == std::nearbyint(value) && value >= range.min && value <= range.max;
    } else {
      // The reader holds these in single precision and compares there.
      const auto single = static_cast<float>(value);
      // The limits are narrowed as well, so that a value exactly on a limit passes. As a float 0.7
      // is slightly below the double 0.7 and would fail against an unconverted lower limit of 0.7.
      // NaN fails both comparisons.
      accepted = single >= static_cast<float>(range.min) && single <= static_cast<float>(range.max);
    }
    if (!accepted) {
      const std::string kind = range.kind == ReaderRange::Integer ? "a whole number from " : "a number from ";
      // Returns at the first refused value in list order; later ones come to light only once this
      // one is corrected.
      return "The " + std::string(settingAt(i).second) + " value " + shortest(value) +
             " cannot be saved: the " + "configuration file takes " + kind + shortest(range.min) + " to " +
             shortest(range.max) +
             " for it, and a file with this value could not be loaded again. Nothing was written.";
    }
  }
  return std::nullopt;
}

std::array<float, 3> ControlValues::proxyRatios(const Dimensions& n_Dimensions) {
  const auto d0 = static_cast<float>(n_Dimensions[0]);
  const auto d1 = static_cast<float>(n_Dimensions[1]);
  const auto d2 = static_cast<float>(n_Dimensions[2]);
  // Ties go to the earlier axis, which changes nothing in the result because equal edges both give
  // 1: 512 × 512 × 256 gives 1, 1, 0.5. The largest dimension is the divisor and must be above
  // zero.
  if (d0 >= d1 && d0 >= d2) return {1.0f, d1 / d0, d2 / d0};
  // The first dimension is already known not to be the largest, so comparing the other two is
  // enough: 256 × 512 × 128 gives 0.5, 1, 0.25.
  if (d1 >= d2) return {d0 / d1, 1.0f, d2 / d1};
  return {d0 / d2, d1 / d2, 1.0f};
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
