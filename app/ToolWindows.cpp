/*
 * Opens the transfer-function editor, the slice viewer and the animation editor, and hands each
 * back as a ToolWindow. Each factory builds its widget under the context's parent, passes on the
 * two items, shows the window and returns without waiting for it to close. The returned pointer
 * turns null once the widget is deleted, so a ToolWindow that is kept longer can still be asked
 * busy() or open().
 */
#include "app/ToolWindows.h"

#include <QAction>

#include "app/PanelWidgets.h"
#include "ui/AnimationWin.h"
#include "ui/SliceViewer.h"
#include "ui/TransferFuncWin.h"

namespace Pramo {

ToolWindow createTransferFuncWin(const ToolWindowContext& n_Context, int n_ObjectIndex,
                                 const std::shared_ptr<Volume::DataStructures::Transferfunction>& n_Input,
                                 const std::string& n_TitleAddition) {
  auto* editor = new TransferFuncWin(n_Context.loader, n_ObjectIndex, TransferFuncWin::TF_PHONG_DVR, n_Input,
                                     n_Context.parent);
  editor->setPreViewPanel(n_Context.previewPanel);
  editor->setTitleAddition(QString::fromStdString(n_TitleAddition));
  editor->setControlSubItem(n_Context.menuItem);
  editor->setControlTbSubItem(n_Context.toolBarItem);
  // This question runs from the editor to the main window; the isBusy returned below runs the
  // other way.
  editor->setBusyCheck(n_Context.busy);
  // The presets that are installed (or, in a build tree, the source tree's).
  std::vector<TransferFuncWin::Preset> presets;
  for (const auto& preset : PanelWidgets::installedPresets())
    presets.push_back({preset.title, preset.file, preset.purpose});
  editor->setPresets(std::move(presets));
  editor->show();
  // The constant false means this editor never counts as running a worker.
  return {editor, [] { return false; }};
}

ToolWindow createSliceViewer(const ToolWindowContext& n_Context, const std::string& n_FileName) {
  // The loader is dereferenced here, so the context must carry one.
  auto* viewer =
      new SliceViewer(n_Context.loader->getDataset(), QString::fromStdString(n_FileName), n_Context.parent);
  viewer->setControlSubItem(n_Context.menuItem);
  viewer->setControlTbSubItem(n_Context.toolBarItem);
  viewer->show();
  return {viewer, [] { return false; }};
}

ToolWindow createAnimationWin(const ToolWindowContext& n_Context, const std::string& n_FileName,
                              const AnimationSetUp& n_SetUp) {
  auto* editor = new AnimationWin(n_SetUp.machine, QString::fromStdString(n_FileName), n_SetUp.canvasWidth,
                                  n_SetUp.canvasHeight, n_SetUp.light, n_Context.parent);
  editor->setControlSubItem(n_Context.menuItem);
  editor->setControlTbSubItem(n_Context.toolBarItem);
  editor->setBusyCheck(n_Context.busy);
  editor->show();
  // The function returned may outlive the editor, so it captures a guarded pointer: after deletion
  // it answers false instead of calling into a dead window.
  QPointer<AnimationWin> guard(editor);
  return {editor, [guard] { return guard && guard->isBusy(); }};
}

}  // namespace Pramo
