// Densities into 12 bits by the documented rule.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "ImportFixtures.h"
#include "import/DensityMapping.h"

namespace {

using namespace Pramo;
using namespace Pramo::Testing;
using Import::DensityRule;

/// A one-row float image of the values, converted by the rule (grid x = index i).
std::vector<uint16_t> convert(const std::vector<double>& n_Values, const DensityRule& n_Rule,
                              std::string* n_Report = nullptr) {
  Import::ImageFile image;
  image.component = Import::ComponentType::Float64;
  image.geometry.size = {n_Values.size(), 1, 1};
  std::vector<unsigned char> bytes(n_Values.size() * sizeof(double));
  std::memcpy(bytes.data(), n_Values.data(), bytes.size());
  // The image is one row in one slice, so the byte count passed here is the size of that row and
  // of the whole buffer alike.
  image.voxels = std::make_shared<Import::MemorySource>(std::move(bytes), n_Values.size() * sizeof(double));
  Import::Densities out;
  EXPECT_TRUE(Import::convertDensities(image, Import::AxisOrder::fromDirection(image.geometry.direction),
                                       n_Rule, "The volume \"test\"", nullptr, out));
  if (n_Report) *n_Report = out.report;
  return out.values;
}

TEST(DensityMapping, MapsMinimumToMaximumOntoTheTwelveBits) {
  std::string report;
  EXPECT_EQ(convert({10, 11, 12, 20}, DensityRule::minMax(), &report),
            (std::vector<uint16_t>{0, 410, 819, 4095}));  // 409.5 rounds to 410 (even), 819 exact
  EXPECT_EQ(report,
            "densities: the data's minimum 10 and maximum 20 map linearly onto 0..4095: d = round((v - 10) * "
            "4095 / "
            "10), halves to even");
}

// Only 2.5 tells this rule from rounding halves up: 2047.5, 409.5 and 3685.5 go up either way, but
// 2.5 has to go down to 2.
TEST(DensityMapping, RoundsHalvesToEven) {
  // Span 2: v − min = 1 gives 2047.5, which rounds to 2048; span 10 gives 409.5 → 410 and 3685.5 → 3686.
  EXPECT_EQ(convert({0, 1, 2}, DensityRule::minMax()), (std::vector<uint16_t>{0, 2048, 4095}));
  EXPECT_EQ(convert({0, 1, 9, 10}, DensityRule::minMax()), (std::vector<uint16_t>{0, 410, 3686, 4095}));
  // 2.5 and 3.5 in the window 0..4095: 2 and 4.
  EXPECT_EQ(Import::windowDensity(2.5, 0, 4095), 2);
  EXPECT_EQ(Import::windowDensity(3.5, 0, 4095), 4);
}

// With minimum and maximum both 7 the span is 0 and the linear formula would divide by it, so this
// input needs a result and a report line of its own.
TEST(DensityMapping, GivesAConstantVolumeDensityZero) {
  std::string report;
  EXPECT_EQ(convert({7, 7, 7}, DensityRule::minMax(), &report), (std::vector<uint16_t>{0, 0, 0}));
  EXPECT_EQ(report, "densities: every value is 7, so every density is 0");
}

// The edges 0 and 100 belong to the window and are not counted as clamped; only -100 and 300 are.
// The middle value gives 50 * 4095 / 100 = 2047.5, which rounds to 2048.
TEST(DensityMapping, ClampsOutsideTheWindow) {
  std::string report;
  EXPECT_EQ(convert({-100, 0, 50, 100, 300}, DensityRule::window(0, 100), &report),
            (std::vector<uint16_t>{0, 0, 2048, 4095, 4095}));
  EXPECT_EQ(
      report,
      "densities: the window 0..100 maps linearly onto 0..4095: d = round((v - 0) * 4095 / 100), halves to "
      "even; 1 voxels below and 1 above the window are clamped (the data holds -100..300)");
  // A window needs two different bounds that are numbers; the rule itself refuses others, before
  // any voxel is converted.
  EXPECT_THROW(DensityRule::window(5, 5), Error);
  EXPECT_THROW(DensityRule::window(std::nan(""), 5), Error);
}

// The window -1024..3071 spans exactly 4095, so the scale factor is 1 and the density is the value
// plus 1024: 40 becomes 1064. A changed bound would break this and make whole values round.
TEST(DensityMapping, CtWindowIsAnOffsetOf1024) {
  const auto densities = convert({-2000, -1024, -1000, 0, 40, 1000, 3071, 5000}, DensityRule::ct());
  EXPECT_EQ(densities, (std::vector<uint16_t>{0, 0, 24, 1024, 1064, 2024, 4095, 4095}));
  for (int hu = -1024; hu <= 3071; ++hu) ASSERT_EQ(Import::windowDensity(hu, -1024, 3071), hu + 1024) << hu;
}

TEST(DensityMapping, MapsRangesBeyondTheLargestDoubleWithoutOverflow) {
  // The span of the data, or of the window, is more than a double holds.
  EXPECT_EQ(convert({-1.7e308, 0, 1.7e308}, DensityRule::minMax()), (std::vector<uint16_t>{0, 2048, 4095}));
  // This span fits into a double, but the product does not: 5e307 * 4095 overflows unless the
  // division or a scaling comes first.
  EXPECT_EQ(convert({0, 5e307, 1e308}, DensityRule::minMax()), (std::vector<uint16_t>{0, 2048, 4095}));
  // The value 5e307 lies three quarters up the window: 0.75 * 4095 = 3071.25, which rounds to
  // 3071.
  EXPECT_EQ(convert({-1e308, 0, 5e307, 1e308}, DensityRule::window(-1e308, 1e308)),
            (std::vector<uint16_t>{0, 2048, 3071, 4095}));
  EXPECT_EQ(Import::windowDensity(-std::numeric_limits<double>::max(), -1e308, 1e308), 0);
}

TEST(DensityMapping, KeepsWholeValuesAsTheyAre) {
  EXPECT_EQ(convert({0, 1, 4095, 17}, DensityRule::asIs()), (std::vector<uint16_t>{0, 1, 4095, 17}));
  // One value for each way to fail: below 0, just above 4095, a fraction inside the range, and no
  // number.
  for (const double bad : {-1.0, 4096.0, 2.5, std::numeric_limits<double>::quiet_NaN()}) {
    try {
      convert({0, bad}, DensityRule::asIs());
      ADD_FAILURE() << bad << " was kept";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("The volume \"test\" holds the value"), std::string::npos)
          << e.what();
      EXPECT_NE(std::string(e.what()).find("cannot be kept as it is"), std::string::npos) << e.what();
    }
  }
}

// Values that are not finite must stay out of the search for minimum and maximum: 0 and 10 still
// map to 0 and 4095 beside both infinities.
TEST(DensityMapping, GivesNonFiniteValuesDensityZeroAndSaysSo) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  std::string report;
  EXPECT_EQ(convert({nan, 0, 10, inf, -inf}, DensityRule::minMax(), &report),
            (std::vector<uint16_t>{0, 0, 4095, 0, 0}));
  EXPECT_NE(report.find("; 3 voxels that are not finite numbers became density 0"), std::string::npos)
      << report;
}

TEST(DensityMapping, ReadsEveryScalarTypeOfAFile) {
  // Written as uint8, int16 and float: the same values give the same densities.
  TempDir dir;
  TestImage image = asymmetricVolume();
  for (double& v : image.values) v = v + 50.0;  // 0..377 for uint8: keep below 256
  // The remainder keeps the values below 250, so uint8 holds them too; 377, for example, becomes
  // 127.
  for (double& v : image.values) v = std::fmod(v, 250.0);
  std::string reference;
  for (const auto kind :
       {Testing::PixelKind::UInt8, Testing::PixelKind::Int16, Testing::PixelKind::Float32}) {
    writeWithItk(dir.file("vol.nrrd"), image, kind);
    const std::string bytes = importOrFail(dir.file("vol.nrrd")).volumeFileBytes();
    // The first kind, uint8, sets the reference, and the later kinds are compared with it as whole
    // volume files.
    if (reference.empty()) reference = bytes;
    EXPECT_TRUE(bytes == reference);
  }
}

}  // namespace
