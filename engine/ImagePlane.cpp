/*
 * Keeps the rectangle that rays start from as two sets of corners: defaults given at construction,
 * and transformed ones that transformImagePlane rebuilds from them. The modify methods only gather
 * translation, rotation and scale; the corners move when transformImagePlane applies them about a
 * pivot worked out in the constructors. Side lengths, ray distances and view direction are then
 * derived again from the moved corners. The direction sits behind a shared pointer that
 * constructors and setters keep non-null, and each copy of a plane gets its own.
 */
#include "engine/ImagePlane.h"

#include <cmath>

namespace Pramo::VolumeRenderer::RenderPrimitives {

using Tools::Matrix4;
using Tools::Vector3;
using Tools::Vector4;

namespace {

/// A side length rounded to a whole number (ties to even) and held as a 16-bit signed value.
double roundedSide(const Vector3& n_Side) {
  // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  const double rounded = std::nearbyint(n_Side.magnitude());
  // Through a 64-bit integer so that an absurd zoom wraps like a 16-bit value instead of being
  // undefined; a degenerate (NaN) side counts as 0.
  if (!(std::fabs(rounded) < 9.0e18)) return 0.0;
  // A length of 40000 becomes 40000 - 65536 = -25536, so a side and its ray distance can be
  // negative.
  return static_cast<double>(static_cast<int16_t>(static_cast<int64_t>(rounded)));
}

// Takes a copy because CreateNormalizedVector changes its argument in place.
Vector3 unit(Vector3 v) { return Vector3::CreateNormalizedVector(v); }

// Gives 1, 0 or -1; NaN fails both comparisons and gives 0.
int signOf(double n_Value) { return (n_Value > 0.0) - (n_Value < 0.0); }

}  // namespace

// The direction must exist even without geometry, as copying and calculateDistance dereference it
// unchecked.
ImagePlane::ImagePlane() : m_ViewDirection(std::make_shared<Vector3>()) {}

ImagePlane::ImagePlane(const Vector3& n_LeftUpper, const Vector3& n_RightUpper, const Vector3& n_LeftBottom,
                       const Vector3& n_RightBottom, int16_t n_Resolution,
                       const Dimensions& n_VolumeDimension)
    : m_ViewDirection(std::make_shared<Vector3>()) {
  initCorners(n_LeftUpper, n_RightUpper, n_LeftBottom, n_RightBottom, n_Resolution, n_VolumeDimension);
  // The order matters: the direction is a cross product of vectors scaled by the ray distances,
  // and the null point is measured along that direction.
  calculateRayDistance();
  calculateViewDirection();
  calculateNullPoint();
  calculateNullPointMiddlePoint();
  resetMatrices();
}

ImagePlane::ImagePlane(const Vector3& n_LeftUpper, const Vector3& n_RightUpper, const Vector3& n_LeftBottom,
                       const Vector3& n_RightBottom, int16_t n_Resolution, const Vector3& n_ViewDirection,
                       const Dimensions& n_VolumeDimension)
    : m_ViewDirection(std::make_shared<Vector3>(n_ViewDirection)) {
  initCorners(n_LeftUpper, n_RightUpper, n_LeftBottom, n_RightBottom, n_Resolution, n_VolumeDimension);
  // Normalises the plane's own copy, not the caller's vector. This has to come before the null
  // point, whose depth is a true distance only for a unit direction.
  Vector3::CreateNormalizedVector(*m_ViewDirection);
  calculateNullPoint();
  calculateNullPointMiddlePoint();
  calculateRayDistance();
  resetMatrices();
}

// The direction is cloned rather than shared, so editing it through one plane leaves the other
// alone. A new field must be added both here and in operator=.
ImagePlane::ImagePlane(const ImagePlane& n_Other)
    : m_Width(n_Other.m_Width),
      m_Heigth(n_Other.m_Heigth),
      m_Resolution(n_Other.m_Resolution),
      m_RayDistanceWidth(n_Other.m_RayDistanceWidth),
      m_RayDistanceHeigth(n_Other.m_RayDistanceHeigth),
      m_VolumeDimension(n_Other.m_VolumeDimension),
      m_DefaultPoints(n_Other.m_DefaultPoints),
      m_ViewDirection(std::make_shared<Vector3>(*n_Other.m_ViewDirection)),
      m_TransformedPoints(n_Other.m_TransformedPoints),
      m_NullPointMiddlePoint(n_Other.m_NullPointMiddlePoint),
      m_NullPoint(n_Other.m_NullPoint),
      m_TranslateMatrix(n_Other.m_TranslateMatrix),
      m_RotMatrix(n_Other.m_RotMatrix),
      m_ScaleMatrix(n_Other.m_ScaleMatrix),
      m_HasGeometry(n_Other.m_HasGeometry) {}

ImagePlane& ImagePlane::operator=(const ImagePlane& n_Other) {
  if (this != &n_Other) {
    m_Width = n_Other.m_Width;
    m_Heigth = n_Other.m_Heigth;
    m_Resolution = n_Other.m_Resolution;
    m_RayDistanceWidth = n_Other.m_RayDistanceWidth;
    m_RayDistanceHeigth = n_Other.m_RayDistanceHeigth;
    m_VolumeDimension = n_Other.m_VolumeDimension;
    m_DefaultPoints = n_Other.m_DefaultPoints;
    m_ViewDirection = std::make_shared<Vector3>(*n_Other.m_ViewDirection);
    m_TransformedPoints = n_Other.m_TransformedPoints;
    m_NullPointMiddlePoint = n_Other.m_NullPointMiddlePoint;
    m_NullPoint = n_Other.m_NullPoint;
    m_TranslateMatrix = n_Other.m_TranslateMatrix;
    m_RotMatrix = n_Other.m_RotMatrix;
    m_ScaleMatrix = n_Other.m_ScaleMatrix;
    m_HasGeometry = n_Other.m_HasGeometry;
  }
  return *this;
}

void ImagePlane::initCorners(const Vector3& n_LeftUpper, const Vector3& n_RightUpper,
                             const Vector3& n_LeftBottom, const Vector3& n_RightBottom, int16_t n_Resolution,
                             const Dimensions& n_VolumeDimension) {
  m_DefaultPoints[LUpper] = n_LeftUpper;
  m_DefaultPoints[RUpper] = n_RightUpper;
  m_DefaultPoints[LBottom] = n_LeftBottom;
  m_DefaultPoints[RBottom] = n_RightBottom;
  // Both sets start equal, and the pivot calculation relies on it: depth is measured from a
  // transformed corner, the middle from the default ones.
  m_TransformedPoints = m_DefaultPoints;
  m_Resolution = static_cast<double>(n_Resolution);
  m_Width = roundedSide(Vector3::Subtraction(n_RightUpper, n_LeftUpper));
  m_Heigth = roundedSide(Vector3::Subtraction(n_LeftBottom, n_LeftUpper));
  m_VolumeDimension = n_VolumeDimension;
  m_HasGeometry = true;
}

void ImagePlane::ViewDirection(std::shared_ptr<Vector3> n_ViewDirection) {
  // Keeps the caller's object itself, so later edits to it reach the plane; null is replaced by a
  // fresh vector. The length is taken as given, without normalising.
  m_ViewDirection = n_ViewDirection ? std::move(n_ViewDirection) : std::make_shared<Vector3>();
}

void ImagePlane::ViewDirection(const Vector3& n_ViewDirection) {
  m_ViewDirection = std::make_shared<Vector3>(n_ViewDirection);
}

void ImagePlane::calculateRayDistance() {
  // The resolution is held as a double, so fractions survive: a side of 300 at resolution 512
  // gives a spacing of 0.5859375.
  m_RayDistanceWidth = m_Width / m_Resolution;
  m_RayDistanceHeigth = m_Heigth / m_Resolution;
}

void ImagePlane::calculateViewDirection() {
  // A new object, as the plane's direction is replaced rather than edited.
  Vector3 direction = Vector3::CrossProd(getHorizontalViewVector(), getVerticalViewVector());
  m_ViewDirection = std::make_shared<Vector3>(Vector3::CreateNormalizedVector(direction));
}

void ImagePlane::calculateNewParameters() {
  // The ray distances still hold their previous values here. They only scale the cross product, so
  // normalising removes them as long as both are positive.
  calculateViewDirection();
  m_Width = roundedSide(Vector3::Subtraction(m_TransformedPoints[RUpper], m_TransformedPoints[LUpper]));
  m_Heigth = roundedSide(Vector3::Subtraction(m_TransformedPoints[LUpper], m_TransformedPoints[LBottom]));
  calculateRayDistance();
}

namespace {
// Starts at the left bottom corner and adds half of each edge; the right bottom corner is not
// read, so the shape must be a parallelogram. Corners (0,0,0), (0,10,0) and (20,10,0) give
// (10,5,0).
Vector3 middleOf(const ImagePlane::Points& n_Points) {
  const Vector3 halfWidth =
      Vector3::Subtraction(n_Points[ImagePlane::RUpper], n_Points[ImagePlane::LUpper]).multSkalar(0.5);
  const Vector3 halfHeigth =
      Vector3::Subtraction(n_Points[ImagePlane::LUpper], n_Points[ImagePlane::LBottom]).multSkalar(0.5);
  return Vector3::Addition(Vector3::Addition(n_Points[ImagePlane::LBottom], halfWidth), halfHeigth);
}
}  // namespace

Vector3 ImagePlane::calculateMiddlePoint() const { return middleOf(m_TransformedPoints); }

Vector3 ImagePlane::calculateDefaultMiddlePoint() const { return middleOf(m_DefaultPoints); }

double ImagePlane::calculateDistance(const Vector3& n_Point) const {
  const Vector3& n = *m_ViewDirection;
  // Signed: positive on the side the direction points to. With direction (0,0,1) and a corner at z
  // = -200, a point at z = 128 gives 328.
  return n.dotProd(n_Point) - n.dotProd(m_TransformedPoints[LBottom]);
}

void ImagePlane::calculateNullPoint() {
  const Vector3 centre(static_cast<double>(m_VolumeDimension[0] / 2),
                       static_cast<double>(m_VolumeDimension[1] / 2),
                       static_cast<double>(m_VolumeDimension[2] / 2));
  const double depth = calculateDistance(centre);
  const Vector3 backwards = unit(m_ViewDirection->getNegativeVector());
  // Moves the origin back along the direction by the centre's depth; a depth of 328 along (0,0,1)
  // gives (0,0,-328).
  m_NullPoint = Vector3::Addition(Vector3(0.0, 0.0, 0.0), backwards.multSkalar(depth));
}

void ImagePlane::calculateNullPointMiddlePoint() {
  calculateNullPoint();
  // Subtracting the null point pushes the plane's middle forward to the depth of the volume's
  // centre: (128,128,-200) minus (0,0,-328) is (128,128,128). That point is the pivot for rotation
  // and scale.
  m_NullPointMiddlePoint = Vector3::Subtraction(calculateDefaultMiddlePoint(), m_NullPoint);
}

void ImagePlane::transformImagePlane() {
  // The matrices hold the whole accumulated change, so they must act on the default corners;
  // starting from moved ones would apply earlier changes twice.
  resetPoints();
  const Vector3& pivot = m_NullPointMiddlePoint;
  // Read the product from right to left: shift the pivot to the origin, scale, rotate, translate,
  // shift back. Without the two shifts, rotation and scale would act about the volume's origin.
  Matrix4 m = Matrix4::MultiplyMatices(Matrix4::CreateTranslationMatrix(pivot), m_TranslateMatrix);
  m = Matrix4::MultiplyMatices(m, m_RotMatrix);
  m = Matrix4::MultiplyMatices(m, m_ScaleMatrix);
  m = Matrix4::MultiplyMatices(m, Matrix4::CreateTranslationMatrix(pivot.getNegativeVector()));
  for (int8_t corner : {LUpper, LBottom, RUpper, RBottom}) {
    // The fourth component 1 lets the translation parts take effect.
    m_TransformedPoints[corner] =
        Vector4::GetVector3(m.multiply_WithPoint(Vector4(m_DefaultPoints[corner], 1.0)));
  }
  calculateNewParameters();
}

void ImagePlane::modifyTranslateMatrix(const Matrix4& n_Matrix) {
  // Multiplied on the right, unlike rotation and scale; for pure translations the order makes no
  // difference.
  m_TranslateMatrix = Matrix4::MultiplyMatices(m_TranslateMatrix, n_Matrix);
}

void ImagePlane::modifyRotMatrix(const Matrix4& n_Matrix) {
  // Multiplied on the left, so a new rotation acts after those gathered so far, about the fixed
  // axes rather than the already turned ones.
  m_RotMatrix = Matrix4::MultiplyMatices(n_Matrix, m_RotMatrix);
}

void ImagePlane::modifyScaleMatrix(const Matrix4& n_Matrix) {
  m_ScaleMatrix = Matrix4::MultiplyMatices(n_Matrix, m_ScaleMatrix);
}

void ImagePlane::resetMatrices() {
  m_TranslateMatrix = Matrix4::CreateIdentityMatrix();
  m_RotMatrix = Matrix4::CreateIdentityMatrix();
  m_ScaleMatrix = Matrix4::CreateIdentityMatrix();
}

void ImagePlane::resetPoints() { m_TransformedPoints = m_DefaultPoints; }

// The step from one ray to the next along the upper edge, left to right: the edge gives the
// direction, the ray distance the length.
Vector3 ImagePlane::getHorizontalViewVector() const {
  return unit(Vector3::Subtraction(m_TransformedPoints[RUpper], m_TransformedPoints[LUpper]))
      .multSkalar(m_RayDistanceWidth);
}

// Runs from bottom to top; reversing it would flip the sign of the cross product and so the view
// direction.
Vector3 ImagePlane::getVerticalViewVector() const {
  return unit(Vector3::Subtraction(m_TransformedPoints[LUpper], m_TransformedPoints[LBottom]))
      .multSkalar(m_RayDistanceHeigth);
}

bool ImagePlane::sameSide(const Vector3& n_Point1, const Vector3& n_Point2) const {
  const Vector3 normal = Vector3::CrossProd(getHorizontalViewVector(), getVerticalViewVector());
  const double onPlane = normal.dotProd(m_TransformedPoints[LBottom]);
  // Only signs are compared, so the normal needs no unit length. A point exactly on the plane has
  // sign 0 and matches only another point on it.
  return signOf(normal.dotProd(n_Point1) - onPlane) == signOf(normal.dotProd(n_Point2) - onPlane);
}

}  // namespace Pramo::VolumeRenderer::RenderPrimitives
