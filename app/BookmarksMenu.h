#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <string>
#include <vector>

#include "scene/RenderSetup.h"
#include "scene/Scene.h"

class QAction;
class QMenu;
class QMenuBar;

namespace Pramo {

/// The menu "&View": the six standard views, both directions of each axis (Ctrl+1 to Ctrl+6), and
/// the scene's named bookmarks of camera and light: "Add Bookmark" (Ctrl+K), "Delete Bookmark"
/// with a submenu of the names, and the bookmarks themselves (Alt+1 to Alt+9 for the first nine).
/// It holds the bookmarks; the window places the camera and light when an item is chosen.
class BookmarksMenu : public QObject {
  Q_OBJECT

 public:
  using StandardView = VolumeRenderer::SWVolumeRenderer::RenderSetup::StandardView;

  /// Builds the menu on the bar, before n_Before (at the end when null).
  BookmarksMenu(QMenuBar* n_Bar, QAction* n_Before);

  const std::vector<Scenes::ViewBookmark>& views() const { return m_Views; }
  void setViews(std::vector<Scenes::ViewBookmark> n_Views);
  /// The bookmark of that name, or null.
  const Scenes::ViewBookmark* view(const std::string& n_Name) const;
  /// Adds the bookmark, or replaces the one of its name in its place.
  void putView(const Scenes::ViewBookmark& n_View);
  void removeView(const std::string& n_Name);

  /// The items act only on a loaded data set.
  void showDataLoaded(bool n_Loaded);
  QMenu* menu() const { return m_Menu; }
  QAction* standardViewItem(StandardView n_View) const { return m_Standard[static_cast<size_t>(n_View)]; }

 signals:
  void standardViewChosen(StandardView n_View);
  void viewChosen(const QString& n_Name);
  void addChosen();
  void deleteChosen(const QString& n_Name);

 private:
  void rebuild();

  QMenu* m_Menu;
  QMenu* m_DeleteMenu;
  std::array<QAction*, 6> m_Standard{};
  QAction* m_Add;
  std::vector<QAction*> m_ViewItems;
  std::vector<QAction*> m_DeleteItems;
  std::vector<Scenes::ViewBookmark> m_Views;
  bool m_Loaded = false;
};

}  // namespace Pramo
