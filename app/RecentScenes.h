#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

class QAction;
class QMenu;

namespace Pramo {

/// The submenu "Open Recent Scene": the scene files opened or saved last, the newest first (at
/// most MAXFILES, kept in the settings), and "Clear Recent Scenes".
class RecentScenes : public QObject {
  Q_OBJECT

 public:
  static constexpr int MAXFILES = 8;

  /// Fills n_Menu (owned by the caller) from the settings; the items belong to n_Parent.
  RecentScenes(QMenu* n_Menu, QObject* n_Parent);

  /// The file moves to the top of the list.
  void add(const QString& n_Path);
  void remove(const QString& n_Path);
  QStringList files() const;

 signals:
  void chosen(const QString& n_Path);

 private:
  void store(const QStringList& n_Files);
  void rebuild();

  QMenu* m_Menu;
  std::vector<QAction*> m_Items;
};

}  // namespace Pramo
