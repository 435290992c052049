#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "scene/AnimationStepper.h"

namespace Pramo::Tools::OpenGLTools {

/// Writes an animation's frames as both drivers do (the editor's thread and pramo-cli animate):
/// frame N as DIR/N.tiff, the frame buffer drawn at the canvas size as the canvas shows it.
class AnimationFrameWriter {
 public:
  explicit AnimationFrameWriter(std::filesystem::path n_Directory) : m_Directory(std::move(n_Directory)) {}

  /// Throws Pramo::Error naming the file when it cannot be written (an existing file is replaced
  /// atomically). n_BeforeCommit (may be empty) runs once the frame is staged, before it replaces
  /// the file; what it throws leaves the file as it was.
  void write(int32_t n_Frame,
             const VolumeRenderer::SWVolumeRenderer::AnimationStepper::FramePicture& n_Picture,
             const std::function<void()>& n_BeforeCommit = {}) const;
  const std::filesystem::path& directory() const { return m_Directory; }

 private:
  std::filesystem::path m_Directory;
};

}  // namespace Pramo::Tools::OpenGLTools
