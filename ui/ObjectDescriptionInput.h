#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "ports/Ports.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace Pramo::Interfaces {
class IRenderer;
}
namespace Pramo::Scenes {
class Session;
}

namespace Pramo {

class ProgressWin;

/// Asks for the name of an object added from a mask file, refuses a name already in use (and
/// stays open for another), reads the mask through the session (which admits it) with progress on
/// this thread and gives the new object its pipeline. Modal to the window it is given; it deletes
/// itself when it closes.
class ObjectDescriptionInput : public QDialog {
  Q_OBJECT

 public:
  /// Shows an error: caption and message (a message box with one OK button by default).
  using ErrorReporter = std::function<void(const QString& n_Caption, const QString& n_Message)>;

  /// n_Session: the main window's session, which reads the mask file n_MaskFileName.
  ObjectDescriptionInput(std::shared_ptr<Scenes::Session> n_Session, std::string n_MaskFileName,
                         Interfaces::GUIHandler n_GUIElementHandler,
                         std::shared_ptr<Interfaces::IRenderer> n_Renderer, QWidget* n_ParentForm);

  void setProgressBarDisplay(std::shared_ptr<ProgressWin> n_ProgressBarDisplay);
  /// Normal cursors, the GUI handler started (if any), the dialog closed.
  void setGUIElementsToObjectLoadedStatus();
  void setErrorReporter(ErrorReporter n_Reporter) { m_ErrorReporter = std::move(n_Reporter); }
  /// Asked when OK is pressed; false leaves the dialog open and reads nothing.
  void setAcceptGuard(std::function<bool()> n_Guard) { m_AcceptGuard = std::move(n_Guard); }
  /// The mask is being read (from OK until the read has ended).
  bool isReading() const { return m_Reading; }

  /// The file name of a path without directory and extension (both separators count).
  static std::string proposeObjectName(const std::string& n_Path);

  QLabel* lab_MaskFile;
  QLineEdit* teb_MaskFile;
  QLabel* lab_Description;
  QLineEdit* teb_Description;
  QLabel* label1;
  QPushButton* but_OK;
  QPushButton* but_Cancel;

 protected:
  void reject() override;

 private:
  void perform_ActionOKClick();
  void perform_ActionCancelClick();
  void perform_ActionDescriptionTextChanged(const QString& n_Text);
  void setCursors(Qt::CursorShape n_Shape);
  void showError(const QString& n_Message);

  std::shared_ptr<Scenes::Session> m_Session;
  std::string m_MaskFileName;
  std::shared_ptr<Interfaces::IRenderer> m_Renderer;
  Interfaces::GUIHandler m_GUIElementHandler;
  std::shared_ptr<ProgressWin> m_ProgressBarDisplay;
  QPointer<QWidget> m_ParentForm;
  ErrorReporter m_ErrorReporter;
  std::function<bool()> m_AcceptGuard;
  bool m_Reading = false;
};

}  // namespace Pramo
