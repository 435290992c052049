#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

/// What an animation writes to disk, before it runs: the frames' size, the room on the folder's
/// disk, whether to ask first, and a new folder for it.
class AnimationOutput {
 public:
  /// A run that writes more than this is confirmed first ("a few gigabytes").
  static constexpr uint64_t LARGERUN = 2'000'000'000;

  /// One frame: an uncompressed RGB TIFF of the canvas's size, with room for its header and tags.
  static uint64_t frameBytes(int32_t n_Width, int32_t n_Height);
  /// n_Frames such frames.
  static uint64_t runBytes(int64_t n_Frames, int32_t n_Width, int32_t n_Height);

  /// The bytes free for the user on the disk of n_Folder, or of its nearest existing parent when
  /// it does not exist yet; -1 when that cannot be found.
  static int64_t freeBytes(const std::filesystem::path& n_Folder);

  enum class Check { Fits, Large, NoRoom };
  /// NoRoom when the run needs more than the free bytes (known, not -1), else Large when it
  /// writes more than LARGERUN, else Fits.
  static Check check(uint64_t n_RunBytes, int64_t n_FreeBytes);

  /// A size in bytes for people: "786 KB", "6.8 GB" (decimal units, one decimal from 10 on).
  static std::string sizeText(uint64_t n_Bytes);

  /// A folder in n_Parent that does not exist yet: "NAME animation", else "NAME animation 2", … .
  static std::filesystem::path newFolder(const std::filesystem::path& n_Parent, const std::string& n_Name);
};

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
