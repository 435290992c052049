#include "ui/AnimationWin.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

#include "display/AnimationFrameWriter.h"
#include "display/DrawModelGLSW.h"
#include "display/PictureWriter.h"
#include "math/Error.h"
#include "scene/AnimationOutput.h"
#include "ui/ProgressWin.h"
#include "ui/WheelFocus.h"

namespace Pramo {

namespace {

namespace fs = std::filesystem;
using Tools::OpenGLTools::DrawModelGLSW;
using Tools::OpenGLTools::PictureWriter;
using VolumeRenderer::SWVolumeRenderer::AnimationOutput;

template <class Control>
Control* withToolTip(Control* n_Control, const QString& n_ToolTip) {
  n_Control->setToolTip(n_ToolTip);
  return n_Control;
}

QLabel* makeLabel(const QString& n_Text, QWidget* n_Parent) { return new QLabel(n_Text, n_Parent); }

template <class Control>
Control* place(Control* n_Control, const QString& n_AccessibleName) {
  n_Control->setAccessibleName(n_AccessibleName);
  return n_Control;
}

void centreOnScreen(QWidget& n_Window) {
  QWidget* parent = n_Window.parentWidget();
  if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
    n_Window.move(screen->availableGeometry().center() - QPoint(n_Window.width() / 2, n_Window.height() / 2));
}

}  // namespace

/// The editor's face of the animation: frames into the folder, the progress window over the
/// frames, closing it (or the editor's own stop) as cancel. Called on the worker.
class AnimationWin::Driver final : public AnimationStepper::Driver {
 public:
  Driver(fs::path n_Directory, std::shared_ptr<ProgressWin> n_Progress, const std::atomic<bool>& n_Cancel,
         int32_t n_FrameCount)
      : m_Frames(std::move(n_Directory)),
        m_Progress(std::move(n_Progress)),
        m_Cancel(n_Cancel),
        m_FrameProgress(n_FrameCount) {}

  bool cancelRequested() const override { return m_Cancel.load() || !m_Progress->isWindowActive(); }
  void frameStarted(int32_t n_Frame, int32_t n_FrameCount) override {
    m_Progress->Description("Frame number " + std::to_string(n_Frame) + " of " +
                            std::to_string(n_FrameCount) + " is being rendered.");
  }
  void writeFrame(int32_t n_Frame, const AnimationStepper::FramePicture& n_Picture) override {
    m_Frames.write(n_Frame, n_Picture);
  }
  void frameWritten(int32_t, int32_t) override {
    ++m_Written;
    if (m_FrameProgress.frameDone()) m_Progress->setProgressbarStep();
  }
  int32_t written() const { return m_Written; }

 private:
  Tools::OpenGLTools::AnimationFrameWriter m_Frames;
  std::shared_ptr<ProgressWin> m_Progress;
  const std::atomic<bool>& m_Cancel;
  AnimationStepper::FrameProgress m_FrameProgress;
  int32_t m_Written = 0;
};

AnimationWin::AnimationWin(std::shared_ptr<IRenderMachine> n_RayCaster,
                           const QString& n_VolumeDataDescription, int n_CanvasWidth, int n_CanvasHeight,
                           std::shared_ptr<Light> n_Light, QWidget* n_Parent)
    : QWidget(n_Parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                            Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      m_Stepper(std::make_shared<AnimationStepper>(std::move(n_RayCaster), std::move(n_Light), n_CanvasWidth,
                                                   n_CanvasHeight)),
      m_CanvasWidth(n_CanvasWidth),
      m_CanvasHeight(n_CanvasHeight) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromLatin1(MAINTITLE) + QStringLiteral(" - [loaded dataset] ") +
                 n_VolumeDataDescription);

  grb_DirectorySelection = place(new QGroupBox(QStringLiteral("Directory Selection"), this),
                                 QStringLiteral("Directory Selection"));
  teb_SaveDirectory = place(new QLineEdit(grb_DirectorySelection), QStringLiteral("Target directory"));
  teb_SaveDirectory->setReadOnly(true);
  but_SaveDirectory = withToolTip(place(new QPushButton(QStringLiteral("Directory"), grb_DirectorySelection),
                                        QStringLiteral("Directory")),
                                  QStringLiteral("Select the folder where all frames should be saved"));

  grb_RotationSettings =
      place(new QGroupBox(QStringLiteral("Rotation Settings"), this), QStringLiteral("Rotation Settings"));
  lab_AxisOrientation =
      makeLabel(QStringLiteral("Select the rotation axis orientation:"), grb_RotationSettings);
  rab_PositiveRotation = place(new QRadioButton(QStringLiteral("positive Rotation"), grb_RotationSettings),
                               QStringLiteral("positive Rotation"));
  rab_NegativeRotation = place(new QRadioButton(QStringLiteral("negative Rotation"), grb_RotationSettings),
                               QStringLiteral("negative Rotation"));
  rab_PositiveRotation->setChecked(true);
  m_OrientationGroup = new QButtonGroup(this);
  m_OrientationGroup->addButton(rab_PositiveRotation);
  m_OrientationGroup->addButton(rab_NegativeRotation);

  lab_AxisSystem = makeLabel(QStringLiteral("Select the rotation axis system:"), grb_RotationSettings);
  rab_WorldSystem =
      withToolTip(place(new QRadioButton(QStringLiteral("align with World System"), grb_RotationSettings),
                        QStringLiteral("align with World System")),
                  QStringLiteral("Rotation allign with World Coord System"));
  rab_ObjectSystem =
      withToolTip(place(new QRadioButton(QStringLiteral("align with Object System"), grb_RotationSettings),
                        QStringLiteral("align with Object System")),
                  QStringLiteral("Rotation align with Object Coord System"));
  rab_WorldSystem->setChecked(true);
  m_SystemGroup = new QButtonGroup(this);
  m_SystemGroup->addButton(rab_WorldSystem);
  m_SystemGroup->addButton(rab_ObjectSystem);

  lab_RotationAxis = makeLabel(QStringLiteral("Rotation about main axis:"), grb_RotationSettings);
  cob_RotationAxis =
      withToolTip(place(new QComboBox(grb_RotationSettings), QStringLiteral("Rotation about main axis")),
                  QStringLiteral("Select the rotation axis"));
  cob_RotationAxis->addItems({QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")});
  cob_RotationAxis->setCurrentIndex(0);
  lab_RotationAxis->setBuddy(cob_RotationAxis);
  lab_RotationAngle = makeLabel(QStringLiteral("Rotation Angle/Sec:"), grb_RotationSettings);
  nud_RotationAngle =
      withToolTip(place(new QDoubleSpinBox(grb_RotationSettings), QStringLiteral("Rotation Angle/Sec")),
                  QStringLiteral("Select the rotation angle per second (in Grad)"));
  nud_RotationAngle->setDecimals(2);
  nud_RotationAngle->setRange(AnimationStepper::MIN_ANGLE / 100.0, AnimationStepper::MAX_ANGLE / 100.0);
  nud_RotationAngle->setSingleStep(0.25);
  nud_RotationAngle->setValue(1.0);
  lab_RotationAngle->setBuddy(nud_RotationAngle);

  grb_AnimationSettings =
      place(new QGroupBox(QStringLiteral("Animation Settings"), this), QStringLiteral("Animation Settings"));
  lab_AnimationScope = makeLabel(QStringLiteral("Animation Scope:"), grb_AnimationSettings);
  nud_AnimationScope =
      withToolTip(place(new QSpinBox(grb_AnimationSettings), QStringLiteral("Animation Scope")),
                  QStringLiteral("Select the final rotation range for the animation"));
  nud_AnimationScope->setRange(AnimationStepper::MIN_SCOPE, AnimationStepper::MAX_SCOPE);
  nud_AnimationScope->setValue(360);
  lab_AnimationScope->setBuddy(nud_AnimationScope);
  lab_FrameCount = makeLabel(QStringLiteral("Frames/Sec:"), grb_AnimationSettings);
  nud_FramesPerSec = withToolTip(place(new QSpinBox(grb_AnimationSettings), QStringLiteral("Frames/Sec")),
                                 QStringLiteral("Select the count of frames per second"));
  nud_FramesPerSec->setRange(AnimationStepper::MIN_FPS, AnimationStepper::MAX_FPS);
  nud_FramesPerSec->setValue(24);
  lab_FrameCount->setBuddy(nud_FramesPerSec);
  chb_LightPosFixed =
      withToolTip(place(new QCheckBox(QStringLiteral("Light Position fixed"), grb_AnimationSettings),
                        QStringLiteral("Light Position fixed")),
                  QStringLiteral("Select wheter the light should be rotated too"));

  const QIcon startIcon =
      QIcon::fromTheme(QStringLiteral("media-playback-start"), style()->standardIcon(QStyle::SP_MediaPlay));
  but_Start =
      withToolTip(place(new QPushButton(startIcon, QStringLiteral("Start"), this), QStringLiteral("Start")),
                  QStringLiteral("Start rendering teh animation"));
  but_Back = withToolTip(place(new QPushButton(QStringLiteral("Back"), this), QStringLiteral("Back")),
                         QStringLiteral("Close the Animation Editor"));

  stb_StatusDisplay = new QStatusBar(this);
  stb_StatusDisplay->setSizeGripEnabled(false);
  stp_FrameCount = withToolTip(new QLabel(stb_StatusDisplay),
                               QStringLiteral("The current count of to be rendered frames"));
  stp_LengthInSeconds = withToolTip(new QLabel(stb_StatusDisplay),
                                    QStringLiteral("The current legth of the animation in seconds"));
  for (QLabel* panel : {stp_FrameCount, stp_LengthInSeconds}) {
    // At least 224 pixels, as wide as the text needs.
    panel->setMinimumWidth(224);
    stb_StatusDisplay->addWidget(panel, 1);
  }

  lab_OutputSize = new QLabel(grb_AnimationSettings);
  lab_OutputSize->setAccessibleName(QStringLiteral("Size of the frames on disk"));
  lab_Finished = new QLabel(this);
  lab_Finished->setWordWrap(true);
  lab_Finished->setAccessibleName(QStringLiteral("Animation finished"));
  but_OpenFolder =
      withToolTip(place(new QPushButton(QStringLiteral("Open Folder"), this), QStringLiteral("Open Folder")),
                  QStringLiteral("Show the folder of the frames"));
  lab_Finished->hide();
  but_OpenFolder->hide();
  layOut();

  // A new folder of its own in the Pictures folder, made when the animation starts.
  m_VolumeName = QFileInfo(n_VolumeDataDescription).completeBaseName();
  m_ProposedFolder = AnimationOutput::newFolder(picturesFolder(), m_VolumeName.toStdString());
  setDirectoryText(QString::fromStdString(m_ProposedFolder.string()));
  perform_ActionValueChanged();

  connect(but_SaveDirectory, &QPushButton::clicked, this, &AnimationWin::perform_ActionSaveDirectoryClick);
  connect(but_Start, &QPushButton::clicked, this, &AnimationWin::perform_ActionStartClick);
  connect(but_Back, &QPushButton::clicked, this, &AnimationWin::perform_ActionBackClick);
  connect(but_OpenFolder, &QPushButton::clicked, this, [this] {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(m_FinishedFolder.string())));
  });
  connect(nud_RotationAngle, &QDoubleSpinBox::valueChanged, this, &AnimationWin::perform_ActionValueChanged);
  connect(nud_AnimationScope, &QSpinBox::valueChanged, this, &AnimationWin::perform_ActionValueChanged);
  connect(nud_FramesPerSec, &QSpinBox::valueChanged, this, &AnimationWin::perform_ActionValueChanged);

  centreOnScreen(*this);
}

void AnimationWin::layOut() {
  // The controls take the room their texts need at the current font (the specified pixel
  // positions hold them only in a small font); the window is at least 450 x 296.
  auto* directory = new QHBoxLayout(grb_DirectorySelection);
  directory->addWidget(teb_SaveDirectory, 1);
  directory->addWidget(but_SaveDirectory);

  auto* rotation = new QGridLayout(grb_RotationSettings);
  rotation->addWidget(lab_AxisOrientation, 0, 0);
  rotation->addWidget(rab_PositiveRotation, 0, 1);
  rotation->addWidget(rab_NegativeRotation, 0, 2);
  rotation->addWidget(lab_AxisSystem, 1, 0);
  rotation->addWidget(rab_WorldSystem, 1, 1, 1, 2);
  rotation->addWidget(rab_ObjectSystem, 2, 1, 1, 2);
  auto* axis = new QHBoxLayout;
  axis->addWidget(lab_RotationAxis);
  axis->addWidget(cob_RotationAxis);
  axis->addSpacing(12);
  axis->addWidget(lab_RotationAngle);
  axis->addWidget(nud_RotationAngle);
  axis->addStretch();
  rotation->addLayout(axis, 3, 0, 1, 3);

  auto* settings = new QHBoxLayout;
  settings->addWidget(lab_AnimationScope);
  settings->addWidget(nud_AnimationScope);
  settings->addSpacing(12);
  settings->addWidget(lab_FrameCount);
  settings->addWidget(nud_FramesPerSec);
  settings->addSpacing(12);
  settings->addWidget(chb_LightPosFixed);
  settings->addStretch();
  auto* animation = new QVBoxLayout(grb_AnimationSettings);
  animation->addLayout(settings);
  animation->addWidget(lab_OutputSize);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(but_Start);
  buttons->addStretch();
  buttons->addWidget(but_Back);
  for (QPushButton* button : {but_Start, but_Back}) button->setMinimumSize(100, 28);

  auto* window = new QVBoxLayout(this);
  window->setContentsMargins(8, 4, 8, 0);
  window->addWidget(grb_DirectorySelection);
  window->addWidget(grb_RotationSettings);
  window->addWidget(grb_AnimationSettings);
  auto* finished = new QHBoxLayout;
  finished->addWidget(lab_Finished, 1);
  finished->addWidget(but_OpenFolder);
  window->addLayout(finished);
  window->addLayout(buttons);
  window->addWidget(stb_StatusDisplay);
  setMinimumSize(450, 296);
  window->setSizeConstraint(QLayout::SetFixedSize);
  window->activate();
  wheelOnlyWithFocus(this);
}

AnimationWin::~AnimationWin() {
  if (m_Thread == nullptr) return;
  m_CancelRequested = true;
  m_Thread->wait();
  delete m_Thread;
  if (m_Progress) m_Progress->Close();
}

// ---- settings and status ----

AnimationWin::AnimationStepper::Settings AnimationWin::currentSettings() const {
  AnimationStepper::Settings settings;
  settings.RotationAxis = static_cast<AnimationStepper::Axis>(std::max(0, cob_RotationAxis->currentIndex()));
  // The field holds two decimals: hundredths of a degree exactly.
  settings.AngleHundredths = static_cast<int32_t>(std::nearbyint(nud_RotationAngle->value() * 100.0));
  settings.AnimationScope = nud_AnimationScope->value();
  settings.FramesPerSecond = nud_FramesPerSec->value();
  settings.NegativeRotation = rab_NegativeRotation->isChecked();
  settings.ObjectSystem = rab_ObjectSystem->isChecked();
  settings.LightPosFixed = chb_LightPosFixed->isChecked();
  return settings;
}

void AnimationWin::perform_ActionValueChanged() {
  const auto length = AnimationStepper::calculateLength(currentSettings());
  m_LengthInSeconds = length.LengthInSeconds;
  m_FrameCount = length.FrameCount;
  actualizeStatusBarDisplay();
  showOutputSize();
}

void AnimationWin::showOutputSize() {
  const uint64_t bytes = AnimationOutput::runBytes(m_FrameCount, m_CanvasWidth, m_CanvasHeight);
  const int64_t free = AnimationOutput::freeBytes(saveDirectory());
  QString text = QStringLiteral("%1 frames, about %2 on disk")
                     .arg(m_FrameCount)
                     .arg(QString::fromStdString(AnimationOutput::sizeText(bytes)));
  if (free >= 0)
    text += QStringLiteral("; %1 free there")
                .arg(QString::fromStdString(AnimationOutput::sizeText(static_cast<uint64_t>(free))));
  lab_OutputSize->setText(text + QStringLiteral("."));
}

void AnimationWin::actualizeStatusBarDisplay() {
  stp_FrameCount->setText(QString::fromLatin1(FRAMECOUNTTITLE) + QString::number(m_FrameCount));
  stp_LengthInSeconds->setText(QString::fromLatin1(LENGHTINSECONDSTITLE) +
                               QString::number(m_LengthInSeconds));
}

void AnimationWin::actualizeRenderModels() {
  if (!isBusy()) m_Stepper->actualizeRenderModels();
}

// ---- the folder ----

fs::path AnimationWin::picturesFolder() {
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  return fs::path(
      (pictures.isEmpty() ? QDir::home().filePath(QStringLiteral("Pictures")) : pictures).toStdString());
}

QString AnimationWin::dialogDirectory() const {
  const QString last = QSettings().value(QString::fromLatin1(DIRECTORYKEY)).toString();
  if (!last.isEmpty() && QDir(last).exists()) return last;
  const QString pictures = QString::fromStdString(picturesFolder().string());
  if (QDir(pictures).exists()) return pictures;
  return QDir::homePath();
}

void AnimationWin::setDirectoryText(const QString& n_Directory) {
  QString text = QDir::toNativeSeparators(QDir::cleanPath(n_Directory));
  if (!text.endsWith(QDir::separator())) text += QDir::separator();
  teb_SaveDirectory->setText(text);
  if (lab_OutputSize) showOutputSize();
}

fs::path AnimationWin::saveDirectory() const {
  return fs::path(QDir::cleanPath(QDir::fromNativeSeparators(teb_SaveDirectory->text())).toStdString());
}

void AnimationWin::perform_ActionSaveDirectoryClick() {
  QFileDialog dialog(
      this, QStringLiteral("Select the folder for saving all rendered frames"),
      fs::exists(saveDirectory()) ? QString::fromStdString(saveDirectory().string()) : dialogDirectory());
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString chosen = dialog.selectedFiles().constFirst();
  setDirectoryText(chosen);
  QSettings().setValue(QString::fromLatin1(DIRECTORYKEY), QDir::cleanPath(chosen));
}

// ---- Start, the worker and its end ----

void AnimationWin::perform_ActionStartClick() {
  if (isBusy()) return;
  const AnimationStepper::Settings settings = currentSettings();
  const int32_t frameCount = AnimationStepper::calculateLength(settings).FrameCount;
  // No frames: nothing to do, before anything divides by the frame rate.
  if (frameCount == 0) return;
  // The main window's workers read the data set and the pipelines the animation renders.
  if (m_BusyCheck && m_BusyCheck()) {
    QMessageBox::warning(
        this, QStringLiteral("Start rendering"),
        QStringLiteral("Please wait until the running process of the main window has finished to "
                       "avoid rendering failure!"));
    return;
  }
  const fs::path directory = saveDirectory();
  if (!confirmOutputSize(frameCount, directory)) return;
  try {
    // The new folder proposed at the start is made now; a folder the user chose must exist.
    std::error_code ec;
    if (directory == m_ProposedFolder && !fs::exists(directory, ec) &&
        !fs::create_directories(directory, ec) && ec)
      throw Error("The folder " + directory.string() + " cannot be made: " + ec.message() + ".");
    AnimationStepper::checkFolder(directory);
  } catch (const std::exception& e) {
    QMessageBox::critical(this, QString::fromLatin1(MAINTITLE), QString::fromStdString(fullMessage(e)));
    return;
  }
  const auto existing = AnimationStepper::existingFrames(directory, 1, frameCount);
  if (!existing.empty()) {
    const QString question =
        QStringLiteral(
            "The folder %1 already holds %2 of the frame files 1.tiff to %3.tiff. Do you want to "
            "replace them?")
            .arg(QString::fromStdString(directory.string()))
            .arg(existing.size())
            .arg(frameCount);
    if (QMessageBox::question(this, QString::fromLatin1(MAINTITLE), question,
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
      return;
  }

  m_Progress = std::make_shared<ProgressWin>(PROGRESSTITLE, std::string());
  m_Progress->setProgressbarStepRange(AnimationStepper::FrameProgress(frameCount).stepSize());
  if (ProgressWinWindow* window = m_Progress->getWindow()) centreOnScreen(*window);
  m_Progress->Show();

  m_CancelRequested = false;
  m_Outcome = Outcome();
  ++m_RunId;
  m_Thread = QThread::create(
      [this, settings, directory, progress = m_Progress] { renderAnimation(settings, directory, progress); });
  m_Thread->setObjectName(QString::fromLatin1(ANIMATIONTHREAD));
  setRunning(true);
  m_Thread->start();
}

bool AnimationWin::confirmOutputSize(int32_t n_FrameCount, const fs::path& n_Directory) {
  const uint64_t bytes = AnimationOutput::runBytes(n_FrameCount, m_CanvasWidth, m_CanvasHeight);
  const int64_t free = AnimationOutput::freeBytes(n_Directory);
  const QString size = QString::fromStdString(AnimationOutput::sizeText(bytes));
  QString question;
  switch (AnimationOutput::check(bytes, free)) {
    case AnimationOutput::Check::Fits:
      return true;
    case AnimationOutput::Check::NoRoom:
      question = QStringLiteral(
                     "The animation writes %1 frames, about %2, but the disk of %3 has only %4 free. Do you "
                     "want to start it anyway?")
                     .arg(n_FrameCount)
                     .arg(size, QString::fromStdString(n_Directory.string()),
                          QString::fromStdString(AnimationOutput::sizeText(static_cast<uint64_t>(free))));
      break;
    case AnimationOutput::Check::Large:
      question = QStringLiteral("The animation writes %1 frames, about %2, into %3. Do you want to start it?")
                     .arg(n_FrameCount)
                     .arg(size, QString::fromStdString(n_Directory.string()));
      break;
  }
  return QMessageBox::question(this, QString::fromLatin1(MAINTITLE), question,
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void AnimationWin::renderAnimation(AnimationStepper::Settings n_Settings, fs::path n_Directory,
                                   std::shared_ptr<ProgressWin> n_Progress) {
  const int32_t frameCount = AnimationStepper::calculateLength(n_Settings).FrameCount;
  Driver driver(std::move(n_Directory), n_Progress, m_CancelRequested, frameCount);
  Outcome outcome;
  try {
    const auto result = m_Stepper->run(n_Settings, 0, std::nullopt, driver);
    outcome.FramesWritten = result.FramesWritten;
    outcome.Cancelled = result.Cancelled;
  } catch (const std::exception& e) {
    outcome.FramesWritten = driver.written();
    outcome.Error = QString::fromStdString(fullMessage(e));
  }
  m_Outcome = outcome;
  const uint64_t runId = m_RunId;
  QMetaObject::invokeMethod(
      this, [this, runId] { finishAnimation(runId); }, Qt::QueuedConnection);
}

void AnimationWin::finishAnimation(uint64_t n_RunId) {
  // A stale hand-over: the run was already finished by stopAnimation.
  if (n_RunId != m_RunId || m_Thread == nullptr) return;
  m_Thread->wait();
  delete m_Thread;
  m_Thread = nullptr;
  if (m_Progress && m_Progress->isWindowActive()) m_Progress->Close();
  m_Progress.reset();
  const Outcome outcome = m_Outcome;
  setRunning(false);
  showFinished(outcome);
  if (!outcome.Error.isEmpty()) {
    QMessageBox::critical(this, QString::fromLatin1(MAINTITLE),
                          QStringLiteral("The animation stopped after %1 frames were written: %2")
                              .arg(outcome.FramesWritten)
                              .arg(outcome.Error));
  }
  emit animationFinished(outcome.FramesWritten, outcome.Cancelled, outcome.Error);
}

void AnimationWin::showFinished(const Outcome& n_Outcome) {
  m_FinishedFolder = saveDirectory();
  const QString folder = QString::fromStdString(m_FinishedFolder.string());
  if (!n_Outcome.Error.isEmpty()) {
    lab_Finished->setText(QStringLiteral("The animation stopped with an error after %1 frames in %2.")
                              .arg(n_Outcome.FramesWritten)
                              .arg(folder));
  } else if (n_Outcome.Cancelled) {
    lab_Finished->setText(QStringLiteral("The animation was cancelled after %1 frames in %2.")
                              .arg(n_Outcome.FramesWritten)
                              .arg(folder));
  } else {
    lab_Finished->setText(QStringLiteral("The animation has finished: %1 frames in %2.")
                              .arg(n_Outcome.FramesWritten)
                              .arg(folder));
  }
  lab_Finished->show();
  but_OpenFolder->setVisible(n_Outcome.FramesWritten > 0);
}

bool AnimationWin::stopAnimation(bool n_Ask) {
  if (!isBusy()) return true;
  if (n_Ask) {
    const auto answer =
        QMessageBox::question(this, QString::fromLatin1(MAINTITLE),
                              QStringLiteral("An animation is being rendered. Do you want to cancel it?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return false;
    // The animation may have ended while the question was open.
    if (!isBusy()) return true;
  }
  m_CancelRequested = true;
  m_Thread->wait();
  finishAnimation(m_RunId);
  return true;
}

void AnimationWin::setRunning(bool n_Running) {
  for (QWidget* control : std::initializer_list<QWidget*>{grb_DirectorySelection, grb_RotationSettings,
                                                          grb_AnimationSettings, but_Start})
    control->setEnabled(!n_Running);
  if (n_Running) {
    lab_Finished->hide();
    but_OpenFolder->hide();
  }
  emit busyChanged(n_Running);
}

// ---- closing ----

void AnimationWin::perform_ActionBackClick() { close(); }

void AnimationWin::closeWithoutQuestion() {
  stopAnimation(false);
  close();
}

void AnimationWin::uncheckItems() {
  if (m_SubItem_AnimationEditor) m_SubItem_AnimationEditor->setChecked(false);
  if (m_TbSubItem_AnimationEditor) m_TbSubItem_AnimationEditor->setChecked(false);
}

void AnimationWin::closeEvent(QCloseEvent* n_Event) {
  // The worker reads the machine and the light every frame: it ends before they go.
  if (!stopAnimation(true)) {
    n_Event->ignore();
    return;
  }
  uncheckItems();
  n_Event->accept();
}

}  // namespace Pramo
