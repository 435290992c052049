#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <array>
#include <cstdint>
#include <string>

#include "import/ImageFile.h"
#include "volume/VoxelData.h"

namespace Pramo::Python {

namespace py = pybind11;

/// The voxels of a 3-D numpy array indexed [z, y, x], read where they lie (any strides, no copy):
/// the slices z = 0, 1, ... one after another, as a file's voxels are read. The array must stay
/// alive and unchanged while the source is read; the source itself never touches Python, so it
/// can be read without the GIL.
class ArrayVoxels final : public Import::VoxelSource {
 public:
  /// n_Array: an array of a component type (ArrayImage::componentOf).
  explicit ArrayVoxels(const py::array& n_Array);
  void restart() override { m_Next = 0; }
  void read(uint64_t n_Slices, unsigned char* n_Out) override;

 private:
  const unsigned char* m_Data;
  std::array<int64_t, 3> m_Shape;    // z, y, x
  std::array<int64_t, 3> m_Strides;  // bytes, z, y, x
  size_t m_ItemSize;
  int64_t m_Next = 0;
};

/// A numpy array as the importer takes an image: the array made of a component type (a copy only
/// where its type or byte order is none the importer reads: float16 becomes float32 exactly, a
/// foreign byte order the machine's), its voxels read in place.
class ArrayImage {
 public:
  /// A 3-D array indexed [z, y, x] of an integer or float type; n_What names it in messages
  /// ("mask", "label map"). Throws ValueError (Python) for anything else.
  ArrayImage(const py::handle& n_Array, const std::string& n_What,
             const std::array<double, 3>& n_Spacing = {1.0, 1.0, 1.0});

  const Import::ImageFile& image() const { return m_Image; }
  /// The grid's dimensions x, y, z.
  Volume::DataStructures::Dimensions dimensions() const;

  /// The bytes of the mask file of a boolean array of n_Dimensions ([z, y, x]): one bit per voxel by
  /// linear index, the most significant first. Reads the array in place; needs no GIL.
  static std::string maskFileBytes(const py::array& n_Mask);
  /// A boolean array of the volume's shape; throws ValueError (Python) otherwise.
  static py::array checkedMask(const py::handle& n_Mask,
                               const Volume::DataStructures::Dimensions& n_Dimensions);
  /// Whether a Python object is a path (str or os.PathLike) rather than an array.
  static bool isPath(const py::handle& n_Object);
  /// The path of a str or os.PathLike.
  static std::string pathOf(const py::handle& n_Object);

 private:
  py::array m_Array;
  Import::ImageFile m_Image;
};

}  // namespace Pramo::Python
