/*
 * Shades one ray sample at a time with ambient, diffuse and specular light, the last two weakened
 * by the sample's distance from the image plane. The light colour, L, V and the plane point are
 * set per view, and quantities derived from them, such as H, are recomputed at that moment rather
 * than per sample. Shading then reads this state, so the view and light must be in place before
 * the first sample. Copies made by cloning share the view vector and the transfer function until
 * the view vector is rebound.
 */
#include "models/PhongShadingModelSW.h"

#include <cmath>

#include "math/Color.h"
#include "math/ScaledPower.h"
#include "volume/Transferfunction.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer::ShadingModels {

using Tools::Vector3;

namespace {

// A density beyond the function's arrays (or no function) reads as black rather than out of bounds.
std::array<float, 3> colorAt(const Volume::DataStructures::Transferfunction* n_TF, uint16_t n_Density) {
  // The bound is exclusive: with 4096 entries, density 4095 is looked up and 4096 gives black.
  if (n_TF == nullptr || n_Density >= n_TF->ColorFrequency()[2].size()) return {0.0f, 0.0f, 0.0f};
  return n_TF->getColor(n_Density);
}

}  // namespace

PhongShadingModelSW::PhongShadingModelSW(double n_Ambient, double n_Diffuse, double n_Specular,
                                         double n_SpExponent, double n_DepthCue1, double n_DepthCue2,
                                         std::shared_ptr<Transferfunction> n_TransferFunc)
    : k_a(n_Ambient),
      k_d(n_Diffuse),
      k_s(n_Specular),
      n(n_SpExponent),
      k_1(n_DepthCue1),
      k_2(n_DepthCue2),
      m_TransferFunc(std::move(n_TransferFunc)),
      m_WholeExponent(Tools::wholeExponent(n_SpExponent)) {
  // c_p is still black here; the call matters because it settles m_ConstantDivisor from k_1 and
  // k_2, which no later setter changes.
  updateLightOverK1();
}

void PhongShadingModelSW::updateLightOverK1() {
  // k_1 + (±0) is k_1 unless k_1 is itself a zero of either sign.
  m_ConstantDivisor = k_2 == 0.0 && k_1 != 0.0;
  // A zero k_1 yields infinities or NaN here, but m_ConstantDivisor is then false and shading does
  // not read them.
  for (int c = 0; c < 3; ++c) m_LightOverK1[c] = c_p[c] / k_1;
}

void PhongShadingModelSW::setViewLightParameters(std::shared_ptr<Vector3> n_ViewDirection,
                                                 const Vector3& n_ImagePlanePoint,
                                                 const RenderPrimitives::Light& n_Light) {
  refreshViewDependent(
      {std::move(n_ViewDirection), n_ImagePlanePoint, n_Light.LightColor(), n_Light.OffsetLightDirection()});
}

void PhongShadingModelSW::refreshViewDependent(const Interfaces::ViewAndLight& n_View) {
  const Tools::Color color = Tools::Color::FromArgb(n_View.LightColor);
  c_p = {static_cast<float>(color.R) / 255.0f, static_cast<float>(color.G) / 255.0f,
         static_cast<float>(color.B) / 255.0f};
  L = n_View.LightDirection;
  V = n_View.ViewDirection;
  m_imgePlanePoint = n_View.LeftUpperPoint;
  // Both derived values come last: the quotients need the new c_p, and H needs the new L and V.
  updateLightOverK1();
  calculateHalfwayVector();
}

// V and the plane point keep their values, so this suits a change of light under an unchanged
// view.
void PhongShadingModelSW::LightModel(const RenderPrimitives::Light& n_Light) {
  const Tools::Color color = Tools::Color::FromArgb(n_Light.LightColor());
  c_p = {static_cast<float>(color.R) / 255.0f, static_cast<float>(color.G) / 255.0f,
         static_cast<float>(color.B) / 255.0f};
  L = n_Light.OffsetLightDirection();
  updateLightOverK1();
  calculateHalfwayVector();
}

void PhongShadingModelSW::ViewingDirection(std::shared_ptr<Vector3> n_ViewDirection) {
  V = std::move(n_ViewDirection);
  calculateHalfwayVector();
}

void PhongShadingModelSW::calculateHalfwayVector() {
  // Without a view vector a default one stands in, so H depends on L alone.
  const Vector3 view = V ? *V : Vector3();
  H = Vector3::Addition(view, L);
  H.normalize();
}

void PhongShadingModelSW::calculateVoxelToPlaneDistance(const Vector3& n_Position) {
  if (!V) {
    d = 0.0;
    return;
  }
  // For V = (0, 0, 1), P = (0, 0, -10) and S = (0, 0, 5), d = 5 - (-10) = 15.
  d = V->dotProd(n_Position) - V->dotProd(m_imgePlanePoint);
}

PhongShadingModelSW::RaySample& PhongShadingModelSW::doShading(RaySample& n_RaySample) {
  calculateVoxelToPlaneDistance(n_RaySample.Coords());
  const std::array<float, 3> C = colorAt(m_TransferFunc.get(), n_RaySample.Density());
  const Vector3& N = n_RaySample.Gradient().GradientVector();
  const auto nl = static_cast<float>(N.dotProd(L));

  std::array<float, 3> out{};
  for (int c = 0; c < 3; ++c) out[c] = static_cast<float>(k_a * c_p[c]) * C[c];

  // A sample turned away from the light, or with a zero gradient, keeps the ambient term only.
  if (nl > 0.0f) {
    const auto diffuse = static_cast<float>(k_d * nl);
    // A signed base: with a whole exponent, odd powers of a negative N·H stay negative.
    const float specular = Tools::scaledPowerAsFloat(k_s, N.dotProd(H), n, m_WholeExponent);
    const float s = diffuse + specular;
    // An infinite d must take the general path, where 0 · d is NaN and the channel ends at 0; the
    // stored quotient would give a finite colour instead.
    if (m_ConstantDivisor && std::isfinite(d)) {
      for (int c = 0; c < 3; ++c) out[c] = static_cast<float>(out[c] + m_LightOverK1[c] * s);
    } else {
      // With k_1 = 1, k_2 = 0.01 and d = 50 the divisor is 1.5, so s = 0.6 under a white light
      // adds 0.4.
      const double divisor = k_1 + k_2 * d;
      for (int c = 0; c < 3; ++c) out[c] = static_cast<float>(out[c] + (c_p[c] / divisor) * s);
    }
  }

  for (float& channel : out) {
    if (channel > 1.0f) {
      channel = 1.0f;
    } else if (!(channel >= 0.0f)) {
      // Also catches NaN from a zero depth-cue divisor.
      channel = 0.0f;
    }
  }
  n_RaySample.Color(out);
  return n_RaySample;
}

std::unique_ptr<Interfaces::IShadingModel> PhongShadingModelSW::clone() const {
  return std::make_unique<PhongShadingModelSW>(*this);
}

// Compares pointers, not components, so a model holding some other vector is left untouched.
void PhongShadingModelSW::rebindViewDirection(const std::shared_ptr<Vector3>& n_From,
                                              const std::shared_ptr<Vector3>& n_To) {
  // H stays: the worker's vector holds the same direction as the one it replaces.
  if (V && V == n_From) V = n_To;
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::ShadingModels
