#pragma once

#include <QOpenGLWidget>
#include <array>
#include <memory>

#include "display/OpenGLCode.h"

namespace Pramo::Tools::OpenGLTools {

/// The OpenGL host panel: a widget with a compatibility-profile context whose picture is drawn by
/// one installed callback. `Refresh()` makes the context current and runs the callback's `Init()`
/// then `Draw()`; repaints the window system asks for run `Draw()` only. The frame buffer is kept
/// between repaints, so a callback that draws over the previous picture (the light arrow over the
/// proxy cube) still shows both. User-interface thread only.
class OpenGLPanel : public QOpenGLWidget {
  Q_OBJECT

 public:
  explicit OpenGLPanel(QWidget* n_Parent = nullptr);
  ~OpenGLPanel() override;

  const std::shared_ptr<OpenGLCode>& Code() const { return m_Code; }
  void Code(std::shared_ptr<OpenGLCode> n_Code);

  /// Runs Init() and Draw() of the installed callback now (or at the first paint when the
  /// context does not exist yet) and schedules the panel's presentation.
  void Refresh();

  /// How often a callback's Init() and Draw() ran in this panel (for tests and diagnostics).
  int InitCount() const { return m_InitCount; }
  int DrawCount() const { return m_DrawCount; }

 protected:
  void initializeGL() override;
  void paintGL() override;

 private:
  void contextAboutToBeDestroyed();
  void runInit();
  void runDraw();
  void releaseGL();

  std::shared_ptr<OpenGLCode> m_Code;
  bool m_InitPending = false;
  /// The callback's viewport in device pixels, kept for repaints.
  std::array<int, 4> m_Viewport{0, 0, 0, 0};
  int m_InitCount = 0;
  int m_DrawCount = 0;
};

}  // namespace Pramo::Tools::OpenGLTools
