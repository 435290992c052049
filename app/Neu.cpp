#include "app/Neu.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>

#include "app/DecimalSpinBox.h"
#include "app/EnterLineEdit.h"
#include "app/TFPreviewPanel.h"
#include "app/ToolTipStyle.h"
#include "display/OpenGLCanvas.h"
#include "display/OpenGLPreviewCanvas.h"
#include "ui/ObjectDescriptionInput.h"
#include "ui/ProgressWin.h"

// The bundled icons live in a static library: their registration must be asked for.
static void initialisePramoResources() { Q_INIT_RESOURCE(pramo); }

namespace Pramo {

using Volume::DataLoader;

Neu::Neu(QWidget* n_Parent)
    : QMainWindow(n_Parent),
      m_ImagePlane(std::make_shared<ImagePlane>()),
      m_Light(std::make_shared<Light>()),
      m_TransFuncInput(std::make_shared<Transferfunction>()),
      m_VolumeData(std::make_shared<DataLoader>()) {
  initialisePramoResources();
  setObjectName(QStringLiteral("Neu"));
  setWindowIcon(QIcon::fromTheme(QStringLiteral("pramo"), QIcon(QStringLiteral(":/icons/pramo.svg"))));
  m_MdiArea = new QMdiArea(this);
  m_MdiArea->setObjectName(QStringLiteral("mdiArea"));
  setCentralWidget(m_MdiArea);
  buildMenus();
  buildToolBars();
  buildRenderControls();
  buildStatusBar();
  buildDialogs();
  connectControls();
  initialize_Elements();
  for (QWidget* child : findChildren<QWidget*>())
    if (!child->toolTip().isEmpty()) child->setToolTipDuration(ToolTipStyle::SHOWDURATION);
}

void Neu::stopWorkers() {
  // A worker blocked in a reader must not keep the user from quitting: it is left to the
  // process's exit.
  m_Jobs.stopAll();
  if (m_GradientLoop) m_GradientLoop->quit();
}

Neu::~Neu() {
  // Every worker ends before what it hands its results to goes away.
  stopWorkers();
  if (m_PreviewCanvas) {
    m_PreviewCanvas->cancelAndWait();
    delete m_PreviewCanvas.data();
  }
  closeToolWindows();
}

// ---------------------------------------------------------------------------------------------
// Messages, refusals, progress windows

void Neu::showMessage(int n_Icon, const QString& n_Caption, const QString& n_Text) {
  QMessageBox box(static_cast<QMessageBox::Icon>(n_Icon), n_Caption, n_Text, QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("messageBox"));
  box.exec();
}

void Neu::showError(const QString& n_Caption, const QString& n_Text) {
  showMessage(QMessageBox::Critical, n_Caption, n_Text);
}
void Neu::showWarning(const QString& n_Caption, const QString& n_Text) {
  showMessage(QMessageBox::Warning, n_Caption, n_Text);
}
void Neu::showInformation(const QString& n_Caption, const QString& n_Text) {
  showMessage(QMessageBox::Information, n_Caption, n_Text);
}

bool Neu::isBusyBesidesAnimation() const {
  return m_Jobs.anyRunning() || m_LabelAdding || (m_ObjectDialog && m_ObjectDialog->isReading()) ||
         (m_PreviewCanvas && m_PreviewCanvas->isRendering()) || m_TransferFuncWin.busy() ||
         m_SliceViewer.busy();
}

bool Neu::isBusy() const { return isBusyBesidesAnimation() || m_AnimationWin.busy(); }

bool Neu::refuseWhileBusy(const QString& n_Caption) {
  if (!isBusy()) return false;
  showWarning(
      n_Caption,
      QStringLiteral(
          "Please wait until the rendering process has finished to avoid possible data inconsistency!"));
  return true;
}

QString Neu::runFileDialog(QFileDialog* n_Dialog, const char* n_Kind) {
  // The last folder of this kind of dialog, else the configured one.
  QSettings settings;
  const QString key = QStringLiteral("folders/") + QString::fromLatin1(n_Kind);
  const QString remembered = settings.value(key).toString();
  if (!remembered.isEmpty() && QDir(remembered).exists()) n_Dialog->setDirectory(remembered);
  n_Dialog->selectFile(QString());
  if (n_Dialog->exec() != QDialog::Accepted || n_Dialog->selectedFiles().isEmpty()) return {};
  const QString path = n_Dialog->selectedFiles().first();
  settings.setValue(key, QFileInfo(path).absolutePath());
  return path;
}

std::shared_ptr<ProgressWin> Neu::createProgressWin(const std::string& n_Title,
                                                    const std::string& n_Description) {
  auto progress = std::make_shared<ProgressWin>(n_Title, n_Description, nullptr);
  ProgressWinWindow* window = progress->getWindow();
  QMdiSubWindow* sub = m_MdiArea->addSubWindow(
      window, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->adjustSize();
  const QPoint inArea =
      m_MdiArea->mapFrom(this, QPoint(width() / 2 - sub->width(), height() / 4 - sub->height() / 2));
  sub->move(std::max(0, inArea.x()), std::max(0, inArea.y()));
  return progress;
}

std::shared_ptr<ProgressWin> Neu::createModalProgressWin(const std::string& n_Title,
                                                         const std::string& n_Description) {
  auto progress = std::make_shared<ProgressWin>(n_Title, n_Description, this);
  ProgressWinWindow* window = progress->getWindow();
  window->setWindowModality(Qt::ApplicationModal);
  window->move(mapToGlobal(QPoint(width() / 2 - window->width(), height() / 4 - window->height() / 2)));
  return progress;
}

void Neu::updateBusyState() {
  // Nothing is disabled while busy (the actions refuse instead); only the cursor tells.
  if (!isBusy()) unsetCursor();
}

// ---------------------------------------------------------------------------------------------
// Start

void Neu::initialize_Elements() {
  m_Filling = true;
  reinitialize_GUIComponents();
  setWindowTitle(QString::fromLatin1(MAINTITLE));
  trb_ImageRes->setValue(DataLoader::CanvasSize / 32);
  trb_CanvasSize->setValue(DataLoader::CanvasSize / 32);
  m_StepLength = ControlValues::stepLengthOfCanvas(DataLoader::CanvasSize);

  // The render canvas: a borderless child window; its panel lies at (226, 80).
  m_Canvas = new OpenGLCanvas(226, 80, 786, 799, DataLoader::CanvasSize, DataLoader::CanvasSize,
                              colorOf(colDia_BackColor));
  m_Canvas->setObjectName(QStringLiteral("m_Canvas"));
  m_CanvasWindow = m_MdiArea->addSubWindow(m_Canvas, Qt::FramelessWindowHint);
  m_CanvasWindow->setObjectName(QStringLiteral("canvasWindow"));
  m_CanvasWindow->resize(786, 799);
  m_CanvasWindow->move(0, 0);
  m_CanvasWindow->show();
  m_Canvas->getCanvas()->setAccessibleName(QStringLiteral("Render canvas"));
  m_Canvas->setViewDragHandler([this](const Tools::Matrix4& n_Rotation) { liveDragStep(n_Rotation); });
  m_Canvas->setViewCommitHandler([this] { liveCommit(); });

  resize(1016, 902);
  createPreviewCanvas();
  QSettings settings;
  if (!restoreGeometry(settings.value(QStringLiteral("window/geometry")).toByteArray()))
    move(m_PreviewCanvas ? m_PreviewCanvas->frameGeometry().width() : 0, 0);

  setCanvasImageElements();
  setGUIElementsToNoDataLoadedStatus();

  tbc_RenderLevel->setCurrentIndex(1);
  tbc_ViewDirection->setCurrentIndex(2);
  tbc_LightRotationAxis->setCurrentIndex(0);
  tbc_VPRotationAxis->setCurrentIndex(0);
  cob_SamplingFactor->setCurrentIndex(NORMALSAMPLING);

  m_RenderType = SOFTWARE;
  m_GradientEstimationMode = 1;
  m_LightViewMode = 1;
  m_DensityInterpolationMode = 1;
  m_GradientInterpolationMode = 1;
  m_VoxelIDInterpolationMode = 0;
  showInterpolationModes();
  subItem_CentralDifferences->setChecked(false);
  subItem_4DRegression->setChecked(true);
  sbp_Gradient->setText(QStringLiteral("4DLinReg"));
  sbp_Gradient->setToolTip(QStringLiteral("Current GradientEstimation by 4D Reggression"));
  subItem_SoftwareRenderer->setChecked(true);
  subItem_HardwareRenderer->setChecked(false);
  subItem_AbsoluteLightView->setChecked(false);
  subItem_RelativeLightView->setChecked(true);
  m_Filling = false;
  // The lists' start selections trigger nothing: their actions are connected only now.
  connectToolBarLists();
  perform_ActionSamplingFactorSelected(cob_SamplingFactor->currentIndex());
}

void Neu::reinitialize_GUIComponents() {
  const bool filling = m_Filling;
  m_Filling = true;
  for (QFileDialog* d : {openDia_LoadDataFile})
    d->setDirectory(QString::fromStdString(DataLoader::Default_DataFileDirectory));
  openDia_LoadMaskFile->setDirectory(QString::fromStdString(DataLoader::Default_MaskFileDirectory));
  openDia_LoadTransFunc->setDirectory(QString::fromStdString(DataLoader::Default_TransFuncFileDirectory));
  saveDia_SaveTransFunc->setDirectory(QString::fromStdString(DataLoader::Default_TransFuncFileDirectory));
  openDia_LoadConfigFile->setDirectory(QString::fromStdString(DataLoader::Default_ConfigFileDirectory));
  saveDia_SaveConfigFile->setDirectory(QString::fromStdString(DataLoader::Default_ConfigFileDirectory));

  const ControlValues v = ControlValues::fromDefaults();
  setOptimationFields(v.Optimation);
  setDvrFields(v.Dvr);
  setMipFields(v.Mip);
  setContourFields(v.Contour);
  setToneFields(v.Tone);
  m_Filling = filling;
}

// ---------------------------------------------------------------------------------------------
// State switches

void Neu::setGUIElementsToNoDataLoadedStatus() {
  m_SystemStatus = NODATALOADED;
  m_Canvas->SystemStatus(OpenGLCanvas::NODATALOADED);
  m_Canvas->clearCanvas();
  m_ImageDrawn = false;
  if (m_PreviewCanvas) {
    m_PreviewCanvas->TwoLevelRendering(false);
    m_PreviewCanvas->Pramo(false);
    m_PreviewCanvas->SystemStatus(OpenGLPreviewCanvas::NODATALOADED);
  }
  // The tool windows must not outlive their data.
  closeToolWindows();

  for (QAction* a :
       {subItem_TransferFuncEditor, subItem_SliceViewer, subItem_AnimationEditor, subItem_LoadMaskFile,
        subItem_LoadTransFunc, subItem_SaveTransFunc, subItem_SaveRenderedPicture, tbb_LoadMask,
        tbSubItem_StartRendering, tbSubItem_StopRendering, tbSubItem_TransferFuncEditor,
        tbSubItem_SliceViewer, tbSubItem_AnimationEditor})
    a->setEnabled(false);
  for (QWidget* w : std::initializer_list<QWidget*>{tbMenuItem_Rendering, tbc_ViewDirection, but_Render,
                                                    tab_RenderControl, lab_TransObj, cob_TransObj,
                                                    chb_TwoLevelVR, but_LoadMaskFile, but_DeleteVolumeObject})
    w->setEnabled(false);

  setGUIElementsToNonTwoLevelRenderingStatus();

  m_VolumeData = std::make_shared<DataLoader>();
  m_Grid = Import::GridOrigin{};
  m_ImagePlane = std::make_shared<ImagePlane>();
  m_Light = std::make_shared<Light>();
  m_TransFuncInput = std::make_shared<Transferfunction>();
  m_Canvas->ImagePlaneModel(m_ImagePlane);

  sbp_VolumeDimension->setText(QStringLiteral("Dataset Dimension:"));
  sbp_ViewDirection->setText(QStringLiteral("View:"));
  sbp_LightDirection->setText(QStringLiteral("Light:"));
  sbp_RayDistance->setText(QStringLiteral("Ray Distance:"));
  sbp_Status->setText(QStringLiteral("No data is loaded"));
  cob_TransObj->clear();
  cob_PramoObject->clear();
  pan_TFPreview->update();
  pan_TFPreviewColor->update();
}

void Neu::setGUIElementsToReadyStatus() {
  const auto& data = m_VolumeData->getDataset();
  if (!data) return;
  const auto& d = data->VolumeDimension();
  m_ImagePlane = RenderSetup::createStandardView(
      RenderSetup::StandardView::AlongZ, d,
      static_cast<int16_t>(ControlValues::sideOfTrack(trb_ImageRes->value())));
  m_Light = RenderSetup::createReadyLight(colorOf(colDia_LightColor).ToArgb());
  RenderSetup::prepareReadyDataSet(*data,
                                   controlValues().pipelineParameters(m_Light->OffsetLightDirection()));

  const QString path = QString::fromStdString(m_VolumeData->FileName());
  setWindowTitle(QString::fromLatin1(MAINTITLE) + QStringLiteral(" - [loaded dataset] ") +
                 QFileInfo(path).fileName());
  selectFilePath(path, true);

  setGUIElementsToNonTwoLevelRenderingStatus();
  cob_PramoCompositing->clear();
  cob_PramoCompositing->addItem(QString::fromLatin1(RenderSetup::MAXIMUM_IMPORTANCE));
  cob_PramoModulation->clear();
  cob_PramoModulation->addItem(QString::fromLatin1(RenderSetup::COLOR_AND_OPACITY));

  for (QAction* a :
       {subItem_LoadMaskFile, subItem_LoadTransFunc, subItem_SaveTransFunc, subItem_TransferFuncEditor,
        subItem_SliceViewer, subItem_AnimationEditor, tbb_LoadMask, tbSubItem_StartRendering,
        tbSubItem_TransferFuncEditor, tbSubItem_SliceViewer, tbSubItem_AnimationEditor})
    a->setEnabled(true);
  for (QWidget* w : std::initializer_list<QWidget*>{tbMenuItem_Rendering, tbc_ViewDirection, but_Render,
                                                    tab_RenderControl, but_LoadMaskFile})
    w->setEnabled(true);
  tbSubItem_StopRendering->setEnabled(false);
  // Nothing has been drawn of this data set yet.
  subItem_SaveRenderedPicture->setEnabled(false);
  m_ImageDrawn = false;

  sbp_VolumeDimension->setText(QStringLiteral("Current Volume Dimension: ") + QString::number(d[0]) +
                               QStringLiteral(" x ") + QString::number(d[1]) + QStringLiteral(" x ") +
                               QString::number(d[2]));
  m_SystemStatus = READY;
  setViewDirectionDisplay();
  setLightDirectionDisplay();
  sbp_RayDistance->setText(QStringLiteral("Ray Distance: ") +
                           QString::number(m_ImagePlane->RayDistanceWidth(), 'g', 15).left(6));
  sbp_Status->setText(QStringLiteral("Ready"));
  pan_TFPreview->update();
  pan_TFPreviewColor->update();

  const auto ratios = ControlValues::proxyRatios(d);
  const int side = m_Canvas->getCanvas()->width();
  m_Canvas->ImagePlaneModel(m_ImagePlane);
  m_Canvas->createProxyObjectGL(side, ratios);
  m_Canvas->createLightObjectGL(
      static_cast<int16_t>(side), m_Light,
      Tools::Matrix4::MultiplyMatices(Tools::Matrix4::CreateRotZMatrix(M_PI / 2.0),
                                      Tools::Matrix4::CreateRotYMatrix(M_PI / 2.0)));
  m_Canvas->SystemStatus(OpenGLCanvas::READY);
  m_Canvas->CanvasBackColor(colorOf(colDia_BackColor));
  m_Canvas->LightModel(m_Light);
  m_Canvas->resetTransformations();
  m_Canvas->setLightDirectionPanel(sbp_LightDirection);
  m_Canvas->setViewDirectionPanel(sbp_ViewDirection);
  m_Canvas->setLightViewMode(m_LightViewMode);
  m_Canvas->clearCanvas();
  handDataToPreview();
  unsetCursor();
}

void Neu::setGUIElementsToRenderedStatus() {
  m_SystemStatus = READY;
  m_Canvas->SystemStatus(OpenGLCanvas::READY);
  if (m_PreviewCanvas) m_PreviewCanvas->SystemStatus(OpenGLPreviewCanvas::READY);
  sbp_Status->setText(QStringLiteral("Ready"));
  // Enabled only once an image has been drawn (a cancelled rendering draws none).
  subItem_SaveRenderedPicture->setEnabled(m_ImageDrawn);
  tbSubItem_StopRendering->setEnabled(false);
  unsetCursor();
}

void Neu::setGUIElementsToTwoLevelRenderingStatus() {
  const auto& data = m_VolumeData->getDataset();
  if (!data) return;
  lab_TransObj->setEnabled(true);
  chb_TwoLevelVR->setEnabled(true);
  cob_TransObj->setEnabled(true);
  chb_Pramo->setEnabled(true);
  if (!chb_TwoLevelVR->isChecked()) chb_TwoLevelVR->setChecked(true);
  RenderSetup::enterTwoLevelState(*data);
  const bool filling = m_Filling;
  m_Filling = true;
  cob_TransObj->clear();
  cob_PramoObject->clear();
  for (const uint16_t id : data->getObjectIDs()) {
    const QString name = QString::fromStdString(data->getObjectMember(id)->ObjectDescription());
    cob_TransObj->addItem(name);
    cob_PramoObject->addItem(name);
  }
  m_Filling = filling;
  cob_TransObj->setCurrentIndex(0);
  cob_PramoObject->setCurrentIndex(0);
  perform_ActionPramoObjectSelected(0);
  cob_PramoCompositing->setCurrentIndex(0);
  cob_PramoModulation->setCurrentIndex(0);
  if (data->ObjectCount() == 2) but_DeleteVolumeObject->setEnabled(true);
  unsetCursor();
}

void Neu::setGUIElementsToNonTwoLevelRenderingStatus() {
  chb_TwoLevelVR->setChecked(false);
  chb_Pramo->setChecked(false);
  chb_TwoLevelVR->setEnabled(false);
  chb_Pramo->setEnabled(false);
  lab_TransObj->setEnabled(false);
  cob_TransObj->setEnabled(false);
  for (QWidget* w : std::initializer_list<QWidget*>{
           lab_PramoObject, cob_PramoObject, nud_PramoObjectImportance, lab_PramoCompositing,
           cob_PramoCompositing, lab_PramoModulation, cob_PramoModulation, but_PramoAssign, but_PramoReset,
           lab_PramoCountersinkSlope, nud_PramoCountersinkSlope, lab_PramoGScale, nud_PramoGScale})
    w->setEnabled(false);
  unsetCursor();
  const auto& data = m_VolumeData ? m_VolumeData->getDataset() : nullptr;
  if (data) {
    const bool filling = m_Filling;
    m_Filling = true;
    const QString name = QString::fromStdString(data->getGeneralDataObject().ObjectDescription());
    cob_TransObj->clear();
    cob_TransObj->addItem(name);
    cob_PramoObject->clear();
    cob_PramoObject->addItem(name);
    m_Filling = filling;
    cob_TransObj->setCurrentIndex(0);
    cob_PramoObject->setCurrentIndex(0);
    nud_PramoObjectImportance->setValue(data->getGeneralDataObject().Importance());
  }
}

void Neu::setCanvasImageElements() {
  const int n = ControlValues::sideOfTrack(trb_ImageRes->value());
  const int c = ControlValues::sideOfTrack(trb_CanvasSize->value());
  lab_ImageRes->setText(QStringLiteral("Image Resolution: ") + QString::number(n) + QStringLiteral(" x ") +
                        QString::number(n));
  lab_CanvasSize->setText(QStringLiteral("Canvas Size: ") + QString::number(c) + QStringLiteral(" x ") +
                          QString::number(c));
  if (m_Canvas) m_Canvas->set_OpenGLCanvasSize(c, c);
  m_ImagePlane->Resolution(n);
  if (m_SystemStatus != NODATALOADED) {
    m_ImagePlane->calculateRayDistance();
    sbp_RayDistance->setText(QStringLiteral("Ray Distance: ") +
                             QString::number(m_ImagePlane->RayDistanceWidth(), 'g', 15).left(6));
  }
  m_StepLength = ControlValues::stepLengthOfCanvas(c);
}

void Neu::setLightDirectionDisplay() {
  sbp_LightDirection->setText(
      OpenGLCanvas::formatDirection(QStringLiteral("Light:   "), m_Light->OffsetLightDirection()));
}

void Neu::setViewDirectionDisplay() {
  sbp_ViewDirection->setText(
      OpenGLCanvas::formatDirection(QStringLiteral("View:   "), *m_ImagePlane->ViewDirection()));
}

// ---------------------------------------------------------------------------------------------
// Closing

void Neu::closeEvent(QCloseEvent* n_Event) {
  if (isBusy()) {
    const auto answer = QMessageBox::question(this, QStringLiteral("Quit Pramo"),
                                              QStringLiteral("A process is still running. Stop it and quit?"),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
      n_Event->ignore();
      return;
    }
  }
  // None may touch this window once it is gone; their hand-overs still queued are dropped.
  stopWorkers();
  if (m_PreviewCanvas) {
    m_PreviewCanvas->cancelAndWait();
    m_PreviewCanvas->close();
  }
  closeToolWindows();
  QSettings().setValue(QStringLiteral("window/geometry"), saveGeometry());
  n_Event->accept();
  QCoreApplication::quit();
}

Neu::Color Neu::colorOf(const QColorDialog* n_Dialog) {
  const QColor c = n_Dialog->currentColor();
  return Color(static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
               static_cast<uint8_t>(c.blue()));
}

void Neu::showSwatch(QLabel* n_Swatch, const Color& n_Color) {
  QPalette p = n_Swatch->palette();
  p.setColor(QPalette::Window, QColor(n_Color.R, n_Color.G, n_Color.B));
  n_Swatch->setPalette(p);
}

}  // namespace Pramo
