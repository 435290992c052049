// The voxel order follows the direction cosines: the same anatomy lands the same way whatever
// order and direction a file stores it in.
#include <gtest/gtest.h>

#include "ImportFixtures.h"
#include "import/Orientation.h"

namespace {

using namespace Pramo;
using namespace Pramo::Testing;
using Import::AxisOrder;
using Direction = std::array<std::array<double, 3>, 3>;

struct OrderCase {
  const char* name;
  Direction direction;
  std::array<int, 3> source;
  std::array<bool, 3> reversed;
};

// Patient axes: left, posterior, superior. Pramo: x left, y inferior, z posterior.
const OrderCase ORDERS[] = {
    {"LPS identity", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 2, 1}, {false, true, false}},
    {"RAS, a standard NIfTI head", {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}}, {0, 2, 1}, {true, true, true}},
    {"RAI", {{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}, {0, 2, 1}, {true, false, true}},
    {"axial slices stored as coronal",
     {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}},
     {0, 1, 2},
     {false, false, false}},
    {"sagittal", {{{0, 1, 0}, {0, 0, -1}, {1, 0, 0}}}, {2, 1, 0}, {false, false, false}},
    {"sagittal flipped", {{{0, -1, 0}, {0, 0, 1}, {-1, 0, 0}}}, {2, 1, 0}, {true, true, true}},
};

class AxisOrders : public ::testing::TestWithParam<OrderCase> {};

TEST_P(AxisOrders, TakeTheNearestPatientAxis) {
  const auto order = AxisOrder::fromDirection(GetParam().direction);
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(order.source(a), GetParam().source[a]) << "grid axis " << a;
    EXPECT_EQ(order.reversed(a), GetParam().reversed[a]) << "grid axis " << a;
  }
  EXPECT_EQ(order.obliqueDegrees(), 0.0);
  EXPECT_TRUE(order.directionUsable());
}

INSTANTIATE_TEST_SUITE_P(Import, AxisOrders, ::testing::ValuesIn(ORDERS),
                         [](const ::testing::TestParamInfo<OrderCase>& info) {
                           return caseName(info.param.name);
                         });

TEST(AxisOrder, TakesObliqueAxesAsTheNearestAndSaysByHowMuch) {
  const double c = std::cos(0.3), s = std::sin(0.3);  // 17.19 degrees about the superior axis
  const auto order = AxisOrder::fromDirection({{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}});
  EXPECT_EQ(order.source(0), 0);
  EXPECT_EQ(order.source(2), 1);
  EXPECT_NEAR(order.obliqueDegrees(), 17.1887, 1e-3);
  EXPECT_NE(order.describe().find("oblique, up to 17.2 degrees"), std::string::npos) << order.describe();
}

TEST(AxisOrder, KeepsTheStoredOrderForUnusableDirections) {
  const double nan = std::nan("");
  for (const Direction& d :
       {Direction{{{nan, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, Direction{{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}}}) {
    const auto order = AxisOrder::fromDirection(d);
    EXPECT_FALSE(order.directionUsable());
    for (int a = 0; a < 3; ++a) {
      EXPECT_EQ(order.source(a), a);
      EXPECT_FALSE(order.reversed(a));
    }
  }
}

/// The file's voxels for an anatomy given in Pramo's grid: voxel (i, j, k) lies at patient
/// position origin + i·d0 + j·d1 + k·d2 (in voxel steps), which is a grid position.
TestImage storedAs(const TestImage& n_Grid, const Direction& n_Direction) {
  // The anatomy: n_Grid.values by grid index (x left, y inferior, z posterior), n_Grid.size = X, Y, Z.
  const auto order = AxisOrder::fromDirection(n_Direction);
  TestImage file;
  file.direction = n_Direction;
  for (int a = 0; a < 3; ++a) file.size[order.source(a)] = n_Grid.size[a];
  file.values.resize(n_Grid.values.size());
  for (uint64_t k = 0; k < file.size[2]; ++k)
    for (uint64_t j = 0; j < file.size[1]; ++j)
      for (uint64_t i = 0; i < file.size[0]; ++i) {
        const std::array<uint64_t, 3> index = {i, j, k};
        std::array<uint64_t, 3> grid{};
        for (int a = 0; a < 3; ++a) {
          const uint64_t at = index[order.source(a)];
          grid[a] = order.reversed(a) ? n_Grid.size[a] - 1 - at : at;
        }
        file.values[i + file.size[0] * (j + file.size[1] * k)] =
            n_Grid.values[grid[0] + n_Grid.size[0] * (grid[1] + n_Grid.size[1] * grid[2])];
      }
  return file;
}

TEST(Orientation, LandsAnAsymmetricVolumeTheSameWayInEveryDirection) {
  // A grid with a marker in one corner: x = 0 (patient's right), y = 0 (top), z = 0 (front).
  TestImage grid;
  grid.size = {6, 5, 4};
  for (uint64_t z = 0; z < 4; ++z)
    for (uint64_t y = 0; y < 5; ++y)
      for (uint64_t x = 0; x < 6; ++x)
        grid.values.push_back(x == 0 && y == 0 && z == 0 ? 1000.0 : 3.0 * x + 5.0 * y + 11.0 * z);
  TempDir dir;
  std::string reference;
  int n = 0;
  for (const OrderCase& c : ORDERS) {
    const TestImage file = storedAs(grid, c.direction);
    for (const char* ending : {".nii", ".nrrd", ".mha"}) {
      const std::string path = dir.file("vol" + std::to_string(n++) + ending);
      writeWithItk(path, file);
      const auto volume = importOrFail(path);
      EXPECT_EQ(volume.dimensions, (Volume::DataStructures::Dimensions{6, 5, 4})) << c.name << ending;
      EXPECT_EQ(volume.density(0), 4095) << c.name << ending << ": the marker is not at grid (0, 0, 0)";
      if (reference.empty()) reference = volume.volumeFileBytes();
      EXPECT_TRUE(volume.volumeFileBytes() == reference) << c.name << ending;
    }
  }
}

TEST(Orientation, AlignsAVolumeAndItsLabelMapStoredAlike) {
  TempDir dir;
  const Direction ras = {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};
  TestImage volume = asymmetricVolume();
  volume.direction = ras;
  TestImage labels = volume;
  for (uint64_t k = 0; k < 3; ++k)
    for (uint64_t j = 0; j < 4; ++j)
      for (uint64_t i = 0; i < 5; ++i)
        labels.values[i + 5 * (j + 4 * k)] = (i == 4 && j == 0 && k == 2) ? 9 : 0;
  writeWithItk(dir.file("vol.nii"), volume);
  writeWithItk(dir.file("labels.nii"), labels, PixelKind::UInt8);
  Import::ImportOptions options;
  options.labelMap = dir.file("labels.nii");
  const auto imported = importOrFail(dir.file("vol.nii"), options);
  ASSERT_TRUE(imported.labels);
  // Index (4, 0, 2): i reversed gives x = 0, k reversed gives y = 0, j reversed gives z = 3.
  const auto& d = imported.dimensions;
  const size_t voxel = size_t{3} * d[0] * d[1];
  EXPECT_EQ(imported.labels->objectOfVoxel()[voxel], 1);
  EXPECT_EQ(imported.density(voxel), minMaxDensity(volume.at(4, 0, 2), -50, 327));
}

}  // namespace
