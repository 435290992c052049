// The controls of the main window: menus, tool bars, the docked render controls, the status bar
// and the dialogs, with their texts, ranges and start values.
#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/DecimalSpinBox.h"
#include "app/EnterLineEdit.h"
#include "app/Neu.h"
#include "app/TFPreviewPanel.h"

namespace Pramo {

namespace {

// Looks the icon up in the desktop's icon theme and falls back to one from the program's
// resources. For "document-open" and "open.svg" the fallback is ":/icons/open.svg". Platforms or
// themes without that theme name show the fallback, so the svg has to be among the resources, or
// the button there stays without a picture.
QIcon themeIcon(const char* n_Theme, const char* n_Fallback) {
  return QIcon::fromTheme(QString::fromLatin1(n_Theme),
                          QIcon(QStringLiteral(":/icons/") + QString::fromLatin1(n_Fallback)));
}

// Names an object and hands back the same pointer with its concrete type, so that creating, naming
// and storing a widget fit in one expression. The type matters: with a plain QObject* as the
// result the callers would need a cast before they could assign to their members. The string
// literals passed here repeat the member names, so a renamed member needs its literal renamed too.
template <class W>
W* named(W* n_Widget, const char* n_Name) {
  n_Widget->setObjectName(QString::fromLatin1(n_Name));
  return n_Widget;
}

// Makes an action without placing it: the caller adds it to a menu or a bar. Menus and bars do not
// own the actions added to them, so n_Parent decides the lifetime; the callers in the build
// methods pass the window. The defaults give a plain command with no shortcut and no check mark.
QAction* action(QObject* n_Parent, const char* n_Name, const QString& n_Text, const QKeySequence& n_Keys = {},
                bool n_Checkable = false, bool n_Checked = false) {
  auto* a = new QAction(n_Text, n_Parent);
  a->setObjectName(QString::fromLatin1(n_Name));
  // Default arguments pass an empty key sequence, and the action is then left without a shortcut.
  // The tool bar twins of menu entries rely on this: the same key on two enabled actions is
  // ambiguous to Qt, and then neither of them is triggered.
  if (!n_Keys.isEmpty()) a->setShortcut(n_Keys);
  // Checkable comes first, since a checked state has a meaning only for an action that can be
  // checked.
  a->setCheckable(n_Checkable);
  a->setChecked(n_Checked);
  return a;
}

// Makes a small sunken field that shows a colour as its background. No colour is set here: the
// label starts with the palette it inherits, and whoever changes the colour has to give the label
// a new one.
QLabel* swatch(QWidget* n_Parent, const char* n_Name, const QString& n_Tip) {
  auto* label = named(new QLabel(n_Parent), n_Name);
  label->setFrameShape(QFrame::Panel);
  label->setFrameShadow(QFrame::Sunken);
  // Without this the label would let its parent's background through, and a window colour set in
  // its palette would not be painted.
  label->setAutoFillBackground(true);
  label->setFixedSize(40, 20);
  label->setToolTip(n_Tip);
  // The label holds no text, so its tip also serves as the name that a screen reader speaks.
  label->setAccessibleName(n_Tip);
  return label;
}

// An empty n_Tip means no tool tip. The button's own text already names it for assistive tools, so
// no accessible name is set, unlike for the swatches and sliders.
QPushButton* button(QWidget* n_Parent, const char* n_Name, const QString& n_Text, const QString& n_Tip = {}) {
  auto* b = named(new QPushButton(n_Text, n_Parent), n_Name);
  if (!n_Tip.isEmpty()) b->setToolTip(n_Tip);
  return b;
}

// Makes a horizontal slider over whole numbers. A setting with fractions therefore has to be
// scaled by the code that reads the slider; nothing here knows the unit. The start value is not
// set either: QSlider begins at 0 and setRange moves it to the nearest value inside the range.
QSlider* track(QWidget* n_Parent, const char* n_Name, int n_Min, int n_Max, int n_Tick,
               const QString& n_Tip) {
  auto* s = named(new QSlider(Qt::Horizontal, n_Parent), n_Name);
  s->setRange(n_Min, n_Max);
  s->setTickPosition(QSlider::TicksBelow);
  s->setTickInterval(n_Tick);
  // A page step moves the slider by one tick mark: with n_Tick 128 a click beside the handle moves
  // it by 128, with 5 by 5. The lower bound of 1 keeps the step usable if a caller passes 0 as the
  // tick interval.
  s->setPageStep(std::max(1, n_Tick));
  s->setToolTip(n_Tip);
  s->setAccessibleName(n_Tip);
  return s;
}

/// A numeric field with its label in a grid row; the field is named by the label's text.
DecimalSpinBox* field(QGridLayout* n_Grid, int n_Row, const char* n_Name, const QString& n_Label,
                      double n_Min, double n_Max, double n_Step, int n_Decimals, const QString& n_Tip,
                      QLabel** n_LabelOut = nullptr, const char* n_LabelName = nullptr) {
  // The grid must already be installed on a widget, as with new QGridLayout(page), because the
  // label and the box get that widget as their parent. With a grid that is not installed yet
  // parentWidget() is null.
  QWidget* parent = n_Grid->parentWidget();
  auto* label = new QLabel(n_Label, parent);
  // The label gets an object name only if the caller asks for one. Callers that must reach the
  // label later pass both n_LabelOut and n_LabelName; for the others the label is owned by the
  // page and no member points to it.
  if (n_LabelName) label->setObjectName(QString::fromLatin1(n_LabelName));
  auto* box = named(new DecimalSpinBox(n_Min, n_Max, n_Step, n_Decimals, parent), n_Name);
  // The docked panel is 225 pixels wide.
  box->setFixedWidth(62);
  box->setToolTip(n_Tip);
  // The box shows just a number, so the label's text names it, trailing colon included. The tool
  // tip may be empty, as for the two slope and scale fields of the importance group, and would
  // then be no use as a name.
  box->setAccessibleName(n_Label);
  label->setBuddy(box);
  // The label takes column 0 and the box column 1. Wider things on the same pages, such as sliders
  // and titles, span both columns, so a third column here would make those spans too short.
  n_Grid->addWidget(label, n_Row, 0);
  n_Grid->addWidget(box, n_Row, 1);
  // The label is handed out through the pointer because the return value is the box. With the
  // default null pointer nothing is written.
  if (n_LabelOut) *n_LabelOut = label;
  return box;
}

}  // namespace

// Fills the window's menu bar and stores each entry in its member. No signal is connected here;
// the entries do nothing until other code connects them. The keys in use are Ctrl with D, M, T, C,
// S, L, B, P, E, V and A, so a new entry needs a different letter, or Qt finds the shortcut
// ambiguous and triggers neither entry.
void Neu::buildMenus() {
  // menuBar() creates the bar on its first call and returns the same one afterwards. The window
  // owns it, so the member is just a handle and must not be deleted.
  mam_MenueBar = named(menuBar(), "mam_MenueBar");

  QMenu* file = mam_MenueBar->addMenu(QStringLiteral("&File"));
  subItem_LoadDataFile =
      action(this, "subItem_LoadDataFile", QStringLiteral("Load Data File"), QKeySequence("Ctrl+D"));
  subItem_LoadMaskFile =
      action(this, "subItem_LoadMaskFile", QStringLiteral("Load Mask File"), QKeySequence("Ctrl+M"));
  subItem_LoadTransFunc =
      action(this, "subItem_LoadTransFunc", QStringLiteral("Load  Transferfunction"), QKeySequence("Ctrl+T"));
  subItem_SaveTransFunc = action(this, "subItem_SaveTransFunc", QStringLiteral("Save Transferfunction"));
  subItem_LoadConfigFile = action(this, "subItem_LoadConfigFile", QStringLiteral("Load Configuration File"),
                                  QKeySequence("Ctrl+C"));
  subItem_SaveConfigFile = action(this, "subItem_SaveConfigFile", QStringLiteral("Save Configuration File"));
  subItem_SaveRenderedPicture = action(this, "subItem_SaveRenderedPicture",
                                       QStringLiteral("Save Rendered Picture"), QKeySequence("Ctrl+S"));
  file->addAction(subItem_LoadDataFile);
  file->addAction(subItem_LoadMaskFile);
  file->addSeparator();
  file->addAction(subItem_LoadTransFunc);
  file->addAction(subItem_SaveTransFunc);
  file->addSeparator();
  file->addAction(subItem_LoadConfigFile);
  file->addAction(subItem_SaveConfigFile);
  file->addSeparator();
  file->addAction(subItem_SaveRenderedPicture);

  QMenu* settings = mam_MenueBar->addMenu(QStringLiteral("Settings"));
  QMenu* lightSettings = settings->addMenu(QStringLiteral("Light Settings"));
  subItem_LightColor =
      action(this, "subItem_LightColor", QStringLiteral("Light Color"), QKeySequence("Ctrl+L"));
  lightSettings->addAction(subItem_LightColor);
  QMenu* lightView = lightSettings->addMenu(QStringLiteral("Light View Mode"));
  // The two view modes are alternatives, with the relative one marked at the start. They are
  // checkable actions that this method puts in no action group, so clicking one does not by itself
  // clear the other's mark; the code that reacts to them has to see to that.
  subItem_AbsoluteLightView =
      action(this, "subItem_AbsoluteLightView", QStringLiteral("Absolute Light View"), {}, true);
  subItem_RelativeLightView =
      action(this, "subItem_RelativeLightView", QStringLiteral("Relative Light View"), {}, true, true);
  lightView->addAction(subItem_AbsoluteLightView);
  lightView->addAction(subItem_RelativeLightView);
  settings->addSeparator();
  subItem_BackColor =
      action(this, "subItem_BackColor", QStringLiteral("Background Color"), QKeySequence("Ctrl+B"));
  settings->addAction(subItem_BackColor);
  settings->addSeparator();
  // Starts unchecked, so the option for rendering during a drag has to be turned on by the user or
  // by code that restores settings.
  subItem_LiveRendering =
      action(this, "subItem_LiveRendering", QStringLiteral("Live rendering while dragging"), {}, true, false);
  settings->addAction(subItem_LiveRendering);

  QMenu* tools = mam_MenueBar->addMenu(QStringLiteral("Tools"));
  // This entry and the three editor entries below have twins in the tool bar's Tools menu. The
  // twins are separate QAction objects with check marks of their own, so a change to one has to be
  // carried over to the other in code. Both twins of the preview canvas start checked and the rest
  // unchecked; a changed start state must be changed in both places.
  subItem_PreviewCanvas = action(this, "subItem_PreviewCanvas", QStringLiteral("Preview Canvas"),
                                 QKeySequence("Ctrl+P"), true, true);
  // The leading blanks indent the text, so that it reads as belonging to the Preview Canvas entry
  // above it, although both are on the same menu level. It is a plain command and carries no check
  // mark.
  subItem_PreviewDefaultPosition =
      action(this, "subItem_PreviewDefaultPosition", QStringLiteral("    Default Position"));
  subItem_TransferFuncEditor =
      action(this, "subItem_TransferFuncEditor", QStringLiteral("Transferfunction Editor"),
             QKeySequence("Ctrl+E"), true);
  subItem_SliceViewer =
      action(this, "subItem_SliceViewer", QStringLiteral("Slice Viewer"), QKeySequence("Ctrl+V"), true);
  subItem_AnimationEditor = action(this, "subItem_AnimationEditor", QStringLiteral("Animation Editor"),
                                   QKeySequence("Ctrl+A"), true);
  // A separator before the first entry does not show, as QMenu hides leading separators unless
  // told otherwise. It would appear if an entry were added ahead of it.
  tools->addSeparator();
  tools->addAction(subItem_PreviewCanvas);
  tools->addAction(subItem_PreviewDefaultPosition);
  tools->addSeparator();
  tools->addAction(subItem_TransferFuncEditor);
  tools->addSeparator();
  tools->addAction(subItem_SliceViewer);
  tools->addSeparator();
  tools->addAction(subItem_AnimationEditor);

  QMenu* help = mam_MenueBar->addMenu(QStringLiteral("&Help"));
  subItem_About = action(this, "subItem_About", QStringLiteral("About..."));
  help->addAction(subItem_About);
}

// Builds two fixed rows of tools above the window's centre. A bar lays out its contents in the
// order in which they are added, so the order of the statements is the order on the screen from
// left to right. Actions belong to the window, while labels, lists and tool buttons belong to
// their bar. The shared helpers come first as lambdas because they are of use only here.
void Neu::buildToolBars() {
  // Adds an action whose button shows its text beside the icon. The action must be added first,
  // since that is when the bar makes the button; widgetForAction has nothing to return before. The
  // style is set per button because these bars mix buttons with text and buttons with just an
  // icon.
  const auto textButton = [](QToolBar* n_Bar, QAction* n_Action) {
    n_Bar->addAction(n_Action);
    if (auto* b = qobject_cast<QToolButton*>(n_Bar->widgetForAction(n_Action)))
      b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  };
  // Makes the action, adds it to the bar and returns it, so that the caller can store it. The tip
  // doubles as the action's text, which the button does not draw; the button therefore gets the
  // tip as its accessible name as well.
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
  // Puts a text in front of a list. Call it after the list is created and before the list is added
  // to the bar: the label takes the next free place, so the other order would put the text to the
  // right of its list. The text also becomes the list's accessible name, since the list would
  // otherwise announce just its current entry.
  const auto caption = [](QToolBar* n_Bar, const QString& n_Text, QWidget* n_Buddy) {
    auto* label = new QLabel(n_Text, n_Bar);
    label->setBuddy(n_Buddy);
    label->setContentsMargins(4, 0, 2, 0);
    n_Bar->addWidget(label);
    n_Buddy->setAccessibleName(n_Text);
  };
  // The entries stand in the order X, Y, Z, so indexes 0, 1 and 2 match the usual numbering of the
  // axes. Filling an empty list selects its first entry, so both axis lists start at X. The caller
  // still has to add the list to a bar.
  const auto axisList = [](QToolBar* n_Bar, const char* n_Name) {
    auto* list = named(new QComboBox(n_Bar), n_Name);
    list->addItems({QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")});
    list->setFixedWidth(30);
    return list;
  };

  tob_FirstBar = named(new QToolBar(QStringLiteral("First Bar"), this), "tob_FirstBar");
  tob_SecondBar = named(new QToolBar(QStringLiteral("Second Bar"), this), "tob_SecondBar");
  for (QToolBar* bar : {tob_FirstBar, tob_SecondBar}) {
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(16, 16));
    // The window's own context menu offers an entry for hiding each bar. Disabling that action and
    // blocking the context menu on the bar keeps the user from closing a bar, for which these
    // menus have no entry to bring it back.
    bar->toggleViewAction()->setEnabled(false);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
  }
  addToolBar(Qt::TopToolBarArea, tob_FirstBar);
  // The break starts a new row, so it has to stand between the two bars. Without it both would
  // share one row and the second would be pushed into an overflow menu in a narrow window.
  addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(Qt::TopToolBarArea, tob_SecondBar);

  tbb_LoadData = action(this, "tbb_LoadData", QStringLiteral("Load Datafile"));
  tbb_LoadData->setToolTip(QStringLiteral("Load a DataSet File (*.dat)"));
  tbb_LoadData->setIcon(themeIcon("document-open", "open.svg"));
  textButton(tob_FirstBar, tbb_LoadData);
  tbb_LoadMask = action(this, "tbb_LoadMask", QStringLiteral("Load Maskfile"));
  tbb_LoadMask->setToolTip(QStringLiteral("Load a mask file (*.msk) for an volume object"));
  tbb_LoadMask->setIcon(themeIcon("list-add", "mask.svg"));
  textButton(tob_FirstBar, tbb_LoadMask);
  tob_FirstBar->addSeparator();
  // The list starts empty and has a fixed width, so that long paths added later do not push the
  // tools to its right out of the bar.
  tbc_FilePath = named(new QComboBox(tob_FirstBar), "tbc_FilePath");
  tbc_FilePath->setFixedWidth(310);
  caption(tob_FirstBar, QStringLiteral("Current Dataset:"), tbc_FilePath);
  tob_FirstBar->addWidget(tbc_FilePath);
  tob_FirstBar->addSeparator();
  tbb_BackColor = action(this, "tbb_BackColor", QStringLiteral("Back Color"));
  tbb_BackColor->setToolTip(QStringLiteral("Choose Background Color"));
  tbb_BackColor->setIcon(themeIcon("preferences-desktop-color", "color.svg"));
  textButton(tob_FirstBar, tbb_BackColor);
  // The three strokes give the label some text and so a width. As with the swatches, no colour is
  // chosen here; the accessible name is needed because the strokes say nothing when read aloud.
  tbl_BackColor = named(new QLabel(QStringLiteral("|||"), tob_FirstBar), "tbl_BackColor");
  tbl_BackColor->setAccessibleName(QStringLiteral("Background colour"));
  tob_FirstBar->addWidget(tbl_BackColor);
  tob_FirstBar->addSeparator();
  tbc_RenderLevel = named(new QComboBox(tob_FirstBar), "tbc_RenderLevel");
  tbc_RenderLevel->addItems({QStringLiteral("High-quality (slow)"), QStringLiteral("Standard"),
                             QStringLiteral("Low-quality (fast)")});
  // Index 1 is "Standard", between high quality at 0 and low quality at 2. An entry inserted ahead
  // of it would shift these numbers, both here and for code that reads the index.
  tbc_RenderLevel->setCurrentIndex(1);
  tbc_RenderLevel->setFixedWidth(110);
  tbc_RenderLevel->setAccessibleName(QStringLiteral("Rendering quality"));
  tob_FirstBar->addWidget(tbc_RenderLevel);
  tob_FirstBar->addSeparator();

  tbMenuItem_Rendering = named(new QToolButton(tob_FirstBar), "tbMenuItem_Rendering");
  tbMenuItem_Rendering->setText(QStringLiteral("Rendering"));
  tbMenuItem_Rendering->setToolTip(QStringLiteral("Rendering control"));
  // With InstantPopup a press opens the menu at once, and the button has no action of its own. The
  // two other menu buttons on these bars work the same way.
  tbMenuItem_Rendering->setPopupMode(QToolButton::InstantPopup);
  // setMenu does not take ownership, so the menu gets the button as its parent and is deleted with
  // it. The actions inside belong to the window instead and outlive the menu.
  auto* renderingMenu = new QMenu(tbMenuItem_Rendering);
  tbSubItem_StartRendering = action(this, "tbSubItem_StartRendering", QStringLiteral("Start Rendering"));
  tbSubItem_StartRendering->setIcon(themeIcon("media-playback-start", "render.svg"));
  tbSubItem_StopRendering = action(this, "tbSubItem_StopRendering", QStringLiteral("Stop Rendering"));
  tbSubItem_StopRendering->setIcon(themeIcon("media-playback-stop", "stop.svg"));
  renderingMenu->addAction(tbSubItem_StartRendering);
  renderingMenu->addAction(tbSubItem_StopRendering);
  tbMenuItem_Rendering->setMenu(renderingMenu);
  tob_FirstBar->addWidget(tbMenuItem_Rendering);
  tob_FirstBar->addSeparator();

  tbMenuItem_Tools = named(new QToolButton(tob_FirstBar), "tbMenuItem_Tools");
  tbMenuItem_Tools->setText(QStringLiteral("Tools"));
  tbMenuItem_Tools->setPopupMode(QToolButton::InstantPopup);
  auto* toolsMenu = new QMenu(tbMenuItem_Tools);
  // Twins of the entries in the Tools menu of the menu bar, made without shortcuts because those
  // entries already hold the keys. Preview Canvas is checked here as it is there.
  tbSubItem_PreviewCanvas =
      action(this, "tbSubItem_PreviewCanvas", QStringLiteral("Preview Canvas"), {}, true, true);
  tbSubItem_TransferFuncEditor =
      action(this, "tbSubItem_TransferFuncEditor", QStringLiteral("Transferfunction Editor"), {}, true);
  tbSubItem_SliceViewer = action(this, "tbSubItem_SliceViewer", QStringLiteral("Slice Viewer"), {}, true);
  tbSubItem_AnimationEditor =
      action(this, "tbSubItem_AnimationEditor", QStringLiteral("Animation Editor"), {}, true);
  toolsMenu->addActions({tbSubItem_PreviewCanvas, tbSubItem_TransferFuncEditor, tbSubItem_SliceViewer,
                         tbSubItem_AnimationEditor});
  tbMenuItem_Tools->setMenu(toolsMenu);
  tob_FirstBar->addWidget(tbMenuItem_Tools);

  // Second bar.
  tbb_LightColor = action(this, "tbb_LightColor", QStringLiteral("Light Color"));
  tbb_LightColor->setToolTip(QStringLiteral("Choose Light Color"));
  tbb_LightColor->setIcon(themeIcon("preferences-desktop-color", "color.svg"));
  textButton(tob_SecondBar, tbb_LightColor);
  // Works like the background colour's label on the first bar: it gets its colour from elsewhere
  // and its spoken name here.
  tbl_LightColor = named(new QLabel(QStringLiteral("|||"), tob_SecondBar), "tbl_LightColor");
  tbl_LightColor->setAccessibleName(QStringLiteral("Light colour"));
  tob_SecondBar->addWidget(tbl_LightColor);
  tbl_LightCoords = named(new QLabel(QStringLiteral("Lightposition:"), tob_SecondBar), "tbl_LightCoords");
  tbl_LightCoords->setToolTip(QStringLiteral("Change the Light position"));
  tbl_LightCoords->setContentsMargins(6, 0, 2, 0);
  tob_SecondBar->addWidget(tbl_LightCoords);
  // The two rotation buttons turn about whichever axis the list after them shows, so they belong
  // together as one group. The view point has a second set of the same three controls further on,
  // with its own list; the two lists are separate widgets and do not follow each other.
  tbb_LightCWRotation = iconButton(tob_SecondBar, "tbb_LightCWRotation",
                                   QStringLiteral("Clockwise Rotation  of Light Direction"),
                                   "object-rotate-right", "rotate-cw.svg");
  tbb_LightCCWRotation = iconButton(tob_SecondBar, "tbb_LightCCWRotation",
                                    QStringLiteral("Counterclockwise Rotation  of Light Direction"),
                                    "object-rotate-left", "rotate-ccw.svg");
  // The list has to exist before caption can link a label to it, yet it must be added to the bar
  // after that label. Hence the three steps: create, caption, add.
  tbc_LightRotationAxis = axisList(tob_SecondBar, "tbc_LightRotationAxis");
  caption(tob_SecondBar, QStringLiteral("About Axis"), tbc_LightRotationAxis);
  tob_SecondBar->addWidget(tbc_LightRotationAxis);
  tbc_ViewDirection = named(new QComboBox(tob_SecondBar), "tbc_ViewDirection");
  tbc_ViewDirection->addItems(
      {QStringLiteral("along pos. X"), QStringLiteral("along pos. Y"), QStringLiteral("along pos. Z")});
  // Index 2 is "along pos. Z", so this list starts at Z, while the axis lists keep their first
  // entry, X. Resetting the view elsewhere must use the same index if the list is to show it.
  tbc_ViewDirection->setCurrentIndex(2);
  tbc_ViewDirection->setFixedWidth(90);
  caption(tob_SecondBar, QStringLiteral("Standard View:"), tbc_ViewDirection);
  tob_SecondBar->addWidget(tbc_ViewDirection);
  tob_SecondBar->addSeparator();
  tbl_Transformation =
      named(new QLabel(QStringLiteral("Transform View:"), tob_SecondBar), "tbl_Transformation");
  tbl_Transformation->setToolTip(QStringLiteral("Change the View position"));
  tbl_Transformation->setContentsMargins(4, 0, 2, 0);
  tob_SecondBar->addWidget(tbl_Transformation);
  tbb_TranslateLeft = iconButton(tob_SecondBar, "tbb_TranslateLeft", QStringLiteral("One step left"),
                                 "go-previous", "left.svg");
  tbb_TranslateRight = iconButton(tob_SecondBar, "tbb_TranslateRight", QStringLiteral("One step right"),
                                  "go-next", "right.svg");
  tbb_TranslateUp =
      iconButton(tob_SecondBar, "tbb_TranslateUp", QStringLiteral("One step up"), "go-up", "up.svg");
  tbb_TranslateDown =
      iconButton(tob_SecondBar, "tbb_TranslateDown", QStringLiteral("One step down"), "go-down", "down.svg");
  tob_SecondBar->addSeparator();
  tbb_ZoomIn = iconButton(tob_SecondBar, "tbb_ZoomIn", QStringLiteral("Zoom in"), "zoom-in", "zoom-in.svg");
  tbb_ZoomOut =
      iconButton(tob_SecondBar, "tbb_ZoomOut", QStringLiteral("Zoom out"), "zoom-out", "zoom-out.svg");
  tob_SecondBar->addSeparator();
  tbb_VPCWRotation =
      iconButton(tob_SecondBar, "tbb_VPCWRotation", QStringLiteral("Clockwise rotation of View Point"),
                 "object-rotate-right", "rotate-cw.svg");
  tbb_VPCCWRotation = iconButton(tob_SecondBar, "tbb_VPCCWRotation",
                                 QStringLiteral("Counterclockwise Rotation  of View Point"),
                                 "object-rotate-left", "rotate-ccw.svg");
  tbc_VPRotationAxis = axisList(tob_SecondBar, "tbc_VPRotationAxis");
  caption(tob_SecondBar, QStringLiteral("About axis:"), tbc_VPRotationAxis);
  tob_SecondBar->addWidget(tbc_VPRotationAxis);
  tob_SecondBar->addSeparator();
  tbMenueItem_CanvasControl = named(new QToolButton(tob_SecondBar), "tbMenueItem_CanvasControl");
  tbMenueItem_CanvasControl->setText(QStringLiteral("Canvas"));
  tbMenueItem_CanvasControl->setToolTip(QStringLiteral("Canvas Control"));
  tbMenueItem_CanvasControl->setPopupMode(QToolButton::InstantPopup);
  // As for the other two drop-down buttons, the menu is a child of its button and the actions are
  // children of the window.
  auto* canvasMenu = new QMenu(tbMenueItem_CanvasControl);
  tbSubItem_ClearCanvas = action(this, "tbSubItem_ClearCanvas", QStringLiteral("Clear Canvas"));
  tbSubItem_ResetViewDirection =
      action(this, "tbSubItem_ResetViewDirection", QStringLiteral("Reset View Direction"));
  tbSubItem_ResetLightDirection =
      action(this, "tbSubItem_ResetLightDirection", QStringLiteral("Reset Light Direction"));
  tbSubItem_ResetLightAndView =
      action(this, "tbSubItem_ResetLightAndView", QStringLiteral("Reset Light and View"));
  canvasMenu->addActions({tbSubItem_ClearCanvas, tbSubItem_ResetViewDirection, tbSubItem_ResetLightDirection,
                          tbSubItem_ResetLightAndView});
  tbMenueItem_CanvasControl->setMenu(canvasMenu);
  tob_SecondBar->addWidget(tbMenueItem_CanvasControl);
}

// Builds the page with the two size sliders and the sampling list. The page is made without a
// parent; the tab widget that receives it through addTab takes it over. A caller that drops the
// result would leak the page with its children.
QWidget* Neu::buildBasicsTab() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  // The label is created empty, as is the one for the canvas size. Both texts have to be written
  // by the code that follows the sliders, so that they can show the chosen value.
  lab_ImageRes = named(new QLabel(page), "lab_ImageRes");
  trb_ImageRes = track(page, "trb_ImageRes", ControlValues::TRACKMIN, ControlValues::TRACKMAX, 1,
                       QStringLiteral("Choose image plane resolution"));
  lab_CanvasSize = named(new QLabel(page), "lab_CanvasSize");
  trb_CanvasSize = track(page, "trb_CanvasSize", ControlValues::TRACKMIN, ControlValues::TRACKMAX, 1,
                         QStringLiteral("Choose size of canvas"));
  // The entries run from the finest sampling to the coarsest, with "Normalsampling" in the middle
  // at index 2. No index is set here, so the list starts at 0, "Supersampling 4", until other code
  // selects another entry.
  cob_SamplingFactor = named(new QComboBox(page), "cob_SamplingFactor");
  cob_SamplingFactor->addItems({QStringLiteral("Supersampling 4"), QStringLiteral("Supersampling 2"),
                                QStringLiteral("Normalsampling"), QStringLiteral("Subsampling 2"),
                                QStringLiteral("Subsampling 4")});
  cob_SamplingFactor->setToolTip(QStringLiteral("Choose specific Sampling Factor"));
  cob_SamplingFactor->setAccessibleName(QStringLiteral("Choose specific Sampling Factor"));
  layout->addWidget(lab_ImageRes);
  layout->addWidget(trb_ImageRes);
  layout->addWidget(lab_CanvasSize);
  layout->addWidget(trb_CanvasSize);
  layout->addWidget(cob_SamplingFactor);
  // The stretch takes up the height that is left, so the controls stay together at the top of the
  // page when a taller tab next to it sets the height.
  layout->addStretch();
  return page;
}

// Builds the page for the sampling distance and the two thresholds. The distance has two controls,
// a text field for exact input and a slider for quick changes. Nothing here links them, so a
// change to one must be passed on to the other by the code that handles it.
QWidget* Neu::buildOptimationTab() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  lab_SamplingDist = named(new QLabel(QStringLiteral("Sampling Distance:"), page), "lab_SamplingDist");
  trb_SamplingDist = track(page, "trb_SamplingDist", ControlValues::SAMPLINGTRACKMIN,
                           ControlValues::SAMPLINGTRACKMAX, 1, QStringLiteral("Choose Sampling Distance"));
  tex_SamplingDist = named(new EnterLineEdit(page), "tex_SamplingDist");
  tex_SamplingDist->setAlignment(Qt::AlignRight);
  tex_SamplingDist->setToolTip(QStringLiteral("Edit Sampling Distance"));
  tex_SamplingDist->setAccessibleName(QStringLiteral("Sampling Distance:"));
  tex_SamplingDist->setFixedWidth(50);
  lab_SamplingDist->setBuddy(tex_SamplingDist);
  grid->addWidget(lab_SamplingDist, 0, 0);
  grid->addWidget(tex_SamplingDist, 0, 1);
  // The arguments mean row 1, column 0, one row high and two columns wide, so the slider lies
  // under both the label and the text field.
  grid->addWidget(trb_SamplingDist, 1, 0, 1, 2);
  // The range 0 to 1 with a step of 0.01 gives 100 steps, and two decimals are just enough to show
  // each of them. A finer step would need more decimals, or neighbouring values would look the
  // same. The label is kept in a member too, through the last two arguments.
  nud_OpacityThreshold =
      field(grid, 2, "nud_OpacityThreshold", QStringLiteral("Opacity Threshold:"), 0, 1, 0.01, 2,
            QStringLiteral("Edit general Opacity threshold"), &lab_OpacityThreshold, "lab_OpacityThreshold");
  nud_GradientThreshold = field(grid, 3, "nud_GradientThreshold", QStringLiteral("Gradient Treshold:"), 0, 1,
                                0.01, 2, QStringLiteral("Edit general Gradient magnitude threshold"),
                                &lab_GradientTreshold, "lab_GradientTreshold");
  // The row after the last one in use gets the stretch and so pushes the rows above it together. A
  // control added in row 4 would take the stretch itself, so this number has to grow with the
  // rows. The other grid pages follow the same rule.
  grid->setRowStretch(4, 1);
  return page;
}

// Builds the page for the DVR settings: a preview of the transfer function on top, then the
// reflection values, the two depth cueing constants and the buttons. The number fields come from
// field() with fixed row numbers, so a new row in the middle means renumbering the ones below it.
QWidget* Neu::buildDvrTab() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  lab_DVRTitle = named(new QLabel(QStringLiteral("Preview of Transferfunction:"), page), "lab_DVRTitle");
  // The same panel class is used twice, once for the opacity curve and once for the colour band.
  // Both are fixed at 170 pixels wide and centred, so a point on the curve lies straight above its
  // colour in the band; a change of one width has to be made to the other too.
  pan_TFPreview = named(new TFPreviewPanel(TFPreviewPanel::Kind::OpacityCurve, page), "pan_TFPreview");
  pan_TFPreview->setFixedSize(170, 88);
  pan_TFPreview->setToolTip(QStringLiteral("Click for edit Transfer Function"));
  pan_TFPreview->setAccessibleName(QStringLiteral("Click for edit Transfer Function"));
  pan_TFPreviewColor = named(new TFPreviewPanel(TFPreviewPanel::Kind::ColorBand, page), "pan_TFPreviewColor");
  pan_TFPreviewColor->setFixedSize(170, 15);
  pan_TFPreviewColor->setAccessibleName(QStringLiteral("Colour band of the transfer function"));
  grid->addWidget(lab_DVRTitle, 0, 0, 1, 2);
  grid->addWidget(pan_TFPreview, 1, 0, 1, 2, Qt::AlignHCenter);
  grid->addWidget(pan_TFPreviewColor, 2, 0, 1, 2, Qt::AlignHCenter);
  nud_Ambient = field(grid, 3, "nud_Ambient", QStringLiteral("Ambient reflection:"), 0, 1, 0.01, 2,
                      QStringLiteral("Edit Ambient coefficient"));
  nud_Diffuse = field(grid, 4, "nud_Diffuse", QStringLiteral("Diffuse reflection:"), 0, 1, 0.01, 2,
                      QStringLiteral("Edit Diffuse coefficient"));
  nud_Specular = field(grid, 5, "nud_Specular", QStringLiteral("Specular reflection:"), 0, 1, 0.01, 2,
                       QStringLiteral("Edit Specular coefficient"));
  // Whole numbers from 0 to 999: the step is 1 and no decimals are shown, unlike the three
  // coefficients above, which run from 0 to 1 in steps of 0.01.
  nud_SpExponent = field(grid, 6, "nud_SpExponent", QStringLiteral("Specular exponent:"), 0, 999, 1, 0,
                         QStringLiteral("Edit Specular Exponent"));
  lab_DepthCueing = named(new QLabel(QStringLiteral("Depth Cueing Properties:"), page), "lab_DepthCueing");
  grid->addWidget(lab_DepthCueing, 7, 0, 1, 2);
  // K1 starts its range at 0.1 and so cannot be set to 0 here, while K2 can. Both step by 0.1 but
  // show two decimals, so a value between the steps, such as 0.25, can still be entered by hand.
  nud_DepthK1 = field(grid, 8, "nud_DepthK1", QStringLiteral("K1:"), 0.1, 1, 0.1, 2,
                      QStringLiteral("Edit first constant for Depth Cueing"));
  nud_DepthK2 = field(grid, 9, "nud_DepthK2", QStringLiteral("K2:"), 0, 1, 0.1, 2,
                      QStringLiteral("Edit second constant for Depth Cueing"));
  but_DVRAssign = button(page, "but_DVRAssign", QStringLiteral("Assign Features"),
                         QStringLiteral("Set new features to DVR Renderer"));
  but_DVRReset = button(page, "but_DVRReset", QStringLiteral("Reset"),
                        QStringLiteral("Set DVR Renderer to default status"));
  grid->addWidget(but_DVRAssign, 10, 0);
  grid->addWidget(but_DVRReset, 10, 1);
  grid->setRowStretch(11, 1);
  return page;
}

// Builds the page for the MIP settings. As on the sampling page, the threshold has a text field
// and a slider that this method does not link. The base colour needs a button to choose it and a
// swatch to show it.
QWidget* Neu::buildMipTab() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  rab_MipTFClassification = named(new QRadioButton(QStringLiteral("Transfer Function Classification"), page),
                                  "rab_MipTFClassification");
  rab_MipLinClassification =
      named(new QRadioButton(QStringLiteral("Linear Classification"), page), "rab_MipLinClassification");
  // Linear classification is the start choice. One button has to be checked at the start, since an
  // exclusive group may begin with none checked and would then give no answer about the mode.
  rab_MipLinClassification->setChecked(true);
  lab_MipNote = named(
      new QLabel(QStringLiteral("Note: Only the opacity of the transfer function modifies the final image."),
                 page),
      "lab_MipNote");
  lab_MipNote->setWordWrap(true);
  but_MipTransferFunc = button(page, "but_MipTransferFunc", QStringLiteral("Edit Transfer Function"));
  lab_MipThreshold = named(new QLabel(QStringLiteral("LMDensP - Threshold:"), page), "lab_MipThreshold");
  tex_MipThreshold = named(new EnterLineEdit(page), "tex_MipThreshold");
  tex_MipThreshold->setToolTip(QStringLiteral("Edit LMIP threshold"));
  tex_MipThreshold->setAccessibleName(QStringLiteral("LMDensP - Threshold:"));
  tex_MipThreshold->setFixedWidth(50);
  // The slider runs from 0 in units of its own, with a tick and a page step of 128. It therefore
  // moves in much larger jumps than the LMIP sliders on the next two pages, which use 5, and its
  // values cannot be mixed with theirs.
  trb_MipThreshold = track(page, "trb_MipThreshold", 0, ControlValues::MIPTRACKMAX, 128,
                           QStringLiteral("Choose LMIP threshold"));
  but_MipColor =
      button(page, "but_MipColor", QStringLiteral("Choose Color"), QStringLiteral("Choose MIP Base Color"));
  // The swatch does not know the colour dialog's start colour. Whoever sets the base colour has to
  // update the swatch and the dialog separately.
  lab_MipColor = swatch(page, "lab_MipColor", QStringLiteral("Display of current Base Color"));
  but_MipAssign = button(page, "but_MipAssign", QStringLiteral("Assign Features"),
                         QStringLiteral("Set new features to MIP Renderer"));
  but_MipReset = button(page, "but_MipReset", QStringLiteral("Reset"),
                        QStringLiteral("Set MIP Renderer to default status"));
  // The group makes the two buttons exclude each other whatever else is put on the page. It is a
  // plain QObject owned by the page and takes no part in the layout, so the buttons still have to
  // be added to the grid below.
  auto* group = new QButtonGroup(page);
  group->addButton(rab_MipTFClassification);
  group->addButton(rab_MipLinClassification);
  grid->addWidget(rab_MipTFClassification, 0, 0, 1, 2);
  grid->addWidget(rab_MipLinClassification, 1, 0, 1, 2);
  grid->addWidget(lab_MipNote, 2, 0, 1, 2);
  grid->addWidget(but_MipTransferFunc, 3, 0, 1, 2);
  grid->addWidget(lab_MipThreshold, 4, 0);
  grid->addWidget(tex_MipThreshold, 4, 1);
  grid->addWidget(trb_MipThreshold, 5, 0, 1, 2);
  grid->addWidget(but_MipColor, 6, 0);
  grid->addWidget(lab_MipColor, 6, 1);
  grid->addWidget(but_MipAssign, 7, 0);
  grid->addWidget(but_MipReset, 7, 1);
  grid->setRowStretch(8, 1);
  return page;
}

// Builds the page for the Tone settings. Rows 0 to 4 choose between the two ways of compositing,
// each followed by its own values: the transfer function's button and share for DVR, the threshold
// for LMIP. The rest holds the gradient limit and the warm and cold base colours with their
// weights.
QWidget* Neu::buildToneTab() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  rab_ToneDvr = named(new QRadioButton(QStringLiteral("DVR Compositing:"), page), "rab_ToneDvr");
  rab_ToneDvr->setToolTip(QStringLiteral("Choose DVR Composition for current Tone Renderer"));
  but_ToneTransferFunc = button(page, "but_ToneTransferFunc", QStringLiteral("Edit TF"),
                                QStringLiteral("Edit Transfer Function for Composition"));
  grid->addWidget(rab_ToneDvr, 0, 0);
  grid->addWidget(but_ToneTransferFunc, 0, 1);
  nud_ToneKTF = field(grid, 1, "nud_ToneKTF", QStringLiteral("Anteil TF:"), 0, 1, 0.05, 2,
                      QStringLiteral("Edit influence of choosen Transfer Function"));
  rab_ToneLMip = named(new QRadioButton(QStringLiteral("LMIP Compositing:"), page), "rab_ToneLMip");
  rab_ToneLMip->setToolTip(QStringLiteral("Choose MIP Composition for current Tone Renderer"));
  // LMIP is the start choice here and on the contour page. Nothing on this page disables the
  // fields of the way that is not chosen, so both sets of values can be edited at the start.
  rab_ToneLMip->setChecked(true);
  grid->addWidget(rab_ToneLMip, 2, 0, 1, 2);
  lab_ToneThreshold = named(new QLabel(QStringLiteral("LMIP - Threshold:"), page), "lab_ToneThreshold");
  tex_ToneThreshold = named(new EnterLineEdit(page), "tex_ToneThreshold");
  tex_ToneThreshold->setToolTip(QStringLiteral("Edit LMIP threshold"));
  tex_ToneThreshold->setAccessibleName(QStringLiteral("LMIP - Threshold:"));
  tex_ToneThreshold->setFixedWidth(50);
  trb_ToneThreshold = track(page, "trb_ToneThreshold", 0, ControlValues::LMIPTRACKMAX, 5,
                            QStringLiteral("Choose LMIP threshold"));
  grid->addWidget(lab_ToneThreshold, 3, 0);
  grid->addWidget(tex_ToneThreshold, 3, 1);
  grid->addWidget(trb_ToneThreshold, 4, 0, 1, 2);
  // A step of 0.02 crosses the range from 0 to 1 in 50 clicks, while the two weights below need 20
  // with their step of 0.05.
  nud_ToneGradient = field(grid, 5, "nud_ToneGradient", QStringLiteral("Gradient Magnitude:"), 0, 1, 0.02, 2,
                           QStringLiteral("Edit Tone Gradient magnitude threshold"));
  nud_ToneKW = field(grid, 6, "nud_ToneKW", QStringLiteral("Influence K_W:"), 0, 1, 0.05, 2,
                     QStringLiteral("Edit infuluence of Warm Base Color"));
  nud_ToneKC = field(grid, 7, "nud_ToneKC", QStringLiteral("Influence K_C:"), 0, 1, 0.05, 2,
                     QStringLiteral("Edit infuluence of Cold Base Color"));
  but_ToneColWarm = button(page, "but_ToneColWarm", QStringLiteral("Choose Warm Color"),
                           QStringLiteral("Choose Warm Base Color"));
  lab_ToneColWarm = swatch(page, "lab_ToneColWarm", QStringLiteral("Display of current Warm Base Color"));
  but_ToneColCold = button(page, "but_ToneColCold", QStringLiteral("Choose Cold Color"),
                           QStringLiteral("Choose Cold Base Color"));
  lab_ToneColCold = swatch(page, "lab_ToneColCold", QStringLiteral("Display of current Cold Base Color"));
  grid->addWidget(but_ToneColWarm, 8, 0);
  grid->addWidget(lab_ToneColWarm, 8, 1);
  grid->addWidget(but_ToneColCold, 9, 0);
  grid->addWidget(lab_ToneColCold, 9, 1);
  but_ToneAssign = button(page, "but_ToneAssign", QStringLiteral("Assign Features"),
                          QStringLiteral("Set new features to Tone Renderer"));
  but_ToneReset = button(page, "but_ToneReset", QStringLiteral("Reset"),
                         QStringLiteral("Set Tone Renderer to default status"));
  grid->addWidget(but_ToneAssign, 10, 0);
  grid->addWidget(but_ToneReset, 10, 1);
  grid->setRowStretch(11, 1);
  // The two radio buttons are three rows apart in effect, with other controls between them, so the
  // group states that they form one choice. It is made last here, after LMIP has been checked, and
  // takes over that state.
  auto* group = new QButtonGroup(page);
  group->addButton(rab_ToneDvr);
  group->addButton(rab_ToneLMip);
  return page;
}

// Builds the page for the contour settings. Rows 0 to 5 follow the Tone page, with the same
// ranges, steps and start choice, but with widgets of their own, so the two pages keep separate
// values. A change to those shared rows usually has to be made on both pages.
QWidget* Neu::buildContourTab() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  rab_ContourDvr = named(new QRadioButton(QStringLiteral("DVR Compositing:"), page), "rab_ContourDvr");
  rab_ContourDvr->setToolTip(QStringLiteral("Choose DVR Composition for current Contour Renderer"));
  but_ContourTransferFunc = button(page, "but_ContourTransferFunc", QStringLiteral("Edit TF"),
                                   QStringLiteral("Edit Transfer Function for Composition"));
  grid->addWidget(rab_ContourDvr, 0, 0);
  grid->addWidget(but_ContourTransferFunc, 0, 1);
  nud_ContourKTF = field(grid, 1, "nud_ContourKTF", QStringLiteral("Anteil TF:"), 0, 1, 0.05, 2,
                         QStringLiteral("Edit influence of choosen Transfer Function"));
  rab_ContourLMip = named(new QRadioButton(QStringLiteral("LMIP Compositing:"), page), "rab_ContourLMip");
  rab_ContourLMip->setToolTip(QStringLiteral("Choose MIP Composition for current Contour Renderer"));
  rab_ContourLMip->setChecked(true);
  grid->addWidget(rab_ContourLMip, 2, 0, 1, 2);
  lab_ContourThreshold = named(new QLabel(QStringLiteral("LMIP - Threshold:"), page), "lab_ContourThreshold");
  tex_ContourThreshold = named(new EnterLineEdit(page), "tex_ContourThreshold");
  tex_ContourThreshold->setToolTip(QStringLiteral("Edit LMIP threshold"));
  tex_ContourThreshold->setAccessibleName(QStringLiteral("LMIP - Threshold:"));
  tex_ContourThreshold->setFixedWidth(50);
  trb_ContourThreshold = track(page, "trb_ContourThreshold", 0, ControlValues::LMIPTRACKMAX, 5,
                               QStringLiteral("Choose LMIP threshold"));
  grid->addWidget(lab_ContourThreshold, 3, 0);
  grid->addWidget(tex_ContourThreshold, 3, 1);
  grid->addWidget(trb_ContourThreshold, 4, 0, 1, 2);
  nud_ContourGradient = field(grid, 5, "nud_ContourGradient", QStringLiteral("Gradient Magnitude:"), 0, 1,
                              0.02, 2, QStringLiteral("Edit Contour Gradient magnitude threshold"));
  // The exponent starts at 1 and takes whole numbers up to 20, so neither 0 nor a negative power
  // can be entered here.
  nud_ContourExponent = field(grid, 6, "nud_ContourExponent", QStringLiteral("Exponent:"), 1, 20, 1, 0,
                              QStringLiteral("Edit Contour Gradient Expontent"));
  but_ContourColor = button(page, "but_ContourColor", QStringLiteral("Choose Color"),
                            QStringLiteral("Choose Contour Base Color"));
  lab_ContourColor = swatch(page, "lab_ContourColor", QStringLiteral("Display of current Base Color"));
  grid->addWidget(but_ContourColor, 7, 0);
  grid->addWidget(lab_ContourColor, 7, 1);
  but_ContourAssign = button(page, "but_ContourAssign", QStringLiteral("Assign Features"),
                             QStringLiteral("Set new features to Contour Renderer"));
  but_ContourReset = button(page, "but_ContourReset", QStringLiteral("Reset"),
                            QStringLiteral("Set Contour Renderer to default status"));
  grid->addWidget(but_ContourAssign, 8, 0);
  grid->addWidget(but_ContourReset, 8, 1);
  grid->setRowStretch(9, 1);
  auto* group = new QButtonGroup(page);
  group->addButton(rab_ContourDvr);
  group->addButton(rab_ContourLMip);
  return page;
}

// Builds the importance controls in a group box instead of a tab page. The box is made without a
// parent and passes to the panel when the caller adds it to the panel's layout. It is also kept in
// a member, so the returned pointer and grb_Pramo are the same object.
QGroupBox* Neu::buildImportanceGroup() {
  grb_Pramo = named(new QGroupBox(QStringLiteral("Importance Control")), "grb_Pramo");
  auto* grid = new QGridLayout(grb_Pramo);
  chb_Pramo = named(new QCheckBox(QStringLiteral("Activate Pramo"), grb_Pramo), "chb_Pramo");
  grid->addWidget(chb_Pramo, 0, 0, 1, 2);
  lab_PramoObject = named(new QLabel(QStringLiteral("Object:"), grb_Pramo), "lab_PramoObject");
  cob_PramoObject = named(new QComboBox(grb_Pramo), "cob_PramoObject");
  // The width of the list follows a minimum of 6 characters instead of the longest entry. Without
  // this a long object name would widen the list beyond the narrow dock, whose panel cannot be
  // scrolled sideways. The two lists below and the object list of the rendering group do the same.
  cob_PramoObject->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cob_PramoObject->setMinimumContentsLength(6);
  cob_PramoObject->setAccessibleName(QStringLiteral("Object:"));
  lab_PramoObject->setBuddy(cob_PramoObject);
  // Made directly instead of through field(), because it has no label of its own: it stands in
  // column 1 under the object list. So the width of 62 and the accessible name, which field()
  // would have given it, are set by hand. It takes whole numbers from 0 to 20.
  nud_PramoObjectImportance = named(new DecimalSpinBox(0, 20, 1, 0, grb_Pramo), "nud_PramoObjectImportance");
  nud_PramoObjectImportance->setFixedWidth(62);
  nud_PramoObjectImportance->setAccessibleName(QStringLiteral("Importance"));
  grid->addWidget(lab_PramoObject, 1, 0);
  grid->addWidget(cob_PramoObject, 1, 1);
  grid->addWidget(nud_PramoObjectImportance, 2, 1);
  lab_PramoCompositing = named(new QLabel(QStringLiteral("Compositing:"), grb_Pramo), "lab_PramoCompositing");
  // The list is created empty, like the lists for the object and the modulation. Their entries
  // have to come from the code that knows the choices.
  cob_PramoCompositing = named(new QComboBox(grb_Pramo), "cob_PramoCompositing");
  cob_PramoCompositing->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cob_PramoCompositing->setMinimumContentsLength(6);
  cob_PramoCompositing->setAccessibleName(QStringLiteral("Compositing:"));
  lab_PramoCompositing->setBuddy(cob_PramoCompositing);
  grid->addWidget(lab_PramoCompositing, 3, 0);
  grid->addWidget(cob_PramoCompositing, 3, 1);
  lab_PramoModulation = named(new QLabel(QStringLiteral("Modulation:"), grb_Pramo), "lab_PramoModulation");
  cob_PramoModulation = named(new QComboBox(grb_Pramo), "cob_PramoModulation");
  cob_PramoModulation->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cob_PramoModulation->setMinimumContentsLength(6);
  cob_PramoModulation->setAccessibleName(QStringLiteral("Modulation:"));
  lab_PramoModulation->setBuddy(cob_PramoModulation);
  grid->addWidget(lab_PramoModulation, 4, 0);
  grid->addWidget(cob_PramoModulation, 4, 1);
  // From 0.1 to 100 with one decimal, so the smallest step matches the smallest digit shown and 0
  // is out of reach. The empty string means that this field and the next have no tool tip.
  nud_PramoCountersinkSlope =
      field(grid, 5, "nud_PramoCountersinkSlope", QStringLiteral("C_Slope:"), 0.1, 100, 0.1, 1, QString(),
            &lab_PramoCountersinkSlope, "lab_PramoCountersinkSlope");
  nud_PramoGScale = field(grid, 6, "nud_PramoGScale", QStringLiteral("G_Scale"), 0.1, 100, 0.1, 1, QString(),
                          &lab_PramoGScale, "lab_PramoGScale");
  // Both values start at 1 instead of at whatever the box would begin with. Set them before
  // signals are connected, as happens here at building time, or the change would look like input
  // from the user.
  nud_PramoCountersinkSlope->setValue(1.0);
  nud_PramoGScale->setValue(1.0);
  but_PramoAssign = button(grb_Pramo, "but_PramoAssign", QStringLiteral("Assign Features"),
                           QStringLiteral("Set new features to DVR Renderer"));
  but_PramoReset = button(grb_Pramo, "but_PramoReset", QStringLiteral("Reset"),
                          QStringLiteral("Set DVR Renderer to default status"));
  grid->addWidget(but_PramoAssign, 7, 0);
  grid->addWidget(but_PramoReset, 7, 1);
  return grb_Pramo;
}

// Builds the dock on the left from the outside in: the dock holds one widget with a menu bar and a
// scroll area, and the scroll area holds the panel with three group boxes. It calls the methods
// for the tab pages and for the importance group, so their members exist once this method has run,
// and not before.
void Neu::buildRenderControls() {
  ctb_RenderControl = named(new QDockWidget(QStringLiteral("Render Controls"), this), "ctb_RenderControl");
  // With no features the dock cannot be closed, moved or floated, so its fixed width of 225 pixels
  // can be relied on by the sizes set further down.
  ctb_RenderControl->setFeatures(QDockWidget::NoDockWidgetFeatures);
  ctb_RenderControl->setAllowedAreas(Qt::LeftDockWidgetArea);
  ctb_RenderControl->setFixedWidth(225);
  ctb_RenderControl->setMinimumHeight(284);

  // A dock takes a single widget, so this holder joins the menu bar and the scroll area. Its
  // margins and spacing are 0 so that the bar touches the dock's edges like a real menu bar.
  auto* holder = new QWidget;
  auto* outer = new QVBoxLayout(holder);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // The container bar's three drop-down menus.
  auto* bar = named(new QMenuBar(holder), "ctb_RenderControlMenus");
  // On platforms with a global menu bar, such as macOS, a native bar would leave the dock and
  // compete with the window's main menu. This keeps it inside the panel.
  bar->setNativeMenuBar(false);
  QMenu* interpolation = bar->addMenu(QStringLiteral("Interpolation"));
  QMenu* density = interpolation->addMenu(QStringLiteral("Density Interpolation by"));
  // Start marks: trilinear for density and gradient, nearest neighbour for the voxel id. The
  // status bar's first texts, "Density: TL", "Gradient: TL" and "VoxelID: NN", say the same, so a
  // changed start mark needs a changed text in buildStatusBar. The pairs are put in no action
  // group here.
  subItem_DensityNN = action(this, "subItem_DensityNN", QStringLiteral("Nearest Neighbour"), {}, true);
  subItem_DensityTL = action(this, "subItem_DensityTL", QStringLiteral("TriLinear"), {}, true, true);
  density->addActions({subItem_DensityNN, subItem_DensityTL});
  QMenu* gradient = interpolation->addMenu(QStringLiteral("Gradient Interpolation by"));
  subItem_GradientNN = action(this, "subItem_GradientNN", QStringLiteral("Nearest Neighbour"), {}, true);
  subItem_GradientTL = action(this, "subItem_GradientTL", QStringLiteral("TriLinear"), {}, true, true);
  gradient->addActions({subItem_GradientNN, subItem_GradientTL});
  QMenu* voxel = interpolation->addMenu(QStringLiteral("VoxelID Interpolation by"));
  subItem_VoxelIDNN = action(this, "subItem_VoxelIDNN", QStringLiteral("Nearest Neighbour"), {}, true, true);
  subItem_VoxelIDTL = action(this, "subItem_VoxelIDTL", QStringLiteral("TriLinear"), {}, true);
  voxel->addActions({subItem_VoxelIDNN, subItem_VoxelIDTL});
  // Both entries start unchecked, which fits the start state: the three modes are mixed, so
  // neither "all nearest" nor "all trilinear" is true.
  subItem_NNForAll = action(this, "subItem_NNForAll", QStringLiteral("Nearest Neighbour for all"), {}, true);
  subItem_TLForAll = action(this, "subItem_TLForAll", QStringLiteral("TriLinear for all"), {}, true);
  interpolation->addActions({subItem_NNForAll, subItem_TLForAll});
  QMenu* estimation = bar->addMenu(QStringLiteral("Gradient"));
  // The regression is marked at the start, and buildStatusBar shows "4DLinReg" to match.
  subItem_CentralDifferences =
      action(this, "subItem_CentralDifferences", QStringLiteral("by Central Differences"), {}, true);
  subItem_4DRegression =
      action(this, "subItem_4DRegression", QStringLiteral("by 4D Regression"), {}, true, true);
  estimation->addActions({subItem_CentralDifferences, subItem_4DRegression});
  QMenu* type = bar->addMenu(QStringLiteral("Type"));
  // A QMenu does not show the tool tips of its entries by default. The tip on the disabled
  // hardware entry tells the user why it cannot be chosen, so it has to be turned on for this
  // menu.
  type->setToolTipsVisible(true);
  subItem_SoftwareRenderer =
      action(this, "subItem_SoftwareRenderer", QStringLiteral("Software Renderer"), {}, true, true);
  subItem_HardwareRenderer =
      action(this, "subItem_HardwareRenderer", QStringLiteral("Hardware Renderer"), {}, true);
  // No hardware renderer exists; choosing one would leave the window rendering for ever.
  subItem_HardwareRenderer->setEnabled(false);
  subItem_HardwareRenderer->setToolTip(QStringLiteral("No hardware renderer is available"));
  type->addActions({subItem_SoftwareRenderer, subItem_HardwareRenderer});
  outer->addWidget(bar);

  auto* scroll = named(new QScrollArea(holder), "ctb_RenderControlPanel");
  // The panel follows the width of the view instead of keeping its own size. Since the horizontal
  // scroll bar is off, whatever is wider than the view is cut off and cannot be reached, which is
  // why the widths in the tab pages are fixed and small.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* panel = new QWidget;
  // The dock's fixed width holds its texts in the small size of a desktop's dialog font.
  QFont small = panel->font();
  // A size in pixels, unlike one in points, does not change with the screen's resolution setting,
  // so the texts keep their proportion to the dock's width in pixels.
  small.setPixelSize(10);
  // Child widgets inherit the font. This also reaches the tab pages, which are created without a
  // parent and take it on when they are added to their tab widget.
  panel->setFont(small);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(2, 2, 2, 2);

  grb_Rendering = named(new QGroupBox(QStringLiteral("Rendering Quality"), panel), "grb_Rendering");
  auto* quality = new QVBoxLayout(grb_Rendering);
  tab_RenderingQuality = named(new QTabWidget(grb_Rendering), "tab_RenderingQuality");
  tab_RenderingQuality->addTab(buildBasicsTab(), QStringLiteral("Basics"));
  tab_RenderingQuality->addTab(buildOptimationTab(), QStringLiteral("Optimation"));
  // The tool tips are set by index and so must follow the addTab calls and their order: 0 is
  // Basics, 1 is Optimation. A tip for an index that does not exist yet is ignored.
  tab_RenderingQuality->setTabToolTip(0, QStringLiteral("Use Basic rendering settings"));
  tab_RenderingQuality->setTabToolTip(1, QStringLiteral("Use optimation rendering settings"));
  quality->addWidget(tab_RenderingQuality);
  but_Render =
      button(grb_Rendering, "but_Render", QStringLiteral("Render Volume"), QStringLiteral("Start rendering"));
  but_Render->setIcon(themeIcon("media-playback-start", "render.svg"));
  quality->addWidget(but_Render);
  layout->addWidget(grb_Rendering);

  grb_RenderControl = named(new QGroupBox(QStringLiteral("Rendering Control"), panel), "grb_RenderControl");
  auto* control = new QGridLayout(grb_RenderControl);
  chb_TwoLevelVR = named(new QCheckBox(QStringLiteral("Activate Two-Level-Rendering"), grb_RenderControl),
                         "chb_TwoLevelVR");
  control->addWidget(chb_TwoLevelVR, 0, 0, 1, 4);
  lab_TransObj = named(new QLabel(QStringLiteral("Object:"), grb_RenderControl), "lab_TransObj");
  cob_TransObj = named(new QComboBox(grb_RenderControl), "cob_TransObj");
  cob_TransObj->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cob_TransObj->setMinimumContentsLength(6);
  cob_TransObj->setAccessibleName(QStringLiteral("Object:"));
  lab_TransObj->setBuddy(cob_TransObj);
  // Two small tool buttons share the row with the object list. They show just an icon, so each
  // gets its tip as the spoken name as well.
  but_LoadMaskFile = named(new QToolButton(grb_RenderControl), "but_LoadMaskFile");
  but_LoadMaskFile->setIcon(themeIcon("list-add", "mask.svg"));
  but_LoadMaskFile->setToolTip(QStringLiteral("Add a new object"));
  but_LoadMaskFile->setAccessibleName(QStringLiteral("Add a new object"));
  but_DeleteVolumeObject = named(new QToolButton(grb_RenderControl), "but_DeleteVolumeObject");
  but_DeleteVolumeObject->setIcon(themeIcon("edit-delete", "delete.svg"));
  but_DeleteVolumeObject->setToolTip(QStringLiteral("Delete the selected object"));
  but_DeleteVolumeObject->setAccessibleName(QStringLiteral("Delete the selected object"));
  control->addWidget(lab_TransObj, 1, 0);
  control->addWidget(cob_TransObj, 1, 1);
  control->addWidget(but_LoadMaskFile, 1, 2);
  control->addWidget(but_DeleteVolumeObject, 1, 3);
  // Column 1 holds the object list and gets the width that is left over, so the label and the two
  // buttons stay at their natural size. The check box above and the tabs below span all four
  // columns.
  control->setColumnStretch(1, 1);
  tab_RenderControl = named(new QTabWidget(grb_RenderControl), "tab_RenderControl");
  // Without scroll buttons the tab bar cannot hide tabs behind arrows, so the four titles must be
  // short enough to fit side by side in the panel.
  tab_RenderControl->setUsesScrollButtons(false);
  tab_RenderControl->tabBar()->setExpanding(true);
  // The order fixes the indexes: 0 DVR, 1 MIP, 2 Tone, 3 Contour. The tool tips below use these
  // numbers, and so must code that turns the current tab into a renderer. A new tab is best added
  // at the end, as one inserted earlier shifts the others.
  tab_RenderControl->addTab(buildDvrTab(), QStringLiteral("DVR"));
  tab_RenderControl->addTab(buildMipTab(), QStringLiteral("MIP"));
  tab_RenderControl->addTab(buildToneTab(), QStringLiteral("Tone"));
  tab_RenderControl->addTab(buildContourTab(), QStringLiteral("Contour"));
  tab_RenderControl->setTabToolTip(0, QStringLiteral("Use the DVR Shader model"));
  tab_RenderControl->setTabToolTip(1, QStringLiteral("Use the MIP (LMIP) Shader model"));
  tab_RenderControl->setTabToolTip(2, QStringLiteral("Use the Tone Shader model"));
  tab_RenderControl->setTabToolTip(3, QStringLiteral("Use the Contour Shader model"));
  control->addWidget(tab_RenderControl, 2, 0, 1, 4);
  layout->addWidget(grb_RenderControl);
  layout->addWidget(buildImportanceGroup());
  // Keeps the three group boxes at the top when the window is taller than they need; otherwise the
  // spare height would be spread among them.
  layout->addStretch();
  // Of the dock's 225 pixels this leaves 20 beside the panel, room for the vertical scroll bar.
  // Making the dock wider has no effect on the controls unless this limit grows with it.
  panel->setMaximumWidth(205);
  // The scroll area takes ownership of the panel here. The panel's layout must already be in place
  // at this point, because a layout added after setWidget would leave the contents invisible. The
  // same holds for the holder and the dock two lines below.
  scroll->setWidget(panel);
  outer->addWidget(scroll);
  ctb_RenderControl->setWidget(holder);
  addDockWidget(Qt::LeftDockWidgetArea, ctb_RenderControl);
}

// Fills the status bar with ten sunken panels, from left to right in the order of the calls. Their
// first texts describe the start state set by the other build methods, with no data loaded, and
// have to be replaced by later code when that state changes.
void Neu::buildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("stb_StatusBar"));
  bar->setSizeGripEnabled(false);
  // Makes one panel, adds it to the bar and returns it for its member. It uses addWidget, so a
  // temporary message shown by the bar would cover the panels for as long as it lasts; lasting
  // texts belong in sbp_Status instead.
  const auto panel = [bar](const char* n_Name, int n_Width, bool n_Centred, const QString& n_Text,
                           const QString& n_Tip) {
    auto* label = named(new QLabel(n_Text, bar), n_Name);
    // The panels' widths add up to more than the window is wide: each may give a little.
    label->setMaximumWidth(n_Width);
    // The product is taken first, as 4 / 5 alone is 0 in whole numbers. For 222 this gives 888 / 5
    // = 177, for 130 it gives 104. Over all ten panels the widths add up to 1017 pixels at most
    // and 813 at least, so a wider panel or a new one also raises the smallest width the bar asks
    // for.
    label->setMinimumWidth(n_Width * 4 / 5);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    // The brackets are needed, since | binds tighter than ?:. Without them the centred panels
    // would get just the horizontal flag and lose the vertical centring.
    label->setAlignment((n_Centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    label->setToolTip(n_Tip);
    bar->addWidget(label);
    return label;
  };
  sbp_VolumeDimension = panel("sbp_VolumeDimension", 222, false, QStringLiteral("Dataset Dimension:"),
                              QStringLiteral("Display dimaension of current loaded dataset"));
  sbp_ViewDirection = panel("sbp_ViewDirection", 130, false, QStringLiteral("View:"),
                            QStringLiteral("Display current view direction"));
  sbp_LightDirection = panel("sbp_LightDirection", 130, false, QStringLiteral("Light:"),
                             QStringLiteral("Display current light direction"));
  sbp_RayDistance = panel("sbp_RayDistance", 120, false, QStringLiteral("Ray Distance:"),
                          QStringLiteral("Display current ray distance"));
  // This panel and the four after it show modes in short form and explain them in the tool tip.
  // Text and tip describe the same mode, so an update has to change both. The start values match
  // the entries checked in buildRenderControls.
  sbp_DenityMode = panel("sbp_DenityMode", 70, true, QStringLiteral("Density: TL"),
                         QStringLiteral("Current DensityMode is TriLinear"));
  sbp_GradientMode = panel("sbp_GradientMode", 70, true, QStringLiteral("Gradient: TL"),
                           QStringLiteral("Current GradientMode is TriLinear"));
  sbp_VoxelIDMode = panel("sbp_VoxelIDMode", 70, true, QStringLiteral("VoxelID: NN"),
                          QStringLiteral("Current VoxelIDMode is Nearest Neighbour"));
  sbp_Gradient = panel("sbp_Gradient", 70, true, QStringLiteral("4DLinReg"),
                       QStringLiteral("Current GradientEstimation by 4D Reggression"));
  sbp_RenderMode = panel("sbp_RenderMode", 30, true, QStringLiteral("SW"),
                         QStringLiteral("Software renderer is activated"));
  sbp_Status = panel("sbp_Status", 105, false, QStringLiteral("No data is loaded"),
                     QStringLiteral("Display currentsystem status"));
}

// Creates the file and colour dialogs once, as children of the window, without showing them. Other
// code opens them through their members, so a dialog can be used again and must not be deleted
// after use.
void Neu::buildDialogs() {
  // Shared by the four dialogs that load or save transfer functions and configurations. Two
  // semicolons separate the filters, and the first one is selected when the dialog opens.
  const QString xml = QStringLiteral("xml files (*.xml);;All files (*)");
  // Makes a file dialog for opening or saving. n_Save switches two things together: the accept
  // mode and whether the file must exist. A file to open has to exist, while a file to save may be
  // new.
  const auto fileDialog = [this](const char* n_Name, const QString& n_Title, const QString& n_Filter,
                                 bool n_Save) {
    auto* d = named(new QFileDialog(this, n_Title, QString(), n_Filter), n_Name);
    // Qt's own dialog looks and behaves the same on each platform. This option has to be set
    // before the other properties, because they would otherwise be applied to a native dialog
    // first.
    d->setOption(QFileDialog::DontUseNativeDialog, true);
    d->setAcceptMode(n_Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d->setFileMode(n_Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    return d;
  };
  // Besides .dat files the importer's formats; any file of a DICOM series opens its folder's series.
  openDia_LoadDataFile = fileDialog(
      "openDia_LoadDataFile", QStringLiteral("Load Volumedata (.DAT) File"),
      QStringLiteral("dat files (*.dat);;NIfTI, NRRD and MetaImage files (*.nii *.nii.gz *.hdr *.img *.nrrd "
                     "*.nhdr *.mha *.mhd);;DICOM series (*.dcm);;All files (*)"),
      false);
  // The volume dialog lets a missing file through, so that its check can say so.
  openDia_LoadDataFile->setFileMode(QFileDialog::AnyFile);
  // Unlike the volume dialog above, this one keeps the ExistingFile mode from the helper, so the
  // dialog itself turns down a name that does not exist.
  openDia_LoadMaskFile = fileDialog(
      "openDia_LoadMaskFile", QStringLiteral("Open Mask (.MASK) File"),
      QStringLiteral(
          "mask files (*.mask);;label maps (*.nii *.nii.gz *.hdr *.img *.nrrd *.nhdr *.mha *.mhd);;All "
          "files (*)"),
      false);
  openDia_LoadTransFunc =
      fileDialog("openDia_LoadTransFunc", QStringLiteral("Load Transfer Function"), xml, false);
  openDia_LoadConfigFile =
      fileDialog("openDia_LoadConfigFile", QStringLiteral("Load Confiiguration File"), xml, false);
  saveDia_SaveTransFunc =
      fileDialog("saveDia_SaveTransFunc", QStringLiteral("Save Transfer Function"), xml, true);
  saveDia_SaveConfigFile =
      fileDialog("saveDia_SaveConfigFile", QStringLiteral("Save Configuration File"), xml, true);
  // JPEG is the preselected format because it stands first. The dialog has no default suffix, so a
  // name typed without an extension comes back as typed, and the code that saves has to look at
  // the chosen filter to know the format.
  saveDia_SaveRenderedPicture = fileDialog(
      "saveDia_SaveRenderedPicture", QStringLiteral("Save Rendered Picture"),
      QStringLiteral(
          "JPEG Image (*.jpg);;GIF Image (*.gif);;PNG Image (*.png);;TIFF Image (*.tiff);;BMP Image (*.bmp)"),
      true);

  // Makes a colour dialog with a start colour, again as Qt's own dialog instead of the platform's.
  // The colour set here is just the dialog's; labels and swatches that show the same setting are
  // coloured separately.
  const auto colorDialog = [this](const char* n_Name, const QColor& n_Color) {
    auto* d = named(new QColorDialog(n_Color, this), n_Name);
    d->setOption(QColorDialog::DontUseNativeDialog, true);
    return d;
  };
  // Start colours: black for the background, white for the light and for the MIP and contour base
  // colours, yellow and blue for warm and cold. The renderers' own defaults should agree with
  // them, or a dialog would open with a colour that is not the one in use.
  colDia_BackColor = colorDialog("colDia_BackColor", Qt::black);
  colDia_LightColor = colorDialog("colDia_LightColor", Qt::white);
  colDia_MipColor = colorDialog("colDia_MipColor", Qt::white);
  colDia_ContourColor = colorDialog("colDia_ContourColor", Qt::white);
  colDia_ToneColorWarm = colorDialog("colDia_ToneColorWarm", Qt::yellow);
  colDia_ToneColorCold = colorDialog("colDia_ToneColorCold", Qt::blue);
}

}  // namespace Pramo
