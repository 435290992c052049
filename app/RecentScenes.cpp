/*
 * Keeps the list of recent scenes in the settings and mirrors it in a menu. The settings hold the
 * list itself: adding, removing and clearing read or replace it there, and store() then rebuilds
 * the menu items from it. Choosing an item emits only its path; opening the file is left to the
 * receiver.
 */
#include "app/RecentScenes.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

#include "app/PanelWidgets.h"

namespace Pramo {

namespace {
const QString KEY = QStringLiteral("scenes/recent");
}

RecentScenes::RecentScenes(QMenu* n_Menu, QObject* n_Parent) : QObject(n_Parent), m_Menu(n_Menu) {
  setObjectName(QStringLiteral("recentScenes"));
  rebuild();
}

QStringList RecentScenes::files() const {
  QStringList files = QSettings().value(KEY).toStringList();
  // Drops empty entries before the limit is applied, so they take no place from real files.
  files.removeAll(QString());
  while (files.size() > MAXFILES) files.removeLast();
  return files;
}

void RecentScenes::store(const QStringList& n_Files) {
  QSettings().setValue(KEY, n_Files);
  rebuild();
}

void RecentScenes::add(const QString& n_Path) {
  // The absolute path makes a file given once relatively and once in full count as the same entry.
  const QString path = QFileInfo(n_Path).absoluteFilePath();
  QStringList list = files();
  // Removing before prepending avoids duplicates: adding C to A, B, C gives C, A, B.
  list.removeAll(path);
  list.prepend(path);
  while (list.size() > MAXFILES) list.removeLast();
  store(list);
}

void RecentScenes::remove(const QString& n_Path) {
  QStringList list = files();
  list.removeAll(QFileInfo(n_Path).absoluteFilePath());
  // Also removes an entry stored exactly as given, in case it differs from the absolute form.
  list.removeAll(n_Path);
  store(list);
}

void RecentScenes::rebuild() {
  // An item may be the one whose signal is being handled: it goes later, without its name.
  for (QAction* item : m_Items) {
    m_Menu->removeAction(item);
    item->setObjectName(QString());
    item->deleteLater();
  }
  m_Items.clear();
  const QStringList list = files();
  for (int i = 0; i < list.size(); ++i) {
    const QString path = list[i];
    // A single ampersand would mark a shortcut letter in the menu; a doubled one is shown as the
    // character itself.
    QString text = QFileInfo(path).fileName().replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (i < 9) text = QStringLiteral("&%1 ").arg(i + 1) + text;
    const std::string name = "subItem_RecentScene" + std::to_string(i + 1);
    QAction* item = PanelWidgets::action(this, name.c_str(), text);
    item->setToolTip(QDir::toNativeSeparators(path));
    item->setStatusTip(QDir::toNativeSeparators(path));
    connect(item, &QAction::triggered, this, [this, path] { emit chosen(path); });
    m_Menu->addAction(item);
    m_Items.push_back(item);
  }
  if (list.isEmpty()) {
    QAction* none = PanelWidgets::action(this, "subItem_NoRecentScene", QStringLiteral("No recent scenes"));
    none->setEnabled(false);
    m_Menu->addAction(none);
    m_Items.push_back(none);
  }
  QAction* separator = m_Menu->addSeparator();
  // The separator is kept in m_Items too, or each rebuild would leave an old one in the menu.
  m_Items.push_back(separator);
  QAction* clear =
      PanelWidgets::action(this, "subItem_ClearRecentScenes", QStringLiteral("Clear Recent Scenes"));
  clear->setEnabled(!list.isEmpty());
  connect(clear, &QAction::triggered, this, [this] { store({}); });
  m_Menu->addAction(clear);
  m_Items.push_back(clear);
}

}  // namespace Pramo
