/*
 * Saves, restores and resets DataLoader's class-level defaults by walking CONFIGURATIONSETTINGS,
 * whose row order is the only link between a saved value and its default.
 */
#include "settings/ConfigurationSettings.h"

#include <string>

#include "math/Error.h"

namespace Pramo::Volume {

ConfigurationDefaults ConfigurationDefaults::save() {
  ConfigurationDefaults saved;
  saved.Values.reserve(CONFIGURATIONSETTINGS.size());
  for (const ConfigurationSetting& setting : CONFIGURATIONSETTINGS)
    std::visit([&](const auto* n_Value) { saved.Values.emplace_back(*n_Value); }, setting.member);
  return saved;
}

void ConfigurationDefaults::restore(const ConfigurationDefaults& n_Defaults) {
  // Checked before the first write, so a refused copy, such as a default-constructed one without
  // values, changes nothing.
  if (n_Defaults.Values.size() != CONFIGURATIONSETTINGS.size()) {
    throw Error("The defaults cannot be restored: " + std::to_string(n_Defaults.Values.size()) +
                " values were saved, " + std::to_string(CONFIGURATIONSETTINGS.size()) + " are needed");
  }
  for (size_t i = 0; i < CONFIGURATIONSETTINGS.size(); ++i) {
    // The row's pointer type selects the alternative to read; std::get throws
    // std::bad_variant_access if the saved value holds another.
    std::visit(
        [&](auto* n_Value) { *n_Value = std::get<std::decay_t<decltype(*n_Value)>>(n_Defaults.Values[i]); },
        CONFIGURATIONSETTINGS[i].member);
  }
}

void ConfigurationDefaults::reset() {
  // builtIn finds the row again by comparing addresses, then converts its value to the member's
  // type.
  for (const ConfigurationSetting& setting : CONFIGURATIONSETTINGS)
    std::visit([](auto* n_Value) { *n_Value = builtIn(n_Value); }, setting.member);
}

}  // namespace Pramo::Volume
