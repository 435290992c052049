/*
 * Forwards each stage of casting a ray to an exchangeable model. A sample passes by reference
 * through classification and shading, then compositing folds it into the result that getIntensity
 * and getOpacity read back. That result lives in the compositor, so reset_Compositor has to run
 * between rays.
 */
#include "engine/RendererSW.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

namespace {
// Has static storage because getIntensity returns a reference, which would dangle if it named a
// local.
const Interfaces::Color3 NO_INTENSITY{0.0f, 0.0f, 0.0f};
}

RendererSW::RendererSW(int8_t n_RenderMode,
                       std::shared_ptr<Interfaces::IClassificationModel> n_IClassificator,
                       std::shared_ptr<Interfaces::IShadingModel> n_IShader,
                       std::shared_ptr<Interfaces::ICompositingModel> n_ICompositor)
    : m_IClassificator(std::move(n_IClassificator)),
      m_IShader(std::move(n_IShader)),
      m_ICompositor(std::move(n_ICompositor)),
      m_RenderMode(n_RenderMode) {}

// Without a model the caller's own sample comes back with its opacity untouched, so calls can
// still be chained.
RendererSW::RaySample& RendererSW::doClassification(RaySample& n_RaySample) {
  return m_IClassificator ? m_IClassificator->doClassification(n_RaySample) : n_RaySample;
}

RendererSW::RaySample& RendererSW::doShading(RaySample& n_RaySample) {
  return m_IShader ? m_IShader->doShading(n_RaySample) : n_RaySample;
}

void RendererSW::doCompositing(const RaySample& n_RaySample) {
  if (m_ICompositor) m_ICompositor->doCompositing(n_RaySample);
}

void RendererSW::doCompositingBackground(const Color3& n_BackColor) {
  if (m_ICompositor) m_ICompositor->doCompositingBackground(n_BackColor);
}

// Swapping a model leaves m_RenderMode as it was; the caller keeps the two in step through
// setRenderMode.
void RendererSW::setClassificator(std::shared_ptr<Interfaces::IClassificationModel> n_Model) {
  m_IClassificator = std::move(n_Model);
}

void RendererSW::setShader(std::shared_ptr<Interfaces::IShadingModel> n_Model) {
  m_IShader = std::move(n_Model);
}

void RendererSW::setCompositor(std::shared_ptr<Interfaces::ICompositingModel> n_Model) {
  m_ICompositor = std::move(n_Model);
}

// Decided by the mode code alone, not by the shader in place: LIN_CONTOUR_LMIP (3) gives true even
// with no shader set.
bool RendererSW::need_GradientEstimation() const {
  return m_RenderMode != LIN_MIP_LMIP && m_RenderMode != TF_MIP_LMIP;
}

void RendererSW::reset_Compositor() {
  if (m_ICompositor) m_ICompositor->resetValues();
}

const RendererSW::Color3& RendererSW::getIntensity() const {
  return m_ICompositor ? m_ICompositor->Intensity() : NO_INTENSITY;
}

float RendererSW::getOpacity() const { return m_ICompositor ? m_ICompositor->Opacity() : 0.0f; }

// Absent models stay absent in the copy, and later setter calls on either renderer do not reach
// the other.
std::unique_ptr<Interfaces::IRenderer> RendererSW::clone() const {
  return std::make_unique<RendererSW>(
      m_RenderMode,
      m_IClassificator ? std::shared_ptr<Interfaces::IClassificationModel>(m_IClassificator->clone())
                       : nullptr,
      m_IShader ? std::shared_ptr<Interfaces::IShadingModel>(m_IShader->clone()) : nullptr,
      m_ICompositor ? std::shared_ptr<Interfaces::ICompositingModel>(m_ICompositor->clone()) : nullptr);
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
