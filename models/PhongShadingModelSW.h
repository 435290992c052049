#pragma once

#include <array>
#include <memory>

#include "engine/IShadingModel.h"
#include "engine/RaySample.h"
#include "math/Vector3.h"
#include "models/Light.h"

namespace Pramo::Volume::DataStructures {
class Transferfunction;
}

namespace Pramo::VolumeRenderer::SWVolumeRenderer::ShadingModels {

/// Phong shading with linear depth cueing: an ambient term coloured by the transfer function plus
/// diffuse and specular terms coloured by the light alone, the latter two attenuated by depth.
class PhongShadingModelSW final : public Interfaces::IShadingModel {
 public:
  using RaySample = Interfaces::RenderPrimitives_RaySample;
  using Transferfunction = Volume::DataStructures::Transferfunction;

  /// d = 0, L, V and H empty, c_p = (0, 0, 0). The transfer function is shared, not owned.
  PhongShadingModelSW(double n_Ambient, double n_Diffuse, double n_Specular, double n_SpExponent,
                      double n_DepthCue1, double n_DepthCue2,
                      std::shared_ptr<Transferfunction> n_TransferFunc);

  /// Once before each rendering: light colour, L, V (the image plane's own vector, not a copy),
  /// the image-plane point, then the halfway vector.
  void setViewLightParameters(std::shared_ptr<Tools::Vector3> n_ViewDirection,
                              const Tools::Vector3& n_ImagePlanePoint,
                              const RenderPrimitives::Light& n_Light);
  /// Light colour and L from the light, then the halfway vector.
  void LightModel(const RenderPrimitives::Light& n_Light);
  /// V (held, not copied), then the halfway vector.
  void ViewingDirection(std::shared_ptr<Tools::Vector3> n_ViewDirection);
  const std::shared_ptr<Tools::Vector3>& ViewingDirection() const { return V; }
  void ImagePlanePoint(const Tools::Vector3& n_Point) { m_imgePlanePoint = n_Point; }
  const Tools::Vector3& ImagePlanePoint() const { return m_imgePlanePoint; }

  /// H = normalise(V + L); a zero sum stays zero.
  void calculateHalfwayVector();
  /// d = V · S − V · P: signed distance of S from the plane through P perpendicular to V.
  void calculateVoxelToPlaneDistance(const Tools::Vector3& n_Position);

  RaySample& doShading(RaySample& n_RaySample) override;
  std::unique_ptr<Interfaces::IShadingModel> clone() const override;
  /// setViewLightParameters with the plane's vector and left upper corner and the light.
  void refreshViewDependent(const Interfaces::ViewAndLight& n_View) override;
  void rebindViewDirection(const std::shared_ptr<Tools::Vector3>& n_From,
                           const std::shared_ptr<Tools::Vector3>& n_To) override;

  //! @{ \name read-only values for the object panel
  double Ambient() const { return k_a; }
  double Diffuse() const { return k_d; }
  double Specular() const { return k_s; }
  double SpExponent() const { return n; }
  double DepthK1() const { return k_1; }
  double DepthK2() const { return k_2; }
  const std::shared_ptr<Transferfunction>& TransferFunc() const { return m_TransferFunc; }
  //! @}

  const Tools::Vector3& LightDirection() const { return L; }
  const Tools::Vector3& HalfwayVector() const { return H; }
  const std::array<float, 3>& LightColorArray() const { return c_p; }
  /// c_p[c] / k_1 when the depth-cue divisor is k_1 for every finite depth (k_2 = 0), else null.
  const std::array<double, 3>* constantLightOverDivisor() const {
    return m_ConstantDivisor ? &m_LightOverK1 : nullptr;
  }
  /// n when it is a whole number from 1 to 64, else 0 (see Tools::scaledPowerAsFloat).
  int wholeExponent() const { return m_WholeExponent; }
  /// Distance of the last shaded sample from the image plane.
  double VoxelToPlaneDistance() const { return d; }

 private:
  double k_a;
  double k_d;
  double k_s;
  double n;
  double k_1;
  double k_2;
  double d = 0.0;
  std::array<float, 3> c_p{0.0f, 0.0f, 0.0f};
  Tools::Vector3 L;
  std::shared_ptr<Tools::Vector3> V;
  Tools::Vector3 H;
  Tools::Vector3 m_imgePlanePoint;
  std::shared_ptr<Transferfunction> m_TransferFunc;
  /// c_p[c] / k_1 when k_2 is 0: the divisor k_1 + k_2·d is then k_1 for every finite depth.
  std::array<double, 3> m_LightOverK1{0.0, 0.0, 0.0};
  bool m_ConstantDivisor = false;
  void updateLightOverK1();
  int m_WholeExponent = 0;  // n when it is a whole number from 1 to 64 (the specular power's fast path)
};

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::ShadingModels
