/*
 * Encodes an image into a byte string in memory and hands it to a StagedFile for the target name.
 * The format follows from the file name's ending or is given by the caller. JPEG, TIFF, PNG and
 * BMP go through Qt's image writer, while GIF is built with giflib from a palette made here.
 * save() commits the staged file at once; stage() leaves the commit to its caller. Encoding
 * finishes before the StagedFile is created, and failures are reported as Error.
 */
#include "display/PictureWriter.h"

#include <gif_lib.h>

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>
#include <QString>
#include <array>
#include <cstdint>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "math/AtomicFile.h"
#include "math/Error.h"

namespace Pramo::Tools::OpenGLTools {

namespace {

// Changes only A to Z, independent of the locale, so the bytes of UTF-8 characters in a file name
// stay intact.
std::string lowerAscii(std::string n_Text) {
  for (char& c : n_Text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return n_Text;
}

bool endsWith(const std::string& n_Text, const std::string& n_End) {
  // The length test comes first; without it the subtraction would wrap around for a text shorter
  // than the ending.
  return n_Text.size() >= n_End.size() &&
         n_Text.compare(n_Text.size() - n_End.size(), n_End.size(), n_End) == 0;
}

std::string encodeWithQt(const QImage& n_Image, const char* n_Format, int n_Quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, n_Format);
  // A negative quality leaves the writer's default in place.
  if (n_Quality >= 0) writer.setQuality(n_Quality);
  // Writing also fails when Qt has no plugin for the format, as can happen with TIFF, whose plugin
  // is not part of Qt's base module.
  if (!writer.write(n_Image)) {
    throw Error("The picture could not be encoded as " + std::string(n_Format) + ": " +
                writer.errorString().toStdString());
  }
  buffer.close();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// giflib's output callback. UserData is the string given to EGifOpen(), and returning the full
// length tells giflib that the write succeeded.
int appendToString(GifFileType* n_Gif, const GifByteType* n_Bytes, int n_Length) {
  auto* out = static_cast<std::string*>(n_Gif->UserData);
  out->append(reinterpret_cast<const char*>(n_Bytes), static_cast<size_t>(n_Length));
  return n_Length;
}

std::string gifError(const char* n_Step, int n_Code) {
  // giflib returns null for a code it does not know, which must not be added to a string.
  const char* text = GifErrorString(n_Code);
  return std::string("The picture could not be encoded as GIF (") + n_Step +
         "): " + (text ? text : "unknown error");
}

/// Palette indices and palette: the exact colours when there are at most 256, otherwise giflib's
/// median cut.
void makePalette(const QImage& n_Rgb, std::vector<GifByteType>& n_Indices,
                 std::vector<GifColorType>& n_Palette) {
  const int w = n_Rgb.width();
  const int h = n_Rgb.height();
  const size_t count = size_t(w) * size_t(h);
  n_Indices.assign(count, 0);
  n_Palette.clear();

  // First pass: number the colours in order of appearance and stop as soon as they exceed 256.
  std::unordered_map<uint32_t, GifByteType> exact;
  bool fits = true;
  for (int y = 0; y < h && fits; ++y) {
    // Rows are fetched one by one because QImage pads them to 4 bytes: 5 pixels take 15 bytes but
    // occupy 16.
    const uchar* line = n_Rgb.constScanLine(y);
    for (int x = 0; x < w; ++x) {
      // Packs the three channels into one number, so (255, 128, 0) becomes 0xFF8000.
      const uint32_t key = (uint32_t{line[3 * x]} << 16) | (uint32_t{line[3 * x + 1]} << 8) | line[3 * x + 2];
      auto it = exact.find(key);
      if (it == exact.end()) {
        // Tested only for a colour not yet in the map, so exactly 256 colours still fit and the
        // 257th ends the pass.
        if (exact.size() == 256) {
          fits = false;
          break;
        }
        // The map holds at most 255 entries here, so the new index fits into a byte. It equals the
        // position of the colour appended to the palette below.
        const auto index = static_cast<GifByteType>(exact.size());
        it = exact.emplace(key, index).first;
        n_Palette.push_back(GifColorType{line[3 * x], line[3 * x + 1], line[3 * x + 2]});
      }
      n_Indices[size_t(y) * size_t(w) + size_t(x)] = it->second;
    }
  }
  if (fits) return;

  // Second pass: giflib expects each channel in an array of its own. The indices and palette left
  // by the first pass are overwritten.
  std::vector<GifByteType> red(count), green(count), blue(count);
  for (int y = 0; y < h; ++y) {
    const uchar* line = n_Rgb.constScanLine(y);
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * size_t(w) + size_t(x);
      red[i] = line[3 * x];
      green[i] = line[3 * x + 1];
      blue[i] = line[3 * x + 2];
    }
  }
  // Passed in as the wanted number of colours and returned as the number actually used, to which
  // the palette is then cut.
  int size = 256;
  n_Palette.assign(256, GifColorType{0, 0, 0});
  if (GifQuantizeBuffer(static_cast<unsigned>(w), static_cast<unsigned>(h), &size, red.data(), green.data(),
                        blue.data(), n_Indices.data(), n_Palette.data()) == GIF_ERROR) {
    throw Error("The picture could not be encoded as GIF: the colour quantisation failed.");
  }
  n_Palette.resize(static_cast<size_t>(size));
}

std::string encodeGif(const QImage& n_Image) {
  // The conversion gives the 3-byte pixels that makePalette() reads and drops any alpha channel,
  // so the GIF has no transparency.
  const QImage rgb = n_Image.convertToFormat(QImage::Format_RGB888);
  if (rgb.isNull() || rgb.width() <= 0 || rgb.height() <= 0) {
    throw Error("The picture could not be encoded as GIF: the image is empty.");
  }
  std::vector<GifByteType> indices;
  std::vector<GifColorType> palette;
  makePalette(rgb, indices, palette);
  // A GIF colour map has a power-of-two size of at least 2 entries.
  int mapSize = 2;
  while (mapSize < static_cast<int>(palette.size())) mapSize *= 2;
  // The map is filled up with black because giflib reads mapSize entries. Five colours give a map
  // of 8, and the indices 0 to 4 keep their meaning.
  palette.resize(static_cast<size_t>(mapSize), GifColorType{0, 0, 0});

  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, appendToString, &error);
  if (gif == nullptr) throw Error(gifError("open", error));
  ColorMapObject* map = GifMakeMapObject(mapSize, palette.data());
  if (map == nullptr) {
    EGifCloseFile(gif, &error);
    throw Error("The picture could not be encoded as GIF: no colour map.");
  }
  const auto fail = [&](const char* n_Step) {
    // The code is read before closing, because EGifCloseFile() frees the structure. The lambda
    // always throws, so no step after a failed one runs.
    const int code = gif->Error;
    GifFreeMapObject(map);
    int closeError = 0;
    EGifCloseFile(gif, &closeError);
    throw Error(gifError(n_Step, code));
  };
  // The map is written as the global one; the image descriptor below passes null for a local map
  // and so uses it.
  if (EGifPutScreenDesc(gif, rgb.width(), rgb.height(), 8, 0, map) == GIF_ERROR) fail("screen");
  if (EGifPutImageDesc(gif, 0, 0, rgb.width(), rgb.height(), false, nullptr) == GIF_ERROR) fail("image");
  for (int y = 0; y < rgb.height(); ++y) {
    // The indices are packed without row padding, so row y starts at y * width.
    if (EGifPutLine(gif, indices.data() + size_t(y) * size_t(rgb.width()), rgb.width()) == GIF_ERROR)
      fail("line");
  }
  // giflib made its own copy of the map for the screen descriptor, so ours can go before the file
  // is closed.
  GifFreeMapObject(map);
  // Closing writes the GIF trailer through the callback, so the string is complete only after this
  // call.
  if (EGifCloseFile(gif, &error) == GIF_ERROR) throw Error(gifError("close", error));
  return out;
}

}  // namespace

std::string PictureWriter::extensionOf(const std::string& n_FileName) {
  // Only the last path component counts, so a dot in a folder name is no extension. "a.b/view"
  // gives an empty string, and "view.old.PNG" gives ".PNG" with its case kept.
  const std::string name = std::filesystem::path(n_FileName).filename().string();
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string PictureWriter::unknownFormatMessage(const std::string& n_FileName) {
  return "The choosen file format \"" + extensionOf(n_FileName) + "\" is an unknown image file format.";
}

// Ignores case, so "View.PNG" is PNG. Only these five endings match: "scan.tif" and "scan.jpeg"
// give no format.
std::optional<PictureWriter::PictureFormat> PictureWriter::formatOf(const std::string& n_FileName) {
  const std::string name = lowerAscii(n_FileName);
  if (endsWith(name, ".jpg")) return PictureFormat::JPEG;
  if (endsWith(name, ".gif")) return PictureFormat::GIF;
  if (endsWith(name, ".tiff")) return PictureFormat::TIFF;
  if (endsWith(name, ".png")) return PictureFormat::PNG;
  if (endsWith(name, ".bmp")) return PictureFormat::BMP;
  return std::nullopt;
}

// Turns the missing result of formatOf() into an Error for callers that cannot go on without a
// format.
PictureWriter::PictureFormat PictureWriter::chooseFormat(const std::string& n_FileName) {
  const auto format = formatOf(n_FileName);
  if (!format) throw Error(unknownFormatMessage(n_FileName));
  return *format;
}

std::string PictureWriter::encode(const QImage& n_Image, PictureFormat n_Format) {
  if (n_Image.isNull()) throw Error("The picture could not be encoded: the image is empty.");
  switch (n_Format) {
    case PictureFormat::JPEG:
      return encodeWithQt(n_Image, "jpeg", JPEG_QUALITY);
    case PictureFormat::GIF:
      return encodeGif(n_Image);
    case PictureFormat::TIFF:
      return encodeWithQt(n_Image, "tiff", -1);
    case PictureFormat::PNG:
      return encodeWithQt(n_Image, "png", -1);
    case PictureFormat::BMP:
      return encodeWithQt(n_Image, "bmp", -1);
  }
  // Reached only by a value outside the enumeration, such as one cast from an integer.
  throw Error("The picture could not be encoded: unknown format.");
}

void PictureWriter::save(const QImage& n_Image, const std::string& n_FileName) {
  // The format is chosen first, so an unknown ending fails before any encoding work.
  save(n_Image, n_FileName, chooseFormat(n_FileName));
}

void PictureWriter::save(const QImage& n_Image, const std::string& n_FileName, PictureFormat n_Format) {
  stage(n_Image, n_FileName, n_Format)->commit();
}

std::unique_ptr<StagedFile> PictureWriter::stage(const QImage& n_Image, const std::string& n_FileName,
                                                 PictureFormat n_Format) {
  std::string bytes;
  try {
    bytes = encode(n_Image, n_Format);
  } catch (const std::exception& e) {
    // Adds the file name to the message and keeps the original exception nested inside for callers
    // that unwrap it.
    std::throw_with_nested(Error("The picture file " + n_FileName + " could not be written: " + e.what()));
  }
  return std::make_unique<StagedFile>(n_FileName, bytes, "The picture file " + n_FileName);
}

}  // namespace Pramo::Tools::OpenGLTools
