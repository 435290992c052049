#include <gtest/gtest.h>

#include "HardwareScenes.h"
#include "gpu/RenderMachineGL.h"

namespace Pramo::Testing {
namespace {

struct Case {
  const char* name;
  std::vector<int8_t> codes;
  bool twoLevel;
  bool importance;
};

TEST(HardwareProbe, Figures) {
  const std::vector<Case> cases = {
      {"normal0", {0}, false, false},           {"normal1", {1}, false, false},
      {"normal2", {2}, false, false},           {"normal3", {3}, false, false},
      {"normal4", {4}, false, false},           {"normal5", {5}, false, false},
      {"normal6", {6}, false, false},           {"twolevel", {0, 2, 4, 6}, true, false},
      {"twolevel2", {1, 3, 5, 0}, true, false}, {"importance", {0, 0, 0, 0}, true, true}};
  for (const Case& c : cases) {
    auto scene = hardwareScene(40, 64, c.codes);
    scene.settings.TwoLevelRendering = c.twoLevel;
    scene.settings.ImportanceDrivenRendering = c.importance;
    const auto sw = softwareFrame(scene);
    const auto hw = hardwareFrame(scene);
    const auto d = compareFrames(sw, hw);
    std::cout << c.name << ": " << d << "\n";
    writeComparison(c.name, sw, hw, 64);
  }
}

}  // namespace
}  // namespace Pramo::Testing
