#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/EnterLineEdit.h"
#include "app/Neu.h"
#include "app/PickDialog.h"
#include "settings/ConfigurationSettings.h"
#include "support/TempDir.h"
#include "tools/Phantom.h"
#include "ui/ProgressWin.h"
#include "volume/DataLoader.h"

namespace Pramo::Testing {

/// A message box the application showed, answered with OK (or Yes).
struct ShownMessage {
  QString caption;
  QString text;
  QMessageBox::Icon icon;
};

/// Answers the application's modal dialogs as a user would: file dialogs with the next queued
/// path, colour dialogs with the next queued colour, message boxes with OK (or the queued answer
/// of a question), and records every message box.
class ModalAnswerer : public QObject {
 public:
  ModalAnswerer() {
    m_Timer.setInterval(15);
    QObject::connect(&m_Timer, &QTimer::timeout, this, [this] { look(); });
    m_Timer.start();
  }
  void queueFile(const std::string& n_Path) { m_Files.push_back(QString::fromStdString(n_Path)); }
  /// An empty path cancels the dialog.
  void queueCancel() { m_Files.push_back(QString()); }
  void queueColor(const QColor& n_Color) { m_Colors.push_back(n_Color); }
  void queueAnswer(QMessageBox::StandardButton n_Button) { m_Answers.push_back(n_Button); }
  /// The answer to the next question about unsaved changes (else Discard, as one who does not
  /// keep scenes answers it).
  void queueUnsavedAnswer(QMessageBox::StandardButton n_Button) { m_UnsavedAnswers.push_back(n_Button); }
  /// Typed into the next text input (a bookmark's name) before OK; an empty text cancels it.
  void queueText(const QString& n_Text) { m_Texts.push_back(n_Text); }
  /// Called with the object-description dialog once it shows (typing a name, pressing OK).
  void queueObjectName(const QString& n_Name) { m_Names.push_back(n_Name); }
  /// Called with the next pick dialog once it shows; it checks rows and presses OK or Cancel.
  /// Without one queued, the dialog is cancelled.
  void queuePick(std::function<void(PickDialog&)> n_Answer) { m_Picks.push_back(std::move(n_Answer)); }
  /// Presses OK of a pick dialog as it shows.
  static void pressOK(PickDialog& n_Dialog) {
    QMetaObject::invokeMethod(n_Dialog.but_OK, "click", Qt::QueuedConnection);
  }

  std::vector<ShownMessage> messages;
  /// The questions about unsaved changes (Save, Discard, Cancel), kept apart from the messages.
  std::vector<ShownMessage> unsavedQuestions;
  /// The captions of every message so far, for failure output.
  std::string captions() const {
    std::string all;
    for (const auto& m : messages) all += "[" + m.caption.toStdString() + ": " + m.text.toStdString() + "] ";
    return all;
  }
  void clear() { messages.clear(); }

 private:
  void look() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible() || modal == m_Answered) return;
    // One answer per dialog showing; the queued answer closes it before the next look.
    m_Answered = modal;
    QTimer::singleShot(0, this, [this] { m_Answered = nullptr; });
    if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->button(QMessageBox::Discard)) {
      unsavedQuestions.push_back({box->windowTitle(), box->text(), box->icon()});
      QMessageBox::StandardButton answer = QMessageBox::Discard;
      if (!m_UnsavedAnswers.empty()) {
        answer = m_UnsavedAnswers.front();
        m_UnsavedAnswers.pop_front();
      }
      QMetaObject::invokeMethod(box->button(answer), "click", Qt::QueuedConnection);
    } else if (auto* input = qobject_cast<QInputDialog*>(modal)) {
      const QString text = m_Texts.empty() ? QString() : m_Texts.front();
      if (!m_Texts.empty()) m_Texts.pop_front();
      if (text.isEmpty()) {
        QMetaObject::invokeMethod(input, "reject", Qt::QueuedConnection);
        return;
      }
      input->setTextValue(text);
      QMetaObject::invokeMethod(input, "accept", Qt::QueuedConnection);
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      messages.push_back({box->windowTitle(), box->text(), box->icon()});
      QAbstractButton* button = box->button(QMessageBox::Ok);
      if (!m_Answers.empty()) {
        button = box->button(m_Answers.front());
        m_Answers.pop_front();
      }
      if (button == nullptr && !box->buttons().isEmpty()) button = box->buttons().first();
      // Queued: the timer does not fire again until this call returns.
      if (button) QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
    } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
      if (m_Files.empty()) {
        QMetaObject::invokeMethod(files, "reject", Qt::QueuedConnection);
        return;
      }
      const QString path = m_Files.front();
      m_Files.pop_front();
      if (path.isEmpty()) {
        QMetaObject::invokeMethod(files, "reject", Qt::QueuedConnection);
        return;
      }
      files->setOption(QFileDialog::DontConfirmOverwrite, true);
      files->selectFile(path);
      // Typed as a user types it: the dialog's own list may still be loading.
      if (auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(path);
      QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
    } else if (auto* colors = qobject_cast<QColorDialog*>(modal)) {
      if (m_Colors.empty()) {
        QMetaObject::invokeMethod(colors, "reject", Qt::QueuedConnection);
        return;
      }
      colors->setCurrentColor(m_Colors.front());
      m_Colors.pop_front();
      QMetaObject::invokeMethod(colors, "accept", Qt::QueuedConnection);
    } else if (auto* pick = qobject_cast<PickDialog*>(modal)) {
      if (m_Picks.empty()) {
        QMetaObject::invokeMethod(pick, "reject", Qt::QueuedConnection);
        return;
      }
      auto answer = std::move(m_Picks.front());
      m_Picks.pop_front();
      answer(*pick);
    } else if (modal->objectName() == QLatin1String("objectDescriptionInput") && !m_Names.empty()) {
      auto* name = modal->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
      const auto edits = modal->findChildren<QLineEdit*>();
      if (edits.size() >= 2) name = edits.at(1);
      if (name) name->setText(m_Names.front());
      m_Names.pop_front();
      for (auto* b : modal->findChildren<QPushButton*>())
        if (b->text() == QLatin1String("OK")) {
          QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
          break;
        }
    }
  }

  QTimer m_Timer;
  QPointer<QWidget> m_Answered;
  std::deque<QString> m_Files;
  std::deque<QColor> m_Colors;
  std::deque<QMessageBox::StandardButton> m_Answers;
  std::deque<QMessageBox::StandardButton> m_UnsavedAnswers;
  std::deque<QString> m_Texts;
  std::deque<QString> m_Names;
  std::deque<std::function<void(PickDialog&)>> m_Picks;
};

/// Closes every progress window as soon as it shows, from the n-th one shown on, as a user
/// cancelling at once would, and notes whether they were application-modal.
class CancelOnShow : public QObject {
 public:
  explicit CancelOnShow(int n_From = 1) : m_From(n_From) { qApp->installEventFilter(this); }
  ~CancelOnShow() override { qApp->removeEventFilter(this); }
  int shown = 0;
  bool allModal = true;

 protected:
  bool eventFilter(QObject* n_Object, QEvent* n_Event) override {
    if (n_Event->type() == QEvent::Show) {
      if (auto* progress = qobject_cast<ProgressWinWindow*>(n_Object)) {
        if (++shown < m_From) return false;
        allModal = allModal && progress->windowModality() == Qt::ApplicationModal;
        // The request to cancel at once (the window's close handler clears its flag), so that a
        // worker started right after the window showed sees it however busy the machine is; the
        // window itself closes when the events are processed.
        QCloseEvent request;
        QCoreApplication::sendEvent(progress, &request);
        QPointer<ProgressWinWindow> p(progress);
        QMetaObject::invokeMethod(
            qApp,
            [p] {
              if (p) p->closeWindow();
            },
            Qt::QueuedConnection);
      }
    }
    return false;
  }

 private:
  int m_From;
};

/// The main window's control of that object name and kind (not one of a tool window it opened,
/// which may carry the same name); a missing control ends the test run with its name.
template <class T>
T* control(QObject& n_Window, const char* n_Name) {
  for (T* found : n_Window.findChildren<T*>(QString::fromLatin1(n_Name))) {
    bool inOtherWindow = false;
    for (QObject* up = found->parent(); up && up != &n_Window; up = up->parent())
      if (auto* widget = qobject_cast<QWidget*>(up); widget && widget->isWindow()) inOtherWindow = true;
    if (!inOtherWindow) return found;
  }
  std::fprintf(stderr, "The main window has no control %s of that kind.\n", n_Name);
  std::abort();
}

/// A FIFO that nobody writes to: a reader's open of it blocks in the kernel until release().
class BlockedFifo {
 public:
  BlockedFifo() : m_Path(m_Directory.file("fifo")) { EXPECT_EQ(mkfifo(m_Path.c_str(), 0600), 0); }
  const std::string& path() const { return m_Path; }
  /// A writer opens and closes it: the blocked reader's open returns and it reads the end. False
  /// when no reader has it open within ten seconds.
  bool release() const {
    for (int attempt = 0; attempt < 1000; ++attempt) {
      // Without a reader the open fails at once (ENXIO) instead of waiting for one.
      const int fd = ::open(m_Path.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        ::close(fd);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  TempDir m_Directory;
  std::string m_Path;
};

/// The sample data set (a small head phantom and its masks), written once per test run.
inline const std::filesystem::path& sampleDirectory() {
  static TempDir directory;
  static bool written = false;
  if (!written) {
    Tools::Phantom phantom(40);
    phantom.generate();
    phantom.write(directory.path().string());
    written = true;
  }
  return directory.path();
}
inline std::string sampleFile(const std::string& n_Name) { return (sampleDirectory() / n_Name).string(); }

/// A larger sample, for renderings that must still run while a test acts.
inline std::string largeSampleFile(const std::string& n_Name) {
  static TempDir directory;
  static bool written = false;
  if (!written) {
    Tools::Phantom phantom(112);
    phantom.generate();
    phantom.write(directory.path().string());
    written = true;
  }
  return (directory.path() / n_Name).string();
}

/// Waits (processing events) until n_Condition holds; false after n_Milliseconds.
inline bool waitFor(const std::function<bool()>& n_Condition, int n_Milliseconds = 60000) {
  return QTest::qWaitFor(n_Condition, n_Milliseconds);
}

/// A fresh main window with the built-in defaults, shown.
inline std::unique_ptr<Neu> openWindow() {
  Volume::ConfigurationDefaults::reset();
  auto window = std::make_unique<Neu>();
  window->show();
  QTest::qWait(50);
  return window;
}

/// Loads a volume through the File menu and its dialog; true once the window is READY.
inline bool loadThroughMenu(Neu& n_Window, ModalAnswerer& n_Answers, const std::string& n_Path) {
  n_Answers.queueFile(n_Path);
  control<QAction>(n_Window, "subItem_LoadDataFile")->trigger();
  return waitFor([&] { return n_Window.systemStatus() == Neu::READY && !n_Window.isBusy(); });
}

/// Moves a track bar with the keyboard, as a user does (the program's own settings trigger nothing).
inline void setTrack(QSlider* n_Track, int n_Value) {
  n_Track->setFocus();
  QTest::keyClick(n_Track, Qt::Key_Home);
  for (int v = n_Track->minimum(); v < n_Value; ++v) QTest::keyClick(n_Track, Qt::Key_Right);
}

/// Renders with "Render Volume" and waits until the window is back in READY.
inline bool renderAndWait(Neu& n_Window) {
  QTest::mouseClick(control<QPushButton>(n_Window, "but_Render"), Qt::LeftButton);
  return waitFor([&] { return !n_Window.isBusy() && n_Window.systemStatus() == Neu::READY; });
}

/// Adds a mask object through the add-object button, its file dialog and the naming dialog.
inline bool addMask(Neu& n_Window, ModalAnswerer& n_Answers, const std::string& n_Path,
                    const QString& n_Name) {
  const auto& data = n_Window.loader()->getDataset();
  const int before = data ? data->ObjectCount() : 0;
  n_Answers.queueFile(n_Path);
  n_Answers.queueObjectName(n_Name);
  QTest::mouseClick(control<QToolButton>(n_Window, "but_LoadMaskFile"), Qt::LeftButton);
  return waitFor([&] {
    const auto& d = n_Window.loader()->getDataset();
    return d && d->ObjectCount() == before + 1 && !n_Window.isBusy();
  });
}

/// A window that has loaded the sample volume through the File menu. Afterwards a running
/// rendering is stopped and the workers are waited for.
class SampleWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = openWindow();
    ASSERT_TRUE(loadThroughMenu(*window, answers, sampleFile("head.dat"))) << answers.captions();
  }
  void TearDown() override {
    if (window && window->renderProgress()) window->renderProgress()->Close();
    waitFor([&] { return !window || !window->isBusy(); });
    Volume::ConfigurationDefaults::reset();
  }
  std::unique_ptr<Neu> window;
  ModalAnswerer answers;
};

}  // namespace Pramo::Testing
