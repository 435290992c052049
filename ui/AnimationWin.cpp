/*
 * Lets the user set up a rotation animation, then renders it frame by frame into a folder on a
 * worker thread while the window stays responsive. The controls are turned into one settings value
 * that feeds both the status bar and the run. Start checks the folder, opens a progress window and
 * hands a copy of the settings to the worker. The worker leaves its result in m_Outcome and posts
 * a queued call back to the GUI thread, which joins the thread and reports. Stopping, closing and
 * destroying the window wait for the worker first, because it uses the window's members.
 */
#include "ui/AnimationWin.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGroupBox>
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
#include <cmath>

#include "display/AnimationFrameWriter.h"
#include "display/DrawModelGLSW.h"
#include "display/PictureWriter.h"
#include "math/Error.h"
#include "ui/ProgressWin.h"

namespace Pramo {

namespace {

namespace fs = std::filesystem;
using Tools::OpenGLTools::DrawModelGLSW;
using Tools::OpenGLTools::PictureWriter;

// Returns the control with its own type, so calls can be nested around new and place() and
// assigned to a member without a cast.
template <class Control>
Control* withToolTip(Control* n_Control, const QString& n_ToolTip) {
  n_Control->setToolTip(n_ToolTip);
  return n_Control;
}

QLabel* makeLabel(const QString& n_Text, QWidget* n_Parent, const QRect& n_Geometry) {
  auto* label = new QLabel(n_Text, n_Parent);
  label->setGeometry(n_Geometry);
  return label;
}

// The geometry is relative to the control's parent, so coordinates inside a group box start at
// that box's corner, not the window's. The accessible name is what assistive tools read out, which
// matters for fields that have no text of their own.
template <class Control>
Control* place(Control* n_Control, const QRect& n_Geometry, const QString& n_AccessibleName) {
  n_Control->setGeometry(n_Geometry);
  n_Control->setAccessibleName(n_AccessibleName);
  return n_Control;
}

// Centres within the available area, which leaves out task bars and docks. A 450 x 296 window on a
// free 1920 x 1080 area has the centre (959, 539) and lands at (734, 391). Without a primary
// screen the window stays where it is.
void centreOnScreen(QWidget& n_Window) {
  if (QScreen* screen = QGuiApplication::primaryScreen())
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

  // Two sources end a run: the flag set by stopAnimation() or the destructor, and the user closing
  // the progress window. finishAnimation() therefore closes the progress window only while it is
  // still active.
  bool cancelRequested() const override { return m_Cancel.load() || !m_Progress->isWindowActive(); }
  void frameStarted(int32_t n_Frame, int32_t n_FrameCount) override {
    m_Progress->Description("Frame number " + std::to_string(n_Frame) + " of " +
                            std::to_string(n_FrameCount) + " is being rendered.");
  }
  void writeFrame(int32_t n_Frame, const AnimationStepper::FramePicture& n_Picture) override {
    m_Frames.write(n_Frame, n_Picture);
  }
  // Counts every frame, but moves the bar only when frameDone() says a step is due. The bar's step
  // range is set in the Start handler from a FrameProgress with the same frame count, so both must
  // keep using the same number.
  void frameWritten(int32_t, int32_t) override {
    ++m_Written;
    if (m_FrameProgress.frameDone()) m_Progress->setProgressbarStep();
  }
  int32_t written() const { return m_Written; }

 private:
  // The members are initialised in this order; the constructor's list follows it.
  Tools::OpenGLTools::AnimationFrameWriter m_Frames;
  std::shared_ptr<ProgressWin> m_Progress;
  // Refers to the window's own flag, not a copy, so a cancel set on the GUI thread is seen here.
  // The window must outlive the driver, which holds because the worker is joined before the
  // window's members go.
  const std::atomic<bool>& m_Cancel;
  AnimationStepper::FrameProgress m_FrameProgress;
  // Needed when run() throws: there is no result then, and this is the only count of the frames
  // done.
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
  // An accepted close deletes the window, so a pointer kept elsewhere must not be used afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromLatin1(MAINTITLE) + QStringLiteral(" - [loaded dataset] ") +
                 n_VolumeDataDescription);
  // All positions below are absolute and add up to this size: the group boxes span 8 + 434 + 8 =
  // 450, and the status bar ends at 272 + 24 = 296. Changing one row means moving the rows under
  // it.
  setFixedSize(450, 296);
  // The fixed layout is made for a small dialog font; a larger desktop font would cut its texts.
  QFont dialogFont = font();
  dialogFont.setPixelSize(10);
  setFont(dialogFont);

  grb_DirectorySelection = place(new QGroupBox(QStringLiteral("Directory Selection"), this),
                                 QRect(8, 4, 434, 54), QStringLiteral("Directory Selection"));
  teb_SaveDirectory =
      place(new QLineEdit(grb_DirectorySelection), QRect(8, 22, 330, 24), QStringLiteral("Target directory"));
  teb_SaveDirectory->setReadOnly(true);
  but_SaveDirectory = withToolTip(place(new QPushButton(QStringLiteral("Directory"), grb_DirectorySelection),
                                        QRect(346, 21, 80, 26), QStringLiteral("Directory")),
                                  QStringLiteral("Select the folder where all frames should be saved"));

  grb_RotationSettings = place(new QGroupBox(QStringLiteral("Rotation Settings"), this),
                               QRect(8, 60, 434, 116), QStringLiteral("Rotation Settings"));
  lab_AxisOrientation = makeLabel(QStringLiteral("Select the rotation axis orientation:"),
                                  grb_RotationSettings, QRect(8, 20, 180, 20));
  rab_PositiveRotation = place(new QRadioButton(QStringLiteral("positive Rotation"), grb_RotationSettings),
                               QRect(190, 20, 112, 20), QStringLiteral("positive Rotation"));
  rab_NegativeRotation = place(new QRadioButton(QStringLiteral("negative Rotation"), grb_RotationSettings),
                               QRect(304, 20, 122, 20), QStringLiteral("negative Rotation"));
  rab_PositiveRotation->setChecked(true);
  // All four radio buttons share one parent and would otherwise exclude each other as a single
  // set. This group has to exist before the World System button is checked below, or that check
  // would clear the orientation chosen here.
  m_OrientationGroup = new QButtonGroup(this);
  m_OrientationGroup->addButton(rab_PositiveRotation);
  m_OrientationGroup->addButton(rab_NegativeRotation);

  lab_AxisSystem = makeLabel(QStringLiteral("Select the rotation axis system:"), grb_RotationSettings,
                             QRect(8, 42, 180, 20));
  rab_WorldSystem =
      withToolTip(place(new QRadioButton(QStringLiteral("align with World System"), grb_RotationSettings),
                        QRect(190, 42, 236, 20), QStringLiteral("align with World System")),
                  QStringLiteral("Rotation allign with World Coord System"));
  rab_ObjectSystem =
      withToolTip(place(new QRadioButton(QStringLiteral("align with Object System"), grb_RotationSettings),
                        QRect(190, 62, 236, 20), QStringLiteral("align with Object System")),
                  QStringLiteral("Rotation align with Object Coord System"));
  rab_WorldSystem->setChecked(true);
  m_SystemGroup = new QButtonGroup(this);
  m_SystemGroup->addButton(rab_WorldSystem);
  m_SystemGroup->addButton(rab_ObjectSystem);

  lab_RotationAxis =
      makeLabel(QStringLiteral("Rotation about main axis:"), grb_RotationSettings, QRect(8, 88, 132, 20));
  cob_RotationAxis = withToolTip(place(new QComboBox(grb_RotationSettings), QRect(140, 86, 48, 22),
                                       QStringLiteral("Rotation about main axis")),
                                 QStringLiteral("Select the rotation axis"));
  cob_RotationAxis->addItems({QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")});
  cob_RotationAxis->setCurrentIndex(0);
  lab_RotationAxis->setBuddy(cob_RotationAxis);
  lab_RotationAngle =
      makeLabel(QStringLiteral("Rotation Angle/Sec:"), grb_RotationSettings, QRect(200, 88, 100, 20));
  nud_RotationAngle = withToolTip(place(new QDoubleSpinBox(grb_RotationSettings), QRect(300, 86, 84, 22),
                                        QStringLiteral("Rotation Angle/Sec")),
                                  QStringLiteral("Select the rotation angle per second (in Grad)"));
  nud_RotationAngle->setDecimals(2);
  // The limits are kept as whole hundredths of a degree, while the field shows degrees, hence the
  // division by 100.
  nud_RotationAngle->setRange(AnimationStepper::MIN_ANGLE / 100.0, AnimationStepper::MAX_ANGLE / 100.0);
  nud_RotationAngle->setSingleStep(0.25);
  nud_RotationAngle->setValue(1.0);
  lab_RotationAngle->setBuddy(nud_RotationAngle);

  grb_AnimationSettings = place(new QGroupBox(QStringLiteral("Animation Settings"), this),
                                QRect(8, 178, 434, 56), QStringLiteral("Animation Settings"));
  lab_AnimationScope =
      makeLabel(QStringLiteral("Animation Scope:"), grb_AnimationSettings, QRect(8, 26, 90, 20));
  nud_AnimationScope = withToolTip(
      place(new QSpinBox(grb_AnimationSettings), QRect(98, 24, 64, 22), QStringLiteral("Animation Scope")),
      QStringLiteral("Select the final rotation range for the animation"));
  nud_AnimationScope->setRange(AnimationStepper::MIN_SCOPE, AnimationStepper::MAX_SCOPE);
  nud_AnimationScope->setValue(360);
  lab_AnimationScope->setBuddy(nud_AnimationScope);
  lab_FrameCount = makeLabel(QStringLiteral("Frames/Sec:"), grb_AnimationSettings, QRect(174, 26, 64, 20));
  nud_FramesPerSec = withToolTip(
      place(new QSpinBox(grb_AnimationSettings), QRect(238, 24, 52, 22), QStringLiteral("Frames/Sec")),
      QStringLiteral("Select the count of frames per second"));
  nud_FramesPerSec->setRange(AnimationStepper::MIN_FPS, AnimationStepper::MAX_FPS);
  nud_FramesPerSec->setValue(24);
  lab_FrameCount->setBuddy(nud_FramesPerSec);
  chb_LightPosFixed =
      withToolTip(place(new QCheckBox(QStringLiteral("Light Position fixed"), grb_AnimationSettings),
                        QRect(300, 26, 126, 20), QStringLiteral("Light Position fixed")),
                  QStringLiteral("Select wheter the light should be rotated too"));

  const QIcon startIcon =
      QIcon::fromTheme(QStringLiteral("media-playback-start"), style()->standardIcon(QStyle::SP_MediaPlay));
  but_Start = withToolTip(place(new QPushButton(startIcon, QStringLiteral("Start"), this),
                                QRect(8, 240, 100, 28), QStringLiteral("Start")),
                          QStringLiteral("Start rendering teh animation"));
  but_Back = withToolTip(
      place(new QPushButton(QStringLiteral("Back"), this), QRect(342, 240, 100, 28), QStringLiteral("Back")),
      QStringLiteral("Close the Animation Editor"));

  stb_StatusDisplay = new QStatusBar(this);
  stb_StatusDisplay->setGeometry(0, 272, 450, 24);
  stb_StatusDisplay->setSizeGripEnabled(false);
  stp_FrameCount = withToolTip(new QLabel(stb_StatusDisplay),
                               QStringLiteral("The current count of to be rendered frames"));
  stp_LengthInSeconds = withToolTip(new QLabel(stb_StatusDisplay),
                                    QStringLiteral("The current legth of the animation in seconds"));
  for (QLabel* panel : {stp_FrameCount, stp_LengthInSeconds}) {
    // Two panels of 224 take 448 of the 450 pixels, so the texts don't shift when the numbers
    // grow.
    panel->setFixedWidth(224);
    stb_StatusDisplay->addWidget(panel);
  }

  setDirectoryText(initialDirectory());
  // Called by hand because the start values were set before the signals are connected; without it
  // the status bar would stay empty until the first change.
  perform_ActionValueChanged();

  connect(but_SaveDirectory, &QPushButton::clicked, this, &AnimationWin::perform_ActionSaveDirectoryClick);
  connect(but_Start, &QPushButton::clicked, this, &AnimationWin::perform_ActionStartClick);
  connect(but_Back, &QPushButton::clicked, this, &AnimationWin::perform_ActionBackClick);
  connect(nud_RotationAngle, &QDoubleSpinBox::valueChanged, this, &AnimationWin::perform_ActionValueChanged);
  connect(nud_AnimationScope, &QSpinBox::valueChanged, this, &AnimationWin::perform_ActionValueChanged);
  connect(nud_FramesPerSec, &QSpinBox::valueChanged, this, &AnimationWin::perform_ActionValueChanged);

  centreOnScreen(*this);
}

AnimationWin::~AnimationWin() {
  // Reached with a run still going when the window is destroyed without a close event, for
  // instance by its parent. The worker uses the stepper, the flag and the outcome of this object,
  // and a QThread must not be deleted while it runs, so the order is cancel, wait, delete. No
  // signal is emitted here, and Qt discards the worker's queued call together with its receiver.
  if (m_Thread == nullptr) return;
  m_CancelRequested = true;
  m_Thread->wait();
  delete m_Thread;
  if (m_Progress) m_Progress->Close();
}

// ---- settings and status ----

AnimationWin::AnimationStepper::Settings AnimationWin::currentSettings() const {
  // Rounding matters for the angle: 1.15 * 100.0 gives 114.99999999999999 in double precision,
  // which a plain cast would cut to 114 instead of 115.
  AnimationStepper::Settings settings;
  // An empty selection has index -1 and is taken as the first axis. The cast relies on the entries
  // X, Y, Z standing in the same order as the values of Axis.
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

// These two members only serve the display. Start and the worker calculate the frame count again
// from the settings they use.
void AnimationWin::perform_ActionValueChanged() {
  const auto length = AnimationStepper::calculateLength(currentSettings());
  m_LengthInSeconds = length.LengthInSeconds;
  m_FrameCount = length.FrameCount;
  actualizeStatusBarDisplay();
}

void AnimationWin::actualizeStatusBarDisplay() {
  stp_FrameCount->setText(QString::fromLatin1(FRAMECOUNTTITLE) + QString::number(m_FrameCount));
  stp_LengthInSeconds->setText(QString::fromLatin1(LENGHTINSECONDSTITLE) +
                               QString::number(m_LengthInSeconds));
}

void AnimationWin::actualizeRenderModels() {
  // The worker is using the same stepper during a run, so a refresh requested then is dropped, not
  // queued.
  if (!isBusy()) m_Stepper->actualizeRenderModels();
}

// ---- the folder ----

QString AnimationWin::initialDirectory() {
  // Tries the remembered folder, then the pictures folder, then the home directory. The test for
  // empty text is needed because QDir treats an empty path as the current directory, which would
  // pass as existing. The remembered folder may have been removed since, so it is checked too.
  const QString last = QSettings().value(QString::fromLatin1(DIRECTORYKEY)).toString();
  if (!last.isEmpty() && QDir(last).exists()) return last;
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (!pictures.isEmpty() && QDir(pictures).exists()) return pictures;
  return QDir::homePath();
}

void AnimationWin::setDirectoryText(const QString& n_Directory) {
  // Cleaning removes doubled and trailing separators, then exactly one is added: "/data/run//" is
  // shown as "/data/run/". The root "/" already ends with its separator and stays as it is.
  QString text = QDir::toNativeSeparators(QDir::cleanPath(n_Directory));
  if (!text.endsWith(QDir::separator())) text += QDir::separator();
  teb_SaveDirectory->setText(text);
}

fs::path AnimationWin::saveDirectory() const {
  // The read-only text field is the only place the folder is kept; cleaning takes the added
  // separator off again, so "/data/run/" gives "/data/run".
  return fs::path(QDir::cleanPath(QDir::fromNativeSeparators(teb_SaveDirectory->text())).toStdString());
}

void AnimationWin::perform_ActionSaveDirectoryClick() {
  QFileDialog dialog(this, QStringLiteral("Select the folder for saving all rendered frames"),
                     QString::fromStdString(saveDirectory().string()));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // A cancelled dialog changes neither the field nor the remembered folder.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString chosen = dialog.selectedFiles().constFirst();
  setDirectoryText(chosen);
  QSettings().setValue(QString::fromLatin1(DIRECTORYKEY), QDir::cleanPath(chosen));
}

// ---- Start, the worker and its end ----

void AnimationWin::perform_ActionStartClick() {
  if (isBusy()) return;
  // The settings are read once and passed on by value, so the worker never reads a control.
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
  try {
    // Reports an unusable folder by throwing. It comes before the question about old frames and
    // before the progress window, so a refusal leaves nothing to undo.
    AnimationStepper::checkFolder(directory);
  } catch (const std::exception& e) {
    QMessageBox::critical(this, QString::fromLatin1(MAINTITLE), QString::fromStdString(fullMessage(e)));
    return;
  }
  // Frame files are numbered from 1, so the range asked about is 1 to frameCount inclusive.
  const auto existing = AnimationStepper::existingFrames(directory, 1, frameCount);
  if (!existing.empty()) {
    const QString question =
        QStringLiteral(
            "The folder %1 already holds %2 of the frame files 1.tiff to %3.tiff. Do you want to "
            "replace them?")
            .arg(QString::fromStdString(directory.string()))
            .arg(existing.size())
            .arg(frameCount);
    // No is the default button, so pressing Enter keeps the old frames and nothing is started.
    if (QMessageBox::question(this, QString::fromLatin1(MAINTITLE), question,
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
      return;
  }

  m_Progress = std::make_shared<ProgressWin>(PROGRESSTITLE, std::string());
  m_Progress->setProgressbarStepRange(AnimationStepper::FrameProgress(frameCount).stepSize());
  // The progress object may come without a window; then there is nothing to centre.
  if (ProgressWinWindow* window = m_Progress->getWindow()) centreOnScreen(*window);
  m_Progress->Show();

  // Everything the worker reads or writes is reset before the thread exists. A flag left over from
  // a cancelled run would end the new one at once, and the new run number makes a late call from
  // an earlier run recognisable.
  m_CancelRequested = false;
  m_Outcome = Outcome();
  ++m_RunId;
  // The lambda holds its own share of the progress window and copies of the settings and folder,
  // so these stay valid for the worker whatever happens to the members.
  m_Thread = QThread::create(
      [this, settings, directory, progress = m_Progress] { renderAnimation(settings, directory, progress); });
  // Set before start(), because Qt takes the name of the system thread from it at that point.
  m_Thread->setObjectName(QString::fromLatin1(ANIMATIONTHREAD));
  // Listeners of busyChanged learn of the run before the worker begins to read shared data.
  setRunning(true);
  m_Thread->start();
}

void AnimationWin::renderAnimation(AnimationStepper::Settings n_Settings, fs::path n_Directory,
                                   std::shared_ptr<ProgressWin> n_Progress) {
  const int32_t frameCount = AnimationStepper::calculateLength(n_Settings).FrameCount;
  // Runs on the worker thread from here to the end of the method, so no widget of this window may
  // be touched. Progress goes through the driver and the result through m_Outcome.
  Driver driver(std::move(n_Directory), n_Progress, m_CancelRequested, frameCount);
  Outcome outcome;
  try {
    const auto result = m_Stepper->run(n_Settings, 0, std::nullopt, driver);
    outcome.FramesWritten = result.FramesWritten;
    outcome.Cancelled = result.Cancelled;
  } catch (const std::exception& e) {
    // Frames finished before the failure are still reported. Cancelled keeps its default, as a
    // failure is told apart by its error text.
    outcome.FramesWritten = driver.written();
    outcome.Error = QString::fromStdString(fullMessage(e));
  }
  // Written without a lock: the GUI thread reads it only after wait() has returned, which orders
  // the two accesses.
  m_Outcome = outcome;
  // Copied now because the member may already belong to a later run when the queued call is
  // delivered.
  const uint64_t runId = m_RunId;
  QMetaObject::invokeMethod(
      this, [this, runId] { finishAnimation(runId); }, Qt::QueuedConnection);
}

void AnimationWin::finishAnimation(uint64_t n_RunId) {
  // A stale hand-over: the run was already finished by stopAnimation.
  if (n_RunId != m_RunId || m_Thread == nullptr) return;
  // The call is posted just before the thread function returns, so the thread may still be winding
  // down. Deleting a running QThread aborts the program.
  m_Thread->wait();
  delete m_Thread;
  m_Thread = nullptr;
  if (m_Progress && m_Progress->isWindowActive()) m_Progress->Close();
  m_Progress.reset();
  // Copied because setRunning() and the message box let other code run before the values are used
  // for the last time.
  const Outcome outcome = m_Outcome;
  setRunning(false);
  if (!outcome.Error.isEmpty()) {
    QMessageBox::critical(this, QString::fromLatin1(MAINTITLE),
                          QStringLiteral("The animation stopped after %1 frames were written: %2")
                              .arg(outcome.FramesWritten)
                              .arg(outcome.Error));
  }
  // Emitted last, after the error message has been dismissed, when the thread is gone and the
  // controls are enabled again.
  emit animationFinished(outcome.FramesWritten, outcome.Cancelled, outcome.Error);
}

// True means that no run is left and the caller may go on; false means that the user chose to keep
// rendering. With n_Ask false it cannot return false.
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
  // The worker notices the flag at its next cancelRequested(), so the wait can last for the work
  // in between. Finishing directly instead of leaving it to the queued call means the run is wound
  // up when this returns. The queued call still arrives later and is dropped, either because
  // m_Thread is null or because a new run has another number.
  m_CancelRequested = true;
  m_Thread->wait();
  finishAnimation(m_RunId);
  return true;
}

void AnimationWin::setRunning(bool n_Running) {
  // Back is left out on purpose of use: it stays enabled so that the window can be closed during a
  // run, which leads to the cancel question. The list type is spelled out because group boxes and
  // a button have no common type to deduce.
  for (QWidget* control : std::initializer_list<QWidget*>{grb_DirectorySelection, grb_RotationSettings,
                                                          grb_AnimationSettings, but_Start})
    control->setEnabled(!n_Running);
  emit busyChanged(n_Running);
}

// ---- closing ----

void AnimationWin::perform_ActionBackClick() { close(); }

void AnimationWin::closeWithoutQuestion() {
  // Ending the run first means closeEvent() finds nothing running and asks nothing.
  stopAnimation(false);
  close();
}

void AnimationWin::uncheckItems() {
  // Either action may be absent, so each is checked on its own.
  if (m_SubItem_AnimationEditor) m_SubItem_AnimationEditor->setChecked(false);
  if (m_TbSubItem_AnimationEditor) m_TbSubItem_AnimationEditor->setChecked(false);
}

void AnimationWin::closeEvent(QCloseEvent* n_Event) {
  // The worker reads the machine and the light every frame: it ends before they go.
  if (!stopAnimation(true)) {
    // The user kept the animation: the window stays open and the menu and tool bar items stay
    // checked, since they are cleared only on an accepted close.
    n_Event->ignore();
    return;
  }
  uncheckItems();
  n_Event->accept();
}

}  // namespace Pramo
