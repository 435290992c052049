// The main window and its tool windows on screens of several sizes and scale factors: the window
// opens fully on its screen and remembers its geometry only where that still fits, and no text of
// a label, button, list, field, tab or status panel is cut. A scale factor must be known before
// the application object exists, so each case runs again as a child process on an X server of
// its own with that screen and QT_SCALE_FACTOR.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <cstdlib>

#include "AppTestSupport.h"
#include "app/WindowPlacement.h"
#include "display/OpenGLCanvas.h"
#include "display/OpenGLPreviewCanvas.h"
#include "ui/AboutWin.h"
#include "ui/GuiTestSupport.h"
#include "ui/ProgressWin.h"

namespace Pramo::Testing {
namespace {

constexpr const char* CHILD = "PRAMO_SCREENFIT_CHILD";

struct Screen {
  const char* scale;
  int width;
  int height;
};

bool inChild() { return std::getenv(CHILD) != nullptr; }

/// Runs the current test case again in a child process with an X server of its own (that screen
/// size in device pixels) and that scale factor; its settings in a fresh folder.
void runOnScreen(const Screen& n_Screen) {
  TempDir settings;
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(n_Screen.scale));
  environment.insert(QString::fromLatin1(CHILD), QStringLiteral("1"));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(settings.path().string()));
  environment.insert(QStringLiteral("HOME"), QString::fromStdString(settings.path().string()));
  // Under AddressSanitizer the child only measures layouts: the leak check at its exit, whose
  // tracer can crash while the graphics driver's threads end, is left to this process's own.
  const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
  environment.insert(QStringLiteral("ASAN_OPTIONS"), (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) +
                                                         QStringLiteral("detect_leaks=0"));
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  child.start(QStringLiteral("xvfb-run"),
              {QStringLiteral("-a"), QStringLiteral("-s"),
               QStringLiteral("-screen 0 %1x%2x24 -noreset").arg(n_Screen.width).arg(n_Screen.height),
               QCoreApplication::applicationFilePath(),
               QStringLiteral("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())});
  ASSERT_TRUE(child.waitForStarted());
  ASSERT_TRUE(child.waitForFinished(240000));
  const QString output = QString::fromLocal8Bit(child.readAll());
  const std::string where = std::string("screen ") + std::to_string(n_Screen.width) + "x" +
                            std::to_string(n_Screen.height) + " at scale " + n_Screen.scale + ":\n";
  EXPECT_EQ(child.exitCode(), 0) << where << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << where << output.toStdString();
}

/// The size a control needs to show its text in full, or an empty size for one without text.
QSize neededSize(QWidget* n_Widget) {
  if (auto* label = qobject_cast<QLabel*>(n_Widget)) {
    if (label->text().isEmpty()) return {};
    if (label->wordWrap()) return {label->minimumSizeHint().width(), label->heightForWidth(label->width())};
    return label->sizeHint();
  }
  if (auto* box = qobject_cast<QComboBox*>(n_Widget)) {
    if (box->sizeAdjustPolicy() == QComboBox::AdjustToContents) return box->sizeHint();
    // The current item's text with the box's frame and arrow.
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    const QSize text(box->fontMetrics().horizontalAdvance(box->currentText()), box->fontMetrics().height());
    return box->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, box).expandedTo({0, 0});
  }
  // Its longest value in full, a line of text high.
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(n_Widget))
    return {spin->sizeHint().width(), spin->fontMetrics().height()};
  if (auto* edit = qobject_cast<QLineEdit*>(n_Widget)) {
    if (edit->text().isEmpty() || qobject_cast<QAbstractSpinBox*>(edit->parentWidget())) return {};
    const QMargins m = edit->textMargins() + edit->contentsMargins();
    return {edit->fontMetrics().horizontalAdvance(edit->text()) + m.left() + m.right() + 4, 0};
  }
  if (auto* button = qobject_cast<QAbstractButton*>(n_Widget)) {
    if (button->text().isEmpty() || qobject_cast<QTabBar*>(button->parentWidget())) return {};
    return button->sizeHint();
  }
  if (auto* bar = qobject_cast<QTabBar*>(n_Widget)) return {bar->sizeHint().width(), 0};
  if (auto* group = qobject_cast<QGroupBox*>(n_Widget)) return {group->minimumSizeHint().width(), 0};
  return {};
}

/// The scroll area whose viewport n_Widget is, when that area scrolls vertically.
bool scrollsVertically(QWidget* n_Widget) {
  auto* area = qobject_cast<QAbstractScrollArea*>(n_Widget->parentWidget());
  return area && area->viewport() == n_Widget && area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
}

/// Every visible control of the window whose text is cut: narrower or lower than its text needs,
/// or cut off by a widget it lies in (a scrolling panel may hide it vertically).
std::vector<std::string> cutTexts(QWidget& n_Window) {
  std::vector<std::string> cut;
  QList<QWidget*> widgets = n_Window.findChildren<QWidget*>();
  widgets.prepend(&n_Window);
  for (QWidget* w : widgets) {
    if (w->window() != &n_Window || !w->isVisible()) continue;
    // A dock behind another one of its tab group is not shown (it is checked when raised).
    bool behind = false;
    for (QWidget* up = w; up && !behind; up = up->parentWidget())
      if (auto* dock = qobject_cast<QDockWidget*>(up)) behind = dock->visibleRegion().isEmpty();
    if (behind) continue;
    const QSize needed = neededSize(w);
    if (needed.isEmpty() && needed.width() <= 0) continue;
    const QString name =
        (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    if (w->width() < needed.width() || w->height() < needed.height()) {
      cut.push_back(name.toStdString() + " is " + std::to_string(w->width()) + "x" +
                    std::to_string(w->height()) + ", needs " + std::to_string(needed.width()) + "x" +
                    std::to_string(needed.height()));
      continue;
    }
    // Cut off by what it lies in: the rectangle it shows, through every widget up to the window;
    // a scrolling panel may hide part of it vertically, never sideways.
    QRect shown(QPoint(0, 0), w->size());
    QWidget* child = w;
    for (QWidget* up = w->parentWidget(); up && !child->isWindow(); child = up, up = up->parentWidget()) {
      shown.translate(child->pos());
      const QRect inside(QPoint(0, 0), up->size());
      if (shown.left() < 0 || shown.right() > inside.right() ||
          (!scrollsVertically(up) && (shown.top() < 0 || shown.bottom() > inside.bottom()))) {
        cut.push_back(name.toStdString() + " lies outside " +
                      (up->objectName().isEmpty() ? std::string(up->metaObject()->className())
                                                  : up->objectName().toStdString()));
        break;
      }
      shown = shown.intersected(inside);
      if (shown.isEmpty()) break;  // scrolled out of sight
    }
  }
  return cut;
}

std::string joined(const std::vector<std::string>& n_Lines) {
  std::string all;
  for (const auto& line : n_Lines) all += "  " + line + "\n";
  return all;
}

void keepShot(QWidget& n_Window, const char* n_Name) {
  const char* directory = std::getenv("PRAMO_SCREENFIT_SHOTS");
  if (!directory) return;
  const QString scale = QString::fromLocal8Bit(qgetenv("QT_SCALE_FACTOR"));
  n_Window.grab().save(QStringLiteral("%1/%2-%3.png")
                           .arg(QString::fromLocal8Bit(directory), QString::fromLatin1(n_Name), scale));
}

/// No text of the window is cut, on each page of its tab controls.
void expectNothingCut(QWidget& n_Window, const char* n_What) {
  QTest::qWait(50);
  keepShot(n_Window, n_What);
  std::vector<std::string> cut = cutTexts(n_Window);
  for (QTabWidget* tabs : n_Window.findChildren<QTabWidget*>()) {
    if (tabs->window() != &n_Window || !tabs->isVisible()) continue;
    const int shown = tabs->currentIndex();
    for (int i = 0; i < tabs->count(); ++i) {
      if (i == shown) continue;
      tabs->setCurrentIndex(i);
      QTest::qWait(20);
      for (auto& line : cutTexts(n_Window))
        cut.push_back(tabs->objectName().toStdString() + " page " + std::to_string(i) + ": " + line);
    }
    tabs->setCurrentIndex(shown);
  }
  // Each dock of a tab group in front once.
  if (auto* main = qobject_cast<QMainWindow*>(&n_Window)) {
    for (QDockWidget* dock : main->findChildren<QDockWidget*>()) {
      if (main->tabifiedDockWidgets(dock).isEmpty() || !dock->visibleRegion().isEmpty()) continue;
      dock->raise();
      QTest::qWait(50);
      for (auto& line : cutTexts(n_Window))
        cut.push_back(dock->objectName().toStdString() + " raised: " + line);
    }
    if (auto* controls = main->findChild<QDockWidget*>(QStringLiteral("ctb_RenderControl")))
      controls->raise();
  }
  EXPECT_TRUE(cut.empty()) << n_What << " at scale " << qgetenv("QT_SCALE_FACTOR").toStdString() << ":\n"
                           << joined(cut);
}

const Screen TEXTSCREENS[] = {{"1", 1280, 800}, {"1.5", 1920, 1200}, {"2", 2560, 1600}};

TEST(ScreenFit, NoTextIsCutInTheWindowOrItsToolWindows) {
  if (!inChild()) {
    for (const Screen& screen : TEXTSCREENS) runOnScreen(screen);
    return;
  }
  auto window = openWindow();
  ModalAnswerer answers;
  expectNothingCut(*window, "main-no-data");
  ASSERT_TRUE(loadThroughMenu(*window, answers, sampleFile("head.dat")));
  // Atlas names, which differ only at their end.
  ASSERT_TRUE(addMask(*window, answers, sampleFile("brain.mask"), QStringLiteral("Hippocampus_L")));
  ASSERT_TRUE(addMask(*window, answers, sampleFile("lesion.mask"), QStringLiteral("Hippocampus_R")));
  ASSERT_TRUE(renderAndWait(*window));
  expectNothingCut(*window, "main-rendered");
  if (window->previewCanvas()) expectNothingCut(*window->previewCanvas(), "preview");
  control<QAction>(*window, "subItem_TransferFuncEditor")->trigger();
  ASSERT_NE(window->transferFunctionEditor(), nullptr);
  expectNothingCut(*window->transferFunctionEditor(), "editor");
  window->transferFunctionEditor()->close();
  control<QAction>(*window, "subItem_SliceViewer")->trigger();
  ASSERT_NE(window->sliceViewer(), nullptr);
  expectNothingCut(*window->sliceViewer(), "slices");
  window->sliceViewer()->close();
  control<QAction>(*window, "subItem_AnimationEditor")->trigger();
  ASSERT_NE(window->animationEditor(), nullptr);
  expectNothingCut(*window->animationEditor(), "animation");
  window->animationEditor()->close();
  // A progress window inside the main window, with the longest of its descriptions.
  {
    ProgressWin progress("Loading Process Control",
                         "The mask data is being loaded into the datastructure now");
    progress.Show();
    ASSERT_NE(progress.getWindow(), nullptr);
    expectNothingCut(*progress.getWindow(), "progress");
    progress.Close();
  }
  control<QAction>(*window, "subItem_About")->trigger();
  AboutWin* about = nullptr;
  ASSERT_TRUE(waitFor([&] { return (about = window->findChild<AboutWin*>()) && about->isVisible(); }, 5000));
  expectNothingCut(*about, "about");
  about->close();
}

/// Screens on which the window must open in full, the preview beside it where there is room.
const Screen PLACEMENTSCREENS[] = {
    {"1", 1280, 800}, {"1.5", 1600, 1000}, {"2", 1280, 800}, {"1", 1920, 1080}};

TEST(ScreenFit, TheWindowOpensOnItsScreenAndRemembersOnlyWhatFits) {
  if (!inChild()) {
    for (const Screen& screen : PLACEMENTSCREENS) runOnScreen(screen);
    return;
  }
  const auto expectOnScreen = [](Neu& n_Window) {
    const QRect available = n_Window.screen()->availableGeometry();
    // Once the window system has placed it.
    waitFor([&] { return available.contains(n_Window.frameGeometry()); }, 3000);
    EXPECT_TRUE(available.contains(n_Window.frameGeometry()))
        << "window " << n_Window.frameGeometry().width() << "x" << n_Window.frameGeometry().height() << "+"
        << n_Window.x() << "+" << n_Window.y() << " on " << available.width() << "x" << available.height();
    OpenGLPreviewCanvas* preview = n_Window.previewCanvas();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(available.contains(preview->frameGeometry()));
    if (available.width() >= n_Window.frameGeometry().width() + preview->frameGeometry().width()) {
      EXPECT_FALSE(preview->frameGeometry().intersects(n_Window.frameGeometry())) << "beside the window";
    }
  };
  auto window = openWindow();
  expectOnScreen(*window);
  if (const char* directory = std::getenv("PRAMO_SCREENFIT_SHOTS")) {
    // The whole screen, as the user sees the window and the preview.
    QTest::qWait(300);
    window->screen()->grabWindow(0).save(QStringLiteral("%1/screen-%2-%3.png")
                                             .arg(QString::fromLocal8Bit(directory))
                                             .arg(window->screen()->size().width())
                                             .arg(QString::fromLocal8Bit(qgetenv("QT_SCALE_FACTOR"))));
  }
  // The geometry the user gave it comes back at the next start.
  const QRect available = window->screen()->availableGeometry();
  const QRect chosen(available.topLeft() + QPoint(30, 20), available.size() - QSize(40, 30));
  window->setGeometry(chosen);
  ASSERT_TRUE(waitFor([&] { return window->geometry() == chosen; }, 5000));
  window->close();
  window.reset();
  window = openWindow();
  EXPECT_EQ(window->geometry(), chosen);
  expectOnScreen(*window);
  window->close();
  window.reset();
  // A geometry from a larger screen does not fit: the window opens as at its first start.
  WindowPlacement::Remembered large{QRect(40, 40, available.width() + 300, available.height() + 200),
                                    QRect(36, 10, available.width() + 308, available.height() + 234), false};
  QSettings().setValue(QString::fromLatin1(WindowPlacement::PLACEMENTKEY), WindowPlacement::save(large));
  window = openWindow();
  EXPECT_NE(window->geometry(), large.client);
  expectOnScreen(*window);
}

}  // namespace
}  // namespace Pramo::Testing
