/*
 * Drives a real panel through a callback that logs its calls and clears to a known colour, then
 * compares the log with the pixels grabbed from the window. Code() installs a callback and
 * Refresh() makes the panel run its Init() before drawing; a repaint by itself goes straight to
 * Draw(). With no context yet, that Init() waits for the first paint. The last test swaps the
 * recorder for the real frame buffer model and checks which way up the picture stands.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "display/DrawModelGLSW.h"
#include "display/OpenGLPanel.h"

using Pramo::Tools::OpenGLTools::DrawModelGLSW;
using Pramo::Tools::OpenGLTools::OpenGLCode;
using Pramo::Tools::OpenGLTools::OpenGLPanel;
namespace T = Pramo::Testing;

namespace {

/// Records the calls and clears to a colour chosen in Init(), so the picture tells Init ran.
class RecordingCode final : public OpenGLCode {
 public:
  // The log is held by reference, so two callbacks installed one after the other can write into
  // the same vector.
  explicit RecordingCode(std::vector<std::string>& n_Log, float n_Red) : m_Log(n_Log), m_Red(n_Red) {}
  void Init() override {
    m_Log.push_back("init");
    // A red value of 1 gives pure red and 0 gives pure blue, so two instances can be told apart by
    // a single pixel.
    glClearColor(m_Red, 0.0f, 1.0f - m_Red, 0.0f);
  }
  void Draw() override {
    m_Log.push_back("draw");
    glClear(GL_COLOR_BUFFER_BIT);
  }

 private:
  std::vector<std::string>& m_Log;
  float m_Red;
};

struct ShownPanel {
  ShownPanel(int n_Width, int n_Height) {
    panel.resize(n_Width, n_Height);
    panel.show();
    // A constructor cannot use ASSERT_TRUE, which returns from the function, so a failed wait is
    // recorded and the test goes on.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
    T::processEvents();
  }
  OpenGLPanel panel;
};

}  // namespace

TEST(OpenGLPanelTest, RefreshRunsInitThenDrawAndRepaintsOnlyDraw) {
  ShownPanel shown(64, 64);
  std::vector<std::string> log;
  shown.panel.Code(std::make_shared<RecordingCode>(log, 1.0f));
  shown.panel.Refresh();
  // Must be fatal, because the next lines index the first two entries.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "init");
  EXPECT_EQ(log[1], "draw");

  const QImage first = T::grab(shown.panel);
  EXPECT_TRUE(T::sameColor(first.pixelColor(10, 10), QColor(255, 0, 0)));
  shown.panel.update();
  const QImage again = T::grab(shown.panel);
  EXPECT_EQ(first, again);
  // Later repaints run Draw() alone.
  EXPECT_EQ(std::count(log.begin(), log.end(), "init"), 1);
  EXPECT_GT(std::count(log.begin(), log.end(), "draw"), 1);
}

TEST(OpenGLPanelTest, InstallingAnotherCallbackSwitchesThePicture) {
  ShownPanel shown(32, 32);
  std::vector<std::string> log;
  shown.panel.Code(std::make_shared<RecordingCode>(log, 1.0f));
  shown.panel.Refresh();
  // Same log but the opposite colour: the blue pixel below can come only from the second callback
  // having run Init().
  shown.panel.Code(std::make_shared<RecordingCode>(log, 0.0f));
  shown.panel.Refresh();
  EXPECT_TRUE(T::sameColor(T::grab(shown.panel).pixelColor(5, 5), QColor(0, 0, 255)));
}

TEST(OpenGLPanelTest, RefreshBeforeTheContextExistsRunsInitAtTheFirstPaint) {
  OpenGLPanel panel;
  panel.resize(32, 32);
  std::vector<std::string> log;
  panel.Code(std::make_shared<RecordingCode>(log, 1.0f));
  panel.Refresh();
  // The window has not been shown, so Refresh() may not call into OpenGL yet; an empty log proves
  // it did not.
  EXPECT_TRUE(log.empty());
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  const QImage image = T::grab(panel);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "init");
  EXPECT_TRUE(T::sameColor(image.pixelColor(16, 16), QColor(255, 0, 0)));
}

TEST(OpenGLPanelTest, FrameBufferShowsWithItsFirstRowAtTheTop) {
  ShownPanel shown(128, 128);
  const int resolution = 32;
  auto buffer = T::halvesFrameBuffer(resolution);
  auto model =
      std::make_shared<DrawModelGLSW>(128, 128, resolution, resolution, buffer, Pramo::Tools::Color(0, 0, 0));
  shown.panel.Code(model);
  shown.panel.Refresh();
  const QImage image = T::grab(shown.panel);
  // Columns near both edges and in the middle, so a shifted or partly covered picture fails too.
  // Rows 10 and 118 lie equally deep in the upper and lower half of the 128-pixel panel.
  for (int x : {2, 64, 125}) {
    EXPECT_TRUE(T::sameColor(T::pixelAt(image, shown.panel, x, 10), QColor(255, 0, 0))) << x;
    EXPECT_TRUE(T::sameColor(T::pixelAt(image, shown.panel, x, 118), QColor(0, 255, 0))) << x;
  }
  // Installing the same model again replaces the texture and shows the same picture.
  shown.panel.Refresh();
  EXPECT_EQ(T::grab(shown.panel), image);
}
