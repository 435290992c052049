/*
 * Lists the transfer functions that come as files and finds the file for an ID. presetFile checks
 * the ID against the fixed list, then takes the first regular file named ID.xml in the folders
 * from presetFolders, which are worked out anew on each call.
 */
#include "import/TransferFunctionPresets.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

namespace Pramo::Import {

namespace fs = std::filesystem;

const std::vector<TransferFunctionPreset>& transferFunctionPresets() {
  // The CT presets expect densities of Hounsfield units + 1024 (--window ct); the MR presets a
  // T1 scan whose range was mapped onto 0..4095.
  static const std::vector<TransferFunctionPreset> presets = {
      {"ct-bone", "CT bone", "bone above 200 HU, ivory to white"},
      {"ct-soft-tissue", "CT soft tissue", "fat, muscle and organs from -200 to 300 HU"},
      {"ct-lung", "CT lung", "lung tissue and airways from -950 to -300 HU"},
      {"mr-t1-brain", "MR T1 brain", "grey and white matter of a skull-stripped T1 scan"},
      {"mr-t1-skin", "MR T1 skin", "the skin surface of a T1 head scan"},
      {"greyscale", "Greyscale ramp", "every density, opacity and grey rising together"},
  };
  return presets;
}

std::vector<std::string> presetFolders() {
  std::vector<std::string> folders;
  // An empty variable counts as unset; as a folder it would mean the current directory.
  if (const char* env = std::getenv("PRAMO_PRESET_DIR"); env != nullptr && *env != '\0')
    folders.push_back(env);
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) folders.push_back((program.parent_path().parent_path() / "share" / "pramo" / "presets").string());
  // Code loaded into another program, the Python module in PREFIX/lib/python3.X/dist-packages: the
  // presets of the installation that holds it.
  Dl_info info{};
  // The address of this very function leads dladdr to the binary that contains it, program or
  // shared module.
  if (dladdr(reinterpret_cast<void*>(&presetFolders), &info) != 0 && info.dli_fname != nullptr) {
    const fs::path object = fs::weakly_canonical(info.dli_fname, ec);
    if (!ec && object != fs::weakly_canonical(program, ec)) {
      // Four steps up: from the module file to dist-packages, python3.X, lib and then PREFIX.
      const fs::path prefix = object.parent_path().parent_path().parent_path().parent_path();
      folders.push_back((prefix / "share" / "pramo" / "presets").string());
    }
  }
#ifdef PRAMO_PRESET_SOURCE_DIR
  folders.push_back(PRAMO_PRESET_SOURCE_DIR);
#endif
  return folders;
}

std::optional<std::string> presetFile(const std::string& n_Id) {
  bool known = false;
  for (const auto& preset : transferFunctionPresets()) known = known || n_Id == preset.id;
  // Only listed IDs become part of a path, so "../x" ends here.
  if (!known) return std::nullopt;
  for (const std::string& folder : presetFolders()) {
    const fs::path file = fs::path(folder) / (n_Id + ".xml");
    std::error_code ec;
    // With an error code, an unreadable folder is passed over instead of throwing.
    if (fs::is_regular_file(file, ec)) return file.string();
  }
  return std::nullopt;
}

}  // namespace Pramo::Import
