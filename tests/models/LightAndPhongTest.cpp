/*
 * Checks the light's direction handling and the Phong model's colours, partly against hand-worked
 * numbers and partly by repeating the formula with the same roundings. A light starts from a
 * default direction and collects base and offset rotations, which take effect when the direction
 * is recalculated. The shading tests take the view vector, light and colour table from one
 * fixture. A model needs setViewLightParameters, or the separate view and light setters, before
 * its halfway vector is meaningful; doShading then writes the colour into the sample and records
 * the sample's distance to the image plane.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "math/Matrix4.h"
#include "math/Vector3.h"
#include "models/Light.h"
#include "models/PhongShadingModelSW.h"
#include "volume/Transferfunction.h"

namespace {

using Pramo::Tools::Gradient;
using Pramo::Tools::Matrix4;
using Pramo::Tools::Vector3;
using Pramo::Volume::DataStructures::Transferfunction;
using Pramo::VolumeRenderer::RenderPrimitives::Light;
using Pramo::VolumeRenderer::RenderPrimitives::RaySample;
using Pramo::VolumeRenderer::SWVolumeRenderer::ShadingModels::PhongShadingModelSW;

// The light takes its colour as a signed 32-bit value, hence the cast from the unsigned literal.
constexpr int32_t WHITE = static_cast<int32_t>(0xFFFFFFFFu);
constexpr double EPS = 1e-12;

// Compares with a tolerance because rotating and normalising leave small rounding errors. The
// actual vector is printed whole when one component is off.
void expectVector(const Vector3& actual, const Vector3& expected, double eps = EPS) {
  EXPECT_NEAR(actual.X(), expected.X(), eps) << actual;
  EXPECT_NEAR(actual.Y(), expected.Y(), eps) << actual;
  EXPECT_NEAR(actual.Z(), expected.Z(), eps) << actual;
}

// ---- Light ----

TEST(Light, DefaultConstructorIsDarkAndZero) {
  Light light;
  EXPECT_EQ(light.LightColor(), 0);
  EXPECT_EQ(light.DefaultLightDirection(), Vector3());
  EXPECT_EQ(light.BaseLightDirection(), Vector3());
  EXPECT_EQ(light.OffsetLightDirection(), Vector3());
  EXPECT_EQ(light.BaseRotation(), Matrix4::CreateIdentityMatrix());
  EXPECT_EQ(light.OffsetRotation(), Matrix4::CreateIdentityMatrix());
  EXPECT_EQ(light.LightViewMode(), Light::ABSOLUTELIGHTVIEW);
  // Normalising a zero vector would divide by zero, so the light has to leave it as it is.
  light.calculateLightDirection();  // a zero vector stays zero
  EXPECT_EQ(light.OffsetLightDirection(), Vector3());
}

TEST(Light, ColourAndDirectionConstructor) {
  Light light(0x7F102030, Vector3(0, 0, 1));
  EXPECT_EQ(light.BaseLightDirection(), Vector3(0, 0, 1));
  EXPECT_EQ(light.OffsetLightDirection(), Vector3(0, 0, 1));
  // The packed value is read as alpha, red, green, blue from the top byte, but the array puts
  // alpha last: 0x7F102030 gives 0x10 = 16, 0x20 = 32, 0x30 = 48 and then 0x7F = 127, each over
  // 255.
  const auto rgba = light.getNormalizedLightColorArray();
  EXPECT_EQ(rgba[0], 16.0f / 255.0f);
  EXPECT_EQ(rgba[1], 32.0f / 255.0f);
  EXPECT_EQ(rgba[2], 48.0f / 255.0f);
  EXPECT_EQ(rgba[3], 127.0f / 255.0f);
}

TEST(Light, BaseRotationActsOnlyInAbsoluteMode) {
  const Matrix4 rotY = Matrix4::CreateRotYMatrix(std::numbers::pi / 2);
  // The expected direction goes through the same matrix as a point with w = 1 and is normalised
  // afterwards, so the test does not depend on which way a positive angle turns.
  const Vector3 rotated = [&] {
    const auto r = rotY.multiply_WithPoint(Pramo::Tools::Vector4(Vector3(0, 0, 1), 1.0));
    return Vector3(r.X(), r.Y(), r.Z()).normalize();
  }();
  struct Case {
    std::string description;
    uint8_t mode;
    Vector3 expected;
  };
  for (const Case& c : {Case{"absolute", Light::ABSOLUTELIGHTVIEW, rotated},
                        Case{"relative", Light::RELATIVLIGHTVIEW, Vector3(0, 0, 1)}}) {
    SCOPED_TRACE(c.description);
    Light light(WHITE, Vector3(0, 0, 1));
    light.LightViewMode(c.mode);
    light.modifyBaseRotation(rotY);
    // modifyBaseRotation only collects the rotation; the old direction stays until
    // calculateLightDirection is called.
    EXPECT_EQ(light.OffsetLightDirection(), Vector3(0, 0, 1));  // no recalculation yet
    light.calculateLightDirection();
    expectVector(light.OffsetLightDirection(), c.expected);
    // A quarter turn about Y moves (0, 0, 1) onto the X axis, while relative mode ignores the base
    // rotation and leaves X at 0. The absolute value accepts either sign. The comparison relies on
    // the absolute mode having the value 0.
    EXPECT_NEAR(std::fabs(light.OffsetLightDirection().X()), c.mode == 0 ? 1.0 : 0.0, 1e-12);
  }
}

TEST(Light, OffsetRotationComposesOnTheRightAndResetsRestoreTheDefault) {
  Light light(WHITE, Vector3(0, 0, 1));
  const Matrix4 a = Matrix4::CreateRotXMatrix(0.3);
  const Matrix4 b = Matrix4::CreateRotYMatrix(0.5);
  light.modifyOffsetRotation(a);
  light.modifyOffsetRotation(b);
  // Rotations about X and Y do not commute, so this fails if the later rotation is multiplied on
  // the left.
  EXPECT_EQ(light.OffsetRotation(), Matrix4::MultiplyMatices(a, b));
  light.modifyBaseRotation(Matrix4::CreateRotZMatrix(0.7));
  light.modifyBaseRotation(b);
  light.calculateLightDirection();
  // Shows that the rotations really moved the light away from its default. Otherwise the checks
  // after the resets would pass without the resets doing anything.
  EXPECT_GT(std::fabs(light.OffsetLightDirection().Y()), 0.1);
  EXPECT_NEAR(light.OffsetLightDirection().magnitude(), 1.0, 1e-12);

  light.resetOffsetLightDirection();
  light.resetBaseLightDirection();
  // No calculateLightDirection is called after the resets: they must bring the directions up to
  // date themselves.
  expectVector(light.OffsetLightDirection(), Vector3(0, 0, 1));
  expectVector(light.BaseLightDirection(), Vector3(0, 0, 1));
}

// The default is kept as given, with length 5, while the derived direction is normalised: (0, 3,
// 4) / 5 is (0, 0.6, 0.8). The setter recalculates at once, and the OpenGL form flips the sign of
// Y.
TEST(Light, DefaultDirectionSetterCopiesAndRecalculates) {
  Light light;
  Vector3 direction(0, 3, 4);
  light.DefaultLightDirection(direction);
  direction.X(99);  // the light holds its own copy
  EXPECT_EQ(light.DefaultLightDirection(), Vector3(0, 3, 4));
  expectVector(light.OffsetLightDirection(), Vector3(0, 0.6, 0.8));
  expectVector(light.getOpenGLLightDirection(), Vector3(0, -0.6, 0.8));
}

TEST(Light, CopyConstructorIsAbsoluteAndIndependent) {
  Light source(WHITE, Vector3(0, 0, 1));
  source.LightViewMode(Light::RELATIVLIGHTVIEW);
  source.modifyOffsetRotation(Matrix4::CreateRotXMatrix(0.4));
  source.calculateLightDirection();
  const Light copy(source);
  // The view mode is the one thing here that is not taken over: the source is relative, the copy
  // absolute. The rotations and the directions already calculated are.
  EXPECT_EQ(copy.LightViewMode(), Light::ABSOLUTELIGHTVIEW);
  EXPECT_EQ(copy.OffsetLightDirection(), source.OffsetLightDirection());
  EXPECT_EQ(copy.OffsetRotation(), source.OffsetRotation());

  const Vector3 before = copy.OffsetLightDirection();
  source.modifyOffsetRotation(Matrix4::CreateRotYMatrix(1.0));
  source.modifyBaseRotation(Matrix4::CreateRotYMatrix(1.0));
  // This setter recalculates the source, so any state still shared with the copy would show up in
  // the checks below.
  source.DefaultLightDirection(Vector3(1, 0, 0));
  EXPECT_EQ(copy.OffsetLightDirection(), before);
  EXPECT_EQ(copy.DefaultLightDirection(), Vector3(0, 0, 1));
  EXPECT_EQ(copy.OffsetRotation(), Matrix4::CreateRotXMatrix(0.4));
}

// ---- Phong ----

std::shared_ptr<Transferfunction> flatTF(const std::array<float, 3>& n_Color, int32_t n = 16) {
  // Gives every density of the table the same colour and full opacity, so the expected results do
  // not depend on which density a sample has.
  auto tf = std::make_shared<Transferfunction>(n);
  for (int32_t d = 0; d < n; ++d) {
    tf->addNewColorValue(d, n_Color);
    tf->addNewOpacityValue(d, 1.0f);
  }
  return tf;
}

// The default density 5 lies inside the 16 entries of the fixture's table. Opacity 0.5 is there to
// show that shading does not touch it.
RaySample shadedSample(const Vector3& n_Normal, const Vector3& n_Position = Vector3(0, 0, 0),
                       uint16_t density = 5) {
  RaySample s(n_Position);
  s.Density(density);
  s.Opacity(0.5f);
  s.Gradient(Gradient(n_Normal));
  return s;
}

// View and light both point along +Z, so the halfway vector is (0, 0, 1) too and a normal along Z
// gives cosines of exactly 1. Tests that need another light change it before calling model(),
// which passes the light on as it stands.
struct PhongFixture {
  std::shared_ptr<Vector3> view = std::make_shared<Vector3>(0, 0, 1);
  Light light{WHITE, Vector3(0, 0, 1)};
  std::shared_ptr<Transferfunction> tf = flatTF({0.2f, 0.4f, 0.6f});

  PhongShadingModelSW model(double ka = 0.5, double kd = 0.8, double ks = 0.5, double n = 10, double k1 = 1,
                            double k2 = 0) {
    PhongShadingModelSW m(ka, kd, ks, n, k1, k2, tf);
    m.setViewLightParameters(view, Vector3(0, 0, 0), light);
    return m;
  }
};

TEST(PhongShadingModelSW, ConstructorAndParameters) {
  PhongFixture f;
  PhongShadingModelSW bare(0.1, 0.2, 0.3, 4, 1.5, 0.25, f.tf);
  EXPECT_EQ(bare.Ambient(), 0.1);
  EXPECT_EQ(bare.Diffuse(), 0.2);
  EXPECT_EQ(bare.Specular(), 0.3);
  EXPECT_EQ(bare.SpExponent(), 4);
  EXPECT_EQ(bare.DepthK1(), 1.5);
  EXPECT_EQ(bare.DepthK2(), 0.25);
  EXPECT_EQ(bare.TransferFunc(), f.tf);
  // Until setViewLightParameters is called, the distance is 0 and the light colour black.
  EXPECT_EQ(bare.VoxelToPlaneDistance(), 0.0);
  EXPECT_EQ(bare.LightColorArray(), (std::array<float, 3>{0, 0, 0}));

  f.light.LightColor(static_cast<int32_t>(0xFF336699u));
  bare.setViewLightParameters(f.view, Vector3(1, 2, 3), f.light);
  // The alpha byte 0xFF is dropped: only 0x33, 0x66 and 0x99 reach the model as red, green and
  // blue.
  EXPECT_EQ(bare.LightColorArray(), (std::array<float, 3>{0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f}));
  EXPECT_EQ(bare.ViewingDirection(), f.view);  // the plane's own vector
  EXPECT_EQ(bare.ImagePlanePoint(), Vector3(1, 2, 3));
  EXPECT_EQ(bare.HalfwayVector(), Vector3(0, 0, 1));
}

TEST(PhongShadingModelSW, HalfwayVectorFromViewAndLight) {
  PhongFixture f;
  PhongShadingModelSW m(0.5, 0.8, 0.5, 10, 1, 0, f.tf);
  m.ViewingDirection(std::make_shared<Vector3>(1, 0, 0));
  m.LightModel(Light(WHITE, Vector3(0, 1, 0)));
  // V + L is (1, 1, 0), and dividing by its length, the root of 2, gives the root of 0.5 twice.
  // Each setter is enough to refresh the vector, as the second ViewingDirection call below shows.
  expectVector(m.HalfwayVector(), Vector3(std::sqrt(0.5), std::sqrt(0.5), 0));
  m.ViewingDirection(std::make_shared<Vector3>(0, -1, 0));  // V + L = 0 stays zero
  EXPECT_EQ(m.HalfwayVector(), Vector3(0, 0, 0));
}

// Red gets 0.5 * 0.2 = 0.1 ambient, 0.8 diffuse and 0.5 specular. That is 1.4, so it is cut to 1;
// green and blue have more ambient and end at 1 as well.
TEST(PhongShadingModelSW, DefaultsFacingTheLightClampToOne) {
  PhongFixture f;
  auto m = f.model();
  RaySample s = shadedSample(Vector3(0, 0, 1));
  m.doShading(s);
  for (float channel : s.Color()) EXPECT_EQ(channel, 1.0f);
  EXPECT_EQ(s.Opacity(), 0.5f);
  EXPECT_EQ(s.Density(), 5);
}

// N·L is -1, 0 and -0.8 for the three normals, and none of them may receive diffuse or specular
// light. The large specular factor 5 with the odd exponent 3 makes a leak visible: at N·H = -1 it
// would add -5 and turn the sample black instead of leaving red at 0.1.
TEST(PhongShadingModelSW, AwayFromTheLightGivesAmbientOnly) {
  PhongFixture f;
  for (const Vector3& normal : {Vector3(0, 0, -1), Vector3(1, 0, 0), Vector3(0, -0.6, -0.8)}) {
    SCOPED_TRACE(::testing::PrintToString(normal));
    auto m = f.model(0.5, 0.8, 5.0, 3, 1, 0);
    RaySample s = shadedSample(normal);
    m.doShading(s);
    const std::array<float, 3> tf{0.2f, 0.4f, 0.6f};
    for (int c = 0; c < 3; ++c) EXPECT_EQ(s.Color()[c], static_cast<float>(0.5 * 1.0f) * tf[c]);
  }
}

// Repeats the shading formula with the same types and casts, so a change in the order or precision
// of one step can fail the exact comparison even when the colour looks the same.
TEST(PhongShadingModelSW, ExactRoundingOfEveryStep) {
  PhongFixture f;
  f.light.LightColor(static_cast<int32_t>(0xFFC08040u));
  f.light.DefaultLightDirection(Vector3(0.3, 0.2, 1.0));
  const double ka = 0.15, kd = 0.35, ks = 0.45, n = 7, k1 = 1.25, k2 = 0.01;
  PhongShadingModelSW m(ka, kd, ks, n, k1, k2, f.tf);
  m.setViewLightParameters(f.view, Vector3(0, 0, -5), f.light);
  const Vector3 N = Vector3(0.1, 0.3, 0.9).normalize();
  const Vector3 S(3, 4, 17);
  RaySample s = shadedSample(N, S);
  m.doShading(s);

  const Vector3 L = f.light.OffsetLightDirection();
  const Vector3 H = Vector3::Addition(*f.view, L).normalize();
  // The distance is the sample's depth along the view minus that of the plane point: 17 - (-5) =
  // 22. The divisor below is then 1.25 + 0.01 * 22 = 1.47.
  const double d = f.view->dotProd(S) - f.view->dotProd(Vector3(0, 0, -5));
  EXPECT_EQ(m.VoxelToPlaneDistance(), d);
  const std::array<float, 3> cp{0xC0 / 255.0f, 0x80 / 255.0f, 0x40 / 255.0f};
  const std::array<float, 3> C{0.2f, 0.4f, 0.6f};
  // N·L is rounded to float before it is multiplied by kd, whereas N·H goes into pow as a double.
  // The two roundings differ on purpose here and must match the model.
  const auto nl = static_cast<float>(N.dotProd(L));
  // The formula below holds only for a sample facing the light; otherwise just the ambient term
  // would remain.
  ASSERT_GT(nl, 0.0f);
  const auto diffuse = static_cast<float>(kd * nl);
  const auto specular = static_cast<float>(ks * std::pow(N.dotProd(H), n));
  const float sum = diffuse + specular;
  for (int c = 0; c < 3; ++c) {
    const float ambient = static_cast<float>(ka * cp[c]) * C[c];
    // The ambient product is float, but the divisor is double, so the division and the sum run in
    // double and are rounded once at the end.
    const auto expected = static_cast<float>(ambient + (cp[c] / (k1 + k2 * d)) * sum);
    EXPECT_EQ(s.Color()[c], expected) << "channel " << c;
  }
}

// With k1 = 1 and k2 = 0.5 the depths 0, 2 and 6 give the divisors 1, 2 and 4. Specular is off, so
// the diffuse part falls from 0.3 to 0.15 and 0.075.
TEST(PhongShadingModelSW, DepthCueDividesDiffuseAndSpecularOnly) {
  PhongFixture f;
  auto m = f.model(0.2, 0.3, 0.0, 10, 1, 0.5);
  const Vector3 N(0, 0, 1);
  std::vector<float> lit;
  for (double depth : {0.0, 2.0, 6.0}) {
    RaySample s = shadedSample(N, Vector3(0, 0, depth));
    m.doShading(s);
    // Takes off the ambient part, 0.2 * 0.2 = 0.04. It has to be the same at every depth, or the
    // three differences would not match.
    lit.push_back(s.Color()[0] - static_cast<float>(0.2 * 1.0f) * 0.2f);
  }
  EXPECT_NEAR(lit[0], 0.3, 1e-6);
  EXPECT_NEAR(lit[1], 0.3 / 2.0, 1e-6);
  EXPECT_NEAR(lit[2], 0.3 / 4.0, 1e-6);
}

// The light colour multiplies the ambient term as well, so even the normal turned away from the
// light ends at black.
TEST(PhongShadingModelSW, BlackLightGivesBlack) {
  PhongFixture f;
  f.light.LightColor(static_cast<int32_t>(0xFF000000u));
  auto m = f.model();
  for (const Vector3& normal : {Vector3(0, 0, 1), Vector3(0, 0, -1)}) {
    RaySample s = shadedSample(normal);
    m.doShading(s);
    EXPECT_EQ(s.Color(), (std::array<float, 3>{0, 0, 0}));
  }
}

TEST(PhongShadingModelSW, SignedSpecularPowerAndClampToZero) {
  // N·L > 0 but N·H < 0: an odd exponent makes the specular term negative, an even one positive.
  PhongFixture f;
  f.light.DefaultLightDirection(Vector3(1, 0, 0.05));
  auto view = std::make_shared<Vector3>(-1, 0, 0);
  const Vector3 N = Vector3(1, 0, -0.6).normalize();
  struct Case {
    std::string description;
    double exponent;
    bool brighterThanAmbient;
  };
  for (const Case& c : {Case{"odd", 3, false}, Case{"even", 2, true}}) {
    SCOPED_TRACE(c.description);
    // Diffuse is switched off, which leaves ambient and specular. N·H is about -0.54 here, so the
    // specular term is roughly -3.1 for exponent 3 and +5.7 for exponent 2, far beyond the ambient
    // 0.1 of red.
    PhongShadingModelSW m(0.5, 0.0, 20.0, c.exponent, 1, 0, f.tf);
    m.setViewLightParameters(view, Vector3(), f.light);
    ASSERT_GT(N.dotProd(f.light.OffsetLightDirection()), 0.0);
    ASSERT_LT(N.dotProd(m.HalfwayVector()), 0.0);
    RaySample s = shadedSample(N);
    m.doShading(s);
    const float ambient = static_cast<float>(0.5 * 1.0f) * 0.2f;
    if (c.brighterThanAmbient) {
      EXPECT_GT(s.Color()[0], ambient);
    } else {
      EXPECT_EQ(s.Color(), (std::array<float, 3>{0, 0, 0}));  // negative, clamped
    }
  }
}

TEST(PhongShadingModelSW, ChannelsStayInUnitRange) {
  PhongFixture f;
  // The sets push the sum out of range in different ways: large factors, a divisor of 0.1 that
  // multiplies by ten, negative factors, and a divisor of 0 whose infinite result must still
  // become 1.
  const std::vector<std::array<double, 6>> params = {{5, 5, 5, 1, 1, 0},
                                                     {0.5, 0.8, 0.5, 10, 1, 0},
                                                     {0, 3, 9, 3, 0.1, 0},
                                                     {2, -4, -4, 1, 1, 0},
                                                     {0.5, 1, 1, 2, 0, 0}};
  const std::vector<Vector3> normals = {Vector3(0, 0, 1), Vector3(0.5, 0.5, 0.7).normalize(),
                                        Vector3(-0.2, 0.1, 0.97).normalize(), Vector3(0, 0, -1)};
  for (const auto& p : params) {
    auto m = f.model(p[0], p[1], p[2], p[3], p[4], p[5]);
    for (const Vector3& normal : normals) {
      RaySample s = shadedSample(normal, Vector3(0, 0, 0));  // d = 0: a zero divisor in the last set
      m.doShading(s);
      for (float channel : s.Color()) {
        // These comparisons are false for NaN, so an undefined result fails here as well.
        EXPECT_GE(channel, 0.0f);
        EXPECT_LE(channel, 1.0f);
      }
    }
  }
}

TEST(PhongShadingModelSW, HoldsThePlaneVectorAndRebindsClones) {
  PhongFixture f;
  auto m = f.model();
  auto clone = m.clone();
  auto other = std::make_shared<Vector3>(*f.view);
  // A clone first holds the same view vector as its source. rebindViewDirection swaps it only when
  // the model holds the first argument, so the second call below, which names a vector already
  // replaced, changes nothing.
  clone->rebindViewDirection(f.view, other);
  auto& typed = dynamic_cast<PhongShadingModelSW&>(*clone);
  EXPECT_EQ(typed.ViewingDirection(), other);
  EXPECT_EQ(m.ViewingDirection(), f.view);
  clone->rebindViewDirection(f.view, std::make_shared<Vector3>());  // no longer held: unchanged
  EXPECT_EQ(typed.ViewingDirection(), other);

  // Same input, same bytes from the clone; d is each instance's own.
  RaySample a = shadedSample(Vector3(0.3, 0.1, 0.9).normalize(), Vector3(1, 2, 3));
  RaySample b = a;
  m.doShading(a);
  typed.doShading(b);
  EXPECT_EQ(a.Color(), b.Color());
  RaySample far = shadedSample(Vector3(0, 0, 1), Vector3(0, 0, 40));
  m.doShading(far);
  // The plane point is the origin and the view is +Z, so the distance equals the sample's Z. The
  // original moves on to 40 while the clone keeps 3 from its own last sample.
  EXPECT_EQ(m.VoxelToPlaneDistance(), 40.0);
  EXPECT_EQ(typed.VoxelToPlaneDistance(), 3.0);
}

}  // namespace
