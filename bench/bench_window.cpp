// The window's frame rate while dragging: the real main window (under Xvfb, or on a display) on a
// volume, "Live rendering while dragging" on, a left drag going round the canvas without a pause
// for some seconds; counts the live frames the canvas shows while the button is down, per machine
// of the Type menu (the hardware renderer's live frames have the whole resolution, the software
// machine's a quarter of it). Prints the frames per second with the load average before each.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench/bench_window VOLUME [--seconds 5]
//                                           [--machines hardware,software] [--resolution-track 16]

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSlider>
#include <QThread>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "app/Neu.h"
#include "display/OpenGLCanvas.h"
#include "gpu/HardwareRendererGL.h"

using namespace Pramo;

namespace {

// Text for the result line; getloadavg returns how many averages it could fill in, and fewer than
// three gives "unknown" rather than zeros that would look like an idle machine.
std::string loadAverage() {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.1f %.1f %.1f", load[0], load[1], load[2]);
  return text;
}

/// Processes events until n_Done holds; false after n_Milliseconds.
bool waitFor(const std::function<bool()>& n_Done, int n_Milliseconds = 600000) {
  // The condition is tested before the clock, so one that holds already returns true without
  // handling an event. The default limit of 600000 ms is ten minutes, meant for loading a large
  // volume.
  QElapsedTimer clock;
  clock.start();
  while (!n_Done()) {
    if (clock.elapsed() > n_Milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}

// Ends the process when the action is missing, so callers use the returned pointer without a null
// check.
QAction* item(Neu& n_Window, const char* n_Name) {
  QAction* action = n_Window.findChild<QAction*>(QString::fromLatin1(n_Name));
  if (action == nullptr) {
    std::fprintf(stderr, "bench_window: the window has no %s\n", n_Name);
    std::exit(1);
  }
  return action;
}

// sendEvent delivers at once instead of queueing: the panel's handlers have run when this returns,
// which is why the event can live on the stack.
void mouse(QWidget* n_Panel, QEvent::Type n_Type, QPointF n_Position, Qt::MouseButton n_Button,
           Qt::MouseButtons n_Buttons) {
  QMouseEvent event(n_Type, n_Position, n_Panel->mapToGlobal(n_Position), n_Button, n_Buttons,
                    Qt::NoModifier);
  QApplication::sendEvent(n_Panel, &event);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(stderr,
                 "usage: bench_window VOLUME [--seconds 5] [--machines hardware,software] "
                 "[--resolution-track 16]\n");
    return 1;
  }
  std::map<std::string, std::string> options = {
      {"--seconds", "5"}, {"--machines", "hardware,software"}, {"--resolution-track", "16"}};
  // Options come in name and value pairs after VOLUME; a given pair replaces the default of the
  // same name.
  for (int k = 2; k + 1 < argc; k += 2) options[argv[k]] = argv[k + 1];
  const double seconds = std::atof(options["--seconds"].c_str());
  const int track = std::atoi(options["--resolution-track"].c_str());

  // Qt sees the program name alone, not the benchmark's options. QApplication keeps a reference to
  // qtArgc, so both variables have to outlive it.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication application(qtArgc, qtArgv);
  // Held until main ends. The window lives in the inner block, so it is destroyed before this
  // object, and this object before the application.
  const auto hardware = VolumeRenderer::GLVolumeRenderer::HardwareRendererGL::install();
  {
    Neu window;
    window.show();
    window.openVolumeFile(QString::fromLocal8Bit(argv[1]));
    if (!waitFor([&] { return window.systemStatus() == Neu::READY && !window.isBusy(); })) {
      std::fprintf(stderr, "bench_window: %s did not load\n", argv[1]);
      return 2;
    }
    auto* resolution = window.findChild<QSlider*>(QStringLiteral("trb_ImageRes"));
    if (resolution && track != resolution->value()) {
      // setValue alone does not emit actionTriggered; the SliderMove action does, as when a user
      // moves the slider.
      resolution->setValue(track);
      resolution->triggerAction(QAbstractSlider::SliderMove);
    }
    item(window, "subItem_LiveRendering")->trigger();
    std::printf("volume %s, image resolution %d, canvas %d, %d s of dragging per machine\n", argv[1],
                32 * track, window.canvas()->getCanvas()->width(), static_cast<int>(seconds));
    for (const std::string name : {"hardware", "software"}) {
      if (options["--machines"].find(name) == std::string::npos) continue;
      item(window, name == "hardware" ? "subItem_HardwareRenderer" : "subItem_SoftwareRenderer")->trigger();
      // Compares what was asked for with what is in force: asking for hardware while another type
      // is active, or for software while hardware still is, skips the machine.
      if ((name == "hardware") != (window.renderType() == Neu::HARDWARE)) {
        std::printf("%s: not available here\n", name.c_str());
        continue;
      }
      QWidget* panel = window.canvas()->getCanvas();
      const QPointF centre(panel->width() / 2.0, panel->height() / 2.0);
      // On a canvas 800 wide the circle has a radius of 200, so x runs from 200 to 600.
      const double radius = panel->width() / 4.0;
      // The frame buffer's address stands for the frame shown. It is compared, never dereferenced;
      // null means there is no model yet.
      const auto shown = [&]() -> const void* {
        const auto& model = window.canvas()->DrawModel();
        return model ? model->getFrameBuffer().get() : nullptr;
      };
      // Read before the press, so that this machine's own drag does not enter the figure.
      const std::string load = loadAverage();
      // The press lies at angle 0 of the circle; with a radius of 200 the first move is about 4
      // pixels away, so the drag starts without a jump.
      mouse(panel, QEvent::MouseButtonPress, centre + QPointF(radius, 0.0), Qt::LeftButton, Qt::LeftButton);
      int frames = 0, side = 0;
      const void* last = shown();
      QElapsedTimer clock;
      clock.start();
      double angle = 0.0;
      while (clock.elapsed() < static_cast<qint64>(seconds * 1000.0)) {
        // One round takes about 314 moves (2 pi / 0.02).
        angle += 0.02;
        // In a Qt move event no button changes its state, hence NoButton; the held left button is
        // given in the buttons argument.
        mouse(panel, QEvent::MouseMove, centre + QPointF(radius * std::cos(angle), radius * std::sin(angle)),
              Qt::NoButton, Qt::LeftButton);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (shown() != last) {
          last = shown();
          ++frames;
          side = window.canvas()->DrawModel()->TextureWidth();
        }
        QThread::msleep(2);
      }
      // The measured time, not the requested one, divides the frames, since the last pass can run
      // past the limit.
      const double elapsed = static_cast<double>(clock.elapsed()) / 1000.0;
      mouse(panel, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
      // Lets the work that follows the release finish before the next machine is chosen, or it
      // would fall into that machine's measurement.
      waitFor([&] { return window.systemStatus() == Neu::READY && !window.isBusy(); });
      std::printf("%s: %d live frames of %d² in %.1f s while dragging: fps=%.2f load=\"%s\"\n", name.c_str(),
                  frames, side, elapsed, frames / elapsed, load.c_str());
      std::fflush(stdout);
    }
  }
  return 0;
}
