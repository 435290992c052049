/*
 * Supplies the parts of an image's description that need no file access: how wide and of what kind
 * a voxel component is, whether two grids coincide, and how types and sizes read in messages. Two
 * classes keep state between calls. SliceSteps carries fractions of a percent from slice to slice,
 * and MemorySource holds a read position that each read moves on until restart sets it back, so
 * slices must be asked for in order.
 */
#include "import/ImageFile.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "import/Text.h"
#include "math/Error.h"

namespace Pramo::Import {

size_t componentSize(ComponentType n_Type) {
  switch (n_Type) {
    case ComponentType::UInt8:
    case ComponentType::Int8:
      return 1;
    case ComponentType::UInt16:
    case ComponentType::Int16:
      return 2;
    case ComponentType::UInt32:
    case ComponentType::Int32:
    case ComponentType::Float32:
      return 4;
    case ComponentType::UInt64:
    case ComponentType::Int64:
    case ComponentType::Float64:
      break;
  }
  return 8;
}

bool isIntegerType(ComponentType n_Type) {
  return n_Type != ComponentType::Float32 && n_Type != ComponentType::Float64;
}

std::string componentName(ComponentType n_Type) {
  const std::string bits = std::to_string(componentSize(n_Type) * 8);
  switch (n_Type) {
    case ComponentType::UInt8:
    case ComponentType::UInt16:
    case ComponentType::UInt32:
    case ComponentType::UInt64:
      return "unsigned " + bits + "-bit integer";
    case ComponentType::Int8:
    case ComponentType::Int16:
    case ComponentType::Int32:
    case ComponentType::Int64:
      return "signed " + bits + "-bit integer";
    case ComponentType::Float32:
    case ComponentType::Float64:
      break;
  }
  return bits + "-bit float";
}

namespace {

bool closeTo(double n_A, double n_B, double n_Tolerance) { return std::fabs(n_A - n_B) <= n_Tolerance; }

}  // namespace

ImageGeometry gridOrderGeometry(const std::array<uint64_t, 3>& n_Size,
                                const std::array<double, 3>& n_Spacing) {
  ImageGeometry geometry;
  geometry.size = n_Size;
  geometry.spacing = n_Spacing;
  // Patient coordinates (left, posterior, superior): x towards the left, y towards inferior, z
  // towards posterior.
  geometry.direction = {{{1.0, 0.0, 0.0}, {0.0, 0.0, -1.0}, {0.0, 1.0, 0.0}}};
  return geometry;
}

// Sizes must match exactly; the rest is compared within tolerances. For spacings 1 x 1 x 3 the
// third may differ by about 0.0003 and each origin coordinate by 0.001, a thousandth of the
// smallest spacing. A NaN fails its comparison, so such grids count as different.
bool sameGrid(const ImageGeometry& n_A, const ImageGeometry& n_B) {
  if (n_A.size != n_B.size) return false;
  // Headers that store single-precision numbers round differently from tool to tool: a
  // thousandth of a voxel is still the same grid.
  const double smallest =
      std::min({std::fabs(n_A.spacing[0]), std::fabs(n_A.spacing[1]), std::fabs(n_A.spacing[2])});
  for (int i = 0; i < 3; ++i) {
    const double spacing = std::max(std::fabs(n_A.spacing[i]), std::fabs(n_B.spacing[i]));
    if (!closeTo(n_A.spacing[i], n_B.spacing[i], 1e-4 * spacing)) return false;
    for (int k = 0; k < 3; ++k)
      if (!closeTo(n_A.direction[i][k], n_B.direction[i][k], 1e-4)) return false;
    if (!closeTo(n_A.origin[i], n_B.origin[i], 1e-3 * smallest)) return false;
  }
  return true;
}

std::string describeGrid(const ImageGeometry& n_Geometry) {
  const auto& s = n_Geometry.size;
  const auto& p = n_Geometry.spacing;
  return std::to_string(s[0]) + " x " + std::to_string(s[1]) + " x " + std::to_string(s[2]) +
         " voxels, spacing " + numberText(p[0], 6) + " x " + numberText(p[1], 6) + " x " +
         numberText(p[2], 6);
}

// With 40 slices each is worth 2.5 percent: the first call makes 2 steps and keeps 0.5, the second
// reaches 3.0 and makes 3. The window is asked whether it is still open just when a whole step is
// due, so with many slices a closed window is noticed a few slices later.
bool SliceSteps::sliceDone() {
  if (m_Window == nullptr) return true;
  m_Account += m_Share;
  if (m_Account >= 1.0) {
    if (!m_Window->isWindowActive()) return false;
    const double whole = std::floor(m_Account);
    for (int i = 0; i < static_cast<int>(whole); ++i) m_Window->setProgressbarStep();
    m_Account -= whole;
  }
  return true;
}

// The length is tested before copying, so a refused read leaves both n_Out and the position as
// they were.
void MemorySource::read(uint64_t n_Slices, unsigned char* n_Out) {
  const uint64_t bytes = n_Slices * m_SliceBytes;
  if (m_Next + bytes > m_Bytes.size()) throw Error("the voxels in memory end early");
  std::copy_n(m_Bytes.data() + m_Next, static_cast<size_t>(bytes), n_Out);
  m_Next += bytes;
}

// The first entry wins where a key occurs twice, and a missing key looks the same as an empty
// value.
std::string ImageFile::headerValue(const std::string& n_Key) const {
  for (const auto& [key, value] : header)
    if (key == n_Key) return value;
  return {};
}

}  // namespace Pramo::Import
