/*
 * Tests saving pictures to disk: how the file ending selects the format, whether the pixels
 * survive, and what remains after a failure. Generated images go through PictureWriter::save into
 * a temporary directory and are read back with Qt, which detects the format from the content.
 * Counting the directory's entries shows whether stray files were left, so each test works in a
 * directory of its own. Failed saves must throw Pramo::Error and leave what was at the target.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImageReader>
#include <QString>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "display/PictureWriter.h"
#include "math/Error.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using Pramo::Tools::OpenGLTools::PictureWriter;
using Format = PictureWriter::PictureFormat;
using Pramo::Testing::readFile;
using Pramo::Testing::TempDir;
using Pramo::Testing::writeFile;

namespace {

// A smooth picture with many colours (more than 256).
QImage gradientPicture(int n_Size = 48) {
  // The size must be at least 2, since the channels divide by n_Size - 1. With 48 the red and
  // green steps exceed 5, so all 2304 pixels differ in colour; blue peaks at 94 * 127 / 47 = 254
  // and fits a byte.
  QImage image(n_Size, n_Size, QImage::Format_RGB888);
  for (int y = 0; y < n_Size; ++y) {
    uchar* line = image.scanLine(y);
    for (int x = 0; x < n_Size; ++x) {
      line[3 * x] = static_cast<uchar>(x * 255 / (n_Size - 1));
      line[3 * x + 1] = static_cast<uchar>(y * 255 / (n_Size - 1));
      line[3 * x + 2] = static_cast<uchar>((x + y) * 127 / (n_Size - 1));
    }
  }
  return image;
}

// Four flat colours, none a multiple of 8 so that a 5-bit palette would show.
QImage fewColourPicture() {
  QImage image(40, 24, QImage::Format_RGB888);
  const uchar colours[4][3] = {{255, 0, 0}, {3, 201, 77}, {250, 250, 13}, {0, 0, 0}};
  for (int y = 0; y < image.height(); ++y) {
    uchar* line = image.scanLine(y);
    for (int x = 0; x < image.width(); ++x) {
      // Tiles are 10 x 12 pixels and the lower row is shifted by one colour: at (35, 20) the index
      // is (3 + 1) % 4 = 0, red.
      const uchar* c = colours[(x / 10 + y / 12) % 4];
      line[3 * x] = c[0];
      line[3 * x + 1] = c[1];
      line[3 * x + 2] = c[2];
    }
  }
  return image;
}

QImage readBack(const fs::path& n_Path, QByteArray* n_Format = nullptr) {
  QImageReader reader(QString::fromStdString(n_Path.string()));
  // Judging by content makes the reported format reflect the bytes written; a PNG saved under the
  // name of a BMP would be noticed.
  reader.setDecideFormatFromContent(true);
  if (n_Format) *n_Format = reader.format();
  // A file that cannot be read yields a null image, which stays null through the conversion.
  return reader.read().convertToFormat(QImage::Format_RGB888);
}

// Both images must be RGB888 and b at least as large as a, whose size sets the bounds. Stopping at
// 3 * width leaves row padding out, as its bytes are not picture data.
int maxChannelDifference(const QImage& a, const QImage& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y) {
    const uchar* la = a.constScanLine(y);
    const uchar* lb = b.constScanLine(y);
    for (int i = 0; i < 3 * a.width(); ++i) worst = std::max(worst, std::abs(int(la[i]) - int(lb[i])));
  }
  return worst;
}

double meanChannelDifference(const QImage& a, const QImage& b) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    const uchar* la = a.constScanLine(y);
    const uchar* lb = b.constScanLine(y);
    for (int i = 0; i < 3 * a.width(); ++i) sum += std::abs(int(la[i]) - int(lb[i]));
  }
  // Averages over channel values, not pixels, so the result is on the 0 to 255 scale. The picture
  // must not be empty, or this divides by zero.
  return sum / (3.0 * a.width() * a.height());
}

TEST(PictureWriter, FormatByLowerCaseEnding) {
  // The last ending decides, in any mix of cases: "shot.png.jpg" is JPEG and "shot.jpg.bak" is
  // nothing. A bare "jpg" has no dot and gives no format. The common spellings .tif and .jpeg are
  // not accepted, only .tiff and .jpg.
  const struct {
    const char* name;
    std::optional<Format> format;
  } cases[] = {
      {"shot.jpg", Format::JPEG},     {"shot.JPG", Format::JPEG},     {"a/b.c/shot.gif", Format::GIF},
      {"shot.TiFF", Format::TIFF},    {"shot.png", Format::PNG},      {"shot.Bmp", Format::BMP},
      {"shot.png.jpg", Format::JPEG}, {"shot.tif", std::nullopt},     {"shot.jpeg", std::nullopt},
      {"shot", std::nullopt},         {"shot.jpg.bak", std::nullopt}, {"jpg", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PictureWriter::formatOf(c.name), c.format) << c.name;
}

TEST(PictureWriter, UnknownEndingIsRefusedAndWritesNothing) {
  TempDir dir;
  // The message must quote the ending as it was typed, so ".TIF" keeps its capitals, and a name
  // without an ending gives empty quotes.
  const struct {
    const char* name;
    const char* extension;
  } cases[] = {{"shot.tif", ".tif"},
               {"shot.jpeg", ".jpeg"},
               {"shot.TIF", ".TIF"},
               {"shot", ""},
               {"my.shot.webp", ".webp"}};
  for (const auto& c : cases) {
    const fs::path target = dir / c.name;
    try {
      PictureWriter::save(gradientPicture(), target.string());
      // Reached when save did not throw; the failure is recorded and the remaining cases still
      // run.
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const Pramo::Error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("The choosen file format \"") + c.extension +
                                           "\" is an unknown image file format.");
    }
  }
  EXPECT_EQ(dir.entries(), 0u);
}

struct RoundTripCase {
  const char* name;
  QImage image;
  const char* readerFormat;
  int maxDifference;  // 0: exact
};

TEST(PictureWriter, EveryFormatReadsBack) {
  // The GIF case uses the four-colour picture because a palette of at most 256 entries can hold it
  // exactly, which the gradient's 2304 colours could not. JPEG is lossy and gets a tolerance; its
  // capital ending also takes the upper-case path through save.
  const RoundTripCase cases[] = {
      {"shot.png", gradientPicture(), "png", 0},   {"shot.bmp", gradientPicture(), "bmp", 0},
      {"shot.tiff", gradientPicture(), "tiff", 0}, {"shot.gif", fewColourPicture(), "gif", 0},
      {"shot.JPG", gradientPicture(), "jpeg", 24},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = dir / c.name;
    PictureWriter::save(c.image, target.string());
    QByteArray format;
    const QImage back = readBack(target, &format);
    EXPECT_EQ(format, QByteArray(c.readerFormat));
    // Asserted before the pixels are compared, because the difference functions walk both images
    // by the size of the first.
    ASSERT_EQ(back.size(), c.image.size());
    if (c.maxDifference == 0) {
      EXPECT_EQ(maxChannelDifference(back, c.image), 0);
    } else {
      // The maximum catches a single badly wrong value, the mean a small shift over the whole
      // picture, which the limit of 24 would let through.
      EXPECT_LE(maxChannelDifference(back, c.image), c.maxDifference);
      EXPECT_LT(meanChannelDifference(back, c.image), 3.0);
    }
  }
  // Only the targets remain: no temporary file is left behind.
  EXPECT_EQ(dir.entries(), std::size(cases));
}

TEST(PictureWriter, GifOfManyColoursUsesAQuantisedPalette) {
  TempDir dir;
  const QImage image = gradientPicture(64);
  const fs::path target = dir / "many.gif";
  PictureWriter::save(image, target.string());
  QImageReader reader(QString::fromStdString(target.string()));
  // Kept as read, since converting to RGB888 would drop the colour table that colorCount reports
  // on.
  const QImage indexed = reader.read();
  ASSERT_FALSE(indexed.isNull());
  EXPECT_LE(indexed.colorCount(), 256);
  const QImage back = indexed.convertToFormat(QImage::Format_RGB888);
  ASSERT_EQ(back.size(), image.size());
  // 64 x 64 pixels hold 4096 colours for at most 256 palette entries, so exact values are
  // impossible and the mean error is bounded instead.
  EXPECT_LT(meanChannelDifference(back, image), 8.0);
}

TEST(PictureWriter, ExistingFileIsReplaced) {
  TempDir dir;
  const fs::path target = dir / "shot.png";
  // The old contents are no image, so reading the picture back proves that they were replaced; the
  // single entry shows that nothing was left beside it.
  writeFile(target, "old contents");
  PictureWriter::save(fewColourPicture(), target.string());
  EXPECT_EQ(maxChannelDifference(readBack(target), fewColourPicture()), 0);
  EXPECT_EQ(dir.entries(), 1u);
}

TEST(PictureWriter, FailedSaveLeavesTheOldFile) {
  TempDir dir;
  const fs::path target = dir / "shot.bmp";
  writeFile(target, "old contents");

  // An empty image cannot be encoded: the error names the file, the old file stays.
  try {
    PictureWriter::save(QImage(), target.string());
    ADD_FAILURE() << "an empty image was saved";
  } catch (const Pramo::Error& e) {
    // Only the presence of the path is checked, which leaves the rest of the message free to
    // change.
    EXPECT_NE(std::string(e.what()).find(target.string()), std::string::npos) << e.what();
  }
  EXPECT_EQ(readFile(target), "old contents");
  EXPECT_EQ(dir.entries(), 1u);

  // A directory that does not exist.
  const fs::path missing = dir / "no-such-dir" / "shot.png";
  // save must fail without creating the missing parent directory.
  EXPECT_THROW(PictureWriter::save(fewColourPicture(), missing.string()), Pramo::Error);
  EXPECT_FALSE(fs::exists(missing));

  // A target that is a directory cannot be replaced by a file.
  const fs::path folder = dir / "folder.png";
  fs::create_directory(folder);
  EXPECT_THROW(PictureWriter::save(fewColourPicture(), folder.string()), Pramo::Error);
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST(PictureWriter, UnwritableDirectoryLeavesTheOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  TempDir dir;
  const fs::path sub = dir / "locked";
  fs::create_directory(sub);
  const fs::path target = sub / "shot.png";
  writeFile(target, "old contents");
  // Without write permission on the directory, files in it can be read but none created or
  // renamed. Overwriting a file in place would not need that permission, so the expected throw
  // depends on save making a new entry in the directory.
  fs::permissions(sub, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_THROW(PictureWriter::save(fewColourPicture(), target.string()), Pramo::Error);
  // Restored so that the directory can be emptied again. The check above is an EXPECT, not an
  // ASSERT, so this line is reached even when it fails.
  fs::permissions(sub, fs::perms::owner_all);
  EXPECT_EQ(readFile(target), "old contents");
}

}  // namespace
