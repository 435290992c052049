#pragma once

// What the tool windows' GUI tests share: answering modal dialogs as a user would, mouse moves
// with a button held, and data sets loaded the way the main window loads them.

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scene/RenderSetup.h"
#include "support/Files.h"
#include "support/VolumeFiles.h"
#include "volume/DataLoader.h"
#include "volume/VolumeData.h"

namespace Pramo::Testing {

/// What happened to a dialog answered by whenModal.
struct ModalAnswer {
  bool answered = false;
  QString text;
  QString title;
};

/// Answers the next modal dialog of type D that opens within the time limit: n_Answer is applied
/// to it (it must close it). The returned record tells whether it came and what it said.
template <class D>
std::shared_ptr<ModalAnswer> whenModal(std::function<void(D&)> n_Answer, int n_TimeoutMs = 20000) {
  auto record = std::make_shared<ModalAnswer>();
  auto* timer = new QTimer;
  const QDeadlineTimer deadline(n_TimeoutMs);
  QObject::connect(timer, &QTimer::timeout, [timer, record, deadline, n_Answer] {
    auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      if (deadline.hasExpired()) timer->deleteLater();
      return;
    }
    timer->stop();
    timer->deleteLater();
    record->answered = true;
    record->title = dialog->windowTitle();
    if constexpr (std::is_same_v<D, QMessageBox>) record->text = dialog->text();
    if constexpr (std::is_same_v<D, QFileDialog>) record->text = dialog->directory().absolutePath();
    n_Answer(*dialog);
  });
  timer->start(10);
  return record;
}

/// The next message box is answered with the button.
inline std::shared_ptr<ModalAnswer> answerMessageBox(QMessageBox::StandardButton n_Button,
                                                     int n_TimeoutMs = 20000) {
  return whenModal<QMessageBox>(
      [n_Button](QMessageBox& n_Box) {
        if (QAbstractButton* button = n_Box.button(n_Button)) {
          button->click();
        } else {
          n_Box.reject();
        }
      },
      n_TimeoutMs);
}

/// The next colour dialog: the colour chosen and confirmed, or cancelled when n_Accept is false.
/// A short n_TimeoutMs checks that no dialog opens (wait that long before the next dialog).
inline std::shared_ptr<ModalAnswer> answerColorDialog(const QColor& n_Color, bool n_Accept = true,
                                                      int n_TimeoutMs = 20000) {
  return whenModal<QColorDialog>(
      [n_Color, n_Accept](QColorDialog& n_Dialog) {
        n_Dialog.setCurrentColor(n_Color);
        if (n_Accept) {
          n_Dialog.accept();
        } else {
          n_Dialog.reject();
        }
      },
      n_TimeoutMs);
}

/// The next folder dialog: n_Directory chosen. The record's text is the directory it started in.
inline std::shared_ptr<ModalAnswer> answerFolderDialog(const std::string& n_Directory) {
  return whenModal<QFileDialog>([n_Directory](QFileDialog& n_Dialog) {
    // The folder itself with nothing selected in it: a selection of the folder's own path would
    // depend on when the dialog's file model has read it.
    n_Dialog.setDirectory(QString::fromStdString(n_Directory));
    n_Dialog.selectFile(QString());
    static_cast<QDialog&>(n_Dialog).accept();
  });
}

/// The main window's menu and tool-bar entries of a tool window, checked as they are while it is
/// open; handed to the window, which unchecks both when it closes.
struct CheckedItems {
  QAction menu;
  QAction tool;
  template <class Window>
  explicit CheckedItems(Window& n_Window) {
    for (QAction* item : {&menu, &tool}) {
      item->setCheckable(true);
      item->setChecked(true);
    }
    n_Window.setControlSubItem(&menu);
    n_Window.setControlTbSubItem(&tool);
  }
  bool anyChecked() const { return menu.isChecked() || tool.isChecked(); }
};

/// A move with buttons held, as the window system delivers it.
inline void mouseMove(QWidget& n_Widget, const QPoint& n_Position, Qt::MouseButtons n_Buttons) {
  QMouseEvent event(QEvent::MouseMove, QPointF(n_Position), n_Widget.mapToGlobal(QPointF(n_Position)),
                    Qt::NoButton, n_Buttons, Qt::NoModifier);
  QApplication::sendEvent(&n_Widget, &event);
}

/// A drag from one point to another in steps of at most n_Step pixels along the way, button held.
void drag(QWidget& n_Widget, Qt::MouseButton n_Button, const QPoint& n_From, const QPoint& n_To,
          int n_Step = 2);

/// The colour of a widget's pixel as it paints it.
inline QColor pixel(QWidget& n_Widget, int n_X, int n_Y) {
  const QImage image = n_Widget.grab().toImage().convertToFormat(QImage::Format_RGB888);
  const double ratio = image.devicePixelRatio();
  return image.pixelColor(static_cast<int>(n_X * ratio), static_cast<int>(n_Y * ratio));
}

/// A loader that has read the volume file (regression gradients, as the window starts) and the
/// masks (named after their files), every object with the default pipeline and, with masks, the
/// default importance model: the data set as the main window has it once it is ready.
std::shared_ptr<Volume::DataLoader> loadReadyVolume(const std::string& n_VolumeFile,
                                                    const std::vector<std::string>& n_MaskFiles = {});

/// Path of the built command line.
std::string cliProgram();
/// Runs pramo-cli in n_WorkDir; the exit status, with stderr appended to n_Err.
int runCli(const std::vector<std::string>& n_Arguments, const std::string& n_WorkDir,
           std::string* n_Err = nullptr);

/// The decoded pixels of a picture file (RGB888), null when it cannot be read.
QImage decoded(const std::filesystem::path& n_File);

}  // namespace Pramo::Testing
