#include "models/Footprint.h"

#include <algorithm>
#include <cmath>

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

// floor/ceil of a coordinate as 16-bit integers; equal bounds get upper = lower + 1.
void cellBounds(double n_Value, double& n_Down, double& n_Up) {
  const auto toInt16 = [](double v) {
    // Clamp first: converting an out-of-range double to an integer is undefined.
    const double clamped = std::clamp(std::isnan(v) ? 0.0 : v, -2147483648.0, 2147483647.0);
    return static_cast<int16_t>(static_cast<int32_t>(clamped));
  };
  const int16_t down = toInt16(std::floor(n_Value));
  int16_t up = toInt16(std::ceil(n_Value));
  if (up == down) up = static_cast<int16_t>(down + 1);
  n_Down = down;
  n_Up = up;
}

}  // namespace

Footprint::Footprint(int32_t n_Width, int32_t n_Height, std::shared_ptr<ImagePlane> n_ImagePlane,
                     double n_SamplingDistance, std::shared_ptr<const Volume::DataStructures::VolumeData> n_Data)
    : m_Width(n_Width),
      m_Height(n_Height),
      m_ImagePlane(std::move(n_ImagePlane)),
      m_SamplingDistance(n_SamplingDistance),
      m_Data(std::move(n_Data)),
      m_Interpolation(std::make_unique<SWVolumeRenderer::RenderCalculations::InterpolationSW>()) {
  if (m_Width < 0 || m_Height < 0) throw Error("The footprint needs a non-negative ray grid size");
  if (!m_ImagePlane) throw Error("The footprint needs an image plane");
  if (!m_Data) throw Error("The footprint needs a data set");
  m_Footprint.resize(static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height));
  calculateObjectIDWithMaxImportance();
}

Footprint::~Footprint() = default;

int16_t Footprint::calculateObjectIDWithMaxImportance() {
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

void Footprint::createFootprint(int32_t n_X, int32_t n_Y, const Vector3& n_ExitPoint, int32_t n_NumOfSamples,
                                uint8_t n_InterpolationMode) {
  if (!inside(n_X, n_Y)) throw Error("The footprint pixel lies outside the ray grid");
  std::optional<FootprintArrayList>& entry = m_Footprint[index(n_X, n_Y)];
  Vector3 step = *m_ImagePlane->ViewDirection();
  step.normalize();
  step = step.multSkalar(m_SamplingDistance);

  Vector3 p = n_ExitPoint;
  for (int32_t k = 0; k < n_NumOfSamples; ++k) {
    double xd, xu, yd, yu, zd, zu;
    cellBounds(p.X(), xd, xu);
    cellBounds(p.Y(), yd, yu);
    cellBounds(p.Z(), zd, zu);
    uint16_t id = 0;
    try {
      id = m_Interpolation->interpolate_ObjectID(n_InterpolationMode, RaySample(p), *m_Data, xd, xu, yd, yu, zd, zu);
    } catch (...) {
      rethrowAsError();
    }
    const auto* object = m_Data->getObjectMember(id);
    const uint16_t importance = object != nullptr ? object->Importance() : 0;
    const double depth = m_ImagePlane->calculateDistance(p);

    if (!entry || entry->empty()) {
      entry = FootprintArrayList{FootprintElement(id, importance, depth)};
    } else {
      const bool known = std::any_of(entry->begin(), entry->end(),
                                     [id](const FootprintElement& e) { return e.getObjectID() == id; });
      if (!known) entry->emplace_back(id, importance, depth);
    }
    p = Vector3::Subtraction(p, step);
  }
}

bool Footprint::holdsMaxObject(size_t n_Index) const {
  const auto& entry = m_Footprint[n_Index];
  if (!entry) return false;
  return std::any_of(entry->begin(), entry->end(), [this](const FootprintElement& e) {
    return static_cast<int16_t>(e.getObjectID()) == m_ObjectIDWithMaxImportance;
  });
}

void Footprint::calculateDistanceArray() {
  const double diagonal = std::sqrt(2.0);
  auto& field = m_DistanceToObjectWithMaxImportance;
  field.assign(m_Footprint.size(), MAX);
  for (size_t i = 0; i < m_Footprint.size(); ++i) {
    if (m_Footprint[i] && !m_Footprint[i]->empty() && holdsMaxObject(i)) field[i] = 0.0;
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
    if (value == 0.0 || value == MAX) value = -MAX;
  }
  m_HighestDepthValue = calculateHighestDepthValue();
}

double Footprint::calculateHighestDepthValue() const {
  double highest = -MAX;
  for (const auto& entry : m_Footprint) {
    if (!entry) continue;
    for (const auto& element : *entry) {
      if (static_cast<int16_t>(element.getObjectID()) == m_ObjectIDWithMaxImportance) {
        highest = std::max(highest, element.getDistance());
      }
    }
  }
  return highest;
}

double Footprint::getDistanceToObjectWithMaxImportance(int32_t n_X, int32_t n_Y) const {
  if (!inside(n_X, n_Y) || m_DistanceToObjectWithMaxImportance.empty()) return -MAX;
  return m_DistanceToObjectWithMaxImportance[index(n_X, n_Y)];
}

double Footprint::calculateDistanceOfNewStartingPoint(int32_t n_X, int32_t n_Y) const {
  const double distance = getDistanceToObjectWithMaxImportance(n_X, n_Y);
  if (distance == -MAX) return -MAX;
  return m_HighestDepthValue - distance * m_Slope;
}

const Footprint::FootprintArrayList* Footprint::getFootprintArrayList(int32_t n_X, int32_t n_Y) const {
  if (!inside(n_X, n_Y)) return nullptr;
  const auto& entry = m_Footprint[index(n_X, n_Y)];
  return entry ? &*entry : nullptr;
}

double Footprint::calculateDepthOfObjectWithMaxImpAlongFootprintAL(int32_t n_X, int32_t n_Y) const {
  const FootprintArrayList* list = getFootprintArrayList(n_X, n_Y);
  if (list == nullptr || list->empty()) return -MAX;
  // The element met first from the back wins a tie.
  int32_t best = -32768;
  double depth = -MAX;
  for (const auto& element : *list) {
    if (element.getImportance() > best) {
      best = element.getImportance();
      depth = element.getDistance();
    }
  }
  return depth;
}

Gradient Footprint::modifyGradient(int32_t n_X, int32_t n_Y, double n_ScaleFactor, const Matrix4& n_RotMatrix) const {
  // Straight along the view when no projection pixel lies within the grid's reach.
  Vector3 candidate(0.0, 0.0, 1.0);
  double smallest = MAX;
  bool found = false;
  const auto visit = [&](int32_t cx, int32_t cy) {
    if (!inside(cx, cy)) return;
    const size_t i = index(cx, cy);
    if (!m_Footprint[i] || !holdsMaxObject(i)) return;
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
  for (int32_t r = 1; r <= bound && !found; ++r) {
    for (int32_t cx = n_X - r; cx <= n_X + r; ++cx) visit(cx, n_Y - r);
    for (int32_t cy = n_Y - r + 1; cy <= n_Y + r; ++cy) visit(n_X + r, cy);
    for (int32_t cx = n_X + r - 1; cx >= n_X - r; --cx) visit(cx, n_Y + r);
    for (int32_t cy = n_Y + r - 1; cy >= n_Y - r + 1; --cy) visit(n_X - r, cy);
  }

  const Vector3 scaled = candidate.multSkalar(m_GradientScaleFactor);
  Gradient gradient = scaled.magnitude() <= n_ScaleFactor ? Gradient(scaled) : Gradient(candidate);
  gradient.ScaleFactor(n_ScaleFactor);
  gradient.scale_Length();
  const Vector4 turned = n_RotMatrix.multiply_WithPoint(Vector4(gradient.GradientVector(), 1.0));
  gradient.GradientVector(Vector3(turned.X() / turned.W(), turned.Y() / turned.W(), turned.Z() / turned.W()));
  return gradient;
}

}  // namespace Pramo::VolumeRenderer::RenderPrimitives
