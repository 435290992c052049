/*
 * Builds one file dialog per kind of file up front and runs them on demand. The constructor fills
 * the array that the kind indexes, so a dialog keeps its filters and its folder between uses.
 * Folders come from two sources: showConfiguredFolders() sets those of the configuration, and
 * choose() puts the folder remembered in the settings over them just before the dialog opens. An
 * accepted choice updates that memory, which loading and saving of the same kind of file share.
 */
#include "app/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

#include "app/PanelWidgets.h"
#include "volume/DataLoader.h"

namespace Pramo {

using PanelWidgets::named;
using Volume::DataLoader;

FileDialogs::FileDialogs(QWidget* n_Window) : QObject(n_Window) {
  setObjectName(QStringLiteral("fileDialogs"));
  const QString xml = QStringLiteral("xml files (*.xml);;All files (*)");
  // The window becomes the parent of the dialog and so deletes it. AnyFile lets a save dialog take
  // a name that does not exist yet, while ExistingFile makes an open dialog refuse one.
  const auto fileDialog = [n_Window](const char* n_Name, const QString& n_Title, const QString& n_Filter,
                                     bool n_Save) {
    auto* d = named(new QFileDialog(n_Window, n_Title, QString(), n_Filter), n_Name);
    d->setOption(QFileDialog::DontUseNativeDialog, true);
    d->setAcceptMode(n_Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d->setFileMode(n_Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    return d;
  };
  // Besides .dat files the importer's formats; any file of a DICOM series opens its folder's series.
  slot(Kind::LoadDataFile) = fileDialog(
      "openDia_LoadDataFile", QStringLiteral("Load Volumedata (.DAT) File"),
      QStringLiteral("dat files (*.dat);;NIfTI, NRRD and MetaImage files (*.nii *.nii.gz *.hdr *.img *.nrrd "
                     "*.nhdr *.mha *.mhd);;DICOM series (*.dcm);;All files (*)"),
      false);
  // The volume dialog lets a missing file through, so that its check can say so.
  slot(Kind::LoadDataFile)->setFileMode(QFileDialog::AnyFile);
  slot(Kind::LoadMaskFile) = fileDialog(
      "openDia_LoadMaskFile", QStringLiteral("Open Mask (.MASK) File"),
      QStringLiteral(
          "mask files (*.mask);;label maps (*.nii *.nii.gz *.hdr *.img *.nrrd *.nhdr *.mha *.mhd);;All "
          "files (*)"),
      false);
  slot(Kind::LoadTransFunc) =
      fileDialog("openDia_LoadTransFunc", QStringLiteral("Load Transfer Function"), xml, false);
  slot(Kind::LoadConfigFile) =
      fileDialog("openDia_LoadConfigFile", QStringLiteral("Load Confiiguration File"), xml, false);
  slot(Kind::SaveTransFunc) =
      fileDialog("saveDia_SaveTransFunc", QStringLiteral("Save Transfer Function"), xml, true);
  slot(Kind::SaveConfigFile) =
      fileDialog("saveDia_SaveConfigFile", QStringLiteral("Save Configuration File"), xml, true);
  slot(Kind::SaveRenderedPicture) = fileDialog(
      "saveDia_SaveRenderedPicture", QStringLiteral("Save Rendered Picture"),
      QStringLiteral(
          "JPEG Image (*.jpg);;GIF Image (*.gif);;PNG Image (*.png);;TIFF Image (*.tiff);;BMP Image (*.bmp)"),
      true);
  const QString scenes = QStringLiteral("Pramo scenes (*.pramo);;All files (*)");
  slot(Kind::OpenScene) = fileDialog("openDia_OpenScene", QStringLiteral("Open Scene"), scenes, false);
  slot(Kind::SaveScene) = fileDialog("saveDia_SaveScene", QStringLiteral("Save Scene"), scenes, true);
  // A name typed without a suffix gets this one: "heart" comes back as "heart.pramo". The other
  // save dialogs set no default suffix, so a caller can receive a name without one.
  slot(Kind::SaveScene)->setDefaultSuffix(QStringLiteral("pramo"));
}

// The picture and scene dialogs have no configured folder and are left as they are. Calling this
// again moves the dialogs to the new folders, but a remembered folder that still exists wins again
// at the next choose().
void FileDialogs::showConfiguredFolders() {
  const auto folder = [](const std::string& n_Folder) { return QString::fromStdString(n_Folder); };
  dialog(Kind::LoadDataFile)->setDirectory(folder(DataLoader::Default_DataFileDirectory));
  dialog(Kind::LoadMaskFile)->setDirectory(folder(DataLoader::Default_MaskFileDirectory));
  dialog(Kind::LoadTransFunc)->setDirectory(folder(DataLoader::Default_TransFuncFileDirectory));
  dialog(Kind::SaveTransFunc)->setDirectory(folder(DataLoader::Default_TransFuncFileDirectory));
  dialog(Kind::LoadConfigFile)->setDirectory(folder(DataLoader::Default_ConfigFileDirectory));
  dialog(Kind::SaveConfigFile)->setDirectory(folder(DataLoader::Default_ConfigFileDirectory));
}

// The keys stand in the order of Kind, so a new kind needs its entry at the same position.
// SaveTransFunc, for example, is number 4 and yields "folders/transfer", as LoadTransFunc does
// with number 2.
QString FileDialogs::choose(Kind n_Kind) {
  // Loading and saving share the folder of their kind of file.
  static const char* const KEYS[KINDS] = {"data",   "mask",    "transfer", "config", "transfer",
                                          "config", "picture", "scene",    "scene"};
  QFileDialog* d = dialog(n_Kind);
  QSettings settings;
  const QString key = QStringLiteral("folders/") + QString::fromLatin1(KEYS[static_cast<size_t>(n_Kind)]);
  const QString remembered = settings.value(key).toString();
  // A remembered folder that has since been deleted or unmounted is passed over, and the dialog
  // stays in the folder it already has.
  if (!remembered.isEmpty() && QDir(remembered).exists()) d->setDirectory(remembered);
  d->selectFile(QString());
  // A cancelled dialog returns before the settings are written, so browsing alone does not change
  // the remembered folder.
  if (d->exec() != QDialog::Accepted || d->selectedFiles().isEmpty()) return {};
  const QString path = d->selectedFiles().first();
  settings.setValue(key, QFileInfo(path).absolutePath());
  return path;
}

void FileDialogs::selectDataFile(const QString& n_Path) { dialog(Kind::LoadDataFile)->selectFile(n_Path); }

}  // namespace Pramo
