#pragma once

#include <cstdint>
#include <string>

#include "scene/Scene.h"

namespace Pramo::Scenes {

/// Scene files (".pramo"): a versioned XML document that holds a `Scene` exactly. Numbers are
/// written as the shortest decimal that reads back as the same value; the files a scene names
/// (volume, masks, label map, label table, transfer functions by reference) are stored relative
/// to the scene file's folder.
///
/// The reader is strict: every element and attribute must be known to the version the file
/// names, every value is checked against the ranges of the configuration and the controls
/// (checkScene), and any problem throws Pramo::Error naming the file, the element and the
/// problem; a file of a later version is refused with its version named.
class SceneFile {
 public:
  /// What a scene file may take at most: a scene is a few hundred kilobytes even with the tables
  /// of sixteen transfer functions.
  static constexpr uint64_t MAXFILEBYTES = 64ull * 1024 * 1024;
  static constexpr const char* ROOT = "pramoScene";

  /// The document's text for n_Scene, with the paths relative to n_Folder (empty: as they are).
  static std::string write(const Scene& n_Scene, const std::string& n_Folder);
  /// Writes n_Scene to n_Path atomically (a temporary beside it, renamed over it).
  static void save(const Scene& n_Scene, const std::string& n_Path);

  /// Reads the text of a scene file named n_FileName (for messages), with relative paths taken
  /// from n_Folder. Throws Pramo::Error.
  static Scene read(const std::string& n_Text, const std::string& n_FileName, const std::string& n_Folder);
  /// Reads the scene file at n_Path (a regular file of at most MAXFILEBYTES). Throws Pramo::Error.
  static Scene load(const std::string& n_Path);

  /// A few lines that describe the scene (volume, objects, mode, camera, views).
  static std::string summary(const Scene& n_Scene);
};

}  // namespace Pramo::Scenes
