/*
 * Checks how a loader turns volume files into a voxel data set, adds mask objects to it, and
 * saves, resets and restores the class-wide settings. A reading test typically writes a file into
 * the fixture's temporary directory, points a DataLoader at it through FileName, reads, and then
 * examines the data set, the error or the recorded progress calls. Volume and mask reads share
 * that one FileName, and a volume has to be loaded first because a mask claims voxels of the
 * loaded grid. A refused file must leave the previous data set as it was, whereas a cancelled
 * volume read drops it. The closing tests walk the table of settings row by row.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <numeric>
#include <set>
#include <string>
#include <variant>

#include "math/Error.h"
#include "settings/ConfigurationSettings.h"
#include "support/ErrorMessage.h"
#include "support/FakeProgress.h"
#include "support/Files.h"
#include "support/LoaderDefaults.h"
#include "support/TempDir.h"
#include "support/VolumeFiles.h"
#include "volume/DataLoader.h"

using Pramo::Testing::DefaultsGuard;
using Pramo::Testing::errorMessage;
using Pramo::Testing::FakeProgress;
using Pramo::Testing::fileWordsOf;
using Pramo::Testing::TempDir;
using Pramo::Testing::writeBytes;
using Pramo::Testing::writeVolumeFile;
using Pramo::Volume::ConfigurationDefaults;
using Pramo::Volume::DataLoader;
using Pramo::Volume::DataStructures::Dimensions;

namespace {

/// Records how many steps had been shown each time the worker asked whether the window is open,
/// that is once per slice that completed a step of the account.
class StepRecorder : public FakeProgress {
 public:
  using FakeProgress::FakeProgress;
  // The count is noted before the current slice shows its own steps. With three slices the entries
  // are therefore 0, 33 and 67, and the steps of the last slice appear in no entry of the read.
  bool isWindowActive() const override {
    queries.push_back(steps);
    return FakeProgress::isWindowActive();
  }
  // Mutable because the overridden query is const, yet each call has to append to the list.
  mutable std::vector<int> queries;
};

// GoogleTest builds a new fixture object for each test, so files written by one test are not found
// under the directory member of another.
class DataLoaderTest : public ::testing::Test {
 protected:
  /// Loads a volume file, expecting success.
  void load(DataLoader& n_Loader, const std::string& n_File) {
    // ASSERT macros return only from the function they stand in, which must be void. After a
    // failure here the calling test body still goes on with its next statement.
    n_Loader.FileName(n_File);
    ASSERT_NO_THROW(n_Loader.readDataFile());
    ASSERT_NE(n_Loader.getDataset(), nullptr);
  }
  /// A small loaded volume of 3 × 3 × 1 voxels with density 10·(index + 1).
  void loadSmall(DataLoader& n_Loader) {
    const std::string f = dir.file("small.dat");
    // The lambda is given grid coordinates, and the nine densities run from 10 to 90 without a
    // repeat. A density thus identifies one voxel: 20 is (1, 0, 0) and 90 is (2, 2, 0), which the
    // mask tests use to check single histogram bins.
    writeVolumeFile(f, 3, 3, 1, fileWordsOf(3, 3, 1, [](int x, int y, int) { return 10 * (y * 3 + x + 1); }));
    load(n_Loader, f);
  }
  // The name serves twice, as the file's base name and as the description of the new object. The
  // loader's FileName is left pointing at the mask, so a later volume read has to set it again.
  uint16_t readMask(DataLoader& n_Loader, const std::vector<uint8_t>& n_Bytes, const std::string& n_Name) {
    const std::string f = dir.file(n_Name + ".mask");
    writeBytes(f, n_Bytes);
    n_Loader.FileName(f);
    return n_Loader.readMaskFile(n_Name);
  }

  // Several tests assign static members of DataLoader, such as DensityScope and MaxUsableMemory,
  // which outlive any loader. This member lives exactly as long as one test's fixture.
  DefaultsGuard defaults;
  TempDir dir;
};

// The sum equals the number of voxels counted, so comparing it with the grid size shows up a voxel
// that was missed or counted twice.
int32_t histogramTotal(const std::vector<int32_t>& n_Counts) {
  return std::accumulate(n_Counts.begin(), n_Counts.end(), 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Volume file

TEST_F(DataLoaderTest, VolumeRowsAreStoredFromTheTop) {
  // The file's first row, 1 and 2, must land at y = 1 and its second row, 3 and 4, at y = 0. No
  // mask is loaded, so the whole voxel word equals the density.
  const std::string f = dir.file("2x2x1.dat");
  writeVolumeFile(f, 2, 2, 1, {1, 2, 3, 4});
  DataLoader loader;
  load(loader, f);
  const auto& grid = loader.getDataset()->VoxelDataset();
  EXPECT_EQ(grid.getVoxelData(0, 1, 0), 1);
  EXPECT_EQ(grid.getVoxelData(1, 1, 0), 2);
  EXPECT_EQ(grid.getVoxelData(0, 0, 0), 3);
  EXPECT_EQ(grid.getVoxelData(1, 0, 0), 4);
  const auto& general = loader.getDataset()->getGeneralDataObject();
  EXPECT_EQ(general.ObjectDescription(), "Allgemein");
  EXPECT_EQ(general.Importance(), 0);
  // The general object counts as an object, so a volume without masks reports 1, not 0.
  EXPECT_EQ(loader.getDataset()->ObjectCount(), 1);
}

TEST_F(DataLoaderTest, HighBitsOfHeaderAndVoxelsAreDiscarded) {
  // Header word 0x1010 is the dimension 16; trailing bytes after the last voxel are not read.
  std::vector<uint16_t> words(16 * 2 * 3);
  // The largest product is 95 · 37 = 3515, below 4096, so it never runs into the four high bits
  // set here. After those bits are dropped, each voxel still has a density of its own.
  for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(0xF000 | (i * 37));
  // Only the low 12 bits of a header word count: 0x1010 gives 16, 0xF002 gives 2 and 0x0003 stays
  // 3, which makes 96 voxels.
  auto bytes = Pramo::Testing::volumeBytes(0x1010, 0xF002, 0x0003, words);
  bytes.insert(bytes.end(), {0xAB, 0xCD, 0xEF});
  const std::string f = dir.file("high.dat");
  writeBytes(f, bytes);
  DataLoader loader;
  load(loader, f);
  const auto& data = *loader.getDataset();
  EXPECT_EQ(data.VolumeDimension(), (Dimensions{16, 2, 3}));
  for (uint32_t i = 0; i < data.VoxelCountOverall(); ++i) {
    EXPECT_EQ(data.VoxelDataset().wordData()[i] >> 12, 0) << i;
  }
  // File voxel 0 is grid voxel (0, Y − 1, 0).
  EXPECT_EQ(data.VoxelDataset().getVoxelDensity(0, 1, 0), 0);
  EXPECT_EQ(data.VoxelDataset().getVoxelDensity(1, 1, 0), 37);
  // Grid row y = 0 is the second row of the file, so this voxel is file voxel 16 and its density
  // is 592.
  EXPECT_EQ(data.VoxelDataset().getVoxelDensity(0, 0, 0), (16 * 37) & 0x0FFF);
  const auto& counts = data.getGeneralDataObject().DensityHistogram().HistogramValues();
  EXPECT_EQ(histogramTotal(counts), 96);
  EXPECT_EQ(data.getGeneralDataObject().DensityHistogram().MaxVoxelCount(),
            *std::max_element(counts.begin(), counts.end()));
}

TEST_F(DataLoaderTest, HistogramCountsEveryVoxel) {
  const std::string f = dir.file("constant.dat");
  // The plane x = 0 holds 4 · 3 = 12 voxels and the other four planes hold 48. Density 4095 falls
  // into the last of the 4096 bins, so the upper end of the range is covered too.
  writeVolumeFile(f, 5, 4, 3, fileWordsOf(5, 4, 3, [](int x, int, int) { return x == 0 ? 4095 : 7; }));
  DataLoader loader;
  load(loader, f);
  const auto& h = loader.getDataset()->getGeneralDataObject().DensityHistogram();
  EXPECT_EQ(h.HistogramLength(), 4096);
  EXPECT_EQ(h.getHistogramValue(4095), 12);
  EXPECT_EQ(h.getHistogramValue(7), 48);
  EXPECT_EQ(h.MaxVoxelCount(), 48);
  EXPECT_EQ(histogramTotal(h.HistogramValues()), 60);
}

TEST_F(DataLoaderTest, MemoryEstimate) {
  struct Case {
    Dimensions dims;
    uint64_t mb;
  };
  // The expected values fit 14 bytes per voxel in units of 1,000,000 bytes, rounded down: 256³ ·
  // 14 = 234,881,024 gives 234. The 4095³ case needs 64-bit arithmetic, as its byte count is about
  // 961 thousand million.
  const Case cases[] = {
      {{256, 256, 256}, 234}, {{512, 512, 100}, 367}, {{1, 1, 1}, 0}, {{4095, 4095, 4095}, 961368}};
  for (const Case& c : cases) EXPECT_EQ(DataLoader::memoryEstimateMB(c.dims), c.mb) << c.dims[0];
  // These two lines rely on the built-in limit of 300, which lies between the estimates 234 and
  // 367.
  EXPECT_LE(DataLoader::memoryEstimateMB({256, 256, 256}), DataLoader::MaxUsableMemory);
  EXPECT_GT(DataLoader::memoryEstimateMB({512, 512, 100}), DataLoader::MaxUsableMemory);
  // A mask needs one bit per voxel, rounded up to whole bytes: 9 voxels take 2 bytes, 60 take 8
  // and 256³ take 2,097,152.
  EXPECT_EQ(DataLoader::expectedMaskFileSize({3, 3, 1}), 2u);
  EXPECT_EQ(DataLoader::expectedMaskFileSize({5, 4, 3}), 8u);
  EXPECT_EQ(DataLoader::expectedMaskFileSize({256, 256, 256}), 2097152u);
}

TEST_F(DataLoaderTest, GradientsArePrecomputedOnlyUnderTheMemoryLimit) {
  // 60 × 40 × 30 voxels need 1 MB by the estimate.
  const std::string f = dir.file("ramp.dat");
  writeVolumeFile(f, 60, 40, 30, fileWordsOf(60, 40, 30, [](int x, int, int) { return 10 * x; }));
  struct Case {
    uint16_t limit;
    bool precomputed;
  };
  // The estimate is 1, so a limit of 1 checks that an exact match still counts as fitting, and 0
  // is the nearest limit that does not.
  for (const Case c : {Case{1, true}, Case{0, false}}) {
    DataLoader::MaxUsableMemory = c.limit;
    DataLoader loader;
    load(loader, f);
    const auto& data = *loader.getDataset();
    EXPECT_EQ(data.GradientsPreCalculated(), c.precomputed) << c.limit;
    // Density rises by 10 per step in x, so the x component is 10 when gradients were stored.
    // Without the gradient pass the stored value stays 0.
    EXPECT_EQ(data.VoxelDataset().getVoxelGradient(5, 5, 5)[0], c.precomputed ? 10.0f : 0.0f) << c.limit;
  }
}

TEST_F(DataLoaderTest, ProgressOfALoadAndItsGradientPass) {
  const std::string f = dir.file("4x4x4.dat");
  writeVolumeFile(f, 4, 4, 4, std::vector<uint16_t>(64, 100));
  auto progress = std::make_shared<FakeProgress>();
  int ready = 0, noData = 0;
  DataLoader loader;
  loader.setProgressbarHandler(progress);
  // The first handler counts loads that end with a data set, the second those that end without one
  // through a cancel. A refused file calls neither, as the test of bad files checks.
  loader.setGUIHandler1([&] { ++ready; });
  loader.setGUIHandler2([&] { ++noData; });
  // The mode has to be set before the load, because the gradient pass runs within readDataFile.
  // Mode 1 is what yields the 4D Regression title expected below.
  loader.GradientEstimationMode(1);
  load(loader, f);
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(noData, 0);
  EXPECT_TRUE(loader.getDataset()->GradientsPreCalculated());

  // Each slice is 25 %: 25 steps, each repainted; then the gradient pass with its own title.
  std::vector<std::string> expected;
  for (int i = 0; i < 100; ++i) expected.insert(expected.end(), {"step", "refresh"});
  expected.insert(expected.end(),
                  {"maximum", "hide",
                   "reset Gradient Calculation Process | Gradient values are being calculated by "
                   "4D Regression.",
                   "show", "refresh"});
  // Unlike the slices of the read, the steps of the gradient pass are not followed by a refresh.
  // The window is closed once, after both passes.
  for (int i = 0; i < 100; ++i) expected.push_back("step");
  expected.insert(expected.end(), {"maximum", "close"});
  EXPECT_EQ(progress->calls, expected);
}

// Each slice adds its percentage to a running account; whole steps are shown and the remainder,
// which may be negative, is carried on. In the last case the account reaches 1.5 at slice 3, shows
// two steps and keeps −0.5, so the next two steps come at slice 7.
TEST_F(DataLoaderTest, ProgressAccountCarriesFractionsAndRoundsTiesToEven) {
  struct Case {
    const char* what;
    uint16_t z;
    std::vector<int> stepsAtEachQuery;
  };
  const Case cases[] = {
      // 33.333332 % per slice: 33, then 33.666664 → 34, then 32.99999 → 33.
      {"thirds", 3, {0, 33, 67}},
      // 2.5 % per slice: 2.5 → 2 (ties to even), 3.0 → 3, 2.5 → 2 ...
      {"halves", 40, {0, 2, 5, 7, 10}},
      // 0.5 % per slice: the account passes 1 only at 1.5 (two steps, then −0.5).
      {"below one", 200, {0, 2, 4}},
  };
  for (const Case& c : cases) {
    const std::string f = dir.file("progress.dat");
    // Slices are only two voxels in size because the number of slices alone decides the percentage
    // that each one adds.
    writeVolumeFile(f, 2, 1, c.z, std::vector<uint16_t>(2u * c.z, 1));
    DataLoader loader;
    auto progress = std::make_shared<StepRecorder>();
    loader.setProgressbarHandler(progress);
    loader.FileName(f);
    // The gradient pass follows with its own queries; the read's come first, before the reset.
    loader.readDataFile();
    // The reset call announces the gradient pass, which shows another 100 steps. Counting stops
    // there so that only the steps of the read are judged.
    const auto reset = std::find_if(progress->calls.begin(), progress->calls.end(),
                                    [](const std::string& s) { return s.rfind("reset", 0) == 0; });
    const int readSteps = static_cast<int>(std::count(progress->calls.begin(), reset, std::string("step")));
    EXPECT_GE(readSteps, 99) << c.what;
    EXPECT_LE(readSteps, 100) << c.what;
    // This must be fatal, since the loop below indexes the recorded queries. More entries than
    // listed are normal: later slices and the gradient pass ask as well.
    ASSERT_GE(progress->queries.size(), c.stepsAtEachQuery.size()) << c.what;
    for (size_t i = 0; i < c.stepsAtEachQuery.size(); ++i) {
      EXPECT_EQ(progress->queries[i], c.stepsAtEachQuery[i]) << c.what << " query " << i;
    }
  }
}

TEST_F(DataLoaderTest, CancellingAVolumeReadLeavesNoDataSet) {
  DataLoader loader;
  loadSmall(loader);  // a previous data set, which the cancelled load drops too
  const std::string f = dir.file("cancel.dat");
  writeVolumeFile(f, 4, 4, 4, std::vector<uint16_t>(64, 5));
  auto progress = std::make_shared<FakeProgress>(1);
  int ready = 0, noData = 0;
  loader.FileName(f);
  loader.setProgressbarHandler(progress);
  loader.setGUIHandler1([&] { ++ready; });
  loader.setGUIHandler2([&] { ++noData; });
  // A cancelled volume read ends quietly and reports through the second handler, while a cancelled
  // mask read throws.
  EXPECT_NO_THROW(loader.readDataFile());
  EXPECT_EQ(loader.getDataset(), nullptr);
  EXPECT_EQ(ready, 0);
  EXPECT_EQ(noData, 1);
  EXPECT_EQ(progress->calls.back(), "close");
  // The maximum call belongs to a finished pass, so it must not occur after a cancel, although the
  // window is still closed.
  EXPECT_EQ(std::count(progress->calls.begin(), progress->calls.end(), std::string("maximum")), 0);
}

TEST_F(DataLoaderTest, BadVolumeFilesAreRefusedAndLeaveThePreviousDataSet) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;  // empty with noFile: the file does not exist
    bool noFile;
    const char* message;
  };
  const auto header = [](uint16_t x, uint16_t y, uint16_t z, size_t voxels) {
    return Pramo::Testing::volumeBytes(x, y, z, std::vector<uint16_t>(voxels, 1));
  };
  // The header takes 6 bytes, so the cut one stops halfway through Z. Z = 0x1000 becomes 0 once
  // its high bits are dropped. The 4095³ header without voxels must be reported as too short, not
  // as too large, so the length has to be judged before memory for the grid is requested.
  const Case cases[] = {
      {"missing file", {}, true, "does not exist"},
      {"empty file", {}, false, "ends within its header"},
      {"cut header", {2, 0, 2, 0, 2}, false, "ends within its header"},
      {"zero X", header(0, 2, 2, 0), false, "zero dimension"},
      {"zero Z by its high bits", header(2, 2, 0x1000, 4), false, "zero dimension"},
      {"one voxel short", header(2, 2, 2, 7), false, "ends before the last voxel"},
      {"last byte missing",
       [&] {
         auto b = header(2, 2, 2, 8);
         b.pop_back();
         return b;
       }(),
       false, "ends before the last voxel"},
      {"header only of a huge grid", header(4095, 4095, 4095, 0), false, "ends before the last voxel"},
  };
  DataLoader loader;
  loadSmall(loader);
  const auto previous = loader.getDataset();
  for (const Case& c : cases) {
    // The index of the case makes the name unique, so the missing file cannot exist as a leftover
    // of another case.
    const std::string f = dir.file(std::string("bad_") + std::to_string(&c - cases) + ".dat");
    if (!c.noFile) writeBytes(f, c.bytes);
    auto progress = std::make_shared<FakeProgress>();
    int handlers = 0;
    loader.FileName(f);
    loader.setProgressbarHandler(progress);
    loader.setGUIHandler1([&] { ++handlers; });
    loader.setGUIHandler2([&] { ++handlers; });
    try {
      loader.readDataFile();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const Pramo::Error& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(f), std::string::npos) << c.what << ": " << message;
      EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    }
    // The comparison is one of identity: the loader must still hold the same data set, not an
    // equal one read again.
    EXPECT_EQ(loader.getDataset(), previous) << c.what;
    EXPECT_EQ(handlers, 0) << c.what;
    // The files are refused before any step is shown, but the window must be closed on this path
    // too, or it would stay open after the error.
    EXPECT_EQ(progress->calls, std::vector<std::string>{"close"}) << c.what;
  }
  EXPECT_EQ(previous->VoxelDataset().getVoxelDensity(0, 0, 0), 10);
}

TEST_F(DataLoaderTest, SpecialFilesAreNoVolumeOrMaskFilesAndTheMessageSaysWhatTheyAre) {
  const std::string fifo = dir.file("pipe.dat");
  // An ordinary blocking open of a FIFO for reading waits for a writer, and there is none here.
  // The loader therefore has to recognise the file type first, or the test would hang rather than
  // fail.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string problem;
  } cases[] = {{dir.path().string(), "cannot be opened: it is a directory, not a regular file"},
               {fifo, "cannot be opened: it is a FIFO (named pipe), not a regular file"},
               {"/dev/null", "cannot be opened: it is a character device, not a regular file"}};
  for (const auto& c : cases) {
    DataLoader loader;
    loader.FileName(c.path);
    EXPECT_EQ(errorMessage([&] { loader.readDataFile(); }),
              "The volume file \"" + c.path + "\" " + c.problem);
    EXPECT_EQ(loader.getDataset(), nullptr);
    // A mask read needs a data set, so one is loaded before the same path is tried as a mask. That
    // load changes FileName, which is why the path is set again afterwards.
    loadSmall(loader);
    loader.FileName(c.path);
    EXPECT_EQ(errorMessage([&] { loader.readMaskFile("x"); }),
              "The mask file \"" + c.path + "\" " + c.problem);
    EXPECT_EQ(loader.getDataset()->ObjectCount(), 1);
  }
}

TEST_F(DataLoaderTest, AGridTooLargeForMemoryIsRefused) {
  // A sparse file as long as its header promises: the grid itself cannot be had.
  const std::string f = dir.file("huge.dat");
  writeBytes(f, Pramo::Testing::volumeBytes(4095, 4095, 4095, {}));
  // Six header bytes plus two per voxel make 137,338,314,756 bytes. The ull suffix on the first
  // factor carries the whole product in 64 bits; plain int factors would overflow.
  std::filesystem::resize_file(f, 6 + 2ull * 4095 * 4095 * 4095);
  DataLoader loader;
  loadSmall(loader);
  const auto previous = loader.getDataset();
  loader.FileName(f);
  try {
    loader.readDataFile();
    ADD_FAILURE() << "no error";
  } catch (const Pramo::Error& e) {
    const std::string message = Pramo::fullMessage(e);
    const size_t cause = message.find("too large");
    ASSERT_NE(cause, std::string::npos) << message;
    // The search resumes one character after the first hit, so any second mention in the combined
    // message is found.
    EXPECT_EQ(message.find("too large", cause + 1), std::string::npos) << "the cause once: " << message;
    EXPECT_NE(message.find(f), std::string::npos) << message;
  }
  EXPECT_EQ(loader.getDataset(), previous);
}

TEST_F(DataLoaderTest, ADensityBeyondTheScopeIsRefused) {
  DataLoader loader;
  loadSmall(loader);
  const auto previous = loader.getDataset();
  // A scope of 256 admits densities 0 to 255. The file therefore pairs 255, the last one allowed,
  // with 256, the first one refused.
  DataLoader::DensityScope = 256;
  const std::string f = dir.file("scope.dat");
  writeVolumeFile(f, 2, 1, 1, {255, 256});
  loader.FileName(f);
  EXPECT_THROW(loader.readDataFile(), Pramo::Error);
  EXPECT_EQ(loader.getDataset(), previous);

  writeVolumeFile(f, 2, 1, 1, {255, 0});
  load(loader, f);
  // The length of the histogram follows the scope in force at the time of the load, not the
  // built-in 4096.
  EXPECT_EQ(loader.getDataset()->getGeneralDataObject().DensityHistogram().HistogramLength(), 256);
}

// ---------------------------------------------------------------------------------------------
// Mask file

TEST_F(DataLoaderTest, MaskBitsAreVoxelsInGridOrder) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<Dimensions> claimed;
  };
  // Bits are read from the highest of each byte, and bit i is the voxel x + 3·y = i, starting at y
  // = 0 and not at the top row as in a volume file. For example, 0x14 sets bits 3 and 5, which are
  // (0, 1) and (2, 1). Nine voxels use one bit of the second byte; the rest is ignored. An empty
  // file claims nothing but still creates an object.
  const Case cases[] = {
      {"first bit", {0x80, 0x00}, {{0, 0, 0}}},
      {"ninth bit", {0x00, 0x80}, {{2, 2, 0}}},
      {"padding bits are ignored", {0x00, 0xFF}, {{2, 2, 0}}},
      {"a row", {0xE0, 0x00}, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}},
      {"bits 3 and 5", {0x14, 0x00}, {{0, 1, 0}, {2, 1, 0}}},
      {"longer than the grid", {0x00, 0x80, 0xFF, 0xFF}, {{2, 2, 0}}},
      {"empty file", {}, {}},
  };
  for (const Case& c : cases) {
    DataLoader loader;
    loadSmall(loader);
    auto progress = std::make_shared<FakeProgress>();
    // The handler is set after the volume load, so the calls recorded here come from the mask read
    // alone.
    loader.setProgressbarHandler(progress);
    const uint16_t key = readMask(loader, c.bytes, "mask");
    EXPECT_EQ(key, 1) << c.what;
    const auto& data = *loader.getDataset();
    const auto* object = data.getObjectMember(key);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->ObjectDescription(), "mask");
    EXPECT_EQ(object->Importance(), DataLoader::GeneralImportance);
    int claimedCount = 0;
    for (uint16_t y = 0; y < 3; ++y)
      for (uint16_t x = 0; x < 3; ++x) {
        const bool claimed =
            std::find(c.claimed.begin(), c.claimed.end(), Dimensions{x, y, 0}) != c.claimed.end();
        EXPECT_EQ(data.VoxelDataset().getVoxelObjectID(x, y, 0), claimed ? key : 0)
            << c.what << " " << x << "," << y;
        const uint16_t density = data.VoxelDataset().getVoxelDensity(x, y, 0);
        EXPECT_EQ(density, 10 * (y * 3 + x + 1));
        // As each density occurs in one voxel only, the object's bin for it must hold 1 if the
        // voxel was claimed and 0 if not.
        EXPECT_EQ(object->getHistogramValue(density), claimed ? 1 : 0) << c.what;
        claimedCount += claimed;
      }
    // The loop looks only at the nine densities in use; the total also rules out counts in other
    // bins.
    EXPECT_EQ(histogramTotal(object->DensityHistogram().HistogramValues()), claimedCount) << c.what;
    EXPECT_EQ(progress->calls.back(), "close") << c.what;
  }
}

TEST_F(DataLoaderTest, MaskProgressStepsOncePerInterval) {
  DataLoader loader;
  loadSmall(loader);
  auto progress = std::make_shared<FakeProgress>();
  loader.setProgressbarHandler(progress);
  readMask(loader, {0x80, 0x00}, "m");
  // Two bytes: the interval is at least 1, so a step after each byte.
  EXPECT_EQ(progress->calls, (std::vector<std::string>{"step", "step", "maximum", "close"}));
  // The handler is forgotten after a read.
  readMask(loader, {0x40, 0x00}, "n");
  // The first read left four calls. The count stays at four because the second read no longer
  // reaches this progress window.
  EXPECT_EQ(progress->calls.size(), 4u);
}

TEST_F(DataLoaderTest, ALaterMaskTakesSharedVoxels) {
  DataLoader loader;
  loadSmall(loader);
  // 0xC0 is 1100 0000 and 0x60 is 0110 0000, so the masks overlap in bit 1 alone. That is voxel
  // (1, 0, 0) with density 20, the bin compared below.
  const uint16_t first = readMask(loader, {0xC0, 0x00}, "first");    // (0,0), (1,0)
  const uint16_t second = readMask(loader, {0x60, 0x00}, "second");  // (1,0), (2,0)
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  const auto& data = *loader.getDataset();
  EXPECT_EQ(data.VoxelDataset().getVoxelObjectID(0, 0, 0), first);
  EXPECT_EQ(data.VoxelDataset().getVoxelObjectID(1, 0, 0), second);
  EXPECT_EQ(data.VoxelDataset().getVoxelObjectID(2, 0, 0), second);
  // The earlier object's histogram keeps counting the voxel it lost.
  EXPECT_EQ(data.getObjectMember(first)->getHistogramValue(20), 1);
  EXPECT_EQ(data.getObjectMember(second)->getHistogramValue(20), 1);
  // The general object's histogram also keeps the voxel, so claiming it moves no counts between
  // objects.
  EXPECT_EQ(data.getGeneralDataObject().getHistogramValue(20), 1);
}

TEST_F(DataLoaderTest, CancellingAMaskReadLeavesTheEarlierObjectsAsTheyWere) {
  DataLoader loader;
  loadSmall(loader);
  readMask(loader, {0x80, 0x00}, "kept");
  // The copy covers all nine words of the 3 × 3 × 1 grid, so a change to any voxel during the
  // cancelled read would show.
  const std::vector<uint16_t> before(loader.getDataset()->VoxelDataset().wordData(),
                                     loader.getDataset()->VoxelDataset().wordData() + 9);
  // The cancelled mask claims voxel 0 (held by "kept") and voxel 8 before the cancel is seen.
  auto progress = std::make_shared<FakeProgress>(1);
  loader.setProgressbarHandler(progress);
  EXPECT_THROW(readMask(loader, {0x80, 0x80}, "cancelled"), Pramo::Error);
  const auto& data = *loader.getDataset();
  EXPECT_EQ(data.getObjectIDs(), (std::vector<uint16_t>{0, 1}));
  EXPECT_EQ(data.getObjectMember(1)->ObjectDescription(), "kept");
  EXPECT_EQ(std::vector<uint16_t>(data.VoxelDataset().wordData(), data.VoxelDataset().wordData() + 9),
            before);
  EXPECT_EQ(data.VoxelDataset().getVoxelObjectID(0, 0, 0), 1);
  EXPECT_EQ(progress->calls, (std::vector<std::string>{"step", "close"}));
  // The loader forgot the window and goes on normally; the next object gets the next key.
  EXPECT_EQ(readMask(loader, {0x80, 0x00}, "after"), 2);
}

TEST_F(DataLoaderTest, ASixteenthMaskObjectIsRefused) {
  DataLoader loader;
  loadSmall(loader);
  // All fifteen masks claim voxel 0, so each takes it from the one before and the last key, 15,
  // holds it at the end.
  for (int k = 1; k <= 15; ++k) EXPECT_EQ(readMask(loader, {0x80, 0x00}, "m" + std::to_string(k)), k);
  const std::vector<uint16_t> before(loader.getDataset()->VoxelDataset().wordData(),
                                     loader.getDataset()->VoxelDataset().wordData() + 9);
  auto progress = std::make_shared<FakeProgress>();
  loader.setProgressbarHandler(progress);
  try {
    // This mask covers all nine voxels, so even a partly applied read would alter the words
    // compared below.
    readMask(loader, {0xFF, 0x80}, "sixteenth");
    ADD_FAILURE() << "no error";
  } catch (const Pramo::Error& e) {
    EXPECT_NE(std::string(e.what()).find("15 mask objects"), std::string::npos) << e.what();
  }
  // Sixteen objects are the general one with key 0 and the mask objects 1 to 15.
  EXPECT_EQ(loader.getDataset()->ObjectCount(), 16);
  EXPECT_EQ(std::vector<uint16_t>(loader.getDataset()->VoxelDataset().wordData(),
                                  loader.getDataset()->VoxelDataset().wordData() + 9),
            before);
  EXPECT_EQ(loader.getDataset()->VoxelDataset().getVoxelObjectID(0, 0, 0), 15);
  EXPECT_EQ(progress->calls, std::vector<std::string>{"close"});
}

TEST_F(DataLoaderTest, MaskReadErrorsAddNothing) {
  DataLoader empty;
  empty.FileName(dir.file("none.mask"));
  // No volume was loaded into this loader and no such file was written, so the read has to throw
  // instead of creating an object.
  EXPECT_THROW(empty.readMaskFile("x"), Pramo::Error);

  DataLoader loader;
  loadSmall(loader);
  loader.FileName(dir.file("missing.mask"));
  try {
    loader.readMaskFile("x");
    ADD_FAILURE() << "no error";
  } catch (const Pramo::Error& e) {
    EXPECT_NE(std::string(e.what()).find("missing.mask"), std::string::npos) << e.what();
  }
  EXPECT_EQ(loader.getDataset()->ObjectCount(), 1);
  // The failed read took no key, so the first mask that succeeds still gets 1.
  EXPECT_EQ(readMask(loader, {0x80, 0x00}, "next"), 1);
}

TEST_F(DataLoaderTest, ResetObjectIDsDropsMaskObjects) {
  DataLoader loader;
  loader.resetObjectIDs();  // no data set: nothing to do
  loadSmall(loader);
  // The mask claims all nine voxels, the last through the top bit of the second byte. Checking (2,
  // 2, 0) afterwards shows that the reset reaches the end of the grid.
  readMask(loader, {0xFF, 0x80}, "all");
  loader.resetObjectIDs();
  EXPECT_EQ(loader.getDataset()->ObjectCount(), 1);
  EXPECT_EQ(loader.getDataset()->VoxelDataset().getVoxelObjectID(2, 2, 0), 0);
  loader.clearDataSet();
  EXPECT_EQ(loader.getDataset(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Class-level defaults

TEST_F(DataLoaderTest, DefaultsAreSavedRestoredAndReset) {
  // The changed settings include whole numbers, a string, a colour and a float, so different kinds
  // of value pass through save, reset and restore.
  DataLoader::DensityScope = 256;
  DataLoader::MaxUsableMemory = 7;
  DataLoader::Default_MaskFileDirectory = "/masks";
  DataLoader::Default_SpExponent = 99;
  DataLoader::Default_ToneColdColor = Pramo::Tools::Color(1, 2, 3);
  DataLoader::Default_K2DepthCueing = 0.25f;
  const ConfigurationDefaults saved = ConfigurationDefaults::save();

  ConfigurationDefaults::reset();
  // The built-in values are written out as literals here, so altering one of them fails this test.
  // The table-driven test that follows compares with builtIn instead and would not notice.
  EXPECT_EQ(DataLoader::DensityScope, 4096);
  EXPECT_EQ(DataLoader::MaxUsableMemory, 300);
  EXPECT_EQ(DataLoader::Default_MaskFileDirectory, "");
  EXPECT_EQ(DataLoader::Default_SpExponent, 10);
  EXPECT_EQ(DataLoader::Default_Ambient, 0.5f);
  EXPECT_EQ(DataLoader::Default_Diffuse, 0.8f);
  EXPECT_EQ(DataLoader::Default_SamplingDistance, 0.7f);
  EXPECT_EQ(DataLoader::Default_GradientThreshold, 0.01f);
  EXPECT_EQ(DataLoader::Default_MipThreshold, 255);
  EXPECT_EQ(DataLoader::Default_ContourGradientThreshold, 0.4f);
  EXPECT_EQ(DataLoader::Default_ContourExponent, 4);
  EXPECT_EQ(DataLoader::Default_ToneMagnitudeThreshold, 0.2f);
  EXPECT_EQ(DataLoader::Default_ToneWarmColor, Pramo::Tools::Color(255, 255, 0));
  EXPECT_EQ(DataLoader::Default_ToneColdColor, Pramo::Tools::Color(0, 0, 255));
  EXPECT_EQ(DataLoader::Default_K2DepthCueing, 0.0f);

  ConfigurationDefaults::restore(saved);
  EXPECT_EQ(DataLoader::DensityScope, 256);
  EXPECT_EQ(DataLoader::MaxUsableMemory, 7);
  EXPECT_EQ(DataLoader::Default_MaskFileDirectory, "/masks");
  EXPECT_EQ(DataLoader::Default_SpExponent, 99);
  EXPECT_EQ(DataLoader::Default_ToneColdColor, Pramo::Tools::Color(1, 2, 3));
  EXPECT_EQ(DataLoader::Default_K2DepthCueing, 0.25f);
}

TEST_F(DataLoaderTest, EveryConfiguredDefaultIsSavedRestoredAndReset) {
  using Pramo::Volume::CONFIGURATIONSETTINGS;
  // Every row set to a value other than its built-in one.
  const auto changed = [](auto n_Value) {
    using T = decltype(n_Value);
    if constexpr (std::is_same_v<T, std::string>) {
      return n_Value + "/changed";
    } else if constexpr (std::is_same_v<T, Pramo::Tools::Color>) {
      // Flipping one bit per component always gives a different colour and cannot leave the range
      // of a byte, as adding 1 to 255 would.
      return Pramo::Tools::Color(static_cast<uint8_t>(n_Value.R ^ 1), static_cast<uint8_t>(n_Value.G ^ 2),
                                 static_cast<uint8_t>(n_Value.B ^ 4));
    } else {
      return static_cast<T>(n_Value + 1);
    }
  };
  // Each row holds a pointer to its setting in a variant, so one generic lambda writes settings of
  // every type in the table.
  for (const auto& setting : CONFIGURATIONSETTINGS)
    std::visit([&](auto* n_Value) { *n_Value = changed(*n_Value); }, setting.member);
  const ConfigurationDefaults saved = ConfigurationDefaults::save();
  ASSERT_EQ(saved.Values.size(), CONFIGURATIONSETTINGS.size());

  ConfigurationDefaults::reset();
  for (const auto& setting : CONFIGURATIONSETTINGS) {
    SCOPED_TRACE(setting.keys[0]);
    std::visit([](auto* n_Value) { EXPECT_EQ(*n_Value, ConfigurationDefaults::builtIn(n_Value)); },
               setting.member);
  }
  EXPECT_NE(ConfigurationDefaults::save(), saved);

  ConfigurationDefaults::restore(saved);
  EXPECT_EQ(ConfigurationDefaults::save(), saved);
  for (const auto& setting : CONFIGURATIONSETTINGS) {
    SCOPED_TRACE(setting.keys[0]);
    // Saving again and comparing shows that the restore worked; this check also shows that each
    // row really differed from its built-in value, without which a row could pass untested.
    std::visit([](auto* n_Value) { EXPECT_NE(*n_Value, ConfigurationDefaults::builtIn(n_Value)); },
               setting.member);
  }
  // A default-constructed object was not filled by save, and restoring it must throw instead of
  // overwriting the settings.
  EXPECT_THROW(ConfigurationDefaults::restore(ConfigurationDefaults{}), Pramo::Error);
}

TEST_F(DataLoaderTest, TheTableOfDefaultsIsConsistent) {
  using Pramo::Volume::CONFIGURATIONSETTINGS;
  std::set<std::string> keys;
  for (const auto& setting : CONFIGURATIONSETTINGS) {
    SCOPED_TRACE(setting.keys[0]);
    for (size_t k = 0; k < setting.keyCount(); ++k) {
      // A null key has to end the test here, because the next line would build a std::string from
      // it.
      ASSERT_NE(setting.keys[k], nullptr);
      EXPECT_TRUE(keys.insert(setting.keys[k]).second) << "a key is given twice";
    }
    // Every built-in value is one that the reader accepts.
    std::visit(
        [&](auto* n_Value) {
          using T = std::remove_pointer_t<decltype(n_Value)>;
          if constexpr (std::is_same_v<T, Pramo::Tools::Color>) {
            const Pramo::Tools::Color c = ConfigurationDefaults::builtIn(n_Value);
            // A colour has one pair of limits that applies to each component. The conversion to
            // int makes a failure print a number where a byte would appear as a character.
            for (const int component : {int(c.R), int(c.G), int(c.B)}) {
              EXPECT_GE(component, setting.minimum);
              EXPECT_LE(component, setting.maximum);
            }
          } else if constexpr (std::is_same_v<T, float>) {
            const float value = ConfigurationDefaults::builtIn(n_Value);
            // The limits are converted to float so that both sides are rounded alike. 0.7f lies
            // slightly below the double 0.7, so a double limit of 0.7 would reject an equal float
            // value.
            EXPECT_GE(value, static_cast<float>(setting.minimum));
            EXPECT_LE(value, static_cast<float>(setting.maximum));
          } else if constexpr (!std::is_same_v<T, std::string>) {
            EXPECT_GE(ConfigurationDefaults::builtIn(n_Value), setting.minimum);
            EXPECT_LE(ConfigurationDefaults::builtIn(n_Value), setting.maximum);
          }
        },
        setting.member);
  }
  // The values the reader knows without "grayLevels", under which the density scope is written.
  EXPECT_EQ(keys.size(), 37u);
  EXPECT_EQ(keys.count("grayLevels"), 0u);
  // This ties the name to the first row, so reordering the table breaks the test. The name used
  // for saving may differ from the keys collected above, which do not contain it.
  EXPECT_STREQ(CONFIGURATIONSETTINGS[0].savedKey(0), "grayLevels");
}
