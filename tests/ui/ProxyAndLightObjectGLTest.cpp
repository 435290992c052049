/*
 * Renders the proxy box and the light arrow into a 256-pixel panel and measures the pixels: sizes,
 * centring, face colours and the place of the arrow. The fixture's show() installs a model,
 * refreshes and grabs, so a model changed between two calls can be shown again and the pictures
 * compared exactly. Sizes follow the canvas size given to the model, not the panel, which stays
 * the same throughout.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "GuiTestSupport.h"
#include "display/LightObjectGL.h"
#include "display/OpenGLPanel.h"
#include "display/ProxyObjectGL.h"
#include "models/Light.h"

using Pramo::Tools::Color;
using Pramo::Tools::Matrix4;
using Pramo::Tools::OpenGLTools::LightObjectGL;
using Pramo::Tools::OpenGLTools::OpenGLPanel;
using Pramo::Tools::OpenGLTools::ProxyObjectGL;
using Pramo::VolumeRenderer::RenderPrimitives::Light;
namespace T = Pramo::Testing;

namespace {

// Used both as the panel's side and as the canvas size given to the models, so model lengths can
// be read directly as pixels.
constexpr int L = 256;
const QColor BACKGROUND(0, 0, 0);

struct Extent {
  // -1 marks a run without a hit, for which length() gives 0 rather than 1.
  int first = -1;
  int last = -1;
  int length() const { return first < 0 ? 0 : last - first + 1; }
};

// Wide thresholds, because lighting may darken or tint the face.
bool isBlue(const QColor& c) { return c.blue() > 200 && c.red() < 100 && c.green() < 100; }

// Spans from the first to the last blue pixel along one row or column; gaps in between are not
// noticed. Hits at 85 and 170 give a length of 86.
Extent blueRun(const QImage& image, bool horizontal, int fixed) {
  Extent e;
  const int n = horizontal ? image.width() : image.height();
  for (int i = 0; i < n; ++i) {
    const QColor c = horizontal ? image.pixelColor(i, fixed) : image.pixelColor(fixed, i);
    if (isBlue(c)) {
      if (e.first < 0) e.first = i;
      e.last = i;
    }
  }
  return e;
}

/// The bounding box of every pixel that is not the background.
QRect drawnArea(const QImage& image) {
  // Starts as a null rectangle, which united() ignores, so the first drawn pixel sets the box and
  // an empty picture leaves it empty.
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (!T::sameColor(image.pixelColor(x, y), BACKGROUND, 0)) box = box.united(QRect(x, y, 1, 1));
  return box;
}

class ProxyAndLightObjectGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    panel.resize(L, L);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  }
  QImage show(const std::shared_ptr<Pramo::Tools::OpenGLTools::OpenGLCode>& code) {
    // Installing alone is not enough: Refresh() makes the panel run Init() again, also for a model
    // it already holds.
    panel.Code(code);
    panel.Refresh();
    return T::grab(panel);
  }
  OpenGLPanel panel;
  std::shared_ptr<Light> light =
      std::make_shared<Light>(static_cast<int32_t>(0xFFFFFFFF), Pramo::Tools::Vector3(0, 0, 1));
  const Matrix4 defaultRotation = Matrix4::MultiplyMatices(Matrix4::CreateRotZMatrix(std::numbers::pi / 2),
                                                           Matrix4::CreateRotYMatrix(std::numbers::pi / 2));
};

}  // namespace

TEST_F(ProxyAndLightObjectGLTest, BoxSizesAreFractionsOfTheCanvas) {
  ProxyObjectGL proxy(512, {1.0f, 1.0f, 0.5f});
  EXPECT_FLOAT_EQ(proxy.AbsLength()[0], 512.0f * ProxyObjectGL::LENGTHRATIO);
  EXPECT_NEAR(proxy.AbsLength()[0], 170.67, 0.01);
  // The relative length 0.5 halves the 170.67 of the full side.
  EXPECT_NEAR(proxy.AbsLength()[2], 85.33, 0.01);
  EXPECT_EQ(proxy.TransformationMatrix(), Matrix4::CreateIdentityMatrix());
  proxy.NewCanvasSize(256);
  // The relative lengths survive the new canvas size: half the canvas gives half the box, 85.33.
  EXPECT_FLOAT_EQ(proxy.AbsLength()[0], 512.0f * ProxyObjectGL::LENGTHRATIO / 2.0f);
  proxy.setNewRelLengthValues(0.5f, 1.0f, 0.25f);
  // New relative lengths apply to the current canvas of 256, not to the 512 from the constructor.
  EXPECT_FLOAT_EQ(proxy.AbsLength()[1], 256.0f * ProxyObjectGL::LENGTHRATIO);
}

TEST_F(ProxyAndLightObjectGLTest, IdentityShowsTheBlueFaceCentredWithTheVolumesProportions) {
  // A volume twice as wide as high: 85.3 × 42.7 pixels on a 256-pixel canvas.
  auto proxy = std::make_shared<ProxyObjectGL>(L, std::array<float, 3>{1.0f, 0.5f, 0.5f});
  proxy->setLightModel(light);
  const QImage image = show(proxy);
  EXPECT_TRUE(isBlue(image.pixelColor(L / 2, L / 2))) << image.pixelColor(L / 2, L / 2).name().toStdString();
  const Extent across = blueRun(image, true, L / 2);
  const Extent down = blueRun(image, false, L / 2);
  EXPECT_NEAR(across.length(), 85.3, 2.0);
  EXPECT_NEAR(down.length(), 42.7, 2.0);
  // A box of the right size in the wrong place would pass the two length checks; the midpoints
  // catch it.
  EXPECT_NEAR((across.first + across.last) / 2.0, L / 2.0, 1.5);
  EXPECT_NEAR((down.first + down.last) / 2.0, L / 2.0, 1.5);
  EXPECT_TRUE(T::sameColor(image.pixelColor(5, 5), BACKGROUND, 0));
}

TEST_F(ProxyAndLightObjectGLTest, HalfTurnAboutYShowsTheRedBackFace) {
  auto proxy = std::make_shared<ProxyObjectGL>(L, std::array<float, 3>{1.0f, 1.0f, 1.0f},
                                               Matrix4::CreateRotYMatrix(std::numbers::pi));
  const QImage image = show(proxy);
  const QColor centre = image.pixelColor(L / 2, L / 2);
  EXPECT_GT(centre.red(), 100);
  EXPECT_LT(centre.blue(), 50);
}

TEST_F(ProxyAndLightObjectGLTest, ArrowStandsInTheLowerRightCorner) {
  auto arrow = std::make_shared<LightObjectGL>(static_cast<int16_t>(L), light, defaultRotation);
  const QImage image = show(arrow);
  const QRect area = drawnArea(image);
  ASSERT_FALSE(area.isEmpty());
  // Anchor (0.85 L, 0.15 L) with y upwards; the outer ring ends at r2 + 2 = 27 pixels.
  const QPoint anchor(static_cast<int>(0.85 * L), L - static_cast<int>(0.15 * L));
  // The anchor comes out at (217, 218): 217.6 and 38.4 are cut to whole numbers, and 256 - 38
  // turns the upward y into an image row.
  EXPECT_TRUE(area.contains(anchor));
  // 29 is the ring's 27 pixels plus 2 for rasterisation.
  EXPECT_GE(area.left(), anchor.x() - 29);
  EXPECT_LE(area.right(), anchor.x() + 29);
  EXPECT_GE(area.top(), anchor.y() - 29);
  EXPECT_LE(area.bottom(), anchor.y() + 29);
  // The full ring is about 54 pixels wide. Without this lower bound a fragment of the arrow would
  // satisfy the four limits above.
  EXPECT_GE(area.width(), 50);
}

TEST_F(ProxyAndLightObjectGLTest, ArrowTurnsWithItsOffsetRotationAndHalvesWithTheCanvas) {
  auto arrow = std::make_shared<LightObjectGL>(static_cast<int16_t>(L), light, defaultRotation);
  const QImage before = show(arrow);
  arrow->modifyOffsetRotation(Matrix4::CreateRotYMatrix(std::numbers::pi / 2));
  EXPECT_EQ(arrow->OffsetRotation(), Matrix4::CreateRotYMatrix(std::numbers::pi / 2));
  const QImage turned = show(arrow);
  EXPECT_NE(before, turned);
  arrow->resetToBaseLightDirection();
  // Exact equality: the reset must leave no trace of the quarter turn.
  EXPECT_EQ(show(arrow), before);

  // Only the model's size is halved, so the smaller arrow is drawn in the same 256-pixel panel.
  arrow->NewCanvasSize(static_cast<int16_t>(L / 2));
  const QRect small = drawnArea(show(arrow));
  const QRect large = drawnArea(before);
  // Everything but the 2-pixel rings and the 4-pixel points scales with L.
  EXPECT_NEAR(small.width(), large.width() / 2.0, 4.0);
  EXPECT_LT(small.width(), large.width() * 0.6);
}

TEST_F(ProxyAndLightObjectGLTest, RelativeModeIgnoresTheBaseRotation) {
  auto arrow = std::make_shared<LightObjectGL>(static_cast<int16_t>(L), light, defaultRotation);
  const QImage plain = show(arrow);
  arrow->modifyBaseRotation(Matrix4::CreateRotXMatrix(std::numbers::pi / 2));
  // Proves that the base rotation matters in the starting mode; otherwise the equality in the
  // relative mode would say nothing.
  EXPECT_NE(show(arrow), plain);
  arrow->LightViewMode(LightObjectGL::RELATIVLIGHTVIEW);
  EXPECT_EQ(show(arrow), plain);
}

TEST_F(ProxyAndLightObjectGLTest, ProxyDrawnModeKeepsTheBoxUnderTheArrow) {
  auto proxy = std::make_shared<ProxyObjectGL>(L, std::array<float, 3>{1.0f, 1.0f, 1.0f});
  auto arrow = std::make_shared<LightObjectGL>(static_cast<int16_t>(L), light, defaultRotation);
  // The box has to be in the panel first, since the arrow model draws no box itself.
  show(proxy);
  arrow->ProxyDrawnMode(true);
  QImage image = show(arrow);
  EXPECT_TRUE(isBlue(image.pixelColor(L / 2, L / 2)));
  // The box ends near pixel 171, so whatever is drawn from 180 on belongs to the arrow.
  EXPECT_FALSE(drawnArea(image.copy(180, 180, 76, 76)).isEmpty());

  // Draws the box afresh, so that the black centre below means it was cleared.
  show(proxy);
  arrow->ProxyDrawnMode(false);
  image = show(arrow);
  EXPECT_TRUE(T::sameColor(image.pixelColor(L / 2, L / 2), BACKGROUND, 0));
}
