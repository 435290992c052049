// What the session takes from memory (the Python module's arrays): a volume, masks and label
// objects, staged as the files an import writes; and the camera steps on a scene's states.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "import/Importer.h"
#include "math/Error.h"
#include "scene/CameraSteps.h"
#include "scene/SceneSetup.h"
#include "scene/Session.h"
#include "support/TempDir.h"
#include "support/VolumeFiles.h"

namespace Pramo::Testing {
namespace {

using Scenes::CameraSteps;
using Scenes::Scene;
using Scenes::Session;
using StandardView = Scenes::RenderSetup::StandardView;

// The three edges differ in length, so swapped axes would show in the dimensions and in the order
// of the 6 * 5 * 4 = 120 voxels.
constexpr uint16_t X = 6, Y = 5, Z = 4;

/// An image held in memory in the grid's order, x fastest, of 16-bit values f(x, y, z).
Import::ImageFile memoryImage(const std::function<int16_t(int, int, int)>& n_Value) {
  std::vector<unsigned char> bytes;
  // The order of appending alone places a voxel, so z must be the outermost loop and x the
  // innermost: (1, 0, 0) starts at byte 2, (0, 1, 0) at byte 12 and (0, 0, 1) at byte 60.
  for (int z = 0; z < Z; ++z)
    for (int y = 0; y < Y; ++y)
      for (int x = 0; x < X; ++x) {
        const int16_t v = n_Value(x, y, z);
        unsigned char raw[2];
        std::memcpy(raw, &v, 2);
        bytes.insert(bytes.end(), raw, raw + 2);
      }
  Import::ImageFile image;
  image.format = "memory";
  image.geometry = Import::gridOrderGeometry({X, Y, Z}, {1.0, 1.0, 1.0});
  image.component = Import::ComponentType::Int16;
  // The last argument comes to 6 * 5 * 2 = 60, the bytes of one z slice. The buffer is moved in,
  // so it must not be read after this line.
  image.voxels = std::make_shared<Import::MemorySource>(std::move(bytes), uint64_t{X} * Y * 2);
  return image;
}

// Runs from 0 at the origin to 500 + 28 + 900 = 1428 at the far corner, so the cast to 16 signed
// bits loses nothing.
int16_t density(int x, int y, int z) { return static_cast<int16_t>(100 * x + 7 * y + 300 * z); }

// Gives the message of a refused action. An exception that is no Error passes through and fails
// the test, and the text for an accepted action contains none of the messages searched for.
std::string refusal(const std::function<void()>& n_Action) {
  try {
    n_Action();
  } catch (const Error& e) {
    return e.what();
  }
  return "(accepted)";
}

/// A session holding the memory volume of `density`, kept as it is.
void loadMemoryVolume(Session& n_Session) {
  Import::ImportOptions options;
  options.density = Import::DensityRule::asIs();
  auto volume =
      Import::Importer(options).importImage(memoryImage(density), "m", "memory", "The memory", nullptr);
  ASSERT_TRUE(volume);
  ASSERT_TRUE(n_Session.loadImported(Scene::Source{}, std::move(*volume), 0, nullptr));
}

TEST(SessionMemory, AVolumeFromMemoryIsTheDataSetOfItsFile) {
  TempDir dir;
  writeVolumeFile(dir.path() / "v.dat", X, Y, Z, fileWordsOf(X, Y, Z, density));
  Session fromFile, fromMemory;
  ASSERT_TRUE(fromFile.loadVolume((dir.path() / "v.dat").string(), 0, nullptr));
  loadMemoryVolume(fromMemory);
  const auto& a = fromFile.dataset()->VoxelDataset();
  const auto& b = fromMemory.dataset()->VoxelDataset();
  ASSERT_EQ(a.VolumeDimension(), b.VolumeDimension());
  for (uint32_t i = 0; i < a.VoxelCountOverall(); ++i) ASSERT_EQ(a.wordData()[i], b.wordData()[i]) << i;
  // The comparison above takes the raw words in order; this one checks that coordinates lead to
  // the right word, here 1428.
  EXPECT_EQ(b.getVoxelDensity(5, 4, 3), density(5, 4, 3));
  EXPECT_EQ(fromFile.dataset()->getGeneralDataObject().DensityHistogram().HistogramValues(),
            fromMemory.dataset()->getGeneralDataObject().DensityHistogram().HistogramValues());
  // The source names the staged file, which no scene file may name; no geometry places its voxels.
  EXPECT_TRUE(fromMemory.isStaged(fromMemory.source().Volume));
  EXPECT_FALSE(fromFile.isStaged(fromFile.source().Volume));
  EXPECT_FALSE(fromMemory.grid().geometry);
}

TEST(SessionMemory, MasksAndLabelObjectsFromMemoryAreStagedAndRefusedAsAWhole) {
  Session session;
  loadMemoryVolume(session);
  // One bit for a voxel, rounded up to whole bytes: (120 + 7) / 8 = 15.
  const size_t maskBytes = (size_t{X} * Y * Z + 7) / 8;
  std::string mask(maskBytes, '\0');
  mask[0] = '\x80';  // voxel (0, 0, 0)
  ASSERT_EQ(session.addMaskBytes(mask, "corner", nullptr), std::optional<uint16_t>(1));
  // Kept as a copy, because it is asked about again after the reload at the end, when the object
  // list is a new one.
  const std::string staged = session.objects()[1].MaskFile;
  EXPECT_TRUE(session.isStaged(staged));
  EXPECT_EQ(session.dataset()->VoxelDataset().getVoxelObjectID(0, 0, 0), 1);
  // An entry breaks one rule alone: a used name with a mask of the right size, 16 bytes in place
  // of 15 under a new name, or an empty name. So the message tells which check refused it.
  for (const auto& [bytes, name, message] : {std::tuple{mask, std::string("corner"), "already used"},
                                             std::tuple{mask + "x", std::string("long"), "not the size"},
                                             std::tuple{mask, std::string(""), "name is empty"}}) {
    const std::string text = refusal([&] { session.addMaskBytes(bytes, name, nullptr); });
    EXPECT_NE(text.find(message), std::string::npos) << text;
    // Refused before anything is staged: no message names a staged file.
    EXPECT_EQ(text.find("pramo-import"), std::string::npos) << text;
  }

  Import::ImportOptions options;
  // The order of the pick sets the order of the objects: label 5 becomes object 2 and label 2
  // becomes object 3, although 2 is the smaller label.
  options.pick = {5, 2};
  const auto labels =
      Import::Importer(options).labelObjectsOf(memoryImage([](int x, int, int z) {
                                                 // The test of x comes first, so where the two
                                                 // regions cross, at x = 1 and z = 3, the label is 2.
                                                 // The voxels checked below lie outside the crossing:
                                                 // (4, 0, 3) has label 5 and (1, 2, 1) has label 2.
                                                 return static_cast<int16_t>(x == 1 ? 2 : z == 3 ? 5 : 0);
                                               }),
                                               session.grid(), "memory", "The labels", nullptr);
  ASSERT_TRUE(labels);
  // Label 2 is left out on purpose of this map, so its object must get the name made from its
  // number.
  const std::map<int64_t, std::string> names = {{5, "five"}};
  EXPECT_EQ(session.addLabelMasks(*labels, names), (std::vector<uint16_t>{2, 3}));
  EXPECT_EQ(session.objects()[2].Name, "five");
  EXPECT_EQ(session.objects()[3].Name, "label 2");
  EXPECT_EQ(session.dataset()->VoxelDataset().getVoxelObjectID(4, 0, 3), 2);
  EXPECT_EQ(session.dataset()->VoxelDataset().getVoxelObjectID(1, 2, 1), 3);
  // The same objects again: their names are in use, and none of them is added.
  EXPECT_NE(refusal([&] { session.addLabelMasks(*labels, names); }).find("already used"), std::string::npos);
  EXPECT_EQ(session.dataset()->ObjectCount(), 4);

  // A volume loaded anew forgets the staged files.
  TempDir dir;
  writeVolumeFile(dir.path() / "v.dat", X, Y, Z, fileWordsOf(X, Y, Z, density));
  ASSERT_TRUE(session.loadVolume((dir.path() / "v.dat").string(), 0, nullptr));
  EXPECT_FALSE(session.isStaged(staged));
}

TEST(CameraSteps, StepsKeepTheStateTheyLeaveAndARefusedOneChangesNothing) {
  Scene scene = Scenes::sceneAfterLoading(Scene::Source{"v.dat", {}, std::nullopt}, {10, 12, 14},
                                          {Scene::Object{}}, 64, -1);
  CameraSteps::rotateView(scene, 'y', 30);
  CameraSteps::rotateLight(scene, 'x', -25);
  CameraSteps::zoom(scene, 2);
  // What a step leaves is a state that builds its plane and light again, exactly.
  EXPECT_EQ(Scenes::CameraState::of(*scene.Camera.create()), scene.Camera);
  EXPECT_EQ(Scenes::LightState::of(*scene.Light.create()), scene.Light);
  // Taken after the accepted steps and compared after three refused ones, so a step that changed
  // the scene before throwing would be noticed.
  const Scene before = scene;
  EXPECT_NE(refusal([&] { CameraSteps::zoom(scene, -1000); }).find("The zoom is refused: after"),
            std::string::npos);
  EXPECT_NE(refusal([&] { CameraSteps::rotateView(scene, 'w', 1); }).find("not x, y or z"),
            std::string::npos);
  EXPECT_NE(refusal([&] { CameraSteps::resolution(scene, 0); }).find("1 to 4096"), std::string::npos);
  EXPECT_EQ(scene, before);
  CameraSteps::resolution(scene, 48);
  EXPECT_EQ(scene.resolution(), 48);
  CameraSteps::standardView(scene, StandardView::AgainstX);
  // The expected camera is built with 48, not with the 64 the scene began with, so the standard
  // view has to use the resolution set just before it.
  EXPECT_EQ(scene.Camera, Scenes::CameraState::standardView(StandardView::AgainstX, {10, 12, 14}, 48));

  // Several names lead to one view, as "-z" and "back" do. An unknown name gives an empty optional
  // and no exception.
  const struct {
    const char* name;
    std::optional<StandardView> view;
  } names[] = {
      {"x", StandardView::AlongX},        {"-z", StandardView::AgainstZ},   {"front", StandardView::AlongZ},
      {"left", StandardView::AgainstX},   {"right", StandardView::AlongX},  {"top", StandardView::AlongY},
      {"bottom", StandardView::AgainstY}, {"back", StandardView::AgainstZ}, {"sideways", std::nullopt}};
  for (const auto& n : names) EXPECT_EQ(CameraSteps::viewNamed(n.name), n.view) << n.name;
}

}  // namespace
}  // namespace Pramo::Testing
