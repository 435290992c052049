// The main window's file and object actions: volumes, masks, object deletion, transfer
// functions, configurations and the rendered picture.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <exception>

#include "app/ImportanceGroup.h"
#include "app/Neu.h"
#include "app/PanelWidgets.h"
#include "app/RenderControlsDock.h"
#include "app/RendererTabs.h"
#include "app/StatusPanel.h"
#include "display/DrawModelGLSW.h"
#include "display/OpenGLCanvas.h"
#include "display/PictureWriter.h"
#include "engine/RendererSW.h"
#include "engine/TFClassificationModelSW.h"
#include "math/Error.h"
#include "scene/MachineFactory.h"
#include "scene/Session.h"
#include "settings/XMLParser.h"
#include "ui/ObjectDescriptionInput.h"
#include "ui/ProgressWin.h"
#include "ui/TransferFuncWin.h"

namespace Pramo {

using PanelWidgets::colorOf;

using ControlValues = VolumeRenderer::SWVolumeRenderer::ControlValues;

using Volume::DataLoader;

namespace {

// Only the name is lowered, so n_End has to be given in lower case: "SCAN.DAT" matches ".dat", but
// no name would ever match ".DAT".
bool endsWithLower(const QString& n_Name, const char* n_End) {
  return n_Name.toLower().endsWith(QString::fromLatin1(n_End));
}

// Gives the error's own what() text alone; a nested cause is not looked at. causeOf is the one
// that unwraps.
QString messageOf(const std::exception& n_Error) { return QString::fromStdString(n_Error.what()); }

/// The message of a failure that the caption already names: the cause's, where the error wraps one.
QString causeOf(const std::exception& n_Error) {
  // rethrow_if_nested throws the wrapped exception where there is one, and the handlers below pick
  // it up. Without a nested exception it simply returns, and control falls through to the last
  // line.
  try {
    std::rethrow_if_nested(n_Error);
  } catch (const std::exception& cause) {
    return QString::fromStdString(fullMessage(cause));
  } catch (...) {
  }
  // Reached for an error that wraps nothing, and also for one whose cause is not a std::exception
  // and so has no text to show; the outer error then speaks for itself.
  return QString::fromStdString(fullMessage(n_Error));
}

// How a load ended, carried from the worker in startVolumeLoad to loadFinished as a plain int.
// Cancelled is kept apart from failed because only a failure is reported to the user.
enum LoadOutcome { LOADREADY = 0, LOADCANCELLED = 1, LOADFAILED = 2 };

}  // namespace

// ---------------------------------------------------------------------------------------------
// Volume

void Neu::perform_ActionLoadDataFile() {
  // Asked before the file dialog opens, so that nobody picks a file in vain. openVolumeFile asks
  // again, since the path list of the tool bar reaches it without passing here.
  if (refuseWhileBusy(QStringLiteral("Load Datafile"))) return;
  const QString path = m_FileDialogs->choose(FileDialogs::Kind::LoadDataFile);
  if (!path.isEmpty()) openVolumeFile(path);
}

// Opens a .dat file directly and hands other names to the importer. The order matters: each check
// that can refuse the file comes first, then the question about unsaved changes, and only then is
// the loaded volume given up. A refused file or a declined question therefore leaves the window as
// it was.
void Neu::openVolumeFile(const QString& n_Path) {
  if (refuseWhileBusy(QStringLiteral("Load Datafile"))) return;
  const QString caption = QStringLiteral("Error by reading the .dat-File");
  const std::string path = n_Path.toStdString();
  const QFileInfo info(n_Path);
  if (!endsWithLower(n_Path, ".dat")) {
    // Other formats come in through the importer; what it does not read is refused as before.
    const std::string input = importInputOf(path);
    // An empty result means the importer has no use for the path. Whether the path exists then
    // decides only which of the two messages appears.
    if (input.empty()) {
      const bool exists = info.exists() && (info.isFile() || info.isDir());
      showError(caption, exists ? QStringLiteral("The choosen file is apparently not a .dat file.")
                                : QStringLiteral("The choosen file does not exist."));
      return;
    }
    if (!askToSaveChanges()) return;
    importVolumeFile(input);
    return;
  }
  try {
    Scenes::Session::checkVolumeFile(path);
  } catch (const Scenes::FileRefused& e) {
    showError(caption, QString::fromStdString(e.reason()));
    return;
  }
  try {
    // What the reader would refuse is refused before the loaded volume is dropped.
    DataLoader::checkDataFile(path);
  } catch (const std::exception& e) {
    showError(QStringLiteral("Error by reading the .DAT-File"), messageOf(e));
    return;
  }
  if (!askToSaveChanges()) return;
  try {
    // The load goes into the window's own session, so the window is put into its state without
    // data before the worker starts. The catch below sees only what fails while starting; errors
    // of the reading itself arrive through loadFinished.
    setGUIElementsToNoDataLoadedStatus();
    loadDatasetFile(path);
  } catch (const std::exception& e) {
    showError(QStringLiteral("Error by reading the .DAT-File"), messageOf(e));
  }
}

void Neu::perform_ActionFilePathSelected(int n_Index) {
  // A negative index stands for no entry and has no path to look up.
  if (n_Index < 0) return;
  const QString path = m_ToolBars->filePath(n_Index);
  // Done before the comparison below, so the file dialogs follow the selection even when nothing
  // needs to be loaded.
  m_FileDialogs->selectDataFile(path);
  // While a load runs, its worker may be renaming the loader's file.
  const std::string current =
      m_Jobs.running(JobTracker::Kind::Load) ? m_LoadFileName : m_VolumeData->FileName();
  // Choosing the file that is already loaded, or just being loaded, does not start it again. The
  // comparison is by text: another spelling of the same path counts as another file.
  if (path.toStdString() == current) return;
  openVolumeFile(path);
}

void Neu::loadDatasetFile(const std::string& n_FileName) {
  // Copied into a local so that the lambda carries the value; capturing the member would make the
  // worker read the window while the user may change it.
  const uint8_t mode = m_GradientEstimationMode;
  startVolumeLoad(m_Session, n_FileName,
                  [n_FileName, mode](Scenes::Session& n_Session,
                                     const std::shared_ptr<Interfaces::IProgressWin>& n_Progress) {
                    return n_Session.loadVolume(n_FileName, mode, n_Progress);
                  });
}

void Neu::adoptSession(std::shared_ptr<Scenes::Session> n_Session) {
  // m_Session has to be set first, because m_VolumeData is built from it. The pointer below uses
  // the aliasing constructor: it points at the loader but shares ownership of the whole session.
  m_Session = std::move(n_Session);
  // The tool windows and the workers hold the loader: it lives as long as its session.
  m_VolumeData = std::shared_ptr<DataLoader>(m_Session, &m_Session->loader());
}

const Import::GridOrigin& Neu::grid() const { return m_Session->grid(); }

// Runs n_Read on a worker and passes its result to loadFinished. The worker keeps to the session,
// the progress window and the copied settings; whatever touches the window waits for the function
// given to n_Back.finish, as Qt allows widgets to be used on the GUI thread only. n_Then, if set,
// learns at the end whether the volume is in place.
void Neu::startVolumeLoad(std::shared_ptr<Scenes::Session> n_Session, const std::string& n_FileName,
                          SessionRead n_Read, std::function<void(bool)> n_Then, QString n_ErrorCaption) {
  auto progress =
      createProgressWin("Loading Process Control", "The data is being loaded into the datastructure now.");
  // Set before the job starts, because perform_ActionFilePathSelected compares against it as long
  // as a load is running.
  m_LoadFileName = n_FileName;
  // Stays until loadFinished takes it back, which it does for each outcome.
  setCursor(Qt::WaitCursor);
  progress->Show();
  // The settings the first rendering will cast with, for what it skips by.
  const auto settings = machineSettings(false, false);
  // The lambda owns a share of the session, so the session outlives the work even if the window
  // lets go of it meanwhile.
  m_Jobs.start(
      JobTracker::Kind::Load, progress,
      [this, session = std::move(n_Session), progress, settings, read = std::move(n_Read),
       then = std::move(n_Then), caption = std::move(n_ErrorCaption)](const JobTracker::HandBack& n_Back) {
        // Cancelled is the starting value: a read that returns false, or returns true without a
        // data set, changes nothing here and so counts as cancelled.
        int outcome = LOADCANCELLED;
        QString error;
        try {
          // A read that ends without a data set was cancelled.
          if (read(*session, progress) && session->dataset()) outcome = LOADREADY;
        } catch (const std::exception& e) {
          // The text is taken out here, since the exception does not outlive this handler and
          // loadFinished runs later.
          outcome = LOADFAILED;
          error = causeOf(e);
        }
        // Preparation is optional. Whatever std::exception it throws is dropped, and the outcome
        // stays LOADREADY.
        if (outcome == LOADREADY) {
          try {
            // Built now, the first rendering need not wait for it; one that cannot have it
            // builds it itself.
            Scenes::MachineFactory::prepareSkipping(*session->dataset(), settings);
          } catch (const std::exception&) {
          }
        }
        // Everything is captured by value, because the worker's locals are gone by the time this
        // runs.
        n_Back.finish([this, session, outcome, error, then, caption] {
          loadFinished(session, outcome, error, then, caption);
        });
      });
}

void Neu::loadFinished(std::shared_ptr<Scenes::Session> n_Session, int n_Outcome, const QString& n_Message,
                       const std::function<void(bool)>& n_Then, const QString& n_ErrorCaption) {
  // Detached first and for each outcome, so that the loader no longer reports to the progress
  // window of a load that has ended.
  n_Session->loader().setProgressbarHandler(nullptr);
  unsetCursor();
  if (n_Outcome == LOADREADY && n_Session->dataset()) {
    // A session loaded beside the window's replaces it only now.
    if (n_Session != m_Session) {
      // The window leaves its old volume while m_Session and m_VolumeData still belong to it;
      // adoptSession then exchanges both together.
      setGUIElementsToNoDataLoadedStatus();
      adoptSession(n_Session);
    }
    // The window names the volume as it was chosen; the loader read a staged copy of an import.
    m_VolumeData->FileName(m_Session->source().Volume);
    setGUIElementsToReadyStatus();
    // Called last, so that n_Then finds the new volume adopted, named and shown as ready.
    if (n_Then) n_Then(true);
    return;
  }
  // A failed or cancelled load into the window's own session leaves no data; into another, the
  // window's state as it was.
  if (n_Session == m_Session) setGUIElementsToNoDataLoadedStatus();
  // The caller is told before the message appears, so its state is settled by then. A cancelled
  // load ends here without any message.
  if (n_Then) n_Then(false);
  if (n_Outcome == LOADFAILED) showError(n_ErrorCaption, n_Message);
}

// ---------------------------------------------------------------------------------------------
// Masks and objects

void Neu::perform_ActionLoadMaskFile() {
  if (refuseWhileBusy(QStringLiteral("Load Maskfile"))) return;
  const auto& data = m_VolumeData->getDataset();
  if (!data) return;
  try {
    // The object ID has 4 bits: the general object and 15 masks.
    Scenes::Session::checkRoomForObject(*data);
  } catch (const std::exception& e) {
    // Checked before the file dialog, as no choice of file could help when there is no room for
    // another object.
    showError(QStringLiteral("Error by reading the .MASK-File"), messageOf(e));
    return;
  }
  const QString name = m_FileDialogs->choose(FileDialogs::Kind::LoadMaskFile);
  if (name.isEmpty()) return;
  // A label map of another format gives its labels as objects.
  if (!endsWithLower(name, ".mask") && QFileInfo(name).isFile() &&
      Import::Importer::isImportable(name.toStdString())) {
    readLabelMap(name.toStdString(), {});
    return;
  }
  try {
    loadMaskDataFile(name.toStdString());
  } catch (const std::exception& e) {
    // loadMaskDataFile sets the wait cursor and may throw afterwards; without this the cursor
    // would stay. Where it was not set yet, the call does nothing.
    unsetCursor();
    showError(QStringLiteral("Error by reading the Mask-File"), messageOf(e));
  }
}

// Failures leave in two ways: a missing volume is thrown to the caller, while a refused file is
// reported here and ends the call normally. On success the method returns with the naming dialog
// still open; the window is updated later, by the callback given to the dialog.
void Neu::loadMaskDataFile(const std::string& n_MaskFileName) {
  const auto& data = m_VolumeData->getDataset();
  if (!data) throw Error("No volume is loaded.");
  try {
    // The ending and the size are checked before the object is named.
    Scenes::Session::checkMaskFile(*data, n_MaskFileName);
  } catch (const Scenes::FileRefused& e) {
    showError(QStringLiteral("Error by reading the .MASK-File"), QString::fromStdString(e.reason()));
    return;
  }
  // The new object starts with a pipeline made from the present control values and light
  // direction.
  auto pipeline =
      RenderSetup::createDefaultPipeline(controlValues().pipelineParameters(m_Light->OffsetLightDirection()));
  setCursor(Qt::WaitCursor);
  auto progress = createModalProgressWin("Loading Process Control",
                                         "The mask data is being loaded into the datastructure now");
  // A QPointer turns null when the window is destroyed, so the callbacks below test it before they
  // use the window.
  QPointer<Neu> self(this);
  auto* dialog = new ObjectDescriptionInput(
      m_Session, n_MaskFileName,
      [self] {
        if (self) self->setGUIElementsToTwoLevelRenderingStatus();
      },
      pipeline, this);
  dialog->setObjectName(QStringLiteral("objectDescriptionInput"));
  dialog->setProgressBarDisplay(progress);
  // True lets the dialog go on: when the window is idle, or no longer there. The window can become
  // busy while the dialog is open, which is why the check is repeated at this point.
  dialog->setAcceptGuard([self] { return !self || !self->refuseWhileBusy(QStringLiteral("Load Maskfile")); });
  m_ObjectDialog = dialog;
  dialog->show();
}

void Neu::perform_ActionDeleteVolumeObject() {
  if (refuseWhileBusy(QStringLiteral("Object could not be deleted"))) return;
  const auto& data = m_VolumeData->getDataset();
  const int i = m_Dock->selectedObject();
  if (!data || i < 0) return;
  // Read before the removal, since the closing message still needs the name of an object that is
  // gone by then.
  const QString name = m_Dock->selectedObjectName();
  if (i == 0) {
    showWarning(QStringLiteral("Object could not be deleted"),
                QStringLiteral("The overall object must not be deleted."));
    return;
  }
  // An editor on this object or a later one would now show another object's function.
  if (auto* editor = qobject_cast<TransferFuncWin*>(m_TransferFuncWin.window.data()))
    editor->closeOnDeletionOf(i);
  try {
    // The cast cannot wrap a negative number: values below 1 have been turned away above.
    m_Session->removeObject(static_cast<uint16_t>(i));
    // With one object left, only the overall object remains, which must not be deleted. Example:
    // with two objects, deleting number 1 brings the count to 1, so two-level rendering ends and
    // the delete control is disabled.
    if (data->ObjectCount() == 1) {
      setGUIElementsToNonTwoLevelRenderingStatus();
      m_Dock->setDeleteEnabled(false);
    } else {
      setGUIElementsToTwoLevelRenderingStatus();
    }
  } catch (const std::exception& e) {
    showError(QStringLiteral("Object Deletion Error"), messageOf(e));
    return;
  }
  // Reached only after a successful removal; the handler above returns.
  scheduleModifiedCheck();
  showInformation(QStringLiteral("Object Deletion Success"),
                  QStringLiteral("The deletion of the object \"") + name +
                      QStringLiteral("\" has finished successfully."));
}

// ---------------------------------------------------------------------------------------------
// Transfer functions

QString Neu::chooseXmlFile(FileDialogs::Kind n_Kind, const QString& n_Caption, const QString& n_Message) {
  // Returns an empty string both for a cancelled dialog and for a wrong ending, so callers need a
  // single test. Only the wrong ending is reported, and that has already happened here.
  const QString name = m_FileDialogs->choose(n_Kind);
  if (name.isEmpty() || endsWithLower(name, ".xml")) return name;
  showError(n_Caption, n_Message);
  return {};
}

void Neu::perform_ActionLoadTransFunc() {
  // The loaded function would replace the one the editor writes into.
  if (editorWouldLoseItsFunction(nullptr)) {
    warnEditorOpen(QStringLiteral("Transfer Function loading process"));
    return;
  }
  const QString name =
      chooseXmlFile(FileDialogs::Kind::LoadTransFunc, QStringLiteral("Error by reading the .MSK-File"),
                    QStringLiteral("The choosen file is apparently not a .xml file."));
  if (name.isEmpty()) return;
  try {
    auto tf = Tools::XMLParser(name.toStdString()).load_Transferfunction();
    // Both frequency tables are computed on the local tf before it becomes m_TransFuncInput. If
    // reading or computing throws, the former function stays in use.
    tf->calculateOpacityFrequency(DataLoader::DensityScope);
    tf->calculateColorFrequency(DataLoader::DensityScope);
    m_TransFuncInput = tf;
    m_Tabs->chooseTransferFunction(m_Tabs->currentIndex());
    showInformation(QStringLiteral("Transfer Function loading process"),
                    QStringLiteral("The selected Transfer Function is loaded and activated successfully!"));
  } catch (const std::exception& e) {
    showError(QStringLiteral("Error by reading the Transfer Function-File"), messageOf(e));
  }
}

void Neu::perform_ActionSaveTransFunc() {
  const QString name =
      chooseXmlFile(FileDialogs::Kind::SaveTransFunc, QStringLiteral("Error by writing the .xml-File"),
                    QStringLiteral("The given file name has apparently not a .xml extension."));
  if (name.isEmpty()) return;
  const auto* pipeline = selectedPipeline();
  // Null in either case: no pipeline is selected, or its classifier is of another kind and the
  // cast fails. The test below covers both, and a classifier without a function as well.
  const auto* classification =
      pipeline ? dynamic_cast<
                     const VolumeRenderer::SWVolumeRenderer::ClassificationModels::TFClassificationModelSW*>(
                     pipeline->getClassificator().get())
               : nullptr;
  if (!classification || !classification->TransferFunc()) {
    showError(QStringLiteral("Transfer Function saving process"),
              QStringLiteral("Please choose an object with a valid included transfer function!"));
    return;
  }
  try {
    Tools::XMLParser(name.toStdString()).save_Transferfunction(classification->TransferFunc());
  } catch (const std::exception& e) {
    showError(QStringLiteral("Error by writing the .xml-File"), messageOf(e));
    return;
  }
  showInformation(QStringLiteral("Transfer Function saving process"),
                  QStringLiteral("The selected transfer function of the object ") +
                      m_Dock->selectedObjectName() + QStringLiteral(" is saved successfully!"));
}

// ---------------------------------------------------------------------------------------------
// Configuration

void Neu::perform_ActionLoadConfigFile() {
  const QString name =
      chooseXmlFile(FileDialogs::Kind::LoadConfigFile, QStringLiteral("Error by reading the .MSK-File"),
                    QStringLiteral("The choosen file is apparently not a .xml file."));
  if (name.isEmpty()) return;
  try {
    Tools::XMLParser(name.toStdString()).load_ConfigFile();
    std::vector<std::string> adjusted;
    // Called for the list alone; the returned values are not used. The list names the keys whose
    // loaded values had to be moved into range.
    ControlValues::fromDefaults(&adjusted);
    reinitialize_GUIComponents();
    showInformation(QStringLiteral("Configuration loading process"),
                    QStringLiteral("All configuration values are loaded and activated successfully!"));
    if (!adjusted.empty()) {
      QStringList keys;
      for (const auto& key : adjusted) keys << QString::fromStdString(key);
      showInformation(
          QStringLiteral("Configuration loading process"),
          QStringLiteral("These values lie outside what their controls can hold and were adjusted to "
                         "the nearest value the controls allow: ") +
              keys.join(QStringLiteral(", ")) + QStringLiteral("."));
    }
  } catch (const std::exception& e) {
    showError(QStringLiteral("Error by reading the Config-File"), messageOf(e));
  }
}

void Neu::perform_ActionSaveConfigFile() {
  const QString name =
      chooseXmlFile(FileDialogs::Kind::SaveConfigFile, QStringLiteral("Error by writing the .xml-File"),
                    QStringLiteral("The choosen file is apparently not a .xml file."));
  if (name.isEmpty()) return;
  const QString caption = QStringLiteral("Configuration saving process");
  // Taken once, so the values that are checked are exactly those that are written.
  const auto values = controlValues().configValues();
  // A refused value ends the action before save_ConfigFile is called, and the message returned
  // here says why.
  if (const auto refused = ControlValues::refusedConfigValue(values)) {
    showError(caption, QString::fromStdString(*refused));
    return;
  }
  try {
    Tools::XMLParser(name.toStdString()).save_ConfigFile(values);
  } catch (const std::exception& e) {
    showError(caption, messageOf(e));
    return;
  }
  showInformation(caption, QStringLiteral("The configuration data is saved successfully!"));
}

// ---------------------------------------------------------------------------------------------
// Picture

void Neu::perform_ActionSaveRenderedPicture() {
  const QString name = m_FileDialogs->choose(FileDialogs::Kind::SaveRenderedPicture);
  if (name.isEmpty()) return;
  const auto& model = m_Canvas->DrawModel();
  // Without a drawn picture there is nothing to save, and the action ends silently. The frame
  // buffer is dereferenced below on the strength of this test.
  if (!model || !model->getFrameBuffer() || !m_ImageDrawn) return;
  const std::string path = name.toStdString();
  // The format follows from the path, so an unknown one is refused before the picture is read out
  // of the frame buffer.
  if (!Tools::OpenGLTools::PictureWriter::formatOf(path)) {
    showError(QStringLiteral("Image Saving Error"),
              QString::fromStdString(Tools::OpenGLTools::PictureWriter::unknownFormatMessage(path)));
    return;
  }
  try {
    const QImage bitmap = Tools::OpenGLTools::DrawModelGLSW::GetBitmap(
        *model->getFrameBuffer(), model->CanvasWidth(), model->CanvasHeight(), model->TextureWidth());
    Tools::OpenGLTools::PictureWriter::save(bitmap, path);
  } catch (const std::exception& e) {
    showError(QStringLiteral("Image Saving Error"), messageOf(e));
  }
}

}  // namespace Pramo
