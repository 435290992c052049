#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

namespace {

// Every GUI test needs one application object for the whole run. The panels need a real OpenGL
// context, which Qt's offscreen platform cannot give: run under xvfb-run (xcb).
class QtApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "xcb", 0);
    m_Application = std::make_unique<QApplication>(m_Argc, m_Argv);
  }
  void TearDown() override { m_Application.reset(); }

 private:
  int m_Argc = 1;
  char m_Name[16] = "test_ui";
  char* m_Argv[2] = {m_Name, nullptr};
  std::unique_ptr<QApplication> m_Application;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
