/*
 * Tests that a scene holds enough to reproduce a picture exactly, both in memory and as a file.
 * renderDirectly builds up a state, casts it without going through a scene, and fills a Scene with
 * the same values along the way; renderThroughScene casts from such a Scene, and the frame buffers
 * must be equal. The later tests write that Scene as text, edit single pieces of the text and
 * check what the reader accepts and how it refuses the rest. Those edits search for literal
 * attributes, so they depend on the values set in renderDirectly and on the order of states().
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/ImagePlane.h"
#include "engine/RendererSW.h"
#include "math/Error.h"
#include "math/Matrix4.h"
#include "models/Light.h"
#include "render/RenderMachineSW.h"
#include "scene/MachineFactory.h"
#include "scene/SceneFile.h"
#include "scene/SceneSetup.h"
#include "support/Scenes.h"
#include "support/TempDir.h"
#include "volume/DataLoader.h"
#include "volume/Transferfunction.h"

namespace Pramo::Testing {
namespace {

using Scenes::CameraState;
using Scenes::LightState;
using Scenes::Scene;
using Scenes::SceneFile;
using Tools::Matrix4;
using Volume::DataStructures::Transferfunction;
using Volume::DataStructures::VolumeData;
using VolumeRenderer::SWVolumeRenderer::RendererSW;
using VolumeRenderer::SWVolumeRenderer::RenderMachineSW;
using VolumeRenderer::SWVolumeRenderer::RenderSetup;

// Rays per side of the image plane. The refusal test searches the written text for
// resolution="24", so a new value has to be changed there too.
constexpr int16_t RESOLUTION = 24;

/// A built-up state, as the window or the command line reach it step by step: what varies from
/// case to case.
struct State {
  const char* what;
  // Render mode codes, dealt out to the objects by key modulo the length: {0, 4} gives objects 0,
  // 1 and 2 the codes 0, 4 and 0. The list must not be empty, as its size is the divisor.
  std::vector<int8_t> codes;
  bool twoLevel = false;
  bool importance = false;
  /// Tool-bar steps: view-point rotations about y, then x (radians), zoom steps, light rotation.
  double turnY = 0.0, turnX = 0.0;
  // The sign gives the direction and the magnitude the number of steps: 3 zooms in three times, -2
  // zooms out twice.
  int zoomIn = 0;
  // Radians about z, applied to the light alone after the view-point steps.
  double lightTurn = 0.0;
  /// An edited transfer function shared by objects 0 and 1 (its table changed by drawing).
  bool editedFunction = false;
  RenderSetup::StandardView view = RenderSetup::StandardView::AlongZ;
};

// Other tests pick entries by position: 0 for the defaults, 1 for the paths, 2 for importance and
// clipping, 5 for the shared transfer function. New states belong at the end, or those indices
// must be adapted.
const std::vector<State>& states() {
  static const std::vector<State> s = {
      {"normal DVR, defaults", {0}},
      {"two-level with every code", {0, 1, 2, 3, 4, 5, 6}, true},
      {"importance", {0, 4, 2, 0}, true, true},
      {"turned and zoomed", {0, 6}, true, false, 0.5, -0.3, 3},
      {"a changed light", {0, 4}, true, false, 0.0, 0.0, 0, 0.7},
      {"an edited transfer function", {0, 2}, true, false, 0.2, 0.0, -2, 0.0, true},
      {"against +X", {0, 1}, true, false, 0.0, 0.0, 0, 0.0, false, RenderSetup::StandardView::AgainstX},
  };
  return s;
}

// Gives a function whose table differs from what its samples yield: the samples are first
// calculated into the table, then entries 1200 to 1299 are overwritten with 0.9. A scene that kept
// nothing but the samples would therefore render a different picture, which the frame comparison
// would show.
std::shared_ptr<Transferfunction> editedFunction() {
  auto tf = Transferfunction::CreateGeneralTransfer(Volume::DataLoader::DensityScope);
  tf->OpacitySamples({{0.0f, 0.0f}, {0.3f, 0.05f}, {0.6f, 0.8f}, {1.0f, 0.4f}});
  tf->ColorSamples({{0.0f, Tools::Color(200, 40, 10).ToArgb()}, {0.7f, Tools::Color(20, 240, 90).ToArgb()}});
  tf->InterpolationFactor(0.25f);
  tf->calculateOpacityFrequency(Volume::DataLoader::DensityScope);
  tf->calculateColorFrequency(Volume::DataLoader::DensityScope);
  // Drawn into the table: the samples no longer give it.
  for (int d = 1200; d < 1300; ++d) tf->addNewOpacityValue(d, 0.9f);
  return tf;
}

/// The window's own state after a direct render: what a face would make a scene of.
struct Held {
  // Shared ownership keeps the plane and light alive after renderDirectly returns, so that a
  // second machine can be run on the very same ones.
  std::shared_ptr<RenderMachineSW::ImagePlaneType> plane;
  std::shared_ptr<VolumeRenderer::RenderPrimitives::Light> light;
};

/// The state's frame as the window makes it: pipelines assigned, the plane and light moved by the
/// tool-bar steps, a software machine configured and run, without any scene.
std::shared_ptr<Interfaces::FrameBuffer> renderDirectly(const State& n_State,
                                                        const std::shared_ptr<VolumeData>& n_Data,
                                                        Scene& n_Scene, Held* n_Held = nullptr) {
  // Two things are built side by side: the objects of n_Data get their pipelines, and n_Scene,
  // whose old content is replaced, gets the matching description. A value set on one side must be
  // set on the other as well, or the comparison fails for a reason that lies in this helper.
  // n_Held is filled just when the caller passes one.
  auto& data = *n_Data;
  const auto p = castingTestParameters();
  const auto shared = n_State.editedFunction ? editedFunction() : nullptr;
  // Supplies a scene as it stands after loading; its object list is then replaced by one entry for
  // each object in the data, in key order.
  n_Scene =
      Scenes::sceneAfterLoading({"head.dat", {}, std::nullopt}, data.VolumeDimension(), {}, RESOLUTION, -1);
  n_Scene.Objects.clear();
  for (uint16_t key = 0; key < data.ObjectCount(); ++key) {
    const int8_t code = n_State.codes[key % n_State.codes.size()];
    const bool withFunction = Scenes::usesTransferFunction(code);
    // With an edited function, objects 0 and 1 receive the same pointer, which makes the sharing
    // real. Other objects whose mode uses a function get one of their own.
    const auto tf =
        withFunction ? (shared && key < 2 ? shared : Transferfunction::CreateGeneralTransfer(4096)) : nullptr;
    data.getObjectMember(key)->RenderModel(RenderSetup::createPipeline(code, p, tf));
    // Importances 0, 3, 6 and so on differ from object to object; the scene's object is given the
    // same number below.
    data.getObjectMember(key)->Importance(static_cast<uint16_t>(key * 3));
    Scene::Object object;
    object.SourceKind = key == 0 ? Scene::Object::Kind::General : Scene::Object::Kind::Mask;
    // The mask names are merely carried along in the scene, since the objects already exist in
    // n_Data. No test here writes such a file.
    if (key > 0) object.MaskFile = "object" + std::to_string(key) + ".mask";
    object.Name = data.getObjectMember(key)->ObjectDescription();
    object.Importance = static_cast<uint16_t>(key * 3);
    object.RenderMode = code;
    object.Parameters = p;
    // Object 1 refers to object 0 only if object 0 uses a function too; otherwise there would be
    // nothing to refer to and it stores its own state. The written text then contains
    // sharedWith="0", which the refusal test edits.
    if (withFunction && shared && key == 1 && Scenes::usesTransferFunction(n_State.codes[0]))
      object.SharesTransferFunctionOf = 0;
    else if (withFunction)
      object.TransferFunction = Scenes::TransferFunctionState::of(*tf);
    n_Scene.Objects.push_back(object);
  }
  // Follows the loop because the objects have their pipelines and importances by then. The slope
  // 1.5 and scale 2.0 are repeated in the scene's importance settings below.
  RenderSetup::assignImportanceModel(data, RenderSetup::MAXIMUM_IMPORTANCE, RenderSetup::COLOR_AND_OPACITY,
                                     1.5, 2.0);
  n_Scene.ImportanceModel = Scene::ImportanceSettings{};
  n_Scene.ImportanceModel->CountersinkSlope = 1.5;
  n_Scene.ImportanceModel->GradientScale = 2.0;

  auto light = RenderSetup::createReadyLight(Tools::Color(255, 250, 240).ToArgb());
  // The plane starts from a standard view, then turns about y, then about x. Rotations about
  // different axes do not commute, so swapping the two steps would give another picture.
  auto plane = RenderSetup::createStandardView(n_State.view, data.VolumeDimension(), RESOLUTION);
  if (n_State.turnY != 0.0)
    RenderSetup::rotateViewPoint(*plane, *light, Matrix4::CreateRotYMatrix(n_State.turnY));
  if (n_State.turnX != 0.0)
    RenderSetup::rotateViewPoint(*plane, *light, Matrix4::CreateRotXMatrix(n_State.turnX));
  // The count is the absolute value, while the sign is passed on as the direction in each step.
  for (int i = 0; i < std::abs(n_State.zoomIn); ++i) RenderSetup::zoomStep(*plane, n_State.zoomIn > 0);
  if (n_State.lightTurn != 0.0)
    RenderSetup::rotateLight(*light, Matrix4::CreateRotZMatrix(n_State.lightTurn));
  // Camera and light are captured after the last step. The scene thus records where they ended up,
  // not the steps that led there, and capturing earlier would lose the later moves.
  n_Scene.Camera = CameraState::of(*plane);
  n_Scene.Light = LightState::of(*light);

  auto settings = RenderSetup::MachineSettings::fromDefaults();
  settings.TwoLevelRendering = n_State.twoLevel;
  settings.ImportanceDrivenRendering = n_State.importance;
  // Searched for as sampling="0.9" in the refusal test.
  settings.SamplingDistance = 0.9;
  n_Scene.Settings = settings;
  // Written to the file as the hexadecimal bytes 0c2238 (12, 34, 56), which the refusal test
  // replaces.
  n_Scene.Background = Tools::Color(12, 34, 56);

  // The view-dependent data is refreshed once the plane and light have their final positions and
  // before the casting starts. A refresh made earlier would belong to another view.
  RenderMachineSW machine(n_Data, plane, n_Scene.Background, nullptr);
  RenderSetup::configureMachine(machine, settings);
  RenderSetup::refreshViewDependent(data, *plane, *light);
  machine.start_Raycasting();
  if (n_Held) *n_Held = {plane, light};
  return machine.getFrameBuffer();
}

// Takes the data set that is already loaded, so the direct way and the scene's way cast the same
// volume and a difference can come only from the scene.
std::shared_ptr<Interfaces::FrameBuffer> renderThroughScene(const Scene& n_Scene,
                                                            const std::shared_ptr<VolumeData>& n_Data) {
  return Scenes::renderScene(n_Scene, n_Data, nullptr, nullptr, nullptr);
}

TEST(SceneFile, EveryBuiltUpStateRendersTheSameThroughTheSceneAndItsFile) {
  TempDir dir;
  for (const State& state : states()) {
    SCOPED_TRACE(state.what);
    // A new data set for each state, because renderDirectly assigns pipelines and importances to
    // the objects it is given.
    auto data = ellipsoidHead(20, false);
    Scene scene;
    const auto direct = renderDirectly(state, data, scene);
    ASSERT_TRUE(direct);
    // Paths come back from a file as the files they name.
    scene.VolumeSource.Volume = (dir.path() / "head.dat").string();
    for (auto& object : scene.Objects)
      if (!object.MaskFile.empty()) object.MaskFile = (dir.path() / object.MaskFile).string();
    // The state itself has no saved view, so one is added here; it takes part in the equality and
    // the byte comparison below.
    scene.Views.push_back(
        {"side",
         CameraState::standardView(RenderSetup::StandardView::AlongX, data->VolumeDimension(), RESOLUTION),
         LightState::ready(-1)});

    // Scene → frame: the bytes of the direct way.
    const auto viaScene = renderThroughScene(scene, data);
    // The pointer is asserted first, as the next line dereferences it and compares the frames
    // themselves rather than their addresses.
    ASSERT_TRUE(viaScene);
    EXPECT_EQ(*viaScene, *direct);

    // Scene → file → scene: the same value, and the file written again is byte-identical.
    const std::string path = (dir.path() / "state.pramo").string();
    SceneFile::save(scene, path);
    const Scene read = SceneFile::load(path);
    EXPECT_TRUE(read == scene);
    std::ifstream in(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    // The base directory has to be the one the file was saved in. Paths are written relative to
    // it, so another base would give other text for the same scene.
    EXPECT_EQ(SceneFile::write(read, dir.path().string()), written);
    const auto viaFile = renderThroughScene(read, data);
    ASSERT_TRUE(viaFile);
    EXPECT_EQ(*viaFile, *direct);
  }
}

// A face's state made a scene (sceneOf reads the pipelines back from their models) renders as the
// state itself renders.
TEST(SceneFile, TheSceneOfAStateRendersAsTheState) {
  for (const State& state : states()) {
    SCOPED_TRACE(state.what);
    auto data = ellipsoidHead(20, false);
    Scene built;
    Held held;
    // The returned frame is not needed: the call is made for the pipelines it leaves in data, the
    // description in built, and the plane and light in held.
    renderDirectly(state, data, built, &held);
    // The state as it is now, after a rendering, again without a scene...
    RenderMachineSW machine(data, held.plane, built.Background, nullptr);
    RenderSetup::configureMachine(machine, built.Settings);
    RenderSetup::refreshViewDependent(*data, *held.plane, *held.light);
    // The scene is taken from the live data, plane and light. The objects built earlier are passed
    // as well, and settings, background and canvas are taken over from built.
    const Scene scene = Scenes::sceneOf(built.VolumeSource, built.Objects, *data, *held.plane, *held.light,
                                        built.Settings, built.Background, built.Canvas);
    machine.start_Raycasting();
    ASSERT_TRUE(machine.getFrameBuffer());
    // ... and through the scene made of it, which is also what its file holds.
    const auto viaScene = renderThroughScene(scene, data);
    ASSERT_TRUE(viaScene);
    // Both machines worked on the same data set, one set up by hand and the other through the
    // scene, so equal frames show that sceneOf left out nothing that this picture depends on.
    EXPECT_EQ(*viaScene, *machine.getFrameBuffer());
    // Written and read with an empty base, so that names without a directory, such as head.dat,
    // compare equal afterwards.
    EXPECT_TRUE(SceneFile::read(SceneFile::write(scene, ""), "s.pramo", "") == scene);
  }
}

TEST(SceneFile, TheFactoryMachineGivesTheBytesOfTheSoftwareMachine) {
  auto data = ellipsoidHead(20, false);
  Scene scene;
  // The importance state, with its four mode codes, two-level rendering and importance-driven
  // rendering switched on.
  const auto direct = renderDirectly(states()[2], data, scene);
  const auto prepared = Scenes::prepareScene(scene, data);
  auto machine = Scenes::MachineFactory::create(prepared, Scene::Machine::Software);
  machine->render();
  ASSERT_TRUE(machine->getFrameBuffer());
  EXPECT_EQ(*machine->getFrameBuffer(), *direct);
  // A count above zero shows that render really cast rays through the volume.
  EXPECT_GT(machine->samplesVisited(), 0u);
  // The same prepared scene is refused for the hardware machine with an Error, instead of being
  // given to a software one silently.
  EXPECT_THROW(Scenes::MachineFactory::create(prepared, Scene::Machine::Hardware), Error);
}

TEST(SceneFile, PathsAreRelativeToTheSceneFile) {
  auto data = ellipsoidHead(12, false);
  Scene scene;
  renderDirectly(states()[1], data, scene);
  // From /data/scenes the way to this file is one directory up and down into scans, hence
  // ../scans/head.dat in the text. Reading with the same base must give the absolute path back.
  scene.VolumeSource.Volume = "/data/scans/head.dat";
  scene.Objects[1].MaskFile = "/data/scans/masks/skull.mask";
  const std::string text = SceneFile::write(scene, "/data/scenes");
  EXPECT_NE(text.find("file=\"../scans/head.dat\""), std::string::npos) << text;
  EXPECT_NE(text.find("mask=\"../scans/masks/skull.mask\""), std::string::npos);
  const Scene read = SceneFile::read(text, "s.pramo", "/data/scenes");
  EXPECT_EQ(read.VolumeSource.Volume, "/data/scans/head.dat");
  EXPECT_EQ(read.Objects[1].MaskFile, "/data/scans/masks/skull.mask");
  // Paths are read as the files they name, and a scene read is written and read again the same.
  scene.VolumeSource.Volume = "/data/./scans/../scans/head.dat";
  // The base directory itself used as a path: its relative form names no file below the base, yet
  // it has to come back as /data/scenes without a trailing slash.
  scene.Objects[1].MaskFile = "/data/scenes";
  const Scene normal = SceneFile::read(SceneFile::write(scene, "/data/scenes"), "s.pramo", "/data/scenes");
  EXPECT_EQ(normal.VolumeSource.Volume, "/data/scans/head.dat");
  EXPECT_EQ(normal.Objects[1].MaskFile, "/data/scenes");
  // A scene that was read once holds normalised paths, so a further round trip must leave it
  // unchanged. The scene before it would not compare equal, as its volume path still contains the
  // dots.
  EXPECT_TRUE(SceneFile::read(SceneFile::write(normal, "/data/scenes"), "s.pramo", "/data/scenes") == normal);
}

// Turns the outcome of reading into text: the Error's message, or "(accepted)" if there was none.
// Other exception types are not caught and fail the calling test. The base /tmp matches the one
// the texts are written with.
std::string messageOf(const std::string& n_Text) {
  try {
    SceneFile::read(n_Text, "bad.pramo", "/tmp");
  } catch (const Error& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(SceneFile, CorruptAndHostileFilesAreRefusedWithTheElementAndTheProblem) {
  auto data = ellipsoidHead(12, false);
  Scene scene;
  // State 5 is needed here, because its text contains the shared transfer function that one of the
  // cases edits.
  renderDirectly(states()[5], data, scene);
  const std::string good = SceneFile::write(scene, "/tmp");
  // The unedited text must be accepted first; only then does a refusal below prove anything about
  // the edit.
  ASSERT_EQ(messageOf(good), "(accepted)");
  // Replaces the first occurrence only. If the text is not found, the test fails with the wanted
  // piece named and goes on with the unchanged text.
  const auto changed = [&](const std::string& n_From, const std::string& n_To) {
    std::string text = good;
    const size_t at = text.find(n_From);
    EXPECT_NE(at, std::string::npos) << n_From;
    return at == std::string::npos ? text : text.replace(at, n_From.size(), n_To);
  };
  // Edits a text that was already changed, for cases needing two edits. The piece must be present:
  // replace throws std::out_of_range for npos.
  const auto changedIn = [](std::string n_Text, const std::string& n_From, const std::string& n_To) {
    return n_Text.replace(n_Text.find(n_From), n_From.size(), n_To);
  };
  // The volume element's end (" />") replaced.
  const auto withVolume = [&](const std::string& n_End) {
    std::string text = good;
    // The search for the end starts at the volume element, so that no other element's end is hit.
    // The 3 is the length of " />", and n_End may close the tag with a new attribute or open it
    // for a child element.
    const size_t end = text.find(" />", text.find("<volume "));
    return text.replace(end, 3, n_End);
  };
  struct Case {
    const char* what;
    std::string text;
    // Fragments that must each occur in the message, so its remaining wording is free to change.
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"not XML", "<pramoScene", {"bad.pramo", "not well-formed XML"}},
      {"another root", "<configuration/>", {"bad.pramo", "not a Pramo scene file"}},
      {"a later version", changed("version=\"2\"", "version=\"3\""), {"bad.pramo", "version 3", "version 2"}},
      {"no version", changed(" version=\"2\"", ""), {"version", "is not a whole number"}},
      {"a spacing of 0",
       withVolume("><spacing x=\"1\" y=\"0\" z=\"1\" /></volume>"),
       {"<spacing>", "not positive"}},
      {"units of version 2 in version 1",
       changedIn(withVolume(" units=\"voxel\" />"), "version=\"2\"", "version=\"1\""),
       {"<volume>", "unknown attribute units"}},
      {"units neither physical nor voxel", withVolume(" units=\"inch\" />"), {"<volume>", "units \"inch\""}},
      {"an unknown element",
       changed("<picture ", "<clipPlane/><picture "),
       {"<pramoScene>", "unknown element <clipPlane>"}},
      {"an unknown attribute",
       changed("<casting ", "<casting fog=\"1\" "),
       {"<casting>", "unknown attribute fog"}},
      {"ambient above 1",
       changed("ambient=\"0.5\"", "ambient=\"1.5\""),
       {"object 0's ambient", "between 0 and 1"}},
      {"not a number", changed("sampling=\"0.9\"", "sampling=\"fast\""), {"<casting>", "sampling \"fast\""}},
      {"an unknown mode", changed("mode=\"TF_PHONG_DVR\"", "mode=\"TF_GLOW\""), {"<pipeline>", "TF_GLOW"}},
      {"a matrix too short",
       changed("<translation>1 0 0 0", "<translation>1 0 0"),
       {"<translation>", "15 numbers"}},
      {"objects out of order",
       changed("<object key=\"1\"", "<object key=\"2\""),
       {"<object key=2>", "numbered"}},
      {"a shared function of a later object",
       changed("sharedWith=\"0\"", "sharedWith=\"3\""),
       {"sharedWith"}},
      {"a resolution of 0", changed("resolution=\"24\"", "resolution=\"0\""), {"camera's resolution"}},
      {"a colour that is no colour",
       changed("background=\"0c2238\"", "background=\"blue\""),
       {"<picture>", "blue"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string message = messageOf(c.text);
    for (const std::string& part : c.expected) EXPECT_NE(message.find(part), std::string::npos) << message;
  }
  // Cut anywhere, the file is refused (never read as something else, never a crash).
  for (size_t length = 0; length + 1 < good.size(); length += 37) {
    SCOPED_TRACE(length);
    EXPECT_NE(messageOf(good.substr(0, length)), "(accepted)");
  }
}

// The spacing and its units in version 2; version 1 reads as it rendered, in voxel units.
TEST(SceneFile, TheSpacingAndItsUnits) {
  auto data = ellipsoidHead(12, false);
  Scene scene;
  renderDirectly(states()[0], data, scene);
  // No spacing is set by loading, and the scene written without one must read back with VoxelUnits
  // off.
  EXPECT_EQ(scene.VolumeSource.Spacing, std::nullopt);
  EXPECT_FALSE(SceneFile::read(SceneFile::write(scene, "/tmp"), "s.pramo", "/tmp").VolumeSource.VoxelUnits);
  for (const bool voxelUnits : {false, true}) {
    scene.VolumeSource.Spacing = std::array<double, 3>{0.5, 0.5, 1.5};
    scene.VolumeSource.VoxelUnits = voxelUnits;
    const std::string text = SceneFile::write(scene, "/tmp");
    EXPECT_NE(text.find("<spacing x=\"0.5\" y=\"0.5\" z=\"1.5\" />"), std::string::npos) << text;
    // The attribute is written for voxel units alone; physical units are the default in version 2
    // and are left unsaid.
    EXPECT_EQ(text.find("units=\"voxel\"") != std::string::npos, voxelUnits);
    const Scene read = SceneFile::read(text, "s.pramo", "/tmp");
    EXPECT_EQ(read.VolumeSource.Spacing, scene.VolumeSource.Spacing);
    EXPECT_EQ(read.VolumeSource.VoxelUnits, voxelUnits);
  }
  // Voxel units are still on from the loop's last pass, so the text has the units attribute. It is
  // cut out below since version 1 does not know it and would be refused. The 11 and 14 are the
  // lengths of the replaced pieces.
  std::string old = SceneFile::write(Scene(scene), "/tmp");
  old.replace(old.find("version=\"2\""), 11, "version=\"1\"");
  old.replace(old.find(" units=\"voxel\""), 14, "");
  const Scene read = SceneFile::read(old, "s.pramo", "/tmp");
  EXPECT_TRUE(read.VolumeSource.VoxelUnits);
  EXPECT_EQ(read.VolumeSource.Spacing, scene.VolumeSource.Spacing);
  // Prepared, the data set takes the scene's spacing; the camera must fit its proportions.
  scene.VolumeSource.VoxelUnits = false;
  // The camera was made for a volume with equal spacing. Spacing 0.5, 0.5, 1.5 in physical units
  // stretches z threefold against x and y, so the camera no longer fits. In voxel units the
  // rendering spacing stays at one and the same camera is accepted.
  EXPECT_THROW(Scenes::prepareScene(scene, data), Error);
  scene.VolumeSource.VoxelUnits = true;
  Scenes::prepareScene(scene, data);
  EXPECT_EQ(data->VoxelSpacing(), (std::array<double, 3>{0.5, 0.5, 1.5}));
  EXPECT_EQ(data->renderSpacing(), Volume::UNITSPACING);
  // A scene that gives none leaves the volume its own.
  scene.VolumeSource.Spacing.reset();
  // The data set still has 0.5, 0.5, 1.5 from the call before; preparing a scene without a spacing
  // must bring back the unit spacing rather than keep the last one.
  Scenes::prepareScene(scene, data);
  EXPECT_EQ(data->VoxelSpacing(), Volume::UNITSPACING);
}

TEST(SceneFile, ClippingIsReadBackExactlyAndHostileClippingIsRefusedWithTheElement) {
  auto data = ellipsoidHead(12, false);
  Scene scene;
  renderDirectly(states()[2], data, scene);
  // 1/3 has no finite decimal form and 1e300 needs an exponent, so equality after reading requires
  // enough digits and the right notation. The second plane's 1e-12 does the same at the small end.
  scene.Settings.Clipping.CropBox = Scene::CropBox{{0.5, 1.0 / 3.0, 2.0}, {10.0, 9.25, 1e300}};
  scene.Settings.Clipping.Planes = {Scene::ClipPlane{{1.0, 0.0, 0.1}, 5.5, true},
                                    Scene::ClipPlane{{-0.7, 1e-12, 3.0}, -2.0, false}};
  scene.Objects[2].KeepWhole = true;
  const std::string good = SceneFile::write(scene, "/tmp");
  EXPECT_TRUE(SceneFile::read(SceneFile::write(scene, ""), "s.pramo", "") == scene);
  EXPECT_NE(SceneFile::summary(scene).find("crop box: 0.5:10,"), std::string::npos)
      << SceneFile::summary(scene);
  EXPECT_NE(SceneFile::summary(scene).find(", kept whole"), std::string::npos);
  // The settings' mask stays in the objects: the machine gets it from prepareScene.
  const auto prepared = Scenes::prepareScene(scene, data);
  // One bit for each object key: keeping object 2 whole gives 1 << 2, which is 4.
  EXPECT_EQ(prepared.Settings.Clipping.KeepWhole, 1u << 2);
  EXPECT_TRUE(prepared.Settings.Clipping.CropBox == scene.Settings.Clipping.CropBox);

  const auto changed = [&](const std::string& n_From, const std::string& n_To) {
    std::string text = good;
    const size_t at = text.find(n_From);
    EXPECT_NE(at, std::string::npos) << n_From;
    return at == std::string::npos ? text : text.replace(at, n_From.size(), n_To);
  };
  // The first plane exactly as the writer prints it, attribute order included. It is asserted to
  // be present, because the case with too many planes replaces this whole element.
  const std::string plane = "<plane nx=\"1\" ny=\"0\" nz=\"0.1\" offset=\"5.5\" enabled=\"true\" />";
  ASSERT_NE(good.find(plane), std::string::npos) << good;
  std::string seven;
  // Seven copies take the place of one plane, so with the second plane the file has eight, over
  // the limit of six.
  for (int i = 0; i < 7; ++i) seven += plane;
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> expected;
  };
  // Each edit hits the first match: nx="1" belongs to the first plane, while enabled="false" is
  // found in the second. Raising x0 to 11 puts it above the upper bound of 10.
  const std::vector<Case> cases = {
      {"a zero normal",
       changed("nx=\"1\" ny=\"0\" nz=\"0.1\"", "nx=\"0\" ny=\"0\" nz=\"0\""),
       {"bad.pramo", "<plane>", "clip plane 1's normal is zero"}},
      {"a normal that is not a number", changed("nx=\"1\"", "nx=\"nan\""), {"<plane>", "nx \"nan\""}},
      {"an infinite offset", changed("offset=\"5.5\"", "offset=\"inf\""), {"<plane>", "offset \"inf\""}},
      {"lower above upper",
       changed("x0=\"0.5\"", "x0=\"11\""),
       {"<box>", "x bounds 11:10", "lower bound above"}},
      {"a bound that is not a number", changed("y1=\"9.25\"", "y1=\"-nan\""), {"<box>", "y1"}},
      {"a bound missing", changed(" z1=\"1e+300\"", ""), {"<box>", "z1 is missing"}},
      {"two boxes",
       changed("<plane ", "<box x0=\"0\" x1=\"1\" y0=\"0\" y1=\"1\" z0=\"0\" z1=\"1\" /><plane "),
       {"<box>", "given twice"}},
      {"seven planes", changed(plane, seven), {"<plane>", "more than six clip planes"}},
      {"a switch that is no switch",
       changed("enabled=\"false\"", "enabled=\"no\""),
       {"<plane>", "enabled \"no\""}},
      {"keep-whole that is no switch",
       changed("keepWhole=\"true\"", "keepWhole=\"1\""),
       {"<object key=2>", "keepWhole \"1\""}},
      {"clipping in a version 1 file",
       changed("version=\"2\"", "version=\"1\""),
       {"unknown element <clipping>", "version 1 have none"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string message = messageOf(c.text);
    for (const std::string& part : c.expected) EXPECT_NE(message.find(part), std::string::npos) << message;
  }
  // A version 1 file still reads, as version 1 defines it: nothing clipped.
  Scene plain = scene;
  // The clipping and the keep-whole flag must both go before the version is lowered, as version 1
  // has no clipping and its reader would refuse the element.
  plain.Settings.Clipping = {};
  plain.Objects[2].KeepWhole = false;
  std::string old = SceneFile::write(plain, "");
  old.replace(old.find("version=\"2\""), 11, "version=\"1\"");
  // (and in voxel units).
  Scene asRendered = plain;
  // The expected scene differs from the written one in this flag alone.
  asRendered.VolumeSource.VoxelUnits = true;
  EXPECT_TRUE(SceneFile::read(old, "old.pramo", "") == asRendered);
  // The checks of a scene built elsewhere (the command line, the window).
  Scene hostile = plain;
  // Seven planes are refused when writing, before any text exists. A zero normal is refused by
  // prepareScene even though that plane is switched off.
  hostile.Settings.Clipping.Planes.assign(7, Scene::ClipPlane{});
  EXPECT_THROW(SceneFile::write(hostile, "/tmp"), Error);
  hostile.Settings.Clipping.Planes = {Scene::ClipPlane{{0.0, 0.0, 0.0}, 1.0, false}};
  EXPECT_THROW(Scenes::prepareScene(hostile, data), Error);
}

TEST(SceneFile, AFailedLoadOrSaveChangesNothing) {
  TempDir dir;
  auto data = ellipsoidHead(12, false);
  Scene scene;
  renderDirectly(states()[0], data, scene);
  const std::string path = (dir.path() / "kept.pramo").string();
  SceneFile::save(scene, path);
  std::ifstream before(path, std::ios::binary);
  // The bytes of the good file are kept for comparison; binary mode prevents any translation of
  // line ends.
  const std::string kept((std::istreambuf_iterator<char>(before)), {});
  // A scene that is refused is not written: the file keeps its bytes.
  Scene bad = scene;
  // An opacity threshold of 2.0 makes the scene invalid. Saving goes to the same path, so a file
  // opened before the check would already have lost its content.
  bad.Settings.OpacityThreshold = 2.0;
  EXPECT_THROW(SceneFile::save(bad, path), Error);
  std::ifstream after(path, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), kept);
  EXPECT_THROW(SceneFile::load((dir.path() / "missing.pramo").string()), Error);
  // A directory exists as a path but is no scene file; it must give the same kind of Error as a
  // missing one.
  EXPECT_THROW(SceneFile::load(dir.path().string()), Error);
}

}  // namespace
}  // namespace Pramo::Testing
