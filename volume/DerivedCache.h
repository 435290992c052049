#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <vector>

namespace Pramo::Volume::DataStructures {

/// Structures derived from a grid's contents (the summaries the casters skip by), kept with the
/// grid from one rendering to the next: one of each type, built anew when the grid's revision or
/// the structure's own parameters have changed. A copy of the grid starts with an empty cache.
/// Safe to use from several threads; a build runs under the cache's lock.
class DerivedCache {
 public:
  DerivedCache() = default;
  DerivedCache(const DerivedCache&) {}
  DerivedCache& operator=(const DerivedCache&) {
    clear();
    return *this;
  }

  /// The structure of type T kept for n_Revision if n_StillValid(kept) holds, else
  /// n_Build() (which may return null: nothing is kept then). Revision is any type with ==.
  template <class T, class Revision, class StillValid, class Build>
  std::shared_ptr<const T> get(const Revision& n_Revision, StillValid&& n_StillValid, Build&& n_Build) {
    std::lock_guard lock(m_Mutex);
    Entry* entry = nullptr;
    for (auto& e : m_Entries)
      if (e.type == std::type_index(typeid(T))) entry = &e;
    if (entry != nullptr && entry->value) {
      const auto* kept = static_cast<const Kept<T, Revision>*>(entry->value.get());
      if (kept->revision == n_Revision && n_StillValid(*kept->structure)) return kept->structure;
    }
    if (entry != nullptr) entry->value.reset();  // let the old one go before building the next
    std::shared_ptr<const T> built = n_Build();
    if (!built) return built;
    auto value = std::make_shared<Kept<T, Revision>>(Kept<T, Revision>{n_Revision, built});
    if (entry == nullptr) {
      m_Entries.push_back(Entry{std::type_index(typeid(T)), nullptr});
      entry = &m_Entries.back();
    }
    entry->value = std::move(value);
    return built;
  }

  /// Drops every kept structure.
  void clear() {
    std::lock_guard lock(m_Mutex);
    m_Entries.clear();
  }

 private:
  template <class T, class Revision>
  struct Kept {
    Revision revision;
    std::shared_ptr<const T> structure;
  };
  struct Entry {
    std::type_index type;
    std::shared_ptr<const void> value;
  };
  std::mutex m_Mutex;
  std::vector<Entry> m_Entries;
};

}  // namespace Pramo::Volume::DataStructures
