#pragma once

#include <QImage>
#include <memory>
#include <optional>
#include <string>

#include "math/AtomicFile.h"

namespace Pramo::Tools::OpenGLTools {

/// Saves pictures in the format that the file name's ending chooses (".jpg", ".gif", ".tiff",
/// ".png", ".bmp", compared on the lower-case name). Every save writes a temporary file in the
/// target directory and renames it over the target, so a failed save leaves the old file.
class PictureWriter {
 public:
  enum class PictureFormat { JPEG, GIF, TIFF, PNG, BMP };

  /// The format the name's ending chooses, or none for any other ending.
  static std::optional<PictureFormat> formatOf(const std::string& n_FileName);
  /// As formatOf, but an unknown ending throws Pramo::Error with the unknown-format message.
  static PictureFormat chooseFormat(const std::string& n_FileName);
  /// The name's extension from its last point to its end ("" when the file name has no point).
  static std::string extensionOf(const std::string& n_FileName);
  /// The message for a name whose ending chooses no format.
  static std::string unknownFormatMessage(const std::string& n_FileName);

  /// Writes n_Image to n_FileName in the chosen format; throws Pramo::Error naming the file.
  static void save(const QImage& n_Image, const std::string& n_FileName);
  /// Writes in the given format whatever the name's ending.
  static void save(const QImage& n_Image, const std::string& n_FileName, PictureFormat n_Format);
  /// As save(), with the file staged until the caller commits it (StagedFile::commit()).
  static std::unique_ptr<StagedFile> stage(const QImage& n_Image, const std::string& n_FileName,
                                           PictureFormat n_Format);
  /// The encoded bytes of the picture, as save() writes them.
  static std::string encode(const QImage& n_Image, PictureFormat n_Format);

  static constexpr int JPEG_QUALITY = 95;
};

}  // namespace Pramo::Tools::OpenGLTools
