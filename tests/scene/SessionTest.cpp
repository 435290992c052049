/*
 * Loads small volumes, masks and label maps from a temporary folder into a session and checks what
 * it admits, refuses and keeps. The central rule is that the session's object list and its data
 * set stay in step: object 0 is the general object, masks follow from 1, and a refused or
 * cancelled call changes neither. Scenes are made from one session and loaded into a second one to
 * show that they describe the same objects. A volume has to be loaded before masks or labels are
 * added, and the map of a label object is announced before the object.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "import/Importer.h"
#include "math/Error.h"
#include "scene/SceneSetup.h"
#include "scene/Session.h"
#include "support/FakeProgress.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "support/VolumeFiles.h"

namespace Pramo::Testing {
namespace {

using Scenes::Scene;
using Scenes::Session;

/// A 6³ volume and masks of its grid: "a" and "b" of one bit each, and one a byte short.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeVolumeFile(m_Dir.path() / "v.dat", 6, 6, 6,
                    fileWordsOf(6, 6, 6, [](int x, int, int) { return 100 * x; }));
    // One bit for a voxel: 6 * 6 * 6 = 216 bits are 27 bytes.
    std::string mask(27, '\0');
    mask[3] = '\x10';
    writeFile(m_Dir.path() / "a.mask", mask);
    // The string still holds the bit of a.mask, so b.mask has two bits set, in bytes 3 and 5, and
    // shares a voxel with a.mask.
    mask[5] = '\x01';
    writeFile(m_Dir.path() / "b.mask", mask);
    writeFile(m_Dir.path() / "short.mask", std::string(26, '\0'));
    // Has the size and content of b.mask, so nothing but its ending can be the reason for a
    // refusal.
    writeFile(m_Dir.path() / "wrong.msk", mask);
  }
  std::string file(const std::string& n_Name) const { return (m_Dir.path() / n_Name).string(); }
  static std::string refusal(const std::function<void()>& n_Action) {
    try {
      n_Action();
    } catch (const Error& e) {
      return e.what();
    }
    return "(accepted)";
  }
  TempDir m_Dir;
};

TEST_F(SessionTest, AdmitsMasksWithOneCopyOfEveryCheck) {
  Session session;
  ASSERT_TRUE(session.loadVolume(file("v.dat"), 0, nullptr));
  ASSERT_EQ(session.addMask(file("a.mask"), "a", nullptr), std::optional<uint16_t>(1));
  // The expected texts are parts of the session's messages and must match them letter by letter,
  // their spelling included. The last two cases use a good mask file, so the name alone decides.
  const struct {
    const char* what;
    std::string file, name, message;
  } cases[] = {
      {"another ending", file("wrong.msk"), "w", "is apparently not a .mask file"},
      {"a missing file", file("gone.mask"), "g", "does not exist"},
      {"a folder", m_Dir.path().string() + "/.mask", "f", "does not exist"},
      {"the wrong size", file("short.mask"), "s", "size is appearenty not equal"},
      {"a name in use", file("b.mask"), "a", "The given object name is already used"},
      {"no name", file("b.mask"), "", "The object's name is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string message = refusal([&] { session.addMask(c.file, c.name, nullptr); });
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
  // Nothing refused was added; the objects carry their files.
  EXPECT_EQ(session.dataset()->ObjectCount(), 2);
  ASSERT_EQ(session.objects().size(), 2u);
  EXPECT_EQ(session.objects()[1].MaskFile, file("a.mask"));
  EXPECT_EQ(session.objects()[1].SourceKind, Scene::Object::Kind::Mask);

  // The general object and fifteen masks are the most a data set tells apart.
  for (int k = 2; k < 16; ++k) ASSERT_TRUE(session.addMask(file("b.mask"), "b" + std::to_string(k), nullptr));
  EXPECT_NE(refusal([&] { session.addMask(file("a.mask"), "sixteenth", nullptr); }).find("15 mask objects"),
            std::string::npos);
  EXPECT_NE(refusal([] { Session::checkVolumeFile("/nonexistent/x.dat"); }).find("does not exist"),
            std::string::npos);
}

TEST_F(SessionTest, ACancelledReadLeavesTheSessionAsItWas) {
  Session session;
  auto closed = std::make_shared<FakeProgress>();
  // An inactive progress window is how a cancel reaches the loader. The calls then answer with
  // false or an empty optional and throw nothing.
  closed->active = false;
  EXPECT_FALSE(session.loadVolume(file("v.dat"), 0, closed));
  EXPECT_FALSE(session.dataset());
  ASSERT_TRUE(session.loadVolume(file("v.dat"), 0, nullptr));
  EXPECT_FALSE(session.addMask(file("a.mask"), "a", closed).has_value());
  EXPECT_EQ(session.dataset()->ObjectCount(), 1);
  EXPECT_EQ(session.objects().size(), 1u);
  // A window that the loader closes when it is done is no request to cancel.
  auto open = std::make_shared<FakeProgress>();
  ASSERT_TRUE(session.loadVolume(file("v.dat"), 0, open));
  EXPECT_FALSE(open->active);
  // The loader has closed the window, so it must be opened again before the next call, which would
  // otherwise take it for a cancel.
  open->active = true;
  EXPECT_EQ(session.addMask(file("a.mask"), "a", open), std::optional<uint16_t>(1));
  open->active = true;
  Scene scene = Scenes::sceneAfterLoading(session.source(), session.dataset()->VolumeDimension(),
                                          session.objects(), 8, -1);
  Session again;
  EXPECT_TRUE(again.loadScene(scene, open, [](const std::string&) {}));
  EXPECT_EQ(again.dataset()->ObjectCount(), 2);
}

TEST_F(SessionTest, LoadsAScenesObjectsInKeyOrderUnderTheScenesNames) {
  Session first;
  ASSERT_TRUE(first.loadVolume(file("v.dat"), 0, nullptr));
  // The files are added against their alphabetical order, so a scene that loaded its masks sorted
  // by file name would swap the two objects.
  first.addMask(file("b.mask"), "second file first", nullptr);
  first.addMask(file("a.mask"), "then a", nullptr);
  Scene scene =
      Scenes::sceneAfterLoading(first.source(), first.dataset()->VolumeDimension(), first.objects(), 8, -1);

  Session again;
  ASSERT_TRUE(again.loadScene(scene, nullptr, [](const std::string&) {}));
  ASSERT_EQ(again.dataset()->ObjectCount(), 3);
  EXPECT_EQ(again.dataset()->getObjectMember(1)->ObjectDescription(), "second file first");
  EXPECT_EQ(again.dataset()->getObjectMember(2)->ObjectDescription(), "then a");
  EXPECT_TRUE(again.objects() == first.objects());
  // The same voxels belong to the same objects.
  for (uint16_t z = 0; z < 6; ++z)
    for (uint16_t y = 0; y < 6; ++y)
      for (uint16_t x = 0; x < 6; ++x)
        ASSERT_EQ(again.dataset()->VoxelDataset().getVoxelData(x, y, z),
                  first.dataset()->VoxelDataset().getVoxelData(x, y, z));
  EXPECT_NO_THROW(Scenes::prepareScene(scene, again.dataset()));
}

/// A label map of the 6³ grid as a NRRD file: label 1 in the slab x < 2, 2 where x is 4 or more.
std::string writeLabelMap(const std::filesystem::path& n_Path) {
  std::string voxels;
  // Appends one byte a voxel with x fastest, 216 in all. The columns x = 2 and 3 stay 0 and belong
  // to no label.
  for (int z = 0; z < 6; ++z)
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x) voxels += static_cast<char>(x < 2 ? 1 : (x >= 4 ? 2 : 0));
  // The empty line ends the NRRD header, and the raw voxels must follow it at once.
  writeFile(n_Path,
            "NRRD0004\ntype: uint8\ndimension: 3\nsizes: 6 6 6\nencoding: raw\nendian: little\n\n" + voxels);
  return n_Path.string();
}

TEST_F(SessionTest, RefusalsGiveTheirReasonApartFromTheFile) {
  // The helper for refusals gives the message alone; the reason without the file name needs the
  // exception itself, so it is caught here.
  try {
    Session::checkVolumeFile(file("gone.dat"));
    FAIL() << "accepted";
  } catch (const Scenes::FileRefused& e) {
    EXPECT_EQ(e.reason(), "The choosen file does not exist.");
    EXPECT_EQ(std::string(e.what()), file("gone.dat") + ": The choosen file does not exist.");
  }
  Session session;
  ASSERT_TRUE(session.loadVolume(file("v.dat"), 0, nullptr));
  try {
    Session::checkMaskFile(*session.dataset(), file("short.mask"));
    FAIL() << "accepted";
  } catch (const Scenes::FileRefused& e) {
    // A search backwards that may start at position 0 alone finds the text just at the beginning,
    // so this compares the prefix and leaves the rest of the reason open.
    EXPECT_EQ(e.reason().rfind("The choosen file' size is appearenty not equal", 0), 0u) << e.reason();
  }
}

TEST_F(SessionTest, RemovedObjectsLeaveTheSessionsListInStep) {
  Session session;
  ASSERT_TRUE(session.loadVolume(file("v.dat"), 0, nullptr));
  ASSERT_TRUE(session.addMask(file("a.mask"), "a", nullptr));
  ASSERT_TRUE(session.addMask(file("b.mask"), "b", nullptr));
  // The later object moves down: "b" had number 2 and is object 1 from here on, in the list and in
  // the data set.
  session.removeObject(1);
  ASSERT_EQ(session.objects().size(), 2u);
  EXPECT_EQ(session.objects()[1].Name, "b");
  EXPECT_EQ(session.dataset()->getObjectMember(1)->ObjectDescription(), "b");
  EXPECT_NE(refusal([&] { session.removeObject(0); }), "(accepted)");
  EXPECT_EQ(session.objects().size(), 2u);
}

TEST_F(SessionTest, LabelObjectsAreCheckedTogetherAndTheirMapIsTheScenesSource) {
  const std::string map = writeLabelMap(m_Dir.path() / "labels.nrrd");
  const std::string other = writeLabelMap(m_Dir.path() / "other.nrrd");
  Session session;
  ASSERT_TRUE(session.loadVolume(file("v.dat"), 0, nullptr));
  const auto labels = Import::Importer(Import::ImportOptions{}).importLabelMap(map, session.grid(), nullptr);
  ASSERT_TRUE(labels);
  ASSERT_EQ(labels->objects().size(), 2u);
  // The numbers are positions in the list of label objects, not labels: position 0 holds label 1.
  EXPECT_NO_THROW(Session::checkLabelObjects(*session.dataset(), *labels, {0, 1}));
  // Both entries would take the name "label 1", so the request is refused for a clash within
  // itself, before either is added.
  EXPECT_NE(refusal([&] {
              Session::checkLabelObjects(*session.dataset(), *labels, {0, 0});
            }).find("\"label 1\" of the label 1 is already used"),
            std::string::npos);

  // Comes before the label object is added, since the objects added after it count as taken from
  // this map.
  session.takeLabelsFrom(map, std::nullopt);
  ASSERT_TRUE(session.addLabelObject(*labels, 0, "", nullptr));
  EXPECT_NE(
      refusal([&] { Session::checkLabelObjects(*session.dataset(), *labels, {0}); }).find("already used"),
      std::string::npos);
  ASSERT_TRUE(session.addMask(file("a.mask"), "a", nullptr));
  Scene::Source source = session.sceneSource();
  EXPECT_EQ(source.Import.labelMap, std::optional<std::string>(map));
  EXPECT_TRUE(source.Import.pick.empty());
  // Objects of a second map cannot be named by one scene, until those of the first are gone.
  session.takeLabelsFrom(other, std::nullopt);
  ASSERT_TRUE(session.addLabelObject(*labels, 1, "", nullptr));
  EXPECT_NE(refusal([&] { session.sceneSource(); }).find("one label map"), std::string::npos);
  // Removes the label object of the first map. The mask "a" moves to 1 and the label object of the
  // second map to 2, which is the number removed next.
  session.removeObject(1);
  EXPECT_EQ(session.sceneSource().Import.labelMap, std::optional<std::string>(other));
  session.removeObject(2);
  EXPECT_FALSE(session.sceneSource().Import.labelMap);

  // Fifteen mask objects at most: with fourteen, one label more, not two.
  for (int k = 2; k <= 14; ++k)
    ASSERT_TRUE(session.addMask(file("b.mask"), "b" + std::to_string(k), nullptr));
  EXPECT_NO_THROW(Session::checkLabelObjects(*session.dataset(), *labels, {0}));
  EXPECT_NE(refusal([&] {
              Session::checkLabelObjects(*session.dataset(), *labels, {0, 1});
            }).find("cannot take 2 more objects: it tells at most 15 mask objects apart"),
            std::string::npos);
}

}  // namespace
}  // namespace Pramo::Testing
