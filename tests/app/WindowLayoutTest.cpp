// The main window's layout as a user meets it: the canvas area grows with the window and keeps
// the canvas centred (or the canvas follows the window), the wheel scrolls the side panel, the
// object list shows full names, the preview opens beside the window and comes back there, and
// long work shows its progress in the status bar.
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

#include "AppTestSupport.h"
#include "display/OpenGLCanvas.h"
#include "display/OpenGLPreviewCanvas.h"

namespace Pramo::Testing {
namespace {

/// A wheel turn over a widget, from the window system (to the widget under the mouse, and on to
/// its parents while nobody takes it).
void turnWheel(QWidget* n_Widget, int n_Notches) {
  QWidget* top = n_Widget->window();
  const QPoint local = n_Widget->mapTo(top, n_Widget->rect().center());
  QWindowSystemInterface::handleWheelEvent(top->windowHandle(), QPointF(local),
                                           QPointF(top->mapToGlobal(local)), QPoint(),
                                           QPoint(0, 120 * n_Notches));
  QCoreApplication::processEvents();
}

QRect centred(const QSize& n_Inner, const QSize& n_Outer) {
  return {QPoint((n_Outer.width() - n_Inner.width()) / 2, (n_Outer.height() - n_Inner.height()) / 2),
          n_Inner};
}

class WindowLayout : public SampleWindowTest {};

TEST_F(WindowLayout, TheCanvasAreaGrowsWithTheWindowAndTheCanvasStaysCentred) {
  QWidget* panel = window->canvas()->getCanvas();
  const auto fillsTheArea = [&] {
    return window->canvasWindow()->geometry() == QRect(QPoint(0, 0), window->mdiArea()->viewport()->size());
  };
  for (const QSize size : {QSize(1200, 980), QSize(900, 700)}) {
    window->resize(size);
    ASSERT_TRUE(waitFor([&] { return window->size() == size; }, 5000));
    ASSERT_TRUE(waitFor(fillsTheArea, 5000)) << size.width();
    EXPECT_EQ(panel->size(), QSize(512, 512));
    EXPECT_EQ(panel->mapTo(window->canvas(), QPoint(0, 0)),
              centred(panel->size(), window->canvas()->size()).topLeft())
        << size.width();
  }
  // The option: the canvas follows the window, in sides of 32 pixels, with the image resolution
  // as the sampling factor couples it.
  control<QAction>(*window, "subItem_CanvasFollowsWindow")->trigger();
  const QSize area = window->mdiArea()->viewport()->size();
  const int side = std::min(area.width(), area.height()) / 32 * 32;
  ASSERT_TRUE(waitFor([&] { return panel->width() == side; }, 5000)) << panel->width() << " " << side;
  EXPECT_EQ(control<QSlider>(*window, "trb_CanvasSize")->value(), side / 32);
  EXPECT_EQ(control<QSlider>(*window, "trb_ImageRes")->value(), side / 32);
  window->resize(1200, 980);
  ASSERT_TRUE(waitFor([&] { return panel->width() > side; }, 5000));
  EXPECT_EQ(panel->width() % 32, 0);
  EXPECT_LE(panel->height(), window->mdiArea()->viewport()->height());
  // Off again: the canvas keeps the size it has.
  control<QAction>(*window, "subItem_CanvasFollowsWindow")->trigger();
  const int kept = panel->width();
  window->resize(900, 700);
  ASSERT_TRUE(waitFor(fillsTheArea, 5000));
  QTest::qWait(50);
  EXPECT_EQ(panel->width(), kept);
}

TEST_F(WindowLayout, TheWheelScrollsTheSidePanelAndMovesOnlyAFocusedControl) {
  auto* scroll = control<QScrollArea>(*window, "ctb_RenderControlPanel");
  QScrollBar* bar = scroll->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the panel is higher than the dock";
  bar->setValue(0);
  auto* track = control<QSlider>(*window, "trb_ImageRes");
  control<QPushButton>(*window, "but_Render")->setFocus();
  const int resolution = track->value();
  turnWheel(track, -2);
  EXPECT_EQ(track->value(), resolution) << "an unfocused track bar keeps its value";
  EXPECT_GT(bar->value(), 0) << "the panel scrolled";
  EXPECT_FALSE(track->hasFocus());
  for (const char* name : {"nud_Ambient", "cob_SamplingFactor"}) {
    const int before = bar->value();
    auto* widget = control<QWidget>(*window, name);
    const QString text = qobject_cast<QComboBox*>(widget) ? qobject_cast<QComboBox*>(widget)->currentText()
                                                          : qobject_cast<QAbstractSpinBox*>(widget)->text();
    turnWheel(widget, -1);
    const QString after = qobject_cast<QComboBox*>(widget) ? qobject_cast<QComboBox*>(widget)->currentText()
                                                           : qobject_cast<QAbstractSpinBox*>(widget)->text();
    EXPECT_EQ(after, text) << name;
    EXPECT_GE(bar->value(), before) << name;
  }
  // With the focus, the wheel moves it. (Other tests' windows on the same display may take the
  // focus away meanwhile: a few tries.)
  bar->setValue(0);
  for (int attempt = 0; attempt < 5 && track->value() == resolution; ++attempt) {
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    track->setFocus();
    if (track->hasFocus()) turnWheel(track, 1);
  }
  EXPECT_NE(track->value(), resolution);
}

TEST_F(WindowLayout, TheObjectListShowsFullNames) {
  const QString longName = QStringLiteral("Temporal_Pole_Mid_L");
  ASSERT_TRUE(addMask(*window, answers, sampleFile("brain.mask"), longName));
  ASSERT_TRUE(addMask(*window, answers, sampleFile("lesion.mask"), QStringLiteral("Hippocampus_R")));
  for (const char* name : {"cob_TransObj", "cob_PramoObject"}) {
    auto* list = control<QComboBox>(*window, name);
    ASSERT_EQ(list->count(), 3) << name;
    for (int i = 0; i < list->count(); ++i) {
      EXPECT_EQ(list->itemData(i, Qt::ToolTipRole).toString(), list->itemText(i)) << name;
      EXPECT_GE(list->view()->minimumWidth(), list->fontMetrics().horizontalAdvance(list->itemText(i)))
          << name;
    }
    list->setCurrentIndex(1);
    EXPECT_EQ(list->toolTip(), longName) << name;
    // The box itself shows the name in full.
    EXPECT_GE(list->width(), list->sizeHint().width()) << name;
  }
}

TEST_F(WindowLayout, ThePreviewOpensBesideTheWindowStaysOnTopAndComesBack) {
  OpenGLPreviewCanvas* preview = window->previewCanvas();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->windowFlags() & Qt::WindowType_Mask, Qt::Tool) << "a tool window of the main window";
  EXPECT_EQ(preview->parentWidget(), window.get());
  const QRect screen = window->screen()->availableGeometry();
  ASSERT_GE(screen.width(), window->frameGeometry().width() + preview->frameGeometry().width());
  const auto beside = [&] {
    return !preview->frameGeometry().intersects(window->frameGeometry()) &&
           screen.contains(preview->frameGeometry());
  };
  EXPECT_TRUE(beside()) << "preview at " << preview->x() << "," << preview->y() << ", window at "
                        << window->x();
  preview->move(window->geometry().center());
  ASSERT_TRUE(waitFor([&] { return !beside(); }, 5000));
  control<QAction>(*window, "subItem_PreviewDefaultPosition")->trigger();
  ASSERT_TRUE(waitFor(beside, 5000));
  // Closed and opened again: beside the window once more.
  control<QAction>(*window, "subItem_PreviewCanvas")->trigger();
  ASSERT_FALSE(preview->isVisible());
  control<QAction>(*window, "subItem_PreviewCanvas")->trigger();
  ASSERT_TRUE(waitFor([&] { return window->previewCanvas() && window->previewCanvas()->isVisible(); }, 5000));
  preview = window->previewCanvas();
  EXPECT_TRUE(waitFor(beside, 5000));
}

TEST_F(WindowLayout, LongWorkShowsItsProgressInTheStatusBar) {
  auto* bar = control<QProgressBar>(*window, "prb_StatusProgress");
  EXPECT_FALSE(bar->isVisible());
  ASSERT_TRUE(loadThroughMenu(*window, answers, largeSampleFile("head.dat")));
  EXPECT_FALSE(bar->isVisible()) << "gone with the load's progress window";
  setTrack(control<QSlider>(*window, "trb_ImageRes"), 32);
  setTrack(control<QSlider>(*window, "trb_SamplingDist"), 1);
  QTest::mouseClick(control<QPushButton>(*window, "but_Render"), Qt::LeftButton);
  ASSERT_TRUE(window->isBusy());
  ASSERT_TRUE(bar->isVisible());
  const auto progress = window->renderProgress();
  ASSERT_NE(progress, nullptr);
  ASSERT_TRUE(waitFor([&] { return !window->isBusy() || bar->value() > 0; }));
  if (progress->getWindow()) {
    EXPECT_EQ(bar->value(), progress->getWindow()->prb_Progress->value());
  }
  ASSERT_TRUE(waitFor([&] { return !window->isBusy(); }));
  ASSERT_TRUE(waitFor([&] { return !bar->isVisible(); }, 5000));
}

}  // namespace
}  // namespace Pramo::Testing
