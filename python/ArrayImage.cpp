/*
 * Turns numpy arrays into images the importer can read and packs boolean arrays into mask bytes.
 * The ArrayImage constructor settles the element type, then checks the axes, then sets an
 * ArrayVoxels reader on the memory of the array it keeps in m_Array. The reader holds a bare
 * pointer, so that array has to outlive it. Construction calls into Python and needs the GIL,
 * whereas reading voxels and packing a mask work on plain memory. The axis order turns round on
 * the way: arrays are [z, y, x], grid sizes x, y, z.
 */
#include "python/ArrayImage.h"

#include <cstring>

#include "math/Error.h"
#include "python/Errors.h"

namespace Pramo::Python {

namespace {

// Writes the shape as Python prints a tuple: (4, 5, 6), but (7,) with its comma for a single axis.
std::string shapeText(const py::array& n_Array) {
  std::string text = "(";
  for (py::ssize_t a = 0; a < n_Array.ndim(); ++a) text += (a ? ", " : "") + std::to_string(n_Array.shape(a));
  return text + (n_Array.ndim() == 1 ? ",)" : ")");
}

std::string dtypeText(const py::array& n_Array) { return py::str(n_Array.dtype()).cast<std::string>(); }

/// The importer's component type of an array's type; none for a type it does not read.
std::optional<Import::ComponentType> componentOf(const py::dtype& n_Type) {
  using C = Import::ComponentType;
  // Kind and width decide, not the type's name, since a name such as "long" differs in width
  // between platforms.
  const auto size = n_Type.itemsize();
  switch (n_Type.kind()) {
    case 'b':
      return C::UInt8;  // one byte 0 or 1 per element
    case 'u':
      return size == 1 ? C::UInt8 : size == 2 ? C::UInt16 : size == 4 ? C::UInt32 : C::UInt64;
    case 'i':
      return size == 1 ? C::Int8 : size == 2 ? C::Int16 : size == 4 ? C::Int32 : C::Int64;
    case 'f':
      // The constructor has widened half precision before it asks; a float of another width, such
      // as a 16-byte long double, has no component type.
      if (size == 4) return C::Float32;
      if (size == 8) return C::Float64;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// numpy.asarray gives an existing array back uncopied and builds one from nested lists, so callers
// may pass either.
py::array asArray(const py::handle& n_Object) {
  return py::module_::import("numpy").attr("asarray")(n_Object).cast<py::array>();
}

}  // namespace

// Strides are signed: a flipped view such as a[::-1] steps backwards through memory from its data
// pointer.
ArrayVoxels::ArrayVoxels(const py::array& n_Array)
    : m_Data(static_cast<const unsigned char*>(n_Array.data())),
      m_Shape{n_Array.shape(0), n_Array.shape(1), n_Array.shape(2)},
      m_Strides{n_Array.strides(0), n_Array.strides(1), n_Array.strides(2)},
      m_ItemSize(static_cast<size_t>(n_Array.itemsize())) {}

// Writes the slices tightly packed, x fastest, whatever the strides. n_Out needs n_Slices · Y · X
// · item size bytes; m_Next carries the position over to the next call.
void ArrayVoxels::read(uint64_t n_Slices, unsigned char* n_Out) {
  // Tested before any copying, so a refused request writes nothing: with 10 slices and m_Next at
  // 8, two more are served and three throw.
  if (m_Next + static_cast<int64_t>(n_Slices) > m_Shape[0]) throw Error("The array holds no more slices.");
  // Only x must be gapless for copying whole rows. Five uint16 values at stride 2 go as one block
  // of 10 bytes; under [:, :, ::2] the stride is 4 and each value is copied alone.
  const bool rowsContiguous = m_Strides[2] == static_cast<int64_t>(m_ItemSize);
  const size_t rowBytes = static_cast<size_t>(m_Shape[2]) * m_ItemSize;
  for (uint64_t s = 0; s < n_Slices; ++s, ++m_Next) {
    for (int64_t y = 0; y < m_Shape[1]; ++y) {
      const unsigned char* row = m_Data + m_Next * m_Strides[0] + y * m_Strides[1];
      if (rowsContiguous) {
        std::memcpy(n_Out, row, rowBytes);
        n_Out += rowBytes;
        continue;
      }
      for (int64_t x = 0; x < m_Shape[2]; ++x, n_Out += m_ItemSize)
        std::memcpy(n_Out, row + x * m_Strides[2], m_ItemSize);
    }
  }
}

ArrayImage::ArrayImage(const py::handle& n_Array, const std::string& n_What,
                       const std::array<double, 3>& n_Spacing) {
  py::array array = asArray(n_Array);
  if (array.ndim() != 3)
    raise(PyExc_ValueError, "The " + n_What + " is a 3-D array indexed [z, y, x], not one of the shape " +
                                shapeText(array) + ".");
  py::dtype type = array.dtype();
  // Casting to "float32" also yields the machine's byte order, so a half-precision array of
  // foreign order needs no second conversion.
  if (type.kind() == 'f' && type.itemsize() == 2) {
    // Every half-precision value is a single-precision one.
    array = array.attr("astype")("float32").cast<py::array>();
    // Read again because componentOf() must judge the converted array.
    type = array.dtype();
  } else if (!type.attr("isnative").cast<bool>()) {
    array = array.attr("astype")(type.attr("newbyteorder")("=")).cast<py::array>();
    type = array.dtype();
  }
  const auto component = componentOf(type);
  // n_What is more than message text here: booleans do have a component type, so only the word
  // "volume" turns them away.
  if (!component || (type.kind() == 'b' && n_What == "volume")) {
    raise(PyExc_ValueError,
          "The " + n_What + " holds " + dtypeText(array) +
              " values; it takes integers (8 to 64 bits, signed or not) or floats (16, 32 or 64 bits)" +
              (type.kind() == 'b' ? ": a boolean array is a mask, for add_object()." : "."));
  }
  // Keeps the array that is really read alive, be it the caller's own or a converted copy.
  m_Array = array;
  // The shape (30, 20, 10) becomes the size 10, 20, 30.
  const std::array<uint64_t, 3> size = {static_cast<uint64_t>(array.shape(2)),
                                        static_cast<uint64_t>(array.shape(1)),
                                        static_cast<uint64_t>(array.shape(0))};
  for (const uint64_t axis : size)
    if (axis == 0 || axis > Import::MAXAXIS)
      raise(PyExc_ValueError,
            "The " + n_What + " has the shape " + shapeText(array) + "; every axis takes 1 to 4095 voxels.");
  m_Image.format = "NumPy array";
  m_Image.geometry = Import::gridOrderGeometry(size, n_Spacing);
  m_Image.component = *component;
  m_Image.voxels = std::make_shared<ArrayVoxels>(m_Array);
}

// The narrowing to 16 bits loses nothing, as the constructor has refused longer axes.
Volume::DataStructures::Dimensions ArrayImage::dimensions() const {
  const auto& size = m_Image.geometry.size;
  return {static_cast<uint16_t>(size[0]), static_cast<uint16_t>(size[1]), static_cast<uint16_t>(size[2])};
}

// n_Dimensions is x, y, z, so the indices run against the array's: dimensions 10, 20, 30 ask for
// the shape (30, 20, 10).
py::array ArrayImage::checkedMask(const py::handle& n_Mask,
                                  const Volume::DataStructures::Dimensions& n_Dimensions) {
  const py::array mask = asArray(n_Mask);
  const std::string shape = "(" + std::to_string(n_Dimensions[2]) + ", " + std::to_string(n_Dimensions[1]) +
                            ", " + std::to_string(n_Dimensions[0]) + ")";
  if (mask.dtype().kind() != 'b')
    raise(PyExc_ValueError,
          "The mask holds " + dtypeText(mask) + " values, not booleans (mask != 0 makes them).");
  if (mask.ndim() != 3 || mask.shape(0) != n_Dimensions[2] || mask.shape(1) != n_Dimensions[1] ||
      mask.shape(2) != n_Dimensions[0])
    raise(PyExc_ValueError,
          "The mask has the shape " + shapeText(mask) + ", the volume " + shape + " (z, y, x).");
  return mask;
}

// Expects an array that checkedMask() has passed: three axes, one byte per element.
std::string ArrayImage::maskFileBytes(const py::array& n_Mask) {
  const auto* data = static_cast<const unsigned char*>(n_Mask.data());
  const int64_t Z = n_Mask.shape(0), Y = n_Mask.shape(1), X = n_Mask.shape(2);
  const int64_t sz = n_Mask.strides(0), sy = n_Mask.strides(1), sx = n_Mask.strides(2);
  // Rounded up to whole bytes: 27 voxels take (27 + 7) / 8 = 4 bytes, and the last 5 bits stay 0.
  std::string bytes(static_cast<size_t>((Z * Y * X + 7) / 8), '\0');
  // Runs on across rows and slices without padding; voxel 10 sets 0x80 >> 2 = 0x20 in byte 1.
  uint64_t j = 0;
  for (int64_t z = 0; z < Z; ++z)
    for (int64_t y = 0; y < Y; ++y) {
      const unsigned char* row = data + z * sz + y * sy;
      for (int64_t x = 0; x < X; ++x, ++j)
        if (row[x * sx] != 0) bytes[j / 8] = static_cast<char>(bytes[j / 8] | (0x80u >> (j % 8)));
    }
  return bytes;
}

bool ArrayImage::isPath(const py::handle& n_Object) {
  return py::isinstance<py::str>(n_Object) || py::isinstance<py::bytes>(n_Object) ||
         py::hasattr(n_Object, "__fspath__");
}

// os.fsdecode takes the kinds isPath() accepts, including bytes, and raises TypeError for others.
std::string ArrayImage::pathOf(const py::handle& n_Object) {
  return py::module_::import("os").attr("fsdecode")(n_Object).cast<std::string>();
}

}  // namespace Pramo::Python
