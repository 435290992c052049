#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "math/Matrix4.h"
#include "math/Vector3.h"
#include "volume/VoxelData.h"

namespace Pramo::VolumeRenderer::RenderPrimitives {

/// The camera of the software ray caster: a rectangle in volume space (voxel units) from whose
/// Resolution × Resolution cells parallel rays leave along the view direction (orthographic).
/// Keeps the corners as built and the current corners, obtained from them by the accumulated
/// translation, rotation and scaling about the pivot `NullPointMiddlePoint`.
///
/// The view direction is held by reference (`std::shared_ptr`): shading models may keep the very
/// vector the ray caster normalises in place. A copy of the plane gets its own vector.
class ImagePlane {
 public:
  using Vector3 = Tools::Vector3;
  using Matrix4 = Tools::Matrix4;
  using Points = std::array<Vector3, 4>;
  using Dimensions = Volume::DataStructures::Dimensions;

  // Corner indices.
  static constexpr int8_t LBottom = 0;
  static constexpr int8_t LUpper = 1;
  static constexpr int8_t RUpper = 2;
  static constexpr int8_t RBottom = 3;

  /// Placeholder without geometry (Resolution 0, `hasGeometry()` false, zero view direction);
  /// replaced by its owner before any rendering.
  ImagePlane();
  ImagePlane(const Vector3& n_LeftUpper, const Vector3& n_RightUpper, const Vector3& n_LeftBottom,
             const Vector3& n_RightBottom, int16_t n_Resolution, const Dimensions& n_VolumeDimension);
  /// As above, but the view direction is the given one, normalised, instead of H × V.
  ImagePlane(const Vector3& n_LeftUpper, const Vector3& n_RightUpper, const Vector3& n_LeftBottom,
             const Vector3& n_RightBottom, int16_t n_Resolution, const Vector3& n_ViewDirection,
             const Dimensions& n_VolumeDimension);
  /// Independent copy of every field, the view-direction vector included.
  ImagePlane(const ImagePlane& n_Other);
  ImagePlane& operator=(const ImagePlane& n_Other);
  ~ImagePlane() = default;

  /// False for the placeholder plane.
  bool hasGeometry() const { return m_HasGeometry; }

  // Properties.
  double Width() const { return m_Width; }
  void Width(double n_Width) { m_Width = n_Width; }
  double Heigth() const { return m_Heigth; }
  void Heigth(double n_Heigth) { m_Heigth = n_Heigth; }
  double Resolution() const { return m_Resolution; }
  void Resolution(double n_Resolution) { m_Resolution = n_Resolution; }
  /// The plane's own vector (never null).
  const std::shared_ptr<Vector3>& ViewDirection() const { return m_ViewDirection; }
  /// Stores the given object itself (a null pointer is replaced by a zero vector).
  void ViewDirection(std::shared_ptr<Vector3> n_ViewDirection);
  /// Replaces the view direction by a new object holding the given value.
  void ViewDirection(const Vector3& n_ViewDirection);
  const Dimensions& VolumeDimension() const { return m_VolumeDimension; }
  void VolumeDimension(const Dimensions& n_VolumeDimension) { m_VolumeDimension = n_VolumeDimension; }
  const Matrix4& TranslateMatrix() const { return m_TranslateMatrix; }
  void TranslateMatrix(const Matrix4& n_Matrix) { m_TranslateMatrix = n_Matrix; }
  const Matrix4& RotMatrix() const { return m_RotMatrix; }
  void RotMatrix(const Matrix4& n_Matrix) { m_RotMatrix = n_Matrix; }
  const Matrix4& ScaleMatrix() const { return m_ScaleMatrix; }
  void ScaleMatrix(const Matrix4& n_Matrix) { m_ScaleMatrix = n_Matrix; }
  double RayDistanceWidth() const { return m_RayDistanceWidth; }
  double RayDistanceHeigth() const { return m_RayDistanceHeigth; }
  const Vector3& NullPoint() const { return m_NullPoint; }
  const Vector3& NullPointMiddlePoint() const { return m_NullPointMiddlePoint; }
  const Points& DefaultPoints() const { return m_DefaultPoints; }
  const Points& TransformedPoints() const { return m_TransformedPoints; }

  // Derived quantities.
  void calculateRayDistance();
  void calculateViewDirection();
  void calculateNewParameters();
  Vector3 calculateMiddlePoint() const;
  Vector3 calculateDefaultMiddlePoint() const;
  /// Signed distance from the current plane, positive on the side the rays travel to.
  double calculateDistance(const Vector3& n_Point) const;
  void calculateNullPoint();
  void calculateNullPointMiddlePoint();
  const Vector3& getDistanceFromOrigin() const { return m_NullPointMiddlePoint; }

  // Transformations.
  /// Current corners := M · default corners, M = T(P)·Translate·Rot·Scale·T(−P), P the pivot.
  void transformImagePlane();
  void modifyTranslateMatrix(const Matrix4& n_Matrix);
  void modifyRotMatrix(const Matrix4& n_Matrix);
  void modifyScaleMatrix(const Matrix4& n_Matrix);
  void resetMatrices();
  void resetPoints();

  /// Step between neighbouring rays along the width / the height of the current plane.
  Vector3 getHorizontalViewVector() const;
  Vector3 getVerticalViewVector() const;

  const Vector3& getCurrentLeftUpperPoint() const { return m_TransformedPoints[LUpper]; }
  const Vector3& getCurrentRightUpperPoint() const { return m_TransformedPoints[RUpper]; }
  const Vector3& getCurrentLeftBottomPoint() const { return m_TransformedPoints[LBottom]; }
  const Vector3& getCurrentRightBottomPoint() const { return m_TransformedPoints[RBottom]; }
  const Vector3& getDefaultLeftUpperPoint() const { return m_DefaultPoints[LUpper]; }
  const Vector3& getDefaultRightUpperPoint() const { return m_DefaultPoints[RUpper]; }
  const Vector3& getDefaultLeftBottomPoint() const { return m_DefaultPoints[LBottom]; }
  const Vector3& getDefaultRightBottomPoint() const { return m_DefaultPoints[RBottom]; }
  const Points& getDefaultPoints() const { return m_DefaultPoints; }
  void setDefaultLeftUpperPoint(const Vector3& n_Point) { m_DefaultPoints[LUpper] = n_Point; }
  void setDefaultRightUpperPoint(const Vector3& n_Point) { m_DefaultPoints[RUpper] = n_Point; }
  void setDefaultLeftBottomPoint(const Vector3& n_Point) { m_DefaultPoints[LBottom] = n_Point; }
  void setDefaultRightBottomPoint(const Vector3& n_Point) { m_DefaultPoints[RBottom] = n_Point; }

  /// True when both points lie on the same side of the current plane (normal H × V): the signs
  /// (−1, 0, +1) of their signed distances are equal.
  bool sameSide(const Vector3& n_Point1, const Vector3& n_Point2) const;

 private:
  void initCorners(const Vector3& n_LeftUpper, const Vector3& n_RightUpper, const Vector3& n_LeftBottom,
                   const Vector3& n_RightBottom, int16_t n_Resolution, const Dimensions& n_VolumeDimension);

  double m_Width = 0.0;
  double m_Heigth = 0.0;
  double m_Resolution = 0.0;
  double m_RayDistanceWidth = 0.0;
  double m_RayDistanceHeigth = 0.0;
  Dimensions m_VolumeDimension{0, 0, 0};
  Points m_DefaultPoints{};
  std::shared_ptr<Vector3> m_ViewDirection;
  Points m_TransformedPoints{};
  Vector3 m_NullPointMiddlePoint;
  Vector3 m_NullPoint;
  Matrix4 m_TranslateMatrix;
  Matrix4 m_RotMatrix;
  Matrix4 m_ScaleMatrix;
  bool m_HasGeometry = false;
};

}  // namespace Pramo::VolumeRenderer::RenderPrimitives
