/*
 * Judges from a DICOM file's walked facts whether its image can be read, and turns its stored
 * pixels into floats. readDicomImageInfo comes first: it returns the end of a sentence saying why
 * the file is refused, or an empty string once it has filled in geometry, rescaling and codec.
 * Native pixel data then goes through readNativePixels, which gives the bytes in the little-endian
 * order storedToFloat expects. Compressed frames are instead wrapped by canonicalDicom in a small
 * DICOM file of their own. What differs between image classes sits in one constant table, and the
 * functions share no changing state.
 */
#include "import/DicomImage.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "import/Text.h"
#include "math/Error.h"
#include "math/RegularFile.h"

namespace Pramo::Import {

namespace {

// This and the next two syntaxes mark pixel data that is stored uncompressed; an empty syntax is
// treated like them.
constexpr char IMPLICITLITTLE[] = "1.2.840.10008.1.2";
constexpr char EXPLICITLITTLE[] = "1.2.840.10008.1.2.1";
constexpr char EXPLICITBIG[] = "1.2.840.10008.1.2.2";
// Serves twice: its rules apply to files that have meta information but name no class, and
// canonicalDicom writes it as the class of its files.
constexpr char SECONDARYCAPTURE[] = "1.2.840.10008.5.1.4.1.1.7";

/// The compressed transfer syntaxes whose pixel data the decoder is given.
struct Codec {
  // Compared exactly with the trimmed transfer syntax, so it carries no padding.
  const char* uid;
  // Becomes DicomImageInfo's codec and appears in messages. It must not be empty, because an empty
  // codec means that no entry matched.
  const char* name;
};
// An entry here is all it takes for readDicomImageInfo to accept a syntax, so add one only
// together with a decoder that can handle it.
constexpr Codec CODECS[] = {
    {"1.2.840.10008.1.2.4.50", "JPEG baseline"},
    {"1.2.840.10008.1.2.4.51", "JPEG extended"},
    {"1.2.840.10008.1.2.4.57", "JPEG lossless"},
    {"1.2.840.10008.1.2.4.70", "JPEG lossless (first-order prediction)"},
    {"1.2.840.10008.1.2.4.80", "JPEG-LS lossless"},
    {"1.2.840.10008.1.2.4.81", "JPEG-LS near-lossless"},
    {"1.2.840.10008.1.2.4.90", "JPEG 2000 lossless"},
    {"1.2.840.10008.1.2.4.91", "JPEG 2000"},
    {"1.2.840.10008.1.2.5", "RLE"},
};

/// Where GDCM takes an image's in-plane spacing from, by SOP class.
enum class Spacing {
  Pixel,           // (0028,0030), row spacing first
  // For a text "0.5\0.7" this gives 0.5 along the row and 0.7 down the column, where Pixel gives
  // 0.7 and 0.5.
  PixelAcrNema,    // (0028,0030), read in the order written (files without any SOP class or meta)
  Imager,          // (0018,1164)
  NominalScanned,  // (0018,2010)
  ImagePlane,      // (3002,0011)
  // Also stands in the entries that use functional groups; their spacing is looked up in the
  // groups and this value is not consulted.
  None,            // 1 x 1
};
/// Where the spacing between frames comes from.
enum class Third {
  // Leaves the third spacing as a fresh DicomImageInfo has it.
  One,
  BetweenSlices,  // (0018,0088)
  // Applies only to files of more than one frame; offsets "0\2.5\5" give 2.5.
  GridOffsets,    // (3004,000C): its second value less its first
};
/// What the functional groups give: the spacing and the position (else 1 and 0), the
/// orientation (else the data set's), the rescaling (else the data set's).
enum class Groups {
  // The data set alone is consulted.
  None,
  All,
  // Slope and intercept still come from the data set.
  NoRescale,    // spacing, position, orientation
  // Orientation and rescaling come from the data set.
  SpacingOnly,  // spacing and position
};
// The table fills this by position, so the order of the fields must match the order in its
// entries.
struct Rules {
  Spacing spacing;
  Third third;
  // Matters only without functional groups: with them the position is looked up there even when
  // this is false.
  bool position;     // (0020,0032), else the origin is 0
  // When false, neither the groups nor the data set are asked and the direction keeps its initial
  // value.
  bool orientation;  // (0020,0037), else the axes
  /// What comes from the functional groups (shared, else the first frame's).
  Groups functionalGroups;
};

/// The image storage classes GDCM reads, with its rules for each (as measured on GDCM 3.0.21
/// through ITK 5.2: every other SOP class is no image to it).
const std::pair<const char*, Rules> SOPCLASSES[] = {
    {"1.2.392.200036.9125.1.1.2",
     {Spacing::None, Third::One, true, true, Groups::None}},  // FujiPrivateCRImageStorage
    {"1.2.392.200036.9125.1.1.4",
     {Spacing::Imager, Third::One, true, true, Groups::None}},  // FujiPrivateMammoCRImageStorage
    {"1.2.840.10008.3.1.2.1.1",
     {Spacing::None, Third::One, true, true, Groups::None}},  // DetachedPatientManagementSOPClass
    {"1.2.840.10008.5.1.1.29",
     {Spacing::Pixel, Third::One, true, true, Groups::None}},  // HardcopyGrayscaleImageStorage
    {"1.2.840.10008.5.1.1.30",
     {Spacing::NominalScanned, Third::One, true, true, Groups::None}},  // HardcopyColorImageStorage
    {"1.2.840.10008.5.1.4.1.1.1",
     {Spacing::Imager, Third::One, true, true, Groups::None}},  // ComputedRadiographyImageStorage
    {"1.2.840.10008.5.1.4.1.1.1.1",
     {Spacing::Imager, Third::One, true, true, Groups::None}},  // DigitalXRayImageStorageForPresentation
    {"1.2.840.10008.5.1.4.1.1.1.1.1",
     {Spacing::Imager, Third::One, true, true, Groups::None}},  // DigitalXRayImageStorageForProcessing
    {"1.2.840.10008.5.1.4.1.1.1.2",
     {Spacing::Imager, Third::One, true, true,
      Groups::None}},  // DigitalMammographyImageStorageForPresentation
    {"1.2.840.10008.5.1.4.1.1.1.2.1",
     {Spacing::Imager, Third::One, true, true, Groups::None}},  // DigitalMammographyImageStorageForProcessing
    {"1.2.840.10008.5.1.4.1.1.1.3",
     {Spacing::Imager, Third::One, true, true,
      Groups::None}},  // DigitalIntraoralXrayImageStorageForPresentation
    {"1.2.840.10008.5.1.4.1.1.1.3.1",
     {Spacing::Imager, Third::One, true, true,
      Groups::None}},  // DigitalIntraoralXRayImageStorageForProcessing
    {"1.2.840.10008.5.1.4.1.1.10",
     {Spacing::None, Third::One, true, true, Groups::None}},  // StandaloneModalityLUTStorage
    {"1.2.840.10008.5.1.4.1.1.11",
     {Spacing::None, Third::One, true, true, Groups::None}},  // StandaloneVOILUTStorage
    {"1.2.840.10008.5.1.4.1.1.12.1",
     {Spacing::Imager, Third::One, true, true, Groups::None}},  // XRayAngiographicImageStorage
    {"1.2.840.10008.5.1.4.1.1.12.1.1",
     {Spacing::None, Third::One, true, true, Groups::None}},  // EnhancedXAImageStorage
    {"1.2.840.10008.5.1.4.1.1.12.2",
     {Spacing::Imager, Third::One, true, true, Groups::None}},  // XRayRadiofluoroscopingImageStorage
    {"1.2.840.10008.5.1.4.1.1.12.3",
     {Spacing::Imager, Third::One, true, true, Groups::None}},  // XRayAngiographicBiPlaneImageStorageRetired
    {"1.2.840.10008.5.1.4.1.1.128",
     {Spacing::Pixel, Third::One, true, true, Groups::None}},  // PETImageStorage
    {"1.2.840.10008.5.1.4.1.1.128.1",
     {Spacing::None, Third::One, false, true, Groups::All}},  // LegacyConvertedEnhancedPETImageStorage
    {"1.2.840.10008.5.1.4.1.1.13.1.1",
     {Spacing::None, Third::One, false, true, Groups::All}},  // XRay3DAngiographicImageStorage
    {"1.2.840.10008.5.1.4.1.1.13.1.2",
     {Spacing::None, Third::One, false, true, Groups::All}},  // XRay3DCraniofacialImageStorage
    {"1.2.840.10008.5.1.4.1.1.13.1.3",
     {Spacing::None, Third::One, false, true, Groups::All}},  // BreastTomosynthesisImageStorage
    {"1.2.840.10008.5.1.4.1.1.13.1.4",
     {Spacing::None, Third::One, false, true,
      Groups::All}},  // BreastProjectionXRayImageStorageForPresentation
    {"1.2.840.10008.5.1.4.1.1.13.1.5",
     {Spacing::None, Third::One, false, true, Groups::All}},  // BreastProjectionXRayImageStorageForProcessing
    {"1.2.840.10008.5.1.4.1.1.130",
     {Spacing::None, Third::One, false, true, Groups::All}},  // EnhancedPETImageStorage
    {"1.2.840.10008.5.1.4.1.1.14.1",
     {Spacing::None, Third::One, false, true, Groups::NoRescale}},  // IVOCTForPresentation
    {"1.2.840.10008.5.1.4.1.1.14.2",
     {Spacing::None, Third::One, false, true, Groups::NoRescale}},  // IVOCTForProcessing
    {"1.2.840.10008.5.1.4.1.1.2", {Spacing::Pixel, Third::One, true, true, Groups::None}},  // CTImageStorage
    {"1.2.840.10008.5.1.4.1.1.2.1",
     {Spacing::None, Third::One, false, true, Groups::All}},  // EnhancedCTImageStorage
    {"1.2.840.10008.5.1.4.1.1.2.2",
     {Spacing::None, Third::One, false, true, Groups::All}},  // LegacyConvertedEnhancedCTImageStorage
    {"1.2.840.10008.5.1.4.1.1.20",
     {Spacing::Pixel, Third::BetweenSlices, false, true, Groups::None}},  // NuclearMedicineImageStorage
    {"1.2.840.10008.5.1.4.1.1.3",
     {Spacing::Pixel, Third::One, true, true, Groups::None}},  // UltrasoundMultiFrameImageStorageRetired
    {"1.2.840.10008.5.1.4.1.1.3.1",
     {Spacing::Pixel, Third::One, true, true, Groups::None}},  // UltrasoundMultiFrameImageStorage
    {"1.2.840.10008.5.1.4.1.1.4",
     {Spacing::Pixel, Third::BetweenSlices, true, true, Groups::None}},  // MRImageStorage
    {"1.2.840.10008.5.1.4.1.1.4.1",
     {Spacing::None, Third::One, false, true, Groups::All}},  // EnhancedMRImageStorage
    {"1.2.840.10008.5.1.4.1.1.4.3",
     {Spacing::None, Third::One, false, true, Groups::NoRescale}},  // EnhancedMRColorImageStorage
    {"1.2.840.10008.5.1.4.1.1.4.4",
     {Spacing::None, Third::One, false, true, Groups::All}},  // LegacyConvertedEnhancedMRImageStorage
    {"1.2.840.10008.5.1.4.1.1.481.1",
     {Spacing::ImagePlane, Third::One, true, true, Groups::None}},  // RTImageStorage
    {"1.2.840.10008.5.1.4.1.1.481.2",
     {Spacing::Pixel, Third::GridOffsets, true, true, Groups::None}},  // RTDoseStorage
    {"1.2.840.10008.5.1.4.1.1.481.7",
     {Spacing::None, Third::One, true, true, Groups::None}},  // RTTreatmentSummaryRecordStorage
    {"1.2.840.10008.5.1.4.1.1.5",
     {Spacing::None, Third::One, true, true, Groups::None}},  // NuclearMedicineImageStorageRetired
    {"1.2.840.10008.5.1.4.1.1.6",
     {Spacing::Pixel, Third::One, true, true, Groups::None}},  // UltrasoundImageStorageRetired
    {"1.2.840.10008.5.1.4.1.1.6.1",
     {Spacing::Pixel, Third::One, true, true, Groups::None}},  // UltrasoundImageStorage
    {"1.2.840.10008.5.1.4.1.1.6.2",
     {Spacing::Pixel, Third::BetweenSlices, true, true, Groups::None}},  // EnhancedUSVolumeStorage
    {"1.2.840.10008.5.1.4.1.1.66.1",
     {Spacing::None, Third::One, true, true, Groups::None}},  // SpacialRegistrationStorage
    {"1.2.840.10008.5.1.4.1.1.66.2",
     {Spacing::None, Third::One, true, true, Groups::None}},  // SpacialFiducialsStorage
    {"1.2.840.10008.5.1.4.1.1.66.4",
     {Spacing::None, Third::One, false, true, Groups::All}},  // SegmentationStorage
    {"1.2.840.10008.5.1.4.1.1.7",
     {Spacing::NominalScanned, Third::One, false, false, Groups::None}},  // SecondaryCaptureImageStorage
    {"1.2.840.10008.5.1.4.1.1.7.1",
     {Spacing::None, Third::One, false, true,
      Groups::NoRescale}},  // MultiframeSingleBitSecondaryCaptureImageStorage
    {"1.2.840.10008.5.1.4.1.1.7.2",
     {Spacing::None, Third::One, false, true,
      Groups::NoRescale}},  // MultiframeGrayscaleByteSecondaryCaptureImageStorage
    {"1.2.840.10008.5.1.4.1.1.7.3",
     {Spacing::None, Third::One, false, true,
      Groups::NoRescale}},  // MultiframeGrayscaleWordSecondaryCaptureImageStorage
    {"1.2.840.10008.5.1.4.1.1.7.4",
     {Spacing::None, Third::One, false, true,
      Groups::NoRescale}},  // MultiframeTrueColorSecondaryCaptureImageStorage
    {"1.2.840.10008.5.1.4.1.1.77.1.1",
     {Spacing::None, Third::One, true, true, Groups::None}},  // VLEndoscopicImageStorage
    {"1.2.840.10008.5.1.4.1.1.77.1.1.1",
     {Spacing::Pixel, Third::One, true, true, Groups::None}},  // VideoEndoscopicImageStorage
    {"1.2.840.10008.5.1.4.1.1.77.1.2",
     {Spacing::Pixel, Third::One, true, true, Groups::None}},  // VLMicroscopicImageStorage
    {"1.2.840.10008.5.1.4.1.1.77.1.2.1",
     {Spacing::None, Third::One, true, true, Groups::None}},  // VideoMicroscopicImageStorage
    {"1.2.840.10008.5.1.4.1.1.77.1.4",
     {Spacing::Pixel, Third::One, true, true, Groups::None}},  // VLPhotographicImageStorage
    {"1.2.840.10008.5.1.4.1.1.77.1.4.1",
     {Spacing::None, Third::One, true, true, Groups::None}},  // VideoPhotographicImageStorage
    {"1.2.840.10008.5.1.4.1.1.77.1.5.1",
     {Spacing::None, Third::One, true, true, Groups::None}},  // OphthalmicPhotography8BitImageStorage
    {"1.2.840.10008.5.1.4.1.1.77.1.5.2",
     {Spacing::None, Third::One, true, true, Groups::None}},  // OphthalmicPhotography16BitImageStorage
    {"1.2.840.10008.5.1.4.1.1.77.1.5.4",
     {Spacing::None, Third::One, false, true, Groups::SpacingOnly}},  // OphthalmicTomographyImageStorage
    {"1.2.840.10008.5.1.4.1.1.77.1.6",
     {Spacing::None, Third::One, true, true, Groups::None}},  // VLWholeSlideMicroscopyImageStorage
    {"1.2.840.10008.5.1.4.1.1.8",
     {Spacing::None, Third::One, true, true, Groups::None}},  // StandaloneOverlayStorage
    {"1.2.840.10008.5.1.4.1.1.9",
     {Spacing::None, Third::One, true, true, Groups::None}},  // StandaloneCurveStorage
    {"1.2.840.10008.5.1.4.1.1.9.1.3",
     {Spacing::None, Third::One, true, true, Groups::None}},  // AmbulatoryECGWaveformStorage
    {"1.2.840.113543.6.6.1.3.10002", {Spacing::Pixel, Third::One, true, true, Groups::None}},  // Philips3D
    {"1.2.840.113619.4.2",
     {Spacing::Pixel, Third::BetweenSlices, true, true,
      Groups::None}},  // GeneralElectricMagneticResonanceImageStorage
    {"1.2.840.113619.4.26",
     {Spacing::Pixel, Third::One, true, true, Groups::None}},  // GEPrivate3DModelStorage
    {"1.3.46.670589.5.0.10",
     {Spacing::Pixel, Third::One, true, true, Groups::None}},  // PhilipsPrivateMRSyntheticImageStorage
};

// Matches the whole UID, so callers trim the padding first. The pointer leads into the constant
// table and stays valid for the whole run.
const Rules* rulesOf(const std::string& n_SopClass) {
  // Bound by reference because the address of the rules is returned; a copy would be gone after
  // the loop.
  for (const auto& [uid, rules] : SOPCLASSES)
    if (n_SopClass == uid) return &rules;
  // Tells the caller that the class is not an image class it can read.
  return nullptr;
}

/// A decimal string's values ("1.5\-20\3", spaces around each allowed); none for an empty text,
/// nothing where one does not read as a finite number.
std::optional<std::vector<double>> decimalValues(const std::string& n_Text) {
  std::vector<double> values;
  const std::string text = trimmed(n_Text);
  // An empty list, not a failure: numbers takes its default for it, while a text that cannot be
  // read becomes a problem.
  if (text.empty()) return values;
  size_t start = 0;
  // Runs once per backslash-separated item, the last one included, so "1\2\" has an empty third
  // item and fails.
  while (true) {
    const size_t end = text.find('\\', start);
    std::string item =
        trimmed(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    // std::from_chars takes no leading plus, which a decimal string may have: "+1.5" is read as
    // "1.5".
    if (!item.empty() && item[0] == '+') item.erase(0, 1);
    double value = 0.0;
    // Independent of the locale, so the point stays the decimal separator whatever the user's
    // settings.
    const auto [ptr, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
    // The whole item must be used up, which refuses "1.5mm". The finite test is needed because
    // std::from_chars also reads "inf" and "nan".
    if (item.empty() || ec != std::errc() || ptr != item.data() + item.size() || !std::isfinite(value))
      return std::nullopt;
    values.push_back(value);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return values;
}

/// Reads the DS value of n_Tag in n_Values (empty or absent: n_Default); a text that holds no
/// n_Count numbers sets n_Problem.
template <size_t N>
std::array<double, N> numbers(const std::string* n_Text, const char* n_Name,
                              const std::array<double, N>& n_Default, std::string& n_Problem) {
  // Once a problem is set, later calls read nothing and keep it, so a chain of calls reports the
  // first fault and the caller checks once at the end.
  if (n_Text == nullptr || !n_Problem.empty()) return n_Default;
  const auto values = decimalValues(*n_Text);
  // Present but empty counts as absent.
  if (values && values->empty()) return n_Default;
  // The count must fit exactly: "1\2\3" is refused where two numbers are wanted, not cut to the
  // first two.
  if (!values || values->size() != N) {
    n_Problem = "is corrupt: its " + std::string(n_Name) + " " + inQuotes(asUtf8(*n_Text)) + " is no " +
                (N == 1 ? std::string("number") : "list of " + std::to_string(N) + " numbers");
    return n_Default;
  }
  std::array<double, N> result{};
  std::copy(values->begin(), values->end(), result.begin());
  return result;
}

/// The value of a tag in the data set, or in the functional groups' macro (shared first).
const std::string* find(const DicomFacts& n_Facts, uint32_t n_Tag) {
  // The pointer leads into the facts and is good only while they live unchanged.
  const auto found = n_Facts.values.find(n_Tag);
  return found == n_Facts.values.end() ? nullptr : &found->second;
}

// The key is the pair of macro and tag, so the same tag under another macro is not mistaken for
// it.
const std::string* findInGroups(const DicomFacts& n_Facts, uint32_t n_Macro, uint32_t n_Tag) {
  // The order gives the shared groups precedence; the frame's are consulted only when the shared
  // ones lack the value.
  for (const auto* groups : {&n_Facts.sharedGroups, &n_Facts.frameGroups}) {
    const auto found = groups->find({n_Macro, n_Tag});
    if (found != groups->end()) return &found->second;
  }
  return nullptr;
}

using Vector = std::array<double, 3>;

// Right-handed: (1,0,0) with (0,1,0) gives (0,0,1). Swapping the arguments turns the result round.
Vector crossProduct(const Vector& a, const Vector& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

/// The axes as GDCM and ITK make them of an orientation's two rows. GDCM: rows of unit length
/// (their squares within 1e-3 of 1) that are orthogonal (within 1e-3) stay; others are divided by
/// their lengths, and if that does not make them so, the axes are taken. ITK: the slice direction
/// is their cross product scaled to unit length, the row direction the column's cross product
/// with it, scaled, and the column direction the slice's cross product with the new row.
std::array<Vector, 3> axesOf(const std::array<double, 6>& n_Values) {
  Vector row{n_Values[0], n_Values[1], n_Values[2]}, column{n_Values[3], n_Values[4], n_Values[5]};
  // Captures row and column by reference, so the second call tests the scaled vectors.
  const auto valid = [&] {
    const double rr = row[0] * row[0] + row[1] * row[1] + row[2] * row[2];
    const double cc = column[0] * column[0] + column[1] * column[1] + column[2] * column[2];
    const double dot = row[0] * column[0] + row[1] * column[1] + row[2] * column[2];
    return std::fabs(rr - 1.0) < 1e-3 && std::fabs(cc - 1.0) < 1e-3 && std::fabs(dot) < 1e-3;
  };
  // Rows such as (2,0,0) and (0,2,0) fail at first with squares of 4 and pass once divided by 2.
  // Rows that already pass keep their small deviations here, as GDCM keeps them.
  if (!valid()) {
    for (Vector* v : {&row, &column}) {
      const double length = std::sqrt((*v)[0] * (*v)[0] + (*v)[1] * (*v)[1] + (*v)[2] * (*v)[2]);
      // A zero row cannot be scaled; it stays zero, fails the second test and leads to the default
      // axes.
      if (length != 0.0)
        for (double& x : *v) x /= length;
    }
    if (!valid()) {
      // Both are replaced together, since one good row beside a default one need not be
      // orthogonal.
      row = {1.0, 0.0, 0.0};
      column = {0.0, 1.0, 0.0};
    }
  }
  // A zero vector comes back unchanged. Multiplying by the reciprocal can round differently from
  // the division used above, so the two forms are not interchangeable to the last bit.
  const auto unit = [](Vector v) {
    const double squares = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (squares != 0.0) {
      const double scale = 1.0 / std::sqrt(squares);
      for (double& x : v) x = scale * x;
    }
    return v;
  };
  // The slice direction must come first, as both other axes are built from it.
  const Vector slice = unit(crossProduct(row, column));
  // For rows slightly off a right angle it is the row that gives way: the new one is perpendicular
  // to the column. Column (0,1,0) and slice (0,0,1) give (1,0,0).
  const Vector newRow = unit(crossProduct(column, slice));
  // The order is row, column, slice, the same as the indices of the spacing. The middle product
  // needs no scaling, since its factors are perpendicular unit vectors.
  return {newRow, crossProduct(slice, newRow), slice};
}

// Expects trimmed upper-case text. A name that is not listed counts as grey, an empty one
// included.
bool colourInterpretation(const std::string& n_Photometric) {
  for (const char* colour : {"RGB", "ARGB", "CMYK", "HSV", "PALETTE COLOR", "YBR_FULL", "YBR_FULL_422",
                             "YBR_PARTIAL_422", "YBR_PARTIAL_420", "YBR_ICT", "YBR_RCT"})
    if (n_Photometric == colour) return true;
  return false;
}

/// The smallest and largest stored value.
std::pair<int64_t, int64_t> storedRange(const DicomFacts& n_Facts) {
  // A missing bits-stored value falls back to the bits allocated. With 12 bits stored the range is
  // -2048 to 2047 when signed, and 0 to 4095 otherwise.
  const uint32_t bits = n_Facts.bitsStored ? n_Facts.bitsStored : n_Facts.bitsAllocated;
  if (n_Facts.pixelRepresentation) return {-(int64_t{1} << (bits - 1)), (int64_t{1} << (bits - 1)) - 1};
  return {0, (int64_t{1} << bits) - 1};
}

}  // namespace

// A returned text means refusal, and n_Info may then be only partly filled, so use it only after
// an empty result. The checks run from coding through colour and class to geometry and rescaling;
// the first to fail decides the message.
std::string readDicomImageInfo(const DicomFacts& n_Facts, DicomImageInfo& n_Info) {
  // Clears what a reused object held from another file, since several fields below are written
  // only under conditions.
  n_Info = DicomImageInfo{};
  n_Info.modality = trimmed(n_Facts.value(dicomTag(0x0008, 0x0060)));
  n_Info.description = trimmed(n_Facts.value(dicomTag(0x0008, 0x103E)));

  // The transfer syntax decides who decodes the pixels.
  const std::string syntax = trimmed(n_Facts.transferSyntax);
  // No syntax at all counts as native, as in a file without meta information.
  const bool native =
      syntax.empty() || syntax == IMPLICITLITTLE || syntax == EXPLICITLITTLE || syntax == EXPLICITBIG;
  if (!native) {
    for (const Codec& codec : CODECS)
      if (syntax == codec.uid) n_Info.codec = codec.name;
    // The codec is still empty only if the search above matched nothing.
    if (n_Info.codec.empty())
      return "is coded in the transfer syntax " + inQuotes(asUtf8(syntax)) + ", which Pramo does not read";
    // Syntax and pixel data must agree in both directions: a compressed syntax needs fragments
    // here, and fragments under a native syntax are refused below.
    if (!n_Facts.encapsulated)
      return "is corrupt: its transfer syntax " + syntax + " (" + n_Info.codec +
             ") calls for compressed pixel data, but its pixel data is not compressed";
    n_Info.compressed = true;
  } else if (n_Facts.encapsulated) {
    return "is corrupt: its pixel data is compressed, but its transfer syntax " +
           (syntax.empty() ? std::string("(none)") : syntax) + " is not a compressed one";
  }

  // One grey value per pixel.
  // GDCM reads the interpretation in any case, and an unknown one as grey.
  std::string upper = trimmed(n_Facts.value(dicomTag(0x0028, 0x0004)));
  // The cast matters because std::toupper is undefined for negative values, which bytes above 127
  // can be where char is signed.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Either sign is enough: PALETTE COLOR has one sample per pixel and is still refused, as its
  // values are indices into a colour table.
  if (n_Facts.samples != 1 || colourInterpretation(upper)) {
    return "holds colour pixels (" + std::to_string(n_Facts.samples) +
           (n_Facts.samples == 1 ? " sample" : " samples") + " per pixel, photometric interpretation " +
           inQuotes(asUtf8(upper)) + "); Pramo reads one value per voxel";
  }
  // Single-bit pixels are left out, in step with storedToFloat, which unpacks them without turning
  // them over.
  n_Info.inverted = upper == "MONOCHROME1" && n_Facts.bitsAllocated > 1;
  if (n_Info.compressed && n_Facts.bitsAllocated == 1)
    return "is corrupt: its single-bit pixels are compressed (" + n_Info.codec + ")";

  // The SOP class: the data set's, else the meta information's.
  std::string sopClass = trimmed(n_Facts.value(dicomTag(0x0008, 0x0016)));
  // The data set's class wins where both are given.
  if (sopClass.empty()) sopClass = trimmed(n_Facts.value(dicomTag(0x0002, 0x0002)));
  // These rules stay in force for a file with neither a class nor meta information: spacing in
  // written order, origin and direction untouched.
  Rules rules{Spacing::PixelAcrNema, Third::One, false, false, Groups::None};
  if (!sopClass.empty()) {
    const Rules* known = rulesOf(sopClass);
    if (known == nullptr)
      return "is of the SOP class " + inQuotes(asUtf8(sopClass)) + ", which is no image Pramo reads";
    rules = *known;
  } else if (n_Facts.meta) {
    // Dereferenced without a test, so the table must keep its secondary capture entry. The spacing
    // is then the nominal scanned one.
    rules = *rulesOf(SECONDARYCAPTURE);
  }

  // Shared by the reads that follow: the first fault stays, later reads fall back to defaults, and
  // it is returned once before the limits are checked.
  std::string problem;
  const bool groups = rules.functionalGroups != Groups::None;
  // SpacingOnly is missing on purpose: its orientation is read from the data set straight away.
  const bool groupOrientation =
      rules.functionalGroups == Groups::All || rules.functionalGroups == Groups::NoRescale;
  const bool groupRescale = rules.functionalGroups == Groups::All;
  constexpr uint32_t MEASURES = dicomTag(0x0028, 0x9110), POSITION = dicomTag(0x0020, 0x9113),
                     ORIENTATION = dicomTag(0x0020, 0x9116), TRANSFORM = dicomTag(0x0028, 0x9145);
  // The last branch serves both kinds of pixel spacing. It is also reached for None, where the tag
  // goes unused.
  const uint32_t spacingTag = rules.spacing == Spacing::Imager           ? dicomTag(0x0018, 0x1164)
                              : rules.spacing == Spacing::NominalScanned ? dicomTag(0x0018, 0x2010)
                              : rules.spacing == Spacing::ImagePlane     ? dicomTag(0x3002, 0x0011)
                                                                         : dicomTag(0x0028, 0x0030);
  // A class with functional groups does not fall back to the data set's pixel spacing: if the
  // groups lack it, the spacing is 1 x 1.
  const std::string* spacingText = groups ? findInGroups(n_Facts, MEASURES, dicomTag(0x0028, 0x0030))
                                   : rules.spacing == Spacing::None ? nullptr
                                                                    : find(n_Facts, spacingTag);
  const auto pair = numbers<2>(spacingText, "pixel spacing", {1.0, 1.0}, problem);
  // Rows apart first; a zero is taken as 1.
  const bool written = rules.spacing == Spacing::PixelAcrNema;
  // The first index runs along a row, so it needs the distance between columns, which is written
  // second: "0.5\0.7" gives 0.7 here and 0.5 below.
  n_Info.spacing[0] = written ? pair[0] : pair[1];
  n_Info.spacing[1] = written ? pair[1] : pair[0];
  for (int i = 0; i < 2; ++i)
    if (n_Info.spacing[i] == 0.0) n_Info.spacing[i] = 1.0;
  if (rules.third == Third::BetweenSlices) {
    // An absent or empty value gives 1.
    n_Info.spacing[2] =
        numbers<1>(find(n_Facts, dicomTag(0x0018, 0x0088)), "spacing between slices", {1.0}, problem)[0];
  } else if (rules.third == Third::GridOffsets && n_Facts.frames > 1 && problem.empty()) {
    // This branch sets the problem itself instead of through numbers, so it is entered only while
    // none is set; otherwise it could replace an earlier one.
    const std::string* offsets = find(n_Facts, dicomTag(0x3004, 0x000C));
    if (offsets != nullptr) {
      std::string text = *offsets;
      // The last number of a cut value may be incomplete and is dropped: "0\3\6\1" becomes
      // "0\3\6". Only the first two numbers are needed, so nothing of use is lost. Without a
      // backslash the text stays whole.
      if (n_Facts.cut.count(dicomTag(0x3004, 0x000C))) text = text.substr(0, text.rfind('\\'));
      const auto values = decimalValues(text);
      if (!values) {
        problem =
            "is corrupt: its grid frame offset vector " + inQuotes(asUtf8(text)) + " is no list of numbers";
      } else if (values->size() >= 2) {
        // A list of one value, or an empty one, leaves the third spacing as it was.
        n_Info.spacing[2] = (*values)[1] - (*values)[0];
      }
    }
  }
  if (rules.position || groups) {
    // As with the spacing, a position missing from the groups gives the origin 0, not the data
    // set's position.
    const std::string* text = groups ? findInGroups(n_Facts, POSITION, dicomTag(0x0020, 0x0032))
                                     : find(n_Facts, dicomTag(0x0020, 0x0032));
    n_Info.origin = numbers<3>(text, "image position", {0.0, 0.0, 0.0}, problem);
  }
  if (rules.orientation) {
    const std::string* text = nullptr;
    if (groupOrientation) text = findInGroups(n_Facts, ORIENTATION, dicomTag(0x0020, 0x0037));
    // Unlike spacing and position, an orientation missing from the groups is taken from the data
    // set.
    if (text == nullptr) text = find(n_Facts, dicomTag(0x0020, 0x0037));
    // If a problem is set, numbers returns the default axes, so axesOf still gets usable input.
    n_Info.direction = axesOf(numbers<6>(text, "image orientation", {1.0, 0.0, 0.0, 0.0, 1.0, 0.0}, problem));
  }
  const std::string* slope =
      groupRescale ? findInGroups(n_Facts, TRANSFORM, dicomTag(0x0028, 0x1053)) : nullptr;
  const std::string* intercept =
      groupRescale ? findInGroups(n_Facts, TRANSFORM, dicomTag(0x0028, 0x1052)) : nullptr;
  // The two are replaced only as a pair. If the groups give just one, the other takes its default,
  // so that a slope and an intercept from different places are never mixed.
  if (slope == nullptr && intercept == nullptr) {
    slope = find(n_Facts, dicomTag(0x0028, 0x1053));
    intercept = find(n_Facts, dicomTag(0x0028, 0x1052));
  }
  n_Info.slope = numbers<1>(slope, "rescale slope", {1.0}, problem)[0];
  n_Info.intercept = numbers<1>(intercept, "rescale intercept", {0.0}, problem)[0];
  // A zero slope would turn every pixel into the intercept.
  if (n_Info.slope == 0.0) n_Info.slope = 1.0;
  // Must come before the limits: after a fault the geometry holds defaults, which would pass them.
  if (!problem.empty()) return problem;
  // As for NIfTI headers: a million millimetres per pixel, a billion for a position, are far
  // beyond any scan (and beyond them the series' spacing overflows).
  for (const double spacing : n_Info.spacing) {
    // Also catches an infinite third spacing, which the difference of two huge but finite grid
    // offsets can give.
    if (std::fabs(spacing) > 1e6)
      return "is corrupt: its pixel spacing " + numberText(spacing) + " lies far beyond any scan";
  }
  for (const double position : n_Info.origin) {
    if (std::fabs(position) > 1e9)
      return "is corrupt: its image position " + numberText(position) + " lies far beyond any scan";
  }

  // Every value must stay a single-precision number (single bits become 0 and 255).
  const auto [low, high] =
      n_Facts.bitsAllocated == 1 ? std::pair<int64_t, int64_t>{0, 255} : storedRange(n_Facts);
  // The two ends are enough, because a linear rescaling has its extremes there. Inverted pixels
  // stay within the same range, so they need no check of their own.
  for (const int64_t stored : {low, high}) {
    const double value = static_cast<double>(stored) * n_Info.slope + n_Info.intercept;
    // With 4095 as the largest value, a slope of 1e36 gives about 4.1e39, above the float limit of
    // about 3.4e38, and is refused. Written as a negated comparison so that a NaN would fail too.
    if (!(std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max()))) {
      return "is corrupt: its rescale slope " + numberText(n_Info.slope) + " and intercept " +
             numberText(n_Info.intercept) + " take its values beyond single precision";
    }
  }
  return {};
}

// Lists the UIDs in table order, so it follows the table by itself when entries are added.
std::vector<std::string> dicomImageClasses() {
  std::vector<std::string> classes;
  for (const auto& [uid, rules] : SOPCLASSES) classes.emplace_back(uid);
  return classes;
}

// Expects one sample per pixel in little-endian order and an n_Info that readDicomImageInfo
// accepted. n_Stored must hold n_Count pixels of the allocated width, or one bit for each when
// that width is 1; n_Out needs room for n_Count floats.
void storedToFloat(const DicomFacts& n_Facts, const DicomImageInfo& n_Info, const unsigned char* n_Stored,
                   uint64_t n_Count, float* n_Out) {
  const uint32_t allocated = n_Facts.bitsAllocated;
  // With slope 1 and intercept 0 the integer is converted directly, without the detour through
  // double.
  const bool rescaled = n_Info.slope != 1.0 || n_Info.intercept != 0.0;
  const auto finish = [&](int64_t n_Value) {
    // As GDCM's rescaler: slope times value plus intercept in double precision, then single.
    return rescaled ? static_cast<float>(n_Info.slope * static_cast<double>(n_Value) + n_Info.intercept)
                    : static_cast<float>(n_Value);
  };
  // Bits are taken from the lowest upwards: pixel 10 is bit 2 of the second byte. The rescaling
  // still applies to the resulting 0 or 255.
  if (allocated == 1) {
    // Unpacked to 0 and 255, never turned over.
    for (uint64_t i = 0; i < n_Count; ++i) n_Out[i] = finish(((n_Stored[i / 8] >> (i % 8)) & 1) ? 255 : 0);
    return;
  }
  const uint32_t stored = n_Facts.bitsStored ? n_Facts.bitsStored : allocated;
  // Presumes an allocated width in whole bytes; 16 bits give 2.
  const uint32_t bytes = allocated / 8;
  // Shifting a 64-bit value by 64 is undefined, so the full width gets its mask separately.
  const uint64_t mask = stored >= 64 ? ~uint64_t{0} : (uint64_t{1} << stored) - 1;
  const uint64_t sign = uint64_t{1} << (stored - 1);
  const bool isSigned = n_Facts.pixelRepresentation != 0;
  // Needed only for turning values over.
  const auto [low, high] = storedRange(n_Facts);
  for (uint64_t i = 0; i < n_Count; ++i) {
    uint64_t word = 0;
    // Built byte by byte, so neither the machine's byte order nor the alignment of n_Stored
    // matters: the bytes 34 12 (hex) give 0x1234.
    for (uint32_t b = 0; b < bytes; ++b) word |= static_cast<uint64_t>(n_Stored[i * bytes + b]) << (8 * b);
    // Only the bits stored count (the rest may hold overlays); signed values are extended.
    word &= mask;
    // With 12 bits stored, 0xFFF is 4095 - 4095 - 1 = -1 and 0x800 is 2048 - 4095 - 1 = -2048.
    int64_t value = isSigned && (word & sign) ? static_cast<int64_t>(word) - static_cast<int64_t>(mask) - 1
                                              : static_cast<int64_t>(word);
    // Mirrors within the stored range: with 12 unsigned bits 0 becomes 4095 and 100 becomes 3995.
    // It comes before the rescaling, so slope and intercept act on the mirrored value.
    if (n_Info.inverted) value = high - value + low;
    n_Out[i] = finish(value);
  }
}

// Opens the file anew and returns exactly the bytes the facts call for. Failures are thrown as
// Error, with n_What opening the message.
std::vector<unsigned char> readNativePixels(const std::string& n_What, const std::string& n_Path,
                                            const DicomFacts& n_Facts) {
  Tools::RegularFile file(n_Path);
  if (!file.isOpen())
    throw Error(n_What + " cannot be read: the slice " + inQuotes(n_Path) + " " + file.problem());
  const uint64_t needed = n_Facts.neededPixelBytes();
  // The facts come from an earlier walk, so they are held against the present size before memory
  // is set aside for them.
  if (n_Facts.pixelOffset + needed > file.size())
    throw Error(n_What + " cannot be read: the slice " + inQuotes(n_Path) +
                " has changed since it was checked");
  std::vector<unsigned char> bytes(static_cast<size_t>(needed));
  uint64_t done = 0;
  while (done < needed) {
    // pread may give fewer bytes than asked for, so each round continues at the count reached. It
    // takes its own offset and leaves the descriptor's position alone.
    const ssize_t got = ::pread(file.descriptor(), bytes.data() + done, static_cast<size_t>(needed - done),
                                static_cast<off_t>(n_Facts.pixelOffset + done));
    // A signal that interrupts the read is no failure; the same range is asked for again.
    if (got < 0 && errno == EINTR) continue;
    // Zero means the end of the file, reached here if it shrank after the size check; without this
    // test the loop would not end.
    if (got <= 0)
      throw Error(n_What + " cannot be read: the slice " + inQuotes(n_Path) + " ends before its pixel data");
    done += static_cast<uint64_t>(got);
  }
  // Done after the whole read, because a partial read can stop in the middle of a pair. The last
  // byte of an odd length has no partner and stays.
  if (n_Facts.pixelWordsSwapped)
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  return bytes;
}

namespace {

// Writes the low byte first whatever the machine's order. The result may contain zero bytes, so it
// must be handled as a std::string and not as a C string.
std::string le16(uint16_t n_Value) {
  return {static_cast<char>(n_Value & 0xFF), static_cast<char>(n_Value >> 8)};
}
std::string le32(uint32_t n_Value) {
  return le16(static_cast<uint16_t>(n_Value & 0xFFFF)) + le16(static_cast<uint16_t>(n_Value >> 16));
}

/// An explicit little-endian element with a short length.
std::string shortElement(uint16_t n_Group, uint16_t n_Element, const char* n_Vr, std::string n_Value) {
  // DICOM values have even length: UIDs are padded with a zero byte, text with a space. The binary
  // numbers passed in are even already.
  if (n_Value.size() % 2) n_Value += std::string(n_Vr) == "UI" ? '\0' : ' ';
  // The length field has 16 bits, so a value must stay below 65536 bytes. OB elements use a longer
  // header, which is why they are written out by hand below.
  return le16(n_Group) + le16(n_Element) + n_Vr + le16(static_cast<uint16_t>(n_Value.size())) + n_Value;
}

}  // namespace

// Carries only what decoding the pixels needs; spacing, position and rescaling are left out, as
// readDicomImageInfo has read them. n_Frames must hold one coded frame for each of n_Facts.frames,
// which is not checked here.
std::string canonicalDicom(const DicomFacts& n_Facts, const std::vector<std::string>& n_Frames) {
  const uint32_t stored = n_Facts.bitsStored ? n_Facts.bitsStored : n_Facts.bitsAllocated;
  // Built before the file's head because the group length element must state its size. The version
  // bytes are given with a count, since the first is zero and would otherwise end the string.
  std::string meta =
      std::string(le16(0x0002)) + le16(0x0001) + "OB" + le16(0) + le32(2) + std::string("\0\1", 2);
  meta += shortElement(0x0002, 0x0002, "UI", SECONDARYCAPTURE);
  meta += shortElement(0x0002, 0x0003, "UI", "1.2.3");
  // The frames are copied as they are, so the syntax must remain the one they were coded in.
  meta += shortElement(0x0002, 0x0010, "UI", trimmed(n_Facts.transferSyntax));
  // The preamble and "DICM" precede the group length, whose value counts the meta bytes after it
  // but not the element itself.
  std::string file = std::string(128, '\0') + "DICM" +
                     shortElement(0x0002, 0x0000, "UL", le32(static_cast<uint32_t>(meta.size()))) + meta;
  // From here the elements must stay in rising tag order, as DICOM requires of a data set.
  file += shortElement(0x0008, 0x0016, "UI", SECONDARYCAPTURE);
  file += shortElement(0x0028, 0x0002, "US", le16(1));
  // Written even for inverted images: storedToFloat turns those over, and naming MONOCHROME1 here
  // could have it done twice.
  file += shortElement(0x0028, 0x0004, "CS", "MONOCHROME2");
  // Left out for a single frame, which is what its absence means.
  if (n_Facts.frames > 1) file += shortElement(0x0028, 0x0008, "IS", std::to_string(n_Facts.frames));
  file += shortElement(0x0028, 0x0010, "US", le16(static_cast<uint16_t>(n_Facts.rows)));
  file += shortElement(0x0028, 0x0011, "US", le16(static_cast<uint16_t>(n_Facts.columns)));
  file += shortElement(0x0028, 0x0100, "US", le16(static_cast<uint16_t>(n_Facts.bitsAllocated)));
  file += shortElement(0x0028, 0x0101, "US", le16(static_cast<uint16_t>(stored)));
  // The high bit counts from zero: 12 bits stored give 11.
  file += shortElement(0x0028, 0x0102, "US", le16(static_cast<uint16_t>(stored - 1)));
  file += shortElement(0x0028, 0x0103, "US", le16(static_cast<uint16_t>(n_Facts.pixelRepresentation)));
  // An empty offset table, then one fragment per frame.
  file += std::string(le16(0x7FE0)) + le16(0x0010) + "OB" + le16(0) + le32(0xFFFFFFFFu);
  // The offset table item must be there even when empty, or the first frame would be taken for it.
  file += le16(0xFFFE) + le16(0xE000) + le32(0);
  for (const std::string& frame : n_Frames) {
    // The length includes the padding: a frame of 101 bytes is announced as 102 and gets one zero
    // byte after it.
    file +=
        le16(0xFFFE) + le16(0xE000) + le32(static_cast<uint32_t>(frame.size() + frame.size() % 2)) + frame;
    if (frame.size() % 2) file += '\0';
  }
  // Closes the element of undefined length; without it a reader would look for further fragments.
  file += le16(0xFFFE) + le16(0xE0DD) + le32(0);
  return file;
}

}  // namespace Pramo::Import
