/*
 * Pins down the geometry of a square-resolution image plane placed in front of a volume: four
 * corners and a resolution go in, and side lengths, ray spacing, view direction and pivot come
 * out. Most cases start from one shared front view, change a matrix or property, then call
 * transformImagePlane or calculateRayDistance to refresh the derived values before checking them.
 * The plane keeps default corners beside transformed ones, and the tests check which calls touch
 * which set. Expected numbers are mostly exact in binary, so many comparisons use plain equality,
 * with a tolerance where rotation or scaling brings in rounding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/ImagePlane.h"

using Pramo::Tools::Matrix4;
using Pramo::Tools::Vector3;
using Pramo::VolumeRenderer::RenderPrimitives::ImagePlane;

namespace {

// Compares component by component with an absolute tolerance. The EXPECT macros let the other
// components run after one fails, and since failures are reported at these lines and not at the
// caller, each message prints both whole vectors.
void expectNear(const Vector3& actual, const Vector3& expected, double tolerance = 1e-9) {
  EXPECT_NEAR(actual.X(), expected.X(), tolerance) << actual << " vs " << expected;
  EXPECT_NEAR(actual.Y(), expected.Y(), tolerance) << actual << " vs " << expected;
  EXPECT_NEAR(actual.Z(), expected.Z(), tolerance) << actual << " vs " << expected;
}

/// The standard front view of a 256 × 256 × 200 volume.
ImagePlane frontPlane() {
  // The corners are passed as left upper, right upper, left bottom, right bottom, which is not the
  // order of the corner indices. The plane lies at z = -256 and is 256 wide and high, so 512 rays
  // per side are 256 / 512 = 0.5 apart.
  return ImagePlane(Vector3(0, 256, -256), Vector3(256, 256, -256), Vector3(0, 0, -256),
                    Vector3(256, 0, -256), 512, {256, 256, 200});
}

}  // namespace

TEST(ImagePlaneTest, FrontPlaneGeometry) {
  const ImagePlane p = frontPlane();
  EXPECT_TRUE(p.hasGeometry());
  EXPECT_EQ(p.Width(), 256.0);
  EXPECT_EQ(p.Heigth(), 256.0);
  EXPECT_EQ(p.Resolution(), 512.0);
  EXPECT_EQ(p.RayDistanceWidth(), 0.5);
  EXPECT_EQ(p.RayDistanceHeigth(), 0.5);
  // No direction was passed in, so this one is derived from the corners. It points along +z, from
  // the plane towards the volume.
  EXPECT_EQ(*p.ViewDirection(), Vector3(0, 0, 1));
  // The null point is the plane's middle seen from the pivot: (128, 128, -256) - (128, 128, 100) =
  // (0, 0, -356).
  EXPECT_EQ(p.NullPoint(), Vector3(0, 0, -356));
  // The pivot is the centre of the volume, half of 256, 256 and 200.
  EXPECT_EQ(p.NullPointMiddlePoint(), Vector3(128, 128, 100));
  EXPECT_EQ(p.getDistanceFromOrigin(), Vector3(128, 128, 100));
  // The view vectors are one ray step long, not unit vectors, so multiplying one by a ray index
  // gives an offset in volume units.
  EXPECT_EQ(p.getHorizontalViewVector(), Vector3(0.5, 0, 0));
  EXPECT_EQ(p.getVerticalViewVector(), Vector3(0, 0.5, 0));
  EXPECT_EQ(p.calculateMiddlePoint(), Vector3(128, 128, -256));
  EXPECT_EQ(p.calculateDefaultMiddlePoint(), Vector3(128, 128, -256));
  // The distance is signed along the view direction: 0 - (-256) = 256 for a point on the volume's
  // side, and -300 + 256 = -44 for one behind the plane. The x and y values have no effect on this
  // plane.
  EXPECT_EQ(p.calculateDistance(Vector3(5, 7, 0)), 256.0);
  EXPECT_EQ(p.calculateDistance(Vector3(5, 7, -300)), -44.0);
  // The extra parentheses keep the preprocessor from splitting the braced list at its commas into
  // further macro arguments.
  EXPECT_EQ((p.VolumeDimension()), (ImagePlane::Dimensions{256, 256, 200}));
  EXPECT_EQ(p.getCurrentLeftBottomPoint(), Vector3(0, 0, -256));
  EXPECT_EQ(p.getCurrentRightUpperPoint(), Vector3(256, 256, -256));
  EXPECT_EQ(p.getDefaultLeftUpperPoint(), Vector3(0, 256, -256));
  EXPECT_EQ(p.getDefaultRightBottomPoint(), Vector3(256, 0, -256));
  EXPECT_EQ(p.DefaultPoints()[ImagePlane::LBottom], Vector3(0, 0, -256));
  EXPECT_EQ(p.TransformedPoints()[ImagePlane::RBottom], Vector3(256, 0, -256));
  EXPECT_EQ(p.TranslateMatrix(), Matrix4::CreateIdentityMatrix());
  EXPECT_EQ(p.RotMatrix(), Matrix4::CreateIdentityMatrix());
  EXPECT_EQ(p.ScaleMatrix(), Matrix4::CreateIdentityMatrix());
}

TEST(ImagePlaneTest, CornerConstants) {
  // The indices run round the rectangle from the bottom left: up, across, then down. Code that
  // indexes the corner arrays depends on these values, so renumbering them would silently swap
  // corners.
  EXPECT_EQ(ImagePlane::LBottom, 0);
  EXPECT_EQ(ImagePlane::LUpper, 1);
  EXPECT_EQ(ImagePlane::RUpper, 2);
  EXPECT_EQ(ImagePlane::RBottom, 3);
}

TEST(ImagePlaneTest, GivenViewDirectionIsNormalised) {
  // The direction has length 4 here. If it were used unscaled, values built from it, such as
  // distances, could come out four times too large; the pivot and null point must match those of
  // the derived direction.
  const ImagePlane p(Vector3(0, 256, -256), Vector3(256, 256, -256), Vector3(0, 0, -256),
                     Vector3(256, 0, -256), 512, Vector3(0, 0, 4), {256, 256, 200});
  EXPECT_EQ(*p.ViewDirection(), Vector3(0, 0, 1));
  EXPECT_EQ(p.NullPoint(), Vector3(0, 0, -356));
  EXPECT_EQ(p.NullPointMiddlePoint(), Vector3(128, 128, 100));
  EXPECT_EQ(p.RayDistanceWidth(), 0.5);
}

TEST(ImagePlaneTest, PlaceholderHasNoGeometry) {
  const ImagePlane p;
  EXPECT_FALSE(p.hasGeometry());
  EXPECT_EQ(p.Resolution(), 0.0);
  // Even without geometry the direction pointer can be dereferenced. ASSERT stops the test here on
  // a null pointer.
  ASSERT_NE(p.ViewDirection(), nullptr);
  const ImagePlane copy(p);  // copying a placeholder is harmless
  EXPECT_FALSE(copy.hasGeometry());
}

TEST(ImagePlaneTest, IdentityTransformReproducesTheCorners) {
  ImagePlane p = frontPlane();
  // With all three matrices at identity, moving the corners to the pivot and back must lose
  // nothing, hence exact equality.
  p.transformImagePlane();
  EXPECT_EQ(p.TransformedPoints(), p.DefaultPoints());
  EXPECT_EQ(p.Width(), 256.0);
  EXPECT_EQ(p.Heigth(), 256.0);
  EXPECT_EQ(p.RayDistanceWidth(), 0.5);
  EXPECT_EQ(p.RayDistanceHeigth(), 0.5);
  EXPECT_EQ(*p.ViewDirection(), Vector3(0, 0, 1));
}

TEST(ImagePlaneTest, ScalingChangesSpacingNotRayCount) {
  ImagePlane p = frontPlane();
  // The matrix has to be in place before transformImagePlane, which works out corners, sides and
  // spacing from it.
  p.modifyScaleMatrix(Matrix4::CreateScaleUniformMatrix(0.9));
  p.transformImagePlane();
  EXPECT_EQ(p.Width(), 230.0);  // 230.4 rounded
  EXPECT_EQ(p.Heigth(), 230.0);
  // The resolution stays fixed, so a smaller plane packs the same 512 rays closer together.
  EXPECT_EQ(p.Resolution(), 512.0);
  // The spacing comes from the rounded side: 230 / 512 = 0.44921875, not 230.4 / 512.
  EXPECT_EQ(p.RayDistanceWidth(), 230.0 / 512.0);
  EXPECT_EQ(p.RayDistanceHeigth(), 230.0 / 512.0);
  // Scaled about the pivot (128, 128, 100): the plane moves 10 % closer to it.
  expectNear(p.calculateMiddlePoint(), Vector3(128, 128, 100 - 0.9 * 356));
  // The pivot and null point belong to the default plane.
  EXPECT_EQ(p.NullPointMiddlePoint(), Vector3(128, 128, 100));
  EXPECT_EQ(p.NullPoint(), Vector3(0, 0, -356));
}

TEST(ImagePlaneTest, HalfTurnAboutYReversesTheView) {
  ImagePlane p = frontPlane();
  // Relative to the pivot, the left upper corner is (-128, 128, -356). A half turn about y negates
  // x and z, giving (128, 128, 356), and adding the pivot back gives (256, 256, 456).
  p.modifyRotMatrix(Matrix4::CreateRotYMatrix(std::numbers::pi));
  p.transformImagePlane();
  expectNear(*p.ViewDirection(), Vector3(0, 0, -1));
  // Left and right swap: the left corners now lie at large x, on the far side of the pivot.
  expectNear(p.getCurrentLeftUpperPoint(), Vector3(256, 256, 456));
  // The tolerance is needed because pi has no exact double value, so its sine is tiny but not
  // zero.
  expectNear(p.getCurrentRightUpperPoint(), Vector3(0, 256, 456));
  expectNear(p.getCurrentLeftBottomPoint(), Vector3(256, 0, 456));
  expectNear(p.getCurrentRightBottomPoint(), Vector3(0, 0, 456));
  // Exact equality works even after the rotation, since the side is rounded to a whole number.
  EXPECT_EQ(p.Width(), 256.0);
  // The default corners are untouched.
  EXPECT_EQ(p.getDefaultLeftUpperPoint(), Vector3(0, 256, -256));
}

TEST(ImagePlaneTest, SidesAreRoundedToEven) {
  // Ties go to the even neighbour: 2.5 becomes 2 but 3.5 becomes 4. Rounding halves upwards would
  // fail on 2.5 and 0.5. A side of 0.5 collapses to 0, and so does its ray spacing.
  const struct {
    double side;
    double expected;
  } cases[] = {{2.5, 2}, {3.5, 4}, {230.4, 230}, {0.5, 0}, {1.5, 2}, {255.6, 256}};
  for (const auto& c : cases) {
    // Width along x, height along y, both of the same length.
    const ImagePlane p(Vector3(0, c.side, 0), Vector3(c.side, c.side, 0), Vector3(0, 0, 0),
                       Vector3(c.side, 0, 0), 4, {8, 8, 8});
    EXPECT_EQ(p.Width(), c.expected) << "side " << c.side;
    EXPECT_EQ(p.Heigth(), c.expected) << "side " << c.side;
    EXPECT_EQ(p.RayDistanceWidth(), c.expected / 4) << "side " << c.side;
  }
}

TEST(ImagePlaneTest, SameSide) {
  const ImagePlane p = frontPlane();
  const struct {
    const char* what;
    Vector3 a, b;
    bool expected;
  } cases[] = {
      {"opposite sides", Vector3(10, 10, 0), Vector3(10, 10, -300), false},
      {"both in front", Vector3(1, 1, 0), Vector3(200, -50, 500), true},
      {"both behind", Vector3(1, 1, -257), Vector3(0, 0, -1000), true},
      {"both on the plane", Vector3(10, 10, -256), Vector3(-50, 900, -256), true},
      {"on and off the plane", Vector3(10, 10, -256), Vector3(10, 10, -255), false},
  };
  // Points on the plane form a class of their own. A test for a positive product of the two
  // distances would reject the pair that lies on the plane, while a test for a non-negative
  // product would accept the pair with only one point on it.
  for (const auto& c : cases) EXPECT_EQ(p.sameSide(c.a, c.b), c.expected) << c.what;
}

TEST(ImagePlaneTest, CopyIsIndependent) {
  const ImagePlane source = frontPlane();
  ImagePlane copy(source);
  // The direction sits behind a shared pointer, so a member-wise copy would leave both planes with
  // the same vector. Different addresses prove that the copy made its own.
  EXPECT_NE(copy.ViewDirection(), source.ViewDirection());
  copy.modifyRotMatrix(Matrix4::CreateRotXMatrix(0.4));
  copy.transformImagePlane();
  copy.ViewDirection()->X(7);  // even an in-place change of the copy's vector
  EXPECT_EQ(source.getCurrentLeftUpperPoint(), Vector3(0, 256, -256));
  EXPECT_EQ(source.TransformedPoints(), source.DefaultPoints());
  EXPECT_EQ(source.Width(), 256.0);
  EXPECT_EQ(*source.ViewDirection(), Vector3(0, 0, 1));
  EXPECT_EQ(source.RotMatrix(), Matrix4::CreateIdentityMatrix());

  // Assignment is checked separately from copy construction, and starts from a placeholder so that
  // the geometry flag has to be carried over too.
  ImagePlane assigned;
  assigned = source;
  EXPECT_NE(assigned.ViewDirection(), source.ViewDirection());
  EXPECT_EQ(*assigned.ViewDirection(), *source.ViewDirection());
  EXPECT_EQ(assigned.TransformedPoints(), source.TransformedPoints());
  EXPECT_TRUE(assigned.hasGeometry());
}

TEST(ImagePlaneTest, ViewDirectionIsHeldByReference) {
  ImagePlane p = frontPlane();
  auto mine = std::make_shared<Vector3>(0, 0, 3);
  // The pointer overload keeps the caller's object itself, unlike copying a plane, which
  // duplicates the vector.
  p.ViewDirection(mine);
  EXPECT_EQ(p.ViewDirection(), mine);
  // Normalising through the plane's pointer turns (0, 0, 3) into (0, 0, 1), and the change shows
  // through the caller's pointer as well.
  Vector3::CreateNormalizedVector(*p.ViewDirection());  // the caster's in-place normalisation
  EXPECT_EQ(*mine, Vector3(0, 0, 1));

  // Replacing the pointer, rather than writing into the old vector, leaves the object the caller
  // still holds unchanged.
  p.ViewDirection(Vector3(1, 0, 0));  // the value form makes a new object
  EXPECT_NE(p.ViewDirection(), mine);
  EXPECT_EQ(*p.ViewDirection(), Vector3(1, 0, 0));
  EXPECT_EQ(*mine, Vector3(0, 0, 1));

  // Passing an empty pointer must still leave a vector that can be dereferenced.
  p.ViewDirection(std::shared_ptr<Vector3>());
  ASSERT_NE(p.ViewDirection(), nullptr);
}

TEST(ImagePlaneTest, MatrixPropertiesStoreCopies) {
  ImagePlane p = frontPlane();
  Matrix4 m = Matrix4::CreateRotZMatrix(0.3);
  p.RotMatrix(m);
  // Changing the local matrix after handing it over must not reach the plane.
  m.setItem(0, 0, 42);
  EXPECT_EQ(p.RotMatrix(), Matrix4::CreateRotZMatrix(0.3));
  // By now m carries the 42, so finding it in both properties shows that each setter stored the
  // current contents.
  p.TranslateMatrix(m);
  p.ScaleMatrix(m);
  EXPECT_EQ(p.TranslateMatrix().getItem(0, 0), 42.0);
  EXPECT_EQ(p.ScaleMatrix().getItem(0, 0), 42.0);
  p.resetMatrices();
  EXPECT_EQ(p.RotMatrix(), Matrix4::CreateIdentityMatrix());
  EXPECT_EQ(p.TranslateMatrix(), Matrix4::CreateIdentityMatrix());
  EXPECT_EQ(p.ScaleMatrix(), Matrix4::CreateIdentityMatrix());
}

TEST(ImagePlaneTest, ModifyOrdersTheProducts) {
  const Matrix4 a = Matrix4::CreateRotXMatrix(0.5);
  const Matrix4 b = Matrix4::CreateRotYMatrix(0.25);
  ImagePlane p = frontPlane();
  p.modifyRotMatrix(a);
  p.modifyRotMatrix(b);
  // Each new rotation is multiplied on the left, giving b · (a · I). Rotations about different
  // axes do not commute, so a swapped order would change the result.
  EXPECT_EQ(p.RotMatrix(),
            Matrix4::MultiplyMatices(b, Matrix4::MultiplyMatices(a, Matrix4::CreateIdentityMatrix())));
  p.modifyScaleMatrix(a);
  p.modifyScaleMatrix(b);
  EXPECT_EQ(p.ScaleMatrix(),
            Matrix4::MultiplyMatices(b, Matrix4::MultiplyMatices(a, Matrix4::CreateIdentityMatrix())));
  p.modifyTranslateMatrix(a);
  p.modifyTranslateMatrix(b);
  // Translation is the exception: new factors go on the right, giving (I · a) · b. Bringing it in
  // line with the other two would change the outcome of chained calls.
  EXPECT_EQ(p.TranslateMatrix(),
            Matrix4::MultiplyMatices(Matrix4::MultiplyMatices(Matrix4::CreateIdentityMatrix(), a), b));
}

TEST(ImagePlaneTest, TranslationMovesAllCornersAndResetRestores) {
  ImagePlane p = frontPlane();
  const Vector3 t(3, -2, 10);
  p.modifyTranslateMatrix(Matrix4::CreateTranslationMatrix(t));
  p.transformImagePlane();
  // Translation ignores the pivot, so each corner moves by exactly t.
  for (int corner = 0; corner < 4; ++corner) {
    EXPECT_EQ(p.TransformedPoints()[corner], Vector3::Addition(p.DefaultPoints()[corner], t))
        << "corner " << corner;
  }
  EXPECT_EQ(*p.ViewDirection(), Vector3(0, 0, 1));
  // The plane moved from z = -256 to -246, so the origin is now 246 in front of it. The shift in x
  // and y does not count.
  EXPECT_EQ(p.calculateDistance(Vector3(0, 0, 0)), 246.0);

  // Corners and matrices have separate resets. The matrices go back to identity before the next
  // transform, so that it reproduces the default corners instead of the moved ones.
  p.resetPoints();
  EXPECT_EQ(p.TransformedPoints(), p.DefaultPoints());
  p.resetMatrices();
  p.transformImagePlane();
  EXPECT_EQ(p.TransformedPoints(), p.DefaultPoints());
}

TEST(ImagePlaneTest, DefaultCornerSettersRecomputeNothing) {
  ImagePlane p = frontPlane();
  p.setDefaultLeftUpperPoint(Vector3(1, 2, 3));
  p.setDefaultRightUpperPoint(Vector3(4, 5, 6));
  p.setDefaultLeftBottomPoint(Vector3(7, 8, 9));
  p.setDefaultRightBottomPoint(Vector3(10, 11, 12));
  EXPECT_EQ(p.getDefaultLeftUpperPoint(), Vector3(1, 2, 3));
  EXPECT_EQ(p.getDefaultRightUpperPoint(), Vector3(4, 5, 6));
  EXPECT_EQ(p.getDefaultLeftBottomPoint(), Vector3(7, 8, 9));
  EXPECT_EQ(p.getDefaultRightBottomPoint(), Vector3(10, 11, 12));
  // The transformed corners and the width still describe the old plane, so after using these
  // setters a caller is working with stale derived values.
  EXPECT_EQ(p.getCurrentLeftUpperPoint(), Vector3(0, 256, -256));
  EXPECT_EQ(p.Width(), 256.0);
}

TEST(ImagePlaneTest, ResolutionChangeNeedsRayDistanceRecalculation) {
  ImagePlane p = frontPlane();
  p.Resolution(256);
  // Still the spacing for 512 rays: the setter stores the number and nothing more.
  // calculateRayDistance has to follow, and then gives 256 / 256 = 1.
  EXPECT_EQ(p.RayDistanceWidth(), 0.5);
  p.calculateRayDistance();
  EXPECT_EQ(p.RayDistanceWidth(), 1.0);
  EXPECT_EQ(p.RayDistanceHeigth(), 1.0);
  // The sides can also be set directly. The recalculation uses these stored values, not the
  // corners, which still span 256.
  p.Width(100);
  p.Heigth(50);
  p.calculateRayDistance();
  EXPECT_EQ(p.RayDistanceWidth(), 100.0 / 256);
  EXPECT_EQ(p.RayDistanceHeigth(), 50.0 / 256);
}

TEST(ImagePlaneTest, RayOriginsSpanTheCellCentres) {
  const ImagePlane p = frontPlane();
  // Builds the start of ray (i, j) from the bottom left corner. The added 0.5 puts it in the
  // middle of its cell instead of on the cell's edge.
  const auto origin = [&](int i, int j) {
    return Vector3::Addition(
        Vector3::Addition(p.getCurrentLeftBottomPoint(), p.getHorizontalViewVector().multSkalar(i + 0.5)),
        p.getVerticalViewVector().multSkalar(j + 0.5));
  };
  EXPECT_EQ(origin(0, 0), Vector3(0.25, 0.25, -256));
  // The last ray starts at 511.5 · 0.5 = 255.75, as far from the right edge as the first is from
  // the left, so the grid is centred on the plane.
  EXPECT_EQ(origin(511, 511), Vector3(255.75, 255.75, -256));
  EXPECT_EQ(p.Width() / p.RayDistanceWidth(), 512.0);
}
