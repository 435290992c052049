/*
 * Picks starting transfer functions from density statistics, so a freshly loaded scene shows
 * something useful before any setup. The path begins with a histogram summed over the volume's
 * objects; shares and percentiles of it select a preset together with a sentence giving the
 * reason. The last step writes to the scene: object 0 takes the preset's function, label objects
 * get an opacity ramp built from their own histogram, and object 0 is then dimmed if a label
 * object was found. That order matters, because the dimming works on whatever function object 0
 * holds by then. Nothing is kept between calls.
 */
#include "scene/FirstLook.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "import/TransferFunctionPresets.h"
#include "settings/XMLParser.h"
#include "volume/DataLoader.h"

namespace Pramo::Scenes {

using Volume::DataStructures::Transferfunction;
using Volume::DataStructures::VolumeData;

namespace {

/// The first density at which the counts reach n_Share of n_Total.
int32_t percentile(const std::vector<uint64_t>& n_Counts, uint64_t n_Total, double n_Share,
                   int32_t n_From = 0) {
  // The product is cut to a whole count. Counts {0, 2, 3, 5} with a total of 10 and a share of 0.5
  // give a target of 5; the running sum goes 0, 2, 5, so the result is density 2. n_Total has to
  // be counted from n_From on, or the share refers to voxels the loop never visits.
  const auto target = static_cast<uint64_t>(n_Share * static_cast<double>(n_Total));
  uint64_t sum = 0;
  for (size_t d = static_cast<size_t>(n_From); d < n_Counts.size(); ++d) {
    sum += n_Counts[d];
    // A target of 0 is raised to 1; otherwise a tiny total would end the search at the first
    // density, even one without voxels.
    if (sum >= std::max<uint64_t>(target, 1)) return static_cast<int32_t>(d);
  }
  // Reached when the counts stay below the target, as with a histogram of zeros; an empty
  // histogram gives -1.
  return static_cast<int32_t>(n_Counts.size()) - 1;
}

// A start beyond the end is pulled back to the end, so a histogram shorter than the threshold
// density yields 0 instead of an invalid iterator.
uint64_t countFrom(const std::vector<uint64_t>& n_Counts, size_t n_From) {
  return std::accumulate(n_Counts.begin() + static_cast<std::ptrdiff_t>(std::min(n_From, n_Counts.size())),
                         n_Counts.end(), uint64_t{0});
}

/// A density as a transfer function's position key.
float positionOf(int32_t n_Density, int32_t n_Scope) {
  // Divided by scope - 1, so the highest density lands on exactly 1.0; n_Scope must be above 1.
  return static_cast<float>(n_Density) / static_cast<float>(n_Scope - 1);
}

std::string percentText(double n_Share) {
  return std::to_string(static_cast<int>(std::nearbyint(n_Share * 100.0))) + " %";
}

}  // namespace

Tools::Color FirstLook::paletteColor(size_t n_Key) {
  // Fifteen colours that stay apart on a dark background and beside each other.
  static constexpr std::array<Tools::Color, 15> PALETTE = {{
      {230, 25, 75},
      {60, 180, 75},
      {0, 130, 200},
      {255, 225, 25},
      {245, 130, 48},
      {145, 30, 180},
      {70, 240, 240},
      {240, 50, 230},
      {210, 245, 60},
      {250, 190, 212},
      {0, 128, 128},
      {220, 190, 255},
      {170, 110, 40},
      {255, 250, 200},
      {128, 0, 0},
  }};
  // Keys 0 and 1 share the first colour, and the palette repeats after fifteen keys: key 16 gives
  // index 15 % 15 = 0 again.
  return PALETTE[(n_Key == 0 ? 0 : n_Key - 1) % PALETTE.size()];
}

std::string FirstLook::PresetChoice::reportLine() const {
  return "transfer function: the preset \"" + Title + "\" (" + Id + "), " + Reason;
}

std::optional<FirstLook::PresetChoice> FirstLook::presetFor(const Import::DensityRule& n_Rule,
                                                            bool n_Imported,
                                                            const std::vector<uint64_t>& n_Histogram) {
  if (!n_Imported || n_Rule.kind == Import::DensityRule::Kind::AsIs || n_Histogram.empty())
    return std::nullopt;
  const Import::DensityRule ct = Import::DensityRule::ct();
  // The window counts as CT only if kind and both limits equal those of ct(); the fixed densities
  // below have a meaning in Hounsfield units under that mapping alone.
  if (n_Rule.kind == ct.kind && n_Rule.low == ct.low && n_Rule.high == ct.high) {
    // Densities are Hounsfield units + 1024: tissue from -900 HU on, bone from 300 HU on.
    const uint64_t tissue = countFrom(n_Histogram, 124);
    // 300 + 1024 = 1324, as -900 + 1024 = 124 above. Bone voxels are part of the tissue count too,
    // so the share stays between 0 and 1: 3000 of 100000 voxels give 0.03 and choose "CT bone".
    const uint64_t bone = countFrom(n_Histogram, 1324);
    const double share = tissue == 0 ? 0.0 : static_cast<double>(bone) / static_cast<double>(tissue);
    if (share >= 0.01)
      return PresetChoice{"ct-bone", "CT bone",
                          "for a CT scan in Hounsfield units with bone (" + percentText(share) +
                              " of its tissue above 300 HU)"};
    return PresetChoice{"ct-soft-tissue", "CT soft tissue",
                        "for a CT scan in Hounsfield units with little bone (" + percentText(share) +
                            " of its tissue above 300 HU)"};
  }
  // Mapped by its range: taken as an MR T1 scan. A skull-stripped one has no dark tissue: the
  // darkest tenth of its non-zero voxels lies high in its range.
  const uint64_t nonZero = countFrom(n_Histogram, 1);
  if (nonZero == 0)
    return PresetChoice{"mr-t1-skin", "MR T1 skin", "for a scan mapped by its range (an MR T1 scan)"};
  // The search starts at density 1 to match nonZero, which leaves out density 0. Otherwise the
  // background would fill the darkest tenth and pull the ratio to 0.
  const int32_t dark = percentile(n_Histogram, nonZero, 0.10, 1);
  const int32_t bright = percentile(n_Histogram, nonZero, 0.99, 1);
  const double ratio = bright == 0 ? 0.0 : static_cast<double>(dark) / static_cast<double>(bright);
  // With dark at 1200 and bright at 3000 the ratio is 0.4 and the brain preset is taken; with dark
  // at 300 it is 0.1 and the skin preset follows. The 99th percentile stands in for the maximum,
  // so a few very bright voxels do not shift the ratio.
  if (ratio >= 0.3)
    return PresetChoice{"mr-t1-brain", "MR T1 brain",
                        "for a skull-stripped scan mapped by its range (an MR T1 scan whose darkest tenth "
                        "lies at " +
                            percentText(ratio) + " of its brightest)"};
  return PresetChoice{"mr-t1-skin", "MR T1 skin",
                      "for a head scan mapped by its range (an MR T1 scan whose darkest tenth lies at " +
                          percentText(ratio) + " of its brightest)"};
}

std::vector<uint64_t> FirstLook::volumeHistogram(const VolumeData& n_Data) {
  std::vector<uint64_t> counts;
  for (const uint16_t id : n_Data.getObjectIDs()) {
    const auto& values = n_Data.getObjectMember(id)->DensityHistogram().HistogramValues();
    // Histograms may differ in length; the sum grows to the longest and shorter ones add nothing
    // at the upper end.
    if (counts.size() < values.size()) counts.resize(values.size(), 0);
    for (size_t d = 0; d < values.size(); ++d) counts[d] += static_cast<uint64_t>(std::max(0, values[d]));
  }
  return counts;
}

std::optional<TransferFunctionState> FirstLook::presetFunction(const PresetChoice& n_Choice) {
  const auto file = Import::presetFile(n_Choice.Id);
  if (!file) return std::nullopt;
  auto function = Tools::XMLParser(*file).load_Transferfunction();
  const int32_t scope = Volume::DataLoader::DensityScope;
  // Both calculations run before the state is taken, so what they set in the function can be part
  // of it.
  function->calculateOpacityFrequency(scope);
  function->calculateColorFrequency(scope);
  TransferFunctionState state = TransferFunctionState::of(*function);
  return state;
}

TransferFunctionState FirstLook::labelFunction(const VolumeData& n_Data, uint16_t n_Key,
                                               std::optional<Tools::Color> n_TableColor) {
  const int32_t scope = Volume::DataLoader::DensityScope;
  // A fixed length of scope keeps the percentiles within the position range; histogram entries
  // beyond it are dropped. An unknown key leaves the zeros standing.
  std::vector<uint64_t> counts(static_cast<size_t>(scope), 0);
  if (const auto* object = n_Data.getObjectMember(n_Key)) {
    const auto& values = object->DensityHistogram().HistogramValues();
    for (size_t d = 0; d < values.size() && d < counts.size(); ++d)
      counts[d] = static_cast<uint64_t>(std::max(0, values[d]));
  }
  const uint64_t total = countFrom(counts, 0);
  TransferFunctionState state;
  state.FunctionLength = scope;
  state.InterpolationFactor = 0.5f;
  state.BackColor = n_TableColor.value_or(paletteColor(n_Key));
  // Without voxels there are no percentiles to use, so the ramp spans the full density range.
  if (total == 0) {
    state.OpacitySamples = {{0.0f, 0.0f}, {1.0f, LABELOPACITY}};
    return state;
  }
  const int32_t low = percentile(counts, total, 0.05);
  // The ramp needs a width: if all voxels have density 500, both percentiles are 500 and the
  // middle moves to 501.
  const int32_t middle = std::min(scope - 1, std::max(low + 1, percentile(counts, total, 0.50)));
  // Writing order settles equal positions. If low is the highest density, its 0 at position 1.0 is
  // replaced by LABELOPACITY below.
  state.OpacitySamples[0.0f] = 0.0f;
  state.OpacitySamples[positionOf(low, scope)] = 0.0f;
  state.OpacitySamples[positionOf(middle, scope)] = LABELOPACITY;
  state.OpacitySamples[1.0f] = LABELOPACITY;
  return state;
}

TransferFunctionState FirstLook::veil(const TransferFunctionState& n_Function) {
  TransferFunctionState veiled = n_Function;
  // The copy's Opacities hold unscaled values and would contradict the samples scaled below. A
  // sample of 0.8 becomes 0.008; a second call on the result would scale it again.
  veiled.Opacities.clear();
  veiled.Colors = {};
  veiled.File.reset();
  for (auto& [position, opacity] : veiled.OpacitySamples) opacity *= VEIL;
  return veiled;
}

void FirstLook::apply(Scene& n_Scene, const VolumeData& n_Data, const std::optional<PresetChoice>& n_Preset,
                      const std::vector<std::optional<Tools::Color>>& n_LabelColors) {
  if (n_Scene.Objects.empty()) return;
  // If the preset's file is not found, object 0 keeps the function it came with.
  if (n_Preset)
    if (auto preset = presetFunction(*n_Preset)) n_Scene.Objects[0].TransferFunction = *preset;
  bool labels = false;
  for (size_t key = 1; key < n_Scene.Objects.size(); ++key) {
    Scene::Object& object = n_Scene.Objects[key];
    if (object.SourceKind != Scene::Object::Kind::Label) continue;
    labels = true;
    // The colour list may be shorter than the object list; objects past its end fall to the
    // palette.
    const auto color = key < n_LabelColors.size() ? n_LabelColors[key] : std::nullopt;
    object.TransferFunction = labelFunction(n_Data, static_cast<uint16_t>(key), color);
  }
  // Object 0 is left alone if it has no function, as there would be nothing to scale.
  if (labels && n_Scene.Objects[0].TransferFunction)
    n_Scene.Objects[0].TransferFunction = veil(*n_Scene.Objects[0].TransferFunction);
}

}  // namespace Pramo::Scenes
