/*
 * Builds the View menu and turns a click on an item into a signal; placing the camera and the
 * light is left to the receivers. The constructor makes the fixed items once, while rebuild()
 * discards the bookmark items and makes them anew from m_Views. Changes of the bookmarks and of
 * the loaded state end in rebuild(), so numbers, shortcuts and enabled states follow the stored
 * data. The methods that change the bookmarks send no signal themselves.
 */
#include "app/BookmarksMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>

#include "app/PanelWidgets.h"

namespace Pramo {

using PanelWidgets::action;

namespace {

/// An item's text shows its name as it is (an ampersand is no mnemonic).
QString itemText(const std::string& n_Name) {
  // "R&D" becomes "R&&D", which Qt draws as "R&D"; the signals carry the name without this
  // doubling.
  return QString::fromStdString(n_Name).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

BookmarksMenu::BookmarksMenu(QMenuBar* n_Bar, QAction* n_Before) : QObject(n_Bar) {
  setObjectName(QStringLiteral("bookmarksMenu"));
  m_Menu = new QMenu(QStringLiteral("&View"), n_Bar);
  m_Menu->setObjectName(QStringLiteral("mnu_View"));
  if (n_Before)
    n_Bar->insertMenu(n_Before, m_Menu);
  else
    n_Bar->addMenu(m_Menu);

  struct Standard {
    StandardView view;
    const char* name;
    const char* text;
    const char* keys;
  };
  static constexpr Standard STANDARD[] = {
      {StandardView::AlongX, "subItem_ViewAlongPosX", "Along +X", "Ctrl+1"},
      {StandardView::AlongY, "subItem_ViewAlongPosY", "Along +Y", "Ctrl+2"},
      {StandardView::AlongZ, "subItem_ViewAlongPosZ", "Along +Z", "Ctrl+3"},
      {StandardView::AgainstX, "subItem_ViewAlongNegX", "Along -X", "Ctrl+4"},
      {StandardView::AgainstY, "subItem_ViewAlongNegY", "Along -Y", "Ctrl+5"},
      {StandardView::AgainstZ, "subItem_ViewAlongNegZ", "Along -Z", "Ctrl+6"},
  };
  for (const Standard& s : STANDARD) {
    QAction* item =
        action(this, s.name, QString::fromLatin1(s.text), QKeySequence(QString::fromLatin1(s.keys)));
    // Skips the six characters of "Along ", so "Along +X" leaves "+X"; each text in the table has
    // to begin with them.
    item->setToolTip(QStringLiteral("Place the camera on the standard view ") +
                     QString::fromLatin1(s.text + 6));
    const StandardView view = s.view;
    connect(item, &QAction::triggered, this, [this, view] { emit standardViewChosen(view); });
    // The enum value is the index here and in standardViewItem(), so the six values have to lie
    // within 0 to 5.
    m_Standard[static_cast<size_t>(view)] = item;
    m_Menu->addAction(item);
  }
  m_Menu->addSeparator();
  m_Add = action(this, "subItem_AddBookmark", QStringLiteral("Add Bookmark"),
                 QKeySequence(QStringLiteral("Ctrl+K")));
  connect(m_Add, &QAction::triggered, this, &BookmarksMenu::addChosen);
  m_Menu->addAction(m_Add);
  m_DeleteMenu = m_Menu->addMenu(QStringLiteral("Delete Bookmark"));
  m_DeleteMenu->setObjectName(QStringLiteral("mnu_DeleteBookmark"));
  m_Menu->addSeparator();
  // Comes last because rebuild() uses m_Add, m_DeleteMenu and the standard items. m_Loaded is
  // still false, so they start disabled.
  rebuild();
}

void BookmarksMenu::setViews(std::vector<Scenes::ViewBookmark> n_Views) {
  m_Views = std::move(n_Views);
  rebuild();
}

// The pointer leads into m_Views, so it must not be kept across setViews(), putView() or
// removeView(). Among equal names the first is found.
const Scenes::ViewBookmark* BookmarksMenu::view(const std::string& n_Name) const {
  const auto it = std::find_if(m_Views.begin(), m_Views.end(),
                               [&](const Scenes::ViewBookmark& n_View) { return n_View.Name == n_Name; });
  return it == m_Views.end() ? nullptr : &*it;
}

void BookmarksMenu::putView(const Scenes::ViewBookmark& n_View) {
  const auto it = std::find_if(m_Views.begin(), m_Views.end(),
                               [&](const Scenes::ViewBookmark& v) { return v.Name == n_View.Name; });
  // A replaced bookmark keeps its place and with it its Alt number; a new one goes to the end.
  if (it == m_Views.end())
    m_Views.push_back(n_View);
  else
    *it = n_View;
  rebuild();
}

// Later bookmarks move up: when the first of three goes, the one on Alt+2 takes Alt+1. An unknown
// name leaves the list as it is.
void BookmarksMenu::removeView(const std::string& n_Name) {
  std::erase_if(m_Views, [&](const Scenes::ViewBookmark& v) { return v.Name == n_Name; });
  rebuild();
}

void BookmarksMenu::showDataLoaded(bool n_Loaded) {
  m_Loaded = n_Loaded;
  rebuild();
}

void BookmarksMenu::rebuild() {
  // An item may be the one whose signal is being handled: it goes later, without its name.
  for (QAction* item : m_ViewItems) {
    m_Menu->removeAction(item);
    // The old item lives on until the event loop deletes it, while the new item of the same number
    // takes over this object name.
    item->setObjectName(QString());
    item->deleteLater();
  }
  m_ViewItems.clear();
  for (QAction* item : m_DeleteItems) {
    m_DeleteMenu->removeAction(item);
    item->setObjectName(QString());
    item->deleteLater();
  }
  m_DeleteItems.clear();
  for (QAction* item : m_Standard) item->setEnabled(m_Loaded);
  m_Add->setEnabled(m_Loaded);
  m_DeleteMenu->setEnabled(m_Loaded && !m_Views.empty());
  for (size_t i = 0; i < m_Views.size(); ++i) {
    const QString name = QString::fromStdString(m_Views[i].Name);
    // i = 8 gives Alt+9; from i = 9 on the sequence is empty and the item has no shortcut.
    const QKeySequence keys = i < 9 ? QKeySequence(QStringLiteral("Alt+%1").arg(i + 1)) : QKeySequence();
    const std::string objectName = "subItem_Bookmark" + std::to_string(i + 1);
    QAction* item = action(this, objectName.c_str(), itemText(m_Views[i].Name), keys);
    item->setToolTip(
        QStringLiteral("Place the camera and the light as the bookmark \"%1\" keeps them").arg(name));
    item->setEnabled(m_Loaded);
    // The name is captured by value, since a receiver may change m_Views while this signal is
    // still being handled.
    connect(item, &QAction::triggered, this, [this, name] { emit viewChosen(name); });
    m_Menu->addAction(item);
    m_ViewItems.push_back(item);
    const std::string deleteName = "subItem_DeleteBookmark" + std::to_string(i + 1);
    QAction* remove = action(this, deleteName.c_str(), itemText(m_Views[i].Name));
    connect(remove, &QAction::triggered, this, [this, name] { emit deleteChosen(name); });
    m_DeleteMenu->addAction(remove);
    m_DeleteItems.push_back(remove);
  }
}

}  // namespace Pramo
