/*
 * Checks how densities and object IDs are read between voxels, by nearest neighbour and by
 * trilinear weighting. Small 4 × 4 × 4 volumes are filled from functions, so the expected values
 * can be worked out by hand. Helpers compute the surrounding cell's bounds as the caller must,
 * then pass them with the position to the interpolator. Densities may come out blended, whereas
 * IDs are labels and have to equal that of a corner.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/InterpolationSW.h"
#include "support/Volumes.h"

using Pramo::Tools::Vector3;
using Pramo::Volume::DataStructures::VolumeData;
using Pramo::VolumeRenderer::RenderPrimitives::RaySample;
using Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations::InterpolationSW;

namespace {

constexpr uint8_t NN = InterpolationSW::BY_NEARESTNEIGHBOUR;
constexpr uint8_t TRI = InterpolationSW::BY_TRILINIEAR;

/// A 4³ volume whose voxel (x, y, z) gets the density and object the functions give.
VolumeData makeVolume(const Pramo::Testing::DensityOf& n_Density,
                      const Pramo::Testing::DensityOf& n_ObjectID) {
  return Pramo::Testing::gridOf({4, 4, 4}, n_Density, n_ObjectID);
}

/// The bounds the casters pass for a position: floor, ceil, and floor + 1 for whole numbers.
struct Bounds {
  double xd, xu, yd, yu, zd, zu;
};
Bounds boundsOf(const Vector3& p) {
  // A position of 1.3 gives the bounds 1 and 2, and a whole 2 gives 2 and 3, so the cell is one
  // voxel wide in either case and the upper corner gets weight zero for a whole number.
  const auto up = [](double v) { return std::floor(v) == std::ceil(v) ? std::floor(v) + 1 : std::ceil(v); };
  return {std::floor(p.X()), up(p.X()), std::floor(p.Y()), up(p.Y()), std::floor(p.Z()), up(p.Z())};
}

uint16_t density(uint8_t mode, const VolumeData& data, const Vector3& p) {
  const Bounds b = boundsOf(p);
  return InterpolationSW().interpolate_Density(mode, RaySample(p), data, b.xd, b.xu, b.yd, b.yu, b.zd, b.zu);
}

uint16_t objectID(uint8_t mode, const VolumeData& data, const Vector3& p) {
  const Bounds b = boundsOf(p);
  return InterpolationSW().interpolate_ObjectID(mode, RaySample(p), data, b.xd, b.xu, b.yd, b.yu, b.zd, b.zu);
}

// Fills whichever channel a test does not look at with zeros.
const auto none = [](int, int, int) -> uint16_t { return 0; };

}  // namespace

TEST(InterpolationSWTest, DensityCases) {
  // Two constant layers with the step between z = 1 and z = 2. The blend then depends on z alone:
  // at 1.25 it is 0.75 · 100 + 0.25 · 200 = 125, whatever x and y are.
  const auto layersZ = [](uint16_t low, uint16_t high) {
    return [=](int, int, int z) -> uint16_t { return z <= 1 ? low : high; };
  };
  const struct {
    const char* what;
    std::function<uint16_t(int, int, int)> field;
    Vector3 position;
    // The two modes round differently. Trilinear results round halves to even, so 1.5 and 2.5 both
    // give 2, while nearest neighbour takes the lower voxel on a tie. On the linear ramp the blend
    // is 150.75, which rounds to 151.
    uint16_t trilinear, nearest;
  } cases[] = {
      {"quarter way from 100 to 200", layersZ(100, 200), Vector3(1.3, 1.7, 1.25), 125, 100},
      {"three quarters from 100 to 200", layersZ(100, 200), Vector3(1.3, 1.7, 1.75), 175, 200},
      {"middle of 1 and 2 rounds to 2", layersZ(1, 2), Vector3(1.5, 1.5, 1.5), 2, 1},
      {"middle of 2 and 3 rounds to 2", layersZ(2, 3), Vector3(1.5, 1.5, 1.5), 2, 2},
      {"middle of 3 and 4 rounds to 4", layersZ(3, 4), Vector3(1.5, 1.5, 1.5), 4, 3},
      {"on a voxel of a ramp", [](int x, int y, int z) -> uint16_t { return x + 4 * y + 16 * z; },
       Vector3(2, 1, 3), 2 + 4 + 48, 2 + 4 + 48},
      {"linear ramp is exact", [](int x, int y, int z) -> uint16_t { return 100 * x + 10 * y + z; },
       Vector3(1.25, 2.5, 0.75), 125 + 25 + 1, 100 + 20 + 1},
  };
  for (const auto& c : cases) {
    const VolumeData data = makeVolume(c.field, none);
    EXPECT_EQ(density(TRI, data, c.position), c.trilinear) << c.what;
    EXPECT_EQ(density(NN, data, c.position), c.nearest) << c.what;
  }
}

TEST(InterpolationSWTest, NearestNeighbourTiesGoToTheLowerCorner) {
  const VolumeData data =
      makeVolume([](int x, int y, int z) -> uint16_t { return 1 + x + 4 * y + 16 * z; }, none);
  // Each voxel holds a different value, so the result identifies the corner chosen. Here it is (1,
  // 2, 0), giving 1 + 1 + 8 = 10.
  EXPECT_EQ(density(NN, data, Vector3(1.5, 2.2, 0.1)), 1 + 1 + 8);        // halfway in x: lower x
  EXPECT_EQ(density(NN, data, Vector3(1.5, 1.5, 1.5)), 1 + 1 + 4 + 16);   // cell centre: corner 0
  EXPECT_EQ(density(NN, data, Vector3(1.51, 1.5, 1.5)), 1 + 2 + 4 + 16);  // just past: upper x
}

TEST(InterpolationSWTest, ObjectIDCases) {
  // In trilinear mode the IDs are blended and rounded, and then the corner ID closest to that
  // value wins. For 0 and 3 halfway, 1.5 rounds to 2, which is 1 away from 3 but 2 away from 0, so
  // the result is 3 although nearest neighbour gives 0.
  const auto layersZ = [](uint16_t low, uint16_t high) {
    return [=](int, int, int z) -> uint16_t { return z <= 1 ? low : high; };
  };
  const struct {
    const char* what;
    std::function<uint16_t(int, int, int)> ids;
    Vector3 position;
    uint16_t trilinear, nearest;
  } cases[] = {
      {"0 and 3 halfway: v = 2, nearest ID 3", layersZ(0, 3), Vector3(1.5, 1.5, 1.5), 3, 0},
      {"1 and 2 halfway: v = 2", layersZ(1, 2), Vector3(1.5, 1.5, 1.5), 2, 1},
      {"0 and 4 halfway: v = 2, equal differences, corner 0 wins", layersZ(0, 4), Vector3(1.5, 1.5, 1.5), 0,
       0},
      {"0 and 15, mostly 15", layersZ(0, 15), Vector3(1.2, 1.2, 1.9), 15, 15},
      {"on a voxel", [](int x, int y, int) -> uint16_t { return (x + y) % 16; }, Vector3(3, 2, 1), 5, 5},
  };
  for (const auto& c : cases) {
    // The density is a constant 7, an ID that no case expects, so reading the wrong channel would
    // show up.
    const VolumeData data = makeVolume([](int, int, int) -> uint16_t { return 7; }, c.ids);
    EXPECT_EQ(objectID(TRI, data, c.position), c.trilinear) << c.what;
    EXPECT_EQ(objectID(NN, data, c.position), c.nearest) << c.what;
  }
}

TEST(InterpolationSWTest, TrilinearObjectIDIsAlwaysACornerID) {
  // IDs 1 and 9 in a checkerboard: the weighted value lies between, but only 1 or 9 may come out.
  const VolumeData data =
      makeVolume(none, [](int x, int y, int z) -> uint16_t { return (x + y + z) % 2 ? 9 : 1; });
  // The three different fractions give the corners uneven weights while the position stays inside
  // the cell from 1 to 2.
  for (double t : {0.1, 0.3, 0.5, 0.7, 0.9}) {
    const uint16_t id = objectID(TRI, data, Vector3(1 + t, 1 + t / 2, 1 + t / 3));
    EXPECT_TRUE(id == 1 || id == 9) << "t " << t << " gave " << id;
  }
}

TEST(InterpolationSWTest, OutsideTheGridReadsZero) {
  const VolumeData data =
      makeVolume([](int, int, int) -> uint16_t { return 100; }, [](int, int, int) -> uint16_t { return 3; });
  // The highest index is 3, so the corners at x = 4 count as 0: 0.5 · 100 + 0.5 · 0 = 50. Values
  // therefore fade out at the border.
  EXPECT_EQ(density(TRI, data, Vector3(3.5, 1, 1)), 50);  // half the cell lies at x = 4
  // The tie at 3.5 goes to voxel 3, still inside the grid. At 3.75 the nearest voxel is 4, which
  // reads as 0.
  EXPECT_EQ(density(NN, data, Vector3(3.5, 1, 1)), 100);
  EXPECT_EQ(density(NN, data, Vector3(3.75, 1, 1)), 0);
  EXPECT_EQ(objectID(NN, data, Vector3(3.75, 1, 1)), 0);
  EXPECT_EQ(density(TRI, data, Vector3(3.5, 3.5, 3.5)), 12);  // 12.5 rounded to even: only corner 0 inside
}

TEST(InterpolationSWTest, BoundsUseTheLow16Bits) {
  const VolumeData data = makeVolume([](int x, int, int) -> uint16_t { return 10 * (x + 1); }, none);
  const RaySample s(Vector3(65537.25, 1, 1));
  // 65537 → voxel 1, 65538 → voxel 2.
  EXPECT_EQ(InterpolationSW().interpolate_Density(NN, s, data, 65537, 65538, 1, 2, 1, 2), 20);
  EXPECT_EQ(InterpolationSW().interpolate_Density(TRI, s, data, 65537, 65538, 1, 2, 1, 2),
            22);  // 22.5 to even
}

TEST(InterpolationSWTest, UnknownModeGivesZero) {
  const VolumeData data =
      makeVolume([](int, int, int) -> uint16_t { return 100; }, [](int, int, int) -> uint16_t { return 3; });
  // The volume holds 100 and 3 throughout, so a zero can only come from the unknown mode.
  for (uint8_t mode : {uint8_t{2}, uint8_t{255}}) {
    EXPECT_EQ(density(mode, data, Vector3(1.5, 1.5, 1.5)), 0) << int(mode);
    EXPECT_EQ(objectID(mode, data, Vector3(1.5, 1.5, 1.5)), 0) << int(mode);
  }
}

TEST(InterpolationSWTest, CellCornerOrder) {
  const InterpolationSW::Cell cell(Vector3(1.25, 2.5, 3.75), 1, 2, 2, 3, 3, 4);
  // The corner number is a bit pattern: bit 0 selects upper x, bit 1 upper y and bit 2 upper z.
  // Corner 5, binary 101, is therefore (2, 2, 4).
  const int expected[8][3] = {{1, 2, 3}, {2, 2, 3}, {1, 3, 3}, {2, 3, 3},
                              {1, 2, 4}, {2, 2, 4}, {1, 3, 4}, {2, 3, 4}};
  double total = 0;
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(cell.column(k), expected[k][0]) << k;
    EXPECT_EQ(cell.row(k), expected[k][1]) << k;
    EXPECT_EQ(cell.depth(k), expected[k][2]) << k;
    total += cell.weight(k);
  }
  // The weights must sum to one, or a constant field would come out brighter or darker than it is.
  EXPECT_DOUBLE_EQ(total, 1.0);
  // Each lower corner is weighted by one minus the fraction: 0.75 in x, 0.5 in y, 0.25 in z.
  // Corner 7 uses the fractions themselves.
  EXPECT_EQ(cell.weight(0), 0.75 * 0.5 * 0.25);
  EXPECT_EQ(cell.weight(7), 0.25 * 0.5 * 0.75);
  EXPECT_EQ(cell.nearestCorner(), 4);  // lower x, tie in y goes low, upper z
}
