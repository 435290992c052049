#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "engine/FootprintElement.h"
#include "engine/Interfaces.h"
#include "math/Gradient.h"
#include "math/Matrix4.h"
#include "math/Vector3.h"
#include "volume/VolumeData.h"

namespace Pramo::VolumeRenderer::RenderPrimitives {

class ImagePlane;

/// Per pixel of the ray grid, the objects its ray meets (ID, importance, rearmost depth), and what
/// importance-driven casting derives from it: the maximum-importance object, a chamfer distance
/// field around its projection, countersink start depths and wall normals.
///
/// Built on the render thread. `createFootprint` may run concurrently for different pixels: each
/// pixel's entry is written by its own ray only and the grid is sized up front.
class Footprint {
 public:
  using FootprintArrayList = Interfaces::FootprintArrayList;
  using FootprintGrid = std::vector<std::optional<FootprintArrayList>>;

  /// +MAX: unreached. Its negative, −MAX, means no value / no shift.
  static constexpr double MAXVALUE = std::numeric_limits<double>::max();
  /// Object ID when the data set has no object.
  static constexpr int16_t NOOBJECT = -32768;

  /// Allocates the grid (all entries absent), creates the interpolator and finds the
  /// maximum-importance object. Throws Pramo::Error for a negative size or a null data set/plane.
  Footprint(int32_t n_Width, int32_t n_Height, std::shared_ptr<ImagePlane> n_ImagePlane,
            double n_SamplingDistance, std::shared_ptr<const Volume::DataStructures::VolumeData> n_Data);
  ~Footprint();
  Footprint(const Footprint&) = delete;
  Footprint& operator=(const Footprint&) = delete;

  /// Walks the ray of pixel (x, y) from its exit point towards the viewer, n samples, recording
  /// each object met once with its rearmost depth. Throws Pramo::Error for a pixel outside the grid
  /// or an interpolation failure (the cause kept).
  void createFootprint(int32_t n_X, int32_t n_Y, const Tools::Vector3& n_ExitPoint, int32_t n_NumOfSamples,
                       uint8_t n_InterpolationMode);

  void setSlope(double n_Slope) { m_Slope = n_Slope; }
  double getSlope() const { return m_Slope; }
  void setGradientScaleFactor(double n_GradientScaleFactor) { m_GradientScaleFactor = n_GradientScaleFactor; }
  double getGradientScaleFactor() const { return m_GradientScaleFactor; }

  /// Builds the distance field and the highest depth; after all createFootprint calls.
  void calculateDistanceArray();

  //! @{ \name per-ray queries (−MAX for pixels outside the grid)
  double calculateDistanceOfNewStartingPoint(int32_t n_X, int32_t n_Y) const;
  /// The pixel's list, or null when absent (or outside the grid).
  const FootprintArrayList* getFootprintArrayList(int32_t n_X, int32_t n_Y) const;
  double calculateDepthOfObjectWithMaxImpAlongFootprintAL(int32_t n_X, int32_t n_Y) const;
  /// The countersink wall normal for the first sample of a moved ray, turned into volume
  /// coordinates by n_RotMatrix.
  Tools::Gradient modifyGradient(int32_t n_X, int32_t n_Y, double n_ScaleFactor,
                                 const Tools::Matrix4& n_RotMatrix) const;
  //! @}

  const FootprintGrid& getFootprint() const { return m_Footprint; }
  int16_t getObjectIDWithMaxImportance() const { return m_ObjectIDWithMaxImportance; }
  /// Row-major (index y·width + x); empty before calculateDistanceArray.
  const std::vector<double>& getDistanceToObjectWithMaxImportance() const {
    return m_DistanceToObjectWithMaxImportance;
  }
  /// −MAX outside the grid or before calculateDistanceArray.
  double getDistanceToObjectWithMaxImportance(int32_t n_X, int32_t n_Y) const;
  double getHighestDepthValue() const { return m_HighestDepthValue; }
  int32_t getWidth() const { return m_Width; }
  int32_t getHeight() const { return m_Height; }

  int16_t calculateObjectIDWithMaxImportance();
  double calculateHighestDepthValue() const;

 private:
  bool inside(int32_t n_X, int32_t n_Y) const { return n_X >= 0 && n_Y >= 0 && n_X < m_Width && n_Y < m_Height; }
  size_t index(int32_t n_X, int32_t n_Y) const {
    return static_cast<size_t>(n_Y) * static_cast<size_t>(m_Width) + static_cast<size_t>(n_X);
  }
  /// Whether the pixel's list holds an element of the maximum-importance object.
  bool holdsMaxObject(size_t n_Index) const;

  FootprintGrid m_Footprint;
  int32_t m_Width;
  int32_t m_Height;
  std::shared_ptr<ImagePlane> m_ImagePlane;
  double m_SamplingDistance;
  std::shared_ptr<const Volume::DataStructures::VolumeData> m_Data;
  std::unique_ptr<Interfaces::IInterpolation> m_Interpolation;
  int16_t m_ObjectIDWithMaxImportance = NOOBJECT;
  std::vector<double> m_DistanceToObjectWithMaxImportance;
  double m_Slope = 1.0;
  double m_GradientScaleFactor = 1.0;
  double m_HighestDepthValue = -MAXVALUE;
};

}  // namespace Pramo::VolumeRenderer::RenderPrimitives
