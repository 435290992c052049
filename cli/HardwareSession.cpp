/*
 * Makes the Qt application object and the GL renderer on first demand and destroys them with the
 * session. The constructor publishes its state through a file-level pointer, which is how the
 * static require() finds it. Later calls of require() keep the renderer and only ask the factory
 * again whether it can render.
 */
#include "cli/HardwareSession.h"

#include <QGuiApplication>
#include <cstring>

#include "gpu/HardwareRendererGL.h"
#include "gpu/SurfacelessPlatformGL.h"
#include "math/Error.h"
#include "scene/MachineFactory.h"

namespace Pramo::Cli {

using VolumeRenderer::GLVolumeRenderer::HardwareRendererGL;
using VolumeRenderer::GLVolumeRenderer::SurfacelessPlatformGL;

struct HardwareSession::State {
  // QGuiApplication keeps references to its arguments.
  int argc = 3;
  char name[10] = "pramo-cli";
  char option[10] = "-platform";
  char platform[18] = "pramo-surfaceless";
  // These pointers lead into the arrays above, so a State must stay where it was made.
  char* argv[4] = {name, option, platform, nullptr};
  std::unique_ptr<QGuiApplication> application;
  std::unique_ptr<HardwareRendererGL> renderer;
};

namespace {

// The session of the running command line (runCommandLine opens one).
HardwareSession::State* current = nullptr;
QtMessageHandler previousHandler = nullptr;

// Qt complains once, while making the platform, that a headless process has no runtime folder;
// nothing here uses one.
void quietAboutRuntimeFolder(QtMsgType n_Type, const QMessageLogContext& n_Context,
                             const QString& n_Message) {
  if (n_Message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  if (previousHandler) previousHandler(n_Type, n_Context, n_Message);
}

}  // namespace

HardwareSession::HardwareSession() : m_State(std::make_unique<State>()) { current = m_State.get(); }

HardwareSession::~HardwareSession() {
  // A session opened later may have taken the pointer over; then it is left alone.
  if (current == m_State.get()) current = nullptr;
  m_State->renderer.reset();
  m_State->application.reset();
}

void HardwareSession::require() {
  if (current == nullptr) throw Error("The hardware renderer needs the command line's session");
  State& state = *current;
  if (!state.renderer) {
    // Qt allows one application object per process; one that exists already is used and not owned
    // here.
    if (QCoreApplication::instance() == nullptr) {
      // The platform must be known before the constructor below looks it up by name.
      SurfacelessPlatformGL::registerPlatform();
      previousHandler = qInstallMessageHandler(quietAboutRuntimeFolder);
      state.application = std::make_unique<QGuiApplication>(state.argc, state.argv);
      // The filter lasts only for the constructor.
      qInstallMessageHandler(previousHandler);
    }
    state.renderer = HardwareRendererGL::install();
  }
  const auto available = Scenes::MachineFactory::availability(Scenes::Scene::Machine::Hardware);
  if (!available.Available) throw Error("The hardware renderer is not available: " + available.Reason);
}

}  // namespace Pramo::Cli
