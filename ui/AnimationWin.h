#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "scene/AnimationStepper.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStatusBar;
class QThread;

namespace Pramo {

class ProgressWin;

/// The animation editor: renders a rotation of the scene frame by frame into TIFF files 1.tiff,
/// 2.tiff, … in a folder, on its worker thread "Animation renderer" with a progress window. It
/// drives an AnimationStepper on the machine and the light copy the main window hands over; a
/// second Start continues from the last frame's view. Shown without blocking; it deletes itself
/// when it closes, after its worker has ended. User-interface thread only.
class AnimationWin : public QWidget {
  Q_OBJECT

 public:
  using AnimationStepper = VolumeRenderer::SWVolumeRenderer::AnimationStepper;
  using IRenderMachine = Interfaces::IRenderMachine;
  using Light = VolumeRenderer::RenderPrimitives::Light;
  /// The main window's busy predicate: while it is true, Start is refused.
  using BusyCheck = std::function<bool()>;

  static constexpr const char* MAINTITLE = "Animation Editor";
  static constexpr const char* FRAMECOUNTTITLE = "Framecount to be rendered: ";
  static constexpr const char* LENGHTINSECONDSTITLE = "Length of Animation (sec): ";
  static constexpr const char* ANIMATIONTHREAD = "Animation renderer";
  static constexpr const char* PROGRESSTITLE = "Rendering Pramo Animation";
  /// Where the last chosen folder is remembered (QSettings).
  static constexpr const char* DIRECTORYKEY = "AnimationEditor/SaveDirectory";

  /// n_RayCaster: the machine of the animation (a camera copy, no canvas); n_Light: the light copy
  /// it turns; the canvas size is the size of the frames. Throws Pramo::Error when one is missing.
  AnimationWin(std::shared_ptr<IRenderMachine> n_RayCaster, const QString& n_VolumeDataDescription,
               int n_CanvasWidth, int n_CanvasHeight, std::shared_ptr<Light> n_Light,
               QWidget* n_Parent = nullptr);
  /// Cancels a running animation and waits for its worker.
  ~AnimationWin() override;

  //! @{ \name what the main window sets
  void setControlSubItem(QAction* n_Item) { m_SubItem_AnimationEditor = n_Item; }
  void setControlTbSubItem(QAction* n_Item) { m_TbSubItem_AnimationEditor = n_Item; }
  void setBusyCheck(BusyCheck n_BusyCheck) { m_BusyCheck = std::move(n_BusyCheck); }
  //! @}

  //! @{ \name what the main window asks
  /// True while an animation runs (from Start until its worker has ended).
  bool isBusy() const { return m_Thread != nullptr; }
  /// Stops a running animation: asks first when n_Ask (false when the user declines), then
  /// cancels and waits for the worker. True when no animation runs any more.
  bool stopAnimation(bool n_Ask);
  /// Closes without a question, after stopping a running animation.
  void closeWithoutQuestion();
  //! @}

  /// The view-dependent refresh of every object's shading model with the machine's camera and
  /// the light (not while an animation runs).
  void actualizeRenderModels();
  void actualizeStatusBarDisplay();

  /// The settings of the controls.
  AnimationStepper::Settings currentSettings() const;
  int32_t LengthInSeconds() const { return m_LengthInSeconds; }
  int32_t FrameCount() const { return m_FrameCount; }
  /// The folder of the frames (the directory text without its final separator).
  std::filesystem::path saveDirectory() const;
  const AnimationStepper& stepper() const { return *m_Stepper; }

  // Controls.
  QGroupBox* grb_DirectorySelection;
  QLineEdit* teb_SaveDirectory;
  QPushButton* but_SaveDirectory;
  QGroupBox* grb_RotationSettings;
  QLabel* lab_AxisOrientation;
  QRadioButton* rab_PositiveRotation;
  QRadioButton* rab_NegativeRotation;
  QLabel* lab_AxisSystem;
  QRadioButton* rab_WorldSystem;
  QRadioButton* rab_ObjectSystem;
  QLabel* lab_RotationAxis;
  QComboBox* cob_RotationAxis;
  QLabel* lab_RotationAngle;
  QDoubleSpinBox* nud_RotationAngle;
  QGroupBox* grb_AnimationSettings;
  QLabel* lab_AnimationScope;
  QSpinBox* nud_AnimationScope;
  QLabel* lab_FrameCount;
  QSpinBox* nud_FramesPerSec;
  QCheckBox* chb_LightPosFixed;
  QPushButton* but_Start;
  QPushButton* but_Back;
  QStatusBar* stb_StatusDisplay;
  QLabel* stp_FrameCount;
  QLabel* stp_LengthInSeconds;

 signals:
  void busyChanged(bool n_Busy);
  /// An animation ended: the frames written, whether it was cancelled, and the error, if any.
  void animationFinished(int n_FramesWritten, bool n_Cancelled, const QString& n_Error);

 protected:
  void closeEvent(QCloseEvent* n_Event) override;

 private:
  class Driver;
  struct Outcome {
    int32_t FramesWritten = 0;
    bool Cancelled = false;
    QString Error;
  };

  void perform_ActionStartClick();
  void perform_ActionBackClick();
  void perform_ActionSaveDirectoryClick();
  void perform_ActionValueChanged();
  /// The worker's body.
  void renderAnimation(AnimationStepper::Settings n_Settings, std::filesystem::path n_Directory,
                       std::shared_ptr<ProgressWin> n_Progress);
  /// On this thread, once the worker has ended.
  void finishAnimation(uint64_t n_RunId);
  void setRunning(bool n_Running);
  void uncheckItems();
  static QString initialDirectory();
  void setDirectoryText(const QString& n_Directory);

  std::shared_ptr<AnimationStepper> m_Stepper;
  int32_t m_CanvasWidth;
  int32_t m_CanvasHeight;
  int32_t m_LengthInSeconds = 0;
  int32_t m_FrameCount = 0;
  QPointer<QAction> m_SubItem_AnimationEditor;
  QPointer<QAction> m_TbSubItem_AnimationEditor;
  BusyCheck m_BusyCheck;
  QButtonGroup* m_OrientationGroup;
  QButtonGroup* m_SystemGroup;

  QThread* m_Thread = nullptr;
  std::shared_ptr<ProgressWin> m_Progress;
  std::atomic<bool> m_CancelRequested{false};
  uint64_t m_RunId = 0;
  /// Written by the worker before it ends, read here after it has.
  Outcome m_Outcome;
};

}  // namespace Pramo
