/*
 * Works out which index axis of an image becomes which grid axis and whether it runs backwards,
 * from the image's direction cosines. fromDirection makes that choice once; gridSize, inGridOrder
 * and scatter then apply the same permutation to sizes, to values per axis and to voxel positions,
 * so their results fit together.
 */
#include "import/Orientation.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "import/Text.h"

namespace Pramo::Import {

namespace {

// Patient axes: 0 left, 1 posterior, 2 superior. The grid axis each one becomes and the sign
// that grid axis has along it: x = +left, y = −superior (inferior), z = +posterior.
constexpr std::array<int, 3> GRIDAXISOF = {0, 2, 1};
// Indexed by patient axis, like GRIDAXISOF, whereas TOWARDS is indexed by grid axis.
constexpr std::array<double, 3> GRIDSIGNOF = {1.0, 1.0, -1.0};
constexpr std::array<const char*, 3> TOWARDS = {"towards the patient's left", "towards inferior",
                                                "towards posterior"};

}  // namespace

AxisOrder AxisOrder::fromDirection(const std::array<std::array<double, 3>, 3>& n_Direction) {
  AxisOrder order;
  for (int i = 0; i < 3; ++i) {
    double length = 0.0;
    for (int k = 0; k < 3; ++k) {
      if (!std::isfinite(n_Direction[i][k])) order.m_DirectionUsable = false;
      length += n_Direction[i][k] * n_Direction[i][k];
    }
    // length is still the squared length here. The negated comparison is also true for NaN, which
    // a plain "<=" would let through.
    if (!(length > 1e-12) || !std::isfinite(length)) order.m_DirectionUsable = false;
  }
  // The order returned here still has its initial values: axes 0, 1, 2, none reversed.
  if (!order.m_DirectionUsable) return order;

  // Largest cosine first: each index axis takes the free patient axis it lies closest to; ties
  // go to the lower index axis, then the lower patient axis.
  struct Pair {
    double cosine;
    int index, patient;
  };
  std::array<Pair, 9> pairs{};
  for (int i = 0; i < 3; ++i) {
    double length = 0.0;
    for (int k = 0; k < 3; ++k) length += n_Direction[i][k] * n_Direction[i][k];
    length = std::sqrt(length);
    for (int k = 0; k < 3; ++k) pairs[3 * i + k] = {std::fabs(n_Direction[i][k]) / length, i, k};
  }
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const Pair& a, const Pair& b) { return a.cosine > b.cosine; });
  std::array<bool, 3> indexTaken{}, patientTaken{};
  double smallestCosine = 1.0;
  // The nine pairs hold each combination, so a free index axis always meets a free patient axis
  // and three pairs are taken. If index axis 0 points along (0, 0, 1), superior, it becomes grid
  // axis 1, and 1 times the sign -1 marks it reversed.
  for (const Pair& p : pairs) {
    if (indexTaken[p.index] || patientTaken[p.patient]) continue;
    indexTaken[p.index] = patientTaken[p.patient] = true;
    const int axis = GRIDAXISOF[p.patient];
    order.m_Source[axis] = p.index;
    order.m_Reversed[axis] = n_Direction[p.index][p.patient] * GRIDSIGNOF[p.patient] < 0.0;
    smallestCosine = std::min(smallestCosine, p.cosine);
  }
  // The smallest cosine belongs to the largest angle. Rounding can push a cosine slightly above 1,
  // where acos would give NaN, hence the clamp.
  const double degrees = std::acos(std::clamp(smallestCosine, 0.0, 1.0)) * 180.0 / 3.14159265358979323846;
  order.m_ObliqueDegrees = degrees < 1e-3 ? 0.0 : degrees;
  return order;
}

std::array<uint64_t, 3> AxisOrder::gridSize(const std::array<uint64_t, 3>& n_ImageSize) const {
  return {n_ImageSize[m_Source[0]], n_ImageSize[m_Source[1]], n_ImageSize[m_Source[2]]};
}

std::array<double, 3> AxisOrder::inGridOrder(const std::array<double, 3>& n_PerIndexAxis) const {
  return {n_PerIndexAxis[m_Source[0]], n_PerIndexAxis[m_Source[1]], n_PerIndexAxis[m_Source[2]]};
}

AxisOrder::Scatter AxisOrder::scatter(const std::array<uint64_t, 3>& n_ImageSize, bool n_RowsFromTop) const {
  const auto size = gridSize(n_ImageSize);
  const std::array<int64_t, 3> gridStride = {1, static_cast<int64_t>(size[0]),
                                             static_cast<int64_t>(size[0] * size[1])};
  Scatter s;
  for (int a = 0; a < 3; ++a) {
    int64_t step = gridStride[a];
    // For a 4 x 3 x 2 grid with unreversed axes the y step is 4, so base becomes 8 and the step
    // -4: row 0 goes to 8 and row 2 to 0. If the y axis is also reversed, the block below undoes
    // both changes.
    if (a == 1 && n_RowsFromTop) {
      s.base += (static_cast<int64_t>(size[1]) - 1) * step;
      step = -step;
    }
    const int i = m_Source[a];
    if (m_Reversed[a]) {
      s.base += (static_cast<int64_t>(n_ImageSize[i]) - 1) * step;
      step = -step;
    }
    s.stride[i] = step;
  }
  return s;
}

std::string AxisOrder::describe() const {
  std::ostringstream out;
  // Keeps the decimal point the same whatever the program's locale is.
  out.imbue(std::locale::classic());
  if (!m_DirectionUsable)
    return "the direction cosines are unusable: the voxels keep the order they are stored in";
  const char names[3] = {'x', 'y', 'z'};
  for (int a = 0; a < 3; ++a) {
    out << (a ? ", " : "") << names[a] << " = index axis " << (m_Source[a] + 1)
        << (m_Reversed[a] ? " reversed" : "") << " (" << TOWARDS[a] << ")";
  }
  if (m_ObliqueDegrees > 0.0) {
    out.precision(3);
    out << "; the axes are oblique, up to " << m_ObliqueDegrees
        << " degrees from the nearest patient axis, and are taken as that axis (no resampling)";
  }
  return out.str();
}

}  // namespace Pramo::Import
