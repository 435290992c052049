// Feeds arbitrary bytes to the scene-file reader: a refusal is a Pramo::Error; a scene it accepts
// is written again and read back as the same scene (the writer and the reader agree on every
// value the reader lets through).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "math/Error.h"
#include "scene/SceneFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Pramo::Scenes::Scene;
  using Pramo::Scenes::SceneFile;
  const std::string text(reinterpret_cast<const char*>(data), size);
  Scene scene;
  try {
    scene = SceneFile::read(text, "fuzz.pramo", "/nonexistent-fuzz-folder");
  } catch (const Pramo::Error&) {
    return 0;
  }
  try {
    const Scene again = SceneFile::read(SceneFile::write(scene, "/nonexistent-fuzz-folder"), "again.pramo",
                                        "/nonexistent-fuzz-folder");
    if (!(again == scene)) std::abort();
  } catch (const Pramo::Error&) {
    // What was accepted once must be accepted again.
    std::abort();
  }
  return 0;
}
