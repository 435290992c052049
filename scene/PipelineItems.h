/*
 * Connects the textual names of pipeline settings with the members of PipelineParameters through
 * constant tables, so a reader or writer of settings can loop over entries instead of testing
 * names one by one. There is one table per value type, and the position in MODENAMES is the
 * render-mode code.
 */
#pragma once

#include <array>

#include "math/Color.h"
#include "scene/RenderSetup.h"

namespace Pramo::Scenes {

/// The names of a pipeline's render-mode codes and arguments, as scene files, the command line's
/// --pipeline items and the Python module's keywords name them (the last with '_' for '-').
struct PipelineItems {
  using Parameters = RenderSetup::PipelineParameters;

  /// Render-mode codes 0 … 6.
  static constexpr std::array<const char*, 7> MODENAMES = {
      "TF_PHONG_DVR", "LIN_MIP_LMIP",  "TF_CONTOUR_DVR", "LIN_CONTOUR_LMIP",
      "TF_TONE_DVR",  "LIN_TONE_LMIP", "TF_MIP_LMIP"};

  // Holds a pointer to member, not a value: parameters.*item.member reads or sets the field in
  // whichever parameter set is at hand.
  struct DoubleItem {
    const char* name;
    double Parameters::*member;
  };
  struct FloatItem {
    const char* name;
    float Parameters::*member;
  };
  struct ColorItem {
    const char* name;
    Tools::Color Parameters::*member;
  };
  // The array size must grow with the list. A size larger than the list would compile and leave
  // trailing entries with a null name and a null member pointer.
  static constexpr std::array<DoubleItem, 11> DOUBLEITEMS = {
      {{"ambient", &Parameters::Ambient},
       {"diffuse", &Parameters::Diffuse},
       {"specular", &Parameters::Specular},
       {"exponent", &Parameters::SpExponent},
       {"k1", &Parameters::DepthK1},
       {"k2", &Parameters::DepthK2},
       {"contour-gradient", &Parameters::ContourGradient},
       {"contour-exponent", &Parameters::ContourExponent},
       {"tone-gradient", &Parameters::ToneGradient},
       {"tone-kwarm", &Parameters::ToneKW},
       {"tone-kcold", &Parameters::ToneKC}}};
  static constexpr std::array<FloatItem, 5> FLOATITEMS = {
      {{"mip-threshold", &Parameters::MipThreshold},
       {"contour-ktf", &Parameters::ContourKTF},
       {"contour-threshold", &Parameters::ContourThreshold},
       {"tone-ktf", &Parameters::ToneKTF},
       {"tone-threshold", &Parameters::ToneThreshold}}};
  // LightOffsetDirection has no entry in these tables, as it comes from the light and is not set
  // by name.
  static constexpr std::array<ColorItem, 4> COLORITEMS = {{{"mip-color", &Parameters::MipColor},
                                                           {"contour-color", &Parameters::ContourColor},
                                                           {"tone-warm", &Parameters::ToneWarmColor},
                                                           {"tone-cold", &Parameters::ToneColdColor}}};
};

}  // namespace Pramo::Scenes
