// The first minute with a scan: its preset, the label objects' colours with the general object as a
// veil, the first picture rendered at once, and the presets one click from the window. The rules
// are the scene layer's (scene/FirstLook), which pramo-cli render follows as well.
#include <QAction>
#include <QMenu>
#include <QSettings>

#include "app/ImportanceGroup.h"
#include "app/Neu.h"
#include "app/RenderControlsDock.h"
#include "app/RendererTabs.h"
#include "app/StatusPanel.h"
#include "engine/TFClassificationModelSW.h"
#include "import/TransferFunctionPresets.h"
#include "scene/FirstLook.h"
#include "scene/Session.h"
#include "settings/XMLParser.h"

namespace Pramo {

using Scenes::FirstLook;
using Scenes::TransferFunctionState;
using Volume::DataLoader;
using VolumeRenderer::SWVolumeRenderer::ClassificationModels::TFClassificationModelSW;

namespace {
constexpr const char* RENDERAFTERLOADINGKEY = "window/renderAfterLoading";
}  // namespace

void Neu::connectFirstLook() {
  for (QAction* item : m_Menus->presetMenu()->actions())
    connect(item, &QAction::triggered, this,
            [this, item] { perform_ActionPresetChosen(item->data().toString()); });
  m_Tabs->showPresets(PanelWidgets::installedPresets());
  connect(m_Tabs, &RendererTabs::presetChosen, this, &Neu::perform_ActionPresetChosen);
  QAction* render = menu(MenuItem::RenderAfterLoading);
  render->setChecked(QSettings().value(QString::fromLatin1(RENDERAFTERLOADINGKEY), true).toBool());
  connect(render, &QAction::toggled, this,
          [](bool n_On) { QSettings().setValue(QString::fromLatin1(RENDERAFTERLOADINGKEY), n_On); });
}

void Neu::applyFirstLookOnReady() {
  const auto& data = m_VolumeData->getDataset();
  m_FirstLookPipeline.reset();
  if (!data) return;
  // Chosen by the session when it imported the scan; a .dat file keeps the built-in default.
  const auto& preset = m_Session->preset();
  if (preset) {
    if (const auto function = FirstLook::presetFunction(*preset)) {
      data->getGeneralDataObject().RenderModel(RenderSetup::createPipeline(
          0, controlValues().pipelineParameters(m_Light->OffsetLightDirection()), function->create()));
    }
  }
  m_FirstLookPipeline = data->getGeneralDataObject().RenderModel();
  m_Status->showHint(preset ? QString::fromStdString(preset->reportLine()) : QString());
}

std::shared_ptr<Interfaces::IRenderer> Neu::labelPipeline(
    uint16_t n_Key, const std::optional<Import::LabelColor>& n_Color) const {
  const auto& data = m_VolumeData->getDataset();
  std::optional<Tools::Color> color;
  if (n_Color) color = Tools::Color((*n_Color)[0], (*n_Color)[1], (*n_Color)[2]);
  return RenderSetup::createPipeline(0, controlValues().pipelineParameters(m_Light->OffsetLightDirection()),
                                     FirstLook::labelFunction(*data, n_Key, color).create());
}

void Neu::veilGeneralObject() {
  const auto& data = m_VolumeData->getDataset();
  if (!data || !m_FirstLookPipeline) return;
  auto& general = data->getGeneralDataObject();
  // Only while the general object still has the pipeline its volume came with.
  if (general.RenderModel() != m_FirstLookPipeline) return;
  const auto* classification =
      dynamic_cast<const TFClassificationModelSW*>(m_FirstLookPipeline->getClassificator().get());
  if (!classification || !classification->TransferFunc()) return;
  general.RenderModel(RenderSetup::createPipeline(
      0, controlValues().pipelineParameters(m_Light->OffsetLightDirection()),
      FirstLook::veil(TransferFunctionState::of(*classification->TransferFunc())).create()));
  m_FirstLookPipeline.reset();
}

void Neu::renderFirstPicture() {
  if (!menu(MenuItem::RenderAfterLoading)->isChecked() || isBusy() || m_SystemStatus != READY) return;
  m_Status->showStatus(QStringLiteral("Rendering data"));
  startRenderingProcess();
}

void Neu::perform_ActionPresetChosen(const QString& n_Id) {
  const QString caption = QStringLiteral("Transfer Function Preset");
  if (refuseWhileBusy(caption)) return;
  if (editorWouldLoseItsFunction(nullptr)) {
    warnEditorOpen(caption);
    return;
  }
  const int object = selectedObject();
  if (object < 0) return;
  const auto file = Import::presetFile(n_Id.toStdString());
  if (!file) {
    showError(caption, QStringLiteral("The preset %1 is not installed.").arg(n_Id));
    return;
  }
  try {
    auto tf = Tools::XMLParser(*file).load_Transferfunction();
    tf->calculateOpacityFrequency(DataLoader::DensityScope);
    tf->calculateColorFrequency(DataLoader::DensityScope);
    // As loading the file and "Assign Features" on the DVR tab do, in one click.
    m_TransFuncInput = tf;
    m_Tabs->showTab(ControlValues::DVRTAB);
    m_ShownTab = ControlValues::DVRTAB;
    perform_ActionAssign(ControlValues::DVRTAB);
  } catch (const std::exception& e) {
    showError(QStringLiteral("Error by reading the Transfer Function-File"),
              QString::fromStdString(e.what()));
  }
}

}  // namespace Pramo
