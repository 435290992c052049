/*
 * Estimates how much disk space an animation run takes, compares that with the room on the target
 * disk and finds an unused folder name. The bytes of one frame are scaled up to the run, and that
 * total goes with the free bytes into a check with three possible answers. Nothing is created on
 * disk here, and no state is kept between calls.
 */
#include "scene/AnimationOutput.h"

#include <cmath>
#include <iterator>
#include <system_error>

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

namespace fs = std::filesystem;

uint64_t AnimationOutput::frameBytes(int32_t n_Width, int32_t n_Height) {
  // The pixels and, generously, the file header, the tags and the strip tables.
  const uint64_t pixels =
      static_cast<uint64_t>(std::max(0, n_Width)) * static_cast<uint64_t>(std::max(0, n_Height));
  // A frame of 1000 x 1000 pixels counts as 3000000 + 1024 + 3906 = 3004930 bytes.
  return pixels * 3 + 1024 + pixels / 256;
}

uint64_t AnimationOutput::runBytes(int64_t n_Frames, int32_t n_Width, int32_t n_Height) {
  return static_cast<uint64_t>(std::max<int64_t>(0, n_Frames)) * frameBytes(n_Width, n_Height);
}

int64_t AnimationOutput::freeBytes(const fs::path& n_Folder) {
  std::error_code ec;
  fs::path folder = n_Folder.empty() ? fs::current_path(ec) : n_Folder;
  // The frames go where the folder will be made.
  while (!folder.empty() && !fs::exists(folder, ec)) {
    const fs::path parent = folder.parent_path();
    // A root is its own parent, so the walk up would never end without this.
    if (parent == folder) break;
    folder = parent;
  }
  const fs::space_info space = fs::space(folder, ec);
  if (ec || space.available == static_cast<uintmax_t>(-1)) return -1;
  return static_cast<int64_t>(space.available);
}

AnimationOutput::Check AnimationOutput::check(uint64_t n_RunBytes, int64_t n_FreeBytes) {
  // A run that exactly fills the free bytes still passes; with unknown room (-1) only the size
  // decides.
  if (n_FreeBytes >= 0 && n_RunBytes > static_cast<uint64_t>(n_FreeBytes)) return Check::NoRoom;
  if (n_RunBytes > LARGERUN) return Check::Large;
  return Check::Fits;
}

std::string AnimationOutput::sizeText(uint64_t n_Bytes) {
  static const char* const UNITS[] = {"bytes", "KB", "MB", "GB", "TB"};
  size_t unit = 0;
  uint64_t scale = 1;
  // 6800000000 goes round three times to the scale 10^9 and "GB"; 6.8 then gives 68 tenths,
  // written "6.8 GB".
  while (unit + 1 < std::size(UNITS) && n_Bytes >= scale * 1000) {
    scale *= 1000;
    ++unit;
  }
  // Rounded to the nearest, halves to even; written without asking the locale.
  const double value = static_cast<double>(n_Bytes) / static_cast<double>(scale);
  if (unit == 0 || value >= 10.0)
    return std::to_string(static_cast<uint64_t>(std::nearbyint(value))) + " " + UNITS[unit];
  const auto tenths = static_cast<uint64_t>(std::nearbyint(value * 10.0));
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + UNITS[unit];
}

fs::path AnimationOutput::newFolder(const fs::path& n_Parent, const std::string& n_Name) {
  const std::string base = (n_Name.empty() ? std::string("Pramo") : n_Name) + " animation";
  std::error_code ec;
  for (int n = 1;; ++n) {
    fs::path folder = n_Parent / (n == 1 ? base : base + " " + std::to_string(n));
    // The link itself is examined, not its target, so a dangling link also counts as taken.
    if (!fs::exists(fs::symlink_status(folder, ec))) return folder;
  }
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
