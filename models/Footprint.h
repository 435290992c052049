#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/CastingOptions.h"
#include "engine/FootprintElement.h"
#include "engine/IInterpolation.h"
#include "engine/RayMarch.h"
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
///
/// A pixel's list is held compactly: the IDs (4 bits each, so at most 16 elements) packed in one
/// word in list order, a mask of the IDs present, and the depths, the first few inline and the
/// rest in blocks taken from a shared pool; importances are those of the objects when the
/// footprint was constructed. No ray allocates.
class Footprint {
 public:
  using FootprintArrayList = Interfaces::FootprintArrayList;
  using FootprintGrid = std::vector<std::optional<FootprintArrayList>>;
  using EmptySpaceMap = SWVolumeRenderer::RenderCalculations::EmptySpaceMap;
  using MarchGrid = SWVolumeRenderer::RenderCalculations::MarchGrid;
  /// Elements of one list at most: one per object ID.
  static constexpr int MAXELEMENTS = 16;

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
  /// each object met once with its rearmost depth: the plain walk, every position read through the
  /// interpolator. The render machine's footprint pass walks its rays in its own caster
  /// (`castFootprintRay`), with the shortcuts, through stepTowardsViewer, knownObjects and
  /// recordObject. Throws Pramo::Error for a pixel outside the grid or an interpolation failure
  /// (the cause kept).
  void createFootprint(int32_t n_X, int32_t n_Y, const Tools::Vector3& n_ExitPoint, int32_t n_NumOfSamples,
                       uint8_t n_InterpolationMode);
  /// The same with the value the plane's view direction has for this ray given by the caller, so
  /// that rays with different values of that vector can be recorded at the same time.
  void createFootprint(int32_t n_X, int32_t n_Y, const Tools::Vector3& n_ExitPoint, int32_t n_NumOfSamples,
                       uint8_t n_InterpolationMode, const Tools::Vector3& n_ViewDirection);
  /// Makes n_List the pixel's list as createFootprint records one (IDs and depths in list order;
  /// the importances are the objects' own): the list of a ray walked elsewhere, e.g. by another
  /// process. Throws Pramo::Error for a pixel outside the grid, an ID beyond 15 or an ID listed twice.
  void setFootprintArrayList(int32_t n_X, int32_t n_Y, const FootprintArrayList& n_List);
  /// A summary of the grid's object IDs (borrowed; null for none) that lets a caster pass over
  /// bricks holding only objects the ray has already met. Set before the rays are walked and keep
  /// alive while they are.
  void setEmptySpaceMap(const EmptySpaceMap* n_Map);
  /// The shortcuts the rays may be walked with (all by default): the march grid's; set before.
  void setCastingOptions(const SWVolumeRenderer::CastingOptions& n_Options);
  /// The crop box and clip planes the rays' positions are clipped by (not copied; null: none).
  void setClipping(const SWVolumeRenderer::ClipRegion* n_Region) {
    m_Clip = n_Region;
    m_Grid.useClipping(n_Region);
  }

  //! @{ \name what a caster that walks the rays needs (each pixel's ray on one thread)
  /// The grid the rays march through: the footprint's 16-bit cell bounds, its brick summary.
  const MarchGrid& marchGrid() const { return m_Grid; }
  /// The step from one sample to the next towards the viewer along n_ViewDirection.
  Tools::Vector3 stepTowardsViewer(const Tools::Vector3& n_ViewDirection) const;
  /// The objects the pixel's list holds (bit i: object i). Throws Pramo::Error outside the grid.
  uint16_t knownObjects(int32_t n_X, int32_t n_Y) const;
  /// Records object n_ID met at n_Position by the pixel's ray, with the position's depth from the
  /// plane along n_ViewDirection (the value the plane's vector has for this ray), unless its list
  /// holds it already or the ID is beyond 15. Throws Pramo::Error outside the grid.
  void recordObject(int32_t n_X, int32_t n_Y, uint16_t n_ID, const Tools::Vector3& n_Position,
                    const Tools::Vector3& n_ViewDirection);
  //! @}

  void setSlope(double n_Slope) { m_Slope = n_Slope; }
  double getSlope() const { return m_Slope; }
  void setGradientScaleFactor(double n_GradientScaleFactor) { m_GradientScaleFactor = n_GradientScaleFactor; }
  double getGradientScaleFactor() const { return m_GradientScaleFactor; }

  /// Builds the distance field and the highest depth; after all createFootprint calls.
  void calculateDistanceArray();

  //! @{ \name per-ray queries (−MAX for pixels outside the grid)
  double calculateDistanceOfNewStartingPoint(int32_t n_X, int32_t n_Y) const;
  /// A copy of the pixel's list, or none when absent (or outside the grid).
  std::optional<FootprintArrayList> getFootprintArrayList(int32_t n_X, int32_t n_Y) const;
  /// The pixel's list into n_List (cleared first; no allocation once it holds MAXELEMENTS);
  /// false when absent (or outside the grid).
  bool getFootprintArrayList(int32_t n_X, int32_t n_Y, FootprintArrayList& n_List) const;
  double calculateDepthOfObjectWithMaxImpAlongFootprintAL(int32_t n_X, int32_t n_Y) const;
  /// The countersink wall normal for the first sample of a moved ray, turned into volume
  /// coordinates by n_RotMatrix.
  Tools::Gradient modifyGradient(int32_t n_X, int32_t n_Y, double n_ScaleFactor,
                                 const Tools::Matrix4& n_RotMatrix) const;
  //! @}

  /// The whole grid as lists (a copy).
  FootprintGrid getFootprint() const;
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
  bool inside(int32_t n_X, int32_t n_Y) const {
    return n_X >= 0 && n_Y >= 0 && n_X < m_Width && n_Y < m_Height;
  }
  size_t index(int32_t n_X, int32_t n_Y) const {
    return static_cast<size_t>(n_Y) * static_cast<size_t>(m_Width) + static_cast<size_t>(n_X);
  }
  static constexpr int INLINEDEPTHS = 4;
  static constexpr int POOLBLOCKS = 1024;  // overflow blocks per pool chunk
  /// One pixel's list.
  struct Pixel {
    double depth[INLINEDEPTHS];
    double* more = nullptr;  // depths of elements INLINEDEPTHS and on
    uint64_t ids = 0;        // 4 bits per element, element 0 lowest
    uint16_t mask = 0;       // bit i: object i is in the list
    uint8_t count = 0;       // 0: absent
    uint16_t id(int n_Element) const { return static_cast<uint16_t>((ids >> (4 * n_Element)) & 0xF); }
    double distance(int n_Element) const {
      return n_Element < INLINEDEPTHS ? depth[n_Element] : more[n_Element - INLINEDEPTHS];
    }
    int elementOf(uint16_t n_ID) const {
      for (int e = 0; e < count; ++e)
        if (id(e) == n_ID) return e;
      return -1;
    }
  };
  /// Whether the pixel's list holds an element of the maximum-importance object.
  bool holdsMaxObject(size_t n_Index) const {
    return m_ObjectIDWithMaxImportance >= 0 && m_ObjectIDWithMaxImportance < MAXELEMENTS &&
           (m_Pixels[n_Index].mask & (1u << m_ObjectIDWithMaxImportance)) != 0;
  }
  /// Appends (n_ID, n_Depth) to the pixel's list.
  void append(Pixel& n_Pixel, uint16_t n_ID, double n_Depth);
  FootprintElement element(const Pixel& n_Pixel, int n_Element) const {
    const uint16_t id = n_Pixel.id(n_Element);
    return FootprintElement(id, static_cast<uint16_t>(m_Importances[id]), n_Pixel.distance(n_Element));
  }

  std::vector<Pixel> m_Pixels;
  /// Per pixel the chessboard distance to the nearest pixel holding the maximum-importance object
  /// (INT32_MAX when there is none): the first ring modifyGradient can find a candidate in.
  std::vector<int32_t> m_RingOfNearest;
  std::array<int16_t, MAXELEMENTS> m_Importances{};
  std::mutex m_PoolMutex;
  std::vector<std::unique_ptr<double[]>> m_Pool;
  int m_PoolUsed = POOLBLOCKS;
  const EmptySpaceMap* m_EmptySpaceMap = nullptr;
  const SWVolumeRenderer::ClipRegion* m_Clip = nullptr;
  MarchGrid m_Grid;
  /// The march's reach of bricks holding the general object only (empty: none).
  std::vector<uint8_t> m_GeneralReach;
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
