#pragma once

#include <QObject>
#include <array>
#include <cstdint>

class QAction;
class QMenu;
class QMenuBar;

namespace Pramo {

/// The menu bar's items: "&File", "Settings", "Tools" and "&Help".
class MainMenus : public QObject {
 public:
  enum class Item {
    LoadDataFile,
    LoadMaskFile,
    LoadTransFunc,
    SaveTransFunc,
    LoadConfigFile,
    SaveConfigFile,
    SaveRenderedPicture,
    LightColor,
    AbsoluteLightView,
    RelativeLightView,
    BackColor,
    LiveRendering,
    PreviewCanvas,
    PreviewDefaultPosition,
    TransferFuncEditor,
    SliceViewer,
    AnimationEditor,
    About,
    OpenScene,
    SaveScene,
    SaveSceneAs
  };
  static constexpr size_t ITEMS = 21;

  /// Builds the menus on the window's menu bar.
  explicit MainMenus(QMenuBar* n_Bar);

  QAction* item(Item n_Item) const { return m_Items[static_cast<size_t>(n_Item)]; }
  /// The File menu's submenu "Open Recent Scene" (filled by RecentScenes).
  QMenu* recentScenesMenu() const { return m_RecentScenes; }
  /// The menu bar's "Tools" menu.
  QAction* toolsMenu() const { return m_Tools; }

  /// A data set is loaded: the mask and transfer-function items and the data set's tool windows.
  /// "Save Rendered Picture" is disabled either way, until a picture is drawn.
  void showDataLoaded(bool n_Loaded);
  void setPictureSaveable(bool n_On);
  /// 0 absolute, 1 relative light view.
  void showLightViewMode(uint8_t n_Mode);

 private:
  QAction*& slot(Item n_Item) { return m_Items[static_cast<size_t>(n_Item)]; }
  std::array<QAction*, ITEMS> m_Items{};
  QMenu* m_RecentScenes = nullptr;
  QAction* m_Tools = nullptr;
};

}  // namespace Pramo
