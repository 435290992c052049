#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "models/Light.h"
#include "render/IRenderMachine.h"
#include "volume/DataLoader.h"
#include "volume/Transferfunction.h"

class QAction;

namespace Pramo {

/// A tool window the main window opened, with the question whether it runs a worker.
struct ToolWindow {
  QPointer<QWidget> window;
  std::function<bool()> isBusy;
  bool busy() const { return window && isBusy && isBusy(); }
  /// Shown, and not yet closed (a closed window lives on until its deletion).
  bool open() const { return window && window->isVisible(); }
};

/// What a tool window is opened with. Each factory below makes one window; it unchecks the two
/// items when it closes.
struct ToolWindowContext {
  std::shared_ptr<Volume::DataLoader> loader;
  QAction* menuItem = nullptr;
  QAction* toolBarItem = nullptr;
  QWidget* parent = nullptr;
  /// The main window's busy predicate (the windows refuse what would disturb a worker).
  std::function<bool()> busy;
  /// The DVR tab's preview panel, repainted when the editor closes.
  QWidget* previewPanel = nullptr;
};

/// The transfer-function editor on an object (rendering mode 0) with the input function.
ToolWindow createTransferFuncWin(const ToolWindowContext& n_Context, int n_ObjectIndex,
                                 const std::shared_ptr<Volume::DataStructures::Transferfunction>& n_Input,
                                 const std::string& n_TitleAddition);
/// The slice viewer on the data set, titled with the data file's name.
ToolWindow createSliceViewer(const ToolWindowContext& n_Context, const std::string& n_FileName);
/// What the animation editor is opened with: the machine on a copy of the camera, the size of
/// the render canvas's drawing area and a copy of the light.
struct AnimationSetUp {
  std::shared_ptr<Interfaces::IRenderMachine> machine;
  int canvasWidth = 0;
  int canvasHeight = 0;
  std::shared_ptr<VolumeRenderer::RenderPrimitives::Light> light;
};
/// The animation editor with the window's animation machine set-up.
ToolWindow createAnimationWin(const ToolWindowContext& n_Context, const std::string& n_FileName,
                              const AnimationSetUp& n_SetUp);

}  // namespace Pramo
