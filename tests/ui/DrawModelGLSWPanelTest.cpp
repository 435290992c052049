// The frame-buffer display and the clearing callback in a real panel: what Init() leaves in the
// context (texture, filters, state) and what Draw() shows.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "GuiTestSupport.h"
#include "display/ClearCanvasGL.h"
#include "display/DrawModelGLSW.h"
#include "display/OpenGLPanel.h"
#include "display/ProxyObjectGL.h"

using Pramo::Tools::Color;
using Pramo::Tools::OpenGLTools::ClearCanvasGL;
using Pramo::Tools::OpenGLTools::DrawModelGLSW;
using Pramo::Tools::OpenGLTools::OpenGLPanel;
using Pramo::Tools::OpenGLTools::ProxyObjectGL;
namespace T = Pramo::Testing;

namespace {

constexpr int CANVAS = 192;

/// Quadrants of an R × R frame buffer, by the rows and columns of rays: first rows, first
/// columns red; first rows, last columns green; last rows, first columns blue; the rest white.
std::shared_ptr<std::vector<uint8_t>> quadrantsFrameBuffer(int n_Resolution) {
  auto buffer = std::make_shared<std::vector<uint8_t>>(3u * n_Resolution * n_Resolution, 0);
  for (int y = 0; y < n_Resolution; ++y)
    for (int x = 0; x < n_Resolution; ++x) {
      uint8_t* p = buffer->data() + 3 * (y * n_Resolution + x);
      const bool top = y < n_Resolution / 2, left = x < n_Resolution / 2;
      const std::array<uint8_t, 3> colour =
          top ? (left ? std::array<uint8_t, 3>{255, 0, 0} : std::array<uint8_t, 3>{0, 255, 0})
              : (left ? std::array<uint8_t, 3>{0, 0, 255} : std::array<uint8_t, 3>{255, 255, 255});
      for (int c = 0; c < 3; ++c) p[c] = colour[c];
    }
  return buffer;
}

/// How many of the first texture names are textures now (the panel's own frame-buffer texture
/// is one of them).
int liveTextures(OpenGLPanel& n_Panel) {
  n_Panel.makeCurrent();
  int count = 0;
  for (GLuint name = 1; name < 256; ++name)
    if (glIsTexture(name)) ++count;
  n_Panel.doneCurrent();
  return count;
}

bool isTexture(OpenGLPanel& n_Panel, uint32_t n_Name) {
  n_Panel.makeCurrent();
  const bool result = glIsTexture(n_Name) == GL_TRUE;
  n_Panel.doneCurrent();
  return result;
}

class DrawModelGLSWPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    panel.resize(CANVAS, CANVAS);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    T::processEvents();
  }

  void show(const std::shared_ptr<Pramo::Tools::OpenGLTools::OpenGLCode>& n_Code) {
    panel.Code(n_Code);
    panel.Refresh();
  }

  OpenGLPanel panel;
};

}  // namespace

TEST_F(DrawModelGLSWPanelTest, EveryResolutionFillsTheCanvasWithTheFirstRowOnTop) {
  // Powers of two and others alike go through gluBuild2DMipmaps as they are.
  for (const int resolution : {32, 96, 160, 256}) {
    SCOPED_TRACE(resolution);
    auto model = std::make_shared<DrawModelGLSW>(CANVAS, CANVAS, resolution, resolution,
                                                 quadrantsFrameBuffer(resolution), Color(0, 0, 0));
    show(model);
    const QImage image = T::grab(panel);
    const struct {
      double x, y;
      QColor colour;
    } probes[] = {{8, 8, QColor(255, 0, 0)},
                  {CANVAS - 8, 8, QColor(0, 255, 0)},
                  {8, CANVAS - 8, QColor(0, 0, 255)},
                  {CANVAS - 8, CANVAS - 8, QColor(255, 255, 255)},
                  {CANVAS / 4, CANVAS / 4, QColor(255, 0, 0)},
                  {3 * CANVAS / 4, 3 * CANVAS / 4, QColor(255, 255, 255)}};
    for (const auto& probe : probes) {
      const QColor shown = T::pixelAt(image, panel, probe.x, probe.y);
      EXPECT_TRUE(T::sameColor(shown, probe.colour))
          << probe.x << ", " << probe.y << ": " << shown.name().toStdString();
    }
    // The quad reaches the canvas edges. GL_CLAMP blends the (black) texture border into the
    // outermost pixels, so the corners show their quadrant's hue, darkened at most by half.
    const QColor topLeft = image.pixelColor(0, 0);
    const QColor bottomRight = image.pixelColor(image.width() - 1, image.height() - 1);
    EXPECT_GE(topLeft.red(), 60) << topLeft.name().toStdString();
    EXPECT_LE(std::max(topLeft.green(), topLeft.blue()), 8) << topLeft.name().toStdString();
    EXPECT_GE(std::min({bottomRight.red(), bottomRight.green(), bottomRight.blue()}), 60)
        << bottomRight.name().toStdString();

    panel.makeCurrent();
    glBindTexture(GL_TEXTURE_2D, model->ResultTex());
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    panel.doneCurrent();
    EXPECT_GT(width, 0) << "nothing uploaded";
  }
}

TEST_F(DrawModelGLSWPanelTest, InitSetsTheFiltersWrapAndReplaceMode) {
  auto model =
      std::make_shared<DrawModelGLSW>(CANVAS, CANVAS, 64, 64, quadrantsFrameBuffer(64), Color(0, 0, 0));
  show(model);
  panel.makeCurrent();
  glBindTexture(GL_TEXTURE_2D, model->ResultTex());
  GLint wrapS = 0, wrapT = 0, mag = 0, min = 0, env = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
  GLint unpack = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
  const bool texturing = glIsEnabled(GL_TEXTURE_2D);
  panel.doneCurrent();
  EXPECT_EQ(wrapS, GL_CLAMP);
  EXPECT_EQ(wrapT, GL_CLAMP);
  EXPECT_EQ(mag, GL_LINEAR);
  EXPECT_EQ(min, GL_LINEAR_MIPMAP_LINEAR);
  EXPECT_EQ(env, GL_REPLACE);
  EXPECT_EQ(unpack, 1);
  EXPECT_FALSE(texturing) << "Draw() switches texturing off again";
}

TEST_F(DrawModelGLSWPanelTest, DrawingTheSameFrameBufferAgainReplacesTheTexture) {
  const int before = liveTextures(panel);
  auto buffer = quadrantsFrameBuffer(96);
  auto model = std::make_shared<DrawModelGLSW>(CANVAS, CANVAS, 96, 96, buffer, Color(0, 0, 0));
  EXPECT_EQ(model->ResultTex(), 0u);
  show(model);
  const uint32_t first = model->ResultTex();
  ASSERT_NE(first, 0u);
  EXPECT_TRUE(isTexture(panel, first));
  EXPECT_EQ(liveTextures(panel), before + 1);
  const QImage image = T::grab(panel);

  // The canvas re-installs the same model; every Init replaces the texture.
  show(model);
  const uint32_t second = model->ResultTex();
  ASSERT_NE(second, 0u);
  EXPECT_TRUE(isTexture(panel, second));
  if (second != first) {
    EXPECT_FALSE(isTexture(panel, first)) << "the old texture is still allocated";
  }
  EXPECT_EQ(liveTextures(panel), before + 1);
  EXPECT_EQ(T::grab(panel), image);

  // Releasing the model (the panel holds the last reference) deletes its texture.
  model.reset();
  show(std::make_shared<ClearCanvasGL>());
  EXPECT_FALSE(isTexture(panel, second));
  EXPECT_EQ(liveTextures(panel), before);
}

TEST_F(DrawModelGLSWPanelTest, InitSwitchesOffWhatTheProxyLeftOn) {
  auto proxy = std::make_shared<ProxyObjectGL>(CANVAS, std::array<float, 3>{1.0f, 1.0f, 1.0f});
  show(proxy);
  auto model =
      std::make_shared<DrawModelGLSW>(CANVAS, CANVAS, 32, 32, T::halvesFrameBuffer(32), Color(0, 0, 0));
  show(model);

  panel.makeCurrent();
  const GLenum switches[] = {GL_DEPTH_TEST, GL_LINE_SMOOTH,    GL_POLYGON_SMOOTH, GL_LIGHT0,
                             GL_LIGHTING,   GL_COLOR_MATERIAL, GL_AUTO_NORMAL,    GL_NORMALIZE};
  for (const GLenum s : switches) EXPECT_FALSE(glIsEnabled(s)) << std::hex << s;
  panel.doneCurrent();

  // Pure frame-buffer colours, no trace of the lit cube.
  const QImage image = T::grab(panel);
  EXPECT_TRUE(T::sameColor(T::pixelAt(image, panel, CANVAS / 2, 20), QColor(255, 0, 0)));
  EXPECT_TRUE(T::sameColor(T::pixelAt(image, panel, CANVAS / 2, CANVAS - 20), QColor(0, 255, 0)));
}

TEST_F(DrawModelGLSWPanelTest, ClearCanvasShowsTheBackgroundColourAlone) {
  show(std::make_shared<DrawModelGLSW>(CANVAS, CANVAS, 32, 32, T::halvesFrameBuffer(32), Color(0, 0, 0)));
  auto clear = std::make_shared<ClearCanvasGL>();
  show(clear);
  EXPECT_EQ(T::grab(panel).pixelColor(10, 10), QColor(0, 0, 0)) << "black until a colour is set";

  clear->CanvasBackColor(Color(10, 200, 30));
  show(clear);
  const QImage image = T::grab(panel);
  for (const QPoint p : {QPoint(0, 0), QPoint(image.width() / 2, image.height() / 2),
                         QPoint(image.width() - 1, image.height() - 1)})
    EXPECT_EQ(image.pixelColor(p), QColor(10, 200, 30)) << p.x() << ", " << p.y();
}
