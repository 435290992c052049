// Other formats through "Load Data File" and label maps through "Load Mask File": the data set,
// the objects and the picture are those of the equivalent .dat and .mask files; hostile files,
// cancels, picks, the grid check and the object limit.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <fstream>

#include "AppTestSupport.h"
#include "ImportFiles.h"
#include "display/OpenGLCanvas.h"
#include "settings/ConfigurationSettings.h"

namespace Pramo::Testing {
namespace {

namespace fs = std::filesystem;

/// What the window holds after loading and rendering: grid, gradients, objects, picture.
struct Shot {
  // Raw voxel words, which pack a density together with an object ID, so comparing them checks
  // both the scan's values and which object owns a voxel.
  std::vector<uint16_t> words;
  // Three floats per voxel, or empty when the data set holds no gradient array.
  std::vector<float> gradients;
  bool precalculated = false;
  // Runs parallel to histograms: entry n of both belongs to the same object, in the order
  // getObjectIDs gives.
  std::vector<std::string> names;
  std::vector<std::vector<int32_t>> histograms;
  // Stays empty when nothing has been rendered yet.
  std::vector<uint8_t> frame;
};

// Copies everything out of the window instead of keeping pointers into it, because the reference
// shot is used long after its own window is gone.
Shot shoot(const Neu& n_Window) {
  Shot shot;
  const auto& data = n_Window.loader()->getDataset();
  const auto& voxels = data->VoxelDataset();
  const size_t count = voxels.VoxelCountOverall();
  shot.words.assign(voxels.wordData(), voxels.wordData() + count);
  // Without gradients the vector stays empty, so a data set with them and one without differ in
  // size and fail the comparison.
  if (voxels.gradientData()) shot.gradients.assign(voxels.gradientData(), voxels.gradientData() + 3 * count);
  shot.precalculated = data->GradientsPreCalculated();
  for (const uint16_t id : data->getObjectIDs()) {
    const auto* object = data->getObjectMember(id);
    shot.names.push_back(object->ObjectDescription());
    shot.histograms.push_back(object->DensityHistogram().HistogramValues());
  }
  const auto& model = n_Window.canvas()->DrawModel();
  if (model && model->getFrameBuffer()) shot.frame = *model->getFrameBuffer();
  return shot;
}

// Compares element by element and reports where the vectors part, which spares the log a dump of
// whole volumes or frames. Sizes go first, so the loop can index both vectors with one counter.
// The unary plus in the message promotes a uint8_t to int; otherwise it would print as a
// character.
template <class T>
::testing::AssertionResult sameBytes(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size())
    return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
  for (size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i]))
      return ::testing::AssertionFailure()
             << "first difference at " << i << ": " << +a[i] << " and " << +b[i];
  return ::testing::AssertionSuccess();
}

// Takes the reference second, since the check for an empty frame looks at that one.
void expectSameShot(const Shot& n_Got, const Shot& n_Expected) {
  EXPECT_TRUE(sameBytes(n_Got.words, n_Expected.words)) << "voxel words";
  EXPECT_TRUE(sameBytes(n_Got.gradients, n_Expected.gradients)) << "gradients";
  EXPECT_EQ(n_Got.precalculated, n_Expected.precalculated);
  EXPECT_EQ(n_Got.names, n_Expected.names);
  EXPECT_EQ(n_Got.histograms, n_Expected.histograms);
  // Two windows that rendered nothing would have equal, empty frames. The assertion leaves this
  // function alone, so the caller carries on after the failure.
  ASSERT_FALSE(n_Expected.frame.empty());
  EXPECT_TRUE(sameBytes(n_Got.frame, n_Expected.frame)) << "frame buffer";
  // Guards against a match between two black pictures, which would say nothing about the data.
  EXPECT_TRUE(std::any_of(n_Got.frame.begin(), n_Got.frame.end(), [](uint8_t b) { return b != 0; }));
}

/// Adds the label map's objects through "Load Mask File", answering the pick dialog with n_Pick.
bool addLabelMap(Neu& n_Window, ModalAnswerer& n_Answers, const std::string& n_LabelMap, int n_Objects,
                 std::function<void(PickDialog&)> n_Pick = ModalAnswerer::pressOK) {
  // Both answers have to be queued before the trigger, so that they are ready when the file dialog
  // and then the pick dialog ask.
  n_Answers.queueFile(n_LabelMap);
  n_Answers.queuePick(std::move(n_Pick));
  control<QAction>(n_Window, "subItem_LoadMaskFile")->trigger();
  // n_Objects is the total afterwards, not the number added: a map of three labels on a fresh
  // volume needs 4, because the volume starts with one object of its own. Any other total lets the
  // wait run out and gives false.
  return waitFor([&] {
    const auto& data = n_Window.loader()->getDataset();
    return !n_Window.isBusy() && data && data->ObjectCount() == n_Objects;
  });
}

/// The reference: the .dat and .mask files that the import gives, loaded as the window's own.
const Shot& referenceShot() {
  // Built on the first call and shared by the format cases, so the reference is loaded and
  // rendered once per run. A step that fails gives an empty Shot, which is kept as well; callers
  // have to check for it before comparing.
  static const Shot shot = [] {
    const ImportFiles& files = ImportFiles::get();
    ModalAnswerer answers;
    auto window = openWindow();
    if (!loadThroughMenu(*window, answers, files.dat)) return Shot{};
    // The masks follow the order in which the importer lists the labels, so the object IDs inside
    // the voxel words can agree with those of a label map loaded in one go.
    for (const auto& mask : files.masks)
      if (!addMask(*window, answers, mask.file, QString::fromStdString(mask.name))) return Shot{};
    // Has to be the same track value as in the test that compares against this shot, or the frames
    // would differ for reasons unrelated to the import.
    setTrack(control<QSlider>(*window, "trb_ImageRes"), 2);
    if (!renderAndWait(*window)) return Shot{};
    return shoot(*window);
  }();
  return shot;
}

// Runs one test body per format name; the name selects the input file and also ends the test's
// name.
class Formats : public ::testing::TestWithParam<std::string> {
 protected:
  // These defaults are reached statically and do not belong to the window, so they are put back
  // before the next case opens its own.
  void TearDown() override { Volume::ConfigurationDefaults::reset(); }
  // DICOM is what remains after the three names, and it yields a single slice, not the folder, to
  // exercise the step from a file to its series.
  std::string input() const {
    const ImportFiles& files = ImportFiles::get();
    if (GetParam() == "NIfTI") return files.nifti;
    if (GetParam() == "NRRD") return files.nrrd;
    if (GetParam() == "MetaImage") return files.metaImage;
    return files.dicomFile;
  }
};

TEST_P(Formats, GiveTheDataSetAndPictureOfTheirDatFile) {
  const ImportFiles& files = ImportFiles::get();
  const Shot& reference = referenceShot();
  // The volume's own object plus shell, core and corner. An empty Shot from a failed reference
  // also stops here, before anything is compared with it.
  ASSERT_EQ(reference.names.size(), 4u);
  ModalAnswerer answers;
  auto window = openWindow();
  ASSERT_TRUE(loadThroughMenu(*window, answers, input())) << answers.captions();
  EXPECT_TRUE(answers.messages.empty()) << answers.captions();
  // A file of a DICOM series stands for its folder.
  const std::string loaded = GetParam() == "DICOM" ? files.dicomFolder : input();
  // The loader has to report the path that stands for the whole scan: for DICOM the folder
  // "series", although "slice3.dcm" was chosen.
  EXPECT_EQ(window->loader()->FileName(), loaded);
  EXPECT_EQ(control<QComboBox>(*window, "tbc_FilePath")->currentText(), QString::fromStdString(loaded));
  // The trailing [*] is Qt's placeholder for the modified mark, which windowTitle() returns
  // unexpanded.
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Pramo RayCaster - [loaded dataset] ") +
                                       QFileInfo(QString::fromStdString(loaded)).fileName() +
                                       QStringLiteral("[*]"));
  // The label shows the second and third axes swapped: the scan's 24, 20, 16 appear as 24 x 16 x
  // 20.
  EXPECT_EQ(control<QLabel>(*window, "sbp_VolumeDimension")->text(),
            QStringLiteral("Current Volume Dimension: 24 x 16 x 20"));
  EXPECT_TRUE(window->grid().geometry.has_value());

  // Filled inside the pick callback and examined afterwards; both outlive the dialog because
  // addLabelMap waits until loading has ended.
  QStringList rows;
  std::vector<int> checked;
  // A custom callback replaces the default answer, so it has to press OK itself once it has noted
  // the rows and their check marks.
  ASSERT_TRUE(addLabelMap(*window, answers, files.labelMap, 4, [&](PickDialog& n_Dialog) {
    for (int row = 0; row < n_Dialog.lst_Items->count(); ++row) rows << n_Dialog.lst_Items->item(row)->text();
    checked = n_Dialog.picked();
    ModalAnswerer::pressOK(n_Dialog);
  })) << answers.captions();
  EXPECT_EQ(rows.size(), 3);
  EXPECT_TRUE(rows.value(0).startsWith(QStringLiteral("1: shell (")))
      << rows.join(QStringLiteral(" | ")).toStdString();
  // Three labels fit beside the volume's own object, so the dialog offers them already checked.
  EXPECT_EQ(checked, (std::vector<int>{0, 1, 2}));
  // Nothing in the test ticks this box; loading the label map has to switch it on.
  EXPECT_TRUE(control<QCheckBox>(*window, "chb_TwoLevelVR")->isChecked());
  EXPECT_EQ(control<QComboBox>(*window, "cob_TransObj")->count(), 4);
  // Index 0 is the volume's own object and 1 the shell, which puts the core at 2.
  EXPECT_EQ(control<QComboBox>(*window, "cob_TransObj")->itemText(2), QStringLiteral("core"));
  // The same resolution step as in referenceShot, which the frame comparison depends on.
  setTrack(control<QSlider>(*window, "trb_ImageRes"), 2);
  ASSERT_TRUE(renderAndWait(*window));
  expectSameShot(shoot(*window), reference);
  EXPECT_TRUE(answers.messages.empty()) << answers.captions();
}

// The parameter doubles as the suffix of the test name, so a new format name may contain nothing
// but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Import, Formats, ::testing::Values("NIfTI", "NRRD", "MetaImage", "DICOM"),
                         [](const auto& n_Info) { return n_Info.param; });

// Starts with the sample volume loaded and remembers its data set, so a test can tell a kept
// volume from one that was replaced by an equal copy.
class ImportFaults : public SampleWindowTest {
 protected:
  void SetUp() override {
    SampleWindowTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so without this check a
    // window that was never set up could be dereferenced.
    if (!HasFatalFailure()) before = window->loader()->getDataset();
  }
  /// The sample volume and its objects are still the window's; the loader's file is the last
  /// one read (the volume, or the last mask).
  void expectSampleKept(int n_Objects = 1, const std::string& n_LastFile = sampleFile("head.dat")) {
    EXPECT_EQ(window->systemStatus(), Neu::READY);
    // Compares pointers: the very same data set has to be in place, not one with equal contents.
    EXPECT_EQ(window->loader()->getDataset(), before);
    EXPECT_EQ(window->loader()->FileName(), n_LastFile);
    // Masks add their objects to this same data set, so a test that loaded some passes the higher
    // total.
    EXPECT_EQ(before->ObjectCount(), n_Objects);
    EXPECT_EQ(control<QComboBox>(*window, "cob_TransObj")->count(), n_Objects);
    EXPECT_FALSE(window->isBusy());
  }
  // Shared ownership keeps the first data set alive even if the window lets go of it, so a new one
  // cannot turn up at the same address and pass for it.
  std::shared_ptr<Volume::DataStructures::VolumeData> before;
  TempDir dir;
};

TEST_F(ImportFaults, HostileFilesGiveTheImportersMessageAndKeepTheLoadedVolume) {
  const ImportFiles& files = ImportFiles::get();
  // A MetaImage file cut short, an axis beyond 4095 voxels, colour voxels, a header without its data
  // file, a folder without DICOM files, and a series with a slice cut short.
  std::string meta;
  {
    std::ifstream in(files.metaImage, std::ios::binary);
    meta.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Taking 100 bytes off the end leaves the header intact and makes the voxel data too short for
  // it. The temporary stream closes with the statement, so the file is complete before it is
  // opened.
  std::ofstream(dir.file("short.mha"), std::ios::binary) << meta.substr(0, meta.size() - 100);
  // Carries no voxels at all, yet the message has to name 4095: the axis limit must be reported
  // ahead of the absent data.
  std::ofstream(dir.file("huge.nrrd"))
      << "NRRD0004\ntype: short\ndimension: 3\nsizes: 5000 2 2\nencoding: raw\nendian: little\n\n";
  writeRgbWithItk(dir.file("colour.nii"), {4, 4, 4});
  // The header names missing.raw, which is never created.
  std::ofstream(dir.file("detached.nhdr"))
      << "NRRD0004\ntype: short\ndimension: 3\nsizes: 4 4 4\nencoding: raw\nendian: little\ndata file: "
         "missing.raw\n\n";
  fs::create_directories(dir.file("empty"));
  std::ofstream(dir.file("empty/notes.dcm")) << "no DICOM here";
  // A DICOM series whose slice is cut short (GDCM aborted the process on it).
  fs::copy(files.dicomFolder, dir.file("cut"));
  // The series is opened below through slice5.dcm, which is whole, and the message still has to
  // name slice3.dcm as the damaged one.
  fs::resize_file(dir.file("cut/slice3.dcm"), 200);
  // Pairs the file to open with a fragment that the error text must contain.
  struct Case {
    std::string file;
    const char* says;
  } cases[] = {
      {dir.file("short.mha"), "short.mha"},   {dir.file("huge.nrrd"), "4095"},
      {dir.file("colour.nii"), "colour.nii"}, {dir.file("detached.nhdr"), "detached.nhdr"},
      {dir.file("empty/notes.dcm"), "DICOM"}, {dir.file("cut/slice5.dcm"), "cut/slice3.dcm\" is cut off"}};
  // The cases share one window, so a failed import must also leave it fit for the next one.
  for (const Case& c : cases) {
    // Messages of the previous case would otherwise satisfy the wait below at once.
    answers.clear();
    answers.queueFile(c.file);
    control<QAction>(*window, "subItem_LoadDataFile")->trigger();
    // Waits for the message as well as for the idle state, since being idle alone does not show
    // that the import has reported its failure.
    ASSERT_TRUE(waitFor([&] { return !window->isBusy() && !answers.messages.empty(); })) << c.file;
    ASSERT_EQ(answers.messages.size(), 1u) << c.file << answers.captions();
    EXPECT_EQ(answers.messages[0].caption, QStringLiteral("Error by importing the Data-File")) << c.file;
    EXPECT_EQ(answers.messages[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(answers.messages[0].text.contains(QString::fromLatin1(c.says))) << answers.captions();
    expectSampleKept();
  }
  // A file that no reader takes is refused as before.
  answers.clear();
  std::ofstream(dir.file("notes.txt")) << "text";
  window->openVolumeFile(QString::fromStdString(dir.file("notes.txt")));
  // Checked without a wait: the refusal has to come within the call, before any background
  // reading.
  ASSERT_EQ(answers.messages.size(), 1u);
  EXPECT_EQ(answers.messages[0].text, QStringLiteral("The choosen file is apparently not a .dat file."));
  expectSampleKept();
}

TEST_F(ImportFaults, ACancelledImportKeepsTheLoadedVolume) {
  // Large enough that its reading and conversion still run when the progress window closes.
  TestImage large;
  // 6.4 million voxels; a much smaller volume could finish before the cancel takes effect.
  large.size = {200, 200, 160};
  large.values.resize(200 * 200 * 160);
  for (size_t i = 0; i < large.values.size(); ++i) large.values[i] = static_cast<double>(i % 1000);
  writeWithItk(dir.file("large.nii"), large);
  // Must exist before the file is opened, to catch the progress window when it appears.
  CancelOnShow cancel;
  window->openVolumeFile(QString::fromStdString(dir.file("large.nii")));
  // Requiring a shown progress window proves that there was something to cancel; being idle alone
  // could also mean that the import never started.
  ASSERT_TRUE(waitFor([&] { return cancel.shown >= 1 && !window->isBusy(); }));
  // Lets the event loop run a little longer, so a late message or a late result would still show
  // up in the checks.
  QTest::qWait(50);
  EXPECT_TRUE(answers.messages.empty()) << answers.captions();
  expectSampleKept();
}

TEST_F(ImportFaults, AFolderOfSeveralSeriesAsksWhichOne) {
  TestImage twice = ImportFiles::scan();
  // Gives the second series values of its own: the first voxel's -200 becomes 2 * -200 + 7 = -393.
  for (double& v : twice.values) v = 2.0 * v + 7.0;
  const std::string folder = dir.file("two");
  writeDicomSeries(folder, ImportFiles::scan(), "1.2.826.0.1.3680043.2.1125.7.1", "a");
  writeDicomSeries(folder, twice, "1.2.826.0.1.3680043.2.1125.7.2", "b");
  QStringList rows;
  answers.queuePick([&](PickDialog& n_Dialog) {
    for (int row = 0; row < n_Dialog.lst_Items->count(); ++row) rows << n_Dialog.lst_Items->item(row)->text();
    // A series is chosen by the current row, unlike labels, which are chosen by check marks.
    n_Dialog.lst_Items->setCurrentRow(1);
    ModalAnswerer::pressOK(n_Dialog);
  });
  window->openVolumeFile(QString::fromStdString(folder));
  ASSERT_TRUE(waitFor([&] { return !window->isBusy() && window->systemStatus() == Neu::READY; }));
  ASSERT_EQ(rows.size(), 2);
  // 16 files because the scan has 16 slices with a file for each.
  EXPECT_TRUE(rows[1].startsWith(QStringLiteral("1.2.826.0.1.3680043.2.1125.7.2 (16 files")))
      << rows[1].toStdString();
  // The expected volume comes from the importer directly, with the series named in the options, so
  // no dialog takes part in it.
  Import::ImportOptions second;
  second.series = "1.2.826.0.1.3680043.2.1125.7.2";
  const auto expected = Import::Importer(second).importVolume(folder, nullptr);
  ASSERT_TRUE(expected);
  const auto& voxels = window->loader()->getDataset()->VoxelDataset();
  std::vector<uint16_t> densities;
  // Compares densities rather than whole words, because the window's words carry object IDs too.
  for (size_t i = 0; i < voxels.VoxelCountOverall(); ++i)
    densities.push_back(Volume::DataStructures::VoxelData::getVoxelDensity(voxels.wordData()[i]));
  std::vector<uint16_t> imported;
  for (size_t i = 0; i < densities.size(); ++i) imported.push_back(expected->density(i));
  EXPECT_TRUE(sameBytes(densities, imported));
  EXPECT_TRUE(answers.messages.empty()) << answers.captions();
  // Cancelling the choice loads nothing.
  window->openVolumeFile(QString::fromStdString(folder));
  // Looked at straight after the call: declining the choice must not leave a reading under way.
  EXPECT_FALSE(window->isBusy());
  EXPECT_EQ(window->systemStatus(), Neu::READY);
}

// ---------------------------------------------------------------------------------------------
// Label maps on a .dat volume (checked by their dimensions: a .dat file has no geometry)

/// A 40³ label map (the sample's grid) of n_Labels labels: label n fills n slabs of one voxel, so
/// the larger labels are the larger objects.
std::string labelSlabs(const TempDir& n_Dir, int n_Labels) {
  TestImage image;
  image.size = {40, 40, 40};
  image.values.assign(40 * 40 * 40, 0.0);
  // Runs on across the labels, so they never overlap: label 3 begins after 1 + 2 slabs and fills
  // slabs 3 to 5, which are voxels 120 to 239.
  int slab = 0;
  // A slab is one row of 40 voxels and the volume has 40 * 40 = 1600 of them; the bound on slab
  // stops the filling there. Twenty labels take 210.
  for (int label = 1; label <= n_Labels; ++label)
    for (int n = 0; n < label && slab < 40 * 40; ++n, ++slab)
      for (int i = 0; i < 40; ++i)
        image.values[static_cast<size_t>(slab) * 40 + static_cast<size_t>(i)] = label;
  const std::string path = n_Dir.file("slabs" + std::to_string(n_Labels) + ".nrrd");
  writeWithItk(path, image, PixelKind::UInt8);
  return path;
}

TEST_F(ImportFaults, PickedLabelsBecomeObjectsUpToTheLimit) {
  // Takes one of the 16 places in addition to the volume's own object, which leaves 14 for the
  // labels.
  ASSERT_TRUE(addMask(*window, answers, sampleFile("skull.mask"), QStringLiteral("skull")));
  const std::string map = labelSlabs(dir, 20);
  // 20 labels, room for 14 more objects: the 14 largest are checked, no more can be.
  int rows = 0;
  std::vector<int> checked, all;
  bool okAfterFifteen = true;
  // The callback probes the limit before it accepts: it notes the default picks, checks as many as
  // allowed, then forces one too many.
  ASSERT_TRUE(addLabelMap(*window, answers, map, 16, [&](PickDialog& n_Dialog) {
    rows = n_Dialog.lst_Items->count();
    checked = n_Dialog.picked();
    n_Dialog.checkAll(true);
    all = n_Dialog.picked();
    // Rows 0 to 13 are checked by now, so row 14 is the fifteenth pick and has to disable OK.
    n_Dialog.lst_Items->item(14)->setCheckState(Qt::Checked);
    okAfterFifteen = n_Dialog.but_OK->isEnabled();
    // Has to be undone, since the dialog can be accepted only with OK enabled again.
    n_Dialog.lst_Items->item(14)->setCheckState(Qt::Unchecked);
    ModalAnswerer::pressOK(n_Dialog);
  })) << answers.captions();
  EXPECT_EQ(rows, 20);
  std::vector<int> largest;
  // Rows count from 0 and labels from 1, so rows 6 to 19 are the labels 7 to 20.
  for (int row = 6; row < 20; ++row) largest.push_back(row);
  EXPECT_EQ(checked, largest);
  EXPECT_EQ(all.size(), 14u);
  EXPECT_FALSE(okAfterFifteen);
  // "All" checked the labels 1 to 14; most of them the first read made no objects of.
  const auto& data = window->loader()->getDataset();
  // ID 0 is the volume's own object and 1 the skull, so label n gets ID n + 1.
  EXPECT_EQ(data->getObjectMember(2)->ObjectDescription(), "label 1");
  EXPECT_EQ(data->getObjectMember(15)->ObjectDescription(), "label 14");
  EXPECT_EQ(control<QComboBox>(*window, "cob_TransObj")->count(), 16);
  EXPECT_EQ(control<QComboBox>(*window, "cob_PramoObject")->count(), 16);
  // Each object holds its slabs' voxels, outside the skull's.
  uint64_t label14 = 0;
  const auto& voxels = data->VoxelDataset();
  // Adds 1 for each voxel with ID 15, which is label 14.
  for (size_t i = 0; i < voxels.VoxelCountOverall(); ++i)
    label14 += Volume::DataStructures::VoxelData::getVoxelObjectID(voxels.wordData()[i]) == 15;
  EXPECT_GT(label14, 0u);
  // Label 14 was drawn with 14 slabs of 40 voxels, 560 in all; voxels that the skull already owns
  // are not handed over, so the count may be lower.
  EXPECT_LE(label14, 14u * 40u);
  // The volume is full: the next mask is refused before its dialog.
  answers.clear();
  control<QAction>(*window, "subItem_LoadMaskFile")->trigger();
  ASSERT_EQ(answers.messages.size(), 1u) << answers.captions();
  EXPECT_TRUE(answers.messages[0].text.contains(QStringLiteral("the most it can tell apart")));
}

TEST_F(ImportFaults, LabelsBeyondTheFifteenLargestAreReadAsPicked) {
  // With no mask loaded there is room for 15 labels, so of these 18 the labels 4 to 18 are the
  // ones preferred at first.
  const std::string map = labelSlabs(dir, 18);
  // The three smallest labels: the first read made no objects of them.
  ASSERT_TRUE(addLabelMap(*window, answers, map, 4, [](PickDialog& n_Dialog) {
    // The 15 largest come checked; they have to be cleared first, or three more would exceed the
    // limit.
    n_Dialog.checkAll(false);
    for (int row : {0, 1, 2}) n_Dialog.lst_Items->item(row)->setCheckState(Qt::Checked);
    ModalAnswerer::pressOK(n_Dialog);
  })) << answers.captions();
  const auto& data = window->loader()->getDataset();
  std::vector<std::string> names;
  for (const uint16_t id : data->getObjectIDs())
    names.push_back(data->getObjectMember(id)->ObjectDescription());
  EXPECT_EQ(names, (std::vector<std::string>{"Allgemein", "label 1", "label 2", "label 3"}));
  // Indexed by object ID, with the voxels outside the three labels counted at 0.
  std::array<uint64_t, 4> counts{};
  const auto& voxels = data->VoxelDataset();
  for (size_t i = 0; i < voxels.VoxelCountOverall(); ++i)
    ++counts[Volume::DataStructures::VoxelData::getVoxelObjectID(voxels.wordData()[i])];
  // Exact counts are possible here because no skull competes for voxels: one, two and three slabs
  // of 40.
  EXPECT_EQ(counts[1], 40u);
  EXPECT_EQ(counts[2], 80u);
  EXPECT_EQ(counts[3], 120u);
  EXPECT_TRUE(answers.messages.empty()) << answers.captions();
}

TEST_F(ImportFaults, ALabelMapOnAnotherGridIsRefused) {
  answers.clear();
  answers.queueFile(ImportFiles::get().labelMap);  // 24 x 20 x 16 against the sample's 40³
  control<QAction>(*window, "subItem_LoadMaskFile")->trigger();
  ASSERT_TRUE(waitFor([&] { return !window->isBusy() && !answers.messages.empty(); }));
  ASSERT_EQ(answers.messages.size(), 1u) << answers.captions();
  EXPECT_EQ(answers.messages[0].caption, QStringLiteral("Error by reading the Mask-File"));
  EXPECT_TRUE(answers.messages[0].text.contains(QStringLiteral("does not resample"))) << answers.captions();
  EXPECT_TRUE(answers.messages[0].text.contains(QStringLiteral("labels.nii.gz")));
  // The refused map must not become the loader's file name either.
  expectSampleKept();
  // An intensity image is no label map.
  answers.clear();
  TestImage ramp;
  // The sample's own grid, so the dimensions pass and the values are what gets the file refused.
  ramp.size = {40, 40, 40};
  // Steps of a quarter: 0, 0.25, 0.5 and so on. Float32 holds them exactly, while an integer pixel
  // type would lose the fractions under test.
  for (int i = 0; i < 40 * 40 * 40; ++i) ramp.values.push_back(0.25 * i);
  writeWithItk(dir.file("ramp.nii"), ramp, PixelKind::Float32);
  answers.queueFile(dir.file("ramp.nii"));
  control<QAction>(*window, "subItem_LoadMaskFile")->trigger();
  ASSERT_TRUE(waitFor([&] { return !window->isBusy() && !answers.messages.empty(); }));
  EXPECT_TRUE(answers.messages[0].text.contains(QStringLiteral("whole number"))) << answers.captions();
  expectSampleKept();
}

TEST(LabelMapCancel, ACancelledReadOfTheMapChangesNothing) {
  // The larger sample with a label map large enough that its reading still runs when the
  // progress window closes.
  ModalAnswerer answers;
  auto window = openWindow();
  ASSERT_TRUE(loadThroughMenu(*window, answers, largeSampleFile("head.dat")));
  ASSERT_TRUE(addMask(*window, answers, largeSampleFile("skull.mask"), QStringLiteral("skull")));
  TempDir dir;
  TestImage labels;
  labels.size = {112, 112, 112};
  // 7919 leaves 4 when divided by 5, so the values cycle through 0, 4, 3, 2, 1: four labels and
  // background, spread over the whole grid.
  for (size_t i = 0; i < 112u * 112u * 112u; ++i)
    labels.values.push_back(static_cast<double>((i * 7919) % 5));
  writeWithItk(dir.file("labels.nii.gz"), labels, PixelKind::UInt8);
  CancelOnShow cancel;
  bool listed = false;
  answers.queueFile(dir.file("labels.nii.gz"));
  // A trap rather than an answer: the dialog opens only if the read ran to its end, and then
  // listed records it.
  answers.queuePick([&](PickDialog& n_Dialog) {
    listed = true;
    n_Dialog.reject();
  });
  control<QAction>(*window, "subItem_LoadMaskFile")->trigger();
  ASSERT_TRUE(waitFor([&] { return cancel.shown >= 1 && !window->isBusy(); }));
  QTest::qWait(50);
  EXPECT_TRUE(cancel.allModal);
  EXPECT_FALSE(listed) << "the read was not cancelled";
  EXPECT_TRUE(answers.messages.empty()) << answers.captions();
  // The volume's own object and the skull, as before the attempt.
  EXPECT_EQ(window->loader()->getDataset()->ObjectCount(), 2);
  EXPECT_EQ(control<QComboBox>(*window, "cob_TransObj")->count(), 2);
  // A busy cursor must not be left behind by the cancelled read.
  EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ImportFaults, ACancelledReadKeepsTheEarlierObjectsAndLists) {
  const std::string map = labelSlabs(dir, 3);
  ASSERT_TRUE(addMask(*window, answers, sampleFile("skull.mask"), QStringLiteral("skull")));
  answers.clear();
  {
    // Cancelled while the second object is read: the first stays, and the lists show it.
    CancelOnShow cancel(3);
    answers.queueFile(map);
    answers.queuePick(ModalAnswerer::pressOK);
    control<QAction>(*window, "subItem_LoadMaskFile")->trigger();
    ASSERT_TRUE(waitFor([&] { return cancel.shown >= 3 && !window->isBusy(); }));
    QTest::qWait(50);
    EXPECT_TRUE(cancel.allModal);
  }
  // Label 1 joins the volume's own object and the skull, yet the loader's file remains the
  // skull's, because the label map was not completed.
  expectSampleKept(3, sampleFile("skull.mask"));
  EXPECT_EQ(control<QComboBox>(*window, "cob_TransObj")->itemText(2), QStringLiteral("label 1"));
  uint64_t second = 0;
  const auto& voxels = before->VoxelDataset();
  // ID 3 would have been label 2; a cancelled object must leave no voxel marked with it.
  for (size_t i = 0; i < voxels.VoxelCountOverall(); ++i)
    second += Volume::DataStructures::VoxelData::getVoxelObjectID(voxels.wordData()[i]) == 3;
  EXPECT_EQ(second, 0u);
  EXPECT_TRUE(answers.messages.empty()) << answers.captions();
  // The same labels again: their names are taken.
  answers.queueFile(map);
  answers.queuePick(ModalAnswerer::pressOK);
  control<QAction>(*window, "subItem_LoadMaskFile")->trigger();
  ASSERT_TRUE(waitFor([&] { return !window->isBusy() && !answers.messages.empty(); }));
  EXPECT_TRUE(answers.messages[0].text.contains(QStringLiteral("\"label 1\" of the label 1 is already used")))
      << answers.captions();
  // Labels 2 and 3 have free names but are not added either: one name that is taken refuses the
  // whole pick.
  expectSampleKept(3, sampleFile("skull.mask"));
}

}  // namespace
}  // namespace Pramo::Testing
