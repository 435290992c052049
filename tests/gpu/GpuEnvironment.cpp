#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "gpu/SurfacelessPlatformGL.h"

namespace {

/// The application object every OpenGL context needs, on Mesa's surfaceless platform (no display),
/// made on the main thread before the first test.
class GpuEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    // Mesa unloads its software driver at exit; kept loaded, the leak checker can name (and
    // suppress) the driver's own allocations instead of reporting an unknown module.
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    Pramo::VolumeRenderer::GLVolumeRenderer::SurfacelessPlatformGL::registerPlatform();
    m_Application = std::make_unique<QGuiApplication>(m_Argc, m_Argv);
  }
  void TearDown() override { m_Application.reset(); }

 private:
  int m_Argc = 3;
  char m_Name[9] = "test_gpu";
  char m_Option[10] = "-platform";
  char m_Platform[18] = "pramo-surfaceless";
  char* m_Argv[4] = {m_Name, m_Option, m_Platform, nullptr};
  std::unique_ptr<QGuiApplication> m_Application;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new GpuEnvironment);

}  // namespace
