/*
 * Tests how GetBitmap scales a square RGB frame buffer to a canvas, and the plain properties of
 * DrawModelGLSW. Pictures come from a function of x and y, pass through GetBitmap and are compared
 * with either an integer reference image or values worked out by hand. Frame buffers are packed
 * rows of three bytes per pixel, whereas QImage rows can carry padding, so each has its own pixel
 * reader. The reference shares no scaling code with GetBitmap, which lets the two check each
 * other.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "display/DrawModelGLSW.h"

using Pramo::Interfaces::FrameBuffer;
using Pramo::Tools::OpenGLTools::DrawModelGLSW;

namespace {

// Fills the buffer row by row from row 0, without padding. With a resolution of 4, pixel (2, 1)
// starts at byte 3 * (1 * 4 + 2) = 18. fbPixel relies on the same layout.
FrameBuffer makeFrameBuffer(int n_Resolution,
                            const std::function<std::array<uint8_t, 3>(int, int)>& n_Pixel) {
  FrameBuffer fb(size_t(3) * size_t(n_Resolution) * size_t(n_Resolution));
  for (int y = 0; y < n_Resolution; ++y) {
    for (int x = 0; x < n_Resolution; ++x) {
      const auto p = n_Pixel(x, y);
      const size_t i = size_t(3) * (size_t(y) * size_t(n_Resolution) + size_t(x));
      fb[i] = p[0];
      fb[i + 1] = p[1];
      fb[i + 2] = p[2];
    }
  }
  return fb;
}

// Distinct values in every channel so that a swapped channel cannot go unnoticed.
std::array<uint8_t, 3> pattern(int x, int y) {
  // The mask keeps the low byte, so values wrap: at (40, 0) red is 280 & 255 = 24, green is 131
  // and blue is 101.
  return {static_cast<uint8_t>((x * 7 + y) & 0xFF), static_cast<uint8_t>((y * 5 + 3 * x + 11) & 0xFF),
          static_cast<uint8_t>((x * y + 101) & 0xFF)};
}

// The row is fetched through constScanLine because QImage aligns rows to four bytes: a row one
// pixel wide takes 4 bytes, not 3. The offset 3 * x holds for Format_RGB888.
std::array<uint8_t, 3> pixelOf(const QImage& n_Image, int x, int y) {
  const uchar* line = n_Image.constScanLine(y);
  return {line[3 * x], line[3 * x + 1], line[3 * x + 2]};
}

std::array<uint8_t, 3> fbPixel(const FrameBuffer& n_FrameBuffer, int n_Resolution, int x, int y) {
  const size_t i = size_t(3) * (size_t(y) * size_t(n_Resolution) + size_t(x));
  return {n_FrameBuffer[i], n_FrameBuffer[i + 1], n_FrameBuffer[i + 2]};
}

// Integer mean with ties to even, written independently of the floating-point path.
uint8_t roundedMean(uint32_t n_Sum, uint32_t n_Count) {
  // The count must not be zero. A sum of 510 over 4 gives q = 127 with rest 2; twice the rest
  // equals the count and 127 is odd, so the result is 128. A sum of 10 over 4 is also a tie, but 2
  // is even and stays.
  uint32_t q = n_Sum / n_Count;
  const uint32_t twiceRest = 2 * (n_Sum % n_Count);
  if (twiceRest > n_Count || (twiceRest == n_Count && (q % 2) == 1)) ++q;
  return static_cast<uint8_t>(q);
}

// The image GetBitmap should give, from integer block bounds: for W ≥ R the source pixel is
// x·R / W; for W < R the block is [x·R / W, (x + 1)·R / W).
QImage referenceBitmap(const FrameBuffer& n_FrameBuffer, int n_Width, int n_Height, int n_Resolution) {
  QImage image(n_Width, n_Height, QImage::Format_RGB888);
  for (int y = 0; y < n_Height; ++y) {
    for (int x = 0; x < n_Width; ++x) {
      std::array<uint8_t, 3> out{};
      if (n_Width >= n_Resolution) {
        // Both axes are scaled by the width. On a 64 x 32 canvas with resolution 32, the last
        // pixel (63, 31) reads source (31, 15), so the lower half of the buffer is not shown. The
        // height must not exceed the width, or y would run past the last source row.
        out = fbPixel(n_FrameBuffer, n_Resolution, x * n_Resolution / n_Width, y * n_Resolution / n_Width);
      } else {
        // The end of one block is the start of the next, so no source pixel is skipped or counted
        // twice. For 96 to 64, x = 0 covers [0, 1) and x = 1 covers [1, 3).
        const int x0 = x * n_Resolution / n_Width, x1 = (x + 1) * n_Resolution / n_Width;
        const int y0 = y * n_Resolution / n_Width, y1 = (y + 1) * n_Resolution / n_Width;
        std::array<uint32_t, 3> sum{};
        for (int sy = y0; sy < y1; ++sy)
          for (int sx = x0; sx < x1; ++sx)
            for (int c = 0; c < 3; ++c) sum[c] += fbPixel(n_FrameBuffer, n_Resolution, sx, sy)[c];
        // Since the width is below the resolution here, a block spans at least one pixel along
        // each axis and the count cannot be zero.
        const auto count = static_cast<uint32_t>((x1 - x0) * (y1 - y0));
        for (int c = 0; c < 3; ++c) out[c] = roundedMean(sum[c], count);
      }
      uchar* line = image.scanLine(y);
      for (int c = 0; c < 3; ++c) line[3 * x + c] = out[c];
    }
  }
  return image;
}

// Stops at the first differing pixel, so one wrong scale factor does not print thousands of
// failures. The size is asserted first because the loops use the actual image's bounds to read
// both images.
void expectSameBytes(const QImage& n_Actual, const QImage& n_Expected) {
  ASSERT_EQ(n_Actual.size(), n_Expected.size());
  for (int y = 0; y < n_Actual.height(); ++y) {
    for (int x = 0; x < n_Actual.width(); ++x) {
      if (pixelOf(n_Actual, x, y) != pixelOf(n_Expected, x, y)) {
        const auto a = pixelOf(n_Actual, x, y), e = pixelOf(n_Expected, x, y);
        FAIL() << "first differing pixel (" << x << ", " << y << "): got " << int(a[0]) << "," << int(a[1])
               << "," << int(a[2]) << " expected " << int(e[0]) << "," << int(e[1]) << "," << int(e[2]);
      }
    }
  }
}

// The description also becomes part of the test's name, so two cases must still differ once their
// punctuation has been replaced.
struct BitmapCase {
  const char* description;
  int width;
  int height;
  int resolution;
};

class GetBitmapSizes : public ::testing::TestWithParam<BitmapCase> {};

TEST_P(GetBitmapSizes, MatchesIntegerReference) {
  const BitmapCase& c = GetParam();
  const FrameBuffer fb = makeFrameBuffer(c.resolution, pattern);
  const QImage image = DrawModelGLSW::GetBitmap(fb, c.width, c.height, c.resolution);
  // The byte comparison below reads three bytes per pixel, which is meaningful for this format.
  EXPECT_EQ(image.format(), QImage::Format_RGB888);
  expectSameBytes(image, referenceBitmap(fb, c.width, c.height, c.resolution));
}

// The sizes mix whole ratios with fractional ones, 96 / 64 = 1.5 and 96 / 160 = 0.6, where block
// bounds and source positions depend on integer truncation. The single pixel is the smallest
// picture.
INSTANTIATE_TEST_SUITE_P(
    Sizes, GetBitmapSizes,
    ::testing::Values(BitmapCase{"same size", 512, 512, 512}, BitmapCase{"enlarge by two", 512, 512, 256},
                      BitmapCase{"shrink by two", 256, 256, 512}, BitmapCase{"shrink by 1.5", 64, 64, 96},
                      BitmapCase{"enlarge by 5/3", 160, 160, 96}, BitmapCase{"shrink by 4", 32, 32, 128},
                      BitmapCase{"wide canvas", 64, 32, 32}, BitmapCase{"one pixel", 1, 1, 1}),
    [](const auto& info) {
      // GoogleTest accepts letters, digits and underscores in parameter names, so "shrink by 1.5"
      // becomes "shrink_by_1_5". The cast keeps isalnum defined where char is signed.
      std::string name = info.param.description;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST(GetBitmap, SameSizeIsPixelForPixelCopyWithOwnChannels) {
  const FrameBuffer fb = makeFrameBuffer(512, pattern);
  const QImage image = DrawModelGLSW::GetBitmap(fb, 512, 512, 512);
  ASSERT_EQ(image.width(), 512);
  ASSERT_EQ(image.height(), 512);
  // Compares with the pattern directly, not with referenceBitmap. The steps of 7 and 5 sample 74
  // rows, the last one included, and 103 columns.
  for (int y = 0; y < 512; y += 7) {
    for (int x = 0; x < 512; x += 5) {
      ASSERT_EQ(pixelOf(image, x, y), pattern(x, y)) << x << ", " << y;
      // QImage's own accessor agrees: red, green, blue in their own places, row 0 at the top.
      const QRgb rgb = image.pixel(x, y);
      ASSERT_EQ(qRed(rgb), pattern(x, y)[0]);
      ASSERT_EQ(qGreen(rgb), pattern(x, y)[1]);
      ASSERT_EQ(qBlue(rgb), pattern(x, y)[2]);
    }
  }
}

TEST(GetBitmap, EnlargingMakesTwoByTwoBlocks) {
  const FrameBuffer fb = makeFrameBuffer(256, pattern);
  const QImage image = DrawModelGLSW::GetBitmap(fb, 512, 512, 256);
  // Integer division maps output columns 0 and 1 to source column 0, 2 and 3 to column 1, and rows
  // likewise.
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) ASSERT_EQ(pixelOf(image, x, y), pattern(x / 2, y / 2)) << x << ", " << y;
}

TEST(GetBitmap, ShrinkingRoundsHalfToEven) {
  // Blocks of two red and two black pixels: 127.5 → 128; and of one 1 and three 0s in green:
  // 0.25 → 0; and 1, 1, 1, 2 in blue: 1.25 → 1; and 3, 3, 2, 2: 2.5 → 2.
  const FrameBuffer fb = makeFrameBuffer(512, [](int x, int y) -> std::array<uint8_t, 3> {
    const bool top = (y % 2) == 0;
    const bool left = (x % 2) == 0;
    const uint8_t red = top ? 255 : 0;
    const uint8_t green = (top && left) ? 1 : 0;
    // x / 2 is the output column: even ones average 2, 1, 1, 1 and odd ones 3, 3, 2, 2. The tie at
    // 2.5 is what tells ties-to-even from rounding half up, which would give 3; the red tie at
    // 127.5 becomes 128 either way.
    const uint8_t blue = (x / 2) % 2 == 0 ? ((top && left) ? 2 : 1) : (top ? 3 : 2);
    return {red, green, blue};
  });
  const QImage image = DrawModelGLSW::GetBitmap(fb, 256, 256, 512);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      const std::array<uint8_t, 3> expected{128, 0, static_cast<uint8_t>(x % 2 == 0 ? 1 : 2)};
      ASSERT_EQ(pixelOf(image, x, y), expected) << x << ", " << y;
    }
  }
}

TEST(GetBitmap, ShrinkByOneAndAHalfAlternatesBlockSizes) {
  // With f = 1.5 the blocks along an axis are [0, 1), [1, 3), [3, 4), [4, 6), …: one source
  // column 3k for even x, two columns 3k + 1, 3k + 2 for odd x. Red is lit on columns 3k + 1,
  // green on rows 3k + 2: a two-pixel block then averages 255 and 0 to 127.5 → 128.
  const FrameBuffer fb = makeFrameBuffer(96, [](int x, int y) -> std::array<uint8_t, 3> {
    // Blue is constant, so averaging blocks of one, two or four pixels must leave it at exactly
    // 255.
    return {static_cast<uint8_t>(x % 3 == 1 ? 255 : 0), static_cast<uint8_t>(y % 3 == 2 ? 255 : 0), 255};
  });
  const QImage image = DrawModelGLSW::GetBitmap(fb, 64, 64, 96);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      // Red depends on x alone: a block of two columns and two rows sums to 510 over 4, one of two
      // columns and one row to 255 over 2, both 127.5. Output x = 1 covers source columns 1 and 2,
      // of which 1 is lit; x = 2 covers column 3, which is dark.
      const std::array<uint8_t, 3> expected{static_cast<uint8_t>(x % 2 == 1 ? 128 : 0),
                                            static_cast<uint8_t>(y % 2 == 1 ? 128 : 0), 255};
      ASSERT_EQ(pixelOf(image, x, y), expected) << x << ", " << y;
    }
  }
}

TEST(DrawModelGLSW, PropertiesAndSharedFrameBuffer) {
  auto fb = std::make_shared<FrameBuffer>(3 * 32 * 32, 7);
  DrawModelGLSW model(512, 400, 32, 32, fb, Pramo::Tools::Color(10, 20, 30));
  EXPECT_EQ(model.CanvasWidth(), 512);
  EXPECT_EQ(model.CanvasHeight(), 400);
  EXPECT_EQ(model.TextureWidth(), 32);
  EXPECT_EQ(model.TextureHeight(), 32);
  EXPECT_EQ(model.getFrameBuffer().get(), fb.get()) << "the buffer is shared, not copied";
  // OpenGL reserves the name 0, so a newly built model holds no generated texture.
  EXPECT_EQ(model.ResultTex(), 0u);

  // A default-built model starts with zero sizes and no buffer; the setters, overloads of the
  // getters' names for the sizes, then fill it in.
  DrawModelGLSW empty;
  EXPECT_EQ(empty.CanvasWidth(), 0);
  EXPECT_EQ(empty.TextureHeight(), 0);
  EXPECT_EQ(empty.getFrameBuffer(), nullptr);
  empty.CanvasWidth(64);
  empty.TextureHeight(96);
  empty.setFrameBuffer(fb);
  EXPECT_EQ(empty.CanvasWidth(), 64);
  EXPECT_EQ(empty.TextureHeight(), 96);
  EXPECT_EQ(empty.getFrameBuffer().get(), fb.get());
}

}  // namespace
