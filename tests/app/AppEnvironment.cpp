#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QStandardPaths>
#include <cstdlib>
#include <memory>

#include "gpu/HardwareRendererGL.h"

namespace {

// One application object for the whole run, on a real X display (xvfb-run): the canvases need
// an OpenGL context. Settings go to a test location, numbers are written with a point.
class AppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "xcb", 0);
    // Mesa unloads its software driver at exit; kept loaded, the leak checker can name (and
    // suppress) the driver's own allocations instead of reporting an unknown module.
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    QStandardPaths::setTestModeEnabled(true);
    QLocale::setDefault(QLocale::c());
    m_Application = std::make_unique<QApplication>(m_Argc, m_Argv);
    QApplication::setOrganizationName(QStringLiteral("PramoTests"));
    QApplication::setApplicationName(QStringLiteral("pramo-tests"));
    // As the program installs it.
    m_Hardware = Pramo::VolumeRenderer::GLVolumeRenderer::HardwareRendererGL::install();
  }
  void TearDown() override {
    m_Hardware.reset();
    m_Application.reset();
  }

 private:
  int m_Argc = 1;
  char m_Name[16] = "test_app";
  char* m_Argv[2] = {m_Name, nullptr};
  std::unique_ptr<QApplication> m_Application;
  std::unique_ptr<Pramo::VolumeRenderer::GLVolumeRenderer::HardwareRendererGL> m_Hardware;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace
