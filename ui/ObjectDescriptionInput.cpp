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

/// The progress window as the loader sees it, noting whether the loader found it closed: that is
/// the user's cancel, as opposed to the loader closing it after a failure.
class CancelWatch final : public Interfaces::IProgressWin {
 public:
  explicit CancelWatch(std::shared_ptr<Interfaces::IProgressWin> n_Window) : m_Window(std::move(n_Window)) {}
  bool cancelSeen() const { return m_CancelSeen; }
  void setProgressbarStepRange(int n_Step) override { m_Window->setProgressbarStepRange(n_Step); }
  void setProgressbarStep() override { m_Window->setProgressbarStep(); }
  void setProgressbarToMaximum() override { m_Window->setProgressbarToMaximum(); }
  bool isWindowActive() const override {
    const bool active = m_Window->isWindowActive();
    if (!active) m_CancelSeen = true;
    return active;
  }
  void resetGUIItems(const std::string& n_Title, const std::string& n_Description) override {
    m_Window->resetGUIItems(n_Title, n_Description);
  }
  void Show() override { m_Window->Show(); }
  void Hide() override { m_Window->Hide(); }
  void Refresh() override { m_Window->Refresh(); }
  void Close() override { m_Window->Close(); }

 private:
  std::shared_ptr<Interfaces::IProgressWin> m_Window;
  mutable bool m_CancelSeen = false;
};
}  // namespace

ObjectDescriptionInput::ObjectDescriptionInput(std::shared_ptr<Volume::DataLoader> n_VolumeData,
                                               Interfaces::GUIHandler n_GUIElementHandler,
                                               std::shared_ptr<Interfaces::IRenderer> n_Renderer,
                                               QWidget* n_ParentForm)
    : QDialog(n_ParentForm, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_VolumeData(std::move(n_VolumeData)),
      m_Renderer(std::move(n_Renderer)),
      m_GUIElementHandler(std::move(n_GUIElementHandler)),
      m_ParentForm(n_ParentForm) {
  setAttribute(Qt::WA_DeleteOnClose);
  // Nothing else in the main window may change while the object is named and read.
  setWindowModality(n_ParentForm ? Qt::WindowModal : Qt::ApplicationModal);
  setWindowTitle(QStringLiteral("Open Mask (.MASK) File"));

  const std::string path = m_VolumeData ? m_VolumeData->FileName() : std::string();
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
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  }

  connect(but_OK, &QPushButton::clicked, this, &ObjectDescriptionInput::perform_ActionOKClick);
  connect(but_Cancel, &QPushButton::clicked, this, &ObjectDescriptionInput::perform_ActionCancelClick);
  connect(teb_Description, &QLineEdit::textChanged, this,
          &ObjectDescriptionInput::perform_ActionDescriptionTextChanged);
  perform_ActionDescriptionTextChanged(teb_Description->text());
}

std::string ObjectDescriptionInput::proposeObjectName(const std::string& n_Path) {
  const size_t separator = n_Path.find_last_of("\\/");
  const size_t start = separator == std::string::npos ? 0 : separator + 1;
  const size_t point = n_Path.find_last_of('.');
  const size_t end = (point == std::string::npos || point < start) ? n_Path.size() : point;
  return n_Path.substr(start, end - start);
}

void ObjectDescriptionInput::setProgressBarDisplay(std::shared_ptr<ProgressWin> n_ProgressBarDisplay) {
  m_ProgressBarDisplay = std::move(n_ProgressBarDisplay);
}

void ObjectDescriptionInput::setCursors(Qt::CursorShape n_Shape) {
  setCursor(n_Shape);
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
  std::shared_ptr<CancelWatch> watch;
  try {
    const auto& dataset = m_VolumeData ? m_VolumeData->getDataset() : nullptr;
    if (dataset) {
      try {
        Scenes::Session::checkObjectName(*dataset, name);
      } catch (const Error& e) {
        // The dialog stays open for another name; nothing is loaded and nothing switches.
        showError(QString::fromStdString(e.what()));
        teb_Description->setFocus();
        teb_Description->selectAll();
        return;
      }
    }
    if (!m_VolumeData) throw Error("No volume loader is given");

    setCursors(Qt::WaitCursor);
    if (m_ProgressBarDisplay) {
      hide();
      if (m_ParentForm) m_ParentForm->repaint();
      m_ProgressBarDisplay->Show();
      m_ProgressBarDisplay->Refresh();
      watch = std::make_shared<CancelWatch>(m_ProgressBarDisplay);
      m_VolumeData->setProgressbarHandler(watch);
    } else {
      m_VolumeData->setProgressbarHandler(nullptr);
    }

    m_Reading = true;
    struct ReadingEnds {
      bool& flag;
      ~ReadingEnds() { flag = false; }
    } readingEnds{m_Reading};
    const uint16_t key = m_VolumeData->readMaskFile(name);
    if (auto* object = m_VolumeData->getDataset()->getObjectMember(key)) object->RenderModel(m_Renderer);
    setGUIElementsToObjectLoadedStatus();
  } catch (const std::exception& e) {
    // The handler is not started; the progress window must not stay behind. A read the user
    // cancelled by closing the progress window needs no message.
    const bool cancelled = watch && watch->cancelSeen();
    if (m_ProgressBarDisplay && m_ProgressBarDisplay->isWindowActive()) m_ProgressBarDisplay->Close();
    m_ProgressBarDisplay.reset();
    m_GUIElementHandler = nullptr;
    setCursors(Qt::ArrowCursor);
    if (!cancelled) showError(QString::fromStdString(e.what()));
    close();
  }
}

void ObjectDescriptionInput::perform_ActionCancelClick() {
  m_GUIElementHandler = nullptr;
  m_ProgressBarDisplay.reset();
  if (m_ParentForm) m_ParentForm->setCursor(Qt::ArrowCursor);
  QDialog::reject();
}

void ObjectDescriptionInput::reject() { perform_ActionCancelClick(); }

}  // namespace Pramo
