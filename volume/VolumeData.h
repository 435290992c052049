#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "volume/DataObject.h"
#include "volume/VoxelData.h"
#include "volume/VoxelSpacing.h"

namespace Pramo::Interfaces {
class IRenderer;
class IPramoCompositingModel;
}  // namespace Pramo::Interfaces

namespace Pramo::Volume::DataStructures {

/// One loaded data set: the voxel grid, the object table (keys 0 … count − 1 without gaps, key 0
/// the general object), whether gradients are precomputed, and the importance compositing model.
class VolumeData {
 public:
  static constexpr uint16_t GENERALOBJECT = 0;
  static constexpr uint16_t NO_OBJECT = 0;

  VolumeData() = default;
  VolumeData(const Dimensions& n_Dimensions, uint16_t n_DensityScope);

  uint16_t ObjectCount() const { return static_cast<uint16_t>(m_ObjectList.size()); }
  const Dimensions& VolumeDimension() const { return m_VoxelData.VolumeDimension(); }
  uint32_t VoxelCountOverall() const { return m_VoxelData.VoxelCountOverall(); }
  VoxelData& VoxelDataset() { return m_VoxelData; }
  const VoxelData& VoxelDataset() const { return m_VoxelData; }
  bool GradientsPreCalculated() const { return m_GradientsPreCalculated; }
  void GradientsPreCalculated(bool n_Value) { m_GradientsPreCalculated = n_Value; }
  uint16_t DensityScope() const { return m_DensityScope; }
  /// The physical size of a voxel: the spacing given (a scene's, an option's), else the volume's own.
  const Spacing& VoxelSpacing() const { return m_GivenSpacing ? *m_GivenSpacing : m_Spacing; }
  /// The volume's own spacing (an imported file's header; 1 x 1 x 1 for a .dat file).
  void VoxelSpacing(const Spacing& n_Spacing) { m_Spacing = n_Spacing; }
  /// A spacing given in place of the volume's own; none: the volume's own again.
  void GivenSpacing(const std::optional<Spacing>& n_Spacing) { m_GivenSpacing = n_Spacing; }
  /// Whether the machines ignore the spacing and render in voxel units.
  bool VoxelUnits() const { return m_VoxelUnits; }
  void VoxelUnits(bool n_Value) { m_VoxelUnits = n_Value; }
  /// The scale from voxel units to the units the machines render in: the relative spacing, or
  /// exactly (1, 1, 1) in voxel units or for an isotropic spacing.
  Spacing renderSpacing() const { return m_VoxelUnits ? UNITSPACING : relativeSpacing(VoxelSpacing()); }
  /// The extent the cameras are built for (renderDimensions of the render spacing).
  Dimensions renderDimensions() const { return Volume::renderDimensions(VolumeDimension(), renderSpacing()); }

  bool haveObjects() const { return !m_ObjectList.empty(); }
  void addGeneralObject(const std::string& n_Description, uint16_t n_Importance,
                        std::shared_ptr<Interfaces::IRenderer> n_Renderer);
  uint16_t addObject(const std::string& n_Description, uint16_t n_Importance,
                     std::shared_ptr<Interfaces::IRenderer> n_Renderer);
  void removeObject(uint16_t n_ObjectID);

  /// Stores (density, ID 0) and counts the density in the general object's histogram.
  void addVoxel(uint16_t n_X, uint16_t n_Y, uint16_t n_Z, uint16_t n_Density);
  void addVoxel(const Dimensions& n_Coords, uint16_t n_Density);
  /// Stores (density, ID) and counts the density in that object's histogram.
  void addVoxel(uint16_t n_X, uint16_t n_Y, uint16_t n_Z, uint16_t n_Density, uint16_t n_ObjectID);
  void addVoxel(const Dimensions& n_Coords, uint16_t n_Density, uint16_t n_ObjectID);

  /// The object under the key, or null when the key is absent.
  DataObject* getObjectMember(uint16_t n_ObjectID);
  const DataObject* getObjectMember(uint16_t n_ObjectID) const;
  /// The object whose key is the voxel's object ID.
  DataObject* getObjectMember(const Dimensions& n_Coords);
  std::vector<uint16_t> getObjectIDs() const;
  DataObject& getGeneralDataObject();
  const DataObject& getGeneralDataObject() const;
  int32_t getMaxVoxelCount() const { return static_cast<int32_t>(VoxelCountOverall()); }

  /// X slice: [Z][Y]; Y slice: [X][Z]; Z slice: [X][Y]; whole packed words; zeros beyond the grid.
  std::vector<std::vector<uint16_t>> getVoxelSliceX(uint16_t n_X) const;
  std::vector<std::vector<uint16_t>> getVoxelSliceY(uint16_t n_Y) const;
  std::vector<std::vector<uint16_t>> getVoxelSliceZ(uint16_t n_Z) const;

  void setIPramoCompositingModel(std::shared_ptr<Interfaces::IPramoCompositingModel> n_Model) {
    m_IPramoCompositingModel = std::move(n_Model);
  }
  const std::shared_ptr<Interfaces::IPramoCompositingModel>& getIPramoCompositingModel() const {
    return m_IPramoCompositingModel;
  }
  /// Installs a new default importance compositing model (defined with the render models).
  void createGeneralPramoObjects();

  void resetDataset();

  uint16_t getVoxelImportance(uint16_t n_X, uint16_t n_Y, uint16_t n_Z) const;
  uint16_t getVoxelImportance(const Dimensions& n_Coords) const;
  uint16_t getVoxelImportance(uint16_t n_Word) const;

 private:
  uint16_t m_DensityScope = 0;
  uint16_t m_NextFreeObjectKey = 1;
  bool m_GradientsPreCalculated = false;
  bool m_VoxelUnits = false;
  Spacing m_Spacing = UNITSPACING;
  std::optional<Spacing> m_GivenSpacing;
  VoxelData m_VoxelData;
  std::map<uint16_t, DataObject> m_ObjectList;
  std::shared_ptr<Interfaces::IPramoCompositingModel> m_IPramoCompositingModel;
};

}  // namespace Pramo::Volume::DataStructures
