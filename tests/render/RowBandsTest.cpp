// A frame split into bands of rows, each band cast by a machine of its own over the part of the
// volume that its rays read (as the processes of a distributed render do): the bands put together
// give the bytes of one machine over the whole volume, for every view, casting mode and code, and
// the parts' histograms add up to the whole volume's.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/CastingOptions.h"
#include "engine/ImagePlane.h"
#include "math/Matrix4.h"
#include "render/FootprintRows.h"
#include "render/RenderMachineSW.h"
#include "render/RowBands.h"
#include "scene/RenderSetup.h"
#include "support/FrameBufferDifference.h"
#include "support/Scenes.h"
#include "support/TempDir.h"
#include "support/VolumeFiles.h"
#include "support/Volumes.h"
#include "volume/DataLoader.h"

namespace Pramo::Testing {
namespace {

using namespace VolumeRenderer::SWVolumeRenderer;
using Tools::Color;
using Tools::Vector3;
using Volume::DataLoader;
using Volume::VolumePart;
using Volume::VoxelBox;
using Volume::DataStructures::Dimensions;
using Volume::DataStructures::VolumeData;
using VolumeRenderer::RenderPrimitives::ImagePlane;

// The two tables are indexed differently: OBJECTNAMES has no entry for the general object, so
// object ID k has the name at k - 1, while IMPORTANCES starts with the general object and is
// indexed by the ID itself. "lesion" is thus object 3 with importance 9.
constexpr const char* OBJECTNAMES[] = {"skull", "brain", "lesion"};
constexpr uint16_t IMPORTANCES[] = {0, 2, 4, 9};

/// A head of nested ellipsoids on a grid of other sides than a cube, so that a mixed-up axis shows.
std::shared_ptr<VolumeData> oddHead(const Dimensions& n_Dims) {
  // The centre lies in voxel indices, so a side of 22 voxels (0 to 21) has its middle at 10.5.
  const double cx = (n_Dims[0] - 1) / 2.0, cy = (n_Dims[1] - 1) / 2.0, cz = (n_Dims[2] - 1) / 2.0;
  // Gives the squared distance from the centre in units of the half axes: at most 1 is inside,
  // above 1 outside. n_Scale shrinks all three half axes together; n_Shift moves the centre along
  // z by a fraction of the depth, so 0.1 on 19 slices is 1.9 voxels.
  const auto ellipsoid = [&](int x, int y, int z, double n_Scale, double n_Shift) {
    const double dx = (x - cx) / (0.42 * n_Dims[0] * n_Scale), dy = (y - cy) / (0.45 * n_Dims[1] * n_Scale);
    const double dz = (z - cz - n_Shift * n_Dims[2]) / (0.4 * n_Dims[2] * n_Scale);
    return dx * dx + dy * dy + dz * dz;
  };
  return segmentedDataSet(
      n_Dims,
      {{"Allgemein", 0, nullptr}, {"skull", 0, nullptr}, {"brain", 0, nullptr}, {"lesion", 0, nullptr}},
      [&](int x, int y, int z) -> std::pair<uint16_t, uint16_t> {
        // The regions are tested from the inside out and the first hit wins. Tested in another
        // order, the skull would swallow the brain and the lesion; as it stands, it is the shell
        // between the scales 0.7 and 0.85.
        if (ellipsoid(x, y, z, 0.2, 0.1) <= 1) return {3000, 3};
        // The brain's densities run from 1400 to 1600 in steps of 25. The weights 1, 2 and 3 make
        // the pattern change differently along each axis, so swapped coordinates alter the values
        // inside the region too, not only its outline.
        if (ellipsoid(x, y, z, 0.7, 0.0) <= 1)
          return {static_cast<uint16_t>(1400 + 25 * ((x + 2 * y + 3 * z) % 9)), 2};
        if (ellipsoid(x, y, z, 0.85, 0.0) <= 1) return {2600, 1};
        const double head = ellipsoid(x, y, z, 1.0, 0.0);
        // Only voxels outside the skull get here, where head lies above 0.85 squared (0.7225), so
        // this density rises from 800 at the rim to about 883 at the skull.
        if (head <= 1) return {static_cast<uint16_t>(800 + 300 * (1 - head)), 0};
        return {0, 0};
      });
}

/// The head as a volume file and one mask file per object, as the command line reads them.
struct HeadFiles {
  // prepare() reads the files again by path for each machine, so this object has to live as long
  // as shares are still being set up.
  TempDir dir;
  Dimensions dims;
  std::string volume;
  std::vector<std::string> masks;

  explicit HeadFiles(const Dimensions& n_Dims) : dims(n_Dims) {
    const auto data = oddHead(n_Dims);
    const auto& grid = data->VoxelDataset();
    volume = dir.file("head.dat");
    writeVolumeFile(volume, dims[0], dims[1], dims[2],
                    fileWordsOf(dims[0], dims[1], dims[2], [&](uint16_t x, uint16_t y, uint16_t z) {
                      return grid.getVoxelDensity(x, y, z);
                    }));
    // Writes one mask each for the IDs 1 to 3. The general object gets none: it is what no mask
    // claims.
    for (uint16_t id = 1; id <= 3; ++id) {
      std::vector<char> bits(static_cast<size_t>(DataLoader::expectedMaskFileSize(dims)), 0);
      // One bit per voxel in the order of the grid's words, the highest bit of a byte first: voxel
      // 10 goes into byte 1 under 0x80 >> 2, which is 0x20.
      for (uint32_t j = 0; j < grid.VoxelCountOverall(); ++j)
        if (Volume::DataStructures::VoxelData::getVoxelObjectID(grid.wordData()[j]) == id)
          bits[j / 8] = static_cast<char>(bits[j / 8] | (0x80 >> (j % 8)));
      masks.push_back(dir.file(std::string(OBJECTNAMES[id - 1]) + ".mask"));
      // The stream is a temporary, so it is flushed and closed at the end of this statement,
      // before a loader opens the file.
      std::ofstream(masks.back(), std::ios::binary)
          .write(bits.data(), static_cast<std::streamsize>(bits.size()));
    }
  }
};

enum class Mode { Normal, TwoLevel, Importance };
enum class View { X, Y, Z, Turned, Zoomed };

// The cases below fill this struct by position, so a field added in the middle shifts the values
// after it; neighbouring numbers and flags can convert without an error.
struct Case {
  const char* what;
  Dimensions dims;
  View view;
  double angleY, angleX;
  Mode mode;
  std::vector<int8_t> codes;
  uint8_t gradientMethod;  // 0 central differences, 1 4D regression
  bool storedGradients;    // else estimated while casting
  double sampling;
  bool plain;  // every shortcut off
};

// Lets googletest print a case's name when it fails.
std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.what; }

// 23 rows divide evenly by neither 2, 3 nor 4, so the bands of a split differ in height. The test
// also takes this as the row width when it copies bands.
constexpr int16_t RESOLUTION = 23;

// Called once for each machine and once more for measuring the rows, so that a cast which changes
// the view direction of its plane does not disturb the others.
std::shared_ptr<ImagePlane> planeOf(const Case& n_Case) {
  using SV = RenderSetup::StandardView;
  switch (n_Case.view) {
    case View::X:
      return RenderSetup::createStandardView(SV::AlongX, n_Case.dims, RESOLUTION);
    case View::Y:
      return RenderSetup::createStandardView(SV::AlongY, n_Case.dims, RESOLUTION);
    case View::Z:
      return RenderSetup::createStandardView(SV::AlongZ, n_Case.dims, RESOLUTION);
    case View::Turned:
      return turnedView(n_Case.dims, RESOLUTION, n_Case.angleY, n_Case.angleX);
    case View::Zoomed: {
      auto plane = turnedView(n_Case.dims, RESOLUTION, n_Case.angleY, n_Case.angleX);
      RenderSetup::zoomStep(*plane, true);
      RenderSetup::zoomStep(*plane, true);
      return plane;
    }
  }
  // Each view returns above; this only gives the function an end that returns a value.
  return nullptr;
}

struct Frame {
  std::vector<uint8_t> bytes;
  // The plane's view direction after the cast. A machine that casts only a band has to leave it
  // exactly as the machine for the whole frame does.
  Vector3 directionAfter;
  std::vector<std::vector<int32_t>> histograms;  // per object
  /// Voxels outside the part that hold a word or a gradient.
  uint64_t touchedOutside = 0;
};

/// One machine over the loaded files (the whole volume, or n_Part of it) with the scene set up,
/// for the rows of n_Band (every row when empty).
struct Share {
  std::shared_ptr<VolumeData> data;
  std::shared_ptr<ImagePlane> plane;
  std::shared_ptr<RenderMachineSW> machine;
};

// Sets up the same scene for the whole volume and for a part; only n_Part and n_Band differ, so a
// difference between pictures comes from the split. The gradient method and the part are given to
// the loader before it reads, and the masks follow the volume in the order of their IDs.
Share prepare(const HeadFiles& n_Files, const Case& n_Case, const std::optional<VolumePart>& n_Part,
              const std::vector<RenderMachineSW::RowRange>& n_Band) {
  DataLoader loader;
  loader.GradientEstimationMode(n_Case.gradientMethod);
  loader.Part(n_Part);
  loader.FileName(n_Files.volume);
  loader.readDataFile();
  for (size_t k = 0; k < n_Files.masks.size(); ++k) {
    loader.FileName(n_Files.masks[k]);
    loader.readMaskFile(OBJECTNAMES[k]);
  }
  Share share;
  share.data = loader.getDataset();
  VolumeData& data = *share.data;
  // Without stored gradients the caster estimates them from the densities around each corner.
  if (!n_Case.storedGradients) data.GradientsPreCalculated(false);
  // IMPORTANCES needs an entry for each object, the general one included: another mask file
  // without another entry would read past its end.
  for (uint16_t id = 0; id < data.ObjectCount(); ++id) data.getObjectMember(id)->Importance(IMPORTANCES[id]);
  data.setIPramoCompositingModel(RenderSetup::createImportanceModel(1.5, 0.8));
  assignPipelines(data, n_Case.codes);
  share.plane = planeOf(n_Case);
  lightScene(data, *share.plane);

  // The machine shares the plane with the Share, which is how frameOf sees the direction after the
  // cast. The background is not black, so a row that no band delivers stays zero in the assembled
  // picture and shows up even where rays miss the head.
  share.machine = std::make_shared<RenderMachineSW>(share.data, share.plane, Color(20, 30, 200), nullptr);
  RenderMachineSW& machine = *share.machine;
  machine.TwoLevelRendering(n_Case.mode != Mode::Normal);
  machine.ImportanceDrivenRendering(n_Case.mode == Mode::Importance);
  machine.SampingDistance(n_Case.sampling);
  machine.GradientEstimationMode(static_cast<int8_t>(n_Case.gradientMethod));
  machine.setThreadCount(2);
  if (n_Case.plain) machine.setCastingOptions(CastingOptions::plain());
  machine.setRowSelection(n_Band);
  return share;
}

// To be called after the cast. It copies the picture, the direction and the histograms, so the
// result no longer depends on the machine. With a part it also scans the grid, which keeps the
// whole volume's coordinates although only a part is loaded.
Frame frameOf(const Share& n_Share, const Case& n_Case, const std::optional<VolumePart>& n_Part) {
  const VolumeData& data = *n_Share.data;
  Frame frame{*n_Share.machine->getFrameBuffer(), *n_Share.plane->ViewDirection(), {}, 0};
  for (uint16_t id = 0; id < data.ObjectCount(); ++id)
    frame.histograms.push_back(data.getObjectMember(id)->DensityHistogram().HistogramValues());
  if (n_Part) {
    const auto& grid = data.VoxelDataset();
    for (uint16_t z = 0; z < n_Case.dims[2]; ++z)
      for (uint16_t y = 0; y < n_Case.dims[1]; ++y)
        for (uint16_t x = 0; x < n_Case.dims[0]; ++x) {
          // Words and gradients are held against boxes of their own, since a part may keep the two
          // for different ranges. A voxel that breaks both rules counts once.
          const auto g = grid.getVoxelGradient(x, y, z);
          const bool word = grid.getVoxelData(x, y, z) != 0 && !n_Part->Voxels.contains(x, y, z);
          const bool gradient =
              (g[0] != 0.0f || g[1] != 0.0f || g[2] != 0.0f) && !n_Part->Gradients.contains(x, y, z);
          frame.touchedOutside += (word || gradient) ? 1 : 0;
        }
  }
  return frame;
}

// Compares bytes, which is stricter than ==: 0.0 and -0.0 differ here.
bool sameBits(const Vector3& a, const Vector3& b) {
  const double av[3] = {a.X(), a.Y(), a.Z()}, bv[3] = {b.X(), b.Y(), b.Z()};
  return std::memcmp(av, bv, sizeof av) == 0;
}

class RowBandsFrame : public testing::TestWithParam<Case> {};

TEST_P(RowBandsFrame, BandsOverTheirPartsGiveTheWholeFrame) {
  const Case& c = GetParam();
  const HeadFiles files(c.dims);
  // The reference: no part and no band, so this machine loads the whole volume and casts all rows.
  const Share one = prepare(files, c, std::nullopt, {});
  one.machine->start_Raycasting();
  const Frame whole = frameOf(one, c, std::nullopt);
  ASSERT_GT(whole.bytes.size(), 0u);
  // A picture with something in it, not a frame of background.
  std::set<uint32_t> colours;
  // Packs a pixel into one number to count distinct colours; the background (20, 30, 200) becomes
  // 0x141EC8.
  for (size_t k = 0; k + 2 < whole.bytes.size(); k += 3)
    colours.insert(uint32_t{whole.bytes[k]} << 16 | uint32_t{whole.bytes[k + 1]} << 8 | whole.bytes[k + 2]);
  EXPECT_GT(colours.size(), 8u);

  const auto plane = planeOf(c);
  // The measurement needs only the plane, the volume's sides and the step, no voxels, so the bands
  // are known before any part is loaded. It serves all four splits.
  const auto rows = RowBands::measure(*plane, RenderMachineSW::resolutionOf(*plane), c.dims, c.sampling);
  // A single part is tested as well: it goes through the same band and part code, so a fault there
  // shows without any split.
  for (int parts = 1; parts <= 4; ++parts) {
    SCOPED_TRACE(std::to_string(parts) + " parts");
    const auto bands = RowBands::split(rows, parts);
    std::vector<uint8_t> assembled(whole.bytes.size(), 0);
    std::vector<std::vector<int32_t>> histograms(whole.histograms.size(),
                                                 std::vector<int32_t>(whole.histograms[0].size(), 0));
    std::vector<Share> shares;
    std::vector<VolumePart> volumeParts;
    for (int k = 0; k < parts; ++k) {
      const auto& band = bands[static_cast<size_t>(k)];
      volumeParts.push_back(
          VolumePart::forSamples(RowBands::sampleBox(rows, band, c.dims), c.dims, k, parts));
      shares.push_back(prepare(files, c, volumeParts.back(), {band}));
    }
    // Importance casting needs the footprint beyond a band's own rows, because an important object
    // also cuts away what lies in front of rays beside its projection. So the two passes are run
    // by hand: all footprints first, then the exchange, then the casts. start_Raycasting would run
    // both passes at once and leave no room for the exchange.
    if (c.mode == Mode::Importance) {
      // Each machine walks the footprint of its rows; the others' rows come from them.
      std::vector<std::shared_ptr<RenderMachineSW::Footprint>> footprints;
      for (int k = 0; k < parts; ++k)
        footprints.push_back(shares[static_cast<size_t>(k)].machine->generateFootprint());
      // Each machine receives the rows of each other one, 12 transfers for four parts. Only the
      // sender's own band is packed, so rows it has already received are not passed on.
      for (int k = 0; k < parts; ++k)
        for (int other = 0; other < parts; ++other)
          if (other != k)
            FootprintRows::unpack(FootprintRows::pack(*footprints[static_cast<size_t>(other)],
                                                      bands[static_cast<size_t>(other)]),
                                  *footprints[static_cast<size_t>(k)]);
      for (int k = 0; k < parts; ++k)
        shares[static_cast<size_t>(k)].machine->do_ImportanceDrivenRayCasting(
            footprints[static_cast<size_t>(k)]);
    } else {
      for (auto& share : shares) share.machine->start_Raycasting();
    }
    for (int k = 0; k < parts; ++k) {
      const auto& band = bands[static_cast<size_t>(k)];
      const VolumePart& part = volumeParts[static_cast<size_t>(k)];
      const Frame share = frameOf(shares[static_cast<size_t>(k)], c, part);
      // A band covers the rows from First up to but not including Last. At 69 bytes a row, rows 5
      // to 10 (First 5, Last 11) are the bytes 345 to 758; an empty band copies nothing.
      const size_t rowBytes = 3 * static_cast<size_t>(RESOLUTION);
      std::copy(share.bytes.begin() + static_cast<std::ptrdiff_t>(band.First * rowBytes),
                share.bytes.begin() + static_cast<std::ptrdiff_t>(band.Last * rowBytes),
                assembled.begin() + static_cast<std::ptrdiff_t>(band.First * rowBytes));
      EXPECT_TRUE(sameBits(share.directionAfter, whole.directionAfter)) << "part " << k;
      // The sum matches the whole volume's histogram only if each voxel is counted by exactly one
      // part, even where the voxels of neighbouring parts overlap.
      for (size_t id = 0; id < histograms.size(); ++id)
        for (size_t d = 0; d < histograms[id].size(); ++d) histograms[id][d] += share.histograms[id][d];
      // Nothing beyond the part is read: the grid outside it stays zero.
      EXPECT_EQ(share.touchedOutside, 0u) << "part " << k;
    }
    EXPECT_EQ(firstDifference(assembled, whole.bytes), "");
    EXPECT_EQ(histograms, whole.histograms);
  }
}

const std::vector<int8_t> ALLCODES = {0, 1, 2, 3, 4, 5, 6};

// No name generator is given, so googletest numbers the cases and reordering them renames the
// tests. Together they cover straight, turned and zoomed views, stored and estimated gradients,
// the three casting modes, and the caster with and without its shortcuts.
INSTANTIATE_TEST_SUITE_P(
    Scenes, RowBandsFrame,
    testing::Values(
        Case{"along x, Phong DVR", {22, 26, 19}, View::X, 0, 0, Mode::Normal, {0}, 1, true, 0.7, false},
        Case{"along y, tone LMIP", {22, 26, 19}, View::Y, 0, 0, Mode::Normal, {5}, 0, true, 0.7, false},
        Case{"along z, tone DVR", {22, 26, 19}, View::Z, 0, 0, Mode::Normal, {4}, 1, true, 0.5, false},
        Case{"turned, MIP LMIP",
             {22, 26, 19},
             View::Turned,
             0.6,
             0.35,
             Mode::Normal,
             {1},
             1,
             true,
             0.7,
             false},
        Case{"turned, contour DVR, estimated",
             {22, 26, 19},
             View::Turned,
             2.2,
             -0.9,
             Mode::Normal,
             {2},
             0,
             false,
             0.6,
             false},
        Case{"turned, tone LMIP",
             {22, 26, 19},
             View::Turned,
             -0.4,
             1.3,
             Mode::Normal,
             {5},
             1,
             true,
             0.7,
             false},
        Case{"turned, TF MIP", {22, 26, 19}, View::Turned, 1.0, 0.2, Mode::Normal, {6}, 1, true, 0.7, false},
        Case{"zoomed in, Phong DVR, 4D estimated",
             {22, 26, 19},
             View::Zoomed,
             0.3,
             0.3,
             Mode::Normal,
             {0},
             1,
             false,
             0.7,
             false},
        Case{"two-level, every code",
             {22, 26, 19},
             View::Turned,
             0.8,
             -0.5,
             Mode::TwoLevel,
             ALLCODES,
             1,
             true,
             0.7,
             false},
        Case{"two-level along x, estimated",
             {22, 26, 19},
             View::X,
             0,
             0,
             Mode::TwoLevel,
             {0, 3, 4, 1},
             0,
             false,
             0.7,
             false},
        Case{"importance along z",
             {22, 26, 19},
             View::Z,
             0,
             0,
             Mode::Importance,
             {0, 2, 4, 0},
             1,
             true,
             0.7,
             false},
        Case{"importance turned, every code",
             {22, 26, 19},
             View::Turned,
             0.5,
             0.4,
             Mode::Importance,
             ALLCODES,
             1,
             true,
             0.7,
             false},
        Case{"plain caster, turned Phong DVR",
             {22, 26, 19},
             View::Turned,
             0.7,
             0.2,
             Mode::Normal,
             {0},
             1,
             true,
             0.7,
             true},
        Case{"plain caster, importance",
             {22, 26, 19},
             View::Turned,
             -0.3,
             0.6,
             Mode::Importance,
             {0, 1, 0, 2},
             1,
             true,
             0.8,
             true}));

TEST(RowBands, SplitEvensTheCostOutInRowOrder) {
  std::vector<RowBands::Row> rows(10);
  // The costs add up to 108. Rows 0 to 4 cost 4 + 50 = 54 and so do rows 5 to 9, so the cut falls
  // between the two expensive rows.
  const int64_t costs[] = {1, 1, 1, 1, 50, 50, 1, 1, 1, 1};
  for (size_t j = 0; j < rows.size(); ++j) rows[j].Cost = costs[j];
  const auto bands = RowBands::split(rows, 2);
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_EQ(bands[0].First, 0);
  EXPECT_EQ(bands[0].Last, 5);
  EXPECT_EQ(bands[1].First, 5);
  EXPECT_EQ(bands[1].Last, 10);
  // More parts than rows: some bands are empty, and together they still hold every row once.
  const auto many = RowBands::split(std::vector<RowBands::Row>(3, RowBands::Row{1}), 5);
  ASSERT_EQ(many.size(), 5u);
  // Each band must begin where the one before it ended, which rules out gaps and overlaps; ending
  // at 3 then proves that no row is lost.
  int32_t next = 0;
  for (const auto& band : many) {
    EXPECT_EQ(band.First, next);
    EXPECT_GE(band.Last, band.First);
    next = band.Last;
  }
  EXPECT_EQ(next, 3);
}

TEST(RowBands, AStandardViewsBandReadsASlab) {
  const Dimensions dims{40, 30, 20};
  const auto plane = RenderSetup::createStandardView(RenderSetup::StandardView::AlongZ, dims, 30);
  const auto rows = RowBands::measure(*plane, 30, dims, 1.0);
  const auto bands = RowBands::split(rows, 4);
  // Voxels shared by neighbouring parts are counted once per part, so the sum may exceed the
  // volume's 24000 voxels; the limit below is 48000.
  uint64_t voxels = 0;
  for (const auto& band : bands) {
    const VoxelBox box = RowBands::sampleBox(rows, band, dims);
    // Rows run along y in this view: every band reads the whole depth and the width its rays
    // cover (the outermost rays miss the clipping box), a slab of y.
    EXPECT_LE(box.Lower[0], 1);
    EXPECT_EQ(box.Upper[0], 39);
    EXPECT_EQ(box.Lower[2], 0);
    EXPECT_EQ(box.Upper[2], 19);
    // A quarter of the 30 rows spans roughly 7 or 8 voxels of y; the limit of 15 leaves room for
    // uneven bands and the neighbours that interpolation reads, yet fails if a band asks for the
    // whole height.
    EXPECT_LT(box.Upper[1] - box.Lower[1], 15);
    voxels += VolumePart::forSamples(box, dims, 0, 4).Voxels.voxelCount();
  }
  // The four parts together hold not much more than the volume once.
  EXPECT_LT(voxels, 2 * uint64_t{40} * 30 * 20);
}

}  // namespace
}  // namespace Pramo::Testing
