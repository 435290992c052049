/*
 * Records per pixel which objects a ray meets, walking from the exit point towards the viewer, so
 * that the first meeting with an object is also its rearmost one. Once all rays are recorded,
 * calculateDistanceArray derives from these lists the distance field, the highest depth and the
 * ring distances around the projection of the maximum-importance object. The start depth and wall
 * normal queries read those results, with −MAX standing for no value. Rays of different pixels may
 * be recorded at the same time, as each writes its own entry and only the pool of extra depth
 * blocks is locked.
 */
#include "models/Footprint.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/ImagePlane.h"
#include "engine/InterpolationSW.h"
#include "engine/RaySample.h"
#include "math/Error.h"
#include "math/Vector4.h"

namespace Pramo::VolumeRenderer::RenderPrimitives {

using Tools::Gradient;
using Tools::Matrix4;
using Tools::Vector3;
using Tools::Vector4;

namespace {

constexpr double MAX = Footprint::MAXVALUE;

}  // namespace

Footprint::Footprint(int32_t n_Width, int32_t n_Height, std::shared_ptr<ImagePlane> n_ImagePlane,
                     double n_SamplingDistance,
                     std::shared_ptr<const Volume::DataStructures::VolumeData> n_Data)
    : m_Width(n_Width),
      m_Height(n_Height),
      m_ImagePlane(std::move(n_ImagePlane)),
      m_SamplingDistance(n_SamplingDistance),
      m_Data(std::move(n_Data)),
      m_Interpolation(std::make_unique<SWVolumeRenderer::RenderCalculations::InterpolationSW>()) {
  // Tested before the resize below, where a negative size cast to size_t would become a huge
  // count.
  if (m_Width < 0 || m_Height < 0) throw Error("The footprint needs a non-negative ray grid size");
  if (!m_ImagePlane) throw Error("The footprint needs an image plane");
  if (!m_Data) throw Error("The footprint needs a data set");
  m_Grid = MarchGrid(m_Data->VoxelDataset(), SWVolumeRenderer::CastingOptions{}, true);
  m_Pixels.resize(static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height));
  // A snapshot by ID: later changes to an object's importance do not reach the lists. IDs without
  // an object count as importance 0.
  for (uint16_t id = 0; id < MAXELEMENTS; ++id) {
    const auto* object = m_Data->getObjectMember(id);
    m_Importances[id] = static_cast<int16_t>(object != nullptr ? object->Importance() : uint16_t{0});
  }
  calculateObjectIDWithMaxImportance();
}

Footprint::~Footprint() = default;

int16_t Footprint::calculateObjectIDWithMaxImportance() {
  // The start value lies below 0, so an object of importance 0 can still be chosen. The strict
  // comparison lets the lowest ID win a tie: importances 3, 7, 7 give ID 1. Without objects the
  // result stays NOOBJECT.
  int32_t best = -32768;
  int16_t id = NOOBJECT;
  for (uint16_t i = 0; i < m_Data->ObjectCount(); ++i) {
    const auto* object = m_Data->getObjectMember(i);
    if (object != nullptr && static_cast<int32_t>(object->Importance()) > best) {
      best = object->Importance();
      id = static_cast<int16_t>(i);
    }
  }
  m_ObjectIDWithMaxImportance = id;
  return id;
}

// Callers make sure that the ID is at most 15 and not yet in the list. Appending IDs 2 and 5 to an
// empty pixel gives ids = 0x52, mask = 0x24 and count = 2.
void Footprint::append(Pixel& n_Pixel, uint16_t n_ID, double n_Depth) {
  const int e = n_Pixel.count;
  if (e >= MAXELEMENTS) return;  // cannot happen: every ID is in the list once
  if (e < INLINEDEPTHS) {
    n_Pixel.depth[e] = n_Depth;
  } else {
    if (n_Pixel.more == nullptr) {
      // Rays meeting more than a few objects share pooled blocks: one allocation per chunk.
      std::lock_guard lock(m_PoolMutex);
      // m_PoolUsed starts at POOLBLOCKS, so the first request already creates a chunk. Growing
      // m_Pool moves only the owning pointers, not the arrays, so blocks handed out earlier stay
      // valid.
      if (m_PoolUsed == POOLBLOCKS) {
        m_Pool.push_back(
            std::make_unique<double[]>(static_cast<size_t>(POOLBLOCKS) * (MAXELEMENTS - INLINEDEPTHS)));
        m_PoolUsed = 0;
      }
      n_Pixel.more = m_Pool.back().get() + static_cast<size_t>(m_PoolUsed++) * (MAXELEMENTS - INLINEDEPTHS);
    }
    n_Pixel.more[e - INLINEDEPTHS] = n_Depth;
  }
  // The shift relies on the nibble of element e still being 0, which holds because elements are
  // only appended and a rewrite clears ids first.
  n_Pixel.ids |= static_cast<uint64_t>(n_ID & 0xF) << (4 * e);
  n_Pixel.mask = static_cast<uint16_t>(n_Pixel.mask | (1u << n_ID));
  n_Pixel.count = static_cast<uint8_t>(e + 1);
}

void Footprint::createFootprint(int32_t n_X, int32_t n_Y, const Vector3& n_ExitPoint, int32_t n_NumOfSamples,
                                uint8_t n_InterpolationMode) {
  // Reads the plane's vector as it is at this moment; rays that need differing values at the same
  // time use the other overload.
  createFootprint(n_X, n_Y, n_ExitPoint, n_NumOfSamples, n_InterpolationMode, *m_ImagePlane->ViewDirection());
}

void Footprint::createFootprint(int32_t n_X, int32_t n_Y, const Vector3& n_ExitPoint, int32_t n_NumOfSamples,
                                uint8_t n_InterpolationMode, const Vector3& n_ViewDirection) {
  if (!inside(n_X, n_Y)) throw Error("The footprint pixel lies outside the ray grid");
  SWVolumeRenderer::RenderCalculations::RayMarch march(m_Grid);
  // The exit and the step are in render units; the walk reads voxel positions.
  const Volume::Spacing scale = m_Data->renderSpacing();
  const bool anisotropic = scale != Volume::UNITSPACING;
  // With a spacing of (1, 1, 2) a render position z = 10 becomes voxel position z = 5. The step is
  // divided in the same way, so exit point and step stay in one coordinate system.
  const auto toVoxels = [&](const Vector3& v) {
    return Vector3(v.X() / scale[0], v.Y() / scale[1], v.Z() / scale[2]);
  };
  const Vector3 step = stepTowardsViewer(n_ViewDirection);
  march.start(anisotropic ? toVoxels(n_ExitPoint) : n_ExitPoint, anisotropic ? toVoxels(step) : step,
              n_NumOfSamples, {});
  SWVolumeRenderer::RenderCalculations::MarchPoint p;
  while (march.next(p)) {
    double xd, xu, yd, yu, zd, zu;
    p.bounds(xd, xu, yd, yu, zd, zu);
    uint16_t id = 0;
    try {
      id = m_Interpolation->interpolate_ObjectID(n_InterpolationMode, RaySample(p.position), *m_Data, xd, xu,
                                                 yd, yu, zd, zu);
    } catch (...) {
      rethrowAsError();
    }
    // Back to render units, because recordObject measures the depth against a point of the image
    // plane.
    const Vector3 at =
        anisotropic ? Vector3(p.position.X() * scale[0], p.position.Y() * scale[1], p.position.Z() * scale[2])
                    : p.position;
    recordObject(n_X, n_Y, id, at, n_ViewDirection);
  }
}

Tools::Vector3 Footprint::stepTowardsViewer(const Vector3& n_ViewDirection) const {
  // Works on a copy, so the caller's vector keeps its length. A view direction (0, 0, 2) and a
  // sampling distance of 0.5 give the step (0, 0, −0.5).
  Vector3 step = n_ViewDirection;
  step.normalize();
  step = step.multSkalar(m_SamplingDistance);
  // p − step is p + (−step) to the bit.
  return Vector3(-step.X(), -step.Y(), -step.Z());
}

uint16_t Footprint::knownObjects(int32_t n_X, int32_t n_Y) const {
  if (!inside(n_X, n_Y)) throw Error("The footprint pixel lies outside the ray grid");
  return m_Pixels[index(n_X, n_Y)].mask;
}

void Footprint::recordObject(int32_t n_X, int32_t n_Y, uint16_t n_ID, const Vector3& n_Position,
                             const Vector3& n_ViewDirection) {
  if (!inside(n_X, n_Y)) throw Error("The footprint pixel lies outside the ray grid");
  if (n_ID >= MAXELEMENTS) return;  // IDs have 4 bits
  Pixel& pixel = m_Pixels[index(n_X, n_Y)];
  // The first record of an object wins. The depth is the rearmost one only if the caller walks
  // from the exit point towards the viewer.
  if ((pixel.mask & (1u << n_ID)) != 0) return;
  // The plane's calculateDistance with the ray's value of its view direction: a pass that casts
  // rays in parallel leaves the plane's own vector as it was before the rays.
  const double depth = n_ViewDirection.dotProd(n_Position) -
                       n_ViewDirection.dotProd(m_ImagePlane->getCurrentLeftBottomPoint());
  append(pixel, n_ID, depth);
}

void Footprint::setFootprintArrayList(int32_t n_X, int32_t n_Y, const FootprintArrayList& n_List) {
  if (!inside(n_X, n_Y)) throw Error("The footprint pixel lies outside the ray grid");
  Pixel& pixel = m_Pixels[index(n_X, n_Y)];
  // The whole list is tested before the pixel is touched, so a rejected list leaves the old entry
  // intact.
  uint16_t seen = 0;
  for (const FootprintElement& element : n_List) {
    const uint16_t id = element.getObjectID();
    if (id >= MAXELEMENTS || (seen & (1u << id)) != 0)
      throw Error("A footprint list holds the object ID " + std::to_string(id) + " twice or beyond 15");
    seen = static_cast<uint16_t>(seen | (1u << id));
  }
  // The pointer to the overflow block is kept, so a rewritten pixel reuses its block instead of
  // drawing another from the pool.
  pixel.ids = 0;
  pixel.mask = 0;
  pixel.count = 0;
  for (const FootprintElement& element : n_List) append(pixel, element.getObjectID(), element.getDistance());
}

void Footprint::setCastingOptions(const SWVolumeRenderer::CastingOptions& n_Options) {
  // The new grid replaces the old one together with its clipping and brick settings, so both have
  // to be applied again below.
  m_Grid = MarchGrid(m_Data->VoxelDataset(), n_Options, true);
  m_Grid.useClipping(m_Clip);
  setEmptySpaceMap(m_EmptySpaceMap);
}

void Footprint::setEmptySpaceMap(const EmptySpaceMap* n_Map) {
  using SWVolumeRenderer::RenderCalculations::EmptySpaceMap;
  // Remembered even when it does not fit, because setCastingOptions passes it in again.
  m_EmptySpaceMap = n_Map;
  const auto& dims = m_Data->VolumeDimension();
  const auto bricks = [](int n_Dimension) {
    // Rounds up, so a partly filled brick at the edge counts as one: a dimension of BRICK + 1
    // gives 2.
    return (n_Dimension + EmptySpaceMap::BRICK - 1) / EmptySpaceMap::BRICK;
  };
  // A summary of another grid describes nothing here.
  const bool fits = n_Map != nullptr && n_Map->bricksX() == bricks(dims[0]) &&
                    n_Map->bricksY() == bricks(dims[1]) && n_Map->bricksZ() == bricks(dims[2]);
  m_Grid.useBricks(fits ? n_Map : nullptr, nullptr, nullptr);
  m_GeneralReach.clear();
  if (fits && m_Grid.options.emptyBricks && m_Grid.options.brickReach) {
    // The blocks of bricks that hold the general object only.
    std::vector<uint8_t> general(n_Map->brickCount());
    // Marks bricks whose mask has no bit other than bit 0: masks 0 and 1 are marked, mask 3 is
    // not.
    for (size_t b = 0; b < general.size(); ++b) general[b] = (n_Map->brick(b).objectMask & ~1u) == 0 ? 1 : 0;
    SWVolumeRenderer::RenderCalculations::reachOfMarkedBricks(general, 1, *n_Map, m_GeneralReach);
  }
  // The grid borrows the vector's storage, so this pointer has to be set anew whenever
  // m_GeneralReach is rebuilt.
  m_Grid.generalReach = m_GeneralReach.empty() ? nullptr : m_GeneralReach.data();
}

void Footprint::calculateDistanceArray() {
  const double diagonal = std::sqrt(2.0);
  auto& field = m_DistanceToObjectWithMaxImportance;
  // Pixels of the projection are the seeds with 0, the rest start as unreached. The two sweeps
  // skip the border cells, which therefore keep their seed value and can still feed their inner
  // neighbours.
  field.assign(m_Pixels.size(), MAX);
  for (size_t i = 0; i < m_Pixels.size(); ++i) {
    if (holdsMaxObject(i)) field[i] = 0.0;
  }
  const auto at = [this, &field](int32_t x, int32_t y) -> double& { return field[index(x, y)]; };

  // Chamfer distance: step 1, diagonal step sqrt(2); unreached neighbours (+MAX) are left out.
  for (int32_t y = 1; y <= m_Height - 2; ++y) {
    for (int32_t x = 1; x <= m_Width - 2; ++x) {
      if (at(x, y) == 0.0) continue;
      double m = MAX;
      bool taken = false;
      const auto consider = [&](double n_Neighbour, double n_Step) {
        if (n_Neighbour == MAX) return;
        m = std::min(m, n_Neighbour + n_Step);
        taken = true;
      };
      // The forward sweep looks at the four neighbours already visited in this order. From a seed
      // at (2, 2), cell (3, 3) gets sqrt(2) and cell (4, 3) gets 1 + sqrt(2).
      consider(at(x - 1, y - 1), diagonal);
      consider(at(x, y - 1), 1.0);
      consider(at(x + 1, y - 1), diagonal);
      consider(at(x - 1, y), 1.0);
      if (taken) at(x, y) = m;
    }
  }
  for (int32_t y = m_Height - 2; y >= 1; --y) {
    for (int32_t x = m_Width - 2; x >= 1; --x) {
      if (at(x, y) == 0.0) continue;
      // Starts from the forward result, so the backward sweep can only lower a distance.
      double m = at(x, y);
      const auto consider = [&](double n_Neighbour, double n_Step) {
        if (n_Neighbour == MAX) return;
        m = std::min(m, n_Neighbour + n_Step);
      };
      consider(at(x + 1, y), 1.0);
      consider(at(x - 1, y + 1), diagonal);
      consider(at(x, y + 1), 1.0);
      consider(at(x + 1, y + 1), diagonal);
      if (m != MAX) at(x, y) = m;
    }
  }
  // The projection itself and unreached cells mean "no new starting point".
  for (double& value : field) {
    // Done after both sweeps, since they need 0 as seed and MAX as the mark of unreached cells.
    if (value == 0.0 || value == MAX) value = -MAX;
  }
  m_HighestDepthValue = calculateHighestDepthValue();

  // Chessboard distances by two sweeps with unit steps to all eight neighbours (exact for this
  // metric on a rectangle).
  constexpr int32_t FAR = std::numeric_limits<int32_t>::max();
  auto& ring = m_RingOfNearest;
  ring.assign(m_Pixels.size(), FAR);
  for (size_t i = 0; i < m_Pixels.size(); ++i)
    if (holdsMaxObject(i)) ring[i] = 0;
  const auto relax = [&](int32_t x, int32_t y, int32_t nx, int32_t ny) {
    // The bounds test lets these sweeps cover the border cells too, unlike the chamfer sweeps
    // above.
    if (nx < 0 || ny < 0 || nx >= m_Width || ny >= m_Height) return;
    const int32_t n = ring[index(nx, ny)];
    // FAR is tested first because adding 1 to it would overflow.
    if (n != FAR && n + 1 < ring[index(x, y)]) ring[index(x, y)] = n + 1;
  };
  for (int32_t y = 0; y < m_Height; ++y)
    for (int32_t x = 0; x < m_Width; ++x) {
      relax(x, y, x - 1, y - 1);
      relax(x, y, x, y - 1);
      relax(x, y, x + 1, y - 1);
      relax(x, y, x - 1, y);
    }
  for (int32_t y = m_Height - 1; y >= 0; --y)
    for (int32_t x = m_Width - 1; x >= 0; --x) {
      relax(x, y, x + 1, y);
      relax(x, y, x - 1, y + 1);
      relax(x, y, x, y + 1);
      relax(x, y, x + 1, y + 1);
    }
}

double Footprint::calculateHighestDepthValue() const {
  // Stays −MAX when no pixel holds the object. The mask test below guarantees that elementOf finds
  // an element and does not return −1.
  double highest = -MAX;
  for (size_t i = 0; i < m_Pixels.size(); ++i) {
    if (!holdsMaxObject(i)) continue;
    const Pixel& pixel = m_Pixels[i];
    highest = std::max(highest,
                       pixel.distance(pixel.elementOf(static_cast<uint16_t>(m_ObjectIDWithMaxImportance))));
  }
  return highest;
}

Footprint::FootprintGrid Footprint::getFootprint() const {
  FootprintGrid grid(m_Pixels.size());
  FootprintArrayList list;
  for (size_t i = 0; i < m_Pixels.size(); ++i) {
    // Pixels that met nothing stay without a list rather than getting an empty one.
    if (m_Pixels[i].count == 0) continue;
    list.clear();
    for (int e = 0; e < m_Pixels[i].count; ++e) list.push_back(element(m_Pixels[i], e));
    grid[i] = list;
  }
  return grid;
}

double Footprint::getDistanceToObjectWithMaxImportance(int32_t n_X, int32_t n_Y) const {
  if (!inside(n_X, n_Y) || m_DistanceToObjectWithMaxImportance.empty()) return -MAX;
  return m_DistanceToObjectWithMaxImportance[index(n_X, n_Y)];
}

double Footprint::calculateDistanceOfNewStartingPoint(int32_t n_X, int32_t n_Y) const {
  const double distance = getDistanceToObjectWithMaxImportance(n_X, n_Y);
  // Without this test a positive slope would turn −MAX into a huge positive depth.
  if (distance == -MAX) return -MAX;
  // The start moves towards the plane as the distance from the projection grows: highest depth
  // 100, distance 10 and slope 0.5 give 95.
  return m_HighestDepthValue - distance * m_Slope;
}

std::optional<Footprint::FootprintArrayList> Footprint::getFootprintArrayList(int32_t n_X,
                                                                              int32_t n_Y) const {
  FootprintArrayList list;
  if (!getFootprintArrayList(n_X, n_Y, list)) return std::nullopt;
  return list;
}

bool Footprint::getFootprintArrayList(int32_t n_X, int32_t n_Y, FootprintArrayList& n_List) const {
  // Cleared before the bounds test, so a caller that ignores the result does not see the previous
  // pixel's elements.
  n_List.clear();
  if (!inside(n_X, n_Y)) return false;
  const Pixel& pixel = m_Pixels[index(n_X, n_Y)];
  for (int e = 0; e < pixel.count; ++e) n_List.push_back(element(pixel, e));
  return pixel.count > 0;
}

double Footprint::calculateDepthOfObjectWithMaxImpAlongFootprintAL(int32_t n_X, int32_t n_Y) const {
  if (!inside(n_X, n_Y)) return -MAX;
  const Pixel& pixel = m_Pixels[index(n_X, n_Y)];
  // The element met first from the back wins a tie.
  int32_t best = -32768;
  double depth = -MAX;
  // Importances 2, 5, 5 with depths 40, 30, 20 give 30. An empty list gives −MAX.
  for (int e = 0; e < pixel.count; ++e) {
    const int16_t importance = m_Importances[pixel.id(e)];
    if (importance > best) {
      best = importance;
      depth = pixel.distance(e);
    }
  }
  return depth;
}

Gradient Footprint::modifyGradient(int32_t n_X, int32_t n_Y, double n_ScaleFactor,
                                   const Matrix4& n_RotMatrix) const {
  // Straight along the view when no projection pixel lies within the grid's reach.
  Vector3 candidate(0.0, 0.0, 1.0);
  double smallest = MAX;
  bool found = false;
  const auto visit = [&](int32_t cx, int32_t cy) {
    if (!inside(cx, cy)) return;
    if (!holdsMaxObject(index(cx, cy))) return;
    // The offset points from the projection pixel to the asked one. An offset of (3, 4) with slope
    // 1 gives (3, 4, 1) before normalising.
    const double dx = static_cast<double>(n_X - cx);
    const double dy = static_cast<double>(n_Y - cy);
    const double length = std::sqrt(dx * dx + dy * dy);
    // On equal distances the cell visited later wins.
    if (length <= smallest) {
      smallest = length;
      candidate = Vector3(dx, dy, 1.0 / m_Slope);
      candidate.normalize();
      found = true;
    }
  };
  const int32_t bound = std::max(m_Width, m_Height);
  // Rings nearer than the nearest projection pixel hold no candidate.
  int32_t first = 1;
  if (inside(n_X, n_Y) && !m_RingOfNearest.empty()) {
    const int32_t ring = m_RingOfNearest[index(n_X, n_Y)];
    // Without a projection pixel the start lies beyond the bound, so the loop is skipped and the
    // default direction stays. A pixel inside the projection has ring 0 but starts at 1, so it is
    // not its own candidate.
    first = ring == std::numeric_limits<int32_t>::max() ? bound + 1 : std::max(ring, int32_t{1});
  }
  // found is tested between rings only, so the ring with the first hit is walked to its end and
  // the shortest Euclidean length on it decides.
  for (int32_t r = first; r <= bound && !found; ++r) {
    // The four runs visit each of the 8r cells of the ring once. Their order matters, because it
    // settles which of several equally distant cells is taken.
    for (int32_t cx = n_X - r; cx <= n_X + r; ++cx) visit(cx, n_Y - r);
    for (int32_t cy = n_Y - r + 1; cy <= n_Y + r; ++cy) visit(n_X + r, cy);
    for (int32_t cx = n_X + r - 1; cx >= n_X - r; --cx) visit(cx, n_Y + r);
    for (int32_t cy = n_Y + r - 1; cy >= n_Y - r + 1; --cy) visit(n_X - r, cy);
  }

  const Vector3 scaled = candidate.multSkalar(m_GradientScaleFactor);
  // The candidate has length 1, so a gradient scale factor of 2 exceeds an n_ScaleFactor of 1 and
  // the unscaled candidate is used, while 0.5 keeps the scaled one.
  Gradient gradient = scaled.magnitude() <= n_ScaleFactor ? Gradient(scaled) : Gradient(candidate);
  gradient.ScaleFactor(n_ScaleFactor);
  gradient.scale_Length();
  // The vector passes through the matrix as a point with W = 1, hence the division by the
  // resulting W afterwards.
  const Vector4 turned = n_RotMatrix.multiply_WithPoint(Vector4(gradient.GradientVector(), 1.0));
  gradient.GradientVector(Vector3(turned.X() / turned.W(), turned.Y() / turned.W(), turned.Z() / turned.W()));
  return gradient;
}

}  // namespace Pramo::VolumeRenderer::RenderPrimitives
