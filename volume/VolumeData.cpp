/*
 * Keeps a voxel grid, whose 16-bit words carry a density and an object key, in step with a table
 * of objects under the same keys. The addVoxel overloads all end in the one that stores the word
 * and then counts the density in the histogram of the voxel's object. Removing an object shifts
 * the higher keys down in both grid and table, so a key held by a caller may name another object
 * afterwards. Lookups go from a word to its key and from there to the table.
 */
#include "volume/VolumeData.h"

#include <string>

#include "math/Error.h"

namespace Pramo::Volume::DataStructures {

VolumeData::VolumeData(const Dimensions& n_Dimensions, uint16_t n_DensityScope)
    : m_DensityScope(n_DensityScope), m_VoxelData(n_Dimensions) {}

void VolumeData::addGeneralObject(const std::string& n_Description, uint16_t n_Importance,
                                  std::shared_ptr<Interfaces::IRenderer> n_Renderer) {
  if (m_ObjectList.count(GENERALOBJECT) != 0) throw Error("The data set already holds a general object");
  m_ObjectList.emplace(GENERALOBJECT,
                       DataObject(n_Description, n_Importance, m_DensityScope, std::move(n_Renderer)));
}

uint16_t VolumeData::addObject(const std::string& n_Description, uint16_t n_Importance,
                               std::shared_ptr<Interfaces::IRenderer> n_Renderer) {
  const uint16_t key = m_NextFreeObjectKey;
  if (m_ObjectList.count(key) != 0) {
    throw Error("The data set already holds an object with the key " + std::to_string(key));
  }
  m_ObjectList.emplace(key, DataObject(n_Description, n_Importance, m_DensityScope, std::move(n_Renderer)));
  // The counter advances only after the insertion, so a throw on the way leaves it unchanged.
  ++m_NextFreeObjectKey;
  return key;
}

void VolumeData::removeObject(uint16_t n_ObjectID) {
  // Both checks come before the first write, so a refused call leaves grid and table as they were.
  if (n_ObjectID == GENERALOBJECT) throw Error("The general object cannot be removed");
  if (m_ObjectList.count(n_ObjectID) == 0) {
    throw Error("The data set holds no object with the key " + std::to_string(n_ObjectID));
  }
  // Storage order is z, then y, then x: one pass over the words.
  uint16_t* words = m_VoxelData.wordData();
  const size_t count = m_VoxelData.VoxelCountOverall();
  for (size_t i = 0; i < count; ++i) {
    const uint16_t id = VoxelData::getVoxelObjectID(words[i]);
    if (id == n_ObjectID) {
      // The removed object's voxels keep their density and lose their key.
      words[i] = VoxelData::getVoxelDensity(words[i]);
    } else if (id > n_ObjectID) {
      // The key sits above the low 12 bits, so subtracting 0x1000 lowers it by one and leaves the
      // density alone. When key 2 is removed, 0x3123 becomes 0x2123.
      words[i] = static_cast<uint16_t>(words[i] - 0x1000);
    }
  }
  // The entry must go before the shift, because inserting a node under a key that is still taken
  // does not place it in the table.
  m_ObjectList.erase(n_ObjectID);
  // Moving the nodes themselves allocates nothing, so the table cannot be left half shifted.
  for (uint32_t key = uint32_t{n_ObjectID} + 1; key <= 0xFFFF; ++key) {
    // Going upwards, each target key has just been freed, and the first gap ends the shift. With
    // keys 1 to 4 and key 2 removed, 3 becomes 2 and 4 becomes 3. The 32-bit counter can pass
    // 0xFFFF and end the loop, where a 16-bit one would wrap to 0.
    auto node = m_ObjectList.extract(static_cast<uint16_t>(key));
    if (node.empty()) break;
    node.key() = static_cast<uint16_t>(key - 1);
    m_ObjectList.insert(std::move(node));
  }
  // The next free key follows the shift, from 5 to 4 in that example.
  --m_NextFreeObjectKey;
}

void VolumeData::addVoxel(uint16_t n_X, uint16_t n_Y, uint16_t n_Z, uint16_t n_Density) {
  addVoxel(n_X, n_Y, n_Z, n_Density, GENERALOBJECT);
}

void VolumeData::addVoxel(const Dimensions& n_Coords, uint16_t n_Density) {
  addVoxel(n_Coords[0], n_Coords[1], n_Coords[2], n_Density, GENERALOBJECT);
}

void VolumeData::addVoxel(uint16_t n_X, uint16_t n_Y, uint16_t n_Z, uint16_t n_Density, uint16_t n_ObjectID) {
  DataObject* object = getObjectMember(n_ObjectID);
  if (object == nullptr)
    throw Error("The data set holds no object with the key " + std::to_string(n_ObjectID));
  const uint16_t density = VoxelData::getVoxelDensity(n_Density);
  Histogram& histogram = object->DensityHistogram();
  // The density serves as a histogram index, so it is checked against the object's own histogram,
  // and before the grid is written.
  if (density >= histogram.HistogramValues().size()) {
    throw Error("The density " + std::to_string(density) + " lies beyond the density scope " +
                std::to_string(histogram.HistogramValues().size()));
  }
  // Store first: a write outside the grid throws and must not be counted.
  m_VoxelData.setVoxelValues(n_X, n_Y, n_Z, n_Density, n_ObjectID);
  histogram.addNewValue(density);
}

void VolumeData::addVoxel(const Dimensions& n_Coords, uint16_t n_Density, uint16_t n_ObjectID) {
  addVoxel(n_Coords[0], n_Coords[1], n_Coords[2], n_Density, n_ObjectID);
}

// The pointer leads into the table. It stays valid while other objects are added, but not once its
// own object is removed; after the removal of a lower key it still leads to the same object, now
// under a smaller key.
DataObject* VolumeData::getObjectMember(uint16_t n_ObjectID) {
  const auto it = m_ObjectList.find(n_ObjectID);
  return it == m_ObjectList.end() ? nullptr : &it->second;
}

const DataObject* VolumeData::getObjectMember(uint16_t n_ObjectID) const {
  const auto it = m_ObjectList.find(n_ObjectID);
  return it == m_ObjectList.end() ? nullptr : &it->second;
}

DataObject* VolumeData::getObjectMember(const Dimensions& n_Coords) {
  return getObjectMember(m_VoxelData.getVoxelObjectID(n_Coords));
}

std::vector<uint16_t> VolumeData::getObjectIDs() const {
  std::vector<uint16_t> ids;
  ids.reserve(m_ObjectList.size());
  for (const auto& entry : m_ObjectList) ids.push_back(entry.first);  // the map keeps them ascending
  return ids;
}

// Throws where getObjectMember returns null, so callers can use the reference without a check.
DataObject& VolumeData::getGeneralDataObject() {
  DataObject* object = getObjectMember(GENERALOBJECT);
  if (object == nullptr) throw Error("The data set holds no general object");
  return *object;
}

const DataObject& VolumeData::getGeneralDataObject() const {
  const DataObject* object = getObjectMember(GENERALOBJECT);
  if (object == nullptr) throw Error("The data set holds no general object");
  return *object;
}

std::vector<std::vector<uint16_t>> VolumeData::getVoxelSliceX(uint16_t n_X) const {
  const Dimensions& d = VolumeDimension();
  std::vector<std::vector<uint16_t>> slice(d[2], std::vector<uint16_t>(d[1], 0));
  // A plane outside the grid yields a full-sized slice of zeros instead of an error; the Y and Z
  // slices do the same. The index order here is [z][y].
  if (n_X >= d[0]) return slice;
  for (uint16_t z = 0; z < d[2]; ++z)
    for (uint16_t y = 0; y < d[1]; ++y) slice[z][y] = m_VoxelData.getVoxelData(n_X, y, z);
  return slice;
}

std::vector<std::vector<uint16_t>> VolumeData::getVoxelSliceY(uint16_t n_Y) const {
  const Dimensions& d = VolumeDimension();
  // Here the index order is [x][z], with x first, unlike the X slice, where z comes first.
  std::vector<std::vector<uint16_t>> slice(d[0], std::vector<uint16_t>(d[2], 0));
  if (n_Y >= d[1]) return slice;
  for (uint16_t x = 0; x < d[0]; ++x)
    for (uint16_t z = 0; z < d[2]; ++z) slice[x][z] = m_VoxelData.getVoxelData(x, n_Y, z);
  return slice;
}

std::vector<std::vector<uint16_t>> VolumeData::getVoxelSliceZ(uint16_t n_Z) const {
  const Dimensions& d = VolumeDimension();
  // Here the index order is [x][y].
  std::vector<std::vector<uint16_t>> slice(d[0], std::vector<uint16_t>(d[1], 0));
  if (n_Z >= d[2]) return slice;
  for (uint16_t x = 0; x < d[0]; ++x)
    for (uint16_t y = 0; y < d[1]; ++y) slice[x][y] = m_VoxelData.getVoxelData(x, y, n_Z);
  return slice;
}

void VolumeData::resetDataset() {
  uint16_t* words = m_VoxelData.wordData();
  const size_t count = m_VoxelData.VoxelCountOverall();
  for (size_t i = 0; i < count; ++i) words[i] = VoxelData::getVoxelDensity(words[i]);
  // The extracted node keeps the general object alive, histogram included, while the table is
  // cleared. Without one, the table simply ends up empty.
  auto general = m_ObjectList.extract(GENERALOBJECT);
  m_ObjectList.clear();
  if (!general.empty()) m_ObjectList.insert(std::move(general));
  // Numbering restarts at 1, which is free now that only the general object can be left.
  m_NextFreeObjectKey = 1;
}

uint16_t VolumeData::getVoxelImportance(uint16_t n_X, uint16_t n_Y, uint16_t n_Z) const {
  return getVoxelImportance(m_VoxelData.getVoxelData(n_X, n_Y, n_Z));
}

uint16_t VolumeData::getVoxelImportance(const Dimensions& n_Coords) const {
  return getVoxelImportance(m_VoxelData.getVoxelData(n_Coords));
}

// The other two overloads read the word and end here, so a caller that already holds it saves the
// grid access. A key with no object in the table counts as importance 0.
uint16_t VolumeData::getVoxelImportance(uint16_t n_Word) const {
  const DataObject* object = getObjectMember(VoxelData::getVoxelObjectID(n_Word));
  return object == nullptr ? uint16_t{0} : object->Importance();
}

}  // namespace Pramo::Volume::DataStructures
