/*
 * Flattens the render model of each object into fixed blocks of integers and floats that a shader
 * can read, and gathers the transfer functions they use into one table. PipelineTableGL::of()
 * walks the object IDs, finds the concrete type of each stage by dynamic_cast and copies its
 * parameters; meanwhile Rows hands out one table row per distinct function. The table is filled
 * only after the walk, because its width and row count are known only then. An unsupported model
 * ends the build with an Error.
 */
#include "gpu/PipelineTableGL.h"

#include <algorithm>
#include <map>
#include <string>

#include "engine/LinearClassificationModelSW.h"
#include "engine/RendererSW.h"
#include "engine/TFClassificationModelSW.h"
#include "math/Color.h"
#include "math/Error.h"
#include "math/ScaledPower.h"
#include "models/ContourShadingModelSW.h"
#include "models/DvrCompositingModelSW.h"
#include "models/LMipCompositingModelSW.h"
#include "models/MipShadingModelSW.h"
#include "models/PhongShadingModelSW.h"
#include "models/ToneShadingModelSW.h"
#include "volume/Transferfunction.h"

namespace Pramo::VolumeRenderer::GLVolumeRenderer {

namespace {

using Volume::DataStructures::Transferfunction;
namespace Models = SWVolumeRenderer;

std::array<float, 4> vectorOf(const Tools::Vector3& v, float w = 0.0f) {
  return {static_cast<float>(v.X()), static_cast<float>(v.Y()), static_cast<float>(v.Z()), w};
}
std::array<float, 4> colorOf(const Tools::Color& c) {
  const auto channels = Tools::toChannels(c);
  return {channels[0], channels[1], channels[2], 0.0f};
}

/// The rows of the table: each transfer function once, in the order first used.
class Rows {
 public:
  // Functions are told apart by address, so two objects that share one function share its row,
  // while equal copies get a row each. Null gives -1, which the shader's tfAt() answers with
  // zeros.
  int rowOf(const Transferfunction* n_Function) {
    if (n_Function == nullptr) return -1;
    const auto found = m_Index.find(n_Function);
    if (found != m_Index.end()) return found->second;
    const int row = static_cast<int>(m_Functions.size());
    m_Functions.push_back(n_Function);
    m_Index.emplace(n_Function, row);
    return row;
  }
  const std::vector<const Transferfunction*>& functions() const { return m_Functions; }

 private:
  std::vector<const Transferfunction*> m_Functions;
  std::map<const Transferfunction*, int> m_Index;
};

// Written as a negated range test so that a NaN opacity also fails.
bool opacitiesWithinOne(const Transferfunction& n_Function) {
  for (const float a : n_Function.OpacityFrequency())
    if (!(a >= 0.0f && a <= 1.0f)) return false;
  return true;
}

}  // namespace

PipelineTableGL PipelineTableGL::of(const Volume::DataStructures::VolumeData& n_Data, int n_MaxWidth) {
  PipelineTableGL table;
  Rows rows;
  for (uint16_t id = 0; id < MAXOBJECTS; ++id) {
    const auto* object = n_Data.getObjectMember(id);
    // A skipped entry keeps its defaults: all stages NONE and no PRESENT flag, which the two-level
    // shader tests before it uses an object.
    if (object == nullptr || !object->RenderModel()) continue;
    const std::string who = "object " + std::to_string(id) + " (" + object->ObjectDescription() + ")";
    const auto* renderer = dynamic_cast<const Models::RendererSW*>(object->RenderModel().get());
    if (renderer == nullptr)
      throw Error("The hardware renderer cannot render the pipeline of " + who + ": it is not a RendererSW");
    PipelineGL& p = table.m_Pipelines[id];
    p.kind[3] = PRESENT | (renderer->need_GradientEstimation() ? NEEDGRADIENT : 0);
    bool opacitiesInRange = false;

    const auto* classification = renderer->getClassificator().get();
    if (classification == nullptr) {
      p.kind[0] = NONE;
    } else if (const auto* tf = dynamic_cast<const Models::ClassificationModels::TFClassificationModelSW*>(
                   classification)) {
      p.kind[0] = TABLE;
      p.rows[0] = rows.rowOf(tf->TransferFunc().get());
      opacitiesInRange = !tf->TransferFunc() || opacitiesWithinOne(*tf->TransferFunc());
    } else if (const auto* linear =
                   dynamic_cast<const Models::ClassificationModels::LinearClassificationModelSW*>(
                       classification)) {
      p.kind[0] = LINEAR;
      // The scope sits in the second slot of lmip, although it belongs to the classification: the
      // shader's classify() divides the density by it.
      p.lmip[1] = static_cast<float>(linear->DensityScope());
      // Opacity is density over scope, so densities up to 4095 stay within 1 from this scope on; a
      // scope of 2000 would turn 4095 into about 2.05.
      opacitiesInRange = linear->DensityScope() >= 4095;
    } else {
      throw Error("The hardware renderer cannot render the classification of " + who);
    }

    const auto* shading = renderer->getShader().get();
    if (shading == nullptr) {
      p.kind[1] = NONE;
    } else if (const auto* phong = dynamic_cast<const Models::ShadingModels::PhongShadingModelSW*>(shading)) {
      p.kind[1] = PHONG;
      p.rows[1] = rows.rowOf(phong->TransferFunc().get());
      // A positive value makes the shader's powerOf() multiply by repeated squaring, and 0 or less
      // sends it to pow(). For 5 it takes base once, then base^4, and gives base^5.
      p.rows[2] = Tools::wholeExponent(phong->SpExponent());
      p.phong = {static_cast<float>(phong->Diffuse()), static_cast<float>(phong->Specular()),
                 static_cast<float>(phong->SpExponent()), 0.0f};
      p.depthCue = {static_cast<float>(phong->DepthK1()), static_cast<float>(phong->DepthK2()), 0.0f, 0.0f};
      const auto& light = phong->LightColorArray();
      for (int c = 0; c < 3; ++c) {
        p.ambient[c] = static_cast<float>(phong->Ambient() * light[c]);
        p.lightColor[c] = light[c];
        p.lightOverK1[c] = static_cast<float>(light[c] / phong->DepthK1());
      }
      // Lets the shader use the precomputed lightOverK1 instead of dividing by k_1 + k_2 · d at
      // each lit sample.
      if (phong->constantLightOverDivisor() != nullptr) p.kind[3] |= CONSTANTDIVISOR;
      p.lightDir = vectorOf(phong->LightDirection());
      p.halfway = vectorOf(phong->HalfwayVector());
      // The shader's depth along the view is V · p - w, so w holds the image plane's own offset.
      // Without a viewing direction all four stay 0, the depth is 0 and the divisor is k_1 alone.
      if (const auto& view = phong->ViewingDirection())
        p.viewDir = vectorOf(*view, static_cast<float>(view->dotProd(phong->ImagePlanePoint())));
    } else if (const auto* contour =
                   dynamic_cast<const Models::ShadingModels::ContourShadingModelSW*>(shading)) {
      p.kind[1] = CONTOUR;
      p.rows[1] = rows.rowOf(contour->TransferFunc().get());
      // The flag, and not just a row of -1, decides whether the function is blended in: with a
      // black entry blended by KTF the contour would darken, and its opacity would be replaced by
      // 0.
      if (contour->TransferFunc()) p.kind[3] |= SHADINGTF;
      p.rows[2] = Tools::wholeExponent(contour->Exponent());
      p.npr = {static_cast<float>(contour->ContourGradientMagnitudeThreshold()),
               static_cast<float>(contour->Exponent()), 0.0f, contour->ContourKTF()};
      p.warm = colorOf(contour->Col());
      if (const auto& view = contour->ViewDirection()) p.viewDir = vectorOf(*view);
    } else if (const auto* tone = dynamic_cast<const Models::ShadingModels::ToneShadingModelSW*>(shading)) {
      p.kind[1] = TONE;
      p.rows[1] = rows.rowOf(tone->TransferFunc().get());
      if (tone->TransferFunc()) p.kind[3] |= SHADINGTF;
      p.npr = {static_cast<float>(tone->ToneGradientMagnitudeThreshold()),
               static_cast<float>(tone->ToneKWarm()), static_cast<float>(tone->ToneKCold()), tone->ToneKTF()};
      p.warm = colorOf(tone->ToneWarmColor());
      p.cold = colorOf(tone->ToneColdColor());
      p.lightDir = vectorOf(tone->LightDirection());
    } else if (const auto* mip = dynamic_cast<const Models::ShadingModels::MipShadingModelSW*>(shading)) {
      p.kind[1] = MIP;
      const auto& base = mip->BaseColor();
      p.warm = {base[0], base[1], base[2], 0.0f};
    } else {
      throw Error("The hardware renderer cannot render the shading of " + who);
    }

    const auto* compositing = renderer->getCompositor().get();
    if (compositing == nullptr) {
      p.kind[2] = NONE;
    } else if (dynamic_cast<const Models::CompositingModels::DvrCompositingModelSW*>(compositing) !=
               nullptr) {
      p.kind[2] = DVR;
      // Early settling bounds what the rest of a ray can add, and that bound needs colours and
      // opacities within 0 and 1. Of the shadings here, only Phong's is clamped to that range in
      // the shader.
      if (p.kind[1] == PHONG && opacitiesInRange) p.kind[3] |= SETTLES;
    } else if (const auto* lmip =
                   dynamic_cast<const Models::CompositingModels::LMipCompositingModelSW*>(compositing)) {
      p.kind[2] = LMIP;
      p.lmip[0] = lmip->Threshold();
      if (lmip->ProjectionMode() == Models::CompositingModels::LMipCompositingModelSW::DENSITY_PROJECTION)
        p.kind[3] |= DENSITYPROJECTION;
      else if (lmip->ProjectionMode() !=
               Models::CompositingModels::LMipCompositingModelSW::INTENSITY_PROJECTION)
        throw Error("The hardware renderer cannot render the projection mode of " + who);
    } else {
      throw Error("The hardware renderer cannot render the compositing of " + who);
    }
  }

  // The rows: colour and opacity per density; densities beyond a function are black and transparent.
  const auto& functions = rows.functions();
  // Starts at 1, as the row count below does, so that a table without functions is one transparent
  // entry and never empty.
  int width = 1;
  for (const Transferfunction* f : functions) {
    if (f == nullptr) continue;
    width = std::max({width, static_cast<int>(f->OpacityFrequency().size()),
                      static_cast<int>(f->ColorFrequency()[2].size())});
  }
  if (width > n_MaxWidth)
    throw Error("The hardware renderer's transfer functions hold at most " + std::to_string(n_MaxWidth) +
                " densities; one holds " + std::to_string(width));
  table.m_Width = width;
  table.m_RowCount = std::max<int>(1, static_cast<int>(functions.size()));
  // Four floats per density: 3 rows of 256 densities take 3 · 256 · 4 = 3072 floats. The zeros
  // stay wherever a function is shorter than the widest one.
  table.m_Rows.assign(static_cast<size_t>(table.m_RowCount) * width * 4, 0.0f);
  table.m_VisibleCounts.assign(static_cast<size_t>(table.m_RowCount) * width, 0u);
  for (size_t r = 0; r < functions.size(); ++r) {
    const Transferfunction* f = functions[r];
    if (f == nullptr) continue;
    float* row = table.m_Rows.data() + r * static_cast<size_t>(width) * 4;
    const auto& opacity = f->OpacityFrequency();
    const auto& color = f->ColorFrequency();
    for (size_t d = 0; d < static_cast<size_t>(width); ++d) {
      for (size_t c = 0; c < 3; ++c)
        if (d < color[c].size()) row[4 * d + c] = color[c][d];
      if (d < opacity.size()) row[4 * d + 3] = opacity[d];
    }
    uint32_t* counts = table.m_VisibleCounts.data() + r * static_cast<size_t>(width);
    // A running count answers whether a density range holds a visible entry with one subtraction.
    // Opacities 0, 0, 0.5, 0.2, 0 give 0, 0, 1, 2, 2: the range 3 to 4 has 2 - 1 = 1 visible
    // density, the range 4 to 4 has 2 - 2 = 0 and can be skipped.
    uint32_t count = 0;
    for (size_t d = 0; d < static_cast<size_t>(width); ++d) {
      if (row[4 * d + 3] > 0.0f) ++count;
      counts[d] = count;
    }
  }
  return table;
}

}  // namespace Pramo::VolumeRenderer::GLVolumeRenderer
