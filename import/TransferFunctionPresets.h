#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Pramo::Import {

/// A transfer function that comes with the program, as a transfer-function file.
struct TransferFunctionPreset {
  /// The name used on the command line: `tf=preset:ct-bone`.
  const char* id;
  /// The name a list shows: "CT bone".
  const char* title;
  /// The densities it is made for.
  const char* purpose;
};

/// Every preset, in the order a list offers them.
const std::vector<TransferFunctionPreset>& transferFunctionPresets();

/// The folders searched for the preset files, in order: $PRAMO_PRESET_DIR where set, the
/// installed share/pramo/presets beside the program's bin/ folder, for code loaded into another
/// program (the Python module in PREFIX/lib/python3.X/dist-packages) PREFIX/share/pramo/presets,
/// then the source tree's examples/presets.
std::vector<std::string> presetFolders();

/// The file of the preset (ID.xml in the first folder that has it), or nothing for an unknown
/// ID or a missing file.
std::optional<std::string> presetFile(const std::string& n_Id);

}  // namespace Pramo::Import
