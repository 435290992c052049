#pragma once

#include "settings/ConfigurationSettings.h"
#include "volume/DataLoader.h"

namespace Pramo::Testing {

/// Puts every class-level default of the loader back when a test ends.
class DefaultsGuard {
 public:
  DefaultsGuard() : m_Saved(Volume::ConfigurationDefaults::save()) {}
  ~DefaultsGuard() { Volume::ConfigurationDefaults::restore(m_Saved); }

 private:
  Volume::ConfigurationDefaults m_Saved;
};

}  // namespace Pramo::Testing
