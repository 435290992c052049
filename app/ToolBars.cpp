/*
 * Builds the two fixed tool bars of a main window and offers calls to fill, enable and read them.
 * Each action is stored under its Item through slot(), and the functions that change its state
 * reach it again through item(); lists, colour labels and menu buttons are held directly. The
 * constructor creates and arranges the controls, and connectLists() later joins three of the lists
 * to this object. Selections made before that call therefore pass without notice, while later ones
 * are reported whether the user or the program makes them.
 */
#include "app/ToolBars.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "app/PanelWidgets.h"

namespace Pramo {

using namespace PanelWidgets;

ToolBars::ToolBars(QMainWindow* n_Window) : QObject(n_Window) {
  setObjectName(QStringLiteral("toolBars"));
  // The bar creates the button for an action itself, so the style can only be set after
  // addAction(), on the widget looked up for that action. The cast yields null for a missing
  // widget or one of another kind, and the style is then left alone.
  const auto textButton = [](QToolBar* n_Bar, QAction* n_Action) {
    n_Bar->addAction(n_Action);
    if (auto* b = qobject_cast<QToolButton*>(n_Bar->widgetForAction(n_Action)))
      b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  };
  // Creates the action, adds it to the bar and returns it, so that one call both places the button
  // and supplies the value for a slot. textButton() instead takes an action that has been set up
  // already.
  const auto iconButton = [this](QToolBar* n_Bar, const char* n_Name, const QString& n_Tip,
                                 const char* n_Theme, const char* n_Fallback) {
    // An icon-only button is named by its tool tip.
    QAction* a = action(this, n_Name, n_Tip);
    a->setIcon(themeIcon(n_Theme, n_Fallback));
    a->setToolTip(n_Tip);
    n_Bar->addAction(a);
    if (auto* b = qobject_cast<QToolButton*>(n_Bar->widgetForAction(a))) {
      b->setToolButtonStyle(Qt::ToolButtonIconOnly);
      b->setAccessibleName(n_Tip);
    }
    return a;
  };
  const auto caption = [](QToolBar* n_Bar, const QString& n_Text, QWidget* n_Buddy) {
    // Named after its list: "tbl_" and the list's name without its prefix. Caption and list are
    // one item of the bar, so that a narrow window hides both or neither.
    auto* pair = new QWidget(n_Bar);
    auto* row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    auto* label = new QLabel(n_Text, pair);
    const QString buddy = n_Buddy->objectName();
    // The list needs its object name before caption() is called. For "tbc_FilePath" the underscore
    // is at 3, so mid(4) gives "FilePath" and the label becomes "tbl_FilePath". Without an
    // underscore the index is -1 and the whole name is used.
    label->setObjectName(QStringLiteral("tbl_") + buddy.mid(buddy.indexOf(QLatin1Char('_')) + 1));
    label->setBuddy(n_Buddy);
    label->setContentsMargins(4, 0, 2, 0);
    n_Buddy->setParent(pair);
    row->addWidget(label);
    row->addWidget(n_Buddy);
    n_Bar->addWidget(pair);
    // A screen reader then announces the list by the caption that stands beside it.
    n_Buddy->setAccessibleName(n_Text);
  };
  const auto axisList = [](QToolBar* n_Bar, const char* n_Name) {
    auto* list = named(new QComboBox(n_Bar), n_Name);
    // The item order makes the current index the number of the axis, 0 for X, 1 for Y and 2 for Z.
    // That index is what lightRotationAxis() and viewPointRotationAxis() return.
    list->addItems({QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")});
    // 30 pixels cut the letters off under the list's arrow: as wide as its items need.
    list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return list;
  };

  tob_FirstBar = named(new QToolBar(QStringLiteral("First Bar"), n_Window), "tob_FirstBar");
  tob_SecondBar = named(new QToolBar(QStringLiteral("Second Bar"), n_Window), "tob_SecondBar");
  for (QToolBar* bar : {tob_FirstBar, tob_SecondBar}) {
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(16, 16));
    // A main window's context menu offers these toggle actions, so a disabled one keeps the user
    // from hiding the bar there. PreventContextMenu in addition stops a right click on the bar
    // from being passed on to the window.
    bar->toggleViewAction()->setEnabled(false);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
  }
  n_Window->addToolBar(Qt::TopToolBarArea, tob_FirstBar);
  // Without the break both bars would share the first line.
  n_Window->addToolBarBreak(Qt::TopToolBarArea);
  n_Window->addToolBar(Qt::TopToolBarArea, tob_SecondBar);

  slot(Item::LoadData) = action(this, "tbb_LoadData", QStringLiteral("Load Datafile"));
  slot(Item::LoadData)->setToolTip(QStringLiteral("Load a DataSet File (*.dat)"));
  slot(Item::LoadData)->setIcon(themeIcon("document-open", "open.svg"));
  textButton(tob_FirstBar, slot(Item::LoadData));
  slot(Item::LoadMask) = action(this, "tbb_LoadMask", QStringLiteral("Load Maskfile"));
  slot(Item::LoadMask)->setToolTip(QStringLiteral("Load a mask file (*.msk) for an volume object"));
  slot(Item::LoadMask)->setIcon(themeIcon("list-add", "mask.svg"));
  textButton(tob_FirstBar, slot(Item::LoadMask));
  tob_FirstBar->addSeparator();
  tbc_FilePath = named(new QComboBox(tob_FirstBar), "tbc_FilePath");
  // 310 pixels at least; the full path of each item in its tool tip and the popup.
  tbc_FilePath->setMinimumWidth(310);
  // The width follows the minimum contents length instead of the longest item, so a long path does
  // not stretch the bar. selectFilePath() widens the popup instead.
  tbc_FilePath->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // The list is sender and receiver at once, so its tool tip follows the current path from the
  // start, independently of connectLists().
  connect(tbc_FilePath, &QComboBox::currentTextChanged, tbc_FilePath, &QWidget::setToolTip);
  caption(tob_FirstBar, QStringLiteral("Current Dataset:"), tbc_FilePath);
  tob_FirstBar->addSeparator();
  slot(Item::BackColor) = action(this, "tbb_BackColor", QStringLiteral("Back Color"));
  slot(Item::BackColor)->setToolTip(QStringLiteral("Choose Background Color"));
  slot(Item::BackColor)->setIcon(themeIcon("preferences-desktop-color", "color.svg"));
  textButton(tob_FirstBar, slot(Item::BackColor));
  tbl_BackColor = named(new QLabel(QStringLiteral("|||"), tob_FirstBar), "tbl_BackColor");
  // The visible text is only "|||", which says nothing when read aloud, so the label gets a spoken
  // name.
  tbl_BackColor->setAccessibleName(QStringLiteral("Background colour"));
  tob_FirstBar->addWidget(tbl_BackColor);
  tob_FirstBar->addSeparator();
  tbc_RenderLevel = named(new QComboBox(tob_FirstBar), "tbc_RenderLevel");
  // currentIndexChanged carries the position and not the text, so reordering these items would
  // change the meaning of each index.
  tbc_RenderLevel->addItems({QStringLiteral("High-quality (slow)"), QStringLiteral("Standard"),
                             QStringLiteral("Low-quality (fast)")});
  // Index 1 is "Standard"; selectStartItems() repeats the number and has to change with the list.
  tbc_RenderLevel->setCurrentIndex(1);
  tbc_RenderLevel->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  tbc_RenderLevel->setAccessibleName(QStringLiteral("Rendering quality"));
  tob_FirstBar->addWidget(tbc_RenderLevel);
  tob_FirstBar->addSeparator();

  tbMenuItem_Rendering = named(new QToolButton(tob_FirstBar), "tbMenuItem_Rendering");
  tbMenuItem_Rendering->setText(QStringLiteral("Rendering"));
  tbMenuItem_Rendering->setToolTip(QStringLiteral("Rendering control"));
  // A click opens the menu at once, as the button has no action of its own.
  tbMenuItem_Rendering->setPopupMode(QToolButton::InstantPopup);
  // The button is made the menu's parent because setMenu() does not take ownership.
  auto* renderingMenu = new QMenu(tbMenuItem_Rendering);
  slot(Item::StartRendering) = action(this, "tbSubItem_StartRendering", QStringLiteral("Start Rendering"));
  slot(Item::StartRendering)->setIcon(themeIcon("media-playback-start", "render.svg"));
  slot(Item::StopRendering) = action(this, "tbSubItem_StopRendering", QStringLiteral("Stop Rendering"));
  slot(Item::StopRendering)->setIcon(themeIcon("media-playback-stop", "stop.svg"));
  // The menu shows the same action objects that item() returns, so enabling or disabling one there
  // changes its entry here.
  renderingMenu->addAction(slot(Item::StartRendering));
  renderingMenu->addAction(slot(Item::StopRendering));
  tbMenuItem_Rendering->setMenu(renderingMenu);
  tob_FirstBar->addWidget(tbMenuItem_Rendering);
  tob_FirstBar->addSeparator();

  tbMenuItem_Tools = named(new QToolButton(tob_FirstBar), "tbMenuItem_Tools");
  tbMenuItem_Tools->setText(QStringLiteral("Tools"));
  tbMenuItem_Tools->setPopupMode(QToolButton::InstantPopup);
  auto* toolsMenu = new QMenu(tbMenuItem_Tools);
  slot(Item::PreviewCanvas) =
      action(this, "tbSubItem_PreviewCanvas", QStringLiteral("Preview Canvas"), {}, true, true);
  slot(Item::TransferFuncEditor) =
      action(this, "tbSubItem_TransferFuncEditor", QStringLiteral("Transferfunction Editor"), {}, true);
  slot(Item::SliceViewer) = action(this, "tbSubItem_SliceViewer", QStringLiteral("Slice Viewer"), {}, true);
  slot(Item::AnimationEditor) =
      action(this, "tbSubItem_AnimationEditor", QStringLiteral("Animation Editor"), {}, true);
  // The menu takes the actions in the order of this list. They are not owned by it, so they can be
  // reached through their slots whether or not the menu is open.
  toolsMenu->addActions({slot(Item::PreviewCanvas), slot(Item::TransferFuncEditor), slot(Item::SliceViewer),
                         slot(Item::AnimationEditor)});
  tbMenuItem_Tools->setMenu(toolsMenu);
  tob_FirstBar->addWidget(tbMenuItem_Tools);

  // Second bar.
  slot(Item::LightColor) = action(this, "tbb_LightColor", QStringLiteral("Light Color"));
  slot(Item::LightColor)->setToolTip(QStringLiteral("Choose Light Color"));
  slot(Item::LightColor)->setIcon(themeIcon("preferences-desktop-color", "color.svg"));
  textButton(tob_SecondBar, slot(Item::LightColor));
  tbl_LightColor = named(new QLabel(QStringLiteral("|||"), tob_SecondBar), "tbl_LightColor");
  tbl_LightColor->setAccessibleName(QStringLiteral("Light colour"));
  tob_SecondBar->addWidget(tbl_LightColor);
  tbl_LightCoords = named(new QLabel(QStringLiteral("Lightposition:"), tob_SecondBar), "tbl_LightCoords");
  tbl_LightCoords->setToolTip(QStringLiteral("Change the Light position"));
  tbl_LightCoords->setContentsMargins(6, 0, 2, 0);
  tob_SecondBar->addWidget(tbl_LightCoords);
  // The calls that add to a bar also fix the sequence of its controls, so these two buttons stand
  // between the caption of the light position and the axis list they belong to.
  slot(Item::LightCWRotation) = iconButton(tob_SecondBar, "tbb_LightCWRotation",
                                           QStringLiteral("Clockwise Rotation  of Light Direction"),
                                           "object-rotate-right", "rotate-cw.svg");
  slot(Item::LightCCWRotation) = iconButton(tob_SecondBar, "tbb_LightCCWRotation",
                                            QStringLiteral("Counterclockwise Rotation  of Light Direction"),
                                            "object-rotate-left", "rotate-ccw.svg");
  tbc_LightRotationAxis = axisList(tob_SecondBar, "tbc_LightRotationAxis");
  // axisList() has already named the list, which caption() relies on to name the label
  // "tbl_LightRotationAxis".
  caption(tob_SecondBar, QStringLiteral("About Axis"), tbc_LightRotationAxis);
  tbc_ViewDirection = named(new QComboBox(tob_SecondBar), "tbc_ViewDirection");
  tbc_ViewDirection->addItems(
      {QStringLiteral("along pos. X"), QStringLiteral("along pos. Y"), QStringLiteral("along pos. Z")});
  // Index 2 is "along pos. Z", the same start value that selectStartItems() sets.
  tbc_ViewDirection->setCurrentIndex(2);
  tbc_ViewDirection->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  caption(tob_SecondBar, QStringLiteral("Standard View:"), tbc_ViewDirection);
  tob_SecondBar->addSeparator();
  tbl_Transformation =
      named(new QLabel(QStringLiteral("Transform View:"), tob_SecondBar), "tbl_Transformation");
  tbl_Transformation->setToolTip(QStringLiteral("Change the View position"));
  tbl_Transformation->setContentsMargins(4, 0, 2, 0);
  tob_SecondBar->addWidget(tbl_Transformation);
  slot(Item::TranslateLeft) = iconButton(tob_SecondBar, "tbb_TranslateLeft", QStringLiteral("One step left"),
                                         "go-previous", "left.svg");
  slot(Item::TranslateRight) = iconButton(tob_SecondBar, "tbb_TranslateRight",
                                          QStringLiteral("One step right"), "go-next", "right.svg");
  slot(Item::TranslateUp) =
      iconButton(tob_SecondBar, "tbb_TranslateUp", QStringLiteral("One step up"), "go-up", "up.svg");
  slot(Item::TranslateDown) =
      iconButton(tob_SecondBar, "tbb_TranslateDown", QStringLiteral("One step down"), "go-down", "down.svg");
  tob_SecondBar->addSeparator();
  slot(Item::ZoomIn) =
      iconButton(tob_SecondBar, "tbb_ZoomIn", QStringLiteral("Zoom in"), "zoom-in", "zoom-in.svg");
  slot(Item::ZoomOut) =
      iconButton(tob_SecondBar, "tbb_ZoomOut", QStringLiteral("Zoom out"), "zoom-out", "zoom-out.svg");
  tob_SecondBar->addSeparator();
  // These two use the same icons as the light rotation buttons, so the tool tips are what tells
  // the pairs apart.
  slot(Item::VPCWRotation) =
      iconButton(tob_SecondBar, "tbb_VPCWRotation", QStringLiteral("Clockwise rotation of View Point"),
                 "object-rotate-right", "rotate-cw.svg");
  slot(Item::VPCCWRotation) = iconButton(tob_SecondBar, "tbb_VPCCWRotation",
                                         QStringLiteral("Counterclockwise Rotation  of View Point"),
                                         "object-rotate-left", "rotate-ccw.svg");
  tbc_VPRotationAxis = axisList(tob_SecondBar, "tbc_VPRotationAxis");
  caption(tob_SecondBar, QStringLiteral("About axis:"), tbc_VPRotationAxis);
  tob_SecondBar->addSeparator();
  tbMenueItem_CanvasControl = named(new QToolButton(tob_SecondBar), "tbMenueItem_CanvasControl");
  tbMenueItem_CanvasControl->setText(QStringLiteral("Canvas"));
  tbMenueItem_CanvasControl->setToolTip(QStringLiteral("Canvas Control"));
  tbMenueItem_CanvasControl->setPopupMode(QToolButton::InstantPopup);
  auto* canvasMenu = new QMenu(tbMenueItem_CanvasControl);
  slot(Item::ClearCanvas) = action(this, "tbSubItem_ClearCanvas", QStringLiteral("Clear Canvas"));
  slot(Item::ResetViewDirection) =
      action(this, "tbSubItem_ResetViewDirection", QStringLiteral("Reset View Direction"));
  slot(Item::ResetLightDirection) =
      action(this, "tbSubItem_ResetLightDirection", QStringLiteral("Reset Light Direction"));
  slot(Item::ResetLightAndView) =
      action(this, "tbSubItem_ResetLightAndView", QStringLiteral("Reset Light and View"));
  canvasMenu->addActions({slot(Item::ClearCanvas), slot(Item::ResetViewDirection),
                          slot(Item::ResetLightDirection), slot(Item::ResetLightAndView)});
  tbMenueItem_CanvasControl->setMenu(canvasMenu);
  tob_SecondBar->addWidget(tbMenueItem_CanvasControl);
}

// Call this once, after the lists have their starting contents: a second call would deliver each
// change twice, and an earlier one would report the filling itself. The two axis lists are not
// connected, because their index is read when it is needed.
void ToolBars::connectLists() {
  connect(tbc_FilePath, &QComboBox::currentIndexChanged, this, &ToolBars::filePathSelected);
  connect(tbc_RenderLevel, &QComboBox::currentIndexChanged, this, &ToolBars::renderLevelSelected);
  connect(tbc_ViewDirection, &QComboBox::currentIndexChanged, this, &ToolBars::viewDirectionSelected);
}

// Selects "Standard", "along pos. Z" and X for both axes. After connectLists(), the quality and
// view lists report this only where the index really changes; a list already at its start item
// stays silent.
void ToolBars::selectStartItems() {
  tbc_RenderLevel->setCurrentIndex(1);
  tbc_ViewDirection->setCurrentIndex(2);
  tbc_LightRotationAxis->setCurrentIndex(0);
  tbc_VPRotationAxis->setCurrentIndex(0);
}

void ToolBars::showDataLoaded(bool n_Loaded) {
  // Actions not named here, such as LoadData, PreviewCanvas and the colour choices, keep the state
  // they had.
  for (const Item i : {Item::LoadMask, Item::StartRendering, Item::TransferFuncEditor, Item::SliceViewer,
                       Item::AnimationEditor})
    item(i)->setEnabled(n_Loaded);
  // Stop is switched off in both cases, as loading data does not mean that a rendering is running;
  // setStopEnabled() turns it on separately.
  item(Item::StopRendering)->setEnabled(false);
  // With the button disabled its whole menu is out of reach, the Stop entry included.
  tbMenuItem_Rendering->setEnabled(n_Loaded);
  tbc_ViewDirection->setEnabled(n_Loaded);
}

void ToolBars::setStopEnabled(bool n_On) { item(Item::StopRendering)->setEnabled(n_On); }

// Keeps each path in the list once. A new path is added and selected whatever n_SelectExisting
// says; the flag matters only for a path already listed, where false leaves the current selection
// as it is.
void ToolBars::selectFilePath(const QString& n_Path, bool n_SelectExisting) {
  // The match is exact and case-sensitive, so the same file under another spelling gets an item of
  // its own.
  int index = tbc_FilePath->findText(n_Path);
  if (index < 0) {
    // In an empty list addItem() already makes the new item current, so a connected list reports
    // the change here, before the item has its tool tip, and setCurrentIndex() below then changes
    // nothing.
    tbc_FilePath->addItem(n_Path);
    index = tbc_FilePath->count() - 1;
    tbc_FilePath->setItemData(index, n_Path, Qt::ToolTipRole);
    // The popup only ever grows: with a minimum of 400, a path 380 wide and an average character
    // of 7, it becomes 380 + 4 * 7 = 408, and a shorter path later leaves it at that.
    tbc_FilePath->view()->setMinimumWidth(std::max(tbc_FilePath->view()->minimumWidth(),
                                                   tbc_FilePath->fontMetrics().horizontalAdvance(n_Path) +
                                                       4 * tbc_FilePath->fontMetrics().averageCharWidth()));
  } else if (!n_SelectExisting) {
    return;
  }
  tbc_FilePath->setCurrentIndex(index);
}

// An index outside the list, such as the -1 of an empty one, gives an empty string.
QString ToolBars::filePath(int n_Index) const { return tbc_FilePath->itemText(n_Index); }

int ToolBars::lightRotationAxis() const { return tbc_LightRotationAxis->currentIndex(); }

int ToolBars::viewPointRotationAxis() const { return tbc_VPRotationAxis->currentIndex(); }

void ToolBars::showBackColor(const Tools::Color& n_Color) { showTextColor(tbl_BackColor, n_Color); }

void ToolBars::showLightColor(const Tools::Color& n_Color) { showTextColor(tbl_LightColor, n_Color); }

}  // namespace Pramo
