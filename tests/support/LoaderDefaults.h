#pragma once

#include "volume/DataLoader.h"

namespace Pramo::Testing {

/// Puts every class-level default of the loader back when a test ends.
class DefaultsGuard {
 public:
  DefaultsGuard() : m_Saved(Volume::DataLoader::saveDefaults()) {}
  ~DefaultsGuard() { Volume::DataLoader::restoreDefaults(m_Saved); }

 private:
  Volume::DataLoader::Defaults m_Saved;
};

}  // namespace Pramo::Testing
