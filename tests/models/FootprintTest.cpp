/*
 * Checks Footprint, which records for every pixel the objects its ray meets and derives a cutaway
 * around the most important one. createFootprint fills one pixel's list by walking from the ray's
 * exit point towards the viewer. calculateDistanceArray then needs those lists to build a distance
 * field around the important object's projection, and calculateDistanceOfNewStartingPoint and
 * modifyGradient turn the result into ray starts and wall normals. −MAX marks a missing value
 * throughout. The last large tests compare the optimised walk and ring search with plain versions
 * written out in the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/EmptySpaceMap.h"
#include "engine/ImagePlane.h"
#include "engine/InterpolationSW.h"
#include "engine/RaySample.h"
#include "math/Error.h"
#include "math/Matrix4.h"
#include "math/Vector4.h"
#include "models/Footprint.h"
#include "support/Volumes.h"
#include "volume/VolumeData.h"

namespace {

using Pramo::Tools::Matrix4;
using Pramo::Tools::Vector3;
using Pramo::Volume::DataStructures::VolumeData;
using Pramo::VolumeRenderer::RenderPrimitives::Footprint;
using Pramo::VolumeRenderer::RenderPrimitives::ImagePlane;

// Its negative is the "no value" mark for depths and field entries. It is assigned and never
// computed, so comparing with == is exact.
constexpr double MAX = std::numeric_limits<double>::max();
const double SQRT2 = std::sqrt(2.0);
// The plane lies at z = −2 looking along +z: the depth of a point is z + 2.
constexpr double PLANE_Z = -2.0;

using IdOf = std::function<uint16_t(int x, int y, int z)>;

// A W × H × D volume whose voxel (x, y, z) belongs to idOf(x, y, z); objects 1… get the given
// importances (object 0, the general object, importance n_GeneralImportance).
struct Scene {
  // W, H and D are declared before data and plane and are already set when the constructor body
  // builds those two from them.
  int W, H, D;
  std::shared_ptr<VolumeData> data;
  std::shared_ptr<ImagePlane> plane;

  // The position in n_Importances decides the ID: the first entry becomes object 1, because the
  // general object is pushed first as number 0. An importance needs no voxel behind it; idOf alone
  // decides which objects appear in the volume.
  Scene(int n_W, int n_H, int n_D, const std::vector<uint16_t>& n_Importances, const IdOf& idOf,
        uint16_t n_GeneralImportance = 0)
      : W(n_W), H(n_H), D(n_D) {
    const auto w = static_cast<uint16_t>(W), h = static_cast<uint16_t>(H), d = static_cast<uint16_t>(D);
    std::vector<Pramo::Testing::SceneObject> objects = {{"Allgemein", n_GeneralImportance, nullptr}};
    for (uint16_t importance : n_Importances) objects.push_back({"object", importance, nullptr});
    // Each voxel gets the same density, 100, so the results of these tests can differ only through
    // the object IDs.
    data = Pramo::Testing::segmentedDataSet({w, h, d}, objects, [&](int x, int y, int z) {
      return std::pair<uint16_t, uint16_t>{100, idOf(x, y, z)};
    });
    // The plane spans W by H units for W pixels per row, so one pixel covers one voxel column.
    // data has to exist by now, as its dimensions are passed in.
    plane = std::make_shared<ImagePlane>(Vector3(0, H, PLANE_Z), Vector3(W, H, PLANE_Z),
                                         Vector3(0, 0, PLANE_Z), Vector3(W, 0, PLANE_Z),
                                         static_cast<int16_t>(W), Vector3(0, 0, 1), data->VolumeDimension());
  }

  /// Every pixel's ray runs along +z through its voxel column; `hit` chooses the pixels that meet the volume.
  std::unique_ptr<Footprint> footprint(const std::function<bool(int, int)>& hit = [](int, int) {
    return true;
  }) const {
    // The walk starts at z = D − 1 and takes D samples one unit apart, ending at z = 0. Pixels
    // refused by hit get no call at all, so their entries stay absent.
    auto fp = std::make_unique<Footprint>(W, H, plane, 1.0, data);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (hit(x, y)) fp->createFootprint(x, y, Vector3(x, y, D - 1), D, 0);
    return fp;
  }
};

TEST(Footprint, ListHoldsEveryObjectOnceFromTheBackWithRearmostDepths) {
  // From the viewer: general (z 0–1), A (z 2–3), B (z 4–5), general (z 6–9).
  Scene scene(1, 1, 10, {5, 10}, [](int, int, int z) -> uint16_t {
    if (z >= 2 && z <= 3) return 1;
    if (z >= 4 && z <= 5) return 2;
    return 0;
  });
  // All depths in these tests are written as z + 2; this confirms that the plane measures them
  // that way before anything relies on it.
  ASSERT_EQ(scene.plane->calculateDistance(Vector3(0, 0, 0)), -PLANE_Z);
  auto fp = scene.footprint();
  const auto list = fp->getFootprintArrayList(0, 0);
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 3u);
  // Coming from z = 9, the walk meets object 0 at depth 11, object 2 at 7 and object 1 at 5. The
  // general object shows up again at z = 1 but is already listed, so its rearmost depth stands and
  // the list has three entries, not four.
  const std::vector<std::tuple<uint16_t, int16_t, double>> expected = {
      {0, 0, 9 + 2.0}, {2, 10, 5 + 2.0}, {1, 5, 3 + 2.0}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ((*list)[i].getObjectID(), std::get<0>(expected[i])) << i;
    EXPECT_EQ((*list)[i].getImportance(), std::get<1>(expected[i])) << i;
    EXPECT_DOUBLE_EQ((*list)[i].getDistance(), std::get<2>(expected[i])) << i;
  }
  EXPECT_EQ(fp->getObjectIDWithMaxImportance(), 2);
  // The most important object on this ray is B.
  EXPECT_DOUBLE_EQ(fp->calculateDepthOfObjectWithMaxImpAlongFootprintAL(0, 0), 7.0);
}

TEST(Footprint, MaximumImportanceObject) {
  struct Case {
    std::string description;
    uint16_t general;
    std::vector<uint16_t> importances;
    // Signed, as it is compared with a getter that can also return NOOBJECT.
    int16_t expected;
  };
  for (const Case& c : {Case{"highest", 0, {3, 9, 4}, 2}, Case{"tie_lowest_id_wins", 0, {7, 7}, 1},
                        Case{"general_only", 0, {}, 0}, Case{"general_most_important", 20, {7, 7}, 0}}) {
    SCOPED_TRACE(c.description);
    Scene scene(
        1, 1, 1, c.importances, [](int, int, int) -> uint16_t { return 0; }, c.general);
    // No createFootprint call is made and each voxel belongs to object 0, so the answer must come
    // from the object table. With importances 3, 9 and 4 it is object 2; with 7 and 7 the lower ID
    // wins.
    Footprint fp(1, 1, scene.plane, 1.0, scene.data);
    EXPECT_EQ(fp.getObjectIDWithMaxImportance(), c.expected);
  }
  // A volume built from dimensions alone has no objects to choose from. The distance pass must
  // cope with that and leave every value at −MAX.
  auto empty = std::make_shared<VolumeData>(Pramo::Volume::DataStructures::Dimensions{1, 1, 1}, 4096);
  Footprint none(2, 2, std::make_shared<ImagePlane>(), 1.0, empty);
  EXPECT_EQ(none.getObjectIDWithMaxImportance(), Footprint::NOOBJECT);
  none.calculateDistanceArray();
  EXPECT_EQ(none.getHighestDepthValue(), -MAX);
  for (double v : none.getDistanceToObjectWithMaxImportance()) EXPECT_EQ(v, -MAX);
}

// 7 × 7 grid; the important object 1 sits in column (3, 3) at z = 1, behind object 2 at z = 0.
Scene countersinkScene() {
  // Importance 10 for object 1 and 5 for object 2. In column (3, 3) a ray from the back meets the
  // general object at z = 2, then 1, then 2; elsewhere it meets only the general object.
  return Scene(7, 7, 3, {10, 5}, [](int x, int y, int z) -> uint16_t {
    if (x == 3 && y == 3 && z == 1) return 1;
    if (x == 3 && y == 3 && z == 0) return 2;
    return 0;
  });
}

// Field values add up steps of 1 to a side neighbour and √2 to a diagonal one, so they are not
// straight-line distances: pixel (1, 2) gets 1 + √2 ≈ 2.41, not √5 ≈ 2.24. The outermost rows and
// columns keep −MAX, and a position outside the grid reports the same.
TEST(Footprint, DistanceFieldAndNewStartingDepths) {
  Scene scene = countersinkScene();
  auto fp = scene.footprint();
  fp->setSlope(2.0);
  fp->calculateDistanceArray();
  const double highest = 1 + 2.0;  // depth of object 1's only sample
  EXPECT_DOUBLE_EQ(fp->getHighestDepthValue(), highest);
  struct Case {
    std::string description;
    int x, y;
    double field;
  };
  for (const Case& c :
       {Case{"projection_itself", 3, 3, -MAX}, Case{"left", 2, 3, 1.0}, Case{"right", 4, 3, 1.0},
        Case{"below", 3, 2, 1.0}, Case{"above", 3, 4, 1.0}, Case{"diagonal", 2, 2, SQRT2},
        Case{"diagonal_far_side", 4, 4, SQRT2}, Case{"two_steps", 1, 3, 2.0},
        Case{"knight", 1, 2, 1.0 + SQRT2}, Case{"border_row", 3, 0, -MAX}, Case{"border_column", 6, 3, -MAX},
        Case{"corner", 0, 0, -MAX}, Case{"outside", 7, 3, -MAX}}) {
    SCOPED_TRACE(c.description);
    EXPECT_DOUBLE_EQ(fp->getDistanceToObjectWithMaxImportance(c.x, c.y), c.field);
    // The start moves towards the viewer by field × slope: one step beside the projection gives 3
    // − 1 × 2 = 1, two steps give 3 − 4 = −1. −MAX must be passed on as it is, since it means that
    // the start isn't moved.
    const double start = c.field == -MAX ? -MAX : highest - c.field * 2.0;
    EXPECT_DOUBLE_EQ(fp->calculateDistanceOfNewStartingPoint(c.x, c.y), start);
  }
}

TEST(Footprint, ProjectionSeedIgnoresObjectsInFrontAndDepthOfMostImportant) {
  Scene scene = countersinkScene();
  // Leaves pixel (5, 5) without a list, as if its ray had missed the volume.
  auto fp = scene.footprint([](int x, int y) { return !(x == 5 && y == 5); });
  // Pixel (3, 3) meets object 2 in front of object 1: still part of the projection.
  const auto list = fp->getFootprintArrayList(3, 3);
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].getObjectID(), 0);
  EXPECT_EQ((*list)[1].getObjectID(), 1);
  EXPECT_EQ((*list)[2].getObjectID(), 2);
  fp->calculateDistanceArray();
  EXPECT_EQ(fp->getDistanceToObjectWithMaxImportance(3, 3), -MAX);
  // The side neighbour is 1 away, so the −MAX above does mean "inside the projection" and not a
  // field that was never filled.
  EXPECT_EQ(fp->getDistanceToObjectWithMaxImportance(4, 3), 1.0);

  EXPECT_DOUBLE_EQ(fp->calculateDepthOfObjectWithMaxImpAlongFootprintAL(3, 3), 3.0);  // object 1 at z = 1
  EXPECT_DOUBLE_EQ(fp->calculateDepthOfObjectWithMaxImpAlongFootprintAL(0, 0), 4.0);  // general at z = 2
  EXPECT_FALSE(fp->getFootprintArrayList(5, 5).has_value());
  // No list means no object to measure, so the result is the mark and not an error.
  EXPECT_EQ(fp->calculateDepthOfObjectWithMaxImpAlongFootprintAL(5, 5), -MAX);
  // An absent pixel next to the projection's ring is still reached by the passes.
  EXPECT_GT(fp->getDistanceToObjectWithMaxImportance(5, 5), 0.0);
}

TEST(Footprint, EqualImportancesOnOneRayFirstListedWins) {
  // Column: z 2 general, z 1 object 2 (importance 5), z 0 object 1 (importance 5).
  Scene scene(1, 1, 3, {5, 5}, [](int, int, int z) -> uint16_t { return z == 2 ? 0 : (z == 1 ? 2 : 1); });
  auto fp = scene.footprint();
  // From the back the list reads 0, 2, 1, so object 2 at depth 3 wins over object 1 at depth 2.
  // This differs from getObjectIDWithMaxImportance, where the lower ID wins a tie.
  EXPECT_DOUBLE_EQ(fp->calculateDepthOfObjectWithMaxImpAlongFootprintAL(0, 0), 1 + 2.0);
}

TEST(Footprint, NoRayMeetsTheImportantObject) {
  // Object 1 is most important but has no voxel.
  Scene scene(5, 5, 2, {10}, [](int, int, int) -> uint16_t { return 0; });
  auto fp = scene.footprint();
  fp->calculateDistanceArray();
  // Without a seed pixel neither the highest depth nor the field gets a value, so no ray start is
  // moved.
  EXPECT_EQ(fp->getHighestDepthValue(), -MAX);
  ASSERT_EQ(fp->getDistanceToObjectWithMaxImportance().size(), 25u);
  for (double v : fp->getDistanceToObjectWithMaxImportance()) EXPECT_EQ(v, -MAX);
  EXPECT_EQ(fp->calculateDistanceOfNewStartingPoint(2, 2), -MAX);
}

// The normal is (dx, dy, 1 / slope), normalised, where (dx, dy) points from the nearest projection
// pixel to the queried one. For (4, 3) and slope 1 that is (1, 0, 1) / √2; slope 2 gives (1, 0,
// 0.5) before normalising. A gradient scale of 0.5 halves the vector, a scale of 3 leaves it at
// length 1, and ScaledLength is the length divided by S, for example 0.5 / 2 = 0.25.
TEST(Footprint, ModifyGradientGivesTheCountersinkWallNormal) {
  Scene scene = countersinkScene();
  auto fp = scene.footprint();
  fp->calculateDistanceArray();
  const double h = std::sqrt(0.5);
  struct Case {
    std::string description;
    int x, y;
    double slope, gradientScale, S;
    Vector3 vector;
    double length, scaledLength;
  };
  const std::vector<Case> cases = {
      {"left_neighbour_projection", 4, 3, 1.0, 1.0, 2.0, Vector3(h, 0, h), 1.0, 0.5},
      {"half_gradient_scale", 4, 3, 1.0, 0.5, 2.0, Vector3(h / 2, 0, h / 2), 0.5, 0.25},
      {"scale_above_S_stays_unit", 4, 3, 1.0, 3.0, 2.0, Vector3(h, 0, h), 1.0, 0.5},
      {"below_projection", 3, 4, 1.0, 1.0, 1.0, Vector3(0, h, h), 1.0, 1.0},
      {"diagonal", 2, 2, 1.0, 1.0, 1.0, Vector3(-1, -1, 1).normalize(), 1.0, 1.0},
      {"steeper_slope", 4, 3, 2.0, 1.0, 1.0, Vector3(1, 0, 0.5).normalize(), 1.0, 1.0},
      {"second_ring", 5, 3, 1.0, 1.0, 1.0, Vector3(2, 0, 1).normalize(), 1.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    // Slope and scale change between cases without a new distance pass, so modifyGradient has to
    // read them at the time of the call.
    fp->setSlope(c.slope);
    fp->setGradientScaleFactor(c.gradientScale);
    const auto g = fp->modifyGradient(c.x, c.y, c.S, Matrix4::CreateIdentityMatrix());
    EXPECT_NEAR(g.GradientVector().X(), c.vector.X(), 1e-12);
    EXPECT_NEAR(g.GradientVector().Y(), c.vector.Y(), 1e-12);
    EXPECT_NEAR(g.GradientVector().Z(), c.vector.Z(), 1e-12);
    EXPECT_NEAR(g.Length(), c.length, 1e-12);
    EXPECT_NEAR(g.ScaledLength(), c.scaledLength, 1e-12);
  }
}

TEST(Footprint, ModifyGradientTurnsByTheRotationAndKeepsTheLength) {
  Scene scene = countersinkScene();
  auto fp = scene.footprint();
  fp->calculateDistanceArray();
  fp->setGradientScaleFactor(0.5);
  // A quarter turn about z moves the x part of the normal into y. The sign depends on the matrix
  // convention, so the expected vector comes from the same matrix and only the size of y is
  // checked by hand.
  const Matrix4 rot = Matrix4::CreateRotZMatrix(std::numbers::pi / 2);
  const auto g = fp->modifyGradient(4, 3, 1.0, rot);
  const auto expected = rot.multiply_WithPoint(
      Pramo::Tools::Vector4(Vector3(0.5 * std::sqrt(0.5), 0, 0.5 * std::sqrt(0.5)), 1));
  EXPECT_NEAR(g.GradientVector().X(), expected.X(), 1e-12);
  EXPECT_NEAR(g.GradientVector().Y(), expected.Y(), 1e-12);
  EXPECT_NEAR(g.GradientVector().Z(), expected.Z(), 1e-12);
  EXPECT_NEAR(std::fabs(g.GradientVector().Y()), 0.5 * std::sqrt(0.5), 1e-12);
  // Turning must not alter the length: it stays at the gradient scale 0.5, and S = 1 leaves
  // ScaledLength equal to it.
  EXPECT_DOUBLE_EQ(g.Length(), 0.5);
  EXPECT_DOUBLE_EQ(g.ScaledLength(), 0.5);
}

TEST(Footprint, ModifyGradientTieAndFallback) {
  // Projection pixels (1, 2) and (3, 2) at equal distance from (2, 2): the later visited, (1, 2), wins.
  Scene twin(5, 5, 1, {10},
             [](int x, int y, int) -> uint16_t { return (y == 2 && (x == 1 || x == 3)) ? 1 : 0; });
  auto fp = twin.footprint();
  fp->calculateDistanceArray();
  const auto g = fp->modifyGradient(2, 2, 1.0, Matrix4::CreateIdentityMatrix());
  // A positive x points away from (1, 2); had (3, 2) won, it would be negative. Slope and scale
  // are not set here, so their defaults must act like slope 1 and unit length.
  EXPECT_NEAR(g.GradientVector().X(), std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(g.GradientVector().Z(), std::sqrt(0.5), 1e-12);

  // No projection anywhere: straight along the view.
  Scene none(4, 4, 1, {10}, [](int, int, int) -> uint16_t { return 0; });
  auto empty = none.footprint();
  empty->calculateDistanceArray();
  const auto straight = empty->modifyGradient(1, 1, 1.0, Matrix4::CreateIdentityMatrix());
  EXPECT_EQ(straight.GradientVector(), Vector3(0, 0, 1));
  EXPECT_DOUBLE_EQ(straight.Length(), 1.0);
}

TEST(Footprint, ConcurrentCreationMatchesSerial) {
  Scene scene(16, 16, 6, {4, 9}, [](int x, int y, int z) -> uint16_t {
    if ((x + z) % 5 == 0) return 1;
    if ((x * y + z) % 7 == 0) return 2;
    return 0;
  });
  auto serial = scene.footprint();
  // Built with the same size, plane and step as the serial one, and fed the same exit points, z =
  // 5 with 6 samples, so the lists must match exactly.
  Footprint parallel(16, 16, scene.plane, 1.0, scene.data);
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    // Thread t takes rows t, t + 4, t + 8 and t + 12, so no pixel is written by two threads. t is
    // captured by value because the loop changes it while the threads run.
    workers.emplace_back([&, t] {
      for (int y = t; y < 16; y += 4)
        for (int x = 0; x < 16; ++x) parallel.createFootprint(x, y, Vector3(x, y, 5), 6, 0);
    });
  }
  // All writers must have finished before the lists are read below.
  for (auto& w : workers) w.join();
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const auto a = serial->getFootprintArrayList(x, y);
      const auto b = parallel.getFootprintArrayList(x, y);
      ASSERT_TRUE(a.has_value());
      ASSERT_TRUE(b.has_value());
      ASSERT_EQ(a->size(), b->size()) << x << ", " << y;
      for (size_t i = 0; i < a->size(); ++i) {
        EXPECT_EQ((*a)[i].getObjectID(), (*b)[i].getObjectID());
        EXPECT_EQ((*a)[i].getDistance(), (*b)[i].getDistance());
      }
    }
  }
}

// The walk with direct reads and brick skipping against a plain one written from the rules: one
// interpolator call and one depth per sample, in a volume whose IDs change on and across brick
// borders, for oblique and axis-aligned rays (positions exactly halfway between voxels included).
TEST(Footprint, FastWalkMatchesThePlainWalk) {
  using Pramo::VolumeRenderer::RenderPrimitives::RaySample;
  using Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations::EmptySpaceMap;
  using Pramo::VolumeRenderer::SWVolumeRenderer::RenderCalculations::InterpolationSW;
  // The first condition wins, so the brick from 8 to 15 on each axis holds nothing but ID 0, even
  // where the sheet at x = 15 would cross it. That gives the map a brick it can skip.
  const auto idOf = [](int x, int y, int z) -> uint16_t {
    if (x >= 8 && x < 16 && y >= 8 && y < 16 && z >= 8 && z < 16)
      return 0;  // a brick of the general object only
    if (z == 3 || (x == 15 && y > 4)) return 5;
    if ((x / 3 + y / 4 + z / 5) % 4 == 1) return static_cast<uint16_t>(1 + (x + z) % 3);
    if (x * 7 + y * 3 + z == 40) return 4;
    return 0;
  };
  // None of 21, 19 and 23 is a multiple of 8, so the last brick on each axis is cut short.
  Scene scene(21, 19, 23, {3, 8, 1, 6, 2}, idOf);
  const struct Case {
    const char* what;
    Vector3 direction;
    double samplingDistance;
  } cases[] = {
      {"along +z, whole steps", Vector3(0, 0, 1), 1.0},
      {"along +z, half steps", Vector3(0, 0, 1), 0.5},
      {"oblique", Vector3(0.31, -0.22, 0.92), 0.7},
      {"oblique, short steps", Vector3(-0.5, 0.4, 0.77), 0.25},
  };
  EmptySpaceMap map;
  map.build(scene.data->VoxelDataset(), 2);
  const InterpolationSW interpolation;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    *scene.plane->ViewDirection() = c.direction;
    // The directions are not all unit vectors; (0.31, −0.22, 0.92) has a length of about 0.995.
    // The step must be normalised before it is scaled, or samples would lie closer together than
    // the sampling distance.
    Vector3 step = c.direction;
    step.normalize();
    step = step.multSkalar(c.samplingDistance);
    // Both runs are held against the same reference, so skipping bricks may save time but must not
    // change an ID, a depth or the order.
    for (bool withMap : {false, true}) {
      Footprint fp(scene.W, scene.H, scene.plane, c.samplingDistance, scene.data);
      if (withMap) fp.setEmptySpaceMap(&map);
      for (int y = 0; y < scene.H; ++y) {
        for (int x = 0; x < scene.W; ++x) {
          // Exit points on whole and half voxel positions, some near the grid's upper faces.
          const Vector3 exit(x + 0.5 * (y % 2), y * 0.93 + 0.5, scene.D - 1.0 - 0.5 * (x % 3));
          // Between 20 and 44 samples. With whole steps from z = 22 the longer walks pass the
          // front face at z = 0, so samples outside the grid are compared too.
          const int n = 20 + (x + y) % 25;
          fp.createFootprint(x, y, exit, n, 0);
          std::vector<std::pair<uint16_t, double>> expected;
          Vector3 p = exit;
          // The position is reached by repeated subtraction. Computing exit − k × step could round
          // differently, and the depths are compared exactly.
          for (int k = 0; k < n; ++k, p = Vector3::Subtraction(p, step)) {
            double b[6];
            for (int a = 0; a < 3; ++a) {
              b[2 * a] = std::floor(p.getItem(a));
              b[2 * a + 1] = std::ceil(p.getItem(a));
              // On a whole coordinate floor and ceil coincide, so the upper bound is raised to
              // keep the cell one voxel wide: 5.0 gives 5 and 6, just as 5.5 does.
              if (b[2 * a] == b[2 * a + 1]) b[2 * a + 1] = b[2 * a] + 1;
            }
            const uint16_t id = interpolation.interpolate_ObjectID(0, RaySample(p), *scene.data, b[0], b[1],
                                                                   b[2], b[3], b[4], b[5]);
            const bool known =
                std::any_of(expected.begin(), expected.end(), [id](const auto& e) { return e.first == id; });
            // Only the first sighting is stored. As the walk comes from the back, that is the
            // object's rearmost depth.
            if (!known) expected.emplace_back(id, scene.plane->calculateDistance(p));
          }
          const auto list = fp.getFootprintArrayList(x, y);
          ASSERT_TRUE(list.has_value());
          ASSERT_EQ(list->size(), expected.size()) << "pixel " << x << ", " << y << ", map " << withMap;
          for (size_t e = 0; e < expected.size(); ++e) {
            EXPECT_EQ((*list)[e].getObjectID(), expected[e].first)
                << "pixel " << x << ", " << y << ", element " << e;
            EXPECT_EQ((*list)[e].getDistance(), expected[e].second)
                << "pixel " << x << ", " << y << ", element " << e;
          }
        }
      }
    }
  }
}

// The ring search may start at the first ring that can hold a projection pixel; the wall normal
// of every pixel is the one the search from ring 1 finds.
TEST(Footprint, ModifyGradientMatchesTheFullRingSearchEverywhere) {
  // A lone pixel, a touching pair and one pixel near the last row give rings of many sizes, some
  // of them reaching over the edge of the grid.
  const auto idOf = [](int x, int y, int) -> uint16_t {
    return ((x == 3 && y == 4) || (x == 17 && y == 15) || (x == 18 && y == 15) || (x == 9 && y == 17)) ? 1
                                                                                                       : 0;
  };
  Scene scene(23, 19, 2, {7}, idOf);
  auto fp = scene.footprint();
  fp->setSlope(0.8);
  fp->setGradientScaleFactor(0.5);
  fp->calculateDistanceArray();
  const Matrix4 rotation = Matrix4::CreateRotYMatrix(0.3);
  // The bounds are tested first because rings run past the grid, and idOf would be asked about
  // positions that have no voxel.
  const auto holds = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < scene.W && y < scene.H && idOf(x, y, 0) == 1;
  };
  for (int y = 0; y < scene.H; ++y) {
    for (int x = 0; x < scene.W; ++x) {
      // The direction along the view remains if no projection pixel is found.
      Vector3 candidate(0.0, 0.0, 1.0);
      double smallest = MAX;
      bool found = false;
      const auto visit = [&](int cx, int cy) {
        if (!holds(cx, cy)) return;
        const double dx = x - cx, dy = y - cy, length = std::sqrt(dx * dx + dy * dy);
        // With <= the pixel visited last wins a tie, so the order of the four loops below is part
        // of the expected result.
        if (length <= smallest) {
          smallest = length;
          candidate = Vector3(dx, dy, 1.0 / 0.8);
          candidate.normalize();
          found = true;
        }
      };
      // found is tested only between rings, so a started ring is finished and its closest pixel
      // wins. Farther rings are not searched, even though a pixel straight ahead on ring 5 is
      // nearer than a corner of ring 4 (5 against about 5.66). Starting at 1 leaves out the pixel
      // itself, so (17, 15) takes its normal from (18, 15).
      for (int r = 1; r <= std::max(scene.W, scene.H) && !found; ++r) {
        // The four loops visit the 8 × r pixels of the ring once each: row y − r with both
        // corners, then the right column, row y + r backwards, and the left column without its
        // corners.
        for (int cx = x - r; cx <= x + r; ++cx) visit(cx, y - r);
        for (int cy = y - r + 1; cy <= y + r; ++cy) visit(x + r, cy);
        for (int cx = x + r - 1; cx >= x - r; --cx) visit(cx, y + r);
        for (int cy = y + r - 1; cy >= y - r + 1; --cy) visit(x - r, cy);
      }
      const Vector3 scaled = candidate.multSkalar(0.5);
      const auto turned = rotation.multiply_WithPoint(Pramo::Tools::Vector4(scaled, 1.0));
      const auto g = fp->modifyGradient(x, y, 1.0, rotation);
      // Equality is exact, so the reference scales first, then rotates, then divides by W; another
      // order could differ in the last bit.
      EXPECT_EQ(g.GradientVector(),
                Vector3(turned.X() / turned.W(), turned.Y() / turned.W(), turned.Z() / turned.W()))
          << "pixel " << x << ", " << y;
      // The length is taken before the rotation, which could disturb it by a rounding error.
      EXPECT_EQ(g.Length(), scaled.magnitude()) << "pixel " << x << ", " << y;
    }
  }
}

TEST(Footprint, BadInputIsRefused) {
  Scene scene(3, 3, 2, {}, [](int, int, int) -> uint16_t { return 0; });
  EXPECT_THROW(Footprint(-1, 3, scene.plane, 1.0, scene.data), Pramo::Error);
  EXPECT_THROW(Footprint(3, 3, nullptr, 1.0, scene.data), Pramo::Error);
  EXPECT_THROW(Footprint(3, 3, scene.plane, 1.0, nullptr), Pramo::Error);
  Footprint fp(3, 3, scene.plane, 1.0, scene.data);
  // Writing to a pixel outside the grid throws, while reading one gives an empty result or −MAX.
  // The positions 3 in x and y are the first ones past the end.
  for (auto [x, y] : {std::pair{-1, 0}, std::pair{3, 0}, std::pair{0, 3}}) {
    EXPECT_THROW(fp.createFootprint(x, y, Vector3(0, 0, 1), 2, 0), Pramo::Error);
    EXPECT_FALSE(fp.getFootprintArrayList(x, y).has_value());
    EXPECT_EQ(fp.calculateDepthOfObjectWithMaxImpAlongFootprintAL(x, y), -MAX);
  }
  // Before calculateDistanceArray no pixel is moved.
  fp.createFootprint(1, 1, Vector3(1, 1, 1), 2, 0);
  EXPECT_EQ(fp.calculateDistanceOfNewStartingPoint(1, 1), -MAX);
  // Zero samples leave the entry absent.
  fp.createFootprint(2, 2, Vector3(2, 2, 1), 0, 0);
  EXPECT_FALSE(fp.getFootprintArrayList(2, 2).has_value());
}

}  // namespace
