/*
 * Builds the window's menu bar once and stores the action of each item in an array indexed by
 * Item, so the rest of the window reaches an action through item() without knowing which menu
 * holds it. The constructor creates the actions and adds them to the menus in display order. After
 * that, just enabled states and check marks change: showDataLoaded switches the items that need a
 * data set, and setPictureSaveable has to come after it, because showDataLoaded disables saving a
 * picture either way.
 */
#include "app/MainMenus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "app/PanelWidgets.h"

namespace Pramo {

using namespace PanelWidgets;

// The menu bar becomes the QObject parent and deletes this object along with itself, so n_Bar must
// not be null and nobody else needs to delete the menus.
MainMenus::MainMenus(QMenuBar* n_Bar) : QObject(n_Bar) {
  setObjectName(QStringLiteral("mainMenus"));
  n_Bar->setObjectName(QStringLiteral("mam_MenueBar"));

  QMenu* file = n_Bar->addMenu(QStringLiteral("&File"));
  // slot() returns a reference into m_Items, so this assignment is what item() later finds. The
  // enum value is the index: LoadDataFile is 0 and SaveSceneAs, the last one, is 20, which fits
  // ITEMS = 21. A new enumerator needs ITEMS raised and an assignment in this constructor,
  // otherwise item() reads past the array or returns null.
  slot(Item::LoadDataFile) =
      action(this, "subItem_LoadDataFile", QStringLiteral("Load Data File"), QKeySequence("Ctrl+D"));
  slot(Item::LoadMaskFile) =
      action(this, "subItem_LoadMaskFile", QStringLiteral("Load Mask File"), QKeySequence("Ctrl+M"));
  slot(Item::LoadTransFunc) =
      action(this, "subItem_LoadTransFunc", QStringLiteral("Load  Transferfunction"), QKeySequence("Ctrl+T"));
  slot(Item::SaveTransFunc) = action(this, "subItem_SaveTransFunc", QStringLiteral("Save Transferfunction"));
  slot(Item::LoadConfigFile) = action(this, "subItem_LoadConfigFile",
                                      QStringLiteral("Load Configuration File"), QKeySequence("Ctrl+C"));
  slot(Item::SaveConfigFile) =
      action(this, "subItem_SaveConfigFile", QStringLiteral("Save Configuration File"));
  slot(Item::SaveRenderedPicture) = action(this, "subItem_SaveRenderedPicture",
                                           QStringLiteral("Save Rendered Picture"), QKeySequence("Ctrl+S"));
  // The order of the addAction calls sets the order in the menu, not the order of creation: the
  // transfer-function actions already exist here but appear below the scene items.
  file->addAction(slot(Item::LoadDataFile));
  file->addAction(slot(Item::LoadMaskFile));
  file->addSeparator();
  // Scenes: Ctrl+S stays the picture's.
  slot(Item::OpenScene) =
      action(this, "subItem_OpenScene", QStringLiteral("Open Scene"), QKeySequence(QStringLiteral("Ctrl+O")));
  slot(Item::SaveScene) = action(this, "subItem_SaveScene", QStringLiteral("Save Scene"),
                                 QKeySequence(QStringLiteral("Ctrl+Shift+S")));
  slot(Item::SaveSceneAs) = action(this, "subItem_SaveSceneAs", QStringLiteral("Save Scene As"));
  file->addAction(slot(Item::OpenScene));
  // addMenu appends at the current end of the menu, so this call has to stand between Open Scene
  // and Save Scene for the submenu to appear there.
  m_RecentScenes = file->addMenu(QStringLiteral("Open Recent Scene"));
  m_RecentScenes->setObjectName(QStringLiteral("mnu_RecentScenes"));
  file->addAction(slot(Item::SaveScene));
  file->addAction(slot(Item::SaveSceneAs));
  file->addSeparator();
  file->addAction(slot(Item::LoadTransFunc));
  file->addAction(slot(Item::SaveTransFunc));
  file->addSeparator();
  file->addAction(slot(Item::LoadConfigFile));
  file->addAction(slot(Item::SaveConfigFile));
  file->addSeparator();
  file->addAction(slot(Item::SaveRenderedPicture));

  QMenu* settings = n_Bar->addMenu(QStringLiteral("Settings"));
  QMenu* lightSettings = settings->addMenu(QStringLiteral("Light Settings"));
  slot(Item::LightColor) =
      action(this, "subItem_LightColor", QStringLiteral("Light Color"), QKeySequence("Ctrl+L"));
  lightSettings->addAction(slot(Item::LightColor));
  QMenu* lightView = lightSettings->addMenu(QStringLiteral("Light View Mode"));
  // No QActionGroup ties the two view modes together here; showLightViewMode sets both marks, one
  // on and the other off.
  slot(Item::AbsoluteLightView) =
      action(this, "subItem_AbsoluteLightView", QStringLiteral("Absolute Light View"), {}, true);
  slot(Item::RelativeLightView) =
      action(this, "subItem_RelativeLightView", QStringLiteral("Relative Light View"), {}, true, true);
  lightView->addAction(slot(Item::AbsoluteLightView));
  lightView->addAction(slot(Item::RelativeLightView));
  settings->addSeparator();
  slot(Item::BackColor) =
      action(this, "subItem_BackColor", QStringLiteral("Background Color"), QKeySequence("Ctrl+B"));
  settings->addAction(slot(Item::BackColor));
  settings->addSeparator();
  slot(Item::LiveRendering) =
      action(this, "subItem_LiveRendering", QStringLiteral("Live rendering while dragging"), {}, true, false);
  settings->addAction(slot(Item::LiveRendering));

  QMenu* tools = n_Bar->addMenu(QStringLiteral("Tools"));
  // menuAction() is the action that stands for the whole menu in the bar. Neu passes it to
  // BookmarksMenu together with the bar, so it must be set before that menu is built.
  m_Tools = tools->menuAction();
  slot(Item::PreviewCanvas) = action(this, "subItem_PreviewCanvas", QStringLiteral("Preview Canvas"),
                                     QKeySequence("Ctrl+P"), true, true);
  slot(Item::PreviewDefaultPosition) =
      action(this, "subItem_PreviewDefaultPosition", QStringLiteral("    Default Position"));
  slot(Item::TransferFuncEditor) =
      action(this, "subItem_TransferFuncEditor", QStringLiteral("Transferfunction Editor"),
             QKeySequence("Ctrl+E"), true);
  slot(Item::SliceViewer) =
      action(this, "subItem_SliceViewer", QStringLiteral("Slice Viewer"), QKeySequence("Ctrl+V"), true);
  slot(Item::AnimationEditor) = action(this, "subItem_AnimationEditor", QStringLiteral("Animation Editor"),
                                       QKeySequence("Ctrl+A"), true);
  tools->addSeparator();
  tools->addAction(slot(Item::PreviewCanvas));
  tools->addAction(slot(Item::PreviewDefaultPosition));
  tools->addSeparator();
  tools->addAction(slot(Item::TransferFuncEditor));
  tools->addSeparator();
  tools->addAction(slot(Item::SliceViewer));
  tools->addSeparator();
  tools->addAction(slot(Item::AnimationEditor));

  QMenu* help = n_Bar->addMenu(QStringLiteral("&Help"));
  slot(Item::About) = action(this, "subItem_About", QStringLiteral("About..."));
  help->addAction(slot(Item::About));
}

void MainMenus::showDataLoaded(bool n_Loaded) {
  // These eight items follow n_Loaded. Items absent from the list keep their state, among them
  // Load Data File, Open Scene and the configuration items, so a session can be started without
  // data.
  for (const Item i : {Item::TransferFuncEditor, Item::SliceViewer, Item::AnimationEditor, Item::LoadMaskFile,
                       Item::LoadTransFunc, Item::SaveTransFunc, Item::SaveScene, Item::SaveSceneAs})
    item(i)->setEnabled(n_Loaded);
  // Nothing has been drawn of this data set yet.
  item(Item::SaveRenderedPicture)->setEnabled(false);
}

// Neu calls this at the end of a rendering with whether an image was drawn; the next
// showDataLoaded takes the permission back.
void MainMenus::setPictureSaveable(bool n_On) { item(Item::SaveRenderedPicture)->setEnabled(n_On); }

// Mode 0 gives absolute on and relative off, mode 1 the reverse, and another value would clear
// both marks. setChecked emits toggled but not triggered, so a handler on triggered does not run
// from here.
void MainMenus::showLightViewMode(uint8_t n_Mode) {
  item(Item::AbsoluteLightView)->setChecked(n_Mode == 0);
  item(Item::RelativeLightView)->setChecked(n_Mode == 1);
}

}  // namespace Pramo
