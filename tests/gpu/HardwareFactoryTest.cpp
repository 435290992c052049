#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "HardwareScenes.h"
#include "gpu/HardwareMachineGL.h"
#include "gpu/HardwareRendererGL.h"
#include "math/Error.h"
#include "scene/MachineFactory.h"
#include "support/FakeProgress.h"

namespace Pramo::Testing {
namespace {

using Scenes::MachineFactory;
using Scenes::Scene;
using VolumeRenderer::GLVolumeRenderer::HardwareMachineGL;
using VolumeRenderer::GLVolumeRenderer::HardwareRendererGL;

/// What a face's canvas receives.
class RecordingCanvas final : public Interfaces::IOpenGLCanvas {
 public:
  void drawImage(std::shared_ptr<Interfaces::FrameBuffer> n_FrameBuffer) override {
    const std::lock_guard lock(mutex);
    frames.push_back(std::move(n_FrameBuffer));
  }
  std::mutex mutex;
  std::vector<std::shared_ptr<Interfaces::FrameBuffer>> frames;
};

std::shared_ptr<Interfaces::IRenderMachine> hardwareMachine(
    const HardwareScene& n_Scene, std::shared_ptr<Interfaces::IOpenGLCanvas> n_Canvas) {
  return MachineFactory::create(Scene::Machine::Hardware, n_Scene.data, n_Scene.plane, n_Scene.background,
                                std::move(n_Canvas), n_Scene.settings);
}

struct Mode {
  const char* name;
  std::vector<int8_t> codes;
  bool twoLevel, importance;
};
const Mode MODES[] = {{"normal", {0}, false, false},
                      {"two-level", {0, 2, 4, 6}, true, false},
                      {"importance", {0, 4, 0, 1}, true, true}};

// Installed, the factory's hardware kind renders the bytes of the machine itself, in every mode,
// and ends a rendering as the software machine does: progress window closed, the frame on the
// canvas, the GUI handler once.
TEST(HardwareFactory, RendersAsTheMachineItselfAndEndsARenderingAsTheSoftwareOne) {
  const auto renderer = HardwareRendererGL::install();
  const auto available = MachineFactory::availability(Scene::Machine::Hardware);
  ASSERT_TRUE(available.Available) << available.Reason;
  EXPECT_NE(available.Description.find("OpenGL"), std::string::npos) << available.Description;
  for (const Mode& mode : MODES) {
    auto scene = hardwareScene(40, 48, mode.codes);
    scene.settings.TwoLevelRendering = mode.twoLevel;
    scene.settings.ImportanceDrivenRendering = mode.importance;
    const auto direct = hardwareFrame(scene);
    auto canvas = std::make_shared<RecordingCanvas>();
    auto machine = hardwareMachine(scene, canvas);
    auto progress = std::make_shared<FakeProgress>();
    int handled = 0;
    machine->setProgressWin(progress);
    machine->setGUIHandler([&handled] { ++handled; });
    machine->render();
    ASSERT_TRUE(machine->getFrameBuffer()) << mode.name;
    EXPECT_EQ(*machine->getFrameBuffer(), direct) << mode.name;
    EXPECT_EQ(progress->calls.back(), "close") << mode.name;
    EXPECT_GT(progress->steps, 0) << mode.name;
    ASSERT_EQ(canvas->frames.size(), 1u) << mode.name;
    EXPECT_EQ(canvas->frames[0], machine->getFrameBuffer()) << mode.name;
    EXPECT_EQ(handled, 1) << mode.name;
    EXPECT_EQ(machine->importanceDriven(), mode.importance) << mode.name;
  }
}

// Machines made and rendered on several threads at once share the one casting thread: each gets
// its own frame, and the grid went up once for all of them.
TEST(HardwareFactory, EveryThreadCastsThroughTheOneMachine) {
  const auto renderer = HardwareRendererGL::install();
  auto scene = hardwareScene(40, 48, {0});
  auto turned = hardwareScene(40, 48, {0}, true, 1.2, -0.4);
  turned.data = scene.data;
  const auto direct = hardwareFrame(scene), directTurned = hardwareFrame(turned);
  ASSERT_NE(direct, directTurned);
  hardwareMachine(scene, nullptr)->render();  // the upload
  std::atomic<int> wrong{0}, uploads{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < 3; ++k) {
        const HardwareScene& mine = t % 2 == 0 ? scene : turned;
        auto machine = hardwareMachine(mine, nullptr);
        machine->render();
        if (!machine->getFrameBuffer() || *machine->getFrameBuffer() != (t % 2 == 0 ? direct : directTurned))
          ++wrong;
        if (dynamic_cast<HardwareMachineGL&>(*machine).uploadMilliseconds() > 0.0) ++uploads;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(uploads, 0);
}

// Closing the progress window stops the casting: no frame, nothing drawn, the handler still runs.
TEST(HardwareFactory, CancelledThroughItsProgressWindow) {
  const auto renderer = HardwareRendererGL::install();
  auto scene = hardwareScene(40, 64, {0});
  auto canvas = std::make_shared<RecordingCanvas>();
  auto machine = hardwareMachine(scene, canvas);
  auto& hardware = dynamic_cast<HardwareMachineGL&>(*machine);
  auto options = hardware.options();
  options.bandRows = 8;
  hardware.setOptions(options);
  auto progress = std::make_shared<FakeProgress>(3);
  int handled = 0;
  machine->setProgressWin(progress);
  machine->setGUIHandler([&handled] { ++handled; });
  machine->render();
  EXPECT_FALSE(machine->getFrameBuffer());
  EXPECT_TRUE(canvas->frames.empty());
  EXPECT_EQ(handled, 1);
}

// Without the installation the kind is not part of the program; a machine that outlives it is
// refused when it renders; a share of the rows is refused.
TEST(HardwareFactory, RefusedWithTheReason) {
  auto scene = hardwareScene(20, 16, {0});
  {
    const auto none = MachineFactory::availability(Scene::Machine::Hardware);
    EXPECT_FALSE(none.Available);
    EXPECT_EQ(none.Reason, "This program has no hardware renderer");
    try {
      hardwareMachine(scene, nullptr);
      ADD_FAILURE() << "the factory built a machine it has no provider for";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()),
                "The hardware renderer cannot render here: This program has no hardware renderer");
    }
  }
  std::shared_ptr<Interfaces::IRenderMachine> kept;
  {
    const auto renderer = HardwareRendererGL::install();
    kept = hardwareMachine(scene, nullptr);
    kept->setRowSelection({{0, 4}});
    EXPECT_THROW(kept->render(), Error);
    kept->setRowSelection({});
  }
  EXPECT_FALSE(MachineFactory::availability(Scene::Machine::Hardware).Available);
  try {
    kept->render();
    ADD_FAILURE() << "a machine rendered after its renderer stopped";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "The hardware renderer has stopped");
  }
}

}  // namespace
}  // namespace Pramo::Testing
