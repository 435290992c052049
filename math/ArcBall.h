#pragma once

#include "math/Matrix4.h"
#include "math/Vector3.h"
#include "math/Vector4.h"

namespace Pramo::Tools {

/// Turns mouse positions on a panel into rotations: a panel point is mapped onto a virtual sphere,
/// the start and end vectors of a drag give a (not normalised) quaternion, and the quaternion a
/// rotation matrix. Panel points are in logical pixels, origin top left, y growing downwards.
class ArcBall {
 public:
  /// A panel point in pixels (single precision, as the mouse handlers deliver it).
  struct PointF {
    float X = 0.0f;
    float Y = 0.0f;
  };

  static constexpr double Epsilon = 1e-05;
  static constexpr float RADIUS = 9.0f;
  /// Not the square of RADIUS: points on the panel lie on a sphere of radius √3.
  static constexpr float RADIUSSQUARED = 3.0f;

  ArcBall(float NewWidth, float NewHeight);

  /// Recomputes the scale factors that map the panel's pixel range onto [−1, 1].
  void setBounds(float NewWidth, float NewHeight);
  /// Writes the sphere point of NewPt into n_NewVec.
  void mapToSphere(const PointF& NewPt, Vector3& n_NewVec) const;
  void click(const PointF& NewPt);
  /// EnVec := the sphere point of NewPt; NewRot (when given) receives the rotation StVec → EnVec.
  void drag(const PointF& NewPt, Vector4* NewRot);
  void resetVectors();

  static void CreateRotationMatrixFromVector4(Matrix4& n_DestinationObj, const Vector4& n_Vector4);
  /// The scale of the upper-left 3 × 3 part: √(Σ m_ij² / 3).
  static float getMatrixSVD(const Matrix4& n_DestinationObj);
  static void setRotationScaleFromMatrix(Matrix4& n_DestinationObj, const Matrix4& n_SourceObj);
  static void setMatrixMulRotationScale(Matrix4& n_DestinationObj, float scale);
  /// NewObj keeps its scale and takes the rotation of n_SourceObj; its translation is dropped.
  static void SetRotationFromMatrix(Matrix4& NewObj, const Matrix4& n_SourceObj);

  const Vector3& StVec() const { return m_StVec; }
  const Vector3& EnVec() const { return m_EnVec; }
  float AdjustWidth() const { return m_AdjustWidth; }
  float AdjustHeight() const { return m_AdjustHeight; }

 private:
  Vector3 m_StVec;
  Vector3 m_EnVec;
  float m_AdjustWidth = 0.0f;
  float m_AdjustHeight = 0.0f;
};

}  // namespace Pramo::Tools
