// The main window's other formats: NIfTI, NRRD, MetaImage and DICOM volumes through "Load Data
// File", and the labels of a label map as objects through "Load Mask File".
#include <QApplication>
#include <QFileInfo>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "app/ImportanceGroup.h"
#include "app/Neu.h"
#include "app/PanelWidgets.h"
#include "app/PickDialog.h"
#include "app/RenderControlsDock.h"
#include "app/RendererTabs.h"
#include "app/StatusPanel.h"
#include "math/Error.h"
#include "scene/Session.h"
#include "ui/ProgressWin.h"

namespace Pramo {

using PanelWidgets::colorOf;

using Volume::DataLoader;

namespace {

namespace fs = std::filesystem;

const QString IMPORTCAPTION = QStringLiteral("Error by importing the Data-File");
const QString MASKCAPTION = QStringLiteral("Error by reading the Mask-File");

// Flattens the error into one QString, so a worker can catch the exception on its own thread and
// pass plain text on after the exception object is gone.
QString messageOf(const std::exception& n_Error) { return QString::fromStdString(fullMessage(n_Error)); }

/// Whether the file is a DICOM file: "DICM" after its 128-byte preamble.
bool isDicomFile(const std::string& n_Path) {
  // The error_code overload makes a path that cannot be queried count as "no regular file" instead
  // of throwing.
  std::error_code ec;
  if (!fs::is_regular_file(n_Path, ec)) return false;
  std::ifstream in(n_Path, std::ios::binary);
  // The 132 bytes are the 128 of the preamble plus the 4 of the mark; the mark therefore starts at
  // head + 128.
  char head[132] = {};
  in.read(head, sizeof head);
  // A file shorter than 132 bytes sets gcount lower and is refused before the mark is compared.
  // The length 4 is given because the mark has no terminating zero in the buffer.
  return in.gcount() == sizeof head && std::string(head + 128, 4) == "DICM";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Volumes

std::string Neu::importInputOf(const std::string& n_Path) {
  // Turns the chosen path into what the importer gets: a folder or an importable file stays as it
  // is, a DICOM file becomes its folder, and anything else gives an empty string. The order
  // matters, since a file the importer takes directly is never widened to its folder.
  std::error_code ec;
  if (fs::is_directory(n_Path, ec)) return n_Path;
  if (!fs::is_regular_file(n_Path, ec)) return {};
  if (Import::Importer::isImportable(n_Path)) return n_Path;
  // A file of a DICOM series stands for the series of its folder.
  const QString name = QFileInfo(QString::fromStdString(n_Path)).fileName().toLower();
  // The name test comes first and spares opening the file; the content test catches DICOM files
  // without the extension. For /scans/a/001.dcm the result is /scans/a.
  if (name.endsWith(QStringLiteral(".dcm")) || isDicomFile(n_Path))
    return fs::absolute(n_Path, ec).parent_path().string();
  // Empty means "not an import format", which the caller has to check for before calling
  // importVolumeFile.
  return {};
}

void Neu::importVolumeFile(const std::string& n_Input) {
  Import::ImportOptions options;
  std::error_code ec;
  if (fs::is_directory(n_Input, ec)) {
    // A folder of several series: the user picks one.
    std::vector<Import::DicomSeries> series;
    try {
      setCursor(Qt::WaitCursor);
      series = Import::dicomSeriesOf(n_Input);
      unsetCursor();
    } catch (const std::exception& e) {
      unsetCursor();
      showError(IMPORTCAPTION, messageOf(e));
      return;
    }
    if (series.size() > 1) {
      QStringList items;
      for (const auto& s : series) {
        items << QString::fromStdString(s.uid) + QStringLiteral(" (%1 files").arg(s.files) +
                     (s.description.empty() ? QString()
                                            : QStringLiteral(", ") + QString::fromStdString(s.description)) +
                     QStringLiteral(")");
      }
      PickDialog dialog(QStringLiteral("DICOM Series"),
                        QStringLiteral("The folder %1 holds %2 DICOM series. Choose the one to load.")
                            .arg(QString::fromStdString(n_Input))
                            .arg(series.size()),
                        items, this);
      if (dialog.exec() != QDialog::Accepted || dialog.picked().empty()) return;
      options.series = series.at(static_cast<size_t>(dialog.picked().front())).uid;
    }
  }

  // The file is read and converted while the loaded volume stays: a refused or cancelled file
  // leaves it in place.
  auto progress = createProgressWin("Loading Process Control", "The data is being imported now.");
  m_LoadFileName = n_Input;
  setCursor(Qt::WaitCursor);
  progress->Show();
  m_Jobs.start(JobTracker::Kind::Load, progress,
               [this, options, n_Input, progress](const JobTracker::HandBack& n_Back) {
                 std::shared_ptr<Import::ImportedVolume> volume;
                 QString error;
                 try {
                   auto imported = Import::Importer(options).importVolume(n_Input, progress.get());
                   if (imported) volume = std::make_shared<Import::ImportedVolume>(std::move(*imported));
                 } catch (const std::exception& e) {
                   error = messageOf(e);
                 }
                 n_Back.finish([this, volume, error, options] { importFinished(volume, error, options); });
               });
}

void Neu::importFinished(std::shared_ptr<Import::ImportedVolume> n_Volume, const QString& n_Error,
                         const Import::ImportOptions& n_Options) {
  unsetCursor();
  if (!n_Error.isEmpty()) {
    showError(IMPORTCAPTION, n_Error);
    return;
  }
  if (!n_Volume) return;  // cancelled
  // From here on it is the load of a .dat file: the session stages the imported volume as one.
  Scenes::Scene::Source source;
  source.Volume = m_LoadFileName;
  source.Import = n_Options;
  try {
    setGUIElementsToNoDataLoadedStatus();
    const uint8_t mode = m_GradientEstimationMode;
    startVolumeLoad(m_Session, source.Volume,
                    [n_Volume, source, mode](Scenes::Session& n_Session,
                                             const std::shared_ptr<Interfaces::IProgressWin>& n_Progress) {
                      return n_Session.loadImported(source, std::move(*n_Volume), mode, n_Progress);
                    });
  } catch (const std::exception& e) {
    showError(IMPORTCAPTION, messageOf(e));
  }
}

// ---------------------------------------------------------------------------------------------
// Label maps

void Neu::readLabelMap(const std::string& n_LabelMap, std::vector<int64_t> n_Pick) {
  Import::ImportOptions options;
  options.pick = n_Pick;
  // Modal as a mask read: nothing else can be clicked meanwhile; closing it cancels.
  auto progress = createModalProgressWin("Loading Process Control", "The label map is being read now.");
  progress->Show();
  setCursor(Qt::WaitCursor);
  const Import::GridOrigin grid = m_Session->grid();
  m_Jobs.start(JobTracker::Kind::LabelMap, progress,
               [this, options, grid, progress, n_LabelMap, n_Pick](const JobTracker::HandBack& n_Back) {
                 std::shared_ptr<Import::LabelObjects> objects;
                 QString error;
                 try {
                   auto read = Import::Importer(options).importLabelMap(n_LabelMap, grid, progress.get());
                   if (read) objects = std::make_shared<Import::LabelObjects>(std::move(*read));
                 } catch (const std::exception& e) {
                   error = messageOf(e);
                 }
                 n_Back.finish([this, n_LabelMap, objects, error, n_Pick] {
                   labelMapRead(n_LabelMap, objects, error, n_Pick);
                 });
               });
}

void Neu::labelMapRead(const std::string& n_LabelMap, std::shared_ptr<Import::LabelObjects> n_Objects,
                       const QString& n_Error, const std::vector<int64_t>& n_Pick) {
  unsetCursor();
  if (!m_VolumeData->getDataset()) return;
  if (!n_Error.isEmpty()) {
    showError(MASKCAPTION, n_Error);
    return;
  }
  if (!n_Objects) return;  // cancelled
  const auto& objects = n_Objects->objects();
  std::vector<size_t> indices;
  if (!n_Pick.empty()) {
    for (size_t i = 0; i < objects.size(); ++i) indices.push_back(i);
    addLabelObjects(n_LabelMap, *n_Objects, indices);
    return;
  }
  const std::vector<int64_t> picked = chooseLabels(*n_Objects);
  if (picked.empty() || refuseWhileBusy(QStringLiteral("Load Maskfile"))) return;
  for (const int64_t value : picked) {
    const auto made = std::find_if(objects.begin(), objects.end(), [value](const Import::LabelInfo& n_Info) {
      return n_Info.value == value;
    });
    if (made == objects.end()) {
      // A label beyond those the first read made objects of: read them as picked.
      readLabelMap(n_LabelMap, picked);
      return;
    }
    indices.push_back(static_cast<size_t>(made - objects.begin()));
  }
  addLabelObjects(n_LabelMap, *n_Objects, indices);
}

std::vector<int64_t> Neu::chooseLabels(const Import::LabelObjects& n_Objects) {
  const auto& data = m_VolumeData->getDataset();
  const int room = static_cast<int>(Scenes::Session::MAXOBJECTS) - data->ObjectCount();
  const auto& labels = n_Objects.labels();
  // Checked at the start: what the importer made objects of (every label, or the largest),
  // the largest first as far as the volume takes them; ties to the lower value.
  std::vector<Import::LabelInfo> made = n_Objects.objects();
  std::stable_sort(made.begin(), made.end(), [](const Import::LabelInfo& a, const Import::LabelInfo& b) {
    return a.voxels > b.voxels;
  });
  if (static_cast<int>(made.size()) > room) made.resize(static_cast<size_t>(room));
  QStringList items;
  std::vector<int> checked;
  for (size_t row = 0; row < labels.size(); ++row) {
    const auto& label = labels[row];
    items << QStringLiteral("%1: %2 (%3 voxels)")
                 .arg(label.value)
                 .arg(QString::fromStdString(label.name))
                 .arg(label.voxels);
    if (std::any_of(made.begin(), made.end(),
                    [&label](const Import::LabelInfo& n_Made) { return n_Made.value == label.value; }))
      checked.push_back(static_cast<int>(row));
  }
  PickDialog dialog(QStringLiteral("Objects of the Label Map"),
                    QStringLiteral("The label map holds %1 labels. Check those that become objects; the "
                                   "volume can take %2 more.")
                        .arg(labels.size())
                        .arg(room),
                    items, room, checked, this);
  if (dialog.exec() != QDialog::Accepted) return {};
  std::vector<int64_t> values;
  for (const int row : dialog.picked()) values.push_back(labels.at(static_cast<size_t>(row)).value);
  return values;
}

void Neu::addLabelObjects(const std::string& n_LabelMap, const Import::LabelObjects& n_Objects,
                          const std::vector<size_t>& n_Indices) {
  const auto data = m_VolumeData->getDataset();
  if (!data || n_Indices.empty()) return;
  try {
    // Every name once, as the object dialog asks, and room for all: nothing is read when one is
    // refused.
    Scenes::Session::checkLabelObjects(*data, n_Objects, n_Indices);
  } catch (const std::exception& e) {
    showError(MASKCAPTION, messageOf(e));
    return;
  }
  m_Session->takeLabelsFrom(n_LabelMap, std::nullopt);
  // Busy while the objects are added, each behind its modal progress window.
  std::optional<JobTracker::Hold> adding(std::in_place, m_Jobs);
  setCursor(Qt::WaitCursor);
  QString error;
  size_t added = 0;
  for (const size_t index : n_Indices) {
    auto pipeline = RenderSetup::createDefaultPipeline(
        controlValues().pipelineParameters(m_Light->OffsetLightDirection()));
    auto progress = createModalProgressWin("Loading Process Control",
                                           "The mask data is being loaded into the datastructure now");
    progress->Show();
    try {
      const auto key = m_Session->addLabelObject(n_Objects, index, std::string(), progress);
      // A cancelled object leaves nothing behind; the earlier ones stay.
      if (!key) break;
      data->getObjectMember(*key)->RenderModel(pipeline);
      ++added;
    } catch (const std::exception& e) {
      // The failed object leaves nothing behind; the earlier ones stay.
      if (progress->isWindowActive()) progress->Close();
      error = messageOf(e);
      break;
    }
  }
  m_VolumeData->setProgressbarHandler(nullptr);
  adding.reset();
  if (added > 0) setGUIElementsToTwoLevelRenderingStatus();
  unsetCursor();
  if (!error.isEmpty()) showError(MASKCAPTION, error);
}

}  // namespace Pramo
