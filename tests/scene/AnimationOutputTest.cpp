// What an animation writes to disk before it runs: the frames' size, the room on the disk, when to
// ask, the size for people and a new folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "scene/AnimationOutput.h"
#include "support/TempDir.h"

namespace Pramo::Testing {
namespace {

using VolumeRenderer::SWVolumeRenderer::AnimationOutput;
namespace fs = std::filesystem;

TEST(AnimationOutput, FramesAndRuns) {
  // A 512-pixel canvas: the 786 KB of its pixels and room for the header.
  EXPECT_GE(AnimationOutput::frameBytes(512, 512), 512u * 512u * 3u);
  EXPECT_LT(AnimationOutput::frameBytes(512, 512), 512u * 512u * 3u + 4096u);
  EXPECT_EQ(AnimationOutput::runBytes(8640, 512, 512), 8640 * AnimationOutput::frameBytes(512, 512));
  EXPECT_EQ(AnimationOutput::runBytes(0, 512, 512), 0u);
  EXPECT_EQ(AnimationOutput::runBytes(-3, 512, 512), 0u);
}

TEST(AnimationOutput, WhenToAsk) {
  struct Case {
    uint64_t bytes;
    int64_t free;
    AnimationOutput::Check expected;
  } cases[] = {
      {1'000, 2'000, AnimationOutput::Check::Fits},
      {2'000, 2'000, AnimationOutput::Check::Fits},
      {2'001, 2'000, AnimationOutput::Check::NoRoom},
      {AnimationOutput::LARGERUN, -1, AnimationOutput::Check::Fits},
      {AnimationOutput::LARGERUN + 1, -1, AnimationOutput::Check::Large},
      {AnimationOutput::LARGERUN + 1, 100'000'000'000, AnimationOutput::Check::Large},
      {6'800'000'000, 5'000'000'000, AnimationOutput::Check::NoRoom},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AnimationOutput::check(c.bytes, c.free), c.expected) << c.bytes << " of " << c.free;
}

TEST(AnimationOutput, SizesForPeople) {
  const std::pair<uint64_t, const char*> cases[] = {{0, "0 bytes"},
                                                    {999, "999 bytes"},
                                                    {1'000, "1.0 KB"},
                                                    {786'432, "786 KB"},
                                                    {9'940, "9.9 KB"},
                                                    {12'500, "12 KB"},
                                                    {6'794'772'480, "6.8 GB"},
                                                    {2'000'000'000, "2.0 GB"},
                                                    {25'050'000'000, "25 GB"},
                                                    {7'000'000'000'000'000, "7000 TB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(AnimationOutput::sizeText(bytes), text) << bytes;
}

TEST(AnimationOutput, ANewFolderAndTheRoomWhereItWillBe) {
  TempDir dir;
  EXPECT_EQ(AnimationOutput::newFolder(dir.path(), "head"), dir.path() / "head animation");
  fs::create_directories(dir.path() / "head animation");
  fs::create_directories(dir.path() / "head animation 2");
  EXPECT_EQ(AnimationOutput::newFolder(dir.path(), "head"), dir.path() / "head animation 3");
  EXPECT_EQ(AnimationOutput::newFolder(dir.path(), ""), dir.path() / "Pramo animation");
  // A folder that does not exist yet is measured where it will be made.
  const int64_t here = AnimationOutput::freeBytes(dir.path());
  EXPECT_GT(here, 0);
  EXPECT_GT(AnimationOutput::freeBytes(dir.path() / "not" / "yet"), 0);
}

}  // namespace
}  // namespace Pramo::Testing
