#pragma once

#include <QObject>
#include <QString>
#include <array>

class QFileDialog;
class QWidget;

namespace Pramo {

/// The window's file dialogs. Each opens in the folder that its kind of file was last chosen
/// from, else in the folder the configuration names.
class FileDialogs : public QObject {
 public:
  enum class Kind {
    LoadDataFile,
    LoadMaskFile,
    LoadTransFunc,
    LoadConfigFile,
    SaveTransFunc,
    SaveConfigFile,
    SaveRenderedPicture,
    OpenScene,
    SaveScene
  };
  static constexpr size_t KINDS = 9;

  /// The dialogs belong to n_Window.
  explicit FileDialogs(QWidget* n_Window);

  /// The folders of the configuration (at start and after a configuration was loaded).
  void showConfiguredFolders();
  /// Runs the dialog: the chosen path, or empty when it was cancelled.
  QString choose(Kind n_Kind);
  /// The name the volume dialog holds (the file-path list's selection).
  void selectDataFile(const QString& n_Path);

 private:
  QFileDialog* dialog(Kind n_Kind) const { return m_Dialogs[static_cast<size_t>(n_Kind)]; }
  QFileDialog*& slot(Kind n_Kind) { return m_Dialogs[static_cast<size_t>(n_Kind)]; }
  std::array<QFileDialog*, KINDS> m_Dialogs{};
};

}  // namespace Pramo
