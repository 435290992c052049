/*
 * Runs a small dialog that takes a mask file path, lets the user name the object and then has the
 * session read the file on the user-interface thread. The constructor proposes a name from the
 * path and wires the controls; pressing OK leads through the name check to the read and, on
 * success, to the handler given by the caller. Success, failure and cancellation all end in
 * closing the dialog, but only success starts that handler. The progress window, guard and error
 * reporter are optional and have to be set before OK is pressed to have an effect.
 */
#include "ui/ObjectDescriptionInput.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <exception>

#include "engine/IRenderer.h"
#include "math/Error.h"
#include "scene/Session.h"
#include "ui/ProgressWin.h"

namespace Pramo {

namespace {
const QString MASKERRORCAPTION = QStringLiteral("Error by reading the .MASK File");
}  // namespace

ObjectDescriptionInput::ObjectDescriptionInput(std::shared_ptr<Scenes::Session> n_Session,
                                               std::string n_MaskFileName,
                                               Interfaces::GUIHandler n_GUIElementHandler,
                                               std::shared_ptr<Interfaces::IRenderer> n_Renderer,
                                               QWidget* n_ParentForm)
    : QDialog(n_ParentForm, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_Session(std::move(n_Session)),
      m_MaskFileName(std::move(n_MaskFileName)),
      m_Renderer(std::move(n_Renderer)),
      m_GUIElementHandler(std::move(n_GUIElementHandler)),
      m_ParentForm(n_ParentForm) {
  setAttribute(Qt::WA_DeleteOnClose);
  // Nothing else in the main window may change while the object is named and read.
  setWindowModality(n_ParentForm ? Qt::WindowModal : Qt::ApplicationModal);
  setWindowTitle(QStringLiteral("Open Mask (.MASK) File"));

  const std::string& path = m_MaskFileName;
  lab_MaskFile = new QLabel(QStringLiteral("Choosen Mask File:"), this);
  teb_MaskFile = new QLineEdit(QString::fromStdString(path), this);
  teb_MaskFile->setReadOnly(true);
  lab_Description = new QLabel(QStringLiteral("Description:"), this);
  teb_Description = new QLineEdit(QString::fromStdString(proposeObjectName(path)), this);
  label1 = new QLabel(QStringLiteral("Please enter a name for the choosen object"), this);
  but_OK = new QPushButton(QStringLiteral("OK"), this);
  but_OK->setDefault(true);
  but_Cancel = new QPushButton(QStringLiteral("Cancel"), this);

  auto* grid = new QGridLayout(this);
  grid->addWidget(lab_MaskFile, 0, 0);
  grid->addWidget(teb_MaskFile, 0, 1);
  grid->addWidget(label1, 1, 0, 1, 2);
  grid->addWidget(lab_Description, 2, 0);
  grid->addWidget(teb_Description, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(but_OK);
  buttons->addWidget(but_Cancel);
  grid->addLayout(buttons, 3, 0, 1, 2);
  setFixedSize(384, 190);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // The fixed size set above makes width() and height() final here: 384 by 190 moves the corner
    // 192 left and 95 up from the screen's centre.
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  }

  connect(but_OK, &QPushButton::clicked, this, &ObjectDescriptionInput::perform_ActionOKClick);
  connect(but_Cancel, &QPushButton::clicked, this, &ObjectDescriptionInput::perform_ActionCancelClick);
  connect(teb_Description, &QLineEdit::textChanged, this,
          &ObjectDescriptionInput::perform_ActionDescriptionTextChanged);
  // The proposed name was set before textChanged was connected, so the state of OK has to be
  // worked out once by hand.
  perform_ActionDescriptionTextChanged(teb_Description->text());
}

std::string ObjectDescriptionInput::proposeObjectName(const std::string& n_Path) {
  const size_t separator = n_Path.find_last_of("\\/");
  // For "C:\scans\head.v2.mask" the last separator is at 8 and the last point at 16, so start is 9
  // and the result is "head.v2".
  const size_t start = separator == std::string::npos ? 0 : separator + 1;
  const size_t point = n_Path.find_last_of('.');
  // A point before start belongs to a directory: "/data.d/skull" has its point at 5 and start at
  // 8, so the name runs to the end and gives "skull". A path such as "/data/.mask" gives an empty
  // name, which leaves OK disabled.
  const size_t end = (point == std::string::npos || point < start) ? n_Path.size() : point;
  return n_Path.substr(start, end - start);
}

void ObjectDescriptionInput::setProgressBarDisplay(std::shared_ptr<ProgressWin> n_ProgressBarDisplay) {
  m_ProgressBarDisplay = std::move(n_ProgressBarDisplay);
}

void ObjectDescriptionInput::setCursors(Qt::CursorShape n_Shape) {
  setCursor(n_Shape);
  // The parent is held by a QPointer, which turns null if that window is destroyed first.
  if (m_ParentForm) m_ParentForm->setCursor(n_Shape);
}

void ObjectDescriptionInput::showError(const QString& n_Message) {
  if (m_ErrorReporter) {
    m_ErrorReporter(MASKERRORCAPTION, n_Message);
  } else {
    QMessageBox::critical(m_ParentForm ? m_ParentForm.data() : this, MASKERRORCAPTION, n_Message,
                          QMessageBox::Ok);
  }
}

void ObjectDescriptionInput::setGUIElementsToObjectLoadedStatus() {
  setCursors(Qt::ArrowCursor);
  if (m_GUIElementHandler) {
    // The handler is moved out and the member cleared before the call, so it runs at most once,
    // even if it leads back here. It also has to run before close(), because closing a visible
    // dialog goes through reject(), which drops the member.
    auto handler = std::move(m_GUIElementHandler);
    m_GUIElementHandler = nullptr;
    handler();
  }
  close();
}

void ObjectDescriptionInput::perform_ActionDescriptionTextChanged(const QString& n_Text) {
  but_OK->setEnabled(!n_Text.isEmpty());
}

void ObjectDescriptionInput::perform_ActionOKClick() {
  const std::string name = teb_Description->text().toStdString();
  if (name.empty()) return;
  if (m_AcceptGuard && !m_AcceptGuard()) return;
  try {
    // Without a session or a dataset there are no names to compare with, so the check is skipped;
    // a missing session is then reported by the outer catch.
    const auto& dataset = m_Session ? m_Session->dataset() : nullptr;
    if (dataset) {
      try {
        Scenes::Session::checkObjectName(*dataset, name);
      } catch (const Error& e) {
        // The dialog stays open for another name; nothing is loaded and nothing switches.
        showError(QString::fromStdString(e.what()));
        teb_Description->setFocus();
        // With the refused name selected, typing replaces it at once.
        teb_Description->selectAll();
        return;
      }
    }
    if (!m_Session) throw Error("No session is given");

    setCursors(Qt::WaitCursor);
    if (m_ProgressBarDisplay) {
      hide();
      // The read blocks this thread, so the area the dialog covered is painted immediately instead
      // of waiting for the event loop.
      if (m_ParentForm) m_ParentForm->repaint();
      m_ProgressBarDisplay->Show();
      m_ProgressBarDisplay->Refresh();
    }

    m_Reading = true;
    // Clears the flag on every way out of the try block, including an exception, where it is down
    // before the catch body runs. On success it stays up through the handler and close(); the
    // reference remains valid because delete-on-close defers the deletion to the event loop.
    struct ReadingEnds {
      bool& flag;
      ~ReadingEnds() { flag = false; }
    } readingEnds{m_Reading};
    const auto key = m_Session->addMask(m_MaskFileName, name, m_ProgressBarDisplay);
    if (!key) {
      // The user cancelled by closing the progress window: nothing to say.
      m_ProgressBarDisplay.reset();
      m_GUIElementHandler = nullptr;
      setCursors(Qt::ArrowCursor);
      close();
      return;
    }
    if (auto* object = m_Session->dataset()->getObjectMember(*key)) object->RenderModel(m_Renderer);
    setGUIElementsToObjectLoadedStatus();
  } catch (const std::exception& e) {
    // The handler is not started; the progress window must not stay behind.
    if (m_ProgressBarDisplay && m_ProgressBarDisplay->isWindowActive()) m_ProgressBarDisplay->Close();
    m_ProgressBarDisplay.reset();
    // Dropped before the message is shown and the dialog closed, so a failed read cannot start it.
    m_GUIElementHandler = nullptr;
    setCursors(Qt::ArrowCursor);
    showError(QString::fromStdString(fullMessage(e)));
    close();
  }
}

void ObjectDescriptionInput::perform_ActionCancelClick() {
  m_GUIElementHandler = nullptr;
  m_ProgressBarDisplay.reset();
  if (m_ParentForm) m_ParentForm->setCursor(Qt::ArrowCursor);
  // Calls the base class explicitly, since the override of reject() leads back to this method and
  // would recurse without end.
  QDialog::reject();
}

// Qt calls this for Escape and for the title bar's close button, so both clean up just as Cancel
// does.
void ObjectDescriptionInput::reject() { perform_ActionCancelClick(); }

}  // namespace Pramo
